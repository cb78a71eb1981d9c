// The scene side without OpenGL: render-queue filing and sort orders, the
// scene graph's transforms, bounds, visibility and records, frustum
// culling through a camera and viewport, circles and lines, effects,
// meshes, surfaces and the texture size helpers. Drawing goes to a
// renderer that records what reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "engine/Engine_BoundingVolume.h"
#include "engine/Engine_Camera.h"
#include "engine/Engine_Circle.h"
#include "engine/Engine_Lines.h"
#include "engine/Engine_Mesh.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Engine_TransformationGroup.h"
#include "engine/Engine_Viewport.h"
#include "engine/Internal_RenderQueue.h"
#include "renderer/Internal_TextureOGL.h"
#include "renderer/Renderer_Effect.h"
#include "renderer/Renderer_Surface.h"
#include "renderer/Renderer_Texture.h"
#include "tests/ImageFiles.h"
#include "tests/RenderScenes.h"

namespace {

using Core::SmartPointer;
using Engine::RenderItem;
using Math::Matrix4x4;
using Math::Vector3D;
using RenderScenes::QuadNode;
using RenderScenes::RecordingRenderer;

// Tolerance for matrix and point comparisons after float arithmetic, such as the cosine of a 90°
// turn that lands near zero rather than on it.
constexpr float kEps = 1e-3f;

// Compares all 16 elements one at a time and tags each failure with its index, so a wrong result
// shows which element moved instead of one opaque inequality.
void ExpectMatrixNear(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.e[i], b.e[i], kEps) << "element " << i;
}

// A scene graph over a recording renderer, current for the test.
class SceneTest : public ::testing::Test {
 protected:
  // renderer_ is declared before scene_, so it is built first and the scene receives a live
  // pointer. One viewport at index 0 makes every render the last pass, which the filing cases show
  // HUD items need if they are to be kept rather than dropped.
  SceneTest() : renderer_(new ("Scene_test", __LINE__) RecordingRenderer()) {
    scene_ = new ("Scene_test", __LINE__) Engine::SceneGraph(renderer_.Get());
    scene_->SetViewportCount(1);
    scene_->SetViewportIndex(0);
  }
  // Returns the scene's own queue by reference, so tests file items into the same lists that the
  // scene renders and clears.
  Engine::RenderQueue& Queue() { return scene_->GetRenderQueue(); }

  // Member order matters: the renderer is initialised before the scene that is built over it, and
  // scene_ is released first at teardown.
  SmartPointer<RecordingRenderer> renderer_;
  SmartPointer<Engine::SceneGraph> scene_;
};

// Three vertices along x (0, 1, 2), indexed in order, with one primitive group over indices 0 to
// 2. The group's transparent flag alone decides whether an item using this mesh files as
// transparent (the "transparent group" case).
SmartPointer<Engine::Mesh> MeshWithGroup(bool transparent) {
  SmartPointer<Engine::Mesh> mesh(new ("Scene_test", __LINE__) Engine::Mesh());
  Engine::PrimitiveGroup group;
  group.first = 0;
  group.last = 2;
  group.transparent = transparent ? 1 : 0;
  mesh->AddPrimitiveGroup(group);
  for (int i = 0; i < 3; ++i) {
    mesh->AddVertex(Vector3D(static_cast<float>(i), 0.0f, 0.0f));
    mesh->AddIndex(i);
  }
  return mesh;
}

// The background preset is the opaque one (the presets test expects IsTransparent false), so items
// using it file as opaque unless something else forces them out.
SmartPointer<Renderer::Effect> OpaqueEffect() { return Renderer::CreateBackgroundEffect(); }

// ---- Render queue: filing ----

TEST_F(SceneTest, ItemsAreFiledByFlagsMeshAndEffect) {
  // Two meshes that differ only in the group's transparent flag, and two effects that differ in
  // IsTransparent, so each filing rule can be reached alone.
  SmartPointer<Engine::Mesh> opaqueMesh = MeshWithGroup(false);
  SmartPointer<Engine::Mesh> transparentMesh = MeshWithGroup(true);
  SmartPointer<Renderer::Effect> opaque = OpaqueEffect();
  SmartPointer<Renderer::Effect> transparent = Renderer::CreateSpriteEffect();

  // These values double as indices into the counts array below (opaque 0, transparent 1, screen
  // 2); kDropped matches no index, so every list is expected to stay empty.
  enum List { kOpaque, kTransparent, kScreen, kDropped };
  // type is written to primitiveType; the case names use 4 for triangles, 1 for lines and 0 for
  // points. unitQuad, screen and particle are the item flags, and lastPass picks the viewport
  // index.
  struct Case {
    const char* what;
    Renderer::Effect* effect;
    Engine::Mesh* mesh;
    int32_t type;
    uint8_t unitQuad, screen, particle;
    bool lastPass;
    List expected;
  };
  // The rules the table pins down: a unit quad goes to the transparent list whatever effect it was
  // given, a screen item is kept only in the last pass, a particle item stays in the list of the
  // effect it was given, and without a mesh only lines and points survive.
  const Case cases[] = {
      {"opaque mesh, opaque effect", opaque.Get(), opaqueMesh.Get(), 4, 0, 0, 0, true, kOpaque},
      {"no effect, opaque group", nullptr, opaqueMesh.Get(), 4, 0, 0, 0, true, kOpaque},
      {"transparent group", opaque.Get(), transparentMesh.Get(), 4, 0, 0, 0, true, kTransparent},
      {"transparent effect", transparent.Get(), opaqueMesh.Get(), 4, 0, 0, 0, true, kTransparent},
      {"particle blend keeps the original effect's list", opaque.Get(), opaqueMesh.Get(), 4, 0, 0, 1, true, kOpaque},
      {"unit quad", opaque.Get(), opaqueMesh.Get(), 4, 1, 0, 0, false, kTransparent},
      {"HUD unit quad, last pass", nullptr, nullptr, 4, 1, 1, 0, true, kScreen},
      {"HUD unit quad, earlier pass", nullptr, nullptr, 4, 1, 1, 0, false, kDropped},
      {"HUD item, last pass", opaque.Get(), opaqueMesh.Get(), 4, 0, 1, 1, true, kScreen},
      {"HUD item, earlier pass", opaque.Get(), opaqueMesh.Get(), 4, 0, 1, 0, false, kDropped},
      {"mesh-less lines", nullptr, nullptr, 1, 0, 0, 0, true, kTransparent},
      {"mesh-less points", nullptr, nullptr, 0, 0, 0, 0, true, kTransparent},
      {"mesh-less triangles", opaque.Get(), nullptr, 4, 0, 0, 0, true, kDropped},
  };
  // Each case adds one item, checks where it went and then clears the queue, so the counts never
  // see an earlier case's item.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two viewports, so index 1 is the last pass and index 0 an earlier one; whether a screen item
    // is kept depends only on that.
    scene_->SetViewportCount(2);
    scene_->SetViewportIndex(c.lastPass ? 1 : 0);
    RenderItem item;
    item.effect = c.effect;
    item.mesh = c.mesh;
    item.primitiveType = c.type;
    item.orderNumber = 0;
    item.unitQuad = c.unitQuad;
    item.screenSpace = c.screen;
    item.particleBlend = c.particle;
    Queue().AddItem(item);

    // Exactly one list should hold the one item. For kDropped no index matches, so all three
    // counts must be 0.
    const size_t counts[] = {Queue().GetOpaqueItems().size(), Queue().GetTransparentItems().size(),
                             Queue().GetScreenItems().size()};
    for (int list = kOpaque; list <= kScreen; ++list) EXPECT_EQ(counts[list], list == c.expected ? 1u : 0u) << list;

    // Points at the list the item should be in, or null when it should have been dropped, so the
    // substitution checks below are skipped for dropped cases.
    const std::vector<RenderItem>* filed = c.expected == kOpaque        ? &Queue().GetOpaqueItems()
                                           : c.expected == kTransparent ? &Queue().GetTransparentItems()
                                           : c.expected == kScreen      ? &Queue().GetScreenItems()
                                                                        : nullptr;
    // A unit quad's effect and mesh are replaced by the queue's shared sprite effect and unit
    // quad, even when the case passes the opaque effect and mesh or passes none.
    if (filed && c.unitQuad) {
      EXPECT_EQ(filed->front().effect, Queue().GetSpriteEffect());
      EXPECT_EQ(filed->front().mesh, Queue().GetUnitQuad());
    } else if (filed && c.particle) {
      EXPECT_EQ(filed->front().effect.Get(), Queue().GetParticleEffect().Get());
    }
    // Back to the last pass before clearing. A Clear in an earlier pass keeps screen items (see
    // ScreenItemsSurviveAnEarlierViewportsClear), so clearing at index 0 would leave a HUD item
    // behind for the next case.
    scene_->SetViewportIndex(1);
    Queue().Clear();
  }
}

// 2 effects × 2 meshes × 4 order numbers gives 16 items, and the item with neither an effect nor
// an order beyond 0 makes 17.
TEST_F(SceneTest, OpaqueItemsAreGroupedByEffectThenMeshThenOrderNumber) {
  SmartPointer<Renderer::Effect> effects[2] = {OpaqueEffect(), OpaqueEffect()};
  SmartPointer<Engine::Mesh> meshes[2] = {MeshWithGroup(false), MeshWithGroup(false)};
  // Three copies of group 0 give each mesh four groups, so order numbers 0 to 2 all name real
  // groups.
  for (auto& mesh : meshes)
    for (int g = 0; g < 3; ++g) mesh->AddPrimitiveGroup(mesh->GetPrimitiveGroup(0));
  // -1 names no group; it must still sort after 0, 1 and 2.
  const int32_t orders[] = {2, -1, 0, 1};
  // Items are added in descending effect and mesh order, with orders shuffled, so a sort that kept
  // insertion order would fail the run checks.
  for (int e = 1; e >= 0; --e)
    for (int m = 1; m >= 0; --m)
      for (int32_t order : orders) {
        RenderItem item;
        item.effect = effects[e];
        item.mesh = meshes[m];
        item.orderNumber = order;
        Queue().AddItem(item);
      }
  // An item with a mesh but no effect; it must sort ahead of every item that has an effect.
  RenderItem bare;
  bare.mesh = meshes[0];
  bare.orderNumber = 0;
  Queue().AddItem(bare);

  // The sort fills an order of indices; the items are then read through that order, so the item
  // list itself is not what gets sorted.
  Queue().SortOpaqueItems();
  std::vector<RenderItem> items;
  for (uint32_t i : Queue().GetOpaqueOrder()) items.push_back(Queue().GetOpaqueItems()[i]);
  ASSERT_EQ(items.size(), 17u);
  EXPECT_FALSE(items.front().effect) << "an item without an effect comes first";
  // Starting at 2 skips the effect-less item at index 0. Casting to uint32 turns -1 into
  // 4294967295, the largest value, which is how -1 lands after 0, 1 and 2 within a run.
  for (size_t i = 2; i < items.size(); ++i) {
    const RenderItem& a = items[i - 1];
    const RenderItem& b = items[i];
    if (a.effect != b.effect) continue;
    if (a.mesh != b.mesh) continue;
    EXPECT_LT(static_cast<uint32_t>(a.orderNumber), static_cast<uint32_t>(b.orderNumber));
  }
  // Each effect and, within it, each mesh forms one run.
  int effectRuns = 1, meshRuns = 1;
  // Runs are counted from index 1, past the bare item. Two effects with two meshes each should
  // give 2 effect runs and 4 effect-and-mesh runs, so no effect or mesh may be split.
  for (size_t i = 2; i < items.size(); ++i) {
    if (items[i].effect != items[i - 1].effect) ++effectRuns;
    if (items[i].effect != items[i - 1].effect || items[i].mesh != items[i - 1].mesh) ++meshRuns;
  }
  // More than 2 would mean one effect's items were interleaved with the other's.
  EXPECT_EQ(effectRuns, 2);
  EXPECT_EQ(meshRuns, 4);
  // Index 0 is the bare item and indices 1 to 4 are the first run with orders 0, 1, 2, -1, so
  // index 4 holds the -1.
  EXPECT_EQ(items[4].orderNumber, -1) << "-1 closes its effect and mesh run";
}

// In both modes the draws must come out with z going from -5 to 0 to 3, the farthest first,
// whatever order the items were added in.
TEST_F(SceneTest, TransparentItemsAreDrawnBackToFront) {
  // The z values sorted farthest first, which is the order the draws must follow.
  const float expected[] = {-5.0f, 0.0f, 3.0f};
  for (bool batching : {false, true}) {
    SCOPED_TRACE(batching);
    renderer_->draws.clear();
    Queue().SetBatching(batching);
    // Added out of depth order, so a queue that only kept insertion order would fail.
    for (float z : {3.0f, -5.0f, 0.0f}) {
      RenderItem item;
      item.unitQuad = 1;
      item.orderNumber = 0;
      item.worldMatrix = Math::TranslationMatrix4x4(0.0f, 0.0f, z);
      Queue().AddItem(item);
    }
    Queue().Render();
    // Batched quads arrive as one draw of 3 floats per vertex and 6 vertices per quad; count 18 is
    // 3 quads × 6 vertices, and each quad's first z is at 18 × quad + 2.
    if (batching) {
      // One draw of the three quads, in world space, back to front.
      ASSERT_EQ(renderer_->draws.size(), 1u);
      ASSERT_EQ(renderer_->draws[0].count, 18);
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(renderer_->draws[0].vertices[18 * i + 2], expected[i]);
    } else {
      ASSERT_EQ(renderer_->draws.size(), 3u);
      // Unbatched, each quad is its own draw and keeps its own world matrix.
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(renderer_->draws[i].world.e[14], expected[i]);
    }
    // Render leaves the items in the list; only Clear empties it.
    EXPECT_EQ(Queue().GetTransparentItems().size(), 3u);
    Queue().Clear();
    EXPECT_TRUE(Queue().GetTransparentItems().empty());
  }
}

// Consecutive unit quads that share the effect, the texture and every
// state are one draw; a change of texture or of the eye-space flag starts
// a new one, and each quad keeps its own corners, texture cell and colour.
TEST_F(SceneTest, RunsOfLikeQuadsAreDrawnAsOne) {
  // Two distinct textures, so a change of texture between neighbours can be told apart from a run
  // of one texture.
  SmartPointer<Renderer::ITexture> a(new ("Scene_test", __LINE__) RenderScenes::NullTexture());
  SmartPointer<Renderer::ITexture> b(new ("Scene_test", __LINE__) RenderScenes::NullTexture());
  // z both orders the quads and places them. Quads with eyeSpace 1 may not join a run of quads
  // without it.
  struct Quad {
    float z;
    Renderer::ITexture* texture;
    uint8_t eyeSpace;
  };
  // Back to front: two of A, one of B, two of A (the second eye-space).
  const Quad quads[] = {{-4, a.Get(), 0}, {-3, a.Get(), 0}, {-2, b.Get(), 0}, {-1, a.Get(), 0}, {0, a.Get(), 1}};
  // Each quad is moved to x = 10z so that its corners can be told apart, and scaled 4 × 2.
  for (const Quad& q : quads) {
    RenderItem item;
    item.unitQuad = 1;
    item.orderNumber = 0;
    item.texture = q.texture;
    item.eyeSpace = q.eyeSpace;
    // Worked corner: (-0.5, -0.5) scaled by (4, 2) gives (-2, -1), then moved by (10z, 0, z); for
    // the first quad (z = -4) that is (-42, -1, -4).
    item.worldMatrix = Math::TranslationMatrix4x4(10.0f * q.z, 0.0f, q.z) * Math::ScalingMatrix4x4(4.0f, 2.0f, 1.0f);
    item.textureMatrix = Math::TranslationMatrix4x4(0.5f, 0.25f, 0.0f) * Math::ScalingMatrix4x4(0.5f, 0.25f, 1.0f);
    // Alpha is -z (4, 3, 2, 1, 0), so each quad's colour entry shows which quad it came from.
    item.color = Math::Color(0.1f, 0.2f, 0.3f, -q.z);
    Queue().AddItem(item);
  }
  Queue().Render();
  const auto& draws = renderer_->draws;
  // Four draws: quads 0 and 1 together (12 vertices), B alone, then A and the eye-space A, which
  // cannot join it.
  ASSERT_EQ(draws.size(), 4u);
  // Expected vertex counts and textures of the four draws, in order.
  const int counts[] = {12, 6, 6, 6};
  const Renderer::ITexture* textures[] = {a.Get(), b.Get(), a.Get(), a.Get()};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(draws[static_cast<size_t>(i)].count, counts[i]) << i;
    EXPECT_EQ(draws[static_cast<size_t>(i)].texture, textures[i]) << i;
  }
  // The batch: identity world matrix, the corners moved on the CPU (the
  // quad's first corner is (-0.5, -0.5) with texture coordinates (0, 0)).
  ExpectMatrixNear(draws[0].world, Matrix4x4());
  // The first two quads' first corners, 18 floats apart in the batch, checked against the worked
  // corner above.
  for (int q = 0; q < 2; ++q) {
    const float* corner = draws[0].vertices + 18 * q;
    EXPECT_FLOAT_EQ(corner[0], 10.0f * quads[q].z - 2.0f);
    EXPECT_FLOAT_EQ(corner[1], -1.0f);
    EXPECT_FLOAT_EQ(corner[2], quads[q].z);
  }
  // Texture coordinates are two floats per corner. The texture matrix scales by (0.5, 0.25) and
  // then moves by (0.5, 0.25): corner (0, 0) gives (0.5, 0.25) and the third corner (1, 1) gives
  // (1.0, 0.5).
  EXPECT_EQ(renderer_->batchTexCoords[0], 0.5f);
  EXPECT_EQ(renderer_->batchTexCoords[1], 0.25f);
  EXPECT_EQ(renderer_->batchTexCoords[4], 1.0f);  // third corner (1, 1)
  EXPECT_EQ(renderer_->batchTexCoords[5], 0.5f);
  // Colours are four floats per vertex. Vertex 0's alpha is at index 3 (quad 0, alpha 4); quad 1
  // starts at vertex 6, float 24, so its alpha is at 27.
  EXPECT_EQ(renderer_->batchColors[3], 4.0f);   // first quad's alpha
  EXPECT_EQ(renderer_->batchColors[27], 3.0f);  // second quad's, at its first corner
  // The last item drawn alone keeps its own world matrix.
  EXPECT_FLOAT_EQ(draws[3].world.e[14], 0.0f);
  Queue().Clear();
}

// The same HUD quad at two window heights must come out 100 pixels square both times, centred on
// the window.
TEST_F(SceneTest, HudItemsDrawOnceInTheLastViewportWithOnePixelPerUnit) {
  for (int height : {600, 300}) {
    SCOPED_TRACE(height);
    // Only the height changes; the width stays the one that the 400 in toPixels assumes.
    Renderer::RendererSettings settings = renderer_->GetSettings();
    settings.height = height;
    renderer_->SetSettings(settings);
    renderer_->draws.clear();
    scene_->SetViewportCount(2);
    // The HUD item is added in both passes, but the filing rules drop it in pass 0, so only one
    // draw may result.
    for (int32_t pass = 0; pass < 2; ++pass) {
      scene_->SetViewportIndex(pass);
      RenderItem hud;
      hud.unitQuad = 1;
      hud.screenSpace = 1;
      hud.orderNumber = 0;
      // Scaled by 100, the unit quad should be 100 × 100 pixels if the screen pass maps one unit
      // to one pixel.
      hud.worldMatrix = Math::ScalingMatrix4x4(100.0f, 100.0f, 1.0f);
      Queue().AddItem(hud);
      Queue().Render();
      Queue().Clear();
    }
    // One draw from two passes: the HUD item is not drawn again in each viewport.
    ASSERT_EQ(renderer_->draws.size(), 1u);
    const auto& d = renderer_->draws[0];
    // The quad's corners (±0.5) land 100 pixels apart whatever the height.
    auto toPixels = [&](float x, float y) {
      // Clip coordinates through the recorded matrices, then the perspective divide and the window
      // mapping: NDC x in -1..1 becomes 0..800 and y becomes 0..height. For example, NDC x of
      // ±0.125 gives 350 and 450, 100 apart.
      const Math::Vector4D clip = (d.projection * d.view * d.world) * Math::Vector4D(x, y, 0.0f, 1.0f);
      return std::make_pair((clip.x / clip.w + 1.0f) * 400.0f, (clip.y / clip.w + 1.0f) * height / 2.0f);
    };
    // The quad's opposite corners; their difference is its on-screen size and their mean its
    // centre.
    const auto lo = toPixels(-0.5f, -0.5f), hi = toPixels(0.5f, 0.5f);
    EXPECT_NEAR(hi.first - lo.first, 100.0f, 0.05f);
    EXPECT_NEAR(hi.second - lo.second, 100.0f, 0.05f);
    EXPECT_NEAR((hi.first + lo.first) / 2.0f, 400.0f, 0.05f) << "origin at the window centre";
    // Render followed by Clear in the last pass empties the screen list.
    EXPECT_TRUE(Queue().GetScreenItems().empty());
  }
}

// Screen items survive a Clear made while an earlier viewport is current and are dropped by a
// Clear in the last one.
TEST_F(SceneTest, ScreenItemsSurviveAnEarlierViewportsClear) {
  scene_->SetViewportCount(2);
  scene_->SetViewportIndex(1);
  RenderItem hud;
  hud.unitQuad = 1;
  hud.screenSpace = 1;
  Queue().AddItem(hud);
  scene_->SetViewportIndex(0);
  Queue().Clear();
  EXPECT_EQ(Queue().GetScreenItems().size(), 1u);
  scene_->SetViewportIndex(1);
  Queue().Clear();
  EXPECT_TRUE(Queue().GetScreenItems().empty());
}

// A default TextRenderContext has no texture, and AddBackgroundQuad refuses it. Overlay objects
// are refused when they have no effect.
TEST_F(SceneTest, BackgroundQuadsNeedATextureAndOverlaysAnEffect) {
  Engine::TextRenderContext quad;
  // Rejected, so the background list stays empty.
  Queue().AddBackgroundQuad(quad);
  EXPECT_TRUE(Queue().GetBackgroundQuads().empty());

  SmartPointer<Engine::TextRenderContext> overlays[4];
  // Given out of order; only the first three get an effect, so the z-order 0 object is never
  // queued.
  const float z[] = {3.0f, 1.0f, 2.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    overlays[i] = new ("Scene_test", __LINE__) Engine::TextRenderContext();
    overlays[i]->zOrder = z[i];
    if (i < 3) overlays[i]->effect = Renderer::CreateGuiEffect();
    Queue().AddOverlayObject(overlays[i].Get());
  }
  // Three of the four are kept; the one without an effect is refused.
  EXPECT_EQ(Queue().GetOverlayObjects().size(), 3u) << "the object without an effect is never added";
  Queue().RenderOverlayObjects();
  ASSERT_EQ(renderer_->draws.size(), 3u);
  // Drawn by ascending z-order: 1, 2, 3.
  const int expected[] = {1, 2, 0};
  // Sorting by ascending z gives indices 1 (z 1), 2 (z 2) and 0 (z 3).
  for (int i = 0; i < 3; ++i) {
    // The draw reads straight from the object's own corners array, six vertices each, so the
    // objects must stay alive until RenderOverlayObjects returns.
    EXPECT_EQ(renderer_->draws[i].vertices, reinterpret_cast<const float*>(overlays[expected[i]]->corners)) << i;
    EXPECT_EQ(renderer_->draws[i].count, 6);
  }
  // Drawing the overlays also empties their list.
  EXPECT_TRUE(Queue().GetOverlayObjects().empty());
}

// ---- Scene graph ----

SmartPointer<Engine::TransformationGroup> Group(const Matrix4x4& local) {
  // A bare TransformationGroup with the given local transform; tests attach children and add it to
  // the scene themselves.
  SmartPointer<Engine::TransformationGroup> g(new ("Scene_test", __LINE__) Engine::TransformationGroup());
  g->SetLocalTransform(local);
  return g;
}

// A translation parent over a 90° Z-rotation child: the stored world of each node is parent ×
// local, so the point test below tells the two multiplication orders apart.
TEST_F(SceneTest, WorldTransformsComposeParentTimesChild) {
  const Matrix4x4 outer = Math::TranslationMatrix4x4(100.0f, 0.0f, 0.0f);
  const Matrix4x4 inner = Math::RotationZMatrix4x4(90.0f);
  auto a = Group(outer);
  auto b = Group(inner);
  SmartPointer<Engine::Node> leaf(new ("Scene_test", __LINE__) Engine::Node());
  // The chain is scene, a, b, leaf; UpdateScene walks it from the root and stores each world
  // transform.
  scene_->AddChild(a);
  a->AddChild(b);
  b->AddChild(leaf);
  scene_->UpdateScene(0.016f);

  ExpectMatrixNear(a->GetStoredWorldTransform(), outer);
  // outer × inner, not inner × outer: the wrong order would rotate the (100, 0, 0) move onto y.
  ExpectMatrixNear(b->GetStoredWorldTransform(), outer * inner);
  ExpectMatrixNear(leaf->GetStoredWorldTransform(), outer * inner);
  // The computed world transform agrees with the stored one.
  ExpectMatrixNear(b->GetWorldTransform(), outer * inner);
  ExpectMatrixNear(scene_->GetStoredWorldTransform(), Matrix4x4());
  // (10, 0, 0) is rotated first, then moved: parent on the left.
  const Vector3D p = Math::TransformPoint3D(leaf->GetStoredWorldTransform(), Vector3D(10.0f, 0.0f, 0.0f));
  EXPECT_NEAR(p.x, 100.0f, kEps);
  EXPECT_NEAR(p.y, 10.0f, kEps);
}

// Two child groups' boxes are merged into the parent's box during the update and then into the
// root's.
TEST_F(SceneTest, GroupBoundsEncloseTheirChildrenAfterTheUpdate) {
  auto left = Group(Math::TranslationMatrix4x4(-100.0f, 0.0f, 0.0f));
  auto right = Group(Math::TranslationMatrix4x4(50.0f, 20.0f, 0.0f));
  auto parent = Group(Matrix4x4());
  scene_->AddChild(parent);
  parent->AddChild(left);
  parent->AddChild(right);
  // Bounds exist only after an update. The parent's minimum x is -100 - 5 = -105; its maximum
  // corner is right's (50 + 5, 20 + 5) = (55, 25).
  scene_->UpdateScene(0.0f);
  // Every group starts with the cube of half-size 5 as its model box.
  const Math::BoundingBox& box = parent->GetBounds().GetCurrentBox();
  EXPECT_FLOAT_EQ(box.corners[6].x, -105.0f);  // corner 6 is the minimum
  EXPECT_FLOAT_EQ(box.corners[6].y, -5.0f);
  EXPECT_FLOAT_EQ(box.corners[0].x, 55.0f);  // corner 0 is the maximum
  EXPECT_FLOAT_EQ(box.corners[0].y, 25.0f);
  EXPECT_FLOAT_EQ(scene_->GetBounds().GetCurrentBox().corners[6].x, -105.0f) << "merged up to the root";

  // The next pass starts again from the model box.
  right->SetLocalTransform(Matrix4x4());
  // With right back at the origin the maximum x drops to 5, not staying at 55: each update
  // rebuilds the box from the model box instead of growing the old one.
  scene_->UpdateScene(0.0f);
  EXPECT_FLOAT_EQ(parent->GetBounds().GetCurrentBox().corners[0].x, 5.0f);
}

// Visibility is checked per leaf: hiding a group alone does not stop its children from submitting.
TEST_F(SceneTest, VisibilityIsTestedByEachLeafNotByGroups) {
  auto group = Group(Matrix4x4());
  SmartPointer<QuadNode> quads[2] = {new ("Scene_test", __LINE__) QuadNode(10, 10, nullptr),
                                     new ("Scene_test", __LINE__) QuadNode(10, 10, nullptr)};
  scene_->AddChild(group);
  for (auto& q : quads) {
    q->SetHudObject(true);  // no culling in this test
    group->AddChild(q);
  }
  // Renders the whole scene against its own frustum and counts the screen items. The clear happens
  // in the last (only) viewport, so each call starts from an empty screen list.
  auto count = [&] {
    scene_->Render(scene_->GetFrustum());
    const size_t n = Queue().GetScreenItems().size();
    Queue().Clear();
    return n;
  };
  // The second argument false hides the group alone; both quads still submit.
  group->SetVisible(false, false);
  EXPECT_EQ(count(), 2u) << "a hidden group still passes the pass on";
  // With true the hiding reaches the children too, as quads[1]->IsVisible shows.
  group->SetVisible(false, true);
  EXPECT_EQ(count(), 0u);
  EXPECT_FALSE(quads[1]->IsVisible());
  // Showing one child alone brings back exactly its one item.
  quads[1]->SetVisible(true, false);
  EXPECT_EQ(count(), 1u);
}

// Child list edge cases: a null child is refused, the same node may be added twice, and a removal
// takes out one entry.
TEST_F(SceneTest, ChildListEdges) {
  int updates = 0;
  // The update callback is a lambda without captures, so it reaches the local count through a
  // static pointer set before each run.
  static int* counter = nullptr;
  counter = &updates;
  SmartPointer<Engine::Node> node(new ("Scene_test", __LINE__) Engine::Node());
  node->SetUpdateCallback([](const SmartPointer<Engine::Node>&, float) { ++*counter; });
  // A null child is ignored rather than stored.
  scene_->AddChild(SmartPointer<Engine::Node>());
  EXPECT_EQ(scene_->GetChildCount(), 0);
  scene_->AddChild(node);
  // Adding the same node twice gives two entries and two updates per pass, not a refused
  // duplicate.
  scene_->AddChild(node);
  EXPECT_EQ(scene_->GetChildCount(), 2);
  scene_->UpdateScene(0.0f);
  EXPECT_EQ(updates, 2) << "a node added twice is updated twice";

  // One removal takes out one of the two entries.
  scene_->RemoveChild(node);
  EXPECT_EQ(scene_->GetChildCount(), 1);
  // The parent stays set because the node is still listed once; see the failure text.
  EXPECT_EQ(node->GetParent(), scene_.Get()) << "removal leaves the parent pointer";
  scene_->RemoveAllChildren();
  EXPECT_EQ(scene_->GetChildCount(), 0);
}

// A child held longer than its group must have its parent pointer cleared when the group is
// destroyed.
TEST_F(SceneTest, ChildrenThatOutliveTheirGroupForgetIt) {
  SmartPointer<Engine::Node> node(new ("Scene_test", __LINE__) Engine::Node());
  {
    auto group = Group(Matrix4x4());
    group->AddChild(node);
    EXPECT_NE(node->GetParent(), nullptr);
  }
  // Cleared by the group's destruction, so the later Update has no parent to read.
  EXPECT_EQ(node->GetParent(), nullptr);
  node->Update(0.0f);  // must not read the destroyed group
}

// Depth-first: a's subtree is searched before the later sibling, so deep wins over shallow. A
// group matching the name wins over its children.
TEST_F(SceneTest, FindByNameIsDepthFirstAndTheGroupsOwnNameWins) {
  auto a = Group(Matrix4x4());
  auto b = Group(Matrix4x4());
  SmartPointer<Engine::Node> deep(new ("Scene_test", __LINE__) Engine::Node());
  SmartPointer<Engine::Node> shallow(new ("Scene_test", __LINE__) Engine::Node());
  deep->SetName("target");
  shallow->SetName("target");
  scene_->AddChild(a);
  a->AddChild(deep);
  scene_->AddChild(shallow);
  // Found under a, which comes first in the root's list.
  EXPECT_EQ(scene_->FindByName("target"), deep);
  // Now the group's own name matches before its child is looked at.
  a->SetName("target");
  EXPECT_EQ(scene_->FindByName("target").Get(), a.Get());
  // Matching is case-sensitive: "Target" finds nothing.
  EXPECT_FALSE(scene_->FindByName("Target"));
}

// Showing bounds keeps a debug cube up to date on every node, but only a group submits that cube
// as an item.
TEST_F(SceneTest, ShownBoundsQueueACubeForGroupsOnly) {
  auto group = Group(Matrix4x4());
  SmartPointer<Engine::Node> node(new ("Scene_test", __LINE__) Engine::Node());
  scene_->AddChild(group);
  group->AddChild(node);
  scene_->UpdateScene(0.0f);
  // true shows the node's box. The second argument is false, as in SetVisible, so nothing below is
  // changed.
  node->SetShowBounds(true, false);
  scene_->Render(scene_->GetFrustum());
  node->SubmitRenderItems();  // a plain node's RenderTree does nothing
  EXPECT_TRUE(Queue().GetTransparentItems().empty()) << "a plain node refreshes its cube only";
  // Even unsubmitted, the node's debug cube follows the box computed in the update.
  EXPECT_EQ(node->GetBounds().GetDebugCube()->GetPositions()[0], node->GetBounds().GetCurrentBox().corners[0]);
  // The group's own cube goes to the transparent list, drawn with the group's effect and its
  // bounds' debug cube, order 0.
  group->SetShowBounds(true, false);
  scene_->Render(scene_->GetFrustum());
  ASSERT_EQ(Queue().GetTransparentItems().size(), 1u);
  // The single item is the group's cube; the node's cube never reaches the queue.
  const RenderItem& cube = Queue().GetTransparentItems()[0];
  EXPECT_EQ(cube.effect, group->GetEffect());
  EXPECT_EQ(cube.mesh, group->GetBounds().GetDebugCube());
  EXPECT_EQ(cube.orderNumber, 0);
}

// A three-level tree is written to memory and read back; then every truncation and a
// self-referencing record must fail without crashing.
TEST_F(SceneTest, RecordsRoundTripAndCorruptTreesFailCleanly) {
  auto root = Group(Math::TranslationMatrix4x4(1.0f, 2.0f, 3.0f));
  auto child = Group(Math::RotationZMatrix4x4(30.0f));
  SmartPointer<Engine::Node> leaf(new ("Scene_test", __LINE__) Engine::Node());
  root->SetName("root");
  leaf->SetName("leaf");
  leaf->SetVisible(false, false);
  root->AddChild(child);
  child->AddChild(leaf);

  // WriteObject writes the whole subtree under root: names, transforms, visibility and children.
  Core::MemoryFile file;
  file.WriteObject(root.Get());
  ASSERT_FALSE(file.IsFailed());
  // Reads from a second file over the written bytes, so nothing from the write side is shared.
  Core::MemoryFile in(file.GetData(), file.GetSize());
  SmartPointer<Engine::TransformationGroup> copy(in.ReadObjectAs<Engine::TransformationGroup>());
  ASSERT_FALSE(in.IsFailed());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetName(), "root");
  ExpectMatrixNear(copy->GetLocalTransform(), root->GetLocalTransform());
  ASSERT_EQ(copy->GetChildCount(), 1);
  auto copyChild = copy->GetChild(0);
  EXPECT_EQ(copyChild->GetParent(), copy.Get());
  ExpectMatrixNear(static_cast<Engine::TransformationGroup*>(copyChild.Get())->GetLocalTransform(),
                   child->GetLocalTransform());
  auto copyLeaf = static_cast<Engine::Group*>(copyChild.Get())->GetChild(0);
  EXPECT_EQ(copyLeaf->GetName(), "leaf");
  EXPECT_FALSE(copyLeaf->IsVisible());

  // Every truncation fails without a crash or a leak.
  for (int32_t size = 0; size < file.GetSize(); size += 7) {
    // Every seventh prefix of the record, from nothing up to one short of the whole.
    Core::MemoryFile cut(file.GetData(), size);
    cut.ReadObject();
    // A zero-length read is the one exception the check allows; every other cut must leave the
    // file failed.
    EXPECT_TRUE(cut.IsFailed() || size == 0) << size;
  }

  // A group that lists itself as its own child would make a cycle.
  Core::MemoryFile cycle;
  cycle.WriteUInt8(1);
  cycle.WriteString("Engine::Group");
  cycle.WriteInt32(1);
  Math::WriteMatrix4x4(cycle, Matrix4x4());
  cycle.WriteUInt8(0);  // no parent
  for (int i = 0; i < 5; ++i) cycle.WriteUInt8(1);
  cycle.WriteString(std::string());
  cycle.WriteInt32(1);
  cycle.WriteUInt8(1);
  cycle.WriteString("Engine::Group");
  cycle.WriteInt32(1);  // back-reference to itself
  Core::MemoryFile cyclic(cycle.GetData(), cycle.GetSize());
  // The child refers back to the group still being read, so reading must fail rather than link the
  // group under itself.
  cyclic.ReadObject();
  EXPECT_TRUE(cyclic.IsFailed());
}

// The class registry builds each node class from its registered name, and the object reports that
// same name.
TEST(SceneRegistry, NodeClassesAreCreatedByName) {
  for (const char* name : {"Engine::Node", "Engine::Group", "Engine::TransformationGroup"}) {
    SmartPointer<Core::Object> object(Core::ClassRegistry::CreateObject(name));
    ASSERT_TRUE(object) << name;
    EXPECT_STREQ(object->GetClassName(), name);
  }
}

// Clone copies the children too, gives the copy its own effect and debug cube, and points the
// copied children at the copy.
TEST_F(SceneTest, CloneCopiesTheTreeWithOwnEffectsAndBounds) {
  auto root = Group(Math::TranslationMatrix4x4(5.0f, 0.0f, 0.0f));
  SmartPointer<Engine::Node> leaf(new ("Scene_test", __LINE__) Engine::Node());
  root->AddChild(leaf);
  SmartPointer<Engine::TransformationGroup> copy(root->Clone());
  ASSERT_EQ(copy->GetChildCount(), 1);
  // A new leaf, not the original shared between both trees.
  EXPECT_NE(copy->GetChild(0), leaf);
  EXPECT_EQ(copy->GetChild(0)->GetParent(), copy.Get());
  // Separate effect and cube, so changing the copy's state cannot reach the original.
  EXPECT_NE(copy->GetEffect(), root->GetEffect());
  EXPECT_NE(copy->GetBounds().GetDebugCube(), root->GetBounds().GetDebugCube());
  ExpectMatrixNear(copy->GetLocalTransform(), root->GetLocalTransform());
  // The scene graph itself reports the Group class name.
  EXPECT_STREQ(scene_->GetClassName(), "Engine::Group");
}

// ---- Camera, viewport, culling ----

TEST_F(SceneTest, CameraCullsOutsideItemsAndRestoresTheRenderersState) {
  // The camera sits 500 units from the z = 0 plane. With a 45° view the half-height there is 500 ×
  // tan 22.5° ≈ 207, and at 4:3 the half-width is ≈ 276.
  auto eye = Group(Math::TranslationMatrix4x4(0.0f, 0.0f, 500.0f));
  SmartPointer<Engine::Camera> camera(new ("Scene_test", __LINE__) Engine::Camera(45.0f, 0.1f, 10000.0f));
  SmartPointer<Engine::Viewport> viewport(new ("Scene_test", __LINE__) Engine::Viewport(0, 0, 400, 300, 0));
  scene_->AddChild(eye);
  eye->AddChild(camera);

  struct Placement {
    float x, y;
    bool drawn;
  };
  // At z = 0 the view at distance 500 spans about ±276 × ±207 units.
  const Placement placements[] = {{0, 0, true},      {250, 0, true},     {280, 0, true} /* partly inside */,
                                  {600, 0, false},   {0, 400, false},    {-900, -900, false}};
  for (const Placement& p : placements) {
    auto g = Group(Math::TranslationMatrix4x4(p.x, p.y, 0.0f));
    g->AddChild(SmartPointer<Engine::Node>(new ("Scene_test", __LINE__) QuadNode(20, 20, nullptr)));
    scene_->AddChild(g);
  }
  scene_->UpdateScene(0.0f);

  // Distinct matrices, a scissor x and the window's viewport are recorded before the render, so
  // the checks after it show that all of them were put back.
  const Matrix4x4 before = Math::TranslationMatrix4x4(1.0f, 1.0f, 1.0f);
  renderer_->SetViewMatrix(before);
  renderer_->SetProjectionMatrix(before);
  Renderer::ScissorState scissor;
  scissor.x = 7;
  renderer_->SetScissor(scissor);
  Renderer::ViewportRecord full = renderer_->GetViewport();

  scene_->Render(camera.Get(), viewport.Get());

  // Counted from the table, three in all, so the expected vertex count follows any change to it.
  int drawn = 0;
  for (const Placement& p : placements) drawn += p.drawn ? 1 : 0;
  // The quads share everything but their place: one batch.
  ASSERT_EQ(renderer_->draws.size(), 1u);
  // Six vertices per drawn quad. The quad at 280 spans 270 to 290 and crosses the ±276 edge, so it
  // is drawn; the one at 600 is not.
  EXPECT_EQ(renderer_->draws[0].count, 6 * drawn);
  // The view matrix is the inverse of the eye's placement: moving the eye to z = 500 moves the
  // world by -500.
  ExpectMatrixNear(renderer_->draws[0].view, Math::TranslationMatrix4x4(0.0f, 0.0f, -500.0f));
  // A 400 × 300 viewport renders with aspect 4:3 whatever the window.
  ExpectMatrixNear(renderer_->draws[0].projection, Math::PerspectiveMatrix4x4(45.0f, 400.0f / 300.0f, 0.1f, 10000.0f));
  // The viewport clear is made once.
  EXPECT_EQ(renderer_->fullClears, 1);

  ExpectMatrixNear(renderer_->GetViewMatrix(), before);
  ExpectMatrixNear(renderer_->GetProjectionMatrix(), before);
  Renderer::ScissorState after;
  renderer_->GetScissor(after);
  EXPECT_EQ(after.x, 7);
  // The scissor's x is restored and scissoring is left off afterwards.
  EXPECT_FALSE(after.enabled);
  EXPECT_EQ(renderer_->GetViewport().width, full.width);
  // The camera takes its world position from the eye group it hangs under.
  EXPECT_EQ(camera->GetWorldPosition().z, 500.0f);
}

// ClearScreen clears the whole window once and leaves the small viewport that was current before
// it.
TEST_F(SceneTest, ClearScreenClearsTheWholeWindowAndRestoresTheViewport) {
  Renderer::ViewportRecord small;
  small.x = 10;
  small.width = 20;
  small.height = 30;
  renderer_->SetViewport(small);
  // One colour clear, and afterwards the viewport is the 20-wide one at x 10 again.
  scene_->ClearScreen(Math::Color(1, 0, 0, 1));
  EXPECT_EQ(renderer_->colorClears, 1);
  EXPECT_EQ(renderer_->GetViewport().x, 10);
  EXPECT_EQ(renderer_->GetViewport().width, 20);
}

// ---- Circles, lines and bounding volumes ----

TEST(SceneShapes, CircleOutlineSegments) {
  // A 90° step reaches the four quarter points; the expected ten vertices go round the circle in
  // order, repeating the shared points.
  Engine::Circle circle(10.0f, 90);
  const Vector3D expected[] = {{10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 10, 0},
                               {-10, 0, 0}, {-10, 0, 0}, {0, -10, 0}, {0, -10, 0}, {10, 0, 0}};
  // Ten vertices for a step of 90.
  ASSERT_EQ(circle.GetVertices().size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_NEAR(circle.GetVertices()[i].x, expected[i].x, kEps) << i;
    EXPECT_NEAR(circle.GetVertices()[i].y, expected[i].y, kEps) << i;
  }
  // 360 / 5 gives 72 steps, and the test expects 73 segments.
  circle.SetRadius(1.0f, 5);
  EXPECT_EQ(circle.GetSegmentCount(), 73);
  // 7 does not divide 360; the last whole step is 51 × 7 = 357°, which is -3°, so the outline
  // stops 3° short of closing.
  circle.SetRadius(1.0f, 7);
  const Vector3D last = circle.GetVertices().back();
  EXPECT_NEAR(std::atan2(last.y, last.x) * 57.29578f, -3.0f, 0.01f) << "open by 3 degrees";
}

// Lines submit nothing until a segment exists; then one transparent line item with two vertices
// per segment.
TEST_F(SceneTest, LineNodesSubmitOpacityColouredLineItems) {
  SmartPointer<Engine::Lines> lines(new ("Scene_test", __LINE__) Engine::Lines());
  scene_->AddChild(lines);
  // No segments: nothing reaches the queue.
  lines->RenderTree();
  EXPECT_TRUE(Queue().GetTransparentItems().empty()) << "no segments, nothing submitted";
  lines->AddLine(Vector3D(0, 0, 0), Vector3D(1, 1, 0));
  // Alpha 0 here shows that the item's alpha comes from the node's opacity, which is 1 here.
  lines->color = Math::Color(1, 0, 0, 0);
  lines->RenderTree();
  ASSERT_EQ(Queue().GetTransparentItems().size(), 1u);
  const RenderItem& item = Queue().GetTransparentItems()[0];
  EXPECT_EQ(item.primitiveType, Renderer::kPrimitiveLines);
  EXPECT_EQ(item.vertexCount, 2);
  // Colour (1, 0, 0) with alpha 1 from the opacity, not the 0 in the colour.
  EXPECT_EQ(item.color, Math::Color(1, 0, 0, 1)) << "opacity, not the colour's alpha";
  Queue().Render();
  ASSERT_EQ(renderer_->draws.size(), 1u);
  EXPECT_EQ(renderer_->draws[0].primitiveType, Renderer::kPrimitiveLines);
}

// A volume keeps a model box and a current box: Transform rebuilds the current box from the model
// box, Merge widens it, and a copy gets its own debug cube.
TEST(SceneShapes, BoundingVolumeTransformAndMerge) {
  Engine::BoundingVolume volume;
  const Math::BoundingBox box(Vector3D(-1, -2, -3), Vector3D(4, 5, 6));
  // SetBoxes sets the model box and the current box together.
  volume.SetBoxes(box);
  volume.Transform(Matrix4x4());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(volume.GetCurrentBox().corners[i], box.corners[i]);
  // Merging a box with itself changes no corner.
  volume.Merge(box);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(volume.GetCurrentBox().corners[i], box.corners[i]);
  // Moved by 10 on x, the maximum corner (4, 5, 6) becomes (14, 5, 6).
  volume.Transform(Math::TranslationMatrix4x4(10, 0, 0));
  EXPECT_EQ(volume.GetCurrentBox().corners[0], Vector3D(14, 5, 6));
  // The copy's cube is its own object but carries the same index list.
  Engine::BoundingVolume copy(volume);
  EXPECT_NE(copy.GetDebugCube(), volume.GetDebugCube());
  EXPECT_EQ(copy.GetDebugCube()->GetIndices(), volume.GetDebugCube()->GetIndices());
}

// Corners move four at a time; each keeps the bits of the point transform.
TEST(SceneShapes, TransformedCornersKeepThePointTransformsBits) {
  // A fixed-seed linear congruential generator, so every run tests the same 200 boxes and
  // matrices.
  uint32_t state = 99u;
  // The top 24 bits divided by 2^24 (16777216) give a fraction in [0, 1), mapped onto [a, b).
  auto next = [&state](float a, float b) {
    state = state * 1664525u + 1013904223u;
    return a + (b - a) * static_cast<float>(state >> 8) / 16777216.0f;
  };
  Engine::BoundingVolume volume;
  for (int i = 0; i < 200; ++i) {
    const Vector3D low(next(-50, 50), next(-50, 50), next(-50, 50));
    volume.SetBoxes(Math::BoundingBox(low, low + Vector3D(next(0, 9), next(0, 9), next(0, 9))));
    Matrix4x4 m;
    // Every element random, including the bottom row, so the check covers general matrices, not
    // just affine ones.
    for (float& e : m.e) e = next(-3, 3);
    volume.Transform(m);
    for (int c = 0; c < 8; ++c) {
      const Vector3D expected = Math::TransformPoint3D(m, volume.GetModelBox().corners[c]);
      // memcmp demands identical bits, not near values: moving corners four at a time must round
      // exactly as TransformPoint3D does, zero signs included.
      ASSERT_EQ(0, std::memcmp(&expected, &volume.GetCurrentBox().corners[c], sizeof expected)) << i << ", " << c;
    }
  }
}

// A merge into a box that is already a merge result may keep it when the
// other box lies inside; every sequence gives what merging from scratch
// gives.
TEST(SceneShapes, MergesGiveTheBoxAroundBoth) {
  // A quiet NaN, used to make one corner of a merged box NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Math::BoundingBox first(Vector3D(-1, -2, -3), Vector3D(4, 5, 6));
  struct Case {
    const char* name;
    Math::BoundingBox second;
  };
  const Case cases[] = {
      {"inside", Math::BoundingBox(Vector3D(0, 0, 0), Vector3D(1, 1, 1))},
      {"on the faces", first},
      {"out on x", Math::BoundingBox(Vector3D(0, 0, 0), Vector3D(7, 1, 1))},
      {"below on z", Math::BoundingBox(Vector3D(0, 0, -9), Vector3D(1, 1, 1))},
      {"around", Math::BoundingBox(Vector3D(-10, -10, -10), Vector3D(10, 10, 10))},
      {"NaN corner", Math::BoundingBox(Vector3D(0, nan, 0), Vector3D(1, 1, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::BoundingVolume volume;
    // Merging into a fresh volume makes its current box a merge result, the state in which a later
    // merge may keep the box when the other box lies inside it.
    volume.SetBoxes(Math::BoundingBox(Vector3D(0, 0, 0), Vector3D(0.5f, 0.5f, 0.5f)));
    // once is the box after this first merge; the second merge is compared with merging once and
    // the case's box from scratch.
    volume.Merge(first);
    const Math::BoundingBox once = volume.GetCurrentBox();
    volume.Merge(c.second);
    // MergeBoundingBoxes with 0 is the from-scratch answer the volume's second merge must equal.
    const Math::BoundingBox expected = Math::MergeBoundingBoxes(once, c.second, 0.0f);
    const Math::BoundingBox& got = volume.GetCurrentBox();
    for (int i = 0; i < 8; ++i) {
      for (int axis = 0; axis < 3; ++axis) {
        const float e = (&expected.corners[i].x)[axis], g = (&got.corners[i].x)[axis];
        // NaN never equals itself, so a NaN matching a NaN counts as agreement.
        EXPECT_TRUE(e == g || (std::isnan(e) && std::isnan(g))) << "corner " << i << " axis " << axis;
      }
    }
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(got.faces[f].normal, expected.faces[f].normal) << "face " << f;
      EXPECT_EQ(got.faces[f].d, expected.faces[f].d) << "face " << f;
    }
    // A transform ends the merged state: the next merge starts afresh.
    volume.Transform(Math::TranslationMatrix4x4(100, 0, 0));
    // After the transform the next merge starts from the moved box, not from the earlier merge
    // result.
    volume.Merge(Math::BoundingBox(Vector3D(0, 0, 0), Vector3D(1, 1, 1)));
    // Corner 6 is the minimum (see the group bounds test).
    EXPECT_EQ(volume.GetCurrentBox().corners[6], Vector3D(0, 0, 0));
  }
}

// ---- Effects and meshes ----

TEST(SceneEffects, PresetsHoldTheirStatesAndFlags) {
  // Each preset's one technique and pass must hold exactly these state kinds, in this order, with
  // one restore state per state and the listed transparency.
  struct Case {
    const char* name;
    SmartPointer<Renderer::Effect> effect;
    std::vector<Renderer::StateKind> kinds;
    bool transparent;
  };
  using K = Renderer::StateKind;
  const Case cases[] = {
      {"debug", Renderer::CreateDebugEffect(), {K::kDepthBuffer, K::kAlphaBlending, K::kCulling}, true},
      {"gui", Renderer::CreateGuiEffect(),
       {K::kTextureUnit0, K::kDepthBuffer, K::kAlphaBlending, K::kAlphaTesting, K::kLighting, K::kCulling}, false},
      {"background", Renderer::CreateBackgroundEffect(), {K::kTextureUnit0, K::kDepthBuffer}, false},
      {"sprite", Renderer::CreateSpriteEffect(),
       {K::kCurrentColor, K::kTextureUnit0, K::kDepthBuffer, K::kAlphaBlending, K::kAlphaTesting, K::kLighting,
        K::kCulling},
       true},
      {"particle", Renderer::CreateParticleEffect(),
       {K::kCurrentColor, K::kTextureUnit0, K::kDepthBuffer, K::kAlphaBlending, K::kAlphaTesting, K::kLighting,
        K::kCulling},
       true},
      {"line", Renderer::CreateLineEffect(),
       {K::kCurrentColor, K::kLighting, K::kDepthBuffer, K::kAlphaBlending, K::kAlphaTesting}, false},
      {"point", Renderer::CreatePointEffect(),
       {K::kCurrentColor, K::kLighting, K::kDepthBuffer, K::kAlphaBlending, K::kAlphaTesting}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each preset has one technique; its pass 0 holds the states.
    ASSERT_EQ(c.effect->GetTechniqueCount(), 1);
    auto pass = c.effect->GetTechnique(0)->GetPass(0);
    // Count and order both matter: code elsewhere reads these states by index (the sprite's
    // texture unit at 1, its depth state at 2).
    ASSERT_EQ(pass->GetStateCount(), static_cast<int32_t>(c.kinds.size()));
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(pass->GetState(static_cast<int32_t>(i))->GetKind(), c.kinds[i]);
    // One restore state per state the pass sets.
    EXPECT_EQ(c.effect->GetTechnique(0)->GetRestoreStateCount(), static_cast<int32_t>(c.kinds.size()));
    EXPECT_EQ(c.effect->IsTransparent(), c.transparent);
    // Every preset tests depth with compare less and does not write it.
    for (int32_t i = 0; i < pass->GetStateCount(); ++i) {
      // Only depth states are checked: less-than compare, testing on, writing off.
      if (pass->GetState(i)->GetKind() != K::kDepthBuffer) continue;
      auto* depth = static_cast<Renderer::DepthBufferState*>(pass->GetState(i).Get());
      EXPECT_EQ(depth->compare, Renderer::kCompareLess);
      EXPECT_TRUE(depth->testEnabled);
      EXPECT_FALSE(depth->writeEnabled);
    }
  }
  // Index 1 is kTextureUnit0 in the sprite's list: it modulates and clamps to the edge in s.
  auto sprite = Renderer::CreateSpriteEffect();
  auto* unit = static_cast<Renderer::TexturingState*>(sprite->GetTechnique(0)->GetPass(0)->GetState(1).Get());
  EXPECT_EQ(unit->mode, Renderer::kEnvironmentModulate);
  EXPECT_EQ(unit->wrapS, Renderer::kWrapClampToEdge);
  // Two calls give two different effects, so changing one leaves the other as it was.
  EXPECT_NE(Renderer::CreateLineEffect(), Renderer::CreateLineEffect()) << "each call builds a new effect";
}

// A clone's techniques and states are its own copies: changing its depth compare leaves the source
// at less-than.
TEST(SceneEffects, CloneOwnsItsTechniquesAndSharesTextures) {
  auto source = Renderer::CreateSpriteEffect();
  SmartPointer<Renderer::Effect> copy(source->Clone());
  EXPECT_NE(copy->GetTechnique(0), source->GetTechnique(0));
  // Index 2 is the sprite's depth state.
  auto* copied = static_cast<Renderer::DepthBufferState*>(copy->GetTechnique(0)->GetPass(0)->GetState(2).Get());
  copied->compare = Renderer::kCompareAlways;
  auto* original = static_cast<Renderer::DepthBufferState*>(source->GetTechnique(0)->GetPass(0)->GetState(2).Get());
  // The source keeps kCompareLess, so the clone did not share the state object.
  EXPECT_EQ(original->compare, Renderer::kCompareLess);
  EXPECT_TRUE(copy->IsTransparent());

  // The particle effect's factors reach its blending state, in the clone too.
  auto particle = Renderer::CreateParticleEffect();
  // The factors are plain fields; Update copies them into the blending state.
  particle->sourceFactor = Renderer::kBlendSourceAlpha;
  particle->destinationFactor = Renderer::kBlendOne;
  // Without this Update the blending state would not show the new destination factor.
  particle->Update();
  EXPECT_EQ(particle->GetBlendingState()->destination, Renderer::kBlendOne);
  // The clone carries the factors and its own blending state, so its Update leaves the original at
  // kBlendOne.
  SmartPointer<Renderer::ParticleEffect> particleCopy(particle->Clone());
  EXPECT_EQ(particleCopy->destinationFactor, Renderer::kBlendOne);
  particleCopy->destinationFactor = Renderer::kBlendZero;
  particleCopy->Update();
  EXPECT_EQ(particleCopy->GetBlendingState()->destination, Renderer::kBlendZero);
  EXPECT_EQ(particle->GetBlendingState()->destination, Renderer::kBlendOne);
}

// A cloned mesh owns its vertex list. BindArrays points the renderer at transformed positions when
// there are any, else the model positions; a mesh with no positions binds nothing.
TEST(SceneMeshes, CopiesOwnTheirListsAndBindingPrefersTransformedPositions) {
  SmartPointer<Engine::Mesh> mesh = MeshWithGroup(false);
  // Changing the copy's vertex leaves the source's first vertex at the origin.
  SmartPointer<Engine::Mesh> copy(mesh->Clone());
  copy->SetVertex(0, Vector3D(9, 9, 9));
  EXPECT_EQ(mesh->GetPositions()[0], Vector3D(0, 0, 0));

  SmartPointer<RecordingRenderer> r(new ("Scene_test", __LINE__) RecordingRenderer());
  const float sentinel[3] = {0, 0, 0};
  // A marker array, so the test can see whether binding an empty mesh touched the vertex array.
  r->SetVertexArray(sentinel);
  SmartPointer<Engine::Mesh> empty(new ("Scene_test", __LINE__) Engine::Mesh());
  // No positions: the marker stays in place.
  empty->BindArrays(r.Get());
  EXPECT_EQ(r->GetVertexArray(), sentinel) << "a mesh without positions leaves the array as it was";
  mesh->BindArrays(r.Get());
  EXPECT_EQ(r->GetVertexArray(), reinterpret_cast<const float*>(mesh->GetPositions().data()));
  // Once transformed positions exist they are bound instead of the model positions.
  mesh->TransformedPositions() = {Vector3D(1, 1, 1), Vector3D(2, 2, 2), Vector3D(3, 3, 3)};
  mesh->BindArrays(r.Get());
  EXPECT_EQ(r->GetVertexArray(), reinterpret_cast<const float*>(mesh->TransformedPositions().data()));
  // Unbinding leaves the renderer with no vertex array.
  mesh->UnbindArrays(r.Get());
  EXPECT_EQ(r->GetVertexArray(), nullptr);
}

// ---- Surfaces and texture sizes ----

using ImageFiles::TempDir;
using ImageFiles::WriteBytes;
using ImageFiles::WritePng;

// A raw surface file: format, width, height and pitch as four 32-bit values, lowest byte first,
// followed by the given number of pixel bytes. Byte i of the pixels is i × 37 mod 256, so byte 5
// is 185.
std::vector<uint8_t> RawFile(int32_t format, int32_t w, int32_t h, int32_t pitch, size_t pixelBytes) {
  std::vector<uint8_t> bytes;
  for (int32_t v : {format, w, h, pitch})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  // Pixel bytes follow the 16-byte header; their count is free, so files can be made short or long
  // on purpose.
  for (size_t i = 0; i < pixelBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 37));
  return bytes;
}

// The placeholder is 256 × 256 with pitch 1024 (256 × 4) and format 0, each channel the row XOR
// the column, fully opaque. For example, row 3, column 5 gives 3 ^ 5 = 6.
bool IsPlaceholder(const Renderer::Surface& s) {
  if (s.GetWidth() != 256 || s.GetHeight() != 256 || s.GetPitch() != 1024 || s.GetFormat() != 0) return false;
  // Every 17th row and 13th column is sampled, enough to tell the pattern from a flat colour or
  // from another image.
  for (int r = 0; r < 256; r += 17)
    for (int c = 0; c < 256; c += 13) {
      const uint8_t* p = s.GetPixels() + (r * 256 + c) * 4;
      if (p[0] != (r ^ c) || p[1] != (r ^ c) || p[2] != (r ^ c) || p[3] != 255) return false;
    }
  return true;
}

// A missing path and an empty name both give the placeholder.
TEST(SceneSurfaces, PlaceholderPattern) {
  Renderer::Surface missing(std::string("no/such/file.png"));
  ASSERT_TRUE(IsPlaceholder(missing));
  // Row 3, column 5 holds 3 ^ 5 = 6.
  const uint8_t* p = missing.GetPixels() + (3 * 256 + 5) * 4;
  EXPECT_EQ(p[0], 6);
  EXPECT_EQ(p[3], 255);
  // An empty file name also gives the placeholder.
  EXPECT_TRUE(IsPlaceholder(Renderer::Surface(std::string())));
}

// A raw file is accepted only when its header sizes are sane and the pixel bytes are exactly width
// × height × 4; every other case gives the placeholder.
TEST(SceneSurfaces, RawFilesAreReadOnlyWhenTheirCountsMatchTheirBytes) {
  TempDir dir("zv_scene_");
  // 3 × 2 × 4 = 24 pixel bytes, exactly what the header announces.
  WriteBytes(dir.File("good.raw"), RawFile(7, 3, 2, 99, 3 * 2 * 4));
  Renderer::Surface good(dir.File("good.raw"));
  EXPECT_EQ(good.GetWidth(), 3);
  EXPECT_EQ(good.GetHeight(), 2);
  EXPECT_EQ(good.GetFormat(), 7);
  EXPECT_EQ(good.GetPitch(), 99) << "the pitch is stored as given";
  // Pixel byte 5 is 5 × 37 = 185.
  EXPECT_EQ(good.GetPixels()[5], 5 * 37 % 256);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // One byte short or over, no pixels, no full header, nothing at all, a negative or zero side, a
  // 0x40000000 × 0x40000000 size that overflows 32 bits, and a 100000 side.
  const Case bad[] = {
      {"short", RawFile(0, 3, 2, 12, 3 * 2 * 4 - 1)},
      {"long", RawFile(0, 3, 2, 12, 3 * 2 * 4 + 1)},
      {"header only", RawFile(0, 3, 2, 12, 0)},
      {"half a header", std::vector<uint8_t>(9, 1)},
      {"empty", {}},
      {"negative width", RawFile(0, -3, 2, 12, 24)},
      {"zero height", RawFile(0, 3, 0, 12, 0)},
      {"overflowing size", RawFile(0, 0x40000000, 0x40000000, 0, 16)},
      {"huge side", RawFile(0, 100000, 1, 0, 16)},
  };
  // The same file name is rewritten for each case, and each must come out as the placeholder.
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.File("bad.raw"), c.bytes);
    EXPECT_TRUE(IsPlaceholder(Renderer::Surface(dir.File("bad.raw"))));
  }
}

// PNG rows come top first; a surface stores them bottom first. A transparent pixel takes the
// average colour of its visible neighbours and keeps alpha 0.
TEST(SceneSurfaces, ImagesAreDecodedBottomUpWithColourBleed) {
  TempDir dir("zv_scene_");
  // 3 × 3, top row first: the centre is transparent with visible
  // neighbours 10, 11, 12 above it and five transparent ones.
  std::vector<uint8_t> px(3 * 3 * 4, 0);
  // Sets only red and alpha of one pixel; every other channel stays 0.
  auto set = [&](int row, int col, uint8_t r, uint8_t a) {
    uint8_t* p = &px[(row * 3 + col) * 4];
    p[0] = r;
    p[3] = a;
  };
  set(0, 0, 10, 255);
  set(0, 1, 11, 255);
  set(0, 2, 12, 255);
  set(1, 1, 99, 0);
  // The mixed-case extension shows that image names are recognised whatever their case.
  WritePng(dir.File("bleed.Png"), 3, 3, px);
  Renderer::Surface s(dir.File("bleed.Png"));
  ASSERT_EQ(s.GetWidth(), 3);
  ASSERT_EQ(s.GetHeight(), 3);
  // Stored bottom row first: picture row 0 is surface row 2.
  EXPECT_EQ(s.GetPixels()[(2 * 3 + 0) * 4], 10);
  // Surface row 1 is the middle row either way. Its visible neighbours are 10, 11 and 12, so (10 +
  // 11 + 12) / 3 = 11.
  const uint8_t* centre = s.GetPixels() + (1 * 3 + 1) * 4;
  EXPECT_EQ(centre[0], 11);
  EXPECT_EQ(centre[3], 0);
  // A transparent pixel without visible neighbours keeps its own colour.
  EXPECT_EQ(s.GetPixels()[(0 * 3 + 0) * 4 + 3], 0);

  // Two visible neighbours 1 and 2: 1.5 truncates to 1.
  const uint8_t two[] = {1, 0, 0, 255, 50, 0, 0, 0, 2, 0, 0, 255};
  uint8_t out[4];
  // A 3 × 1 row with pitch 12 (3 × 4), at x 1: the visible neighbours 1 and 2 give (1 + 2) / 2 =
  // 1.5, and the result keeps the integer part, 1.
  Renderer::ComputeBleedColor(two, 3, 1, 12, 1, 0, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[3], 0);
  // 2 × 1: (200, 100, 50, 255) and (0, 0, 0, 0).
  const uint8_t pair[] = {200, 100, 50, 255, 0, 0, 0, 0};
  // One visible neighbour: its colour is copied as it is, and alpha stays 0.
  Renderer::ComputeBleedColor(pair, 2, 1, 8, 1, 0, out);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 100);
  EXPECT_EQ(out[2], 50);
  EXPECT_EQ(out[3], 0);
}

// The decision is made by the extension only: .png and .jpg are decoded, and everything else is
// read as a raw surface, so PNG bytes under .jpeg or .tga fail as raw files.
TEST(SceneSurfaces, OnlyImageNamesAreDecodedAndBadImagesGiveThePlaceholder) {
  TempDir dir("zv_scene_");
  std::vector<uint8_t> px(4 * 4 * 4, 255);
  WritePng(dir.File("a.png"), 4, 4, px);
  std::filesystem::copy_file(dir.File("a.png"), dir.File("a.jpeg"));
  std::filesystem::copy_file(dir.File("a.png"), dir.File("a.tga"));
  // Case-insensitive: .PNG and .Jpg count as image names.
  EXPECT_TRUE(Renderer::Surface::IsImageFileName("x.PNG"));
  EXPECT_TRUE(Renderer::Surface::IsImageFileName("x.Jpg"));
  // .jpeg is not taken as an image name, so such a file goes to the raw reader.
  EXPECT_FALSE(Renderer::Surface::IsImageFileName("x.jpeg"));
  EXPECT_EQ(Renderer::Surface(dir.File("a.png")).GetWidth(), 4);
  // PNG bytes read as a raw header cannot match their own size, so the placeholder results.
  EXPECT_TRUE(IsPlaceholder(Renderer::Surface(dir.File("a.jpeg")))) << "read as a raw file, which it is not";
  EXPECT_TRUE(IsPlaceholder(Renderer::Surface(dir.File("a.tga"))));

  // Truncated, corrupted, and a header that declares 100000 × 100000.
  std::ifstream f(dir.File("a.png"), std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The first half of a valid PNG file.
  std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  std::vector<uint8_t> corrupt = png;
  // Every third byte from 40 onward is flipped, leaving the first 40 bytes intact.
  for (size_t i = 40; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;
  std::vector<uint8_t> huge = png;
  // In the PNG format, bytes 16 and 20 start the header's big-endian width and height; each is set
  // to 0x000186A0, the 100000 of the comment above.
  for (int i : {16, 20}) {
    huge[i] = 0;
    huge[i + 1] = 0x01;
    huge[i + 2] = 0x86;
    huge[i + 3] = 0xA0;
  }
  // The three broken files are written to one name in turn, and each must decode to the
  // placeholder.
  for (const auto& bytes : {truncated, corrupt, huge}) {
    WriteBytes(dir.File("bad.png"), bytes);
    EXPECT_TRUE(IsPlaceholder(Renderer::Surface(dir.File("bad.png"))));
  }
}

// How often stderr names `path` in what was said.
size_t Mentions(const std::string& said, const std::string& path) {
  // The path is searched for inside double quotes, so a path that is a prefix of a longer one is
  // not counted.
  size_t count = 0;
  // Each match resumes one character on, so every occurrence is counted.
  for (size_t at = said.find("\"" + path + "\""); at != std::string::npos; at = said.find("\"" + path + "\"", at + 1))
    ++count;
  return count;
}

// A file that cannot be loaded is reported once on stderr with its reason, even when asked for
// twice; a good file or an empty name prints nothing.
TEST(SceneSurfaces, APictureThatCannotBeLoadedIsNamedOnceWithItsReason) {
  TempDir dir("zv_scene_");
  std::vector<uint8_t> px(4 * 4 * 4, 255);
  WritePng(dir.File("good.png"), 4, 4, px);
  WriteBytes(dir.File("garbage.png"), std::vector<uint8_t>(300, 0x42));
  std::filesystem::create_directory(dir.File("folder.png"));
  struct Case {
    std::string file;
    const char* reason;
  };
  const Case cases[] = {{dir.File("missing.png"), "No such file or directory"},
                        {dir.File("garbage.png"), "not a PNG, BMP or JPG picture"},
                        {dir.File("folder.png"), "it is a folder"},
                        {dir.File("missing.raw"), "No such file or directory"}};
  // Loaded twice within one capture: the second failure of the same path must not be printed
  // again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(IsPlaceholder(Renderer::Surface(c.file)));
    // Same path again; the single-mention check below shows the first report is not repeated.
    EXPECT_TRUE(IsPlaceholder(Renderer::Surface(c.file)));
    const std::string said = testing::internal::GetCapturedStderr();
    // Exactly one quoted mention of the path across both attempts.
    EXPECT_EQ(Mentions(said, c.file), 1u) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
  }
  // A new capture: the good file and the empty name must print nothing at all.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Renderer::Surface(dir.File("good.png")).GetWidth(), 4);
  EXPECT_TRUE(IsPlaceholder(Renderer::Surface(std::string())));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a good file and no file at all say nothing";
}

// A flat colour stays within 1 of itself when shrunk, grown or reduced to one pixel, and
// transparent pixels add nothing to the colour.
TEST(SceneSurfaces, ResamplingKeepsFlatColoursAndIgnoresTransparentColour) {
  PAL::DecodedImage flat;
  flat.width = 6;
  flat.height = 3;
  flat.pixels.assign(6 * 3 * 4, 0);
  for (size_t i = 0; i < flat.pixels.size(); i += 4) {
    flat.pixels[i] = 40;
    flat.pixels[i + 1] = 80;
    flat.pixels[i + 2] = 120;
    flat.pixels[i + 3] = 255;
  }
  // 6 × 3 to 3 × 1 shrinks, to 16 × 8 grows, and to 1 × 1 averages everything.
  for (auto size : {std::make_pair(3, 1), std::make_pair(16, 8), std::make_pair(1, 1)}) {
    PAL::DecodedImage out;
    // Resamples into out, whose buffer must hold width × height × 4 bytes.
    Renderer::ResampleImage(flat, size.first, size.second, out);
    ASSERT_EQ(out.pixels.size(), static_cast<size_t>(size.first * size.second * 4));
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
      EXPECT_NEAR(out.pixels[i], 40, 1);
      EXPECT_NEAR(out.pixels[i + 2], 120, 1);
      EXPECT_EQ(out.pixels[i + 3], 255);
    }
  }
  // Half white opaque, half black transparent: the average is white at
  // half coverage, not grey.
  PAL::DecodedImage half;
  half.width = 2;
  half.height = 1;
  half.pixels = {255, 255, 255, 255, 0, 0, 0, 0};
  PAL::DecodedImage one;
  // Averaged with alpha weights, the transparent black adds no colour: red stays 255, and alpha is
  // (255 + 0) / 2 = 127.5, which rounds to 128.
  Renderer::ResampleImage(half, 1, 1, one);
  EXPECT_EQ(one.pixels[0], 255);
  // Half coverage of 255, within one step.
  EXPECT_NEAR(one.pixels[3], 128, 1);
}

// The resampler the one-pass one replaced, kept as the reference its
// results are held to: per axis a list of taps (area average where it
// shrinks, linear interpolation where it grows), rows then columns, float
// samples weighted by alpha plus the plain colour for uncovered results.
void ReferenceResample(const PAL::DecodedImage& source, int32_t width, int32_t height, PAL::DecodedImage& out) {
  // One source pixel and the weight it adds to a result pixel.
  struct Tap {
    int32_t index;
    float weight;
  };
  // For each result index, the source pixels it reads and their weights; scale is source pixels
  // per result pixel.
  auto axisTaps = [](int32_t from, int32_t to) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
    const double scale = double(from) / double(to);
    for (int32_t i = 0; i < to; ++i) {
      std::vector<Tap>& t = taps[static_cast<size_t>(i)];
      if (to < from) {
        // Shrinking: result i covers source span [i × scale, (i + 1) × scale). Each overlapped
        // pixel is weighted by its overlap divided by scale, so the weights sum to 1. For 6 to 3
        // (scale 2), i = 1 covers 2 to 4: pixels 2 and 3 at 0.5 each.
        const double lo = i * scale, hi = (i + 1) * scale;
        for (int32_t j = static_cast<int32_t>(std::floor(lo)); j < from && j < hi; ++j) {
          // The part of source pixel j inside the span; only pixels cut at the span's ends get
          // less than 1.
          const double overlap = std::min(hi, double(j + 1)) - std::max(lo, double(j));
          if (overlap > 0.0) t.push_back({j, static_cast<float>(overlap / scale)});
        }
      } else {
        // Growing: the result pixel's centre in source coordinates, shared between the two nearest
        // pixels.
        const double centre = (i + 0.5) * scale - 0.5;
        const int32_t j = static_cast<int32_t>(std::floor(centre));
        const float f = static_cast<float>(centre - j);
        // Indices are clamped at the edges. For 6 to 16 (scale 0.375), i = 0 gives centre -0.3125,
        // j = -1 and f = 0.6875, and both taps clamp onto pixel 0, weighted 0.3125 and 0.6875.
        t.push_back({std::clamp(j, 0, from - 1), 1.0f - f});
        if (f > 0.0f) t.push_back({std::clamp(j + 1, 0, from - 1), f});
      }
    }
    return taps;
  };
  // Seven floats per sample: colour times alpha (3), alpha (1) and the plain colour (3).
  constexpr int kC = 7;
  const int32_t sw = source.width, sh = source.height;
  // Premultiplying makes a transparent pixel add nothing to the colour, and the plain colour is
  // kept for results with no coverage.
  std::vector<float> samples(static_cast<size_t>(sw) * sh * kC);
  for (size_t p = 0; p < static_cast<size_t>(sw) * sh; ++p) {
    const uint8_t* s = &source.pixels[p * 4];
    const float a = s[3] / 255.0f;
    float* d = &samples[p * kC];
    for (int c = 0; c < 3; ++c) {
      // Premultiplied colour at 0 to 2 and plain colour at 4 to 6.
      d[c] = s[c] * a;
      d[4 + c] = s[c];
    }
    d[3] = a;
  }
  // Columns first into rows (result width × source height), then rows, so each axis is filtered
  // once.
  const auto xTaps = axisTaps(sw, width), yTaps = axisTaps(sh, height);
  // Horizontal results at full source height, accumulated from zero by the column taps.
  std::vector<float> rows(static_cast<size_t>(width) * sh * kC, 0.0f);
  for (int32_t y = 0; y < sh; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      float* d = &rows[(static_cast<size_t>(y) * width + x) * kC];
      for (const Tap& t : xTaps[static_cast<size_t>(x)]) {
        for (int c = 0; c < kC; ++c) d[c] += samples[(static_cast<size_t>(y) * sw + t.index) * kC + c] * t.weight;
      }
    }
  }
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      float acc[kC] = {};
      for (const Tap& t : yTaps[static_cast<size_t>(y)]) {
        for (int c = 0; c < kC; ++c) acc[c] += rows[(static_cast<size_t>(t.index) * width + x) * kC + c] * t.weight;
      }
      uint8_t* d = &out.pixels[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        // With coverage, dividing by alpha undoes the premultiplying; with none, the plain average
        // colour is used, so fully transparent areas still have a colour.
        const float v = acc[3] > 1e-6f ? acc[c] / acc[3] : acc[4 + c];
        d[c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
      // Alpha is rounded to 0..255 on its own.
      d[3] = static_cast<uint8_t>(std::clamp(std::lround(acc[3] * 255.0f), 0L, 255L));
    }
  }
}

// A picture with every kind of pixel a sprite has: noise in colour and in
// alpha (opaque, transparent and partial runs), so that area averages meet
// hard edges at every scale.
PAL::DecodedImage NoisyPicture(int32_t width, int32_t height, bool withTransparency) {
  PAL::DecodedImage picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height * 4);
  // Seeded from the size, so each case gets its own fixed noise.
  uint32_t state = 12345u + static_cast<uint32_t>(width * 31 + height);
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      state = state * 1664525u + 1013904223u;
      picture.pixels[i + c] = static_cast<uint8_t>(state >> 24);
    }
    // Pixels go in runs of seven through four kinds: 0 opaque, 1 transparent, 2 and 3 keep the
    // random alpha, giving partial coverage.
    const uint8_t kind = static_cast<uint8_t>((i / 4 / 7) % 4);  // runs of seven pixels
    // Without transparency every pixel is forced opaque, whatever its kind.
    if (!withTransparency || kind == 0) picture.pixels[i + 3] = 255;
    if (withTransparency && kind == 1) picture.pixels[i + 3] = 0;
  }
  return picture;
}

// Every mip chain comes out at the fixed level sizes, each level within 2
// per channel of what the old resampler made of the same picture.
TEST(SceneSurfaces, MipChainsHaveTheFixedSizesAndMatchTheOldResampler) {
  using Sizes = std::vector<std::pair<int32_t, int32_t>>;
  // nonPowerOfTwo and maxSize feed TargetSize, and levels is the chain of level sizes expected
  // from it.
  struct Case {
    const char* what;
    int32_t width, height;
    bool nonPowerOfTwo;
    int32_t maxSize;
    Sizes levels;
  };
  // Worked targets: 37 × 23 without non-power-of-two goes to the nearest powers, 32 × 16 (23 is 7
  // from 16 and 9 from 32); 100 × 60 goes to 128 × 64; 300 × 70 is held to 64 × 64 by maxSize.
  // Each later level halves each side, rounding down and stopping at 1: 37 → 18 → 9 → 4 → 2 → 1.
  const Case cases[] = {
      {"odd sides", 37, 23, true, 4096, {{37, 23}, {18, 11}, {9, 5}, {4, 2}, {2, 1}, {1, 1}}},
      {"odd sides to powers of two", 37, 23, false, 4096, {{32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
      {"growing to powers of two", 100, 60, false, 4096,
       {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
      {"powers of two", 64, 16, true, 4096, {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {"one pixel wide", 1, 37, true, 4096, {{1, 37}, {1, 18}, {1, 9}, {1, 4}, {1, 2}, {1, 1}}},
      {"larger than the largest texture", 300, 70, true, 64,
       {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The level 0 size from the source size, the power-of-two rule and the largest allowed side.
    const auto target = Renderer::TextureOGL::TargetSize(c.width, c.height, c.nonPowerOfTwo, c.maxSize);
    // true asks for the whole chain down to 1 × 1.
    const Sizes sizes = Renderer::TextureOGL::MipLevelSizes(target.first, target.second, true);
    EXPECT_EQ(sizes, c.levels);
    for (bool transparency : {true, false}) {
      const PAL::DecodedImage picture = NoisyPicture(c.width, c.height, transparency);
      std::vector<PAL::DecodedImage> levels;
      // One call makes every level from the source picture.
      Renderer::ResampleLevels(picture, sizes, levels);
      ASSERT_EQ(levels.size(), sizes.size());
      for (size_t i = 0; i < sizes.size(); ++i) {
        PAL::DecodedImage reference;
        // Each level is compared with a resample straight from the original picture, so
        // differences cannot build up from level to level.
        ReferenceResample(picture, sizes[i].first, sizes[i].second, reference);
        ASSERT_EQ(levels[i].width, sizes[i].first);
        ASSERT_EQ(levels[i].height, sizes[i].second);
        ASSERT_EQ(levels[i].pixels.size(), reference.pixels.size());
        int worst = 0;
        for (size_t b = 0; b < reference.pixels.size(); ++b)
          worst = std::max(worst, std::abs(int(levels[i].pixels[b]) - int(reference.pixels[b])));
        // At most 2 per channel, with and without transparent runs.
        EXPECT_LE(worst, 2) << "level " << i << (transparency ? " (transparent pixels)" : " (opaque)");
      }
    }
  }
  // A target far beyond any texture still has every pixel: a single colour
  // stretched over 20000 pixels stays that colour.
  PAL::DecodedImage dot;
  // One pixel with alpha 40, stretched 20000 wide: every result must be the same four bytes, alpha
  // included.
  dot.width = dot.height = 1;
  dot.pixels = {10, 20, 30, 40};
  PAL::DecodedImage wide;
  // A size beyond any texture limit still fills every pixel of the 20000 × 2 result.
  Renderer::ResampleImage(dot, 20000, 2, wide);
  ASSERT_EQ(wide.pixels.size(), 20000u * 2u * 4u);
  for (size_t b = 0; b < wide.pixels.size(); b += 4)
    ASSERT_EQ(std::vector<uint8_t>(&wide.pixels[b], &wide.pixels[b] + 4), dot.pixels) << b;
}

// The texture path converts each level in its own buffer; the result must
// be the surface the copying conversion makes, bleed and row order alike.
TEST(SceneSurfaces, ConversionInPlaceMatchesTheSurface) {
  // Odd sizes and single rows and columns, all with transparent runs, so bleeding and the row flip
  // both come into play.
  for (const auto& size : {std::make_pair(13, 7), std::make_pair(1, 5), std::make_pair(6, 1)}) {
    PAL::DecodedImage picture = NoisyPicture(size.first, size.second, true);
    // The copying conversion, which gives the bleed and the bottom-up row order; the picture
    // itself is left untouched for the next step.
    const SmartPointer<Renderer::Surface> surface = Renderer::BitmapToSurface(picture);
    // Converts the same picture in its own buffer; its bytes must then equal the surface's.
    Renderer::ConvertInPlace(picture);
    // Only the first width × height × 4 bytes are compared, as many as the picture holds.
    const std::vector<uint8_t> expected(surface->GetPixels(),
                                        surface->GetPixels() + picture.pixels.size());
    EXPECT_EQ(picture.pixels, expected) << size.first << " x " << size.second;
  }
}

// Nearest power of two, with ties going up (96 lies between 64 and 128 and gives 128); 0 gives 1.
TEST(SceneTextures, PowerOfTwoHelpers) {
  // Pairs of (input, nearest power of two).
  const std::pair<int32_t, int32_t> nearest[] = {{0, 1},    {1, 1},     {2, 2},    {3, 4},   {5, 4},
                                                 {6, 8},    {7, 8},     {100, 128}, {96, 128}, {1000, 1024}};
  for (const auto& c : nearest) EXPECT_EQ(Renderer::NearestPowerOfTwo(c.first), c.second) << c.first;
  // Next is strictly greater (4 gives 8) and Previous strictly smaller (4 gives 2), but
  // Previous(1) stays 1 and Next(0) is 1.
  EXPECT_EQ(Renderer::NextPowerOfTwo(4), 8);
  EXPECT_EQ(Renderer::PreviousPowerOfTwo(4), 2);
  // Lower edges: 0 for Next, 1 for Previous.
  EXPECT_EQ(Renderer::NextPowerOfTwo(0), 1);
  EXPECT_EQ(Renderer::PreviousPowerOfTwo(1), 1);
  EXPECT_EQ(Renderer::PreviousPowerOfTwo(5), 4);
  EXPECT_TRUE(Renderer::IsPowerOfTwo(1));
  EXPECT_FALSE(Renderer::IsPowerOfTwo(0));
  EXPECT_FALSE(Renderer::IsPowerOfTwo(6));

  // 256 × 64 halves to 128 × 32 and onward; once the height reaches 1 it stays there while the
  // width keeps halving, 9 levels in all. Without mipmaps there is only level 0.
  const auto levels = Renderer::TextureOGL::MipLevelSizes(256, 64, true);
  const std::pair<int32_t, int32_t> expected[] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4},
                                                  {8, 2},    {4, 1},    {2, 1},   {1, 1}};
  ASSERT_EQ(levels.size(), 9u);
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(levels[i], expected[i]) << i;
  EXPECT_EQ(Renderer::TextureOGL::MipLevelSizes(100, 60, false).size(), 1u);
}

}  // namespace

// A texture asked for with no OpenGL context (a tool, a test without a
// window) keeps the placeholder's size and has no GL name, instead of
// crashing inside GLU's mipmap builder.
TEST(SceneTextures, LoadingWithoutAContextGivesANamelessTexture) {
  // The cache must exist before LoadTexture. There is no fixture and no window here, so no OpenGL
  // context is current.
  Renderer::CreateTextureCache();
  {
    // The file does not exist, so the texture gets the placeholder's 256 × 256 size, and GetName
    // returns 0.
    Core::SmartPointer<Renderer::ITexture> t = Renderer::LoadTexture("no-such-image.png", true);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetWidth(), 256);
    EXPECT_EQ(t->GetName(), 0u);
  }
  // The inner scope has already released the texture, so the cache is destroyed with no texture
  // still held.
  Renderer::DestroyTextureCache();
}
