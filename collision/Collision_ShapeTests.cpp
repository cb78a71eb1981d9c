// The shape tests of a dynamic object against a partner that holds still:
// the stepped tests against a resting object and against static circles
// and segments, and the single-shot tests of an object that did not move
// (see the design note of Collision_NarrowPhase.h and .cpp for the rules
// they share: sub-steps, earliest contact, overlaps, depth, normals and the
// records).
#include <algorithm>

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
  // Each point gets its own normal, so the one normal is copied for up to two points; the
  // partner's copy gets the negated normal.
  const Vector2D normals[2] = {normal, normal};
  const Vector2D reversed[2] = {-normal, -normal};
  // Both objects' open DGEO_C entries are only filled here, never committed. Repeated calls in one
  // frame therefore keep adding nested entries to the same DGEO_C of each object.
  DGEO_C& mine = own.results.OpenGeometry();
  DGEO_C& theirs = partner.results.OpenGeometry();
  // The cast gives the conditional one common type, since CIR_C& and LNS_C& differ. The nested
  // pool is chosen by the partner's shape kind, with depth 0 for a resting contact. The ids are
  // passed swapped for the partner's copy below.
  FillEntry(partnerCircle ? static_cast<ShapeContact_C&>(mine.OpenCircle()) : mine.OpenLineSegment(), points,
            contactPoints, normals, 0.0f, partnerUserId, ownCircle, ownUserId);
  FillEntry(ownCircle ? static_cast<ShapeContact_C&>(theirs.OpenCircle()) : theirs.OpenLineSegment(), points,
            contactPoints, reversed, 0.0f, ownUserId, partnerCircle, partnerUserId);
  // Each commit must match the pool its entry was opened from. Otherwise the filled entry stays
  // open and an unfilled one is committed.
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
// the two-point code, else 0.
int32_t PointsOf(int result, int onePointA, int onePointB, int twoPoints) {
  // A caller with only one one-point code passes it twice (see the segment-to-segment test). For
  // example, a result equal to twoPoints gives 2, and any other code gives 0, which callers skip.
  if (result == onePointA || result == onePointB) return 1;
  if (result == twoPoints) return 2;
  return 0;
}

// Built from the unit direction from A to B; RightNormalOf is its negation.
Vector2D LeftNormalOf(const Math::LineSegment2D& s) { return LeftNormal(Unit(s.B - s.A)); }
Vector2D RightNormalOf(const Math::LineSegment2D& s) { return -LeftNormalOf(s); }

// The id of a record about a static shape: its running id plus the kind's
// base in the low 16 bits (no more: the depth and layer own the rest).
int32_t StaticRecordId(uint32_t runningId, uint32_t base, uint8_t layerIndex, uint8_t z) {
  // The sum wraps within 16 bits. For example, a running id plus base of 0x1FFFF keeps 0xFFFF, so
  // a large running id can share an id with a smaller one.
  return static_cast<int32_t>(MakeCollisionHandle((runningId + base) & 0xFFFFu, layerIndex, z));
}

}  // namespace

// ---- Stepped tests against a resting object ----

uint8_t DynamicObject::TestMovingSegmentsAgainstCircles(DynamicObject* partner, const uint8_t*, float f, float k,
                                                        float& best) {
  // A null partner yields 0 and writes nothing to either object.
  if (!partner) return 0;
  const SubStep s = MakeSubStep(f, k, subStepCount);
  float thick = collisionThickness;
  // The end-of-sub-step pose is kept in the member and also carried by the frame the sweeps read.
  subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
  const SweepFrame frame{*this, s, subStepPosition, thick};
  // best is shared by reference with the caller. Ordinary compares each candidate's fraction
  // against it and hands back an entry to fill, or null to skip. The partner's writer below takes
  // the two kind flags swapped.
  EntryWriter mine(*this, true, false, best);
  // Set for every candidate, even one Ordinary declines. A result of 1 therefore does not mean an
  // entry was written.
  bool found = false;
  const std::size_t circles = CircleCount(*partner);
  for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
    Math::LineSegment2D start, end;
    // Shapes whose pose can't be built are skipped. The partner is resting, so its old circles
    // serve unchanged for the whole sub-step.
    if (!PoseSegment(*this, i, s, start, end)) continue;
    for (std::size_t j = 0; j < circles; ++j) {
      if (!partner->sourceCircles[j]) continue;
      const Math::Circle2D& circle = partner->oldCircles[j];
      Candidates out;
      // The sweep gets only the end-of-sub-step segment; its motion comes from the frame.
      SweepSegmentAgainstCircle(frame, end.A, end.B, circle.centre, circle.radius, out);
      for (int c = 0; c < out.count; ++c) {
        found = true;
        const Candidate& x = out.items[c];
        if (ShapeContact_C* e = mine.Ordinary(x.fraction)) {
          // One point per candidate, tagged with the partner's circle id and this object's segment
          // id.
          FillEntry(*e, 1, &x.point, &x.normal, x.depth, CircleUserId(*partner, j), false, SegmentUserId(*this, i));
          mine.Written();
        }
      }
    }
  }
  // The partner's writer copies mine's pending entries and is committed first. Its own throwaway
  // best keeps the partner's records from moving the caller's earliest fraction.
  if (mine.HasPending()) {
    float unused = kNoContact;
    EntryWriter theirs(*partner, false, true, unused);
    theirs.MirrorFrom(mine);
    theirs.Commit();
    mine.Commit();
  }
  // Reports candidates seen, not entries kept.
  return found ? 1 : 0;
}

// The same scheme as above, with this object's circles swept against the partner's resting
// segments.
uint8_t DynamicObject::TestMovingCirclesAgainstSegments(DynamicObject* partner, const uint8_t*, float f, float k,
                                                        float& best) {
  if (!partner) return 0;
  const SubStep s = MakeSubStep(f, k, subStepCount);
  float thick = collisionThickness;
  subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
  const SweepFrame frame{*this, s, subStepPosition, thick};
  EntryWriter mine(*this, false, true, best);
  bool found = false;
  const std::size_t segments = SegmentCount(*partner);
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    Vector2D c0, c1;
    float r = 0.0f;
    if (!PoseCircle(*this, i, s, c0, c1, r)) continue;
    for (std::size_t j = 0; j < segments; ++j) {
      if (!partner->sourceSegments[j]) continue;
      const Math::LineSegment2D& segment = partner->oldSegments[j];
      Candidates out;
      // The circle's source centre goes in beside its posed centres at both ends of the sub-step.
      SweepCircleAgainstSegment(frame, sourceCircles[i]->centre, c0, c1, r, segment.A, segment.B, out);
      for (int c = 0; c < out.count; ++c) {
        found = true;
        const Candidate& x = out.items[c];
        if (ShapeContact_C* e = mine.Ordinary(x.fraction)) {
          FillEntry(*e, 1, &x.point, &x.normal, x.depth, SegmentUserId(*partner, j), true, CircleUserId(*this, i));
          mine.Written();
        }
      }
    }
  }
  if (mine.HasPending()) {
    float unused = kNoContact;
    EntryWriter theirs(*partner, true, false, unused);
    theirs.MirrorFrom(mine);
    theirs.Commit();
    mine.Commit();
  }
  return found ? 1 : 0;
}

// The same scheme with circles on both sides, so both writers take the circle flag for both kinds.
uint8_t DynamicObject::TestMovingCirclesAgainstCircles(DynamicObject* partner, const uint8_t*, float f, float k,
                                                       float& best) {
  if (!partner) return 0;
  const SubStep s = MakeSubStep(f, k, subStepCount);
  float thick = collisionThickness;
  subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
  const SweepFrame frame{*this, s, subStepPosition, thick};
  EntryWriter mine(*this, true, true, best);
  bool found = false;
  const std::size_t circles = CircleCount(*partner);
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    Vector2D c0, c1;
    float r = 0.0f;
    if (!PoseCircle(*this, i, s, c0, c1, r)) continue;
    for (std::size_t j = 0; j < circles; ++j) {
      if (!partner->sourceCircles[j]) continue;
      const Math::Circle2D& circle = partner->oldCircles[j];
      Candidates out;
      // The old posed centre is passed as well as the source centre and the sub-step ends.
      SweepCircleAgainstCircle(frame, sourceCircles[i]->centre, oldCircles[i].centre, c0, c1, r, circle.centre,
                               circle.radius, out);
      for (int c = 0; c < out.count; ++c) {
        found = true;
        const Candidate& x = out.items[c];
        if (ShapeContact_C* e = mine.Ordinary(x.fraction)) {
          FillEntry(*e, 1, &x.point, &x.normal, x.depth, CircleUserId(*partner, j), true, CircleUserId(*this, i));
          mine.Written();
        }
      }
    }
  }
  if (mine.HasPending()) {
    float unused = kNoContact;
    EntryWriter theirs(*partner, true, true, unused);
    theirs.MirrorFrom(mine);
    theirs.Commit();
    mine.Commit();
  }
  return found ? 1 : 0;
}

// ---- Stepped tests against static shapes ----

void DynamicObject::TestMovingAgainstStaticSegment(StaticCollisionLineSegment* shape, uint8_t layerIndex) {
  if (!shape || !shape->lineSegment) return;
  const Math::LineSegment2D still = *shape->lineSegment;
  // The floor of 1 keeps a sub-step count of 0 or below from dividing by zero and still runs one
  // step. For example, 4 gives l = 0.25 and k = 1..4.
  const int32_t n = std::max(subStepCount, 1);
  const float l = 1.0f / static_cast<float>(n);
  float thick = collisionThickness;
  // One record collects the points of every shape of this object against the static segment. The
  // writer fills the open LNS_C in place.
  StaticRecordWriter record(results.OpenLineSegment());
  for (int32_t k = 1; k <= n; ++k) {
    const SubStep s = MakeSubStep(l, static_cast<float>(k), n);
    // The start pose is needed only by the segment-to-segment sweep.
    const Vector2D p0 = GetPoseAtFraction(Vector2D(), s.t0);
    subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
    const SweepFrame frame{*this, s, subStepPosition, thick};
    bool found = false;
    for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
      Math::LineSegment2D start, end;
      if (!PoseSegment(*this, i, s, start, end)) continue;
      // The sweep call comes first so it runs for every segment; written as found || ..., it would
      // stop sweeping once found was true.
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
      for (int c = 0; c < out.count; ++c) {
        found = true;
        record.Add(out.items[c].fraction, out.items[c].point, out.items[c].normal, out.items[c].depth, true,
                   CircleUserId(*this, i));
      }
    }
    // Sub-steps are tried in order and the first one with any candidate decides the result.
    if (!found) continue;
    // Candidates may leave the record empty. Then nothing is committed, and the open entry is left
    // for the next writer.
    if (record.HasPoints()) {
      // The record's best fraction is local to sub-step k. For example, k = 3, l = 0.25 and Best
      // 0.4 give 0.5 + 0.1 = 0.6 of the whole move.
      const float t = (static_cast<float>(k) - 1.0f) * l + record.Best() * l;
      LNS_C& r = results.OpenLineSegment();
      r.id = StaticRecordId(shape->id, kStaticLineSegmentBase, layerIndex, shape->z);
      r.contactPosition = GetPoseAtFraction(Vector2D(), t);
      // Orientation is interpolated linearly over the move, like the pose above.
      r.contactOrientation = oldOrientation + t * turn;
      r.userId = shape->userId;
      r.otherUserData = shape->GetUserData();
      results.AddLineSegmentContact();
    }
    // Returns whether or not points were kept, so later sub-steps are never tested.
    return;
  }
}

// The same stepping as the static-segment test. There is no segment-to-segment sweep here, so no
// start pose is taken.
void DynamicObject::TestMovingAgainstStaticCircle(StaticCollisionCircle* shape, uint8_t layerIndex) {
  if (!shape || !shape->circle) return;
  const Math::Circle2D still = *shape->circle;
  const int32_t n = std::max(subStepCount, 1);
  const float l = 1.0f / static_cast<float>(n);
  float thick = collisionThickness;
  StaticRecordWriter record(results.OpenCircle());
  for (int32_t k = 1; k <= n; ++k) {
    const SubStep s = MakeSubStep(l, static_cast<float>(k), n);
    subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
    const SweepFrame frame{*this, s, subStepPosition, thick};
    bool found = false;
    for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
      Math::LineSegment2D start, end;
      if (!PoseSegment(*this, i, s, start, end)) continue;
      Candidates out;
      // Segments are swept using their end-of-sub-step ends; the static circle is passed as centre
      // and radius.
      SweepSegmentAgainstCircle(frame, end.A, end.B, still.centre, still.radius, out);
      for (int c = 0; c < out.count; ++c) {
        found = true;
        record.Add(out.items[c].fraction, out.items[c].point, out.items[c].normal, out.items[c].depth, false,
                   SegmentUserId(*this, i));
      }
    }
    for (std::size_t i = 0; i < CircleCount(*this); ++i) {
      Vector2D c0, c1;
      float r = 0.0f;
      if (!PoseCircle(*this, i, s, c0, c1, r)) continue;
      Candidates out;
      SweepCircleAgainstCircle(frame, sourceCircles[i]->centre, oldCircles[i].centre, c0, c1, r, still.centre,
                               still.radius, out);
      for (int c = 0; c < out.count; ++c) {
        found = true;
        record.Add(out.items[c].fraction, out.items[c].point, out.items[c].normal, out.items[c].depth, true,
                   CircleUserId(*this, i));
      }
    }
    if (!found) continue;
    if (record.HasPoints()) {
      // The same conversion to a fraction of the whole move, for example k = 2, l = 0.5 and Best
      // 0.2 give 0.6.
      const float t = (static_cast<float>(k) - 1.0f) * l + record.Best() * l;
      CIR_C& r = results.OpenCircle();
      r.id = StaticRecordId(shape->id, kStaticCircleBase, layerIndex, shape->z);
      r.contactPosition = GetPoseAtFraction(Vector2D(), t);
      r.contactOrientation = oldOrientation + t * turn;
      r.userId = shape->userId;
      r.otherUserData = shape->GetUserData();
      results.AddCircleContact();
    }
    return;
  }
}

// ---- Single-shot tests of a resting object ----

uint8_t DynamicObject::TestRestingSegmentsAgainstSegments(DynamicObject* partner, const uint8_t*) {
  // Resting pairs test the old posed shapes once, with no sub-steps and no earliest-contact
  // choice. Every classified pair is written.
  if (!partner) return 0;
  uint8_t found = 0;
  for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
    if (!sourceSegments[i]) continue;
    for (std::size_t j = 0; j < SegmentCount(*partner); ++j) {
      if (!partner->sourceSegments[j]) continue;
      Vector2D point;
      Math::LineSegment2D overlap;
      const int result = oldSegments[i].ClassifyToLineSegment(partner->oldSegments[j], point, overlap);
      // A crossing uses the single point; a collinear overlap uses its two ends.
      const Vector2D points[2] = {result == Math::CLASSIFY_CROSS ? point : overlap.A, overlap.B};
      // A crossing gives 1 point and a collinear overlap gives 2; any other code is skipped.
      const int32_t count = PointsOf(result, Math::CLASSIFY_CROSS, Math::CLASSIFY_CROSS, Math::CLASSIFY_COLLINEAR);
      if (count == 0) continue;
      // The normal comes from the partner's source segment, not its posed one.
      WriteRestingPair(*this, *partner, false, false, count, points, LeftNormalOf(*partner->sourceSegments[j]),
                       SegmentUserId(*this, i), SegmentUserId(*partner, j));
      found = 1;
    }
  }
  return found;
}

// Tangent and one-point results give 1 point, two-point results give 2. The normal is the right
// normal of this object's source segment.
uint8_t DynamicObject::TestRestingSegmentsAgainstCircles(DynamicObject* partner, const uint8_t*) {
  if (!partner) return 0;
  uint8_t found = 0;
  for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
    if (!sourceSegments[i]) continue;
    for (std::size_t j = 0; j < CircleCount(*partner); ++j) {
      if (!partner->sourceCircles[j]) continue;
      Vector2D points[2];
      const int result = oldSegments[i].ClassifyToCircle(partner->oldCircles[j], points);
      const int32_t count =
          PointsOf(result, Math::CLASSIFY_TANGENT, Math::CLASSIFY_ONE_POINT, Math::CLASSIFY_TWO_POINTS);
      if (count == 0) continue;
      WriteRestingPair(*this, *partner, false, true, count, points, RightNormalOf(*sourceSegments[i]),
                       SegmentUserId(*this, i), CircleUserId(*partner, j));
      found = 1;
    }
  }
  return found;
}

// Like segments against circles, but the normal is the left normal of the partner's source
// segment.
uint8_t DynamicObject::TestRestingCirclesAgainstSegments(DynamicObject* partner, const uint8_t*) {
  if (!partner) return 0;
  uint8_t found = 0;
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    if (!sourceCircles[i]) continue;
    for (std::size_t j = 0; j < SegmentCount(*partner); ++j) {
      if (!partner->sourceSegments[j]) continue;
      Vector2D points[2];
      const int result = oldCircles[i].ClassifyToLineSegment(partner->oldSegments[j], points);
      const int32_t count =
          PointsOf(result, Math::CLASSIFY_TANGENT, Math::CLASSIFY_ONE_POINT, Math::CLASSIFY_TWO_POINTS);
      if (count == 0) continue;
      WriteRestingPair(*this, *partner, true, false, count, points, LeftNormalOf(*partner->sourceSegments[j]),
                       CircleUserId(*this, i), SegmentUserId(*partner, j));
      found = 1;
    }
  }
  return found;
}

// Touching inside or outside gives 1 point. The normal is the unit vector from the partner's
// centre to this circle's centre, and the partner's copy points the other way.
uint8_t DynamicObject::TestRestingCirclesAgainstCircles(DynamicObject* partner, const uint8_t*) {
  if (!partner) return 0;
  uint8_t found = 0;
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    if (!sourceCircles[i]) continue;
    for (std::size_t j = 0; j < CircleCount(*partner); ++j) {
      if (!partner->sourceCircles[j]) continue;
      Vector2D points[2];
      const Math::Circle2D& mine = oldCircles[i];
      const Math::Circle2D& theirs = partner->oldCircles[j];
      const int result = mine.ClassifyToCircle(theirs, points);
      const int32_t count =
          PointsOf(result, Math::CLASSIFY_TOUCH_INSIDE, Math::CLASSIFY_TOUCH_OUTSIDE, Math::CLASSIFY_TWO_POINTS);
      if (count == 0) continue;
      WriteRestingPair(*this, *partner, true, true, count, points, Unit(mine.centre - theirs.centre),
                       CircleUserId(*this, i), CircleUserId(*partner, j));
      found = 1;
    }
  }
  return found;
}

// All of this object's shapes share one record and one normal, the left normal of the static
// segment, with fraction and depth 0.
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
    const int32_t userId = SegmentUserId(*this, i);
    // A crossing adds one point, and a collinear overlap adds both ends through AddDouble. Other
    // results add nothing.
    if (result == Math::CLASSIFY_CROSS) {
      record.Add(0.0f, point, nS, 0.0f, false, userId);
    } else if (result == Math::CLASSIFY_COLLINEAR) {
      record.AddDouble(0.0f, overlap.A, overlap.B, nS, 0.0f, false, userId);
    }
  }
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    if (!sourceCircles[i]) continue;
    Vector2D points[2];
    const int result = oldCircles[i].ClassifyToLineSegment(still, points);
    const int32_t count = PointsOf(result, Math::CLASSIFY_TANGENT, Math::CLASSIFY_ONE_POINT, Math::CLASSIFY_TWO_POINTS);
    // The circle's 1 or 2 points use the same static-segment normal.
    if (count == 1) record.Add(0.0f, points[0], nS, 0.0f, true, CircleUserId(*this, i));
    if (count == 2) record.AddDouble(0.0f, points[0], points[1], nS, 0.0f, true, CircleUserId(*this, i));
  }
  // With no points the open entry stays uncommitted.
  if (!record.HasPoints()) return;
  LNS_C& r = results.OpenLineSegment();
  r.id = StaticRecordId(shape->id, kStaticLineSegmentBase, layerIndex, shape->z);
  // The object did not move, so the contact pose is its old pose. Depth is set to 0 explicitly.
  r.contactPosition = oldPosition;
  r.contactOrientation = oldOrientation;
  r.penetrationDistance = 0.0f;
  r.userId = shape->userId;
  r.otherUserData = shape->GetUserData();
  results.AddLineSegmentContact();
}

// Segments take the right normal of their own source segment, and circles take the unit vector
// from the static centre to their own centre.
void DynamicObject::TestRestingAgainstStaticCircle(StaticCollisionCircle* shape, uint8_t layerIndex) {
  if (!shape || !shape->circle) return;
  const Math::Circle2D& still = *shape->circle;
  StaticRecordWriter record(results.OpenCircle());
  for (std::size_t i = 0; i < SegmentCount(*this); ++i) {
    if (!sourceSegments[i]) continue;
    Vector2D points[2];
    const int result = oldSegments[i].ClassifyToCircle(still, points);
    // Tangent and one-point results give 1 point and two points give 2, as in the resting partner
    // tests.
    const int32_t count = PointsOf(result, Math::CLASSIFY_TANGENT, Math::CLASSIFY_ONE_POINT, Math::CLASSIFY_TWO_POINTS);
    const Vector2D normal = RightNormalOf(*sourceSegments[i]);
    if (count == 1) record.Add(0.0f, points[0], normal, 0.0f, false, SegmentUserId(*this, i));
    if (count == 2) record.AddDouble(0.0f, points[0], points[1], normal, 0.0f, false, SegmentUserId(*this, i));
  }
  for (std::size_t i = 0; i < CircleCount(*this); ++i) {
    if (!sourceCircles[i]) continue;
    Vector2D points[2];
    const Math::Circle2D& mine = oldCircles[i];
    const int result = mine.ClassifyToCircle(still, points);
    // Touching inside or outside counts as one point.
    const int32_t count =
        PointsOf(result, Math::CLASSIFY_TOUCH_INSIDE, Math::CLASSIFY_TOUCH_OUTSIDE, Math::CLASSIFY_TWO_POINTS);
    const Vector2D normal = Unit(mine.centre - still.centre);
    if (count == 1) record.Add(0.0f, points[0], normal, 0.0f, true, CircleUserId(*this, i));
    if (count == 2) record.AddDouble(0.0f, points[0], points[1], normal, 0.0f, true, CircleUserId(*this, i));
  }
  // A record is committed only if some shape added a point. It carries the old pose and zero
  // depth.
  if (!record.HasPoints()) return;
  CIR_C& r = results.OpenCircle();
  r.id = StaticRecordId(shape->id, kStaticCircleBase, layerIndex, shape->z);
  r.contactPosition = oldPosition;
  r.contactOrientation = oldOrientation;
  r.penetrationDistance = 0.0f;
  r.userId = shape->userId;
  r.otherUserData = shape->GetUserData();
  results.AddCircleContact();
}

}  // namespace Collision2D
