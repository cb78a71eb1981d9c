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
  for (int i = 0; i < Math::BoundingBox::kCornerCount; ++i)
    current_.corners[i] = Math::TransformPoint3D(m, model_.corners[i]);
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
  merged_ = true;
}

void BoundingVolume::RefreshDebugCube() {
  if (!cube_) return;
  for (int i = 0; i < Math::BoundingBox::kCornerCount; ++i) cube_->SetVertex(i, current_.corners[i]);
}

}  // namespace Engine
