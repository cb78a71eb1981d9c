// Frustum planes come from sums and differences of the projection's rows
// (each plane a x + b y + c z + d >= 0 inside), normalised so that a moved
// frustum keeps comparable distances. Corners come from the near and far
// distances read back out of the perspective matrix.
#include "math/Math_Frustum.h"

#include <cmath>
#include <cstdint>

#include "math/Math_ClassifyResult.h"

namespace Math {

namespace {

void SetNormalised(Plane& plane, float a, float b, float c, float d) {
  const float length = std::sqrt(a * a + b * b + c * c);
  plane.Set(a / length, b / length, c / length, d / length);
}

// A corner lies behind a plane when Plane::ClassifyPoint says so: on the
// back side and farther than 0.05 from the plane's point. Culling runs for
// every node every frame, so the eight corners are tested together, one
// plane at a time, in a loop the compiler turns into vector code.
//
// sqrt(s) > 0.05f, with sqrt correctly rounded and monotonic, holds exactly
// when s exceeds the largest float whose root rounds to at most 0.05f; the
// squared length is compared with that float, and the test gives the same
// answer as the root would, bit for bit.
float LargestSquareWithinReach() {
  float s = 0.05f * 0.05f;
  while (std::sqrt(s) > 0.05f) s = std::nextafter(s, 0.0f);
  while (std::sqrt(std::nextafter(s, 1.0f)) <= 0.05f) s = std::nextafter(s, 1.0f);
  return s;
}

const float kReachSquared = LargestSquareWithinReach();

// Four lanes of floats and of comparison results (GCC and Clang vector
// extensions: plain SSE on x86-64, IEEE operations lane by lane).
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));

// The lanes' sign bits, lane i as bit i.
unsigned SignBits(LaneMask m) {
#if defined(__SSE__)
  return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<Lanes>(m)));
#else
  return (m[0] < 0 ? 1u : 0u) | (m[1] < 0 ? 2u : 0u) | (m[2] < 0 ? 4u : 0u) | (m[3] < 0 ? 8u : 0u);
#endif
}

// Bit i set: corner i lies behind the plane. Offsets, dot product and
// squared length keep the operation order of Vector3D's own.
unsigned BehindMask(const Plane& plane, const Lanes (&x)[2], const Lanes (&y)[2], const Lanes (&z)[2]) {
  const float px = plane.point.x, py = plane.point.y, pz = plane.point.z;
  const float nx = plane.normal.x, ny = plane.normal.y, nz = plane.normal.z;
  LaneMask behind[2];
  for (int h = 0; h < 2; ++h) {
    const Lanes ox = x[h] - px, oy = y[h] - py, oz = z[h] - pz;
    const Lanes side = nx * ox + ny * oy + nz * oz;
    const Lanes squared = ox * ox + oy * oy + oz * oz;
    behind[h] = (side < 0.0f) & (squared > kReachSquared);
  }
  return SignBits(behind[0]) | SignBits(behind[1]) << 4;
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
  static_assert(BoundingBox::kCornerCount == 8, "one bit per corner");
  Lanes x[2], y[2], z[2];
  for (int i = 0; i < 8; ++i) {
    x[i / 4][i % 4] = box.corners[i].x;
    y[i / 4][i % 4] = box.corners[i].y;
    z[i / 4][i % 4] = box.corners[i].z;
  }
  bool partly = false;
  for (const Plane& plane : planes) {
    const unsigned behind = BehindMask(plane, x, y, z);
    if (behind == 0xffu) return CLASSIFY_OUTSIDE;
    if (behind != 0u) partly = true;
  }
  return partly ? CLASSIFY_CROSS : CLASSIFY_INSIDE;
}

}  // namespace Math
