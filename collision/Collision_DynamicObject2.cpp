// Pair tests of two dynamic objects: the sub-step walk and the first
// contact.
//
// Design note. The object that took the other as its candidate (A) runs the
// test; A is the moving one whenever either moved. The frame's motion is cut
// into n sub-steps (the larger of the two objects' counts when both move)
// and walked in time order; the first sub-step with a contact ends the walk.
// A contact always yields exactly one record in each object's results: the
// other's handle (its slot + 9535, the layer, its current depth), the
// other's user data, and the object's own pose at the moment of contact.
// The rectangle test needs a full unit of overlap in both directions (the
// broad phase counts touching edges); the geometry test hands each sub-step
// to the shape tests of the narrow phase.
#include <algorithm>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_NarrowPhase.h"

namespace Collision2D {

namespace {

CollisionHandle HandleOf(const DynamicObject& object, uint8_t layerIndex) {
  return MakeCollisionHandle(static_cast<uint32_t>(object.slotIndex) + kDynamicObjectBase, layerIndex, object.z);
}

// The pose of an object at fraction `time` of its frame motion.
void PoseAt(const DynamicObject& object, float time, COLLISION_C& record) {
  record.contactPosition = object.oldPosition + object.motion * time;
  record.contactOrientation = object.oldOrientation + time * object.turn;
}

void PoseAtRest(const DynamicObject& object, COLLISION_C& record) {
  record.contactPosition = object.oldPosition;
  record.contactOrientation = object.oldOrientation;
}

}  // namespace

void DynamicObject::CloseBoundingRectangles(DynamicObject* other, uint8_t layerIndex) {
  BRECT_C& mine = results.OpenBoundingRectangle();
  BRECT_C& theirs = other->results.OpenBoundingRectangle();
  mine.id = static_cast<int32_t>(HandleOf(*other, layerIndex));
  mine.otherUserData = other->GetUserData();
  theirs.id = static_cast<int32_t>(HandleOf(*this, layerIndex));
  theirs.otherUserData = GetUserData();
  results.AddBoundingRectangleContact();
  other->results.AddBoundingRectangleContact();
}

void DynamicObject::CloseGeometries(DynamicObject* other, uint8_t layerIndex) {
  DGEO_C& mine = results.OpenGeometry();
  DGEO_C& theirs = other->results.OpenGeometry();
  mine.id = static_cast<int32_t>(HandleOf(*other, layerIndex));
  mine.otherUserData = other->GetUserData();
  theirs.id = static_cast<int32_t>(HandleOf(*this, layerIndex));
  theirs.otherUserData = GetUserData();
  results.AddGeometryContact();
  other->results.AddGeometryContact();
}

void DynamicObject::CollideBoundingRectangles(DynamicObject* other, const uint8_t* layerIndex) {
  DynamicObject& a = *this;
  DynamicObject& b = *other;
  a.subStepRectangle = a.oldBoundingRectangle;
  b.subStepRectangle = b.oldBoundingRectangle;
  const int32_t n = std::max(a.subStepCount, b.subStepCount);
  const float f = 1.0f / static_cast<float>(n);
  for (int32_t k = 1; k <= n; ++k) {
    const float t = static_cast<float>(k) * f;
    a.subStepPosition = a.oldPosition + a.motion * t;
    b.subStepPosition = b.oldPosition + b.motion * t;
    // Each rectangle advances by one of its own steps (its motion over its
    // own sub-step count), while the sub-step position follows t.
    KelRect ra, rb;
    PoseRectangle(a.subStepRectangle, ra, a.stepMotion, a.stepTurn);
    PoseRectangle(b.subStepRectangle, rb, b.stepMotion, b.stepTurn);
    KelRect overlap;
    if (RectangleIntersection(ra, rb, overlap)) {
      BRECT_C& mine = a.results.OpenBoundingRectangle();
      mine.rectangleIntersection = overlap;
      mine.contactPosition = a.subStepPosition;
      mine.contactOrientation = a.oldOrientation + t * a.turn;
      BRECT_C& theirs = b.results.OpenBoundingRectangle();
      theirs.rectangleIntersection = overlap;
      theirs.contactPosition = b.subStepPosition;
      theirs.contactOrientation = b.oldOrientation + t * b.turn;
      CloseBoundingRectangles(other, *layerIndex);
      return;
    }
    a.subStepRectangle = ra;
    b.subStepRectangle = rb;
  }
}

void DynamicObject::CollideGeometry(DynamicObject* other, const uint8_t* layerIndex) {
  DynamicObject& a = *this;
  DynamicObject& b = *other;

  if (a.moved && b.moved) {
    const int32_t n = std::max(a.subStepCount, b.subStepCount);
    const float f = 1.0f / static_cast<float>(n);
    // A sweep of segments against an object without circles meets nothing
    // and hits nothing here (both hit flags are clear when it starts), and
    // what it leaves, the two sub-step positions and the segments' sub-step
    // places, the sweep of segments against segments of the same sub-step
    // has just left with the same values: B's places only when A has a
    // segment, which is why B's own sweep is kept otherwise.
    const bool aHasCircles = Narrow::CircleCount(a) > 0;
    const bool bHasCircles = Narrow::CircleCount(b) > 0;
    bool aHasSegment = false;
    for (std::size_t i = 0; i < Narrow::SegmentCount(a) && !aHasSegment; ++i)
      aHasSegment = a.sourceSegments[i] != nullptr;
    const bool sweepAWithCircles = bHasCircles;
    const bool sweepBWithCircles = aHasCircles || !aHasSegment;
    for (int32_t k = 1; k <= n; ++k) {
      float tA = 2.0f;  // fraction of the sub-step at the contact; 2: none yet
      float tB = 2.0f;
      bool contactA = false;
      bool contactB = false;
      const float step = static_cast<float>(k);
      bool hitA = false, hitB = false;
      a.TestBothMovingSegments(&b, layerIndex, f, step, tA, tB, n, hitA, hitB);
      contactA |= hitA;
      contactB |= hitB;
      hitA = hitB = false;
      if (sweepAWithCircles) a.TestBothMovingSegmentsAgainstCircles(&b, layerIndex, f, step, tA, tB, n, hitA, hitB);
      contactA |= hitA;
      contactB |= hitB;
      hitA = hitB = false;
      if (sweepBWithCircles) b.TestBothMovingSegmentsAgainstCircles(&a, layerIndex, f, step, tB, tA, n, hitB, hitA);
      contactA |= hitA;
      contactB |= hitB;
      hitA = hitB = false;
      a.TestBothMovingCircles(&b, layerIndex, f, step, tA, tB, hitA, hitB);
      contactA |= hitA;
      contactB |= hitB;
      if (!contactA && !contactB) continue;

      const float timeA = static_cast<float>(k - 1) * f + f * tA;
      const float timeB = static_cast<float>(k - 1) * f + f * tB;
      // An object without a contact of its own is posed at the other's time.
      PoseAt(a, contactA ? timeA : timeB, a.results.OpenGeometry());
      PoseAt(b, contactB ? timeB : timeA, b.results.OpenGeometry());
      CloseGeometries(other, *layerIndex);
      return;
    }
    return;
  }

  if (a.moved) {
    const int32_t n = a.subStepCount;
    const float f = 1.0f / static_cast<float>(n);
    for (int32_t k = 1; k <= n; ++k) {
      float t = 2.0f;
      const float step = static_cast<float>(k);
      // All four run, sharing the best fraction.
      bool contact = a.TestMovingSegmentsAgainstSegments(&b, layerIndex, f, step, t) != 0;
      contact = (a.TestMovingSegmentsAgainstCircles(&b, layerIndex, f, step, t) != 0) || contact;
      contact = (a.TestMovingCirclesAgainstSegments(&b, layerIndex, f, step, t) != 0) || contact;
      contact = (a.TestMovingCirclesAgainstCircles(&b, layerIndex, f, step, t) != 0) || contact;
      if (!contact) continue;
      PoseAt(a, static_cast<float>(k - 1) * f + f * t, a.results.OpenGeometry());
      PoseAtRest(b, b.results.OpenGeometry());
      CloseGeometries(other, *layerIndex);
      return;
    }
    return;
  }

  if (!a.updateOnIdle) return;
  bool contact = a.TestRestingSegmentsAgainstSegments(&b, layerIndex) != 0;
  contact = (a.TestRestingSegmentsAgainstCircles(&b, layerIndex) != 0) || contact;
  contact = (a.TestRestingCirclesAgainstSegments(&b, layerIndex) != 0) || contact;
  contact = (a.TestRestingCirclesAgainstCircles(&b, layerIndex) != 0) || contact;
  if (!contact) return;
  PoseAtRest(a, a.results.OpenGeometry());
  PoseAtRest(b, b.results.OpenGeometry());
  CloseGeometries(other, *layerIndex);
}

}  // namespace Collision2D
