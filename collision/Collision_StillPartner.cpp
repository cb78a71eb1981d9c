// Contacts of a dynamic object with a partner that holds still:
// the stepped tests against a resting object and against static circles
// and segments, and the single-shot tests of an object that did not move
// (see the design note of Collision_NarrowPhase.h and .cpp for the rules
// they share: sub-steps, earliest contact, overlaps, depth, normals and the
// records).
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "collision/Collision_NarrowPhase.h"
#include "collision/Collision_Shapes.h"
#include "math/Math_ClassifyResult.h"

namespace Collision2D {

using namespace Narrow;

namespace {

// Writes one contact of a resting pair into both objects' open DGEO_C and
// commits both: the partner's copy has the normals reversed and the user
// ids swapped over.
void WriteRestingPair(DynamicObject& own, DynamicObject& partner, bool ownCircle, bool partnerCircle, int32_t points,
                      const Vector2D* contactPoints, const Vector2D& normal, int32_t ownUserId, int32_t partnerUserId) {
  const Vector2D normals[2] = {normal, normal};
  const Vector2D reversed[2] = {-normal, -normal};
  DGEO_C& mine = own.results.OpenGeometry();
  DGEO_C& theirs = partner.results.OpenGeometry();
  FillEntry(partnerCircle ? static_cast<ShapeContact_C&>(mine.OpenCircle()) : mine.OpenLineSegment(), points,
            contactPoints, normals, 0.0f, partnerUserId, ownCircle, ownUserId);
  FillEntry(ownCircle ? static_cast<ShapeContact_C&>(theirs.OpenCircle()) : theirs.OpenLineSegment(), points,
            contactPoints, reversed, 0.0f, ownUserId, partnerCircle, partnerUserId);
  if (partnerCircle) {
    mine.AddCircleContact();
  } else {
    mine.AddLineSegmentContact();
  }
  if (ownCircle) {
    theirs.AddCircleContact();
  } else {
    theirs.AddLineSegmentContact();
  }
}

// Points of a single-shot classification: 1 for the one-point codes, 2 for
// the two-point code, else 0; then the codes of two segments, a segment
// and a circle, and two circles.
int32_t PointsOf(int result, int onePointA, int onePointB, int twoPoints) {
  if (result == onePointA || result == onePointB) return 1;
  if (result == twoPoints) return 2;
  return 0;
}
int32_t PointsOfSegments(int result) {
  return PointsOf(result, Math::CLASSIFY_CROSS, Math::CLASSIFY_CROSS, Math::CLASSIFY_COLLINEAR);
}
int32_t PointsOfSegmentAndCircle(int result) {
  return PointsOf(result, Math::CLASSIFY_TANGENT, Math::CLASSIFY_ONE_POINT, Math::CLASSIFY_TWO_POINTS);
}
int32_t PointsOfCircles(int result) {
  return PointsOf(result, Math::CLASSIFY_TOUCH_INSIDE, Math::CLASSIFY_TOUCH_OUTSIDE, Math::CLASSIFY_TWO_POINTS);
}

Vector2D LeftNormalOf(const Math::LineSegment2D& s) { return LeftNormal(Unit(s.B - s.A)); }
Vector2D RightNormalOf(const Math::LineSegment2D& s) { return -LeftNormalOf(s); }

// The id of a record about a static shape: its running id plus the kind's
// base in the low 16 bits (no more: the depth and layer own the rest).
int32_t StaticRecordId(uint32_t runningId, uint32_t base, uint8_t layerIndex, uint8_t z) {
  return static_cast<int32_t>(MakeCollisionHandle((runningId + base) & 0xFFFFu, layerIndex, z));
}

// ---- One shape kind of an object (circle or segment) ----

std::size_t ShapeCount(const DynamicObject& o, bool circle) { return circle ? CircleCount(o) : SegmentCount(o); }
int32_t ShapeUserId(const DynamicObject& o, bool circle, std::size_t i) {
  return circle ? CircleUserId(o, i) : SegmentUserId(o, i);
}
bool HasSource(const DynamicObject& o, bool circle, std::size_t i) {
  return circle ? o.sourceCircles[i] != nullptr : o.sourceSegments[i] != nullptr;
}

// An own shape posed for one sub-step: a segment's start and end places,
// or a circle's centres at t0 and t1 and its radius.
struct OwnPose {
  Math::LineSegment2D start, end;
  Vector2D c0, c1;
  float r = 0.0f;
};

bool Pose(DynamicObject& o, bool circle, std::size_t i, const SubStep& s, OwnPose& p) {
  return circle ? PoseCircle(o, i, s, p.c0, p.c1, p.r) : PoseSegment(o, i, s, p.start, p.end);
}

// ---- The loops the tests share ----

// One sub-step of every own shape of one kind against every shape of one
// kind of a resting partner. `sweep(frame, i, pose, j, out)` gives the
// candidates of own shape i against partner shape j; the earliest go to the
// object's record and are mirrored into the partner's. None without a
// partner.
template <class Sweep>
uint8_t SweepAgainstResting(DynamicObject& self, DynamicObject* other, bool ownCircle, bool partnerCircle, float f,
                            float k, float& best, Sweep sweep) {
  if (!other) return 0;
  DynamicObject& partner = *other;
  const SubStep s = MakeSubStep(f, k, self.subStepCount);
  float thick = self.collisionThickness;
  self.subStepPosition = self.GetPoseAtFraction(Vector2D(), s.t1);
  const SweepFrame frame{self, s, self.subStepPosition, thick};
  EntryWriter mine(self, partnerCircle, ownCircle, best);
  bool found = false;
  const std::size_t theirs = ShapeCount(partner, partnerCircle);
  for (std::size_t i = 0; i < ShapeCount(self, ownCircle); ++i) {
    OwnPose pose;
    if (!Pose(self, ownCircle, i, s, pose)) continue;
    for (std::size_t j = 0; j < theirs; ++j) {
      if (!HasSource(partner, partnerCircle, j)) continue;
      Candidates out;
      sweep(frame, i, pose, j, out);
      for (int c = 0; c < out.count; ++c) {
        found = true;
        const Candidate& x = out.items[c];
        if (ShapeContact_C* e = mine.Ordinary(x.fraction)) {
          FillEntry(*e, 1, &x.point, &x.normal, x.depth, ShapeUserId(partner, partnerCircle, j), ownCircle,
                    ShapeUserId(self, ownCircle, i));
          mine.Written();
        }
      }
    }
  }
  if (mine.HasPending()) {
    float unused = kNoContact;
    EntryWriter theirsWriter(partner, ownCircle, partnerCircle, unused);
    theirsWriter.MirrorFrom(mine);
    theirsWriter.Commit();
    mine.Commit();
  }
  return found ? 1 : 0;
}

// Every candidate of one own shape into a static partner's record; true
// when there was any.
bool AddCandidates(StaticRecordWriter& record, const Candidates& out, bool ownCircle, int32_t ownUserId) {
  for (int c = 0; c < out.count; ++c) {
    record.Add(out.items[c].fraction, out.items[c].point, out.items[c].normal, out.items[c].depth, ownCircle,
               ownUserId);
  }
  return out.count > 0;
}

// The one or two points of a resting contact into a static partner's
// record.
void AddResting(StaticRecordWriter& record, int32_t count, const Vector2D* points, const Vector2D& normal,
                bool ownCircle, int32_t ownUserId) {
  if (count == 1) record.Add(0.0f, points[0], normal, 0.0f, ownCircle, ownUserId);
  if (count == 2) record.AddDouble(0.0f, points[0], points[1], normal, 0.0f, ownCircle, ownUserId);
}

// Fills the open record about a static shape with the shape's ids and the
// object's pose at contact, and commits it.
template <class Shape>
void CommitStaticRecord(CollisionResults& results, const Shape& shape, uint8_t layerIndex, const Vector2D& position,
                        float orientation) {
  constexpr bool circle = std::is_same<Shape, StaticCollisionCircle>::value;
  ShapeContact_C& r = circle ? static_cast<ShapeContact_C&>(results.OpenCircle()) : results.OpenLineSegment();
  r.id = StaticRecordId(shape.id, circle ? kStaticCircleBase : kStaticLineSegmentBase, layerIndex, shape.z);
  r.contactPosition = position;
  r.contactOrientation = orientation;
  r.userId = shape.userId;
  r.otherUserData = shape.GetUserData();
  if (circle) {
    results.AddCircleContact();
  } else {
    results.AddLineSegmentContact();
  }
}

// The sub-steps of a stepped test against a static shape. `step(s)` sweeps
// every own shape over sub-step s into the record and says whether it found
// anything; the first sub-step that did ends the test, committing the
// record (at the object's pose of the earliest contact) if it holds points.
template <class Shape, class Step>
void StepAgainstStatic(DynamicObject& o, const Shape& shape, uint8_t layerIndex, const StaticRecordWriter& record,
                       Step step) {
  const int32_t n = std::max(o.subStepCount, 1);
  const float l = 1.0f / static_cast<float>(n);
  for (int32_t k = 1; k <= n; ++k) {
    if (!step(MakeSubStep(l, static_cast<float>(k), n))) continue;
    if (record.HasPoints()) {
      const float t = (static_cast<float>(k) - 1.0f) * l + record.Best() * l;
      CommitStaticRecord(o.results, shape, layerIndex, o.GetPoseAtFraction(Vector2D(), t),
                         o.oldOrientation + t * o.turn);
    }
    return;
  }
}

// The single-shot test of every own shape of one kind against every shape
// of one kind of a resting partner. `touch(i, j, points, normal)` gives the
// number of contact points (0 to 2) of own shape i with partner shape j and
// sets the points and the normal towards the object. None without a
// partner.
template <class Touch>
uint8_t TouchResting(DynamicObject& self, DynamicObject* other, bool ownCircle, bool partnerCircle, Touch touch) {
  if (!other) return 0;
  DynamicObject& partner = *other;
  uint8_t found = 0;
  for (std::size_t i = 0; i < ShapeCount(self, ownCircle); ++i) {
    if (!HasSource(self, ownCircle, i)) continue;
    for (std::size_t j = 0; j < ShapeCount(partner, partnerCircle); ++j) {
      if (!HasSource(partner, partnerCircle, j)) continue;
      Vector2D points[2];
      Vector2D normal;
      const int32_t count = touch(i, j, points, normal);
      if (count == 0) continue;
      WriteRestingPair(self, partner, ownCircle, partnerCircle, count, points, normal, ShapeUserId(self, ownCircle, i),
                       ShapeUserId(partner, partnerCircle, j));
      found = 1;
    }
  }
  return found;
}

}  // namespace

// ---- Stepped tests against a resting object ----

uint8_t DynamicObject::TestMovingSegmentsAgainstCircles(DynamicObject* partner, const uint8_t*, float f, float k,
                                                        float& best) {
  return SweepAgainstResting(
      *this, partner, false, true, f, k, best,
      [&](const SweepFrame& frame, std::size_t, const OwnPose& own, std::size_t j, Candidates& out) {
        const Math::Circle2D& circle = partner->oldCircles[j];
        SweepSegmentAgainstCircle(frame, own.end.A, own.end.B, circle.centre, circle.radius, out);
      });
}

uint8_t DynamicObject::TestMovingCirclesAgainstSegments(DynamicObject* partner, const uint8_t*, float f, float k,
                                                        float& best) {
  return SweepAgainstResting(
      *this, partner, true, false, f, k, best,
      [&](const SweepFrame& frame, std::size_t i, const OwnPose& own, std::size_t j, Candidates& out) {
        const Math::LineSegment2D& segment = partner->oldSegments[j];
        SweepCircleAgainstSegment(frame, sourceCircles[i]->centre, own.c0, own.c1, own.r, segment.A, segment.B, out);
      });
}

uint8_t DynamicObject::TestMovingCirclesAgainstCircles(DynamicObject* partner, const uint8_t*, float f, float k,
                                                       float& best) {
  return SweepAgainstResting(
      *this, partner, true, true, f, k, best,
      [&](const SweepFrame& frame, std::size_t i, const OwnPose& own, std::size_t j, Candidates& out) {
        const Math::Circle2D& circle = partner->oldCircles[j];
        SweepCircleAgainstCircle(frame, sourceCircles[i]->centre, oldCircles[i].centre, own.c0, own.c1, own.r,
                                 circle.centre, circle.radius, out);
      });
}

// ---- Stepped tests against static shapes ----

bool Narrow::SkipStaticSegmentsOutOfReach = true;

namespace {

// True when no sub-step of an object of segments alone can find anything
// against a static segment: every test of the sweep (an end point's path
// crossing the static segment, a static end point's path relative to the
// object crossing a segment of the object, an end point sliding along the
// static segment, a point behind the other segment within the thickness)
// needs a point of the object's shapes at a sub-step start and a point of
// the static segment no further apart than the thickness or the path in
// question. With lengths as sums of coordinate magnitudes (never below the
// true ones) and turn in radians:
// - every shape point of the frame lies within rho = max |p| + 2 |centre|
//   of a position on the way from oldPosition to oldPosition + motion, so
//   within the box of that way grown by rho;
// - an end point's path in one sub-step is at most |motion| + rho |turn|;
// - a static end point e moves relative to the object by at most
//   |motion| + |v| |turn|, v running from the object's position to e, so
//   at most |e - oldPosition| + |motion| long.
// The gap between the grown box and the static segment's box (or a static
// end point) bounds the distance from below; the margin covers rounding,
// of the order of 1e-7 of the coordinates, taken as 1e-3 plus one unit.
// A NaN or infinite value anywhere fails a comparison: no skip then.
bool OutOfReach(const DynamicObject& o, const Math::LineSegment2D& still) {
  float most = 0.0f;
  for (std::size_t i = 0; i < SegmentCount(o); ++i) {
    const Math::LineSegment2D* source = o.sourceSegments[i];
    if (!source) continue;
    most = std::max({most, std::fabs(source->A.x) + std::fabs(source->A.y),
                     std::fabs(source->B.x) + std::fabs(source->B.y)});
  }
  const float rho = most + 2.0f * (std::fabs(o.centre.x) + std::fabs(o.centre.y));
  const Vector2D& from = o.oldPosition;
  const Vector2D to = o.oldPosition + o.motion;
  const float minX = std::min(from.x, to.x) - rho, maxX = std::max(from.x, to.x) + rho;
  const float minY = std::min(from.y, to.y) - rho, maxY = std::max(from.y, to.y) + rho;
  const float moved = std::fabs(o.motion.x) + std::fabs(o.motion.y);
  const float turned = std::fabs(o.turn) * 0.0175f;  // above pi / 180
  const float thick = o.collisionThickness;
  const float farA = std::fabs(still.A.x - from.x) + std::fabs(still.A.y - from.y) + moved;
  const float farB = std::fabs(still.B.x - from.x) + std::fabs(still.B.y - from.y) + moved;
  const float margin = 1.0f + 0.001f * (std::fabs(from.x) + std::fabs(from.y) + std::max(farA, farB) + rho);
  auto gapTo = [&](float left, float right, float bottom, float top) {
    return std::max({left - maxX, minX - right, bottom - maxY, minY - top});
  };
  const float gap = gapTo(std::min(still.A.x, still.B.x), std::max(still.A.x, still.B.x),
                          std::min(still.A.y, still.B.y), std::max(still.A.y, still.B.y));
  const float gapA = gapTo(still.A.x, still.A.x, still.A.y, still.A.y);
  const float gapB = gapTo(still.B.x, still.B.x, still.B.y, still.B.y);
  return gap > std::max(thick, moved + rho * turned) + margin &&
         gapA > std::max(thick, moved + farA * turned) + margin &&
         gapB > std::max(thick, moved + farB * turned) + margin;
}

}  // namespace

void DynamicObject::TestMovingAgainstStaticSegment(StaticCollisionLineSegment* shape, uint8_t layerIndex) {
  if (!shape || !shape->lineSegment) return;
  const Math::LineSegment2D still = *shape->lineSegment;
  if (SkipStaticSegmentsOutOfReach && CircleCount(*this) == 0 && OutOfReach(*this, still)) {
    // Nothing can be found: leave what the full walk over every sub-step
    // would leave (the open entry emptied, the last sub-step's poses).
    results.OpenLineSegment().numberOfIntersectedPoints = 0;
    const int32_t n = std::max(subStepCount, 1);
    const SubStep last = MakeSubStep(1.0f / static_cast<float>(n), static_cast<float>(n), n);
    subStepPosition = GetPoseAtFraction(Vector2D(), last.t1);
    for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
      Math::LineSegment2D start, end;
      PoseSegment(*this, i, last, start, end);
    }
    return;
  }
  float thick = collisionThickness;
  StaticRecordWriter record(results.OpenLineSegment());
  StepAgainstStatic(*this, *shape, layerIndex, record, [&](const SubStep& s) {
    const Vector2D p0 = GetPoseAtFraction(Vector2D(), s.t0);
    subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
    const SweepFrame frame{*this, s, subStepPosition, thick};
    bool found = false;
    for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
      Math::LineSegment2D start, end;
      if (!PoseSegment(*this, i, s, start, end)) continue;
      found = SweepSegmentAgainstStaticSegment(*this, s, p0, subStepPosition, thick, *sourceSegments[i], start, end,
                                               still, record, SegmentUserId(*this, i)) ||
              found;
    }
    for (std::size_t i = 0; i < CircleCount(*this); ++i) {
      Vector2D c0, c1;
      float r = 0.0f;
      if (!PoseCircle(*this, i, s, c0, c1, r)) continue;
      Candidates out;
      SweepCircleAgainstSegment(frame, sourceCircles[i]->centre, c0, c1, r, still.A, still.B, out);
      found = AddCandidates(record, out, true, CircleUserId(*this, i)) || found;
    }
    return found;
  });
}

void DynamicObject::TestMovingAgainstStaticCircle(StaticCollisionCircle* shape, uint8_t layerIndex) {
  if (!shape || !shape->circle) return;
  const Math::Circle2D still = *shape->circle;
  float thick = collisionThickness;
  StaticRecordWriter record(results.OpenCircle());
  StepAgainstStatic(*this, *shape, layerIndex, record, [&](const SubStep& s) {
    subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
    const SweepFrame frame{*this, s, subStepPosition, thick};
    bool found = false;
    for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
      Math::LineSegment2D start, end;
      if (!PoseSegment(*this, i, s, start, end)) continue;
      Candidates out;
      SweepSegmentAgainstCircle(frame, end.A, end.B, still.centre, still.radius, out);
      found = AddCandidates(record, out, false, SegmentUserId(*this, i)) || found;
    }
    for (std::size_t i = 0; i < CircleCount(*this); ++i) {
      Vector2D c0, c1;
      float r = 0.0f;
      if (!PoseCircle(*this, i, s, c0, c1, r)) continue;
      Candidates out;
      SweepCircleAgainstCircle(frame, sourceCircles[i]->centre, oldCircles[i].centre, c0, c1, r, still.centre,
                               still.radius, out);
      found = AddCandidates(record, out, true, CircleUserId(*this, i)) || found;
    }
    return found;
  });
}

// ---- Single-shot tests of a resting object ----

uint8_t DynamicObject::TestRestingSegmentsAgainstSegments(DynamicObject* partner, const uint8_t*) {
  return TouchResting(
      *this, partner, false, false, [&](std::size_t i, std::size_t j, Vector2D* points, Vector2D& normal) {
        Vector2D point;
        Math::LineSegment2D overlap;
        const int result = oldSegments[i].ClassifyToLineSegment(partner->oldSegments[j], point, overlap);
        points[0] = result == Math::CLASSIFY_CROSS ? point : overlap.A;
        points[1] = overlap.B;
        normal = LeftNormalOf(*partner->sourceSegments[j]);
        return PointsOfSegments(result);
      });
}

uint8_t DynamicObject::TestRestingSegmentsAgainstCircles(DynamicObject* partner, const uint8_t*) {
  return TouchResting(*this, partner, false, true,
                      [&](std::size_t i, std::size_t j, Vector2D* points, Vector2D& normal) {
                        const int result = oldSegments[i].ClassifyToCircle(partner->oldCircles[j], points);
                        normal = RightNormalOf(*sourceSegments[i]);
                        return PointsOfSegmentAndCircle(result);
                      });
}

uint8_t DynamicObject::TestRestingCirclesAgainstSegments(DynamicObject* partner, const uint8_t*) {
  return TouchResting(*this, partner, true, false,
                      [&](std::size_t i, std::size_t j, Vector2D* points, Vector2D& normal) {
                        const int result = oldCircles[i].ClassifyToLineSegment(partner->oldSegments[j], points);
                        normal = LeftNormalOf(*partner->sourceSegments[j]);
                        return PointsOfSegmentAndCircle(result);
                      });
}

uint8_t DynamicObject::TestRestingCirclesAgainstCircles(DynamicObject* partner, const uint8_t*) {
  return TouchResting(*this, partner, true, true,
                      [&](std::size_t i, std::size_t j, Vector2D* points, Vector2D& normal) {
                        const Math::Circle2D& mine = oldCircles[i];
                        const Math::Circle2D& theirs = partner->oldCircles[j];
                        normal = Unit(mine.centre - theirs.centre);
                        return PointsOfCircles(mine.ClassifyToCircle(theirs, points));
                      });
}

void DynamicObject::TestRestingAgainstStaticSegment(StaticCollisionLineSegment* shape, uint8_t layerIndex) {
  if (!shape || !shape->lineSegment) return;
  const Math::LineSegment2D& still = *shape->lineSegment;
  const Vector2D nS = LeftNormalOf(still);
  StaticRecordWriter record(results.OpenLineSegment());
  for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
    if (!sourceSegments[i]) continue;
    Vector2D point;
    Math::LineSegment2D overlap;
    const int result = oldSegments[i].ClassifyToLineSegment(still, point, overlap);
    const Vector2D points[2] = {result == Math::CLASSIFY_CROSS ? point : overlap.A, overlap.B};
    AddResting(record, PointsOfSegments(result), points, nS, false, SegmentUserId(*this, i));
  }
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    if (!sourceCircles[i]) continue;
    Vector2D points[2];
    const int result = oldCircles[i].ClassifyToLineSegment(still, points);
    AddResting(record, PointsOfSegmentAndCircle(result), points, nS, true, CircleUserId(*this, i));
  }
  if (!record.HasPoints()) return;
  record.Record().penetrationDistance = 0.0f;
  CommitStaticRecord(results, *shape, layerIndex, oldPosition, oldOrientation);
}

void DynamicObject::TestRestingAgainstStaticCircle(StaticCollisionCircle* shape, uint8_t layerIndex) {
  if (!shape || !shape->circle) return;
  const Math::Circle2D& still = *shape->circle;
  StaticRecordWriter record(results.OpenCircle());
  for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
    if (!sourceSegments[i]) continue;
    Vector2D points[2];
    const int result = oldSegments[i].ClassifyToCircle(still, points);
    AddResting(record, PointsOfSegmentAndCircle(result), points, RightNormalOf(*sourceSegments[i]), false,
               SegmentUserId(*this, i));
  }
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    if (!sourceCircles[i]) continue;
    Vector2D points[2];
    const Math::Circle2D& mine = oldCircles[i];
    const int result = mine.ClassifyToCircle(still, points);
    AddResting(record, PointsOfCircles(result), points, Unit(mine.centre - still.centre), true, CircleUserId(*this, i));
  }
  if (!record.HasPoints()) return;
  record.Record().penetrationDistance = 0.0f;
  CommitStaticRecord(results, *shape, layerIndex, oldPosition, oldOrientation);
}

}  // namespace Collision2D
