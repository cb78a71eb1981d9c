// 2D geometry classification: result codes and the points and overlaps they
// write, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "core/Core_File.h"
#include "math/Math_Circle2D.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_Line2D.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Ray2D.h"

using Math::Circle2D;
using Math::Line2D;
using Math::LineSegment2D;
using Math::Ray2D;
using Math::Vector2D;

namespace {

// Absolute tolerance per coordinate for Near; the expected values are small round numbers, so 1e-4
// only absorbs float rounding.
constexpr float kEps = 1e-4f;
// Output points are preset to this value so a test can tell whether a method wrote to them.
const Vector2D kUntouched(-999.0f, -999.0f);

::testing::AssertionResult Near(const Vector2D& got, const Vector2D& want) {
  // Both coordinates must be within kEps; on failure the message prints both points.
  if (std::fabs(got.x - want.x) <= kEps && std::fabs(got.y - want.y) <= kEps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ") != (" << want.x
                                       << ", " << want.y << ")";
}

// A segment equal to `want` with the same end order.
::testing::AssertionResult Near(const LineSegment2D& got, const LineSegment2D& want) {
  // Ends are compared A with A and B with B, so a reversed segment fails; the message names the
  // end that differs.
  auto a = Near(got.A, want.A);
  if (!a) return a << " at A";
  auto b = Near(got.B, want.B);
  if (!b) return b << " at B";
  return ::testing::AssertionSuccess();
}

// Builds a segment from four coordinates.
LineSegment2D Seg(float ax, float ay, float bx, float by) {
  return LineSegment2D(Vector2D(ax, ay), Vector2D(bx, by));
}

}  // namespace

// ---------------------------------------------------------------- segments

struct SegSegCase {
  const char* name;
  // The segment tested against the fixed self.
  LineSegment2D other;
  // Code expected from ClassifyToLineSegment.
  int code;
  Vector2D point;         // for 0
  LineSegment2D overlap;  // for 19
  // Equals code in every case but the near-collinear one, where the loose check gives 19 and
  // ClassifyLineSegments gives 20.
  int exactCode;          // ClassifyLineSegments
};

TEST(LineSegment2D, ClassifyToLineSegment) {
  // Self runs along the x axis from 0 to 10, and every case's expected values are read against it.
  const LineSegment2D self = Seg(0, 0, 10, 0);
  const SegSegCase cases[] = {
      {"crossing", Seg(5, -5, 5, 5), 0, {5, 0}, {}, 0},
      {"end touches end", Seg(10, 0, 10, 5), 0, {10, 0}, {}, 0},
      {"misses", Seg(5, 1, 5, 5), 1, {}, {}, 1},
      {"parallel", Seg(0, 1, 10, 1), 20, {}, {}, 20},
      {"parallel, k = -5", Seg(0, 0.5f, 20, 0.5f), 20, {}, {}, 20},
      {"inside", Seg(2, 0, 4, 0), 19, {}, Seg(2, 0, 4, 0), 19},
      {"overlaps the end", Seg(8, 0, 15, 0), 19, {}, Seg(8, 0, 10, 0), 19},
      {"overlaps the end, reversed", Seg(15, 0, 8, 0), 19, {}, Seg(8, 0, 10, 0), 19},
      {"overlaps the start, reversed", Seg(2, 0, -3, 0), 19, {}, Seg(2, 0, 0, 0), 19},
      {"apart", Seg(12, 0, 15, 0), 21, {}, {}, 21},
      // Within the loose collinearity bound of 1: counts as overlapping.
      {"near-collinear, k = -0.5", Seg(3, 0.05f, 4, 0.05f), 19, {}, Seg(3, 0.05f, 4, 0.05f), 20},
      {"other covers this", Seg(-5, 0, 20, 0), 19, {}, Seg(0, 0, 10, 0), 19},
  };
  for (const SegSegCase& c : cases) {
    SCOPED_TRACE(c.name);
    Vector2D point = kUntouched;
    // The overlap is preset to an all -999 segment so that a missing write fails Near.
    LineSegment2D overlap = Seg(-999, -999, -999, -999);
    EXPECT_EQ(c.code, self.ClassifyToLineSegment(c.other, point, overlap));
    // ClassifyLineSegments writes no outputs and is checked against exactCode in every case.
    EXPECT_EQ(c.exactCode, Math::ClassifyLineSegments(self, c.other));
    // Points and overlaps are checked only for the codes that write them.
    if (c.code == 0) { EXPECT_TRUE(Near(point, c.point)); }
    if (c.code == 19) { EXPECT_TRUE(Near(overlap, c.overlap)); }
  }
}

// Self is the shorter segment here, and only one of its ends lies inside the longer one.
TEST(LineSegment2D, CollinearOverlapWhenThisIsTheShorter) {
  const LineSegment2D longer = Seg(0, 0, 10, 0);
  struct Case {
    LineSegment2D self, other;
    LineSegment2D overlap;
  } cases[] = {
      {Seg(8, 0, 15, 0), longer, Seg(8, 0, 10, 0)},          // A inside, same way: (A, D)
      {Seg(3, 0, -5, 0), longer, Seg(3, 0, 0, 0)},           // A inside, opposite: (A, C)
      {Seg(-5, 0, 3, 0), longer, Seg(3, 0, 0, 0)},           // B inside, same way: (B, C)
      {Seg(15, 0, 7, 0), longer, Seg(7, 0, 10, 0)},          // B inside, opposite: (B, D)
      {Seg(0, 2, 0, 12), Seg(0, 0, 0, 20), Seg(0, 2, 0, 12)},  // vertical: read along y
  };
  for (const Case& c : cases) {
    Vector2D point;
    LineSegment2D overlap;
    // Every case is a partial collinear overlap, so the code is 19 throughout.
    EXPECT_EQ(19, c.self.ClassifyToLineSegment(c.other, point, overlap));
    EXPECT_TRUE(Near(overlap, c.overlap));
  }
}

TEST(LineSegment2D, ClassifyToRay) {
  // In these cases, a ray starting on the segment gives an overlap from the end it covers to its
  // origin, e.g. (10, 0) to (5, 0) going forward. A ray starting exactly at an end and heading
  // away gives one point at that end.
  const LineSegment2D self = Seg(0, 0, 10, 0);
  struct Case {
    const char* name;
    Ray2D ray;
    int code;
    Vector2D point;
    LineSegment2D overlap;
  } cases[] = {
      {"crossing", Ray2D({5, -5}, {0, 1}), 0, {5, 0}, {}},
      {"points away", Ray2D({5, 5}, {0, 1}), 1, {}, {}},
      {"parallel", Ray2D({0, 1}, {1, 0}), 20, {}, {}},
      {"covers the segment", Ray2D({-5, 0}, {1, 0}), 19, {}, Seg(0, 0, 10, 0)},
      {"starts inside, forward", Ray2D({5, 0}, {1, 0}), 19, {}, Seg(10, 0, 5, 0)},
      {"starts inside, backward", Ray2D({5, 0}, {-1, 0}), 19, {}, Seg(0, 0, 5, 0)},
      {"beyond the end", Ray2D({12, 0}, {1, 0}), 21, {}, {}},
      {"starts at B, away", Ray2D({10, 0}, {1, 0}), 0, {10, 0}, {}},
      {"starts at A, away", Ray2D({0, 0}, {-1, 0}), 0, {0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector2D point = kUntouched;
    LineSegment2D overlap;
    // The overlap is not preset here; its value is checked only for the overlap code.
    EXPECT_EQ(c.code, self.ClassifyToRay(c.ray, point, overlap));
    if (c.code == 0) { EXPECT_TRUE(Near(point, c.point)); }
    if (c.code == 19) { EXPECT_TRUE(Near(overlap, c.overlap)); }
    // The ray's form is the same test.
    Vector2D point2 = kUntouched;
    LineSegment2D overlap2;
    // For the ray's form only the code is compared; its point and overlap are not.
    EXPECT_EQ(c.code, c.ray.ClassifyToLineSegment(self, point2, overlap2));
  }
  // Vertical: the collinear parameters are read along y.
  Vector2D point;
  LineSegment2D overlap;
  // The segment lies on the y axis from 0 to 10, and a ray from (0, -5) heading +y covers all of
  // it.
  EXPECT_EQ(19, Seg(0, 0, 0, 10).ClassifyToRay(Ray2D({0, -5}, {0, 1}), point, overlap));
  EXPECT_TRUE(Near(overlap, Seg(0, 0, 0, 10)));
}

// A line's direction need not be unit or point toward the segment: from (5, 50) with direction (0,
// -3) it still crosses at (5, 0).
TEST(LineSegment2D, ClassifyToLine) {
  const LineSegment2D self = Seg(0, 0, 10, 0);
  struct Case {
    Line2D line;
    int code;
    Vector2D point;
  } cases[] = {
      {Line2D({5, -5}, {0, 1}), 0, {5, 0}},
      {Line2D({5, 50}, {0, -3}), 0, {5, 0}},
      {Line2D({15, -5}, {0, 1}), 1, {}},
      {Line2D({0, 1}, {1, 0}), 20, {}},
      {Line2D({20, 0}, {-3, 0}), 19, {}},
  };
  for (const auto& c : cases) {
    Vector2D point = kUntouched;
    EXPECT_EQ(c.code, self.ClassifyToLine(c.line, point));
    Vector2D point2 = kUntouched;
    // The line's form writes its own point2, which must match the same expected point.
    EXPECT_EQ(c.code, c.line.ClassifyToLineSegment(self, point2));
    if (c.code == 0) {
      EXPECT_TRUE(Near(point, c.point));
      EXPECT_TRUE(Near(point2, c.point));
    } else {
      // Only self's form is checked to leave its point untouched when there is no crossing.
      EXPECT_EQ(kUntouched, point);
    }
  }
}

// ----------------------------------------------------------------- circles

// A carrier against the circle at (0, 0) with radius 5.
struct CarrierCircleCase {
  const char* name;
  // Start of the carrier; for a segment the far end is start + direction.
  Vector2D start;
  // For a segment, the offset to its far end; for a ray or a line, its heading.
  Vector2D direction;
  int code;
  // How many of first and second are checked; for segments and circles, slots past this count must
  // keep the sentinel.
  int pointCount;
  Vector2D first, second;
};

// In "through", the segment from (-10, 0) to (10, 0) meets the radius-5 circle at x = -5 and x =
// 5, and the point nearer the start comes first.
TEST(LineSegment2D, ClassifyToCircle) {
  const Circle2D circle(Vector2D(0, 0), 5);
  const CarrierCircleCase cases[] = {
      {"through", {-10, 0}, {20, 0}, 15, 2, {-5, 0}, {5, 0}},
      {"both ends inside", {-1, 0}, {2, 0}, 1, 0, {}, {}},
      {"inside to outside", {0, 0}, {10, 0}, 14, 1, {5, 0}, {}},
      {"outside to inside", {10, 0}, {-10, 0}, 14, 1, {5, 0}, {}},
      {"tangent", {-10, 5}, {20, 0}, 13, 1, {0, 5}, {}},
      {"tangent point beyond the segment", {6, 5}, {4, 0}, 1, 0, {}, {}},
      {"short of the circle", {-10, 0}, {4, 0}, 1, 0, {}, {}},
      {"misses", {-10, 10}, {20, 0}, 1, 0, {}, {}},
      {"zero length", {1, 1}, {0, 0}, 1, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends are start and start + direction. For example, (6, 5) + (4, 0) gives (10, 5), so the
    // touching point (0, 5) lies outside that segment.
    const LineSegment2D seg(c.start, c.start + c.direction);
    Vector2D points[2] = {kUntouched, kUntouched};
    EXPECT_EQ(c.code, seg.ClassifyToCircle(circle, points));
    if (c.pointCount > 0) { EXPECT_TRUE(Near(points[0], c.first)); }
    if (c.pointCount > 1) { EXPECT_TRUE(Near(points[1], c.second)); }
    // With fewer than two points, the second slot must keep the sentinel.
    if (c.pointCount < 2) { EXPECT_EQ(kUntouched, points[1]); }

    Vector2D viaCircle[2];
    // The circle's form is checked for the same code only; viaCircle is not compared.
    EXPECT_EQ(c.code, circle.ClassifyToLineSegment(seg, viaCircle));
  }
}

// A ray touching the circle ahead of it gets 14, where the segment's tangent case gets 13.
TEST(Ray2D, ClassifyToCircle) {
  const Circle2D circle(Vector2D(0, 0), 5);
  const CarrierCircleCase cases[] = {
      {"from outside through", {-10, 0}, {1, 0}, 15, 2, {-5, 0}, {5, 0}},
      {"from inside", {0, 0}, {1, 0}, 14, 1, {5, 0}, {}},
      {"away from the circle", {-10, 0}, {-1, 0}, 1, 0, {}, {}},
      {"touching ahead counts as one crossing", {-10, 5}, {1, 0}, 14, 1, {0, 5}, {}},
      {"touching behind", {10, 5}, {1, 0}, 1, 0, {}, {}},
      {"zero direction", {0, 0}, {0, 0}, 1, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector2D points[2] = {kUntouched, kUntouched};
    // A zero direction gives no points.
    EXPECT_EQ(c.code, Ray2D(c.start, c.direction).ClassifyToCircle(circle, points));
    if (c.pointCount > 0) { EXPECT_TRUE(Near(points[0], c.first)); }
    if (c.pointCount > 1) { EXPECT_TRUE(Near(points[1], c.second)); }
  }
}

// A line runs both ways, so points behind its start count. The tangent at (5, 0) is found even
// with the non-unit direction (0, 3).
TEST(Line2D, ClassifyToCircle) {
  const Circle2D circle(Vector2D(0, 0), 5);
  const CarrierCircleCase cases[] = {
      {"through the centre", {0, -10}, {0, 1}, 15, 2, {0, -5}, {0, 5}},
      {"points behind the start still count", {0, 10}, {0, 1}, 15, 2, {0, -5}, {0, 5}},
      {"tangent", {5, 0}, {0, 3}, 13, 1, {5, 0}, {}},
      {"misses", {6, 0}, {0, 1}, 1, 0, {}, {}},
      // A line without direction is a point, not a tangent at NaN.
      {"zero direction", {5, 0}, {0, 0}, 1, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector2D points[2] = {kUntouched, kUntouched};
    EXPECT_EQ(c.code, Line2D(c.start, c.direction).ClassifyToCircle(circle, points));
    if (c.pointCount > 0) { EXPECT_TRUE(Near(points[0], c.first)); }
    if (c.pointCount > 1) { EXPECT_TRUE(Near(points[1], c.second)); }
  }
}

// Tangent is true only when the touching point lies within the carrier's own range; behind a
// segment's A or a ray's origin it is false.
TEST(Geometry2D, TangentAcceptsOnlyTheCarriersOwnParameters) {
  const Circle2D circle(Vector2D(0, 0), 5);
  Vector2D p = kUntouched;
  EXPECT_TRUE(Seg(-10, 5, 10, 5).Tangent(circle, p));
  EXPECT_TRUE(Near(p, {0, 5}));
  p = kUntouched;
  EXPECT_FALSE(Seg(6, 5, 10, 5).Tangent(circle, p));  // touching point behind A
  // A false result leaves the output point untouched.
  EXPECT_EQ(kUntouched, p);
  // This segment passes through the circle at two points, so Tangent is false.
  EXPECT_FALSE(Seg(-10, 0, 10, 0).Tangent(circle, p));  // crossing, not touching

  EXPECT_FALSE(Ray2D({6, 5}, {1, 0}).Tangent(circle, p));
  EXPECT_TRUE(Ray2D({-6, 5}, {1, 0}).Tangent(circle, p));
  EXPECT_TRUE(Near(p, {0, 5}));

  p = kUntouched;
  // The touching point (0, 5) fails for the ray from (6, 5) but counts for the line, which runs
  // both ways.
  EXPECT_TRUE(Line2D({6, 5}, {1, 0}).Tangent(circle, p));
  EXPECT_TRUE(Near(p, {0, 5}));
  // Zero direction gives false.
  EXPECT_FALSE(Line2D({6, 5}, {0, 0}).Tangent(circle, p));
}

// In "two crossings" the centres are 8 apart with equal radii of 5, so the points lie at x = 4 and
// y = ±3, since 4² + 3² = 25. The cases fix which of the two comes first.
TEST(Circle2D, ClassifyToCircle) {
  struct Case {
    const char* name;
    // Touching cases: centres 2 apart with radii 1 and 1 touch outside at (1, 0); centres 1 apart
    // with radii 2 and 1 touch inside at (2, 0).
    Circle2D self, other;
    int code;
    int pointCount;
    Vector2D first, second;
  } cases[] = {
      {"other inside this", {{0, 0}, 5}, {{3, 0}, 1}, 26, 0, {}, {}},
      {"this inside other", {{3, 0}, 1}, {{0, 0}, 5}, 3, 0, {}, {}},
      {"apart", {{0, 0}, 1}, {{5, 0}, 1}, 2, 0, {}, {}},
      {"touch from outside", {{0, 0}, 1}, {{2, 0}, 1}, 28, 1, {1, 0}, {}},
      {"touch from inside", {{0, 0}, 2}, {{1, 0}, 1}, 27, 1, {2, 0}, {}},
      {"same circle", {{1, 1}, 2}, {{1, 1}, 2}, 19, 0, {}, {}},
      {"two crossings", {{0, 0}, 5}, {{8, 0}, 5}, 15, 2, {4, 3}, {4, -3}},
      {"two crossings, vertical", {{0, 0}, 5}, {{0, 8}, 5}, 15, 2, {-3, 4}, {3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector2D points[2] = {kUntouched, kUntouched};
    EXPECT_EQ(c.code, c.self.ClassifyToCircle(c.other, points));
    if (c.pointCount > 0) { EXPECT_TRUE(Near(points[0], c.first)); }
    if (c.pointCount > 1) { EXPECT_TRUE(Near(points[1], c.second)); }
    // When no point is expected, the first slot must keep the sentinel.
    if (c.pointCount == 0) { EXPECT_EQ(kUntouched, points[0]); }
  }
}

TEST(Circle2D, NearlyTouchingCirclesGiveFinitePoints) {
  // d^2 falls just short of (r1 + r2)^2, and r1^2 - x^2 rounds below 0:
  // the two points coincide at the touching point instead of being NaN.
  const Circle2D a(Vector2D(1.20000005f, 1.5f), 0.564999998f);
  const Circle2D b(Vector2D(-0.304392815f, 1.45725262f), 0.940000057f);
  Vector2D points[2];
  ASSERT_EQ(15, a.ClassifyToCircle(b, points));
  // The expected point is a's centre moved by a's radius toward b's centre; both outputs must land
  // there.
  const Vector2D u = Math::NormalizeVector2D(b.centre - a.centre);
  const Vector2D touching = a.centre + u * a.radius;
  EXPECT_TRUE(Near(points[0], touching));
  EXPECT_TRUE(Near(points[1], touching));
}

// The three points lie outside, inside and exactly on the radius-5 circle (3² + 4² = 25), and each
// gives its own code.
TEST(Vector2D, ClassifyToCircle) {
  const Circle2D circle(Vector2D(0, 0), 5);
  EXPECT_EQ(2, Vector2D(6, 0).ClassifyToCircle(circle));
  EXPECT_EQ(3, Vector2D(1, 1).ClassifyToCircle(circle));
  EXPECT_EQ(0, Vector2D(3, 4).ClassifyToCircle(circle));
}

// -------------------------------------------------------------- rays, lines

TEST(Ray2D, ClassifyToRay) {
  struct Case {
    const char* name;
    Ray2D self, other;
    int code;
    Vector2D point;
    LineSegment2D segment;  // 22
    bool outRayIsSelf;      // 23
  } cases[] = {
      {"crossing", Ray2D({0, 0}, {1, 0}), Ray2D({5, -5}, {0, 1}), 0, {5, 0}, {}, false},
      {"other points away", Ray2D({0, 0}, {1, 0}), Ray2D({5, 5}, {0, 1}), 1, {}, {}, false},
      {"this points away", Ray2D({0, 0}, {-1, 0}), Ray2D({5, -5}, {0, 1}), 1, {}, {}, false},
      {"parallel", Ray2D({0, 0}, {1, 0}), Ray2D({0, 1}, {1, 0}), 20, {}, {}, false},
      {"facing each other", Ray2D({0, 0}, {1, 0}), Ray2D({10, 0}, {-1, 0}), 22, {},
       Seg(0, 0, 10, 0), false},
      {"same way, other ahead", Ray2D({0, 0}, {1, 0}), Ray2D({10, 0}, {2, 0}), 23, {}, {}, false},
      {"same way, this ahead", Ray2D({10, 0}, {1, 0}), Ray2D({0, 0}, {2, 0}), 23, {}, {}, true},
      {"pointing apart", Ray2D({0, 0}, {-1, 0}), Ray2D({10, 0}, {1, 0}), 21, {}, {}, false},
      {"back to back at one origin", Ray2D({0, 0}, {-1, 0}), Ray2D({0, 0}, {1, 0}), 0, {0, 0},
       {}, false},
      {"vertical, facing", Ray2D({0, 0}, {0, 1}), Ray2D({0, 10}, {0, -1}), 22, {},
       Seg(0, 0, 0, 10), false},
  };
  // Rays that share an origin and point apart meet at that origin with code 0, not as an overlap.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector2D point = kUntouched;
    LineSegment2D segment;
    // The sentinel origin with zero direction makes the exact comparison below fail if the method
    // does not write the ray.
    Ray2D outRay({-999, -999}, {0, 0});
    EXPECT_EQ(c.code, c.self.ClassifyToRay(c.other, point, segment, outRay));
    if (c.code == 0) { EXPECT_TRUE(Near(point, c.point)); }
    if (c.code == 22) { EXPECT_TRUE(Near(segment, c.segment)); }
    if (c.code == 23) {
      // The expected out ray is whichever input lies ahead, self or other, and its origin and
      // direction are compared exactly.
      const Ray2D& want = c.outRayIsSelf ? c.self : c.other;
      EXPECT_EQ(want.origin, outRay.origin);
      EXPECT_EQ(want.direction, outRay.direction);
    }
  }
}

// Lines and rays are classified both ways round; the ray's form must give the same code and point
// as the line's.
TEST(Line2D, ClassifyToLineAndRay) {
  const Line2D self({0, 0}, {1, 0});
  Vector2D p = kUntouched;
  EXPECT_EQ(0, self.ClassifyToLine(Line2D({5, 5}, {0, 2}), p));
  EXPECT_TRUE(Near(p, {5, 0}));
  EXPECT_EQ(20, self.ClassifyToLine(Line2D({0, 1}, {2, 0}), p));
  EXPECT_EQ(19, self.ClassifyToLine(Line2D({7, 0}, {-1, 0}), p));

  struct Case {
    Ray2D ray;
    int code;
    Vector2D point;
  } cases[] = {
      {Ray2D({5, 5}, {0, 1}), 1, {}},
      {Ray2D({5, 5}, {0, -1}), 0, {5, 0}},
      {Ray2D({3, 0}, {1, 0}), 19, {}},
      {Ray2D({0, 1}, {1, 0}), 20, {}},
  };
  // A ray from (5, 5) heading +y points away from the x axis and misses it; heading -y, it meets
  // the axis at (5, 0).
  for (const auto& c : cases) {
    Vector2D a = kUntouched, b = kUntouched;
    EXPECT_EQ(c.code, self.ClassifyToRay(c.ray, a));
    EXPECT_EQ(c.code, c.ray.ClassifyToLine(self, b));
    if (c.code == 0) {
      EXPECT_TRUE(Near(a, c.point));
      EXPECT_TRUE(Near(b, c.point));
    }
  }
}

// ---------------------------------------------------------- angles, tests

TEST(Geometry2D, PerpendicularParallelAlligned) {
  // Alligned needs the same line, not just the same direction: (20, 0)-(30, 0) lies on the x axis,
  // while (0, 1)-(10, 1) is parallel but off it.
  const LineSegment2D s = Seg(0, 0, 10, 0);
  EXPECT_TRUE(s.Perpendicular(Seg(3, 3, 3, 8)));
  EXPECT_FALSE(s.Perpendicular(Seg(0, 0, 1, 1)));
  EXPECT_TRUE(s.Parallel(Seg(0, 1, -4, 1)));
  EXPECT_FALSE(s.Parallel(Seg(0, 0, 10, 0.001f)));  // unnormalised: cross = 0.01
  EXPECT_TRUE(s.Alligned(Seg(20, 0, 30, 0)));
  EXPECT_FALSE(s.Alligned(Seg(0, 1, 10, 1)));
  EXPECT_FALSE(s.Alligned(Seg(0, 0, 0, 1)));

  // Directions need not be unit: (0, 3) still counts as perpendicular to (1, 0), and (-2, 0) as
  // parallel to it.
  EXPECT_TRUE(Ray2D({0, 0}, {1, 0}).Perpendicular(Ray2D({5, 5}, {0, 3})));
  EXPECT_TRUE(Ray2D({0, 0}, {1, 0}).Parallel(Ray2D({5, 5}, {-2, 0})));
  // (1, 1) and (-1, 1) have a dot product of 0, so they are perpendicular, and a cross product of
  // 2, so they are not parallel.
  EXPECT_TRUE(Line2D({0, 0}, {1, 1}).Perpendicular(Line2D({5, 5}, {-1, 1})));
  EXPECT_FALSE(Line2D({0, 0}, {1, 1}).Parallel(Line2D({5, 5}, {-1, 1})));
}

TEST(Geometry2D, AngleBetween) {
  // The segment's angle is in radians, the ray's and the line's in degrees.
  EXPECT_NEAR(1.5708f, Seg(0, 0, 10, 0).AngleBetween(Seg(0, 0, 0, 3)), 1e-4f);
  EXPECT_NEAR(90.0f, Ray2D({0, 0}, {1, 0}).AngleBetween(Ray2D({0, 0}, {0, 3})), 1e-3f);
  // Opposite directions give 180 degrees, so the angle is not folded into the range 0 to 90.
  EXPECT_NEAR(180.0f, Line2D({0, 0}, {2, 0}).AngleBetween(Line2D({0, 0}, {-1, 0})), 1e-3f);
  // (4, 4) is 45 degrees from (1, 0) whatever its length.
  EXPECT_NEAR(45.0f, Ray2D({0, 0}, {1, 0}).AngleBetween(Ray2D({0, 0}, {4, 4})), 1e-3f);

  // Parallel directions whose unit vectors' dot rounds past 1: 0, not NaN.
  const Vector2D d(0.37f, 0.11f);
  // d * 3.1 has the same direction as d.
  EXPECT_FLOAT_EQ(0.0f, Ray2D({0, 0}, d).AngleBetween(Ray2D({0, 0}, d * 3.1f)));
  EXPECT_FLOAT_EQ(0.0f, Seg(0, 0, d.x, d.y).AngleBetween(LineSegment2D({}, d * 3.1f)));
}

// ------------------------------------------------------------------ script

TEST(Geometry2D, PushToScriptWrapsTheObjectWithItsClassMetatable) {
  // A bare state without libraries is enough, because only metatables and userdata are used.
  lua_State* L = luaL_newstate();
  ASSERT_NE(nullptr, L);
  LineSegment2D segment;
  Circle2D circle;
  Ray2D ray;
  Line2D line;
  // Each case pairs a class name with a type-erased object and a captureless lambda that casts it
  // back and pushes it, so one loop covers all four classes.
  struct Case {
    const char* name;
    void* object;
    void (*push)(void*, lua_State*);
  } cases[] = {
      {"LineSegment2D", &segment,
       [](void* o, lua_State* s) { static_cast<LineSegment2D*>(o)->PushToScript(s); }},
      {"Circle2D", &circle, [](void* o, lua_State* s) { static_cast<Circle2D*>(o)->PushToScript(s); }},
      {"Ray2D", &ray, [](void* o, lua_State* s) { static_cast<Ray2D*>(o)->PushToScript(s); }},
      {"Line2D", &line, [](void* o, lua_State* s) { static_cast<Line2D*>(o)->PushToScript(s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The class metatable is registered before the push; luaL_newmetatable leaves it on the stack,
    // hence the pop.
    luaL_newmetatable(L, c.name);
    lua_pop(L, 1);
    c.push(c.object, L);
    // The push adds exactly one value.
    ASSERT_EQ(1, lua_gettop(L));
    ASSERT_TRUE(lua_isuserdata(L, -1));
    // The userdata block holds the object's address, so the script refers to this C++ object
    // rather than a copy.
    EXPECT_EQ(c.object, *static_cast<void**>(lua_touserdata(L, -1)));
    // lua_getmetatable pushes the userdata's metatable and luaL_getmetatable pushes the registered
    // one; lua_rawequal requires them to be the same table.
    ASSERT_TRUE(lua_getmetatable(L, -1));
    luaL_getmetatable(L, c.name);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    // Empties the stack so the next case's count starts from 0.
    lua_settop(L, 0);
  }
  // Pushing does not attach the state to the object: GetScript is still null afterwards.
  EXPECT_EQ(nullptr, circle.GetScript());
  lua_close(L);
}

// ----------------------------------------------------------------- streams

TEST(Geometry2D, SegmentsAndCirclesStreamTheirFloats) {
  // Both shapes write into one in-memory file, segment first.
  Core::MemoryFile out;
  Seg(1, 2, 3, 4).Save(out);
  Circle2D(Vector2D(-1, 0.5f), 2).Save(out);
  // 16 bytes for the segment's four floats and 12 for the circle's three, with nothing between or
  // around them.
  ASSERT_EQ(16 + 12, out.GetSize());
  const uint8_t bytes[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,   // A
                           0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40,   // B
                           0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F,   // centre
                           0x00, 0x00, 0x00, 0x40};                          // radius
  // The table fixes the exact byte layout, 4 bytes per float, in the order the comments name.
  EXPECT_EQ(0, std::memcmp(bytes, out.GetData(), sizeof(bytes)));

  // Reads the same bytes back in the order they were saved: segment first, then circle.
  Core::MemoryFile in(out.GetData(), out.GetSize());
  LineSegment2D segment;
  Circle2D circle;
  segment.Load(in);
  circle.Load(in);
  // Both records are read in full, so the stream stays good.
  ASSERT_TRUE(in.Good());
  EXPECT_EQ(Vector2D(1, 2), segment.A);
  EXPECT_EQ(Vector2D(3, 4), segment.B);
  EXPECT_EQ(Vector2D(-1, 0.5f), circle.centre);
  EXPECT_EQ(2.0f, circle.radius);

  // Short records fail the stream and leave the shapes as they were.
  Core::MemoryFile shortSegment(out.GetData(), 15);
  LineSegment2D keptSegment = Seg(9, 9, 9, 9);
  keptSegment.Load(shortSegment);
  EXPECT_TRUE(shortSegment.IsFailed());
  // The failed load leaves A as it was.
  EXPECT_EQ(Vector2D(9, 9), keptSegment.A);
  // The circle record starts at offset 16, and 11 bytes is one short of its 12.
  Core::MemoryFile shortCircle(out.GetData() + 16, 11);
  Circle2D keptCircle;
  keptCircle.Load(shortCircle);
  EXPECT_TRUE(shortCircle.IsFailed());
  // The default circle, centre (0, 0) and radius 1, is unchanged after the failed load.
  EXPECT_EQ(Vector2D(0, 0), keptCircle.centre);
  EXPECT_EQ(1.0f, keptCircle.radius);
}
