/*
 * Draws particle records as camera-facing quads held in one mesh. The constructor fixes the record
 * count and builds six vertices, indices and texture coordinates per record in one transparent
 * group. Each SubmitRenderItems call culls against the current frustum, rewrites every vertex
 * position and colour from the records, and queues a single render item. Update only runs the
 * callback, so the transform and bounds are handled at submission.
 */
#include "engine/Engine_ParticleSystem.h"

#include "engine/Engine_Group.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Internal_RenderQueue.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_Matrix4x4.h"

namespace Engine {

namespace {

// The two triangles of a quad, as corner signs and texture coordinates.
const float kCornerSigns[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
// The rows pair with kCornerSigns: a sign of -1 maps to coordinate 0 and +1 to 1, and the rows
// form the triangles (-1,-1)(1,-1)(1,1) and (1,1)(-1,1)(-1,-1).
const float kTexCoords[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};

}  // namespace

ParticleSystem::ParticleSystem(const Core::SmartPointer<Renderer::ITexture>& texture, int32_t maxParticles)
    : texture_(texture) {
  // A negative count becomes zero, which gives no records and a group with last -1.
  const int32_t count = maxParticles > 0 ? maxParticles : 0;
  particles_.resize(static_cast<size_t>(count));
  // Without a texture, both sizes stay 0, so every quad collapses to a point.
  if (texture_) {
    textureWidth_ = static_cast<float>(texture_->GetWidth());
    textureHeight_ = static_cast<float>(texture_->GetHeight());
  }

  mesh_ = new ("Engine_ParticleSystem", __LINE__) Mesh();
  PrimitiveGroup group;
  group.first = 0;
  // With 100 particles, there are 600 vertices and the group spans 0..599.
  group.last = 6 * count - 1;
  group.third = -1;
  group.transparent = 1;
  mesh_->AddPrimitiveGroup(group);
  mesh_->ReserveVertices(6 * count);
  mesh_->ReserveColors(6 * count);
  for (int32_t i = 0; i < count; ++i) {
    for (int k = 0; k < 6; ++k) {
      mesh_->AddVertex(Math::Vector3D());
      mesh_->AddColor(Math::Color(0.0f, 0.0f, 0.0f, 0.0f));
      // Indices equal vertex numbers, so each quad stands on its own.
      mesh_->AddIndex(6 * i + k);
      mesh_->AddTexCoord(kTexCoords[k][0], kTexCoords[k][1]);
    }
  }
}

ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Node(other),
      blendSource(other.blendSource),
      blendDestination(other.blendDestination),
      texture_(other.texture_),
      particles_(other.particles_),
      mesh_(other.mesh_ ? other.mesh_->Clone() : nullptr),
      textureWidth_(other.textureWidth_),
      textureHeight_(other.textureHeight_),
      useLocalCoordinates_(other.useLocalCoordinates_) {}

ParticleSystem::~ParticleSystem() {
  texture_.Reset();
  particles_.clear();
  mesh_.Reset();
}

ParticleSystem* ParticleSystem::Clone() { return new ("Engine_ParticleSystem", __LINE__) ParticleSystem(*this); }

void ParticleSystem::Update(float dt) { RunUpdateCallback(dt); }

void ParticleSystem::SetBoundsSize(float size) {
  const float h = size * 0.5f;
  // With size 10, x and y run from -5 to 5.
  bounds_.SetBoxes(Math::BoundingBox(Math::Vector3D(-h, -h, -1.0f), Math::Vector3D(h, h, 0.0f)));
}

Math::BoundingBox ParticleSystem::GetWorldBounds() {
  // Uses the parent's current world transform, or the default matrix when there is no parent.
  bounds_.Transform(parent_ ? parent_->GetWorldTransform() : Math::Matrix4x4());
  return bounds_.GetCurrentBox();
}

void ParticleSystem::SubmitRenderItems() {
  // Nothing is queued for a hidden node or for one that has no records.
  if (!visible_ || particles_.empty()) return;
  RenderQueue* queue = RenderQueue::Instance();
  if (!queue) return;

  // The transform stored by the last update pass, not a freshly computed one.
  const Math::Matrix4x4 world = parent_ ? parent_->GetStoredWorldTransform() : Math::Matrix4x4();
  // HUD objects skip both the bounds transform and the culling.
  if (!hudObject_) {
    bounds_.Transform(world);
    const SceneGraph* scene = SceneGraph::GetCurrent();
    // Culling applies only when a scene graph is current; a culled node returns before rewriting,
    // so the mesh keeps its earlier vertices.
    if (scene && scene->GetFrustum().ClassifyBox(bounds_.GetCurrentBox()) == Math::CLASSIFY_OUTSIDE) return;
  }

  // The camera's rotation alone: the upper-left 3 x 3 of the inverse view.
  Math::Matrix4x4 billboard;
  // With no renderer, billboard stays default-constructed.
  if (const Renderer::IRenderer* renderer = queue->GetRenderer()) {
    const Math::Matrix4x4 inverseView = Math::InverseMatrix4x4(renderer->GetViewMatrix());
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) billboard.At(row, column) = inverseView.At(row, column);
  }

  // With a 64 by 32 texture and sizeX 0.5, hw is 16, so the quad is 32 units wide.
  const float halfWidth = textureWidth_ * 0.5f;
  const float halfHeight = textureHeight_ * 0.5f;
  for (size_t i = 0; i < particles_.size(); ++i) {
    const Particle& p = particles_[i];
    const Math::Matrix4x4 m =
        Math::TranslationMatrix4x4(p.x, p.y, p.z) * billboard * Math::RotationZMatrix4x4(p.rotation);
    const float hw = halfWidth * p.sizeX;
    const float hh = halfHeight * p.sizeY;
    const Math::Color colour(p.r, p.g, p.b, p.a);
    // Record i owns vertices 6i through 6i+5.
    const int32_t first = static_cast<int32_t>(6 * i);
    for (int k = 0; k < 6; ++k) {
      mesh_->SetVertex(
          first + k, Math::TransformPoint3D(m, Math::Vector3D(kCornerSigns[k][0] * hw, kCornerSigns[k][1] * hh, 0.0f)));
      mesh_->SetColor(first + k, colour);
    }
  }

  RenderItem item;
  item.mesh = mesh_;
  item.texture = texture_;
  // Records in world space are drawn with no further transform.
  item.worldMatrix = useLocalCoordinates_ ? world : Math::Matrix4x4();
  // HUD particles are marked as screen-space.
  item.screenSpace = hudObject_;
  item.orderNumber = 0;
  item.primitiveType = Renderer::kPrimitiveTriangles;
  // Marks the item for particle blending with the two factors below.
  item.particleBlend = 1;
  item.blendSource = blendSource;
  item.blendDestination = blendDestination;
  queue->AddItem(item);
}

}  // namespace Engine
