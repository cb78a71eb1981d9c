// The scene-graph leaf that draws a set of particles as camera-facing
// textured quads, all in one mesh and one render item.
//
// The node does not move particles. Its owner (the framework's particle
// system) emits, ages and moves them and writes one record per particle
// each frame; every time the node is rendered it turns the records into
// the six vertices of a quad facing the current camera. A particle of size
// 0 or alpha 0 costs its vertices but shows nothing: that is how the owner
// hides dead particles. The record list keeps its constructed length for
// the node's whole life, so the mesh never grows or shrinks.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "engine/Engine_Mesh.h"
#include "engine/Engine_Node.h"
#include "math/Math_BoundingBox.h"
#include "renderer/Renderer_ITexture.h"

namespace Engine {

// One render record: 40 bytes, ten floats.
struct Particle {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float sizeX = 0.0f;  // factors on the half texture size
  float sizeY = 0.0f;
  float rotation = 0.0f;  // degrees about the viewing axis
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};
static_assert(sizeof(Particle) == 40, "a render record is ten packed floats");

class ParticleSystem : public Node {
 public:
  // `maxParticles` zero records (a negative count makes none) and a mesh of
  // six vertices per record.
  ParticleSystem(const Core::SmartPointer<Renderer::ITexture>& texture, int32_t maxParticles);
  // The node copy, the same texture, copies of the records and settings and
  // a clone of the mesh.
  ParticleSystem(const ParticleSystem& other);
  ~ParticleSystem() override;

  ParticleSystem* Clone() override;

  // Only the update callback: the owner writes the records and the drawing
  // takes the parent's world transform.
  void Update(float dt) override;
  void Render(const Frustum&) override { SubmitRenderItems(); }
  void RenderTree() override { SubmitRenderItems(); }
  // Rebuilds the quads facing the renderer's current view and files one
  // render item (culled against the current scene graph's frustum unless
  // it is a HUD object).
  void SubmitRenderItems() override;

  // Model box: x and y from -size/2 to size/2, z from -1 to 0.
  void SetBoundsSize(float size);
  // Current box := model box through the parent's world transform; a copy.
  Math::BoundingBox GetWorldBounds();

  // On: records are in the parent's space; off: they are world positions.
  void SetUseLocalCoordinates(bool on) { useLocalCoordinates_ = on ? 1 : 0; }
  bool GetUseLocalCoordinates() const { return useLocalCoordinates_ != 0; }

  // The owner writes whole records; the list's length must not change.
  std::vector<Particle>& GetParticles() { return particles_; }
  const std::vector<Particle>& GetParticles() const { return particles_; }
  int32_t GetMaxParticles() const { return static_cast<int32_t>(particles_.size()); }

  Core::SmartPointer<Renderer::ITexture> GetTexture() const { return texture_; }
  Core::SmartPointer<Mesh> GetMesh() const { return mesh_; }
  float GetTextureWidth() const { return textureWidth_; }
  float GetTextureHeight() const { return textureHeight_; }

  // Blend factors in the renderer's numbering, read and written by the
  // owner as plain fields.
  int32_t blendSource = 6;       // source alpha
  int32_t blendDestination = 7;  // one minus source alpha

 private:
  Core::SmartPointer<Renderer::ITexture> texture_;
  std::vector<Particle> particles_;
  Core::SmartPointer<Mesh> mesh_;
  float textureWidth_ = 0.0f;
  float textureHeight_ = 0.0f;
  uint8_t useLocalCoordinates_ = 1;
};

}  // namespace Engine
