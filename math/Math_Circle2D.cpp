/*
 * Classifies a circle against another circle and fills in the meeting points. The segment test is
 * handed to LineSegment2D, which owns the line-against-circle maths. Circles also push themselves
 * to scripts and save or load as three floats.
 */
#include "math/Math_Circle2D.h"

#include <cmath>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_LineSegment2D.h"

namespace Math {

void Circle2D::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, kScriptClassName);
}

int Circle2D::ClassifyToCircle(const Circle2D& other, Vector2D* points) const {
  const Vector2D& c1 = centre;
  const Vector2D& c2 = other.centre;
  const float r1 = radius;
  const float r2 = other.radius;
  const Vector2D between = c2 - c1;
  const float dSq = between.Dot(between);
  const float d = std::sqrt(dSq);

  // Containment is checked before sameness. For r1 = 5, r2 = 1 and d = 2, 1 + 2 < 5, so this
  // returns CLASSIFY_CONTAINS.
  if (r2 + d < r1) return CLASSIFY_CONTAINS;
  if (d + r1 < r2) return CLASSIFY_INSIDE;
  if (c1 == c2 && r1 == r2) return CLASSIFY_COLLINEAR;

  // x: distance from c1 along u to the chord through the meeting points.
  const Vector2D u = between / d;
  // For c1 (0,0), c2 (6,0) and r1 = r2 = 5: x = (36 + 25 - 25) / 12 = 3, h = sqrt(25 - 9) = 4, and
  // the points are (3, 4) and (3, -4).
  const float x = (dSq + r1 * r1 - r2 * r2) / (2.0f * d);
  const float diff = r1 - r2;
  // Touching is detected by exact float equality of squared distances, so nearly touching circles
  // fall through to the two-point case.
  if (dSq == diff * diff) {
    points[0] = c1 + u * x;
    return CLASSIFY_TOUCH_INSIDE;
  }
  const float sum = r1 + r2;
  if (dSq > sum * sum) return CLASSIFY_OUTSIDE;
  if (dSq == sum * sum) {
    points[0] = c1 + u * x;
    return CLASSIFY_TOUCH_OUTSIDE;
  }

  // Near-touching circles can round r1^2 - x^2 just below 0; the points
  // then coincide instead of becoming NaN.
  const float hSq = r1 * r1 - x * x;
  const float h = hSq > 0.0f ? std::sqrt(hSq) : 0.0f;
  const Vector2D n = NormalizeVector2D(Vector2D(-between.y, between.x));
  points[0] = c1 + u * x + n * h;
  points[1] = c1 + u * x - n * h;
  return CLASSIFY_TWO_POINTS;
}

int Circle2D::ClassifyToLineSegment(const LineSegment2D& segment, Vector2D* points) const {
  return segment.ClassifyToCircle(*this, points);
}

void Circle2D::Save(Core::File& file) const {
  const float f[3] = {centre.x, centre.y, radius};
  file.WriteFloats(f, 3);
}

void Circle2D::Load(Core::File& file) {
  float f[3];
  // If the read fails, the circle keeps its previous centre and radius.
  if (!file.ReadFloats(f, 3)) return;
  centre.Set(f[0], f[1]);
  radius = f[2];
}

}  // namespace Math
