/*
 * Classifies an infinite line point + t direction against other lines, rays, circles and segments,
 * and answers parallel, perpendicular and angle questions. Crossings go through CrossCarriers from
 * the shared geometry helpers, which returns the parameter on each carrier. Circle and tangent
 * tests pass Carrier::Line, so every parameter is accepted. Segment tests are handed to
 * LineSegment2D.
 */
#include "math/Math_Line2D.h"

#include "core/Core_Object.h"
#include "math/Math_Circle2D.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_GeometryInternal.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Ray2D.h"

namespace Math {

using Internal::Carrier;
using Internal::kParallelEpsilon;

namespace {
constexpr float kRadiansToDegrees = 57.29578f;
}

void Line2D::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, kScriptClassName);
}

int Line2D::ClassifyToLine(const Line2D& other, Vector2D& out) const {
  float t, s;
  // CrossCarriers fails when |direction x other.direction| <= 0.0005; otherwise any t is kept,
  // because a line accepts every parameter.
  if (Internal::CrossCarriers(point, direction, other.point, other.direction, t, s)) {
    out = point + direction * t;
    return CLASSIFY_CROSS;
  }
  // The point offset is tested for exactly zero with no tolerance. Example: point (0,0), direction
  // (1,0) and other point (5,0) give 0, so the result is collinear.
  return CrossVector2D(other.point - point, direction) == 0.0f ? CLASSIFY_COLLINEAR
                                                                : CLASSIFY_PARALLEL;
}

int Line2D::ClassifyToRay(const Ray2D& ray, Vector2D& out) const {
  float t, s;
  if (Internal::CrossCarriers(point, direction, ray.origin, ray.direction, t, s)) {
    // s is the parameter on the ray; a negative value puts the crossing behind the ray's origin.
    if (s < 0.0f) return CLASSIFY_NONE;
    out = point + direction * t;
    return CLASSIFY_CROSS;
  }
  return CrossVector2D(ray.origin - point, direction) == 0.0f ? CLASSIFY_COLLINEAR
                                                               : CLASSIFY_PARALLEL;
}

int Line2D::ClassifyToCircle(const Circle2D& circle, Vector2D* points) const {
  return Internal::ClassifyCarrierToCircle(Carrier::Line, point, direction, circle.centre,
                                           circle.radius, points);
}

bool Line2D::Tangent(const Circle2D& circle, Vector2D& out) const {
  return Internal::CarrierTangent(Carrier::Line, point, direction, circle.centre, circle.radius,
                                  out);
}

int Line2D::ClassifyToLineSegment(const LineSegment2D& segment, Vector2D& out) const {
  // Both call orders share the segment's implementation, so the codes and the out point are the
  // segment's.
  return segment.ClassifyToLine(*this, out);
}

bool Line2D::Perpendicular(const Line2D& other) const {
  const float dot = direction.Dot(other.direction);
  // The dot product is not normalised, so the 0.0005 tolerance scales with the lengths of both
  // directions.
  return dot >= -kParallelEpsilon && dot <= kParallelEpsilon;
}

bool Line2D::Parallel(const Line2D& other) const {
  const float cross = CrossVector2D(direction, other.direction);
  return cross >= -kParallelEpsilon && cross <= kParallelEpsilon;
}

float Line2D::AngleBetween(const Line2D& other) const {
  // Both directions are normalised first so that only their angle matters. The radians are then
  // turned into degrees, while LineSegment2D::AngleBetween returns radians.
  return Internal::AngleBetweenDirections(NormalizeVector2D(direction),
                                          NormalizeVector2D(other.direction)) *
         kRadiansToDegrees;
}

}  // namespace Math
