// The view volume the scene graph culls with: the projection it was built
// from, 6 planes (top, bottom, near, far, right, left) whose normals point
// into the volume, and 8 corners in the BoundingBox corner order.
// The scene graph and camera use it as Engine::Frustum.
#pragma once

#include "math/Math_BoundingBox.h"
#include "math/Math_Matrix4x4.h"
#include "math/Math_Plane.h"
#include "math/Math_Vector3D.h"

namespace Math {

class Frustum {
 public:
  enum { kPlaneCount = 6, kCornerCount = 8 };
  enum PlaneIndex { PLANE_TOP = 0, PLANE_BOTTOM, PLANE_NEAR, PLANE_FAR, PLANE_RIGHT, PLANE_LEFT };

  // View space volume of a perspective projection.
  void SetFromProjection(const Matrix4x4& projection);
  // Moves the volume by m (planes by its inverse transpose, corners by m).
  // The stored projection is kept.
  void Transform(const Matrix4x4& m);
  // 2 when all corners lie behind one plane (outside), 3 when no corner lies
  // behind any plane (inside), else 0 (partly inside). Only 2 culls.
  int ClassifyBox(const BoundingBox& box) const;

  Matrix4x4 projection;
  Plane planes[kPlaneCount];
  Vector3D corners[kCornerCount];
};

}  // namespace Math
