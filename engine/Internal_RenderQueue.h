// The render queue: everything the scene graph wants drawn in one viewport
// pass, filed into lists, sorted and drawn through the renderer.
//
// Design note: the sorts.
// - Opaque items are drawn in state order so that items sharing an effect,
//   and within it a mesh, come together: the key is (effect identity, mesh
//   identity, order number as unsigned). Identities are the objects'
//   addresses, a fixed order for the frame; a null effect or mesh is 0 and
//   so comes first, and an order number of -1 becomes 0xFFFFFFFF and comes
//   last. Transparent and screen items are drawn back to front: ascending z
//   of the item's world position (the camera looks down -z).
// - Items are ~200 bytes and hold counted pointers, so moving them would
//   copy a great deal. The queue sorts small key records (the key plus the
//   item's index) with std::sort and draws the lists through the resulting
//   index order; the items stay where they were filed. Both sorts are
//   unstable, as designed: equal keys keep no defined order. Lists and
//   scratch vectors keep their capacity between frames, so a steady scene
//   allocates nothing per frame.
// - Drawing follows each item's effect protocol (save the technique's
//   states, apply pass 0, draw, restore), so no item's states leak into the
//   next; the state order only makes neighbouring items cheap to switch.
//
// Design note: batches. Sprites are many small unit quads, and one draw
// call with a save, apply and restore of every state around it each costs
// far more than the quad itself. Consecutive items of a list (in drawing
// order) that are unit quads and share the effect, the texture and every
// state (the eye-space flag; no particle blending) are drawn as one run:
// the states are saved and applied once, each quad's six corners are
// transformed by its world matrix and its texture coordinates by its
// texture matrix on the CPU into arrays the queue keeps between frames,
// with the item's colour at every corner (or, when the whole run has one
// colour, that colour as the current colour), and the run is one draw with
// identity world and texture matrices. The quads keep their order within
// the draw, so blending composes exactly as item by item; lists and passes
// keep their order. Afterwards the renderer holds what the last item would
// have left (its matrices and colour, no arrays bound, the states
// restored). Items whose matrices are not affine are drawn one by one.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "engine/Engine_Mesh.h"
#include "engine/Engine_ScreenObject.h"
#include "math/Math_Color.h"
#include "math/Math_Matrix4x4.h"
#include "renderer/Renderer_Effect.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_ITexture.h"

namespace Engine {

class Camera;

// One thing to draw, copied into the queue (the submitting node keeps no
// link to the copy).
struct RenderItem {
  Math::Matrix4x4 worldMatrix;    // also the source of the depth key
  Math::Matrix4x4 textureMatrix;  // unit 0 while the item is drawn
  Math::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  Core::SmartPointer<Renderer::Effect> effect;
  Core::SmartPointer<Mesh> mesh;  // none: drawn from vertexArray
  Core::SmartPointer<Renderer::ITexture> texture;
  int32_t primitiveType = Renderer::kPrimitiveTriangles;
  const float* colorArray = nullptr;   // 4 floats per vertex (point list only)
  const float* vertexArray = nullptr;  // 3 floats per vertex, items without a mesh
  float depth = 0.0f;                  // written by the queue
  int32_t orderNumber = -1;            // primitive group of the mesh
  int32_t vertexCount = 0;
  int32_t blendSource = Renderer::kBlendSourceAlpha;
  int32_t blendDestination = Renderer::kBlendOneMinusSourceAlpha;
  uint8_t eyeSpace = 0;       // drawn with an identity view matrix
  uint8_t unitQuad = 0;       // the queue's unit quad and sprite effect
  uint8_t screenSpace = 0;    // the screen pass (HUD objects)
  uint8_t particleBlend = 0;  // own blend factors, the particle effect
};

class RenderQueue {
 public:
  // Builds the five preset effects and the unit quad and becomes the
  // current render queue.
  RenderQueue();
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  // The current render queue, or null.
  static RenderQueue* Instance();

  void SetRenderer(Renderer::IRenderer* renderer) { renderer_ = renderer; }
  Renderer::IRenderer* GetRenderer() const { return renderer_; }
  void SetCamera(Camera* camera);
  Core::SmartPointer<Camera> GetCamera() const;

  // Files a copy of the item; may rewrite its effect and mesh first.
  void AddItem(RenderItem& item);
  // Files a unit-quad item (what AddItem does with one whose unit-quad flag
  // is set) and returns it for the caller to fill in place: the quad's
  // matrices, texture and colour. Null when it is not filed (a screen-space
  // quad outside the last pass). Sprites use it: one item each per frame,
  // built where it is kept rather than built and copied.
  RenderItem* AddUnitQuad(bool screenSpace);
  // Only a quad with a texture: it gets the background effect.
  void AddBackgroundQuad(TextRenderContext& quad);
  // Only an object that has an effect.
  void AddOverlayObject(ScreenObject* object);
  void ClearOverlayObjects();

  // Draws every list of the pass, in the fixed order.
  void Render();
  // Empties the lists of the pass (the screen list only in the last pass;
  // the overlay list never).
  void Clear();
  // Once per frame after all viewports: draws and empties the overlays.
  void RenderOverlayObjects();

  // Steps of Render, public for tests: the state sort of the opaque list;
  // depth keys and the back-to-front sort of the transparent list. Each
  // gives the drawing order as indices into the list.
  void SortOpaqueItems();
  void SortTransparentItems();
  const std::vector<uint32_t>& GetOpaqueOrder() const { return opaqueOrder_; }
  const std::vector<uint32_t>& GetTransparentOrder() const { return transparentOrder_; }
  // Whether the current scene graph is drawing its last viewport (always
  // true without a scene graph).
  static bool IsLastPass();
  // The projection and view of the screen pass for a w x h window: one
  // unit is one pixel in the plane z = 0, origin at the window centre, and
  // a larger z-order comes nearer (and so draws a little larger).
  static void GetScreenPassMatrices(int32_t w, int32_t h, Math::Matrix4x4& projection, Math::Matrix4x4& view);
  // Batches of unit quads (see the design note); on by default. Off, every
  // item is drawn on its own (tests compare the two).
  void SetBatching(bool on) { batching_ = on; }
  bool GetBatching() const { return batching_; }

  const std::vector<RenderItem>& GetOpaqueItems() const { return opaque_; }
  const std::vector<RenderItem>& GetTransparentItems() const { return transparent_; }
  const std::vector<RenderItem>& GetScreenItems() const { return screen_; }
  const std::vector<RenderItem>& GetLineItems() const { return lines_; }
  const std::vector<RenderItem>& GetPointItems() const { return points_; }
  const std::vector<TextRenderContext>& GetBackgroundQuads() const { return backgrounds_; }
  const std::vector<Core::SmartPointer<ScreenObject>>& GetOverlayObjects() const { return overlays_; }

  Core::SmartPointer<Renderer::Effect> GetLineEffect() const { return lineEffect_; }
  Core::SmartPointer<Renderer::Effect> GetPointEffect() const { return pointEffect_; }
  Core::SmartPointer<Renderer::Effect> GetSpriteEffect() const { return spriteEffect_; }
  Core::SmartPointer<Renderer::Effect> GetBackgroundEffect() const { return backgroundEffect_; }
  Core::SmartPointer<Renderer::ParticleEffect> GetParticleEffect() const { return particleEffect_; }
  Core::SmartPointer<Mesh> GetUnitQuad() const { return unitQuad_; }

 private:
  void DrawItems(std::vector<RenderItem>& items, const std::vector<uint32_t>& order);
  void DrawItem(RenderItem& item, const Math::Matrix4x4& savedView);
  // Items order[first ..] that can join the batch item order[first] starts;
  // oneColour tells whether they all have the head's colour.
  std::size_t RunLength(const std::vector<RenderItem>& items, const std::vector<uint32_t>& order,
                        std::size_t first, bool& oneColour) const;
  bool Batchable(const RenderItem& item) const;
  void DrawBatch(std::vector<RenderItem>& items, const std::vector<uint32_t>& order, std::size_t first,
                 std::size_t count, bool oneColour, const Math::Matrix4x4& savedView);
  void DrawPrimitiveList(std::vector<RenderItem>& items, Renderer::Effect* effect, int32_t type);
  // fixedType < 0: each object's own primitive type.
  void DrawScreenObjects(const std::vector<const ScreenObject*>& objects, const Math::Matrix4x4& projection,
                         int32_t fixedType);
  void RenderScreenPass();
  void SortByDepth(std::vector<RenderItem>& items, std::vector<uint32_t>& order);

  Renderer::IRenderer* renderer_ = nullptr;
  Core::SmartPointer<Camera> camera_;
  std::vector<RenderItem> opaque_;
  std::vector<RenderItem> screen_;
  std::vector<RenderItem> transparent_;
  std::vector<RenderItem> lines_;
  std::vector<RenderItem> points_;
  std::vector<TextRenderContext> screenQuads_;
  std::vector<Core::SmartPointer<ScreenObject>> screenObjects_;
  std::vector<Core::SmartPointer<ScreenObject>> overlays_;
  std::vector<TextRenderContext> backgrounds_;
  Core::SmartPointer<Renderer::Effect> lineEffect_;
  Core::SmartPointer<Renderer::Effect> pointEffect_;
  Core::SmartPointer<Renderer::Effect> spriteEffect_;
  Core::SmartPointer<Renderer::Effect> backgroundEffect_;
  Core::SmartPointer<Renderer::ParticleEffect> particleEffect_;
  Core::SmartPointer<Mesh> unitQuad_;

  // Sort scratch, kept between frames.
  struct StateKey {
    uintptr_t effect;
    uintptr_t mesh;
    uint32_t order;
    uint32_t index;
  };
  struct DepthKey {
    float depth;
    uint32_t index;
  };
  std::vector<StateKey> stateKeys_;
  std::vector<DepthKey> depthKeys_;
  std::vector<uint32_t> opaqueOrder_;
  std::vector<uint32_t> transparentOrder_;
  std::vector<uint32_t> screenOrder_;
  // The pointer list handed to DrawScreenObjects, kept between frames.
  std::vector<const ScreenObject*> objectScratch_;
  // A batch's vertex arrays, kept between frames: 3 floats of position, 2
  // of texture coordinates and 4 of colour per vertex.
  bool batching_ = true;
  std::vector<float> batchPositions_;
  std::vector<float> batchTexCoords_;
  std::vector<float> batchColors_;
  std::vector<Math::Vector3D> batchCorners_;  // the quad group's corners, in drawing order
  std::vector<Math::Vector3D> batchUVs_;      // and their texture coordinates (z = 0)
};

}  // namespace Engine
