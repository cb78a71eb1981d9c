// Render scenes shared by the scene tests and the render-queue benchmark: a
// renderer that records what reaches it (no OpenGL), a drawable quad node
// that culls like a sprite, and a sprite field from interleaved textures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine_Group.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Internal_RenderQueue.h"
#include "math/Math_ClassifyResult.h"
#include "renderer/Renderer_AlphaBlendingState.h"
#include "renderer/Renderer_AlphaTestingState.h"
#include "renderer/Renderer_ColorMaskState.h"
#include "renderer/Renderer_CullingState.h"
#include "renderer/Renderer_DepthBufferState.h"
#include "renderer/Renderer_DitheringState.h"
#include "renderer/Renderer_FillingState.h"
#include "renderer/Renderer_FogState.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_ITexture.h"
#include "renderer/Renderer_Light.h"
#include "renderer/Renderer_LightingState.h"
#include "renderer/Renderer_LineState.h"
#include "renderer/Renderer_MaterialState.h"
#include "renderer/Renderer_NormalizeNormalsState.h"
#include "renderer/Renderer_PointState.h"
#include "renderer/Renderer_ScissorState.h"
#include "renderer/Renderer_ShadingState.h"
#include "renderer/Renderer_StencilBufferState.h"
#include "renderer/Renderer_TexturingState.h"
#include "renderer/Renderer_TriangleOffsetState.h"

namespace RenderScenes {

// Keeps every value it is given and records each draw with the matrices,
// colour and unit-0 texture in force. Set `recording` false to measure the
// queue alone (the benchmark).
class RecordingRenderer : public Renderer::IRenderer {
 public:
  // Snapshot of the renderer state at the moment Record runs; texture is the raw pointer bound to
  // unit 0 and vertices is only the array pointer, not a copy of its contents.
  struct DrawCall {
    int32_t primitiveType;
    int32_t count;
    Math::Matrix4x4 world;
    Math::Matrix4x4 view;
    Math::Matrix4x4 projection;
    Math::Color color;
    const Renderer::ITexture* texture;
    const float* vertices;
  };

  // Settings and viewport both take the size so GetSettings and GetViewport report the same
  // dimensions before any Set call.
  explicit RecordingRenderer(int32_t width = 800, int32_t height = 600) {
    settings_.width = width;
    settings_.height = height;
    viewport_.width = width;
    viewport_.height = height;
  }

  // When false, Record returns before appending, so draws stays empty while textureBinds and the
  // clear counters keep counting.
  bool recording = true;
  std::vector<DrawCall> draws;
  // Counts SetTexture calls that pass a non-null texture to units 0 to 31, including rebinding the
  // same texture; binding null does not count.
  int32_t textureBinds = 0;

// Generates a Set/Get pair for one state type that copies the value into the named member and
// hands it back unchanged.
#define ZV_FAKE_STATE(Name, Type, member)                                              \
  void Set##Name(const Renderer::Type& s) override { member = s; }                     \
  void Get##Name(Renderer::Type& s) const override { s = member; }
  ZV_FAKE_STATE(Material, Material, material_)
  ZV_FAKE_STATE(NormalizeNormals, NormalizeNormalsState, normalize_)
  ZV_FAKE_STATE(Lighting, LightingState, lighting_)
  ZV_FAKE_STATE(Line, LineState, line_)
  ZV_FAKE_STATE(Point, PointState, point_)
  ZV_FAKE_STATE(Dithering, DitheringState, dithering_)
  ZV_FAKE_STATE(TriangleOffset, TriangleOffsetState, offset_)
  ZV_FAKE_STATE(StencilBuffer, StencilBufferState, stencil_)
  ZV_FAKE_STATE(DepthBuffer, DepthBufferState, depth_)
  ZV_FAKE_STATE(Shading, ShadingState, shading_)
  ZV_FAKE_STATE(Filling, FillingState, filling_)
  ZV_FAKE_STATE(Fog, FogState, fog_)
  ZV_FAKE_STATE(Culling, CullingState, culling_)
  ZV_FAKE_STATE(AlphaTesting, AlphaTestingState, alphaTest_)
  ZV_FAKE_STATE(AlphaBlending, AlphaBlendingState, blending_)
  ZV_FAKE_STATE(Scissor, ScissorState, scissor_)
  ZV_FAKE_STATE(ColorMask, ColorMaskState, colorMask_)
#undef ZV_FAKE_STATE
#define ZV_FAKE_UNIT(N)                                                                           \
  void SetTextureUnit##N(const Renderer::TexturingState& s) override {                           \
    static_cast<Renderer::TexturingState&>(units_[N]) = s;                                       \
  }                                                                                               \
  void GetTextureUnit##N(Renderer::TexturingState& s) const override { s = units_[N]; }
  ZV_FAKE_UNIT(0)
  ZV_FAKE_UNIT(1)
  ZV_FAKE_UNIT(2)
  ZV_FAKE_UNIT(3)
  ZV_FAKE_UNIT(4)
  ZV_FAKE_UNIT(5)
  ZV_FAKE_UNIT(6)
  ZV_FAKE_UNIT(7)
#undef ZV_FAKE_UNIT

  void SetTexture(int32_t unit, Renderer::ITexture* texture) override {
    // Units outside 0 to 31 are dropped without touching textures_ or textureBinds.
    if (unit < 0 || unit >= 32) return;
    textures_[unit] = texture;
    if (texture) ++textureBinds;
  }
  Core::SmartPointer<Renderer::ITexture> GetTexture(int32_t unit) const override {
    // Out-of-range units read as no texture rather than indexing past the array.
    return unit >= 0 && unit < 32 ? textures_[unit] : nullptr;
  }
  // Lights are discarded, so GetLight always returns null.
  void SetLight(int32_t, Renderer::Light*) override {}
  Core::SmartPointer<Renderer::Light> GetLight(int32_t) const override { return nullptr; }
  Math::Vector4D GetTexGenPlane() const override { return Math::Vector4D(); }
  // This colour is copied into every DrawCall recorded afterwards.
  void SetCurrentColor(const Math::Color& color) override { color_ = color; }
  Math::Color GetCurrentColor() const override { return color_; }

  // Record skips draws while this is null.
  void SetVertexArray(const float* v) override { vertices_ = v; }
  void SetNormalArray(const float*) override {}
  // Record treats a draw as a quad batch only when both this and the texture-coordinate array are
  // set.
  void SetColorArray(const float* c) override { colors_ = c; }
  void SetSecondaryColorArray(const float*) override {}
  // The unit argument is ignored, so the last array set for any unit is the one Record copies.
  void SetTexCoordArray(int32_t, const float* t) override { texCoords_ = t; }
  void SetIndexArray32(const uint32_t*) override {}
  void SetIndexArray16(const uint16_t*) override {}
  // Setting kPrimitiveNone makes Record skip every later draw until another type is set.
  void SetPrimitiveType(int32_t type) override { primitiveType_ = type; }
  int32_t GetPrimitiveType() const override { return primitiveType_; }
  // The range is inclusive: first 4, last 7 records a count of 4.
  void DrawRange(int32_t first, int32_t last) override { Record(last - first + 1); }
  void Draw(int32_t count) override { Record(count); }
  // Only Draw and DrawRange reach Record; these calls leave draws unchanged.
  void DrawArrays(int32_t, int32_t, int32_t) override {}
  void DrawIndexed(int32_t, int32_t, int32_t) override {}
  void SetVertexBuffer(int32_t, Renderer::IVertexBuffer*) override {}
  void SetIndexBuffer(Renderer::IIndexBuffer*) override {}
  void DrawSurface(const Renderer::SurfaceDrawRecord&) override {}
  void DrawRect(float, float, float, float) override {}
  void SetLineStipple(bool) override {}
  bool GetLineStipple() const override { return false; }
  void SetLineStipplePattern(uint16_t) override {}
  uint16_t GetLineStipplePattern() const override { return 0xAAAA; }
  void SetLineStippleFactor(int32_t) override {}
  int32_t GetLineStippleFactor() const override { return 1; }
  void Present() override {}
  void SetViewport(const Renderer::ViewportRecord& v) override { viewport_ = v; }
  Renderer::ViewportRecord GetViewport() const override { return viewport_; }
  void SetWorldMatrix(const Math::Matrix4x4& m) override { world_ = m; }
  Math::Matrix4x4 GetWorldMatrix() const override { return world_; }
  void SetViewMatrix(const Math::Matrix4x4& m) override { view_ = m; }
  Math::Matrix4x4 GetViewMatrix() const override { return view_; }
  void SetProjectionMatrix(const Math::Matrix4x4& m) override { projection_ = m; }
  Math::Matrix4x4 GetProjectionMatrix() const override { return projection_; }
  void SetTextureMatrix(int32_t, const Math::Matrix4x4&) override {}
  Math::Matrix4x4 GetTextureMatrix(int32_t) const override { return Math::Matrix4x4(); }
  // Both report failure and leave the output vector untouched.
  bool Project(Math::Vector3D&, const Math::Vector3D&) const override { return false; }
  bool UnProject(Math::Vector3D&, const Math::Vector3D&) const override { return false; }
  // ClearColor and Clear are counted separately; depth and stencil clears are not counted.
  void ClearColor(const Math::Color&) override { ++colorClears; }
  void ClearDepth(float) override {}
  void ClearStencil(int32_t) override {}
  void Clear(const Math::Color&, float, int32_t) override { ++fullClears; }
  void ReadBackBuffer(uint8_t*, size_t) override {}
  void SetSettings(const Renderer::RendererSettings& s) override { settings_ = s; }
  Renderer::RendererSettings GetSettings() const override { return settings_; }
  Renderer::RenderInfo GetInfo() const override { return Renderer::RenderInfo(); }
  void ToggleFullscreen() override {}
  void SetVSync(bool) override {}
  bool GetVSync() const override { return false; }

  int32_t colorClears = 0;
  int32_t fullClears = 0;
  // Of the last batch drawn (see Record).
  std::vector<float> batchTexCoords;
  // Four floats per vertex, against two per vertex in batchTexCoords.
  std::vector<float> batchColors;
  const float* GetVertexArray() const { return vertices_; }

 private:
  // Appends one DrawCall per accepted draw and, for batches, copies the per-vertex arrays before
  // the caller can overwrite them.
  void Record(int32_t count) {
    // Drops the call when recording is off, the count is zero or negative, no vertex array is set,
    // or the primitive type is none.
    if (!recording || count <= 0 || !vertices_ || primitiveType_ == Renderer::kPrimitiveNone) return;
    draws.push_back(DrawCall{primitiveType_, count, world_, view_, projection_, color_, textures_[0].Get(), vertices_});
    // A draw with per-vertex colours is a batch of quads: keep copies of
    // its texture coordinates and colours (the arrays are reused).
    if (colors_ && texCoords_) {
      // Reads 2 floats per vertex for coordinates and 4 for colours: a count of 24 copies 48 and
      // 96 floats; the arrays must hold at least that many. A draw that is not a batch leaves the
      // previous copies in place.
      batchTexCoords.assign(texCoords_, texCoords_ + 2 * count);
      batchColors.assign(colors_, colors_ + 4 * count);
    }
  }

  Renderer::RendererSettings settings_;
  Renderer::ViewportRecord viewport_;
  Renderer::Material material_;
  Renderer::NormalizeNormalsState normalize_;
  Renderer::LightingState lighting_;
  Renderer::LineState line_;
  Renderer::PointState point_;
  Renderer::DitheringState dithering_;
  Renderer::TriangleOffsetState offset_;
  Renderer::StencilBufferState stencil_;
  Renderer::DepthBufferState depth_;
  Renderer::ShadingState shading_;
  Renderer::FillingState filling_;
  Renderer::FogState fog_;
  Renderer::CullingState culling_;
  Renderer::AlphaTestingState alphaTest_;
  Renderer::AlphaBlendingState blending_;
  Renderer::ScissorState scissor_;
  Renderer::ColorMaskState colorMask_;
  // The setter assigns through a TexturingState reference, so only that part of each element is
  // overwritten.
  Renderer::TextureUnit0State units_[8];
  // Thirty-two slots, matching the range checks in SetTexture and GetTexture.
  Core::SmartPointer<Renderer::ITexture> textures_[32];
  Math::Color color_;
  Math::Matrix4x4 world_, view_, projection_;
  const float* vertices_ = nullptr;
  const float* colors_ = nullptr;
  const float* texCoords_ = nullptr;
  // Triangles by default, so Draw records without any SetPrimitiveType call.
  int32_t primitiveType_ = Renderer::kPrimitiveTriangles;
};

// A texture that owns no OpenGL object: for queues drawn into the
// recording renderer.
class NullTexture : public Renderer::ITexture {
 public:
  int32_t GetWidth() const override { return 1; }
  int32_t GetHeight() const override { return 1; }
  int32_t GetFormat() const override { return 0; }
  int32_t GetKind() const override { return 1; }
  uint32_t GetName() const override { return 0; }
  void Reload() override {}
  void Release() override {}
  bool HasMipmaps() const override { return false; }
  std::string GetFileName() const override { return std::string(); }
};

// A drawable leaf that submits one textured unit quad the way a sprite
// does: world = parent's world × scale(width, height), culled against the
// current scene graph's frustum unless it is a HUD object.
class QuadNode : public Engine::Node {
 public:
  QuadNode(float width, float height, Renderer::ITexture* texture) : width_(width), height_(height), texture_(texture) {
    // A symmetric model box of the unit quad, a little deep in z.
    GetBounds().SetBoxes(Math::BoundingBox(Math::Vector3D(-0.5f, -0.5f, -0.5f), Math::Vector3D(0.5f, 0.5f, 0.5f)));
  }

  // Copied into each submitted item; defaults to opaque white.
  Math::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  Math::Matrix4x4 textureMatrix;
  // Not incremented when the node is hidden, there is no queue, or the box is culled.
  int submitted = 0;  // items handed to the queue so far

  // Must run before SubmitRenderItems each frame, since the submit uses the world_ computed here.
  void Update(float dt) override {
    RunUpdateCallback(dt);
    // Without a parent the world is the identity; the node's own transform does not enter world_,
    // only the parent's stored world and the size.
    const Math::Matrix4x4 parent = GetParent() ? GetParent()->GetStoredWorldTransform() : Math::Matrix4x4();
    // Width 32 and height 16 with no parent give scale(32, 16, 1), stretching the unit quad to 32
    // by 16 while z stays 1.
    world_ = parent * Math::ScalingMatrix4x4(width_, height_, 1.0f);
  }
  // Both render paths only queue an item; nothing is drawn here.
  void Render(const Engine::Frustum&) override { SubmitRenderItems(); }
  void RenderTree() override { SubmitRenderItems(); }
  void SubmitRenderItems() override {
    if (!IsVisible()) return;
    Engine::RenderQueue* queue = Engine::RenderQueue::Instance();
    Engine::SceneGraph* scene = Engine::SceneGraph::GetCurrent();
    // With no queue instance the node submits nothing and submitted stays unchanged.
    if (!queue) return;
    // HUD objects, and any node when no scene graph is current, skip the frustum test.
    if (!IsHudObject() && scene) {
      GetBounds().Transform(world_);
      // Only a box classified fully outside is culled; one that intersects the frustum is still
      // submitted.
      if (scene->GetFrustum().ClassifyBox(GetBounds().GetCurrentBox()) == Math::CLASSIFY_OUTSIDE) return;
    }
    Engine::RenderItem item;
    item.worldMatrix = world_;
    item.textureMatrix = textureMatrix;
    item.texture = texture_;
    item.color = color;
    // HUD nodes are flagged as screen-space items for the queue.
    item.screenSpace = hudObject_;
    // Marks the item as the shared unit quad, so the queue sizes it from worldMatrix alone.
    item.unitQuad = 1;
    item.orderNumber = 0;
    queue->AddItem(item);
    ++submitted;
  }

 private:
  float width_;
  float height_;
  // Held here and copied into item.texture on every submit.
  Core::SmartPointer<Renderer::ITexture> texture_;
};

// Files `count` sprite items into the queue: 4 interleaved textures, a grid
// of positions, depths spread over 100 units.
inline void FillSprites(Engine::RenderQueue& queue, int count, Renderer::ITexture* const textures[4]) {
  // Each item gets a 16 by 16 scale and a translation from its index.
  for (int i = 0; i < count; ++i) {
    Engine::RenderItem item;
    // x = (i % 100) * 8 - 400 spans -400 to 392 and y = (i / 100 % 75) * 8 - 300 spans -300 to
    // 292, so positions repeat every 7500 items; for i = 101, x = -392, y = -292, and 101 * 7919 =
    // 799819 gives z = 19 - 100 = -81.
    item.worldMatrix = Math::TranslationMatrix4x4(static_cast<float>(i % 100) * 8.0f - 400.0f,
                                                  static_cast<float>(i / 100 % 75) * 8.0f - 300.0f,
                                                  static_cast<float>((i * 7919) % 100) - 100.0f) *
                       Math::ScalingMatrix4x4(16.0f, 16.0f, 1.0f);
    // Consecutive items cycle through the four textures, so the caller must pass four entries.
    item.texture = textures[i % 4];
    item.unitQuad = 1;
    // Every item shares order number 0, so only the queue's own sorting sets the draw order.
    item.orderNumber = 0;
    queue.AddItem(item);
  }
}

}  // namespace RenderScenes
