/*
 * Relations between a ray and other 2D shapes. Ray against ray is worked out here. Circle and
 * tangent tests go through the shared carrier helpers with Carrier::Ray. Segment and line tests
 * hand the work to those classes' ClassifyToRay, with this ray as the argument.
 */
#include "math/Math_Ray2D.h"

#include "core/Core_Object.h"
#include "math/Math_Circle2D.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_GeometryInternal.h"
#include "math/Math_Line2D.h"
#include "math/Math_LineSegment2D.h"

namespace Math {

using Internal::Carrier;
using Internal::kParallelEpsilon;

namespace {
constexpr float kRadiansToDegrees = 57.29578f;
}

void Ray2D::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, kScriptClassName);
}

int Ray2D::ClassifyToRay(const Ray2D& other, Vector2D& point, LineSegment2D& overlap,
                         Ray2D& overlapRay) const {
  const Vector2D& O1 = origin;
  const Vector2D& r1 = direction;
  const Vector2D& O2 = other.origin;
  const Vector2D& r2 = other.direction;
  float t, s;
  // When the carriers meet in one point, t is its parameter on this ray and s its parameter on the
  // other.
  if (Internal::CrossCarriers(O1, r1, O2, r2, t, s)) {
    // A negative parameter puts the crossing behind an origin, so the lines meet but the rays do
    // not.
    if (t < 0.0f || s < 0.0f) return CLASSIFY_NONE;
    point = O1 + r1 * t;
    return CLASSIFY_CROSS;
  }
  // The carriers do not cross, and O2 is off this ray's line: the rays lie on two distinct
  // parallel lines. The comparison is exact.
  if (CrossVector2D(O2 - O1, r1) != 0.0f) return CLASSIFY_PARALLEL;

  // Collinear: l places this origin on the other ray, o the other's on this.
  const float l = Internal::ParameterOnAxis(O1, O2, r2);
  const float o = Internal::ParameterOnAxis(O2, O1, r1);
  // One origin lies ahead on the other ray. With the same heading, the ray whose origin lies on
  // the other is the overlap: origins (2, 0) and (0, 0), both heading (1, 0), give l = 2, so
  // overlapRay is this ray. With opposite headings they face each other, and only the stretch
  // between the origins is shared.
  if (l > 0.0f || o > 0.0f) {
    if (r1.Dot(r2) > 0.0f) {
      overlapRay = l > 0.0f ? *this : other;
      return CLASSIFY_RAYS_RAY;
    }
    overlap = LineSegment2D(O1, O2);
    return CLASSIFY_RAYS_SEGMENT;
  }
  // Neither origin lies ahead of the other. A zero parameter means the origins meet, and that is
  // the only shared point.
  if (l == 0.0f) {
    point = O1;
    return CLASSIFY_CROSS;
  }
  if (o == 0.0f) {
    point = O2;
    return CLASSIFY_CROSS;
  }
  // Both origins lie behind each other, so the rays point apart along one line.
  return CLASSIFY_COLLINEAR_APART;
}

int Ray2D::ClassifyToCircle(const Circle2D& circle, Vector2D* points) const {
  return Internal::ClassifyCarrierToCircle(Carrier::Ray, origin, direction, circle.centre,
                                           circle.radius, points);
}

bool Ray2D::Tangent(const Circle2D& circle, Vector2D& point) const {
  return Internal::CarrierTangent(Carrier::Ray, origin, direction, circle.centre, circle.radius,
                                  point);
}

int Ray2D::ClassifyToLineSegment(const LineSegment2D& segment, Vector2D& point,
                                 LineSegment2D& overlap) const {
  return segment.ClassifyToRay(*this, point, overlap);
}

int Ray2D::ClassifyToLine(const Line2D& line, Vector2D& point) const {
  return line.ClassifyToRay(*this, point);
}

bool Ray2D::Perpendicular(const Ray2D& other) const {
  // The directions are not normalised, so the tolerance is on the raw dot product and tightens or
  // loosens with their lengths. Parallel below works the same way.
  const float dot = direction.Dot(other.direction);
  return dot >= -kParallelEpsilon && dot <= kParallelEpsilon;
}

bool Ray2D::Parallel(const Ray2D& other) const {
  const float cross = CrossVector2D(direction, other.direction);
  return cross >= -kParallelEpsilon && cross <= kParallelEpsilon;
}

float Ray2D::AngleBetween(const Ray2D& other) const {
  // Both directions are normalised first, so only headings count. A zero direction becomes (0, 0).
  return Internal::AngleBetweenDirections(NormalizeVector2D(direction),
                                          NormalizeVector2D(other.direction)) *
         kRadiansToDegrees;
}

}  // namespace Math
