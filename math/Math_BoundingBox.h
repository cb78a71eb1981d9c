// Axis-aligned bounding box: centre, 8 corners and 6 outward face planes.
//
// Corners, with (X, Y, Z) the maximum and (x, y, z) the minimum:
//   0 (X,Y,Z) 1 (x,Y,Z) 2 (x,Y,z) 3 (X,Y,z) 4 (X,y,Z) 5 (x,y,Z) 6 (x,y,z) 7 (X,y,z)
// Faces: top (+y), bottom (-y), front (+z), back (-z), right (+x), left (-x);
// normals point outwards and are not normalised.
#pragma once

#include <vector>

#include "math/Math_Plane.h"
#include "math/Math_Vector3D.h"

namespace Math {

class BoundingBox {
 public:
  enum { kCornerCount = 8, kFaceCount = 6 };
  enum Face { FACE_TOP = 0, FACE_BOTTOM, FACE_FRONT, FACE_BACK, FACE_RIGHT, FACE_LEFT };

  BoundingBox() = default;
  // The box around every corner of `count` boxes, grown by `margin` on each
  // side (a negative margin counts as 0). No boxes gives the default box.
  BoundingBox(const BoundingBox* boxes, int count, float margin);
  explicit BoundingBox(const std::vector<BoundingBox>& boxes, float margin = 0.0f);
  // The box from its minimum and maximum corners.
  BoundingBox(const Vector3D& minimum, const Vector3D& maximum);

  Vector3D centre;
  Vector3D corners[kCornerCount];
  Plane faces[kFaceCount];

 private:
  void Build(const Vector3D& minimum, const Vector3D& maximum, float margin);
};

// The box around a and b. Uses the scratch list below, so main thread only.
BoundingBox MergeBoundingBoxes(const BoundingBox& a, const BoundingBox& b, float margin);

// The two-element scratch list MergeBoundingBoxes copies its boxes into.
// Engine::Main creates it at start-up and releases it at the end; without it
// the merge works on a local copy.
void CreateScratchList();
void ReleaseScratchList();
bool HasScratchList();

}  // namespace Math
