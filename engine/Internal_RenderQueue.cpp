/*
 * Files a frame's render items into separate lists and draws them in a fixed order in Render:
 * backgrounds, opaque items sorted by effect, mesh and group, lines, points, transparent items
 * sorted by world z, then screen quads and objects by z-order. The perspective screen pass runs
 * only on the last viewport pass. Runs of compatible unit quads are merged into one draw by
 * transforming their corners on the CPU. The most recently constructed queue is the one Instance
 * returns. Overlay objects are queued separately and drawn by RenderOverlayObjects in window
 * pixels.
 */
#include "engine/Internal_RenderQueue.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine_Camera.h"
#include "engine/Engine_SceneGraph.h"
#include "renderer/Renderer_ScissorState.h"
#include "renderer/Renderer_ShadingState.h"

namespace Engine {

namespace {

// Holds the queue that Instance returns. It is set by the latest constructor and cleared only when
// that same queue is destroyed.
RenderQueue* g_current = nullptr;

// The item's mesh group, or null when the order number does not name one.
const PrimitiveGroup* GroupOf(const RenderItem& item) {
  const Mesh* mesh = item.mesh.Get();
  // A negative or out-of-range order number yields null, and callers then draw nothing for the
  // group.
  if (!mesh || item.orderNumber < 0 || item.orderNumber >= mesh->GetPrimitiveGroupCount()) return nullptr;
  return &mesh->GetPrimitiveGroup(item.orderNumber);
}

// Items are drawn in sorted order, which jumps about the list: the batch
// loops ask for the item a few places ahead (every line of it).
void PrefetchItem(const std::vector<RenderItem>& items, const std::vector<uint32_t>& order, std::size_t k) {
  // Positions past the end are ignored, so callers may ask freely near the tail of the list.
  if (k >= order.size()) return;
  const char* p = reinterpret_cast<const char*>(&items[order[k]]);
  // One hint per 64-byte step covers the whole item; for example, a 200-byte item gets hints at
  // offsets 0, 64, 128 and 192.
  for (std::size_t offset = 0; offset < sizeof(RenderItem); offset += 64) __builtin_prefetch(p + offset);
}

constexpr std::size_t kItemsAhead = 8;

// Bottom row (0, 0, 0, 1): points map without a division.
bool IsAffine(const Math::Matrix4x4& m) {
  return m.At(3, 0) == 0.0f && m.At(3, 1) == 0.0f && m.At(3, 2) == 0.0f && m.At(3, 3) == 1.0f;
}

float WorldDepth(const RenderItem& item) {
  // Only the world matrix is applied to the origin, not the view, so items are sorted by world z.
  return Math::TransformPoint3D(item.worldMatrix, Math::Vector3D()).z;
}

// Technique 0 and its pass 0 of an effect (either may be missing).
struct EffectPass {
  Renderer::Technique* technique = nullptr;
  Core::SmartPointer<Renderer::Pass> pass;
};

EffectPass PassOf(const Renderer::Effect* effect) {
  EffectPass p;
  // A null effect gives no technique and no pass; a technique without pass 0 leaves the pass null.
  p.technique = effect ? effect->PeekTechnique(0) : nullptr;
  if (p.technique) p.pass = p.technique->GetPass(0);
  return p;
}

// The scissor and viewport a screen-space pass replaces, to put back after.
struct ScreenTargets {
  Renderer::ScissorState scissor;
  Renderer::ViewportRecord viewport;
};

// Scissor off and viewport over the whole w x h window.
ScreenTargets UseWholeWindow(Renderer::IRenderer* r, int32_t w, int32_t h) {
  ScreenTargets saved;
  r->GetScissor(saved.scissor);
  Renderer::ScissorState full;
  full.x = 0;
  full.y = 0;
  full.width = w;
  full.height = h;
  // The box is the whole window but disabled, so nothing is clipped.
  full.enabled = false;
  r->SetScissor(full);
  saved.viewport = r->GetViewport();
  Renderer::ViewportRecord viewport;
  // Only width and height are set; the position and depth range keep whatever ViewportRecord's
  // default construction gives.
  viewport.width = w;
  viewport.height = h;
  r->SetViewport(viewport);
  return saved;
}

void RestoreTargets(Renderer::IRenderer* r, const ScreenTargets& saved) {
  // Restores in the reverse order of UseWholeWindow's changes.
  r->SetViewport(saved.viewport);
  r->SetScissor(saved.scissor);
}

bool ByZOrder(const Core::SmartPointer<ScreenObject>& a, const Core::SmartPointer<ScreenObject>& b) {
  // std::sort is not stable, so objects with equal z-orders may come out in either order.
  return a->GetZOrder() < b->GetZOrder();
}

}  // namespace

RenderQueue::RenderQueue() {
  lineEffect_ = Renderer::CreateLineEffect();
  pointEffect_ = Renderer::CreatePointEffect();
  spriteEffect_ = Renderer::CreateSpriteEffect();
  backgroundEffect_ = Renderer::CreateBackgroundEffect();
  particleEffect_ = Renderer::CreateParticleEffect();

  // A unit square centred on the origin, texture v growing upwards.
  unitQuad_ = new ("Internal_RenderQueue", __LINE__) Mesh();
  PrimitiveGroup group;
  group.first = 0;
  // Indices 0 to 5 form two triangles of six vertices, with the shared corners repeated. The group
  // is marked transparent, so a plain mesh item using this mesh goes to the transparent list.
  group.last = 5;
  group.third = -1;
  group.transparent = 1;
  unitQuad_->AddPrimitiveGroup(group);
  // The triangles are (-0.5,-0.5), (0.5,-0.5), (0.5,0.5) and (0.5,0.5), (-0.5,0.5), (-0.5,-0.5),
  // both counter-clockwise when seen from +z.
  const float corners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}};
  const float uvs[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
  for (int i = 0; i < 6; ++i) {
    unitQuad_->AddVertex(Math::Vector3D(corners[i][0], corners[i][1], 0.0f));
    // Index i names vertex i, so the index list is simply 0 to 5.
    unitQuad_->AddIndex(i);
    unitQuad_->AddTexCoord(uvs[i][0], uvs[i][1]);
  }
  // A newly built queue replaces any earlier one as the current instance.
  g_current = this;
}

RenderQueue::~RenderQueue() {
  // The global is cleared only while it still points here, so destroying an older queue keeps a
  // newer one current.
  if (g_current == this) g_current = nullptr;
}

RenderQueue* RenderQueue::Instance() { return g_current; }

void RenderQueue::SetCamera(Camera* camera) { camera_ = camera; }

Core::SmartPointer<Camera> RenderQueue::GetCamera() const { return camera_; }

bool RenderQueue::IsLastPass() {
  const SceneGraph* scene = SceneGraph::GetCurrent();
  // With no scene, every pass counts as the last. The viewport index counts from 0, so with 3
  // viewports the pass with index 2 is the last.
  return !scene || scene->GetViewportIndex() == scene->GetViewportCount() - 1;
}

// ---- Filing ----

void RenderQueue::AddItem(RenderItem& item) {
  // Unit quads always get the sprite effect and the queue's own quad mesh, whatever the caller
  // set.
  if (item.unitQuad) {
    item.effect = spriteEffect_;
    item.mesh = unitQuad_;
    if (item.screenSpace) {
      // Screen-space items are kept only on the last viewport pass, so with several viewports they
      // are queued once rather than once per viewport.
      if (IsLastPass()) screen_.push_back(item);
    } else {
      transparent_.push_back(item);
    }
    return;
  }
  if (item.screenSpace) {
    if (!IsLastPass()) return;
    if (item.particleBlend) item.effect = particleEffect_;
    screen_.push_back(item);
    return;
  }
  if (item.mesh) {
    // The transparency test looks at the effect the item came with.
    const bool effectTransparent = item.effect && item.effect->IsTransparent();
    if (item.particleBlend) item.effect = particleEffect_;
    const PrimitiveGroup* group = GroupOf(item);
    const bool groupTransparent = group && group->transparent;
    // An item is opaque only when neither its group nor its original effect is transparent. An
    // out-of-range order number counts as an opaque group.
    if (!groupTransparent && !effectTransparent) {
      opaque_.push_back(item);
    } else {
      transparent_.push_back(item);
    }
    return;
  }
  // A meshless item is kept only when it is points or lines, which go to the transparent list; any
  // other meshless item is dropped.
  if (item.primitiveType == Renderer::kPrimitivePoints || item.primitiveType == Renderer::kPrimitiveLines)
    transparent_.push_back(item);
}

RenderItem* RenderQueue::AddUnitQuad(bool screenSpace) {
  std::vector<RenderItem>* list = &transparent_;
  if (screenSpace) {
    // Returns null outside the last pass, so callers must check before filling in the item.
    if (!IsLastPass()) return nullptr;
    list = &screen_;
  }
  // The returned pointer is into the list's storage and becomes invalid at the next addition to
  // that list.
  RenderItem& item = list->emplace_back();
  item.effect = spriteEffect_;
  item.mesh = unitQuad_;
  item.screenSpace = screenSpace ? 1 : 0;
  item.unitQuad = 1;
  item.primitiveType = Renderer::kPrimitiveTriangles;
  item.orderNumber = 0;
  return &item;
}

void RenderQueue::AddBackgroundQuad(TextRenderContext& quad) {
  // Quads without a texture are dropped, and the background effect always replaces any effect the
  // caller set.
  if (!quad.texture) return;
  quad.effect = backgroundEffect_;
  backgrounds_.push_back(quad);
}

void RenderQueue::AddOverlayObject(ScreenObject* object) {
  // Null objects and objects whose HasEffect is false are not queued.
  if (object && object->HasEffect()) overlays_.emplace_back(object);
}

void RenderQueue::ClearOverlayObjects() { overlays_.clear(); }

// ---- Sorting ----

void RenderQueue::SortOpaqueItems() {
  const size_t n = opaque_.size();
  // Keys come from pointer values, so items sharing an effect, then a mesh, then a group end up
  // next to each other, which lets runs batch. Only the index list opaqueOrder_ is reordered;
  // opaque_ itself never moves.
  stateKeys_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const RenderItem& item = opaque_[i];
    stateKeys_[i] = StateKey{reinterpret_cast<uintptr_t>(item.effect.Get()),
                             reinterpret_cast<uintptr_t>(item.mesh.Get()), static_cast<uint32_t>(item.orderNumber),
                             static_cast<uint32_t>(i)};
  }
  std::sort(stateKeys_.begin(), stateKeys_.end(), [](const StateKey& a, const StateKey& b) {
    if (a.effect != b.effect) return a.effect < b.effect;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    // Items equal on all three keys keep no defined order, since the index is not compared.
    return a.order < b.order;
  });
  opaqueOrder_.resize(n);
  for (size_t i = 0; i < n; ++i) opaqueOrder_[i] = stateKeys_[i].index;
}

void RenderQueue::SortByDepth(std::vector<RenderItem>& items, std::vector<uint32_t>& order) {
  const size_t n = items.size();
  depthKeys_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // The computed depth is stored on the item as well as in the key.
    items[i].depth = WorldDepth(items[i]);
    depthKeys_[i] = DepthKey{items[i].depth, static_cast<uint32_t>(i)};
  }
  std::sort(depthKeys_.begin(), depthKeys_.end(),
            [](const DepthKey& a, const DepthKey& b) { return a.depth < b.depth; });
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = depthKeys_[i].index;
}

void RenderQueue::SortTransparentItems() { SortByDepth(transparent_, transparentOrder_); }

// ---- Drawing ----

void RenderQueue::Render() {
  // Without a renderer nothing is drawn, and the lists stay filled until Clear.
  if (!renderer_) return;
  Renderer::IRenderer* r = renderer_;

  if (!backgrounds_.empty()) {
    const Renderer::ViewportRecord v = r->GetViewport();
    const float x = static_cast<float>(static_cast<uint32_t>(v.x));
    const float y = static_cast<float>(static_cast<uint32_t>(v.y));
    const float w = static_cast<float>(static_cast<uint32_t>(v.width));
    const float h = static_cast<float>(static_cast<uint32_t>(v.height));
    objectScratch_.clear();
    for (const auto& quad : backgrounds_) objectScratch_.push_back(&quad);
    // The projection spans the current viewport in pixels. For example, viewport (100, 50, 640,
    // 480) gives x from 100 to 740 and y from 50 to 530, matching the corners
    // Viewport::AddBackground builds.
    DrawScreenObjects(objectScratch_, Math::OrthographicMatrix4x4(x, x + w, y, y + h), Renderer::kPrimitiveTriangles);
  }

  // Sorting happens at draw time, so items added in any order are regrouped each frame.
  SortOpaqueItems();
  DrawItems(opaque_, opaqueOrder_);
  // Each of these lists is drawn with one shared queue effect, between the opaque and the
  // transparent items.
  DrawPrimitiveList(lines_, lineEffect_.Get(), Renderer::kPrimitiveLines);
  DrawPrimitiveList(points_, pointEffect_.Get(), Renderer::kPrimitivePoints);
  SortTransparentItems();
  DrawItems(transparent_, transparentOrder_);

  if (!screenQuads_.empty() || !screenObjects_.empty()) {
    const Renderer::ViewportRecord v = r->GetViewport();
    const Math::Matrix4x4 projection =
        Math::OrthographicMatrix4x4(0.0f, static_cast<float>(v.width), 0.0f, static_cast<float>(v.height));
    if (!screenQuads_.empty()) {
      std::sort(screenQuads_.begin(), screenQuads_.end(),
                [](const TextRenderContext& a, const TextRenderContext& b) { return a.zOrder < b.zOrder; });
      objectScratch_.clear();
      for (const auto& quad : screenQuads_) objectScratch_.push_back(&quad);
      DrawScreenObjects(objectScratch_, projection, Renderer::kPrimitiveTriangles);
    }
    if (!screenObjects_.empty()) {
      std::sort(screenObjects_.begin(), screenObjects_.end(), ByZOrder);
      objectScratch_.clear();
      for (const auto& object : screenObjects_) objectScratch_.push_back(object.Get());
      // -1 lets each object supply its own primitive type.
      DrawScreenObjects(objectScratch_, projection, -1);
    }
  }

  // The perspective screen pass runs once per frame, after the last viewport has drawn.
  if (IsLastPass()) RenderScreenPass();
}

void RenderQueue::DrawItems(std::vector<RenderItem>& items, const std::vector<uint32_t>& order) {
  if (items.empty()) return;
  // The caller's view, put back after any eye-space item swaps in identity.
  const Math::Matrix4x4 savedView = renderer_->GetViewMatrix();
  for (std::size_t k = 0; k < order.size();) {
    bool oneColour = false;
    // With batching off, every item is drawn alone. A run of 1 also covers a head item that cannot
    // batch.
    const std::size_t run = batching_ ? RunLength(items, order, k, oneColour) : 1;
    if (run >= 2) {
      DrawBatch(items, order, k, run, oneColour, savedView);
      k += run;
    } else {
      DrawItem(items[order[k]], savedView);
      ++k;
    }
  }
}

void RenderQueue::DrawItem(RenderItem& item, const Math::Matrix4x4& savedView) {
  Renderer::IRenderer* r = renderer_;
  const Math::Matrix4x4 identity;
  // Eye-space items use identity as the view, so the camera is skipped.
  if (item.eyeSpace) r->SetViewMatrix(identity);
  // The item's texture goes into slot 1 of the effect. PeekTexture(1) then reads it back to bind
  // unit 0.
  if ((item.unitQuad || item.particleBlend) && item.effect) item.effect->SetTexture(1, item.texture.Get());

  // Line and point items always draw with the queue's own effects, whatever effect they carry.
  Renderer::Effect* effect = item.primitiveType == Renderer::kPrimitiveLines    ? lineEffect_.Get()
                             : item.primitiveType == Renderer::kPrimitivePoints ? pointEffect_.Get()
                                                                                : item.effect.Get();
  const EffectPass ep = PassOf(effect);
  // An item without an effect to draw it with is skipped.
  if (!ep.technique || !ep.pass) {
    if (item.eyeSpace) r->SetViewMatrix(savedView);
    return;
  }

  r->SetPrimitiveType(item.primitiveType);
  r->SetTexture(0, effect->PeekTexture(1));
  if (item.particleBlend) {
    // Only a ParticleEffect takes the per-item blend factors; any other effect ignores them.
    if (auto* particle = dynamic_cast<Renderer::ParticleEffect*>(effect)) {
      particle->sourceFactor = item.blendSource;
      particle->destinationFactor = item.blendDestination;
      particle->Update();
    }
  }
  // SaveStates before Apply and RestoreStates after the draw bracket the pass's state changes
  // around this one item.
  ep.technique->SaveStates();
  ep.pass->Apply();

  if (const Mesh* mesh = item.mesh.Get()) {
    // Without a group the mesh is still bound and unbound, but nothing is drawn.
    const bool hasGroup = GroupOf(item) != nullptr;
    if (mesh->HasVertexBuffer()) {
      mesh->BindBuffers(r);
      r->SetCurrentColor(item.color);
      r->SetWorldMatrix(item.worldMatrix);
      r->SetTextureMatrix(0, item.textureMatrix);
      if (hasGroup) mesh->DrawPrimitiveGroupBuffered(r, item.orderNumber);
      mesh->UnbindBuffers(r);
    } else {
      mesh->BindArrays(r);
      r->SetCurrentColor(item.color);
      r->SetWorldMatrix(item.worldMatrix);
      r->SetTextureMatrix(0, item.textureMatrix);
      if (hasGroup) mesh->DrawPrimitiveGroup(r, item.orderNumber);
      mesh->UnbindArrays(r);
    }
  } else {
    r->SetWorldMatrix(item.worldMatrix);
    // Meshless items are lines or points filed through AddItem. They draw straight from their
    // vertex array with one current colour.
    r->SetVertexArray(item.vertexArray);
    r->SetCurrentColor(item.color);
    r->Draw(item.vertexCount);
    r->SetVertexArray(nullptr);
    r->SetColorArray(nullptr);
  }

  ep.technique->RestoreStates();
  // Unit 0 is unbound after each item, so the next item never inherits this texture.
  r->SetTexture(0, nullptr);
  if (item.eyeSpace) r->SetViewMatrix(savedView);
}

// ---- Batches of unit quads ----

bool RenderQueue::Batchable(const RenderItem& item) const {
  // A unit quad drawn through its own effect and the queue's quad, with a
  // primitive group to draw and matrices whose corners need no division.
  return item.unitQuad && !item.particleBlend && item.effect && item.mesh.Get() == unitQuad_.Get() &&
         !unitQuad_->HasVertexBuffer() && item.primitiveType != Renderer::kPrimitiveLines &&
         item.primitiveType != Renderer::kPrimitivePoints && GroupOf(item) != nullptr &&
         IsAffine(item.worldMatrix) && IsAffine(item.textureMatrix);
}

std::size_t RenderQueue::RunLength(const std::vector<RenderItem>& items, const std::vector<uint32_t>& order,
                                   std::size_t first, bool& oneColour) const {
  // oneColour starts true, so a run of one item, or a head that cannot batch, reports a single
  // colour.
  const RenderItem& head = items[order[first]];
  oneColour = true;
  if (!Batchable(head)) return 1;
  std::size_t end = first + 1;
  while (end < order.size()) {
    // Fetches the item kItemsAhead places past the one being compared, to soften the jumps through
    // memory that the sorted order causes.
    PrefetchItem(items, order, end + kItemsAhead);
    const RenderItem& item = items[order[end]];
    // A run ends at the first item with a different effect, texture, eye-space flag or group, or
    // one that cannot batch. Different colours do not end a run; they only clear oneColour.
    if (item.effect.Get() != head.effect.Get() || item.texture.Get() != head.texture.Get() ||
        item.eyeSpace != head.eyeSpace || item.orderNumber != head.orderNumber || !Batchable(item))
      break;
    oneColour = oneColour && item.color == head.color;
    ++end;
  }
  return end - first;
}

void RenderQueue::DrawBatch(std::vector<RenderItem>& items, const std::vector<uint32_t>& order, std::size_t first,
                            std::size_t count, bool oneColour, const Math::Matrix4x4& savedView) {
  Renderer::IRenderer* r = renderer_;
  const Math::Matrix4x4 identity;
  RenderItem& head = items[order[first]];
  const RenderItem& last = items[order[first + count - 1]];
  if (head.eyeSpace) r->SetViewMatrix(identity);
  // The whole run shares one texture, so slot 1 is set once using DrawItem's slot convention.
  head.effect->SetTexture(1, head.texture.Get());
  Renderer::Effect* effect = head.effect.Get();
  const EffectPass ep = PassOf(effect);
  if (!ep.technique || !ep.pass) {
    if (head.eyeSpace) r->SetViewMatrix(savedView);
    return;
  }
  r->SetPrimitiveType(head.primitiveType);
  r->SetTexture(0, effect->PeekTexture(1));
  ep.technique->SaveStates();
  ep.pass->Apply();

  // The quad's corners in the order its primitive group draws them.
  const Mesh& quad = *unitQuad_;
  const PrimitiveGroup& group = quad.GetPrimitiveGroup(head.orderNumber);
  const std::vector<uint32_t>& indices = quad.GetIndices();
  const std::vector<Math::Vector3D>& corners = quad.GetPositions();
  const std::vector<TexCoord>& uvs = quad.GetTexCoords();
  // The count comes from the group's inclusive index range. The queue's quad has group 0 to 5, so
  // 6 vertices per quad, and a run of 10 quads draws 60.
  const std::size_t perQuad = static_cast<std::size_t>(group.last - group.first + 1);
  const std::size_t vertices = perQuad * count;
  // The group's corners and texture coordinates, looked up once per batch.
  batchCorners_.clear();
  batchUVs_.clear();
  for (int32_t e = group.first; e <= group.last; ++e) {
    const uint32_t v = indices[static_cast<std::size_t>(e)];
    batchCorners_.push_back(corners[v]);
    // Texture coordinates become points with z 0 so the texture matrix can be applied the same way
    // as the world matrix.
    batchUVs_.emplace_back(uvs[v].u, uvs[v].v, 0.0f);
  }
  batchPositions_.resize(3 * vertices);
  batchTexCoords_.resize(2 * vertices);
  // The colour array is filled only for mixed colours; with one colour it is neither resized nor
  // bound.
  if (!oneColour) batchColors_.resize(4 * vertices);
  float* position = batchPositions_.data();
  float* uv = batchTexCoords_.data();
  float* colour = batchColors_.data();
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kItemsAhead < count) PrefetchItem(items, order, first + k + kItemsAhead);
    const RenderItem& item = items[order[first + k]];
    for (std::size_t c = 0; c < perQuad; ++c) {
      // Corners are transformed here by each item's own matrix, so the merged draw below uses
      // identity matrices.
      const Math::Vector3D p = Math::TransformPoint3D(item.worldMatrix, batchCorners_[c]);
      *position++ = p.x;
      *position++ = p.y;
      *position++ = p.z;
      const Math::Vector3D t = Math::TransformPoint3D(item.textureMatrix, batchUVs_[c]);
      *uv++ = t.x;
      *uv++ = t.y;
    }
    if (oneColour) continue;
    for (std::size_t c = 0; c < perQuad; ++c) {
      *colour++ = item.color.R;
      *colour++ = item.color.G;
      *colour++ = item.color.B;
      *colour++ = item.color.A;
    }
  }

  // Flat shading takes each triangle's colour from one corner as it is,
  // as a current colour would be; smooth shading would interpolate the
  // (equal) corner colours and round some pixels differently. A run of one
  // colour sends it as the current colour instead of an array, under the
  // same flat shading, and so draws the same pixels.
  Renderer::ShadingState shading;
  r->GetShading(shading);
  Renderer::ShadingState flat = shading;
  flat.model = Renderer::kShadingFlat;
  r->SetShading(flat);
  // Positions and texture coordinates are already final, so the world and texture matrices are
  // identity for the merged draw.
  r->SetWorldMatrix(identity);
  r->SetTextureMatrix(0, identity);
  // Index, normal and secondary colour arrays are cleared, so the unindexed Draw reads only the
  // arrays set below.
  r->SetIndexArray32(nullptr);
  r->SetNormalArray(nullptr);
  r->SetSecondaryColorArray(nullptr);
  r->SetVertexArray(batchPositions_.data());
  if (oneColour) {
    r->SetColorArray(nullptr);
    r->SetCurrentColor(head.color);
  } else {
    r->SetColorArray(batchColors_.data());
  }
  r->SetTexCoordArray(0, batchTexCoords_.data());
  r->SetPrimitiveType(quad.GetPrimitiveType());
  r->Draw(static_cast<int32_t>(vertices));
  // Releases the arrays set for the merged draw through the quad mesh's own unbind.
  quad.UnbindArrays(r);
  r->SetShading(shading);
  // What the last item drawn alone would have left behind.
  r->SetCurrentColor(last.color);
  r->SetWorldMatrix(last.worldMatrix);
  r->SetTextureMatrix(0, last.textureMatrix);

  ep.technique->RestoreStates();
  r->SetTexture(0, nullptr);
  if (head.eyeSpace) r->SetViewMatrix(savedView);
}

void RenderQueue::DrawPrimitiveList(std::vector<RenderItem>& items, Renderer::Effect* effect, int32_t type) {
  // An empty list, or an effect without technique 0 and pass 0, draws nothing.
  if (items.empty()) return;
  const EffectPass ep = PassOf(effect);
  if (!ep.technique || !ep.pass) return;
  Renderer::IRenderer* r = renderer_;
  ep.technique->SaveStates();
  ep.pass->Apply();
  for (const RenderItem& item : items) {
    r->SetWorldMatrix(item.worldMatrix);
    r->SetPrimitiveType(type);
    r->SetVertexArray(item.vertexArray);
    // Lines take one current colour per item; points take per-vertex colours from their colour
    // array.
    if (type == Renderer::kPrimitiveLines) {
      r->SetCurrentColor(item.color);
    } else {
      r->SetColorArray(item.colorArray);
    }
    r->Draw(item.vertexCount);
    r->SetVertexArray(nullptr);
    r->SetColorArray(nullptr);
  }
  ep.technique->RestoreStates();
}

void RenderQueue::DrawScreenObjects(const std::vector<const ScreenObject*>& objects,
                                    const Math::Matrix4x4& projection, int32_t fixedType) {
  if (objects.empty()) return;
  Renderer::IRenderer* r = renderer_;
  // The view becomes identity and the projection the given one; both are restored at the end.
  const Math::Matrix4x4 savedView = r->GetViewMatrix();
  const Math::Matrix4x4 savedProjection = r->GetProjectionMatrix();
  r->SetViewMatrix(Math::Matrix4x4());
  r->SetProjectionMatrix(projection);

  struct Binding {
    Core::SmartPointer<Renderer::Effect> effect;
    Renderer::Technique* technique = nullptr;
    Renderer::Pass* pass = nullptr;
    Core::SmartPointer<Renderer::ITexture> texture;
    Core::SmartPointer<Renderer::Pass> passHold;
    Renderer::State* textureState = nullptr;  // the pass's texture unit 0, if any
  };
  auto bindingOf = [](const ScreenObject* object) {
    Binding b;
    b.effect = object->GetEffect();
    const EffectPass ep = PassOf(b.effect.Get());
    b.technique = ep.technique;
    b.passHold = ep.pass;
    b.pass = ep.pass.Get();
    b.texture = object->GetTexture();
    for (int32_t i = 0; b.pass && i < b.pass->GetStateCount(); ++i) {
      Renderer::State* state = b.pass->GetState(i).Get();  // the pass keeps it
      if (state->GetKind() == Renderer::StateKind::kTextureUnit0) b.textureState = state;
    }
    return b;
  };

  Binding previous;
  // Bindings are looked up one object ahead. State is then kept across neighbours that share it:
  // SaveStates and RestoreStates, and binding and unbinding the texture, happen once per run of
  // equal technique or texture.
  Binding current = bindingOf(objects[0]);
  for (size_t i = 0; i < objects.size(); ++i) {
    const ScreenObject* object = objects[i];
    Binding next;
    if (i + 1 < objects.size()) next = bindingOf(objects[i + 1]);

    // Compared by pointer with the previous object's binding, so a run of objects using one
    // texture binds it once.
    if (current.texture && current.texture != previous.texture) r->SetTexture(0, current.texture.Get());
    // SaveStates runs only when the technique changes, and the matching RestoreStates below runs
    // only when the next technique differs, so each run gets one pair.
    if (current.technique && current.technique != previous.technique) current.technique->SaveStates();
    if (current.pass && current.pass != previous.pass) {
      current.pass->Apply();
    } else if (current.textureState && current.texture != previous.texture) {
      // Filters and wrapping belong to the bound texture object: a new
      // texture under the same pass takes the pass's texture state again.
      current.textureState->Apply(r);
    }

    r->SetWorldMatrix(object->GetWorldMatrix());
    r->SetTextureMatrix(0, object->GetTextureMatrix());
    r->SetColorArray(nullptr);
    r->SetSecondaryColorArray(nullptr);
    r->SetNormalArray(nullptr);
    r->SetVertexArray(reinterpret_cast<const float*>(object->GetCorners()));
    // Indices are 16-bit, so one object can address at most 65536 vertices; at four corners per
    // glyph that is 16384 glyphs.
    r->SetIndexArray16(object->GetIndices());
    r->SetTexCoordArray(0, reinterpret_cast<const float*>(object->GetTexCoords()));
    r->SetCurrentColor(object->GetColor());
    r->SetPrimitiveType(fixedType >= 0 ? fixedType : object->GetPrimitiveType());
    const int32_t n = object->GetIndexCount();
    // Draws index positions 0 to n-1. Objects with no indices draw nothing but still have their
    // arrays cleared.
    if (n > 0) r->DrawRange(0, n - 1);
    r->SetColorArray(nullptr);
    r->SetSecondaryColorArray(nullptr);
    r->SetNormalArray(nullptr);
    r->SetVertexArray(nullptr);
    r->SetIndexArray16(nullptr);
    r->SetTexCoordArray(0, nullptr);

    if (current.technique && current.technique != next.technique) current.technique->RestoreStates();
    if (current.texture && current.texture != next.texture) r->SetTexture(0, nullptr);

    // After the last object, next is an empty binding, so the final technique is restored and its
    // texture unbound.
    previous = current;
    current = next;
  }
  // Only the texture matrix is reset; the world matrix keeps the last object's value.
  r->SetTextureMatrix(0, Math::Matrix4x4());
  r->SetProjectionMatrix(savedProjection);
  r->SetViewMatrix(savedView);
}

void RenderQueue::GetScreenPassMatrices(int32_t w, int32_t h, Math::Matrix4x4& projection, Math::Matrix4x4& view) {
  // A zero height falls back to an aspect of 1, avoiding a division by zero.
  const float aspect = h != 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
  projection = Math::PerspectiveMatrix4x4(45.0f, aspect, 1.0f, 10000.0f);
  // One unit is one pixel in the plane z = 0, origin at the window centre.
  const float d = static_cast<float>(h) / (2.0f * std::tan(22.5f * 0.017453292f));
  view = Math::TranslationMatrix4x4(0.0f, 0.0f, -d);
}

void RenderQueue::RenderScreenPass() {
  if (screen_.empty()) return;
  Renderer::IRenderer* r = renderer_;
  const Renderer::RendererSettings settings = r->GetSettings();
  const int32_t w = settings.width, h = settings.height;

  const ScreenTargets saved = UseWholeWindow(r, w, h);

  // Screen items are ordered by world z, the same way as transparent items.
  SortByDepth(screen_, screenOrder_);

  const Math::Matrix4x4 savedView = r->GetViewMatrix();
  const Math::Matrix4x4 savedProjection = r->GetProjectionMatrix();
  Math::Matrix4x4 projection, view;
  GetScreenPassMatrices(w, h, projection, view);
  r->SetProjectionMatrix(projection);
  r->SetViewMatrix(view);

  DrawItems(screen_, screenOrder_);

  r->SetViewMatrix(savedView);
  r->SetProjectionMatrix(savedProjection);
  RestoreTargets(r, saved);
}

void RenderQueue::RenderOverlayObjects() {
  // Without a renderer the overlays are still dropped, so they never carry over to the next frame.
  if (!renderer_ || overlays_.empty()) {
    overlays_.clear();
    return;
  }
  Renderer::IRenderer* r = renderer_;
  // Lowest z-order first, so higher values end up on top.
  std::sort(overlays_.begin(), overlays_.end(), ByZOrder);
  const Renderer::RendererSettings settings = r->GetSettings();
  const int32_t w = settings.width, h = settings.height;

  const ScreenTargets saved = UseWholeWindow(r, w, h);

  objectScratch_.clear();
  // Each object's pre-draw hook runs before anything is drawn; an object
  // only ever sets up what it alone uses (the GUI's image contexts copy
  // their filter into their effect).
  for (const auto& object : overlays_) {
    object->PreDraw();
    objectScratch_.push_back(object.Get());
  }
  // Window pixels, origin at the bottom-left corner.
  DrawScreenObjects(objectScratch_,
                    Math::OrthographicMatrix4x4(0.0f, static_cast<float>(w), 0.0f, static_cast<float>(h)), -1);

  RestoreTargets(r, saved);
  // Overlays must be queued again every frame.
  overlays_.clear();
}

void RenderQueue::Clear() {
  opaque_.clear();
  transparent_.clear();
  // screen_ is cleared only on the last viewport pass, the same pass on which it is filled and
  // drawn.
  if (IsLastPass()) screen_.clear();
  screenQuads_.clear();
  backgrounds_.clear();
  screenObjects_.clear();
  lines_.clear();
  // overlays_ is left alone here; RenderOverlayObjects and ClearOverlayObjects empty it.
  points_.clear();
}

}  // namespace Engine
