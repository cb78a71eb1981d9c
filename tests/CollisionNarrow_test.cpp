// Collision narrow phase and tile maps: the stepped sweeps against static
// shapes, resting objects and moving objects, the single-shot tests, and
// tile maps (text file, snapshot, animation, cell queries, collision test).
// Expected contact times, points, normals and depths are worked out by hand
// in the comments beside each case (y up, normals from the partner towards
// the tested object).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collision/Collision_Engine.h"
#include "collision/Collision_NarrowPhase.h"
#include "core/Core_File.h"
#include "tests/CollisionScenes.h"

namespace {

using namespace Collision2D;
using CollisionScenes::CircleShape;
using CollisionScenes::MakeObject;
using CollisionScenes::MakeRectangleActor;
using CollisionScenes::MakeShapeActor;
using CollisionScenes::MoveObject;
using CollisionScenes::SegmentShape;
using Math::Vector2D;
using Bytes = std::vector<uint8_t>;

constexpr float kTolerance = 1e-4f;

#define EXPECT_POINT(got, ex, ey)           \
  do {                                      \
    EXPECT_NEAR((got).x, (ex), kTolerance); \
    EXPECT_NEAR((got).y, (ey), kTolerance); \
  } while (0)

struct Point {
  float x, y;
};

// Every test starts from the library's start-up values and leaves them so;
// the objects, actors and statics a test makes are freed with it.
class NarrowTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibrary(); }
  void TearDown() override {
    objects_.clear();
    statics_.clear();
    circles_.clear();
    for (CollisionActor* a : actors_) DeleteCollisionActor(a);
    ResetLibrary();
  }
  static void ResetLibrary() {
    CollisionEngine().Clear();
    MaximumInterpolationValue = 20;
  }

  CollisionActor* Actor(const std::vector<SegmentShape>& segments, const std::vector<CircleShape>& circles = {},
                        const std::vector<Vector2D>& hotSpots = {}) {
    actors_.push_back(MakeShapeActor(KelRect(2, -2, 2, -2), segments, circles, hotSpots));
    return actors_.back();
  }
  // A square of half-side h around the origin, its four sides ids 1 to 4.
  CollisionActor* Square(float h) {
    return Actor({{{-h, -h}, {h, -h}, 1}, {{h, -h}, {h, h}, 2}, {{h, h}, {-h, h}, 3}, {{-h, h}, {-h, -h}, 4}});
  }
  // Two objects left with the same results and sub-step place, to the bit.
  static void ExpectSameOutcome(const DynamicObject& skipping, const DynamicObject& walking) {
    Core::MemoryFile a, b;
    skipping.results.Save(a);
    walking.results.Save(b);
    ASSERT_EQ(Bytes(a.GetData(), a.GetData() + a.GetSize()), Bytes(b.GetData(), b.GetData() + b.GetSize()));
    ASSERT_EQ(std::memcmp(&skipping.subStepPosition, &walking.subStepPosition, sizeof(Vector2D)), 0);
  }
  // A geometry object (type 1) of the level builders' kind.
  DynamicObject& Object(CollisionActor* actor, float thickness = 4.0f, int32_t slot = 1) {
    objects_.emplace_back(MakeObject(actor, 1));
    DynamicObject& o = *objects_.back();
    o.SetCollisionThickness(thickness);
    o.SetSlotIndex(slot);
    return o;
  }
  StaticCollisionLineSegment& Ground(Vector2D a, Vector2D b, int32_t userId = 77, uint8_t z = 2) {
    statics_.emplace_back(new ("CollisionNarrow_test", __LINE__) StaticCollisionLineSegment());
    StaticCollisionLineSegment& s = *statics_.back();
    s.SetLineSegment(new Math::LineSegment2D(a, b));
    s.SetUserId(userId);
    s.SetZCollision(z);
    s.SetUserData(&s);
    return s;
  }
  StaticCollisionCircle& Disc(Vector2D centre, float radius, int32_t userId = 88, uint8_t z = 2) {
    circles_.emplace_back(new ("CollisionNarrow_test", __LINE__) StaticCollisionCircle());
    StaticCollisionCircle& c = *circles_.back();
    c.SetCircle(new Math::Circle2D(centre, radius));
    c.SetUserId(userId);
    c.SetZCollision(z);
    c.SetUserData(&c);
    return c;
  }

 private:
  std::vector<std::unique_ptr<DynamicObject>> objects_;
  std::vector<std::unique_ptr<StaticCollisionLineSegment>> statics_;
  std::vector<std::unique_ptr<StaticCollisionCircle>> circles_;
  std::vector<CollisionActor*> actors_;
};

// What a test expects of one contact record.
struct Expected {
  int32_t points;  // 0: no record at all
  std::vector<Point> at;
  std::vector<Point> normals;  // one per point, or one for all
  float depth;
  Point position;               // the tested object's position at the contact
  std::vector<int32_t> ownIds;  // per point (segment or circle ids)
};

// No record at all.
const Expected kNone{0, {}, {}, 0, {0, 0}, {}};

// The first entry of a DGEO_C's circle list or segment list.
const ShapeContact_C& FirstEntry(const DGEO_C& g, bool circle) {
  return circle ? static_cast<const ShapeContact_C&>(g.circles[0]) : g.lineSegments[0];
}

void ExpectContact(const ShapeContact_C& r, const Expected& e, bool ownCircle, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_EQ(r.numberOfIntersectedPoints, e.points);
  for (int32_t k = 0; k < e.points; ++k) {
    EXPECT_POINT(r.contactPoint[k], e.at[k].x, e.at[k].y);
    const Point& n = e.normals[e.normals.size() == 1 ? 0 : k];
    EXPECT_POINT(r.normal[k], n.x, n.y);
    if (!e.ownIds.empty()) {
      EXPECT_EQ(ownCircle ? r.myCircleUserId[k] : r.myLineSegmentUserId[k], e.ownIds[k]);
    }
  }
  EXPECT_NEAR(r.penetrationDistance, e.depth, kTolerance);
}

// ---- Stepped tests against static shapes ----

TEST_F(NarrowTest, MovingSegmentsAgainstAStaticSegment) {
  // Static segment (-10, 0) -> (10, 0): its left normal nS = (0, 1).
  struct Case {
    const char* name;
    std::vector<SegmentShape> segments;
    Vector2D from, to;
    int32_t maximumSteps;
    float thickness;
    Expected expected;
  };
  const Case cases[] = {
      // Both end points fall 5 of their 6 onto the line together: one
      // contact of two points at 5/6; depth: (1, 0) against the end (1, -1).
      {"ends cross together, one sub-step",
       {{{1, 0}, {-1, 0}, 7}},
       {0, 5},
       {0, -1},
       1,
       4,
       {2, {{1, 0}, {-1, 0}}, {{0, 1}}, 1, {0, 0}, {7, 7}}},
      {"the same in 6 sub-steps",
       {{{1, 0}, {-1, 0}, 7}},
       {0, 5},
       {0, -1},
       20,
       4,
       {2, {{1, 0}, {-1, 0}}, {{0, 1}}, 1, {0, 0}, {7, 7}}},
      // Defined the other way round its left side faces away from its motion.
      {"left side turned away", {{{-1, 0}, {1, 0}, 7}}, {0, 5}, {0, -1}, 1, 4, kNone},
      // 20 sub-steps of 1: the line is crossed half-way through sub-step 11
      // (t = 0.525), where the object stands at (0, 0).
      {"passing through is caught where it crosses",
       {{{1, 0}, {-1, 0}, 7}},
       {0, 10.5f},
       {0, -9.5f},
       20,
       4,
       {2, {{1, 0}, {-1, 0}}, {{0, 1}}, 9.5f, {0, 0}, {7, 7}}},
      // The ends reach the line after 3.0000 and 3.0004 of 4: simultaneous.
      {"ends 0.0004 apart are one contact",
       {{{1, 0}, {-1, 0.0004f}, 7}},
       {0, 3},
       {0, -1},
       1,
       4,
       {2, {{1, 0}, {-1, 0}}, {{0, 1}}, 1, {0, 0}, {7, 7}}},
      // After 3.0 and 3.001: the nearer end alone.
      {"ends 0.001 apart: the nearer one",
       {{{1, 0}, {-1, 0.001f}, 7}},
       {0, 3},
       {0, -1},
       1,
       4,
       {1, {{1, 0}}, {{0, 1}}, 1, {0, 0}, {7}}},
      // Already 3 behind the line: an overlap at time 0 when the thickness
      // is 3 (equality counts here), none with 2. Depth: (-1, 0) against
      // the end (-1, -4).
      {"overlap of 3 with thickness 3",
       {{{1, 0}, {-1, 0}, 7}},
       {0, -3},
       {0, -4},
       20,
       3,
       {2, {{1, 0}, {-1, 0}}, {{0, 1}}, 4, {0, -3}, {7, 7}}},
      {"overlap of 3 with thickness 2", {{{1, 0}, {-1, 0}, 7}}, {0, -3}, {0, -4}, 20, 2, kNone},
      // End point A slides along the line from (0, 0) to (1, 0): touching
      // during the whole sub-step, reported at its place at t1.
      {"sliding along the line",
       {{{0, 0}, {0, -2}, 7}},
       {0, 0},
       {1, 0},
       20,
       0,
       {1, {{1, 0}}, {{0, 1}}, 0, {1, 0}, {7}}},
      // Segment 1 would cross at 3/4, segment 2 earlier at 1/4: only the
      // earlier contact stays. Depth: (4, 0) against (4, -3).
      {"an earlier contact replaces a later one",
       {{{1, -1}, {-1, -1}, 1}, {{4, -3}, {2, -3}, 2}},
       {0, 4},
       {0, 0},
       1,
       0,
       {2, {{4, 0}, {2, 0}}, {{0, 1}}, 3, {0, 3}, {2, 2}}},
      {"a later contact after an earlier one is dropped",
       {{{4, -3}, {2, -3}, 2}, {{1, -1}, {-1, -1}, 1}},
       {0, 4},
       {0, 0},
       1,
       0,
       {2, {{4, 0}, {2, 0}}, {{0, 1}}, 3, {0, 3}, {2, 2}}},
      // Three segments at the same time: 6 points; the third pair lands on
      // the last two places.
      {"equal times share one record of at most 4 points",
       {{{1, -1}, {-1, -1}, 1}, {{4, -1}, {2, -1}, 2}, {{7, -1}, {5, -1}, 3}},
       {0, 4},
       {0, 0},
       1,
       0,
       {4, {{1, 0}, {-1, 0}, {7, 0}, {5, 0}}, {{0, 1}}, 1, {0, 1}, {1, 1, 3, 3}}},
  };
  for (const Case& c : cases) {
    MaximumInterpolationValue = c.maximumSteps;
    DynamicObject& o = Object(Actor(c.segments), c.thickness);
    StaticCollisionLineSegment& ground = Ground({-10, 0}, {10, 0});
    MoveObject(o, c.from, c.to);
    o.TestMovingAgainstStaticSegment(&ground, 3);
    const CollisionResults& r = o.results;
    ASSERT_EQ(r.currentLineSegmentsNumber, c.expected.points ? 1 : 0) << c.name;
    if (!c.expected.points) continue;
    const LNS_C& record = r.lineSegments[0];
    ExpectContact(record, c.expected, false, c.name);
    EXPECT_POINT(record.contactPosition, c.expected.position.x, c.expected.position.y);
    EXPECT_EQ(record.id, static_cast<int32_t>(MakeCollisionHandle(ground.GetId() + 3535, 3, 2))) << c.name;
    EXPECT_EQ(record.userId, 77) << c.name;
    EXPECT_EQ(record.otherUserData, &ground) << c.name;
  }
}

// A moving object far from a static segment skips the sub-step walk: held
// against the full walk over a spread of boxes (sizes, centres, thickness,
// motion, turn, from touching to well apart) and segments (lengths and
// slopes), the results, the open entry and the sub-step places agree to
// the bit.
TEST_F(NarrowTest, StaticSegmentsOutOfReachGiveWhatTheFullWalkGives) {
  CollisionScenes::Random random(2026);
  int found = 0, none = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    MaximumInterpolationValue = 20;
    const float h = random.Range(1.0f, 12.0f);
    CollisionActor* box = Square(h);
    const float thickness = random.Range(0.0f, 6.0f);
    const Vector2D centre(random.Range(-3.0f, 3.0f), random.Range(-3.0f, 3.0f));
    // The segment through the origin, the box somewhere off it.
    const float slope = random.Range(0.0f, 6.2831855f);
    const float half = random.Range(1.0f, 400.0f);
    const Vector2D along(std::cos(slope) * half, std::sin(slope) * half);
    StaticCollisionLineSegment& ground = Ground(-along, along);
    // Near the segment's line, where the reach decides: a point on the
    // segment or a little past its ends, moved off the line either way.
    const Vector2D normal(-std::sin(slope), std::cos(slope));
    const float off = 3.0f * h + 16.0f;
    const Vector2D from = along * random.Range(-1.3f, 1.3f) + normal * random.Range(-off, off);
    const Vector2D to = from + Vector2D(random.Range(-8.0f, 8.0f), random.Range(-8.0f, 8.0f));
    const float fromAngle = random.Range(-180.0f, 180.0f);
    const float toAngle = fromAngle + (trial % 3 == 0 ? 0.0f : random.Range(-30.0f, 30.0f));
    DynamicObject* objects[2] = {&Object(box, thickness), &Object(box, thickness)};
    for (int k = 0; k < 2; ++k) {
      objects[k]->SetCenter(centre);
      MoveObject(*objects[k], from, to, fromAngle, toAngle);
      Narrow::SkipStaticSegmentsOutOfReach = k == 0;
      objects[k]->TestMovingAgainstStaticSegment(&ground, 3);
    }
    Narrow::SkipStaticSegmentsOutOfReach = true;
    const DynamicObject& skipping = *objects[0];
    const DynamicObject& walking = *objects[1];
    ExpectSameOutcome(skipping, walking);
    if (HasFatalFailure()) return;
    for (std::size_t i = 0; i < 4; ++i) {
      ASSERT_EQ(std::memcmp(&skipping.subStepSegments[i].A, &walking.subStepSegments[i].A, sizeof(Vector2D)), 0);
      ASSERT_EQ(std::memcmp(&skipping.subStepSegments[i].B, &walking.subStepSegments[i].B, sizeof(Vector2D)), 0);
    }
    (walking.results.currentLineSegmentsNumber > 0 ? found : none)++;
  }
  // Both kinds of case were met.
  EXPECT_GT(found, 100);
  EXPECT_GT(none, 100);
}

// Segment passes of two moving boxes that lie out of each other's reach are
// skipped: held against the full passes over a spread of box pairs (sizes,
// thickness, motion and turn of each, from overlapping to well apart), both
// objects' results and sub-step places agree to the bit.
TEST_F(NarrowTest, SegmentPassesOutOfReachGiveWhatTheFullPassesGive) {
  CollisionScenes::Random random(7);
  int found = 0, none = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    MaximumInterpolationValue = 20;
    struct Setup {
      CollisionActor* box;
      float thickness;
      Vector2D from, to;
      float fromAngle, toAngle;
    } setups[2];
    for (int k = 0; k < 2; ++k) {
      const float h = random.Range(1.0f, 12.0f);
      Setup& u = setups[k];
      u.box = Square(h);
      u.thickness = random.Range(0.0f, 6.0f);
      const float spread = k == 0 ? 0.0f : 40.0f;
      u.from = Vector2D(random.Range(-spread, spread), random.Range(-spread, spread));
      u.to = u.from + Vector2D(random.Range(-10.0f, 10.0f), random.Range(-10.0f, 10.0f));
      u.fromAngle = random.Range(-180.0f, 180.0f);
      u.toAngle = u.fromAngle + (trial % 3 == 0 ? 0.0f : random.Range(-30.0f, 30.0f));
    }
    DynamicObject* pairs[2][2];
    for (int run = 0; run < 2; ++run) {
      for (int k = 0; k < 2; ++k) {
        const Setup& u = setups[k];
        pairs[run][k] = &Object(u.box, u.thickness, k + 1);
        MoveObject(*pairs[run][k], u.from, u.to, u.fromAngle, u.toAngle);
      }
      Narrow::SkipSegmentPassesOutOfReach = run == 0;
      const uint8_t layer = 1;
      pairs[run][0]->CollideGeometry(pairs[run][1], &layer);
    }
    Narrow::SkipSegmentPassesOutOfReach = true;
    for (int k = 0; k < 2; ++k) {
      ExpectSameOutcome(*pairs[0][k], *pairs[1][k]);
      if (HasFatalFailure()) return;
    }
    (pairs[1][0]->results.currentGeometriesNumber > 0 ? found : none)++;
  }
  // Both kinds of case were met.
  EXPECT_GT(found, 100);
  EXPECT_GT(none, 100);
}

TEST_F(NarrowTest, MovingShapesAgainstStaticCirclesAndSegments) {
  struct Case {
    const char* name;
    std::vector<SegmentShape> segments;
    std::vector<CircleShape> circles;
    bool againstCircle;  // else the segment (-5, 0) -> (5, 0)
    Vector2D centre;     // of the static circle
    float radius;
    Vector2D from, to;
    int32_t maximumSteps;
    float thickness;
    bool ownCircle;
    Expected expected;
  };
  const Case cases[] = {
      // Segment (2, 0) -> (-2, 0) (left normal (0, -1) faces its motion)
      // falling from y = 3 to -0.5 onto the unit circle: its middle enters
      // at (0, 1) after 2 of 3.5 (fraction 4/7, the object at (0, 1));
      // depth 1.5 to the segment's end place.
      {"segment enters a circle",
       {{{2, 0}, {-2, 0}, 5}},
       {},
       true,
       {0, 0},
       1,
       {0, 3},
       {0, -0.5f},
       1,
       4,
       false,
       {1, {{0, 1}}, {{0, 1}}, 1.5f, {0, 1}, {5}}},
      {"the same in 4 sub-steps",
       {{{2, 0}, {-2, 0}, 5}},
       {},
       true,
       {0, 0},
       1,
       {0, 3},
       {0, -0.5f},
       20,
       4,
       false,
       {1, {{0, 1}}, {{0, 1}}, 1.5f, {0, 1}, {5}}},
      {"segment facing away", {{{-2, 0}, {2, 0}, 5}}, {}, true, {0, 0}, 1, {0, 3}, {0, -0.5f}, 1, 4, false, kNone},
      // Circle of radius 1 falling from (0, 3) to (0, -1): its lowest point
      // meets (0, 0) half-way; depth 2 to the frame-end lowest point.
      {"circle onto a segment",
       {},
       {{{0, 0}, 1, 6}},
       false,
       {},
       0,
       {0, 3},
       {0, -1},
       1,
       4,
       true,
       {1, {{0, 0}}, {{0, 1}}, 2, {0, 1}, {6}}},
      {"the same in 4 sub-steps",
       {},
       {{{0, 0}, 1, 6}},
       false,
       {},
       0,
       {0, 3},
       {0, -1},
       20,
       4,
       true,
       {1, {{0, 0}}, {{0, 1}}, 2, {0, 1}, {6}}},
      // Unit circle from (0, 0) to (10, 0) past a unit circle at (5, 0):
      // touching after 3 of 10 at (4, 0), normal (-1, 0); it ends at
      // (10, 0), 7 past the contact along the normal.
      {"circle passes a circle",
       {},
       {{{0, 0}, 1, 6}},
       true,
       {5, 0},
       1,
       {0, 0},
       {10, 0},
       1,
       4,
       true,
       {1, {{4, 0}}, {{-1, 0}}, 7, {3, 0}, {6}}},
      {"the same in 10 sub-steps",
       {},
       {{{0, 0}, 1, 6}},
       true,
       {5, 0},
       1,
       {0, 0},
       {10, 0},
       20,
       4,
       true,
       {1, {{4, 0}}, {{-1, 0}}, 7, {3, 0}, {6}}},
      {"circles moving apart", {}, {{{0, 0}, 1, 6}}, true, {5, 0}, 1, {0, 0}, {-10, 0}, 1, 4, true, kNone},
      // Two unit circles already inside a circle of radius 5: 3 deep (taken
      // with thickness 4, lowering it to 3), then 3.5 deep (rejected).
      {"overlap 3 then 3.5",
       {},
       {{{-4, 0}, 1, 1}, {{-4.5f, 0}, 1, 2}},
       true,
       {0, 0},
       5,
       {7, 0},
       {6, 0},
       20,
       4,
       true,
       {1, {{5, 0}}, {{1, 0}}, 3, {7, 0}, {1}}},
      // The other way round both are shallower than the bound before them.
      {"overlap 3.5 then 3",
       {},
       {{{-4.5f, 0}, 1, 2}, {{-4, 0}, 1, 1}},
       true,
       {0, 0},
       5,
       {7, 0},
       {6, 0},
       20,
       4,
       true,
       {2, {{5, 0}, {5, 0}}, {{1, 0}}, 3, {7, 0}, {2, 1}}},
      {"overlap with thickness 0", {}, {{{-4, 0}, 1, 1}}, true, {0, 0}, 5, {7, 0}, {6, 0}, 20, 0, true, kNone},
  };
  for (const Case& c : cases) {
    MaximumInterpolationValue = c.maximumSteps;
    DynamicObject& o = Object(Actor(c.segments, c.circles), c.thickness);
    MoveObject(o, c.from, c.to);
    const ShapeContact_C* record = nullptr;
    int32_t count = 0;
    if (c.againstCircle) {
      StaticCollisionCircle& disc = Disc(c.centre, c.radius);
      o.TestMovingAgainstStaticCircle(&disc, 1);
      count = o.results.currentCirclesNumber;
      record = &o.results.circles[0];
      if (count) {
        EXPECT_EQ(record->id, static_cast<int32_t>(MakeCollisionHandle(disc.GetId() + 535, 1, 2)));
      }
    } else {
      StaticCollisionLineSegment& ground = Ground({-5, 0}, {5, 0});
      o.TestMovingAgainstStaticSegment(&ground, 1);
      count = o.results.currentLineSegmentsNumber;
      record = &o.results.lineSegments[0];
    }
    ASSERT_EQ(count, c.expected.points ? 1 : 0) << c.name;
    if (!count) continue;
    ExpectContact(*record, c.expected, c.ownCircle, c.name);
    EXPECT_POINT(record->contactPosition, c.expected.position.x, c.expected.position.y);
  }
}

// ---- Stepped tests against a resting object ----

// The pair test of a moving object A against an object B that did not move:
// each gets one DGEO_C; A's entries face B's shapes, B's mirror the last
// contact A kept.
TEST_F(NarrowTest, MovingObjectAgainstARestingObject) {
  struct Side {
    bool circle;  // the entry list the record lands in
    int32_t count;
    Point at;
    Point normal;
    int32_t userId;  // the other object's shape
    int32_t ownId;   // this object's shape
  };
  struct Case {
    const char* name;
    std::vector<SegmentShape> segmentsA;
    std::vector<CircleShape> circlesA;
    std::vector<SegmentShape> segmentsB;
    std::vector<CircleShape> circlesB;
    Vector2D from, to;
    Point positionA;
    float depth;
    Side a, b;
  };
  const Case cases[] = {
      {"segment into a resting circle",
       {{{2, 0}, {-2, 0}, 11}},
       {},
       {},
       {{{0, 0}, 1, 21}},
       {0, 3},
       {0, -0.5f},
       {0, 1},
       1.5f,
       {true, 1, {0, 1}, {0, 1}, 21, 11},
       {false, 1, {0, 1}, {0, -1}, 11, 21}},
      {"circle onto a resting segment",
       {},
       {{{0, 0}, 1, 12}},
       {{{-5, 0}, {5, 0}, 22}},
       {},
       {0, 3},
       {0, -1},
       {0, 1},
       2,
       {false, 1, {0, 0}, {0, 1}, 22, 12},
       {true, 1, {0, 0}, {0, -1}, 12, 22}},
      // The circle (centre 0.6 right of the position) misses the segment
      // and falls onto its end point (0, 0): the point's path up meets the
      // circle at 3 of 4, normal (0.6, 0.8); at the frame's end the circle
      // reaches down to 0.8 past the point along that normal. The moving
      // pair below meets the same end point with the same numbers.
      {"circle onto a resting segment's end point",
       {},
       {{{0.6f, 0}, 1, 15}},
       {{{-5, 0}, {0, 0}, 25}},
       {},
       {0, 3.8f},
       {0, -0.2f},
       {0, 0.8f},
       0.8f,
       {false, 1, {0, 0}, {0.6f, 0.8f}, 25, 15},
       {true, 1, {0, 0}, {-0.6f, -0.8f}, 15, 25}},
      {"circle past a resting circle",
       {},
       {{{0, 0}, 1, 13}},
       {},
       {{{5, 0}, 1, 23}},
       {0, 0},
       {10, 0},
       {3, 0},
       7,
       {true, 1, {4, 0}, {-1, 0}, 23, 13},
       {true, 1, {4, 0}, {1, 0}, 13, 23}},
      // Both end points cross the resting segment after 5 of 6.
      {"segment onto a resting segment",
       {{{1, 0}, {-1, 0}, 14}},
       {},
       {{{-10, 0}, {10, 0}, 24}},
       {},
       {0, 5},
       {0, -1},
       {0, 0},
       1,
       {false, 1, {1, 0}, {0, 1}, 24, 14},
       {false, 1, {1, 0}, {0, -1}, 14, 24}},
      // Segment 2 meets the line at 1/4, before segment 1 (3/4).
      {"the earliest contact is kept",
       {{{1, -1}, {-1, -1}, 1}, {{4, -3}, {2, -3}, 2}},
       {},
       {{{-10, 0}, {10, 0}, 24}},
       {},
       {0, 4},
       {0, 0},
       {0, 3},
       3,
       {false, 1, {4, 0}, {0, 1}, 24, 2},
       {false, 1, {4, 0}, {0, -1}, 2, 24}},
      // Two segments at the same time: both stay with A, the partner
      // mirrors the last one only.
      {"equal times keep both",
       {{{1, -1}, {-1, -1}, 1}, {{4, -1}, {2, -1}, 2}},
       {},
       {{{-10, 0}, {10, 0}, 24}},
       {},
       {0, 4},
       {0, 0},
       {0, 1},
       1,
       {false, 2, {1, 0}, {0, 1}, 24, 1},
       {false, 1, {4, 0}, {0, -1}, 2, 24}},
  };
  for (const Case& c : cases) {
    MaximumInterpolationValue = 1;
    DynamicObject& a = Object(Actor(c.segmentsA, c.circlesA), 4, 1);
    DynamicObject& b = Object(Actor(c.segmentsB, c.circlesB), 4, 2);
    a.SetZCollision(5);
    b.SetZCollision(6);
    a.SetUserData(&a);
    b.SetUserData(&b);
    MoveObject(a, c.from, c.to);
    MoveObject(b, {0, 0}, {0, 0});
    const uint8_t layer = 4;
    a.CollideGeometry(&b, &layer);
    SCOPED_TRACE(c.name);
    ASSERT_EQ(a.results.currentGeometriesNumber, 1);
    ASSERT_EQ(b.results.currentGeometriesNumber, 1);
    const DGEO_C& ga = a.results.geometries[0];
    const DGEO_C& gb = b.results.geometries[0];
    EXPECT_EQ(ga.id, static_cast<int32_t>(MakeCollisionHandle(2 + 9535, 4, 6)));
    EXPECT_EQ(gb.id, static_cast<int32_t>(MakeCollisionHandle(1 + 9535, 4, 5)));
    EXPECT_EQ(ga.otherUserData, &b);
    EXPECT_EQ(gb.otherUserData, &a);
    EXPECT_POINT(ga.contactPosition, c.positionA.x, c.positionA.y);
    EXPECT_POINT(gb.contactPosition, 0, 0);
    for (int side = 0; side < 2; ++side) {
      const DGEO_C& g = side == 0 ? ga : gb;
      const Side& s = side == 0 ? c.a : c.b;
      const bool ownCircle = side == 0 ? !c.circlesA.empty() : !c.circlesB.empty();
      EXPECT_EQ(g.currentCirclesNumber, s.circle ? s.count : 0) << side;
      EXPECT_EQ(g.currentLineSegmentsNumber, s.circle ? 0 : s.count) << side;
      const ShapeContact_C& e = FirstEntry(g, s.circle);
      EXPECT_POINT(e.contactPoint[0], s.at.x, s.at.y);
      EXPECT_POINT(e.normal[0], s.normal.x, s.normal.y);
      EXPECT_NEAR(e.penetrationDistance, c.depth, kTolerance);
      EXPECT_EQ(e.userId, s.userId) << side;
      EXPECT_EQ(ownCircle ? e.myCircleUserId[0] : e.myLineSegmentUserId[0], s.ownId) << side;
    }
  }
}

// ---- Two moving objects ----

TEST_F(NarrowTest, TwoMovingObjectsMirrorAContactIntoAPartnerThatDidNotApproach) {
  struct Case {
    const char* name;
    std::vector<SegmentShape> segmentsA;
    std::vector<CircleShape> circlesA;
    Vector2D fromA, toA;
    std::vector<SegmentShape> segmentsB;
    std::vector<CircleShape> circlesB;
    Vector2D fromB, toB;
    int32_t maximumSteps;
    bool circleEntries;  // A's entry list (B's is the other kind for segment/circle)
    bool circleEntriesB;
    Point at;
    Point normalA;
    float depth;
    Point positionA, positionB;
    int32_t idA, idB;
  };
  const Case cases[] = {
      // A's segment falls 4 in 4 sub-steps; B's slides 0.5 along its own
      // line. In sub-step 3 both of A's end points reach B's line (time
      // 3/4): A at (0, 0). B never approached A: it gets the mirror at the
      // end of that sub-step, t = 3/4, at (0.375, 0).
      {"segments",
       {{{1, 0}, {-1, 0}, 31}},
       {},
       {0, 3},
       {0, -1},
       {{{-5, 0}, {5, 0}, 41}},
       {},
       {0, 0},
       {0.5f, 0},
       20,
       false,
       false,
       {1, 0},
       {0, 1},
       1,
       {0, 0},
       {0.375f, 0},
       31,
       41},
      // Radius-5 circles 20 apart, A's moving 15 straight at B's: touching
      // after 10 (A at (10, 0)) at (15, 0). B (moving off sideways) only
      // mirrors, at the end of the sub-step.
      {"circles",
       {},
       {{{0, 0}, 5, 32}},
       {0, 0},
       {15, 0},
       {},
       {{{0, 0}, 5, 42}},
       {20, 0},
       {20, 1},
       1,
       true,
       true,
       {15, 0},
       {-1, 0},
       0,
       {10, 0},
       {20, 1},
       32,
       42},
      // A's unit circle falls from y = 3.5 onto B's segment, which slides
      // 0.5 along its own line; 4 sub-steps. In sub-step 3 the circle's
      // lowest point reaches the segment half-way (t = 0.625, A at (0, 1)),
      // found for A against B's segment (A's LNS_C, normal (0, 1)); B gets
      // the mirror in its CIR_C at t = 0.75.
      {"circle onto a segment",
       {},
       {{{0, 0}, 1, 43}},
       {0, 3.5f},
       {0, -0.5f},
       {{{-5, 0}, {5, 0}, 33}},
       {},
       {0, 0},
       {0.5f, 0},
       20,
       false,
       true,
       {0, 0},
       {0, 1},
       1.5f,
       {0, 1},
       {0.375f, 0},
       43,
       33},
      // The resting case's end point, reached by a segment sliding along
      // its own line to end there: A's circle meets it at 3/4 with the same
      // point, normal and depth; B mirrors at the end of the sub-step.
      {"circle onto a segment's end point",
       {},
       {{{0.6f, 0}, 1, 44}},
       {0, 3.8f},
       {0, -0.2f},
       {{{-5, 0}, {0, 0}, 34}},
       {},
       {0.5f, 0},
       {0, 0},
       1,
       false,
       true,
       {0, 0},
       {0.6f, 0.8f},
       0.8f,
       {0, 0.8f},
       {0, 0},
       44,
       34},
  };
  for (const Case& c : cases) {
    MaximumInterpolationValue = c.maximumSteps;
    DynamicObject& a = Object(Actor(c.segmentsA, c.circlesA), 4, 1);
    DynamicObject& b = Object(Actor(c.segmentsB, c.circlesB), 4, 2);
    MoveObject(a, c.fromA, c.toA);
    MoveObject(b, c.fromB, c.toB);
    const uint8_t layer = 0;
    a.CollideGeometry(&b, &layer);
    SCOPED_TRACE(c.name);
    ASSERT_EQ(a.results.currentGeometriesNumber, 1);
    ASSERT_EQ(b.results.currentGeometriesNumber, 1);
    const DGEO_C& ga = a.results.geometries[0];
    const DGEO_C& gb = b.results.geometries[0];
    EXPECT_POINT(ga.contactPosition, c.positionA.x, c.positionA.y);
    EXPECT_POINT(gb.contactPosition, c.positionB.x, c.positionB.y);
    ASSERT_EQ(c.circleEntries ? ga.currentCirclesNumber : ga.currentLineSegmentsNumber, 1);
    ASSERT_EQ(c.circleEntriesB ? gb.currentCirclesNumber : gb.currentLineSegmentsNumber, 1);
    const ShapeContact_C& ea = FirstEntry(ga, c.circleEntries);
    const ShapeContact_C& eb = FirstEntry(gb, c.circleEntriesB);
    EXPECT_POINT(ea.contactPoint[0], c.at.x, c.at.y);
    EXPECT_POINT(eb.contactPoint[0], c.at.x, c.at.y);
    EXPECT_POINT(ea.normal[0], c.normalA.x, c.normalA.y);
    EXPECT_POINT(eb.normal[0], -c.normalA.x, -c.normalA.y);
    EXPECT_EQ(ea.numberOfIntersectedPoints, eb.numberOfIntersectedPoints);
    EXPECT_NEAR(ea.penetrationDistance, c.depth, kTolerance);
    EXPECT_NEAR(eb.penetrationDistance, c.depth, kTolerance);
    // Swapped user ids: each entry names the other's shape.
    EXPECT_EQ(ea.userId, c.idB);
    EXPECT_EQ(eb.userId, c.idA);
    EXPECT_EQ(c.circlesA.empty() ? ea.myLineSegmentUserId[0] : ea.myCircleUserId[0], c.idA);
    EXPECT_EQ(c.circlesB.empty() ? eb.myLineSegmentUserId[0] : eb.myCircleUserId[0], c.idB);
  }

  // Circles moving apart meet nothing: no record on either side.
  MaximumInterpolationValue = 1;
  DynamicObject& a = Object(Actor({}, {{{0, 0}, 5, 1}}), 4, 1);
  DynamicObject& b = Object(Actor({}, {{{0, 0}, 5, 2}}), 4, 2);
  MoveObject(a, {0, 0}, {-15, 0});
  MoveObject(b, {20, 0}, {20, 1});
  const uint8_t layer = 0;
  a.CollideGeometry(&b, &layer);
  EXPECT_EQ(a.results.currentGeometriesNumber, 0);
  EXPECT_EQ(b.results.currentGeometriesNumber, 0);
}

// ---- Single-shot tests ----

TEST_F(NarrowTest, RestingObjectsIntersectTheirShapesOnce) {
  const uint8_t layer = 2;
  {
    SCOPED_TRACE("crossing segments");
    DynamicObject& a = Object(Actor({{{-1, -1}, {1, 1}, 15}}), 4, 1);
    DynamicObject& b = Object(Actor({{{-1, 1}, {1, -1}, 25}}), 4, 2);
    a.SetUpdateOnIdle(true);
    MoveObject(a, {3, 3}, {3, 3});
    MoveObject(b, {3, 3}, {3, 3});
    a.CollideGeometry(&b, &layer);
    ASSERT_EQ(a.results.currentGeometriesNumber, 1);
    const LNS_C& ea = a.results.geometries[0].lineSegments[0];
    const LNS_C& eb = b.results.geometries[0].lineSegments[0];
    EXPECT_EQ(a.results.geometries[0].currentLineSegmentsNumber, 1);
    EXPECT_EQ(b.results.geometries[0].currentLineSegmentsNumber, 1);
    EXPECT_POINT(ea.contactPoint[0], 3, 3);
    // The left normal of B's segment (direction (1, -1)), and its reverse.
    EXPECT_POINT(ea.normal[0], 0.70710677f, 0.70710677f);
    EXPECT_POINT(eb.normal[0], -0.70710677f, -0.70710677f);
    EXPECT_EQ(ea.userId, 25);
    EXPECT_EQ(ea.myLineSegmentUserId[0], 15);
    EXPECT_EQ(eb.userId, 15);
    EXPECT_EQ(eb.myLineSegmentUserId[0], 25);
    EXPECT_EQ(ea.penetrationDistance, 0.0f);
    EXPECT_POINT(a.results.geometries[0].contactPosition, 3, 3);
  }
  {
    SCOPED_TRACE("without update-on-idle nothing is tested");
    DynamicObject& a = Object(Actor({{{-1, -1}, {1, 1}, 15}}), 4, 1);
    DynamicObject& b = Object(Actor({{{-1, 1}, {1, -1}, 25}}), 4, 2);
    MoveObject(a, {0, 0}, {0, 0});
    MoveObject(b, {0, 0}, {0, 0});
    a.CollideGeometry(&b, &layer);
    EXPECT_EQ(a.results.currentGeometriesNumber, 0);
  }
  {
    SCOPED_TRACE("collinear overlap gives its two end points");
    DynamicObject& a = Object(Actor({{{0, 0}, {4, 0}, 1}}), 4, 1);
    DynamicObject& b = Object(Actor({{{2, 0}, {6, 0}, 2}}), 4, 2);
    MoveObject(a, {0, 0}, {0, 0});
    MoveObject(b, {0, 0}, {0, 0});
    ASSERT_EQ(a.TestRestingSegmentsAgainstSegments(&b, &layer), 1);
    const LNS_C& e = a.results.geometries[0].lineSegments[0];
    ASSERT_EQ(e.numberOfIntersectedPoints, 2);
    EXPECT_FLOAT_EQ(e.contactPoint[0].x + e.contactPoint[1].x, 6.0f);
    EXPECT_FLOAT_EQ(std::abs(e.contactPoint[0].x - e.contactPoint[1].x), 2.0f);
    EXPECT_POINT(e.normal[0], 0, 1);
    EXPECT_POINT(e.normal[1], 0, 1);
  }
  {
    SCOPED_TRACE("circles: inside gives nothing, touching outside one point");
    DynamicObject& a = Object(Actor({}, {{{0, 0}, 1, 1}}), 4, 1);
    DynamicObject& inner = Object(Actor({}, {{{0, 0}, 3, 2}}), 4, 2);
    DynamicObject& touching = Object(Actor({}, {{{2, 0}, 1, 3}}), 4, 3);
    MoveObject(a, {0, 0}, {0, 0});
    MoveObject(inner, {0, 0}, {0, 0});
    MoveObject(touching, {0, 0}, {0, 0});
    EXPECT_EQ(a.TestRestingCirclesAgainstCircles(&inner, &layer), 0);
    ASSERT_EQ(a.TestRestingCirclesAgainstCircles(&touching, &layer), 1);
    const CIR_C& e = a.results.geometries[0].circles[0];
    EXPECT_EQ(e.numberOfIntersectedPoints, 1);
    EXPECT_POINT(e.contactPoint[0], 1, 0);
    EXPECT_POINT(e.normal[0], -1, 0);
  }
}

TEST_F(NarrowTest, RestingObjectAgainstStaticShapes) {
  {
    SCOPED_TRACE("crossing circles: both points, one normal from the static centre");
    DynamicObject& o = Object(Actor({}, {{{0, 0}, 1, 9}}));
    StaticCollisionCircle& disc = Disc({1, 0}, 1);
    MoveObject(o, {0, 0}, {0, 0});
    o.TestRestingAgainstStaticCircle(&disc, 1);
    ASSERT_EQ(o.results.currentCirclesNumber, 1);
    const CIR_C& r = o.results.circles[0];
    ASSERT_EQ(r.numberOfIntersectedPoints, 2);
    EXPECT_NEAR(r.contactPoint[0].x, 0.5f, kTolerance);
    EXPECT_NEAR(r.contactPoint[1].x, 0.5f, kTolerance);
    EXPECT_NEAR(std::abs(r.contactPoint[0].y), 0.8660254f, kTolerance);
    EXPECT_NEAR(r.contactPoint[0].y, -r.contactPoint[1].y, kTolerance);
    EXPECT_POINT(r.normal[0], -1, 0);
    EXPECT_POINT(r.normal[1], -1, 0);
    EXPECT_EQ(r.myCircleUserId[0], 9);
    EXPECT_EQ(r.myCircleUserId[1], 9);
    EXPECT_EQ(r.myLineSegmentUserId[0], kNoShapeUserId);
    EXPECT_EQ(r.id, static_cast<int32_t>(MakeCollisionHandle(disc.GetId() + 535, 1, 2)));
    EXPECT_EQ(r.userId, 88);
  }
  {
    SCOPED_TRACE("five crossings keep four points, the fifth on the last");
    std::vector<SegmentShape> bars;
    for (int i = 0; i < 5; ++i) {
      const float x = -3.0f + 2.0f * static_cast<float>(i);
      bars.push_back({{x, -1}, {x, 1}, 100 + i});
    }
    DynamicObject& o = Object(Actor(bars));
    StaticCollisionLineSegment& ground = Ground({-10, 0}, {10, 0});
    MoveObject(o, {0, 0}, {0, 0});
    o.TestRestingAgainstStaticSegment(&ground, 0);
    ASSERT_EQ(o.results.currentLineSegmentsNumber, 1);
    const LNS_C& r = o.results.lineSegments[0];
    ASSERT_EQ(r.numberOfIntersectedPoints, 4);
    const float xs[4] = {-3, -1, 1, 5};
    const int32_t ids[4] = {100, 101, 102, 104};
    for (int k = 0; k < 4; ++k) {
      EXPECT_POINT(r.contactPoint[k], xs[k], 0);
      EXPECT_POINT(r.normal[k], 0, 1);
      EXPECT_EQ(r.myLineSegmentUserId[k], ids[k]);
    }
  }
  {
    SCOPED_TRACE("a turned object keeps its frame's normal");
    // Source (-2, 0) -> (2, 0): right normal (0, -1). Turned 90 degrees it
    // stands upright through the unit circle at the origin.
    DynamicObject& o = Object(Actor({{{-2, 0}, {2, 0}, 4}}));
    StaticCollisionCircle& disc = Disc({0, 0}, 1);
    MoveObject(o, {0, 0}, {0, 0}, 90, 90);
    o.TestRestingAgainstStaticCircle(&disc, 0);
    ASSERT_EQ(o.results.currentCirclesNumber, 1);
    const CIR_C& r = o.results.circles[0];
    ASSERT_EQ(r.numberOfIntersectedPoints, 2);
    EXPECT_NEAR(r.contactPoint[0].x, 0, kTolerance);
    EXPECT_NEAR(std::abs(r.contactPoint[0].y), 1, kTolerance);
    EXPECT_POINT(r.normal[0], 0, -1);
    EXPECT_FLOAT_EQ(r.contactOrientation, 90.0f);
  }
}

// ---- The pipeline and the numeric guards ----

TEST_F(NarrowTest, EnginePipelineRecordsStaticContacts) {
  CollisionEngine engine;
  engine.AddLayer();
  engine.SetLayerGrid(0, Vector2D(-100, -100), 400, 400, 100);
  CollisionActor* actor = Actor({{{1, 0}, {-1, 0}, 7}});
  auto* ground = new ("CollisionNarrow_test", __LINE__) StaticCollisionLineSegment();
  ground->SetLineSegment(new Math::LineSegment2D(Vector2D(-10, 0), Vector2D(10, 0)));
  ground->SetUserId(55);
  int owner = 0;
  ground->SetUserData(&owner);
  const CollisionHandle groundHandle = engine.AddObject(ground, 0, Vector2D());
  ASSERT_NE(groundHandle, 0u);

  DynamicObject* falling = MakeObject(actor, 1);
  DynamicObject* resting = MakeObject(actor, 1, true);
  DynamicObject* idle = MakeObject(actor, 1, false);
  const CollisionHandle h1 = CollisionScenes::Place(engine, 0, falling, Vector2D(0, 5));
  CollisionScenes::Place(engine, 0, resting, Vector2D(20, 0));
  CollisionScenes::Place(engine, 0, idle, Vector2D(40, 0));
  // The resting and idle ones lie across lines of their own.
  for (float x : {20.0f, 40.0f}) {
    auto* line = new ("CollisionNarrow_test", __LINE__) StaticCollisionLineSegment();
    line->SetLineSegment(new Math::LineSegment2D(Vector2D(x, -5), Vector2D(x, 5)));
    engine.AddObject(line, 0, Vector2D());
  }
  engine.SetObjectPosition(h1, Vector2D(0, -1));
  engine.Update(1.0f / 60.0f);

  ASSERT_EQ(falling->results.currentLineSegmentsNumber, 1);
  const LNS_C& r = falling->results.lineSegments[0];
  EXPECT_EQ(r.id, static_cast<int32_t>(MakeCollisionHandle(1 + 3535, 0, 0)));
  EXPECT_EQ(r.userId, 55);
  EXPECT_EQ(r.otherUserData, &owner);
  EXPECT_EQ(r.numberOfIntersectedPoints, 2);
  EXPECT_POINT(r.contactPosition, 0, 0);
  // Single-shot for the one with update-on-idle: depth 0, its own pose.
  ASSERT_EQ(resting->results.currentLineSegmentsNumber, 1);
  EXPECT_POINT(resting->results.lineSegments[0].contactPoint[0], 20, 0);
  EXPECT_POINT(resting->results.lineSegments[0].contactPosition, 20, 0);
  EXPECT_EQ(idle->results.currentLineSegmentsNumber, 0);
  engine.Clear();
}

TEST_F(NarrowTest, NumericGuards) {
  // A huge interpolation value from a script or a snapshot cannot make a
  // frame take millions of sub-steps.
  MaximumInterpolationValue = 1000000000;
  DynamicObject& fast = Object(Actor({{{1, 0}, {-1, 0}, 1}}));
  MoveObject(fast, {0, 5e6f}, {0, -5e6f});
  EXPECT_EQ(fast.GetSubStepCount(), kSubStepLimit);
  StaticCollisionLineSegment& ground = Ground({-10, 0}, {10, 0});
  fast.TestMovingAgainstStaticSegment(&ground, 0);
  EXPECT_EQ(fast.results.currentLineSegmentsNumber, 1);
  MaximumInterpolationValue = 20;

  // A circle on the axis of an object that only turns does not move: an
  // overlap at time 0 with finite values, not 0 / 0. Unit circles 1 apart:
  // 1 deep, normal from the static centre (1, 0) towards (0, 0).
  DynamicObject& turning = Object(Actor({}, {{{0, 0}, 1, 2}}));
  StaticCollisionCircle& disc = Disc({1, 0}, 1);
  MoveObject(turning, {0, 0}, {0, 0}, 0, 90);
  turning.TestMovingAgainstStaticCircle(&disc, 0);
  ASSERT_EQ(turning.results.currentCirclesNumber, 1);
  const CIR_C& r = turning.results.circles[0];
  EXPECT_POINT(r.contactPoint[0], 0, 0);
  EXPECT_POINT(r.normal[0], -1, 0);
  EXPECT_NEAR(r.penetrationDistance, 1, kTolerance);
  EXPECT_FLOAT_EQ(r.contactOrientation, 0.0f);

  // A segment shrunk to a point has no line: it meets a circle as a point.
  // 6 sub-steps of 1: it lands on the unit circle's top at the end of
  // sub-step 2 (t = 1/3, the object at (0, 1)); the frame ends 4 lower.
  DynamicObject& point = Object(Actor({{{0, 0}, {0, 0}, 3}}));
  MoveObject(point, {0, 3}, {0, -3});
  point.TestMovingAgainstStaticCircle(&Disc({0, 0}, 1), 0);
  ASSERT_EQ(point.results.currentCirclesNumber, 1);
  const CIR_C& p = point.results.circles[0];
  ASSERT_EQ(p.numberOfIntersectedPoints, 1);
  EXPECT_POINT(p.contactPoint[0], 0, 1);
  EXPECT_POINT(p.normal[0], 0, 1);
  EXPECT_NEAR(p.penetrationDistance, 4, kTolerance);
  EXPECT_POINT(p.contactPosition, 0, 1);
}

TEST_F(NarrowTest, TerrainFieldFindsGroundContacts) {
  CollisionScenes::TerrainField field(200, 1000.0f, 100, 4.0f);
  int64_t ground = 0;
  for (int frame = 0; frame < 60; ++frame) {
    field.Move();
    field.engine.Update(1.0f / 60.0f);
    ground += field.GroundContacts();
    for (const DynamicObject* o : field.objects) {
      for (int32_t i = 0; i < o->results.currentLineSegmentsNumber; ++i) {
        const LNS_C& r = o->results.lineSegments[static_cast<std::size_t>(i)];
        ASSERT_GE(r.numberOfIntersectedPoints, 1);
        ASSERT_LE(r.numberOfIntersectedPoints, 4);
        ASSERT_GE(r.penetrationDistance, 0.0f);
        for (int32_t k = 0; k < r.numberOfIntersectedPoints; ++k) {
          ASSERT_TRUE(std::isfinite(r.contactPoint[k].x) && std::isfinite(r.contactPoint[k].y));
          ASSERT_NEAR(r.normal[k].Length(), 1.0f, 1e-3f);
        }
      }
    }
  }
  EXPECT_GT(ground, 0);
}

// Reset visits only the entries a frame opened. Against a clearing of
// every buffered entry (the rule written out below), over frames of a
// crowded field where pair tests also drop contacts of later times, every
// entry of every pool reads back the same.
void ResetWholeBuffers(CollisionResults& r) {
  auto upTo = [](std::size_t size, int32_t buffer) {
    return std::min(size, static_cast<std::size_t>(std::max(buffer, 0)));
  };
  r.currentBoundingRectanglesNumber = 0;
  for (std::size_t g = 0; g < upTo(r.geometries.size(), r.buffer_Geometries); ++g) {
    DGEO_C& d = r.geometries[g];
    for (std::size_t i = 0; i < upTo(d.circles.size(), d.buffer_Circles); ++i)
      d.circles[i].myCircleUserId[0] = d.circles[i].myLineSegmentUserId[0] = kNoShapeUserId;
    for (std::size_t i = 0; i < upTo(d.lineSegments.size(), d.buffer_LineSegments); ++i)
      d.lineSegments[i].myCircleUserId[0] = d.lineSegments[i].myLineSegmentUserId[0] = kNoShapeUserId;
    d.currentLineSegmentsNumber = d.currentCirclesNumber = 0;
  }
  r.currentGeometriesNumber = 0;
  for (std::size_t i = 0; i < upTo(r.circles.size(), r.buffer_Circles); ++i) r.circles[i].ClearPoints();
  r.currentCirclesNumber = 0;
  for (std::size_t i = 0; i < upTo(r.lineSegments.size(), r.buffer_LineSegments); ++i) r.lineSegments[i].ClearPoints();
  r.currentLineSegmentsNumber = 0;
  for (TMAP_C& t : r.tileMaps) t.currentNewIdsNumber = t.currentStaticIdsNumber = 0;
  r.currentTileMapsNumber = 0;
}

// Every field of two shape records alike, bit for bit, pointers and all.
bool SameFields(const ShapeContact_C& a, const ShapeContact_C& b) {
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return same(a.id, b.id) && same(a.contactPosition, b.contactPosition) &&
         same(a.contactOrientation, b.contactOrientation) && same(a.penetrationDistance, b.penetrationDistance) &&
         a.otherUserData == b.otherUserData && same(a.contactPoint, b.contactPoint) && same(a.normal, b.normal) &&
         a.numberOfIntersectedPoints == b.numberOfIntersectedPoints && a.userId == b.userId &&
         same(a.myCircleUserId, b.myCircleUserId) && same(a.myLineSegmentUserId, b.myLineSegmentUserId);
}

template <class Record>
bool SamePool(const std::vector<Record>& a, const std::vector<Record>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameFields(a[i], b[i])) return false;
  return true;
}

// Every entry of every pool, the nested ones and the tile-map counts.
bool SameRecords(const CollisionResults& a, const CollisionResults& b) {
  if (a.HasAny() || b.HasAny() || a.geometries.size() != b.geometries.size()) return false;
  for (std::size_t g = 0; g < a.geometries.size(); ++g) {
    const DGEO_C& x = a.geometries[g];
    const DGEO_C& y = b.geometries[g];
    if (x.currentCirclesNumber != y.currentCirclesNumber || x.currentLineSegmentsNumber != y.currentLineSegmentsNumber ||
        !SamePool(x.circles, y.circles) || !SamePool(x.lineSegments, y.lineSegments))
      return false;
  }
  if (!SamePool(a.circles, b.circles) || !SamePool(a.lineSegments, b.lineSegments)) return false;
  if (a.tileMaps.size() != b.tileMaps.size()) return false;
  for (std::size_t t = 0; t < a.tileMaps.size(); ++t)
    if (a.tileMaps[t].currentNewIdsNumber != b.tileMaps[t].currentNewIdsNumber ||
        a.tileMaps[t].currentStaticIdsNumber != b.tileMaps[t].currentStaticIdsNumber)
      return false;
  return true;
}

TEST_F(NarrowTest, ResetOfTheOpenedEntriesReadsBackAsAWholeClearing) {
  // 50 wedges over 200 units: crowded enough for pairs every frame.
  CollisionScenes::TerrainField field(50, 200.0f, 100, 6.0f);
  int64_t pairs = 0, ground = 0;
  for (int frame = 0; frame < 10; ++frame) {
    field.Move();
    field.engine.Update(1.0f / 60.0f);
    pairs += field.PairContacts();
    ground += field.GroundContacts();
    // The object's own set takes the fast Reset the next update would.
    for (DynamicObject* o : field.objects) {
      CollisionResults whole;
      whole = o->results;
      ResetWholeBuffers(whole);
      o->results.Reset();
      ASSERT_TRUE(SameRecords(o->results, whole)) << "frame " << frame;
    }
  }
  EXPECT_GT(pairs, 20);
  EXPECT_GT(ground, 5);
}

// A test may write the open entry and find no contact after all, and a
// pair test that drops its contacts for an earlier time leaves written
// nested entries behind the count: the next Reset still clears them.
TEST_F(NarrowTest, OpenedAndDroppedEntriesAreClearedByTheNextReset) {
  CollisionResults r;
  r.OpenCircle().numberOfIntersectedPoints = 3;  // opened, not committed
  r.OpenLineSegment().myCircleUserId[2] = 5;
  DGEO_C& d = r.OpenGeometry();
  for (int i = 0; i < 3; ++i) {
    d.OpenLineSegment().myLineSegmentUserId[0] = 40 + i;
    d.AddLineSegmentContact();
  }
  d.OpenCircle().myCircleUserId[0] = 7;  // opened, not committed
  d.DropContacts();
  d.OpenLineSegment().myLineSegmentUserId[0] = 50;
  d.AddLineSegmentContact();
  r.AddGeometryContact();
  r.Reset();
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(r.geometries[0].lineSegments[i].myLineSegmentUserId[0], kNoShapeUserId) << i;
  EXPECT_EQ(r.geometries[0].circles[0].myCircleUserId[0], kNoShapeUserId);
  EXPECT_EQ(r.geometries[0].currentLineSegmentsNumber, 0);
  EXPECT_EQ(r.circles[0].numberOfIntersectedPoints, 0);
  EXPECT_EQ(r.lineSegments[0].myCircleUserId[2], kNoShapeUserId);
}

// ---- Tile maps ----

// A tile-map text file: 10 columns, 8 rows, cells of 32; tile type 0 (one
// frame, id 5) and tile type 1 (two frames: ids 1 and 300 -> 44); three
// cells used.
const char* const kGoodMap =
    "Cx:10\n"
    "Cy:8\n"
    "Size:32\n"
    "TilesNumber:2\n"
    "\n"
    "Tile 0\n"
    "Size:1\n"
    "Durations: 1\n"
    "ImagesIndex: 3\n"
    "Ids:5\n"
    "\n"
    "Tile 1\n"
    "Size:2\n"
    "Durations: 0.25 0.5\n"
    "ImagesIndex: 7 8\n"
    "Ids:1 300\n"
    "\n"
    "CellsNumber:3\n"
    "(4,2,1)\n"
    "(0,0,0)\n"
    "(9,7,0)\n";

Bytes SnapshotOf(const TileMap& map) {
  Core::MemoryFile f;
  map.Save(f);
  return Bytes(f.GetData(), f.GetData() + f.GetSize());
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A map of columns x rows cells of `dimension`, one tile type (id 9), the
// cells `used` says used; read through the text file.
void FillMap(TileMap& map, int columns, int rows, int dimension, bool (*used)(int, int)) {
  std::string text = "Cx:" + std::to_string(columns) + "\nCy:" + std::to_string(rows) +
                     "\nSize:" + std::to_string(dimension) +
                     "\nTilesNumber:1\n\nTile\nSize:1\nDurations: 1\nImagesIndex: 1\nIds:9\n\n";
  std::string entries;
  int k = 0;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r)
      if (used(c, r)) {
        entries += "(" + std::to_string(c) + "," + std::to_string(r) + ",0)\n";
        ++k;
      }
  text += "CellsNumber:" + std::to_string(k) + "\n" + entries;
  ASSERT_TRUE(map.ReadInformationFromText(text.data(), text.size())) << map.GetReadError();
}

bool AllUsed(int, int) { return true; }

TEST_F(NarrowTest, TileMapFileReads) {
  TileMap map;
  ASSERT_TRUE(map.ReadInformationFromText(kGoodMap, std::strlen(kGoodMap))) << map.GetReadError();
  EXPECT_EQ(map.columns, 10);
  EXPECT_EQ(map.rows, 8);
  EXPECT_EQ(map.dimension, 32);
  EXPECT_EQ(map.width, 320);
  EXPECT_EQ(map.height, 256);
  ASSERT_EQ(map.tileCount, 2);
  const Tile& t = map.tiles[1];
  EXPECT_EQ(t.frameCount, 2);
  EXPECT_EQ(t.ids, (std::vector<uint8_t>{1, 44}));
  EXPECT_EQ(t.images, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(t.durations, (std::vector<float>{0.25f, 0.5f}));
  EXPECT_EQ(t.currentFrame, 0);
  EXPECT_EQ(t.isActivated, 1);
  const Cell* cell = map.GetCell(4, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->isUsed);
  EXPECT_EQ(cell->myTileIndex, 1);
  EXPECT_EQ(cell->tile, &map.tiles[1]);
  EXPECT_EQ(cell->GetCurrentId(), 1);
  EXPECT_FALSE(map.GetCellUsed(1, 1));
  EXPECT_EQ(map.GetCell(1, 1)->myTileIndex, -1);
  EXPECT_EQ(map.GetCell(10, 0), nullptr);
  // The header leaves placement and rectangle alone.
  EXPECT_EQ(map.rect, KelRect());
  EXPECT_EQ(map.origin, Vector2D());

  // CR LF line ends read the same.
  std::string crlf;
  for (const char* p = kGoodMap; *p; ++p) {
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  TileMap second;
  second.id = map.id;
  ASSERT_TRUE(second.ReadInformationFromText(crlf.data(), crlf.size())) << second.GetReadError();
  EXPECT_EQ(SnapshotOf(second), SnapshotOf(map));

  // No cell entries: every cell empty. A later entry for a cell replaces
  // an earlier one.
  const std::string none =
      Replace(Replace(kGoodMap, "CellsNumber:3", "CellsNumber:0"), "(4,2,1)\n(0,0,0)\n(9,7,0)\n", "");
  TileMap empty;
  ASSERT_TRUE(empty.ReadInformationFromText(none.data(), none.size())) << empty.GetReadError();
  for (int c = 0; c < 10; ++c)
    for (int r = 0; r < 8; ++r) EXPECT_FALSE(empty.GetCellUsed(c, r));
  const std::string twice = Replace(kGoodMap, "(0,0,0)", "(4,2,0)");
  TileMap replaced;
  ASSERT_TRUE(replaced.ReadInformationFromText(twice.data(), twice.size()));
  EXPECT_EQ(replaced.GetCell(4, 2)->myTileIndex, 0);

  // Through a file on disk; a missing file changes nothing and says nothing.
  const std::string path = ::testing::TempDir() + "zv_tilemap_test.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(kGoodMap, 1, std::strlen(kGoodMap), f);
  std::fclose(f);
  TileMap fromDisk;
  fromDisk.id = map.id;
  ASSERT_TRUE(fromDisk.ReadInformation(path));
  EXPECT_EQ(SnapshotOf(fromDisk), SnapshotOf(map));
  std::remove(path.c_str());
  const Bytes before = SnapshotOf(fromDisk);
  EXPECT_FALSE(fromDisk.ReadInformation(path));
  EXPECT_EQ(fromDisk.GetReadError(), "cannot be opened");
  EXPECT_EQ(SnapshotOf(fromDisk), before);
}

TEST_F(NarrowTest, BadTileMapFilesFailWithOneReasonAndChangeNothing) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  // part of the message
  };
  const std::string good = kGoodMap;
  const Case cases[] = {
      {"empty file", "", "line 1: the file ends before the number of columns"},
      {"label too long", Replace(good, "Cx:10", "Cols:10"), "line 1: the number of columns is not a whole number"},
      {"label cuts into the number", Replace(good, "Cx:10", "C:10"), "line 1: the 3-character label runs into"},
      {"label on a short line", Replace(good, "Cx:10", "Cx"), "line 1: the line of the number of columns is shorter"},
      {"number of 12 characters", Replace(good, "Cx:10", "Cx:000000000010"), "longer than 11 characters"},
      {"no columns", Replace(good, "Cx:10", "Cx:0"), "the number of columns must lie within 1 .. 65536"},
      {"cell size 0", Replace(good, "Size:32", "Size:0"), "line 3: the cell size must be at least 1"},
      {"too many cells", Replace(Replace(good, "Cx:10", "Cx:65536"), "Cy:8", "Cy:65536"), "line 2: a map of"},
      {"map wider than an int", Replace(Replace(good, "Cx:10", "Cx:65536"), "Size:32", "Size:99999"),
       "line 3: the cell size makes the map wider"},
      {"negative tile types", Replace(good, "TilesNumber:2", "TilesNumber:-1"), "cannot be negative"},
      {"no blank line after the header", Replace(good, "TilesNumber:2\n\n", "TilesNumber:2\n"),
       "line 5: expected a blank line after the header"},
      {"frame count 0", Replace(good, "Size:1\n", "Size:0\n"),
       "line 7: the frame count of tile type 0 must be at least 1"},
      {"fewer durations than frames", Replace(good, "Durations: 0.25 0.5", "Durations: 0.25"),
       "line 14: the line ends at duration 1 of tile type 1"},
      {"more ids than frames", Replace(good, "Ids:1 300", "Ids:1 300 4"), "line 16: more values follow id 2"},
      {"a duration that is no number", Replace(good, "0.25 0.5", "0.25 abc"),
       "duration 2 of tile type 1 is not a number"},
      {"an infinite duration", Replace(good, "0.25 0.5", "0.25 1e99"), "is not a number"},
      {"an id past 32 bits", Replace(good, "Ids:1 300", "Ids:1 99999999999"), "id 2 of tile type 1 is not a whole"},
      {"column outside", Replace(good, "(4,2,1)", "(10,2,1)"), "line 19: cell entry 1 names column 10"},
      {"row outside", Replace(good, "(4,2,1)", "(4,8,1)"), "cell entry 1 names row 8"},
      {"tile type outside", Replace(good, "(9,7,0)", "(9,7,2)"), "line 21: cell entry 3 names tile type 2"},
      {"negative tile type", Replace(good, "(4,2,1)", "(4,2,-1)"), "names tile type -1"},
      {"missing parenthesis", Replace(good, "(0,0,0)", "0,0,0)"), "line 20: expected cell entry 2 (its opening"},
      {"entry spread over lines", Replace(good, "(0,0,0)", "(0,\n0,0)"), "is not followed by ','"},
      {"fewer entries than counted", Replace(good, "CellsNumber:3", "CellsNumber:4"),
       "the file ends before cell entry 4"},
      // The cell-list heading is taken for the missing type's heading.
      {"a tile type missing", Replace(good, "TilesNumber:2", "TilesNumber:3"),
       "line 19: the frame count of tile type 2 is not a whole number"},
  };
  TileMap map;
  ASSERT_TRUE(map.ReadInformationFromText(kGoodMap, std::strlen(kGoodMap)));
  const Bytes before = SnapshotOf(map);
  for (const Case& c : cases) {
    EXPECT_FALSE(map.ReadInformationFromText(c.text.data(), c.text.size())) << c.name;
    EXPECT_NE(map.GetReadError().find(c.reason), std::string::npos) << c.name << ": \"" << map.GetReadError() << "\"";
    EXPECT_EQ(SnapshotOf(map), before) << c.name;
  }
  // Every cut of the file fails the same way, except the one that only
  // drops the final line end.
  for (std::size_t n = 0; n + 1 < good.size(); ++n) {
    EXPECT_FALSE(map.ReadInformationFromText(good.data(), n)) << n;
    EXPECT_EQ(map.GetReadError().rfind("line ", 0), 0u) << n;
  }
  EXPECT_TRUE(map.ReadInformationFromText(good.data(), good.size() - 1)) << map.GetReadError();
}

TEST_F(NarrowTest, TileMapSnapshotsKeepTilesCellsAndCounters) {
  TileMap map;
  ASSERT_TRUE(map.ReadInformationFromText(kGoodMap, std::strlen(kGoodMap)));
  map.SetCenter(Vector2D(5, 5));
  map.SetPosition(Vector2D(105, 205));
  map.Update(0.3f);
  map.Update(0.3f);  // tile 1 now shows frame 1 (0.3 >= 0.25), its timer 0.3
  const Bytes bytes = SnapshotOf(map);
  const int32_t counter = TileMap::GetIdCounter();
  TileMap::SetIdCounter(500);
  TileMap loaded;
  Core::MemoryFile in(bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(loaded.Load(in));
  EXPECT_EQ(TileMap::GetIdCounter(), counter);
  EXPECT_EQ(loaded.id, map.id);
  EXPECT_EQ(loaded.centre, Vector2D());
  EXPECT_EQ(loaded.origin, Vector2D(100, 200));
  EXPECT_EQ(loaded.GetCell(4, 2)->tile, &loaded.tiles[1]);
  EXPECT_EQ(loaded.GetCell(4, 2)->GetCurrentId(), 44);
  EXPECT_EQ(SnapshotOf(loaded), bytes);

  // Damaged records fail and leave a fresh map as it was.
  struct Damage {
    const char* name;
    std::size_t offset;
    int32_t value;
  };
  // type 4, counter 4, id 4, rect 16, origin 8, z 1: dimension at 37,
  // rows at 49, the tile count at 57, tile 0's frame count at 61 and its
  // current frame at 74.
  const Damage damages[] = {
      {"negative dimension", 37, -1},           {"negative rows", 49, -1},
      {"too many tiles", 57, 1000000},          {"too many frames", 61, 100000},
      {"current frame past the frames", 74, 1},
  };
  for (const Damage& d : damages) {
    Bytes bad = bytes;
    std::memcpy(bad.data() + d.offset, &d.value, 4);
    TileMap target;
    const Bytes fresh = SnapshotOf(target);
    Core::MemoryFile f(bad.data(), static_cast<int32_t>(bad.size()));
    EXPECT_FALSE(target.Load(f)) << d.name;
    EXPECT_TRUE(f.IsFailed()) << d.name;
    EXPECT_EQ(SnapshotOf(target), fresh) << d.name;
  }
  // A cell naming a tile the record does not hold: the last cell's index.
  Bytes bad = bytes;
  const int32_t missingTile = 2;
  std::memcpy(bad.data() + bad.size() - 5, &missingTile, 4);
  TileMap target;
  Core::MemoryFile f(bad.data(), static_cast<int32_t>(bad.size()));
  EXPECT_FALSE(target.Load(f));
  for (std::size_t n = 0; n < bytes.size(); n += 3) {
    TileMap cut;
    Core::MemoryFile g(bytes.data(), static_cast<int32_t>(n));
    EXPECT_FALSE(cut.Load(g)) << n;
  }
}

TEST_F(NarrowTest, TilesAnimateOneFrameAtATime) {
  Tile t;
  const int32_t images[2] = {1, 2};
  const float durations[2] = {0.5f, 0.5f};
  const uint8_t ids[2] = {10, 20};
  t.Init(2, images, durations, ids);
  const int32_t frames[4] = {0, 1, 1, 0};  // timer 0.3, 0.6 -> next, 0.3, 0.6 -> next
  for (int32_t expected : frames) {
    t.Update(0.3f);
    EXPECT_EQ(t.currentFrame, expected);
  }
  EXPECT_EQ(t.CurrentId(), 10);
  Tile one;
  one.Init(1, images, durations, ids);
  Tile off;
  off.Init(2, images, durations, ids);
  off.isActivated = 0;
  for (int i = 0; i < 5; ++i) {
    one.Update(1.0f);
    off.Update(1.0f);
  }
  EXPECT_EQ(one.currentFrame, 0);
  EXPECT_EQ(off.currentFrame, 0);
}

TEST_F(NarrowTest, TileMapCellQueries) {
  TileMap map;
  ASSERT_TRUE(map.ReadInformationFromText(kGoodMap, std::strlen(kGoodMap)));
  struct Case {
    Vector2D point;
    int32_t direction;
    uint8_t id;
  };
  const Case cases[] = {
      {{8 * 32 + 5, 7 * 32 + 5}, TileMap::DIRECTION_RIGHT, 5},    // (9, 7), tile 0
      {{9 * 32 + 5, 7 * 32 + 5}, TileMap::DIRECTION_RIGHT, 255},  // past the last column
      {{4 * 32 + 5, 1 * 32 + 5}, TileMap::DIRECTION_UP, 1},       // (4, 2), tile 1
      {{4 * 32 + 5, 3 * 32 + 5}, TileMap::DIRECTION_DOWN, 1},
      {{5 * 32 + 5, 3 * 32 + 5}, TileMap::DIRECTION_DOWN_LEFT, 1},
      {{3 * 32 + 5, 1 * 32 + 5}, TileMap::DIRECTION_UP_RIGHT, 1},
      {{4 * 32 + 5, 1 * 32 + 5}, 9, 255},                           // no such direction
      {{-20, 5}, TileMap::DIRECTION_LEFT, 255},                     // column 0 (toward zero), then -1
      {{1 * 32 + 5, 1 * 32 + 5}, TileMap::DIRECTION_DOWN_LEFT, 5},  // (0, 0)
  };
  for (const Case& c : cases) EXPECT_EQ(map.GetCollidedCellId(c.point, c.direction), c.id) << c.point.x;

  // The object's rectangle covers columns 3 .. 4 and rows 1 .. 2 (x 100 ..
  // 140, y 50 .. 90); only (4, 2) is used, at its top right corner.
  CollisionActor* actor = MakeRectangleActor(KelRect(20, -20, 20, -20));
  DynamicObject o;
  o.AddCollisionData(actor, 0, 0);
  MoveObject(o, {120, 70}, {120, 70});
  std::vector<uint8_t> ids;
  const std::vector<uint8_t> expected[9] = {{}, {1}, {}, {}, {1}, {1, 1, 1}, {1}, {1}, {}};
  for (int32_t direction = 1; direction <= 8; ++direction) {
    map.GetCollidedCellsIDWithBoundingRectangle(o, direction, ids);
    EXPECT_EQ(ids, expected[direction]) << direction;
  }
  map.GetCollidedCellsIDWithBoundingRectangle(o, 0, ids);
  EXPECT_TRUE(ids.empty());
  DeleteCollisionActor(actor);

  // Hot spots in cells (4, 1) and (5, 1): above them only (4, 2) is used.
  CollisionActor* spots = MakeShapeActor(KelRect(2, -2, 2, -2), {}, {}, {{0, 0}, {40, 0}});
  DynamicObject h;
  h.AddCollisionData(spots, 0, 0);
  MoveObject(h, {133, 37}, {133, 37});
  map.GetCollidedCellsIDWithHotSpots(h, TileMap::DIRECTION_UP, ids);
  EXPECT_EQ(ids, std::vector<uint8_t>{1});
  map.GetCollidedCellsIDWithHotSpots(h, TileMap::DIRECTION_DOWN, ids);
  EXPECT_TRUE(ids.empty());
  DeleteCollisionActor(spots);
}

TEST_F(NarrowTest, TileMapRectangleTest) {
  TileMap map;
  FillMap(map, 10, 10, 32, AllUsed);
  map.SetZCollision(3);
  int owner = 0;
  map.SetUserData(&owner);
  struct Entry {
    int32_t x, y, side;
    Point position;  // new entries only
  };
  struct Case {
    const char* name;
    KelRect rectangle;  // the object's frame rectangle
    Vector2D from, to;
    std::vector<Entry> newEntries;
    std::vector<Entry> staticEntries;
  };
  const Case cases[] = {
      // Inside column 1, row 1 before and after: the four edges' cells,
      // bottom edge first.
      {"no boundary crossed",
       KelRect(10, -10, 10, -10),
       {48, 48},
       {50, 50},
       {},
       {{1, 1, 6, {}}, {1, 1, 3, {}}, {1, 1, 2, {}}, {1, 1, 1, {}}}},
      // Left edge at -33: column -1, outside and skipped; the right edge at
      // -13 is column 0 (toward zero).
      {"left edge outside the grid",
       KelRect(10, -10, 10, -10),
       {-23, 50},
       {-23, 50},
       {},
       {{0, 1, 6, {}}, {0, 1, 3, {}}, {0, 1, 1, {}}}},
      {"left edge at -5 is column 0",
       KelRect(10, -10, 10, -10),
       {5, 50},
       {5, 50},
       {},
       {{0, 1, 6, {}}, {0, 1, 3, {}}, {0, 1, 2, {}}, {0, 1, 1, {}}}},
      // Up and right from columns/rows 0 .. 1 into 1 .. 2: the new column
      // over the old rows (side 1), the new row over the old columns (side
      // 3), nothing for (2, 2); statics for the left and bottom edges. The
      // right edge (82) is 18 into column 2: the object touched it at x 44.
      {"diagonal up and right",
       KelRect(20, -20, 20, -20),
       {30, 30},
       {62, 62},
       {{2, 0, 1, {44, 62}}, {2, 1, 1, {44, 62}}, {0, 2, 3, {62, 44}}, {1, 2, 3, {62, 44}}},
       {{1, 1, 2, {}}, {1, 2, 2, {}}, {1, 1, 6, {}}, {2, 1, 6, {}}}},
      // Down into row 0 from row 1 (bottom 40 -> 28): the new row, side 6;
      // the bottom edge left row 1 at y = 32, 4 above where it stands.
      {"down",
       KelRect(10, -10, 10, -10),
       {50, 50},
       {50, 38},
       {{1, 0, 6, {50, 42}}},
       {{1, 1, 3, {}}, {1, 0, 2, {}}, {1, 1, 2, {}}, {1, 0, 1, {}}, {1, 1, 1, {}}}},
  };
  for (const Case& c : cases) {
    CollisionActor* actor = MakeRectangleActor(c.rectangle);
    DynamicObject o;
    o.AddCollisionData(actor, 0, 0);
    MoveObject(o, c.from, c.to);
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(map.TestDynamicObject(&o, 7));
    ASSERT_EQ(o.results.currentTileMapsNumber, 1);
    const TMAP_C& r = o.results.tileMaps[0];
    EXPECT_EQ(r.id, static_cast<int32_t>(MakeCollisionHandle(static_cast<uint32_t>(map.id) + 8535, 7, 3)));
    EXPECT_EQ(r.otherUserData, &owner);
    ASSERT_EQ(r.currentNewIdsNumber, static_cast<int32_t>(c.newEntries.size()));
    for (std::size_t i = 0; i < c.newEntries.size(); ++i) {
      const TMAP_DATA& e = r.newEntries[i];
      const Entry& x = c.newEntries[i];
      EXPECT_EQ(e.cellX, x.x) << i;
      EXPECT_EQ(e.cellY, x.y) << i;
      EXPECT_EQ(e.collisionSide, x.side) << i;
      EXPECT_EQ(e.id, 9);
      EXPECT_POINT(e.position, x.position.x, x.position.y);
      const Vector2D n = x.side == 1 ? Vector2D(-1, 0) : x.side == 3 ? Vector2D(0, -1) : Vector2D(0, 1);
      EXPECT_EQ(e.normal, n) << i;
    }
    ASSERT_EQ(r.currentStaticIdsNumber, static_cast<int32_t>(c.staticEntries.size()));
    for (std::size_t i = 0; i < c.staticEntries.size(); ++i) {
      const TMAP_DATA_BASE& e = r.staticEntries[i];
      EXPECT_EQ(e.cellX, c.staticEntries[i].x) << i;
      EXPECT_EQ(e.cellY, c.staticEntries[i].y) << i;
      EXPECT_EQ(e.collisionSide, c.staticEntries[i].side) << i;
      EXPECT_EQ(e.hotSpotIndex, 0);
    }
    DeleteCollisionActor(actor);
  }
}

TEST_F(NarrowTest, TileMapHotSpotTest) {
  TileMap map;
  // Row 1 used except column 3.
  FillMap(map, 10, 10, 32, [](int c, int r) { return r == 1 ? c != 3 : true; });
  struct Entry {
    int32_t x, y, side;
    Point position;
    Point normal;
  };
  struct Case {
    const char* name;
    Vector2D hotSpot;  // in frame coordinates
    Vector2D from, to;
    std::vector<Entry> newEntries;
    int32_t staticSide;  // -1: no static entry
    bool committed;
  };
  const Case cases[] = {
      {"stays in a used cell", {10, 0}, {40, 40}, {45, 42}, {}, 0, true},
      {"stays in an unused cell", {10, 0}, {100, 40}, {102, 40}, {}, -1, false},
      // 10 right of the object: from column 0 into 1; touching the face at
      // x 32 with the object at 22.
      {"into the next column", {10, 0}, {15, 50}, {25, 50}, {{1, 1, 1, {22, 50}, {-1, 0}}}, -1, true},
      // Diagonal from (28, 20) into (36, 40): the path meets x = 32 at
      // y = 30, below the corner (32, 32): through (1, 0)'s left face, then
      // (1, 1)'s bottom face at x = 32.8.
      {"diagonal below the corner",
       {0, 0},
       {28, 20},
       {36, 40},
       {{1, 0, 1, {32, 30}, {-1, 0}}, {1, 1, 3, {32.8f, 32}, {0, -1}}},
       -1,
       true},
      // From (20, 28) into (40, 36): meets y = 32 at x = 30, left of it.
      {"diagonal left of the corner",
       {0, 0},
       {20, 28},
       {40, 36},
       {{0, 1, 3, {30, 32}, {0, -1}}, {1, 1, 1, {32, 32.8f}, {-1, 0}}},
       -1,
       true},
      {"diagonal through the corner", {0, 0}, {24, 24}, {40, 40}, {{1, 1, 4, {32, 32}, {-1, -1}}}, -1, true},
  };
  for (const Case& c : cases) {
    CollisionActor* actor = MakeShapeActor(KelRect(2, -2, 2, -2), {}, {}, {c.hotSpot});
    DynamicObject o;
    o.AddCollisionData(actor, 0, 0);
    o.SetBoundingRectangleCheckingTileMap(false);
    MoveObject(o, c.from, c.to);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map.TestDynamicObject(&o, 0), c.committed);
    ASSERT_EQ(o.results.currentTileMapsNumber, c.committed ? 1 : 0);
    const TMAP_C& r = o.results.tileMaps[0];
    if (c.committed) {
      ASSERT_EQ(r.currentNewIdsNumber, static_cast<int32_t>(c.newEntries.size()));
      for (std::size_t i = 0; i < c.newEntries.size(); ++i) {
        const TMAP_DATA& e = r.newEntries[i];
        const Entry& x = c.newEntries[i];
        EXPECT_EQ(e.cellX, x.x) << i;
        EXPECT_EQ(e.cellY, x.y) << i;
        EXPECT_EQ(e.collisionSide, x.side) << i;
        EXPECT_EQ(e.hotSpotIndex, 0);
        EXPECT_POINT(e.position, x.position.x, x.position.y);
        EXPECT_POINT(e.normal, x.normal.x, x.normal.y);
      }
      ASSERT_EQ(r.currentStaticIdsNumber, c.staticSide < 0 ? 0 : 1);
      if (c.staticSide >= 0) {
        EXPECT_EQ(r.staticEntries[0].collisionSide, c.staticSide);
      }
    }
    DeleteCollisionActor(actor);
  }
}

TEST_F(NarrowTest, LayerTestsTileMapsItsObjectsOverlap) {
  CollisionEngine engine;
  engine.AddLayer();
  auto* map = new ("CollisionNarrow_test", __LINE__) TileMap();
  FillMap(*map, 4, 4, 32, AllUsed);
  map->SetBoundingRectangle(128, 0, 128, 0);
  map->SetZCollision(3);
  int owner = 0;
  map->SetUserData(&owner);
  ASSERT_NE(engine.AddObject(map, 0, Vector2D(0, 0)), 0u);
  CollisionActor* actor = MakeRectangleActor(KelRect(5, -5, 5, -5));
  DynamicObject* near = MakeObject(actor);
  DynamicObject* far = MakeObject(actor);
  DynamicObject* otherDepth = MakeObject(actor);
  near->SetCanCollid(3, true);
  far->SetCanCollid(3, true);
  CollisionScenes::Place(engine, 0, near, Vector2D(50, 50));
  CollisionScenes::Place(engine, 0, far, Vector2D(500, 500));
  CollisionScenes::Place(engine, 0, otherDepth, Vector2D(60, 60));
  engine.Update(1.0f / 60.0f);
  ASSERT_EQ(near->results.currentTileMapsNumber, 1);
  EXPECT_EQ(near->results.tileMaps[0].otherUserData, &owner);
  EXPECT_EQ(near->results.tileMaps[0].id,
            static_cast<int32_t>(MakeCollisionHandle(static_cast<uint32_t>(map->id) + 8535, 0, 3)));
  EXPECT_EQ(far->results.currentTileMapsNumber, 0);
  EXPECT_EQ(otherDepth->results.currentTileMapsNumber, 0);
  engine.Clear();
  DeleteCollisionActor(actor);
}

}  // namespace
