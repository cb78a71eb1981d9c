// The bounds every scene node carries: a model box in the node's own
// space, the current box in world space derived from it each frame, and a
// translucent cube mesh that shows the current box when the node's
// show-bounds flag is on. Only the 8 corners of a box are maintained here
// (corner order of Math::BoundingBox); a merge builds a whole new box.
#pragma once

#include "core/Core_Object.h"
#include "engine/Engine_Mesh.h"
#include "math/Math_BoundingBox.h"
#include "math/Math_Matrix4x4.h"

namespace Engine {

class BoundingVolume {
 public:
  // Half-size of the cube every node starts with.
  static constexpr float kDefaultHalfSize = 5.0f;

  // Boxes: the cube from -5 to 5; a debug cube in a random colour with
  // alpha 0.5.
  BoundingVolume();
  // Both boxes copied, the debug cube cloned.
  BoundingVolume(const BoundingVolume& other);
  BoundingVolume& operator=(const BoundingVolume& other);
  ~BoundingVolume();

  // Model box := current box := the box; the cube follows.
  void SetBoxes(const Math::BoundingBox& box);
  // Current corner i := m applied to model corner i.
  void Transform(const Math::Matrix4x4& m);
  // Current box := the axis-aligned box around it and `other`. When the
  // current box is already such a box (the last change was a merge) and
  // holds every corner of `other`, that box is the result and is kept as
  // it is: a root merging thousands of children rebuilds only when it grows.
  void Merge(const Math::BoundingBox& other);
  // Cube vertex i := current corner i.
  void RefreshDebugCube();

  Core::SmartPointer<Mesh> GetDebugCube() const { return cube_; }
  const Math::BoundingBox& GetCurrentBox() const { return current_; }
  const Math::BoundingBox& GetModelBox() const { return model_; }

 private:
  Math::BoundingBox current_;
  Math::BoundingBox model_;
  Core::SmartPointer<Mesh> cube_;
  bool merged_ = false;  // current_ was built by Merge
};

// The 36 indices of a box's 12 triangles over its corner order
// (faces +z, +y, -z, -y, +x, -x); shared with the camera's frustum mesh.
extern const int32_t kBoxTriangleIndices[36];

}  // namespace Engine
