// The moving collision object: the collision body of a game object.
//
// Design note. A dynamic object is bound to a collision actor and follows
// the animation frame its sprite shows. Each frame the layer calls
// UpdateShapes: the object picks its current frame (an actor, animation or
// frame index out of range means no frame, and the object sits the frame
// out), measures its motion from the pose at which the last frame closed,
// cuts that motion into sub-steps (1 .. MaximumInterpolationValue), takes
// the shapes of the frame's flip variant and poses them, and forms its swept
// rectangle (old and current bounding rectangles united) for the broad
// phase. Pair tests (CollideBoundingRectangles, CollideGeometry) then walk
// the sub-steps in time order and stop at the first contact. EndFrame makes
// the current pose the start of the next frame's motion.
//
// World pose of a local point p at (position P, orientation a):
// T(P + centre) R(a) T(-centre) p, angles in degrees counter-clockwise.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Actor.h"
#include "collision/Collision_Handle.h"
#include "collision/Collision_Results.h"
#include "collision/Collision_Utilities.h"
#include "math/Math_Circle2D.h"
#include "math/Math_LineSegment2D.h"

struct lua_State;

namespace Core {
class File;
}

namespace Collision2D {

class StaticCollisionCircle;
class StaticCollisionLineSegment;

class DynamicObject final : public MainCollisionObject {
 public:
  // Number of depth flags: depths 0..254 (255 is stored as 254).
  static constexpr int32_t kDepthCount = 255;
  // Limits a snapshot may claim for the source lists and candidates.
  static constexpr int32_t kMaxSourceListLength = 4096;
  static constexpr int32_t kMaxCandidateCapacity = kMaxDynamicObjectSlot + 10;

  struct ForLoading {};

  DynamicObject();
  // The lists and results only; Load sets the rest.
  explicit DynamicObject(ForLoading);
  ~DynamicObject() override;
  DynamicObject& operator=(const DynamicObject&) = delete;

  void PushToScript(lua_State* state) override;

  // A pooled copy: settings, pose and flags copied, type word 0 and slot 0,
  // empty results, working shapes rebuilt from the source's actor.
  DynamicObject* Clone() const;

  // ---- Binding to an actor ----

  // Binds the actor; the current frame is (animation, frame) when both lie
  // within the actor's lists. The working shape lists grow by the actor's
  // largest frame of each kind.
  void AddCollisionData(CollisionActor* actor, int32_t animationIndex, int32_t frameIndex);
  // Empties the working shapes first, then binds as AddCollisionData.
  void SetCollisionActor(CollisionActor* actor, int32_t animationIndex, int32_t frameIndex);
  // Frees the candidates and working shapes and forgets actor and frame.
  void ReleaseShapes();

  // ---- Per frame (called by the layer) ----

  void UpdateShapes();
  // Appends a slot unless already listed.
  void AddCandidate(int32_t slot);
  void EndFrame() {
    oldPosition = position;
    oldOrientation = orientation;
  }
  // Makes the current pose the start of the next frame's motion.
  void ResetMotion();

  // The pair tests of one candidate: both write one record into each
  // object's results on contact.
  void CollideBoundingRectangles(DynamicObject* other, const uint8_t* layerIndex);
  void CollideGeometry(DynamicObject* other, const uint8_t* layerIndex);

  // ---- Shape tests (narrow phase) ----
  // Both objects moved: sub-step i (as a float) of n, f = 1/n. Each lowers
  // the contact times (fractions of the sub-step, 2.0: none yet) to the
  // contacts it keeps, sets the hit flags of the objects it finds a
  // contact for, and commits the entries it wrote into both objects' open
  // DGEO_C (mirrored into a partner that did not approach).
  void SweepSegmentsWithSegments(DynamicObject* other, const uint8_t* layerIndex, float f, float i, float& timeThis,
                                 float& timeOther, const int32_t& n, bool& hitThis, bool& hitOther);
  // This object's segments against the other's circles.
  void SweepSegmentsWithCircles(DynamicObject* other, const uint8_t* layerIndex, float f, float i, float& timeThis,
                                float& timeOther, const int32_t& n, bool& hitThis, bool& hitOther);
  void SweepCirclesWithCircles(DynamicObject* other, const uint8_t* layerIndex, float f, float i, float& timeThis,
                               float& timeOther, bool& hitThis, bool& hitOther);
  // This object moved, the other did not: its segments against the other's
  // (held at its old pose), over this object's own sub-steps. True on
  // contact; `time` is shared with the tests below.
  bool SweepSegmentsWithIdleSegments(DynamicObject* other, const uint8_t* layerIndex, float f, float i,
                                     float& time);

  // The names the pair test uses for the sweeps above.
  void TestBothMovingSegments(DynamicObject* other, const uint8_t* layerIndex, float f, float k, float& fractionThis,
                              float& fractionOther, const int32_t& n, bool& contactThis, bool& contactOther) {
    SweepSegmentsWithSegments(other, layerIndex, f, k, fractionThis, fractionOther, n, contactThis, contactOther);
  }
  void TestBothMovingSegmentsAgainstCircles(DynamicObject* other, const uint8_t* layerIndex, float f, float k,
                                            float& fractionThis, float& fractionOther, const int32_t& n,
                                            bool& contactThis, bool& contactOther) {
    SweepSegmentsWithCircles(other, layerIndex, f, k, fractionThis, fractionOther, n, contactThis, contactOther);
  }
  void TestBothMovingCircles(DynamicObject* other, const uint8_t* layerIndex, float f, float k, float& fractionThis,
                             float& fractionOther, bool& contactThis, bool& contactOther) {
    SweepCirclesWithCircles(other, layerIndex, f, k, fractionThis, fractionOther, contactThis, contactOther);
  }
  uint8_t TestMovingSegmentsAgainstSegments(DynamicObject* partner, const uint8_t* layerIndex, float f, float k,
                                            float& best) {
    return SweepSegmentsWithIdleSegments(partner, layerIndex, f, k, best) ? 1 : 0;
  }

  // This object moved, the partner did not: sub-step k of this object's n,
  // f = 1/n; `best` is the sub-step's best fraction, shared by the four
  // tests of a sub-step. 1 when any contact was found (written or not).
  uint8_t TestMovingSegmentsAgainstCircles(DynamicObject* partner, const uint8_t* layerIndex, float f, float k,
                                           float& best);
  uint8_t TestMovingCirclesAgainstSegments(DynamicObject* partner, const uint8_t* layerIndex, float f, float k,
                                           float& best);
  uint8_t TestMovingCirclesAgainstCircles(DynamicObject* partner, const uint8_t* layerIndex, float f, float k,
                                          float& best);
  // Neither moved, this one has update-on-idle: single-shot, 1 on contact.
  uint8_t TestRestingSegmentsAgainstSegments(DynamicObject* partner, const uint8_t* layerIndex);
  uint8_t TestRestingSegmentsAgainstCircles(DynamicObject* partner, const uint8_t* layerIndex);
  uint8_t TestRestingCirclesAgainstSegments(DynamicObject* partner, const uint8_t* layerIndex);
  uint8_t TestRestingCirclesAgainstCircles(DynamicObject* partner, const uint8_t* layerIndex);
  // Static scenery: at most one record in the object's own results. The
  // moving tests walk this object's sub-steps and stop at the first with a
  // contact; the resting ones intersect the shapes as they stand.
  void TestMovingAgainstStaticCircle(StaticCollisionCircle* shape, uint8_t layerIndex);
  void TestMovingAgainstStaticSegment(StaticCollisionLineSegment* shape, uint8_t layerIndex);
  void TestRestingAgainstStaticCircle(StaticCollisionCircle* shape, uint8_t layerIndex);
  void TestRestingAgainstStaticSegment(StaticCollisionLineSegment* shape, uint8_t layerIndex);

  // ---- Settings ----

  void SetPosition(const Vector2D& p) { position = p - centre; }
  void SetOldPosition(const Vector2D& p) { oldPosition = p - centre; }
  void SetOrientation(float degrees) { orientation = degrees; }
  void SetOldOrientation(float degrees) { oldOrientation = degrees; }
  // The stored position moves so that position + centre stays; returns it.
  Vector2D SetCenter(const Vector2D& c);
  // 255 is stored as 254.
  void SetZCollision(uint8_t value) { z = value == 255 ? 254 : value; }
  uint8_t GetZCollision() const { return z; }
  void SetUpdateOnIdle(bool flag) { updateOnIdle = flag ? 1 : 0; }
  bool GetUpdateOnIdle() const { return updateOnIdle != 0; }
  void SetCollisionType(uint8_t type) { collisionType = type; }
  uint8_t GetCollisionType() const { return collisionType; }
  void SetCollisionThickness(float thickness) { collisionThickness = thickness; }
  float GetCollisionThickness() const { return collisionThickness; }
  void SetBoundingRectangleCheckingTileMap(bool flag) { tileMapChecking = flag ? 1 : 0; }
  bool GetBoundingRectangleCheckingTileMap() const { return tileMapChecking != 0; }
  // Depth 255 has no flag (no object can have it): setting it does nothing,
  // reading it gives false. The setter returns z & 255.
  uint32_t SetCanCollid(uint32_t zValue, bool flag);
  bool GetCanCollid(uint32_t zValue) const;
  void SetCurrentCollisionFrame(int32_t animation, int32_t frame, uint8_t horizontal, uint8_t vertical) {
    animationIndex = animation;
    frameIndex = frame;
    horizontalMirror = horizontal;
    verticalMirror = vertical;
  }

  const Vector2D& GetPosition() const { return position; }
  const Vector2D& GetOldPosition() const { return oldPosition; }
  const Vector2D& GetCenter() const { return centre; }
  float GetOrientation() const { return orientation; }
  float GetOldOrientation() const { return oldOrientation; }
  int32_t GetSlotIndex() const { return slotIndex; }
  void SetSlotIndex(int32_t slot) { slotIndex = slot; }
  bool HasMoved() const { return moved != 0; }
  int32_t GetSubStepCount() const { return subStepCount; }
  CollisionActor* GetCollisionActor() const { return actor; }
  CollisionFrame* GetCurrentFrame() const { return currentFrame; }
  KelRect GetCurrentBoundingRectangle() const { return currentBoundingRectangle; }
  const KelRect& GetSweptRectangle() const { return sweptRectangle; }
  const KelRect& GetFrameRectangle() const { return frameRectangle; }
  void SetFrameRectangle(const KelRect& r) { frameRectangle = r; }
  CollisionResults& GetCollisionResults() { return results; }
  const std::vector<int32_t>& GetCandidates() const { return candidates; }
  int32_t GetCandidateCapacity() const { return candidateCapacity; }

  // The current frame's own shape lists (empty without a frame).
  const std::vector<DynamicCollisionLineSegment*>& GetLineSegments() const;
  const std::vector<DynamicCollisionCircle*>& GetCircles() const;
  const std::vector<DynamicCollisionHotSpot*>& GetHotSpots() const;
  // The working shapes at the current pose (whole lists).
  const std::vector<Math::LineSegment2D>& GetCurrentLineSegments() const { return currentSegments; }
  const std::vector<Math::Circle2D>& GetCurrentCircles() const { return currentCircles; }
  const std::vector<Vector2D>& GetCurrentHotSpots() const { return currentHotSpots; }
  // The current-pose hot spot at `index`; (0, 0) past the list's end.
  Vector2D GetCurrentHotSpot(uint8_t index) const;

  // ---- Poses at a fraction t (0..1) of this frame's motion ----

  // old position + motion t + R(old orientation + turn t) p.
  Vector2D GetPoseAtFraction(const Vector2D& p, float t) const;
  // R(turn s) v + motion s.
  Vector2D GetMotionAtFraction(const Vector2D& v, float s) const;
  // R(-turn s) v - motion s.
  Vector2D GetReverseMotionAtFraction(const Vector2D& v, float s) const;
  Vector2D GetInterpolatedPoint(const Vector2D& q, float t) const { return GetPoseAtFraction(q, t); }
  Vector2D AdvancePoint(const Vector2D& v, float x) const { return GetMotionAtFraction(v, x); }
  Vector2D RetreatPoint(const Vector2D& v, float x) const { return GetReverseMotionAtFraction(v, x); }

  // ---- Snapshot ----

  void Save(Core::File& file) const;
  // Reads into an object made with the loading constructor; sets
  // MaximumInterpolationValue from the record. False (stream failed) on a
  // wrong type word, an impossible count or a short stream.
  bool Load(Core::File& file);

  // ---- Fields (in record order where they are streamed) ----

  int32_t slotIndex = 0;
  uint8_t z = 0;
  Vector2D oldPosition;
  Vector2D position;
  Vector2D subStepPosition;
  Vector2D centre;
  float oldOrientation = 0.0f;
  float orientation = 0.0f;
  Vector2D reservedPosition;
  float reservedAngle = 0.0f;
  Vector2D motion;
  float turn = 0.0f;
  Vector2D stepMotion;
  float stepTurn = 0.0f;
  uint8_t updateOnIdle = 0;
  CollisionActor* actor = nullptr;
  CollisionFrame* currentFrame = nullptr;
  std::vector<const Math::LineSegment2D*> sourceSegments;
  std::vector<const Math::Circle2D*> sourceCircles;
  std::vector<const Vector2D*> sourceHotSpots;
  KelRect frameRectangle;
  int32_t animationIndex = 0;
  int32_t frameIndex = 0;
  uint8_t horizontalMirror = 0;
  uint8_t verticalMirror = 0;
  KelRect oldBoundingRectangle{0.0f, 0.0f, 1.0f, 1.0f};
  KelRect currentBoundingRectangle{0.0f, 0.0f, 1.0f, 1.0f};
  KelRect sweptRectangle{0.0f, 0.0f, 1.0f, 1.0f};
  KelRect subStepRectangle{0.0f, 0.0f, 1.0f, 1.0f};
  std::vector<Math::LineSegment2D> oldSegments, currentSegments, subStepSegments;
  std::vector<Math::Circle2D> oldCircles, currentCircles, subStepCircles;
  std::vector<Vector2D> oldHotSpots, currentHotSpots, subStepHotSpots;
  uint8_t moved = 0;
  int32_t subStepCount = 10;
  uint8_t canCollide[kDepthCount] = {};
  int32_t cellRange[4] = {0, 0, 0, 0};  // first column, last column, first row, last row
  std::vector<int32_t> candidates;      // slots, in the order taken
  int32_t candidateCapacity = 5;        // grows by 5 when the count reaches it
  uint8_t collisionType = 0;            // 0 bounding rectangle only, 1 geometry
  float collisionThickness = 0.0f;
  CollisionResults results;
  uint8_t tileMapChecking = 1;

 private:
  DynamicObject(const DynamicObject& other);
  void ClearWorkingShapes();
  // Pose (position P, orientation a) of a local point.
  Vector2D PosePoint(const Vector2D& p, const Vector2D& at, float angle) const;
  // cos and sin of an angle in radians. A sub-step's sweeps pose every
  // shape point at the same few angles, so the last few are kept, found by
  // the bits of the angle: the functions are pure, and a kept pair is the
  // very pair a fresh call gives.
  void CosSin(float radians, float& c, float& s) const;
  struct Turning {
    uint32_t bits;
    float c, s;
  };
  static constexpr int32_t kTurnings = 8;
  mutable Turning turnings_[kTurnings] = {};
  mutable int32_t turningCount_ = 0;
  mutable int32_t turningNext_ = 0;
  // Writes the pair's ids and user data into both open records.
  void CloseBoundingRectangles(DynamicObject* other, uint8_t layerIndex);
  void CloseGeometries(DynamicObject* other, uint8_t layerIndex);
};

}  // namespace Collision2D
