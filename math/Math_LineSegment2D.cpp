/*
 * Classifies the segment A -> B against segments, rays, lines and circles, and saves and loads its
 * end points. Non-parallel cases go through CrossCarriers with direction B - A, so a parameter in
 * 0..1 lies on the segment. Parallel cases first test collinearity. For segments and rays, the end
 * points are then placed along the other carrier with ParameterOnAxis to find the overlap.
 * ClassifySegmentToRay and ClassifyLineSegments run the same logic for callers that hold plain
 * points or want no out values.
 */
#include "math/Math_LineSegment2D.h"

#include <cmath>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "math/Math_Circle2D.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_GeometryInternal.h"
#include "math/Math_Line2D.h"
#include "math/Math_Ray2D.h"

namespace Math {

using Internal::Carrier;
using Internal::kParallelEpsilon;

namespace {

// The interval is closed, so a crossing exactly at an end point counts.
bool InUnit(float t) { return t >= 0.0f && t <= 1.0f; }

// Two collinear segments, this A -> B and other C -> D. The shorter one's
// end points are placed on the longer one; `overlap` (when not null)
// receives the common part.
int ClassifyCollinearSegments(const LineSegment2D& self, const LineSegment2D& other,
                              LineSegment2D* overlap) {
  const Vector2D& A = self.A;
  const Vector2D& B = self.B;
  const Vector2D& C = other.A;
  const Vector2D& D = other.B;
  const Vector2D d1 = B - A;
  const Vector2D d2 = D - C;
  // The shorter segment is measured along the longer one's direction, so its parameters are
  // fractions of the longer and 0..1 means inside it. Example: self (0,0)->(10,0) and other
  // (8,0)->(12,0) give p0 = 0.8 and p1 = 1.2.
  const bool otherShorter = d2.Length() < d1.Length();
  // sameWay decides which end of the longer segment lies towards the shorter one's outer end
  // point.
  const bool sameWay = d1.Dot(d2) > 0.0f;

  float p0, p1;  // first and second end point of the shorter segment
  if (otherShorter) {
    p0 = Internal::ParameterOnAxis(C, A, d1);
    p1 = Internal::ParameterOnAxis(D, A, d1);
  } else {
    p0 = Internal::ParameterOnAxis(A, C, d2);
    p1 = Internal::ParameterOnAxis(B, C, d2);
  }
  const bool in0 = InUnit(p0);
  const bool in1 = InUnit(p1);
  // The shorter segment cannot cover the longer one, so with neither of its end points inside
  // there is no common part.
  if (!in0 && !in1) return CLASSIFY_COLLINEAR_APART;

  if (overlap) {
    // In the example above, in0 holds, in1 does not and sameWay is true, so the overlap is C -> B,
    // (8,0)->(10,0).
    if (in0 && in1) {
      *overlap = otherShorter ? other : self;
    } else if (otherShorter) {
      // The overlap runs from the inner end point to this segment's end
      // that lies towards the outer one.
      *overlap = in0 ? LineSegment2D(C, sameWay ? B : A) : LineSegment2D(D, sameWay ? A : B);
    } else {
      *overlap = in0 ? LineSegment2D(A, sameWay ? D : C) : LineSegment2D(B, sameWay ? C : D);
    }
  }
  return CLASSIFY_COLLINEAR;
}

}  // namespace

void LineSegment2D::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, kScriptClassName);
}

int LineSegment2D::ClassifyToLineSegment(const LineSegment2D& other, Vector2D& point,
                                         LineSegment2D& overlap) const {
  const Vector2D d1 = B - A;
  const Vector2D d2 = other.B - other.A;
  float t, s;
  if (Internal::CrossCarriers(A, d1, other.A, d2, t, s)) {
    // Both parameters must lie in the closed unit interval; a crossing beyond either segment's
    // ends is none.
    if (!InUnit(t) || !InUnit(s)) return CLASSIFY_NONE;
    point = A + d1 * t;
    return CLASSIFY_CROSS;
  }
  // Unlike every other test, collinearity here has a tolerance of 1 on an
  // unnormalised cross product, so it widens with the segment's length.
  const float k = CrossVector2D(other.A - A, d1);
  // Example: d1 = (10,0) and other.A = (0,0.05) give |k| = 0.5, which is still treated as
  // collinear.
  if (k < -1.0f || k > 1.0f) return CLASSIFY_PARALLEL;
  // The overlap is passed by address so the helper writes it; point is left as it was.
  return ClassifyCollinearSegments(*this, other, &overlap);
}

int ClassifyLineSegments(const LineSegment2D& a, const LineSegment2D& b) {
  const Vector2D d1 = a.B - a.A;
  const Vector2D d2 = b.B - b.A;
  float t, s;
  if (Internal::CrossCarriers(a.A, d1, b.A, d2, t, s))
    return (t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f) ? CLASSIFY_CROSS : CLASSIFY_NONE;
  // Unlike the member test, collinearity here requires an exact zero.
  if (CrossVector2D(b.A - a.A, d1) != 0.0f) return CLASSIFY_PARALLEL;
  return ClassifyCollinearSegments(a, b, nullptr);
}

int LineSegment2D::ClassifyToRay(const Ray2D& ray, Vector2D& point,
                                 LineSegment2D& overlap) const {
  return ClassifySegmentToRay(A, B, ray.origin, ray.direction, point, &overlap);
}

int ClassifySegmentToRay(const Vector2D& A, const Vector2D& B, const Vector2D& O, const Vector2D& r, Vector2D& point,
                         LineSegment2D* overlap) {
  const Vector2D d1 = B - A;
  float t, s;
  // t is the parameter on the segment and s the parameter on the ray.
  if (Internal::CrossCarriers(A, d1, O, r, t, s)) {
    if (!InUnit(t) || s < 0.0f) return CLASSIFY_NONE;
    point = A + d1 * t;
    return CLASSIFY_CROSS;
  }
  if (CrossVector2D(O - A, d1) != 0.0f) return CLASSIFY_PARALLEL;

  // Collinear: where A and B lie along the ray.
  const float lA = Internal::ParameterOnAxis(A, O, r);
  // lA and lB are measured in units of r, so a positive value lies ahead of the origin.
  const float lB = Internal::ParameterOnAxis(B, O, r);
  // If A lies ahead of the origin, the overlap runs from A to B when B is not behind the origin,
  // else from A back to O. Example: O (0,0), r (1,0), A (3,0) and B (-2,0) give lA = 3 and lB =
  // -2, so the overlap is A -> O.
  if (lA > 0.0f) {
    if (overlap) *overlap = LineSegment2D(A, lB >= 0.0f ? B : O);
    return CLASSIFY_COLLINEAR;
  }
  if (lB > 0.0f) {
    // Only B lies ahead, so the common part runs from B back to the origin.
    if (overlap) *overlap = LineSegment2D(B, O);
    return CLASSIFY_COLLINEAR;
  }
  // Both behind or at the origin: only an end point at the origin touches.
  if (lA == 0.0f) {
    point = A;
    return CLASSIFY_CROSS;
  }
  if (lB == 0.0f) {
    point = B;
    return CLASSIFY_CROSS;
  }
  // Both end points lie strictly behind the origin.
  return CLASSIFY_COLLINEAR_APART;
}

int LineSegment2D::ClassifyToLine(const Line2D& line, Vector2D& point) const {
  const Vector2D d1 = B - A;
  float t, s;
  if (Internal::CrossCarriers(A, d1, line.point, line.direction, t, s)) {
    // A line accepts any parameter, so only the segment's t is checked.
    if (!InUnit(t)) return CLASSIFY_NONE;
    point = A + d1 * t;
    return CLASSIFY_CROSS;
  }
  return CrossVector2D(line.point - A, d1) == 0.0f ? CLASSIFY_COLLINEAR : CLASSIFY_PARALLEL;
}

int LineSegment2D::ClassifyToCircle(const Circle2D& circle, Vector2D* points) const {
  // The direction B - A is not normalised, so carrier parameters 0..1 span exactly A to B.
  return Internal::ClassifyCarrierToCircle(Carrier::Segment, A, B - A, circle.centre,
                                           circle.radius, points);
}

bool LineSegment2D::Tangent(const Circle2D& circle, Vector2D& point) const {
  return Internal::CarrierTangent(Carrier::Segment, A, B - A, circle.centre, circle.radius,
                                  point);
}

bool LineSegment2D::Perpendicular(const LineSegment2D& other) const {
  const float dot = (B - A).Dot(other.B - other.A);
  return dot >= -kParallelEpsilon && dot <= kParallelEpsilon;
}

bool LineSegment2D::Parallel(const LineSegment2D& other) const {
  const float cross = CrossVector2D(B - A, other.B - other.A);
  return cross >= -kParallelEpsilon && cross <= kParallelEpsilon;
}

bool LineSegment2D::Alligned(const LineSegment2D& other) const {
  // Parallel is tested within the tolerance, then other.A must lie exactly on this segment's line.
  return Parallel(other) && CrossVector2D(other.A - A, B - A) == 0.0f;
}

float LineSegment2D::AngleBetween(const LineSegment2D& other) const {
  Vector2D u = B - A;
  Vector2D v = other.B - other.A;
  // Both directions are made unit length before the arc cosine; the result stays in radians.
  u.Normalize();
  v.Normalize();
  return Internal::AngleBetweenDirections(u, v);
}

void LineSegment2D::Save(Core::File& file) const {
  const float f[4] = {A.x, A.y, B.x, B.y};
  // The order is A.x, A.y, B.x, B.y, the same order Load reads back.
  file.WriteFloats(f, 4);
}

void LineSegment2D::Load(Core::File& file) {
  float f[4];
  // On a failed read, A and B keep their previous values.
  if (!file.ReadFloats(f, 4)) return;
  A.Set(f[0], f[1]);
  B.Set(f[2], f[3]);
}

}  // namespace Math
