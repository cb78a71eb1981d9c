// Shared arithmetic of the 2D geometry tests (not part of the interface).
//
// Every carrier is S + t w. A segment accepts 0 <= t <= 1, a ray t >= 0, a
// line any t. Two carriers are parallel when their cross product lies within
// 0.0005; a circle test solves |S + t w - C|^2 = R^2.
#pragma once

#include <cmath>

#include "math/Math_Vector2D.h"

namespace Math {
namespace Internal {

constexpr float kParallelEpsilon = 0.0005f;

enum class Carrier { Segment, Ray, Line };

inline bool Accepts(Carrier kind, float t) {
  switch (kind) {
    case Carrier::Segment:
      return t >= 0.0f && t <= 1.0f;
    case Carrier::Ray:
      return t >= 0.0f;
    case Carrier::Line:
      return true;
  }
  return false;
}

// Crossing of two carriers. Returns false when they are parallel; otherwise
// t is the parameter on the first and s on the second.
inline bool CrossCarriers(const Vector2D& s1, const Vector2D& w1, const Vector2D& s2,
                          const Vector2D& w2, float& t, float& s) {
  const float c = CrossVector2D(w1, w2);
  if (c >= -kParallelEpsilon && c <= kParallelEpsilon) return false;
  const Vector2D d = s2 - s1;
  t = CrossVector2D(d, w2) / c;
  s = CrossVector2D(d, w1) / c;
  return true;
}

// Parameter of p on the carrier origin + t dir, read along x when dir.x is
// not tiny, else along y.
inline float ParameterOnAxis(const Vector2D& p, const Vector2D& origin, const Vector2D& dir) {
  if (std::fabs(dir.x) > kParallelEpsilon) return (p.x - origin.x) / dir.x;
  return (p.y - origin.y) / dir.y;
}

struct CircleRoots {
  float a, b, disc;
  float t1, t2;  // valid only when disc > 0; t1 <= t2
};

inline CircleRoots SolveCarrierCircle(const Vector2D& s, const Vector2D& w,
                                      const Vector2D& centre, float radius) {
  CircleRoots r;
  const Vector2D sc = s - centre;
  r.a = w.Dot(w);
  r.b = 2.0f * w.Dot(sc);
  const float c = sc.Dot(sc) - radius * radius;
  r.disc = r.b * r.b - 4.0f * r.a * c;
  r.t1 = r.t2 = 0.0f;
  if (r.disc > 0.0f) {
    const float root = std::sqrt(r.disc);
    r.t1 = (-r.b - root) / (2.0f * r.a);
    r.t2 = (-r.b + root) / (2.0f * r.a);
  }
  return r;
}

// The carrier-against-circle classification shared by segment, ray and line.
// A zero direction has no crossing: 1.
int ClassifyCarrierToCircle(Carrier kind, const Vector2D& s, const Vector2D& w,
                            const Vector2D& centre, float radius, Vector2D* points);
bool CarrierTangent(Carrier kind, const Vector2D& s, const Vector2D& w, const Vector2D& centre,
                    float radius, Vector2D& point);
// Arc cosine of u . v / (|u| |v|), the cosine kept within -1 .. 1.
float AngleBetweenDirections(const Vector2D& u, const Vector2D& v);

}  // namespace Internal
}  // namespace Math
