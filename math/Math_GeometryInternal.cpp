#include "math/Math_GeometryInternal.h"

#include <algorithm>

#include "math/Math_ClassifyResult.h"

namespace Math {
namespace Internal {

int ClassifyCarrierToCircle(Carrier kind, const Vector2D& s, const Vector2D& w,
                            const Vector2D& centre, float radius, Vector2D* points) {
  const CircleRoots r = SolveCarrierCircle(s, w, centre, radius);
  // A zero direction is a point, not a carrier: 0/0 would otherwise make a
  // line "touch" at a NaN point.
  if (r.a == 0.0f) return CLASSIFY_NONE;
  if (r.disc < 0.0f) return CLASSIFY_NONE;

  if (r.disc == 0.0f) {
    const float t = -r.b / (2.0f * r.a);
    if (!Accepts(kind, t)) return CLASSIFY_NONE;
    points[0] = s + w * t;
    // A ray touching the circle counts as one crossing point.
    return kind == Carrier::Ray ? CLASSIFY_ONE_POINT : CLASSIFY_TANGENT;
  }

  if (kind == Carrier::Line) {
    points[0] = s + w * r.t1;
    points[1] = s + w * r.t2;
    return CLASSIFY_TWO_POINTS;
  }
  if (Accepts(kind, r.t1)) {
    points[0] = s + w * r.t1;
    if (Accepts(kind, r.t2)) {
      points[1] = s + w * r.t2;
      return CLASSIFY_TWO_POINTS;
    }
    return CLASSIFY_ONE_POINT;
  }
  if (Accepts(kind, r.t2)) {
    points[0] = s + w * r.t2;
    return CLASSIFY_ONE_POINT;
  }
  return CLASSIFY_NONE;
}

bool CarrierTangent(Carrier kind, const Vector2D& s, const Vector2D& w, const Vector2D& centre,
                    float radius, Vector2D& point) {
  const CircleRoots r = SolveCarrierCircle(s, w, centre, radius);
  if (r.a == 0.0f) return false;
  if (r.disc < -kParallelEpsilon || r.disc > kParallelEpsilon) return false;
  const float t = -r.b / (2.0f * r.a);
  if (!Accepts(kind, t)) return false;
  point = s + w * t;
  return true;
}

float AngleBetweenDirections(const Vector2D& u, const Vector2D& v) {
  float cosine = u.Dot(v) / (u.Length() * v.Length());
  // Rounding can put the cosine of (anti)parallel unit vectors just past 1,
  // where acos gives NaN. NaN itself (a zero direction) passes through.
  if (cosine > 1.0f) cosine = 1.0f;
  if (cosine < -1.0f) cosine = -1.0f;
  return std::acos(cosine);
}

}  // namespace Internal
}  // namespace Math
