/*
 * Keeps a node's bounds. The constructor builds a translucent cube mesh in a random colour over
 * the shared box index list, and sets both boxes to the default cube. Transform rewrites the
 * current corners from the model corners, and Merge widens the current box, with merged_ recording
 * which of the two changed it last. SetBoxes resets both boxes and clears merged_. Only SetBoxes
 * refreshes the cube, so after Transform or Merge the owner calls RefreshDebugCube before the cube
 * is drawn.
 */
#include "engine/Engine_BoundingVolume.h"

#include "core/Core_Random.h"

namespace Engine {

const int32_t kBoxTriangleIndices[36] = {0, 1, 5, 0, 5, 4, 3, 2, 1, 3, 1, 0, 3, 6, 2, 3, 7, 6,
                                         5, 6, 4, 4, 6, 7, 0, 7, 3, 0, 4, 7, 2, 6, 1, 6, 5, 1};

BoundingVolume::BoundingVolume() {
  const float r = Core::RandomUnit();
  const float g = Core::RandomUnit();
  const float b = Core::RandomUnit();
  const Math::Color colour(r, g, b, 0.5f);

  // The mesh has one transparent group over indices 0..35. Its 8 vertices start at the origin and
  // only take the box's corners when RefreshDebugCube runs, which the constructor does not call.
  cube_ = new ("Engine_BoundingVolume", __LINE__) Mesh();
  PrimitiveGroup group;
  group.first = 0;
  group.last = 35;
  group.third = -1;
  group.transparent = 1;
  cube_->AddPrimitiveGroup(group);
  cube_->ReserveVertices(8);
  cube_->ReserveColors(8);
  for (int i = 0; i < 8; ++i) {
    cube_->AddVertex(Math::Vector3D());
    cube_->AddColor(colour);
  }
  for (int32_t index : kBoxTriangleIndices) cube_->AddIndex(index);

  const float h = kDefaultHalfSize;
  model_ = Math::BoundingBox(Math::Vector3D(-h, -h, -h), Math::Vector3D(h, h, h));
  current_ = model_;
}

BoundingVolume::BoundingVolume(const BoundingVolume& other)
    : current_(other.current_),
      model_(other.model_),
      cube_(other.cube_ ? other.cube_->Clone() : nullptr),
      merged_(other.merged_) {}

BoundingVolume& BoundingVolume::operator=(const BoundingVolume& other) {
  if (this != &other) {
    current_ = other.current_;
    model_ = other.model_;
    cube_ = other.cube_ ? other.cube_->Clone() : nullptr;
    merged_ = other.merged_;
  }
  return *this;
}

BoundingVolume::~BoundingVolume() {}

void BoundingVolume::SetBoxes(const Math::BoundingBox& box) {
  model_ = box;
  current_ = box;
  merged_ = false;
  RefreshDebugCube();
}

void BoundingVolume::Transform(const Math::Matrix4x4& m) {
  // Every node does this every frame: the eight corners go through four at
  // a time (vector extensions, IEEE lane by lane) with the same sums in the
  // same order as Math::TransformPoint3D, so the corners keep their bits.
  typedef float Lanes __attribute__((vector_size(16)));
  static_assert(Math::BoundingBox::kCornerCount == 8, "two groups of four corners");
  const float* e = m.e;
  // Pass 0 handles corners 0..3 and pass 1 handles corners 4..7. For example, a matrix that is the
  // identity apart from e[12] = 2 moves corner (-5, -5, -5) to (-3, -5, -5).
  for (int h = 0; h < 2; ++h) {
    const Math::Vector3D* in = &model_.corners[4 * h];
    const Lanes x = {in[0].x, in[1].x, in[2].x, in[3].x};
    const Lanes y = {in[0].y, in[1].y, in[2].y, in[3].y};
    const Lanes z = {in[0].z, in[1].z, in[2].z, in[3].z};
    const Lanes ox = e[0] * x + e[4] * y + e[8] * z + e[12];
    const Lanes oy = e[1] * x + e[5] * y + e[9] * z + e[13];
    const Lanes oz = e[2] * x + e[6] * y + e[10] * z + e[14];
    Math::Vector3D* out = &current_.corners[4 * h];
    for (int i = 0; i < 4; ++i) out[i] = Math::Vector3D(ox[i], oy[i], oz[i]);
  }
  // A transformed box need not keep its minimum at corner 6 and its maximum at corner 0, so Merge
  // must not take the containment shortcut until it has rebuilt the box.
  merged_ = false;
}

void BoundingVolume::Merge(const Math::BoundingBox& other) {
  if (merged_) {
    // A merged box spans corner 6 (minimum) to corner 0 (maximum). Any
    // comparison with NaN fails and takes the full merge.
    const Math::Vector3D& lo = current_.corners[6];
    const Math::Vector3D& hi = current_.corners[0];
    bool inside = true;
    for (const Math::Vector3D& p : other.corners)
      inside = inside && p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    if (inside) return;
  }
  current_ = Math::MergeBoundingBoxes(current_, other, 0.0f);
  // From here corners 6 and 0 hold the minimum and maximum that the next Merge's containment test
  // reads.
  merged_ = true;
}

void BoundingVolume::RefreshDebugCube() {
  // The cube is null after copying a volume that had no cube.
  if (!cube_) return;
  for (int i = 0; i < Math::BoundingBox::kCornerCount; ++i) cube_->SetVertex(i, current_.corners[i]);
}

}  // namespace Engine
