// Frustum planes come from sums and differences of the projection's rows
// (each plane a x + b y + c z + d >= 0 inside), normalised so that a moved
// frustum keeps comparable distances. Corners come from the near and far
// distances read back out of the perspective matrix.
#include "math/Math_Frustum.h"

#include <cmath>

#include "math/Math_ClassifyResult.h"

namespace Math {

namespace {

void SetNormalised(Plane& plane, float a, float b, float c, float d) {
  const float length = std::sqrt(a * a + b * b + c * c);
  plane.Set(a / length, b / length, c / length, d / length);
}

// Plane::ClassifyPoint(p) == CLASSIFY_BACK, with the side tested first: a
// corner in front needs no square root, and culling runs for every node.
bool Behind(const Plane& plane, const Vector3D& p) {
  const Vector3D offset = p - plane.point;
  return plane.normal.Dot(offset) < 0.0f && offset.Length() > 0.05f;
}

}  // namespace

void Frustum::SetFromProjection(const Matrix4x4& p) {
  projection = p;
  const float* e = p.e;

  const float zFar = e[14] / (e[10] + 1.0f);
  const float zNear = e[14] / (e[10] - 1.0f);
  const float wn = zNear * (e[8] + 1.0f) / e[0];
  const float hn = zNear * (e[9] + 1.0f) / e[5];
  const float wf = wn * zFar / zNear;
  const float hf = hn * zFar / zNear;

  corners[0] = Vector3D(wn, hn, -zNear);
  corners[1] = Vector3D(-wn, hn, -zNear);
  corners[2] = Vector3D(-wf, hf, -zFar);
  corners[3] = Vector3D(wf, hf, -zFar);
  corners[4] = Vector3D(wn, -hn, -zNear);
  corners[5] = Vector3D(-wn, -hn, -zNear);
  corners[6] = Vector3D(-wf, -hf, -zFar);
  corners[7] = Vector3D(wf, -hf, -zFar);

  auto row = [&p](int r, int c) { return p.At(r, c); };
  // sign +1: row3 + rowN, -1: row3 - rowN.
  auto fromRows = [&](Plane& plane, int n, float sign) {
    SetNormalised(plane, row(3, 0) + sign * row(n, 0), row(3, 1) + sign * row(n, 1),
                  row(3, 2) + sign * row(n, 2), row(3, 3) + sign * row(n, 3));
  };
  fromRows(planes[PLANE_TOP], 1, -1.0f);
  fromRows(planes[PLANE_BOTTOM], 1, 1.0f);
  fromRows(planes[PLANE_NEAR], 2, 1.0f);
  fromRows(planes[PLANE_FAR], 2, -1.0f);
  fromRows(planes[PLANE_RIGHT], 0, -1.0f);
  fromRows(planes[PLANE_LEFT], 0, 1.0f);
}

void Frustum::Transform(const Matrix4x4& m) {
  // Planes move by the inverse transpose so that they keep containing the
  // moved points.
  Matrix4x4 planeMatrix = m;
  planeMatrix.Invert();
  planeMatrix.Transpose();
  for (Plane& plane : planes) {
    const Vector4D v = planeMatrix * Vector4D(plane.a, plane.b, plane.c, plane.d);
    SetNormalised(plane, v.x, v.y, v.z, v.w);
  }
  for (Vector3D& corner : corners) corner = TransformPoint3D(m, corner);
}

int Frustum::ClassifyBox(const BoundingBox& box) const {
  bool partly = false;
  for (const Plane& plane : planes) {
    int behind = 0;
    for (const Vector3D& corner : box.corners)
      if (Behind(plane, corner)) ++behind;
    if (behind == BoundingBox::kCornerCount) return CLASSIFY_OUTSIDE;
    if (behind > 0) partly = true;
  }
  return partly ? CLASSIFY_CROSS : CLASSIFY_INSIDE;
}

}  // namespace Math
