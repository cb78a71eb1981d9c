/*
 * Places an instance of a collision actor in the world. The object points at one frame of the
 * actor and, on each update, poses that frame's rectangle, segments, circles and hot spots at both
 * the old and the new pose, splitting the move into sub-steps. Binding an actor sizes the working
 * copies once, for the actor's largest frame of each kind. UpdateShapes then picks the frame from
 * animationIndex and frameIndex, picks the flip variant, and rewrites those copies in place; it
 * clears the candidate list, which AddCandidate fills afterwards. The source lists point into the
 * actor's frames, so the actor must outlive the binding. Save and Load snapshot the state, and
 * Load commits only a fully valid record, leaving the object unbound.
 */
#include "collision/Collision_DynamicObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "math/Math_Matrix3x3.h"

namespace Collision2D {

namespace {

// Empty lists with static lifetime, returned by reference from the shape getters when no frame is
// bound, so the reference never dangles.
const std::vector<DynamicCollisionLineSegment*> kNoSegments;
const std::vector<DynamicCollisionCircle*> kNoCircles;
const std::vector<DynamicCollisionHotSpot*> kNoHotSpots;

// The matrix that places a local point at (position, angle): it turns
// about the centre, then moves by the position.
Math::Matrix3x3 PoseMatrix(const Vector2D& position, float angle, const Vector2D& centre) {
  // Applied right to left: shift so the centre sits at the origin, rotate, then move by position +
  // centre. Example: the local point equal to centre maps to position + centre at any angle.
  return Math::TranslationMatrix3x3(position + centre) * Math::RotationMatrix3x3(angle) *
         Math::TranslationMatrix3x3(-centre);
}

// The frame of the actor with the most shapes of one kind (the first wins
// a tie; frames without that kind do not count).
template <class CountOf>
const CollisionFrame* LargestFrame(const CollisionActor& actor, CountOf countOf) {
  // Starts at count 0 and compares with >, so a frame without the kind is never chosen and the
  // first of equal frames wins; null animations and frames are skipped, and null comes back when
  // no frame has any.
  const CollisionFrame* best = nullptr;
  std::size_t bestCount = 0;
  for (const CollisionAnimation* animation : actor.animations) {
    if (!animation) continue;
    for (const CollisionFrame* frame : animation->frames) {
      if (frame && countOf(*frame) > bestCount) {
        best = frame;
        bestCount = countOf(*frame);
      }
    }
  }
  return best;
}

int32_t SubStepCountOf(const Vector2D& motion, float turn) {
  // Clamping into [1, kSubStepLimit] means a zero or negative MaximumInterpolationValue still
  // yields one step.
  const int32_t most = std::clamp(MaximumInterpolationValue, 1, kSubStepLimit);
  // The 0.5 rounds to nearest on the later truncation, and the larger of distance and turn
  // decides. Example with most 8: length 3.7 and turn 1 give 4.2, so 4 steps; length 20 gives 8;
  // no motion gives 0.5, so 1.
  const float steps = std::max(motion.Length() + 0.5f, std::fabs(turn) + 0.5f);
  // Compared in floats first, so that no huge or NaN motion reaches the
  // integer conversion.
  if (!(steps < static_cast<float>(most))) return most;
  if (steps < 1.0f) return 1;
  return std::max(1, std::min(static_cast<int32_t>(steps), most));
}

}  // namespace

DynamicObject::DynamicObject() {
  info.type = COLLISION_TYPE_DYNAMIC;
  candidates.reserve(static_cast<std::size_t>(candidateCapacity));
}

// Skips the candidate reserve; Load uses this as a scratch record and reserves from the stream's
// count instead.
DynamicObject::DynamicObject(ForLoading) { info.type = COLLISION_TYPE_DYNAMIC; }

// The copy starts in slot 0 with empty source lists; the next UpdateShapes refills those lists.
DynamicObject::DynamicObject(const DynamicObject& o)
    : MainCollisionObject(o),
      slotIndex(0),
      z(o.z),
      oldPosition(o.oldPosition),
      position(o.position),
      subStepPosition(o.subStepPosition),
      centre(o.centre),
      oldOrientation(o.oldOrientation),
      orientation(o.orientation),
      reservedPosition(o.reservedPosition),
      reservedAngle(o.reservedAngle),
      motion(o.motion),
      turn(o.turn),
      stepMotion(o.stepMotion),
      stepTurn(o.stepTurn),
      updateOnIdle(o.updateOnIdle),
      moved(o.moved),
      subStepCount(o.subStepCount),
      candidates(o.candidates),
      candidateCapacity(o.candidateCapacity),
      collisionType(o.collisionType),
      collisionThickness(o.collisionThickness),
      tileMapChecking(o.tileMapChecking) {
  info.type = COLLISION_TYPE_DYNAMIC;
  std::copy(std::begin(o.canCollide), std::end(o.canCollide), std::begin(canCollide));
  std::copy(std::begin(o.cellRange), std::end(o.cellRange), std::begin(cellRange));
  // The actor is shared, not duplicated. Binding at animation 0, frame 0 sizes the working shapes,
  // and the copied indices then take over, so the next UpdateShapes picks the source's frame.
  AddCollisionData(o.actor, 0, 0);
  animationIndex = o.animationIndex;
  frameIndex = o.frameIndex;
  horizontalMirror = o.horizontalMirror;
  verticalMirror = o.verticalMirror;
}

DynamicObject::~DynamicObject() {
  Core::ForgetScriptObject(this);
  // ReleaseShapes only detaches the actor; neither the actor nor its frames are freed here.
  ReleaseShapes();
}

void DynamicObject::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "DynamicObject"); }

DynamicObject* DynamicObject::Clone() const { return new ("Collision_DynamicObject", __LINE__) DynamicObject(*this); }

// ---- Binding ----

void DynamicObject::AddCollisionData(CollisionActor* newActor, int32_t animation, int32_t frame) {
  // Appends to the working lists rather than replacing them; SetCollisionActor clears them first,
  // so use it to rebind an object that already has shapes.
  actor = newActor;
  currentFrame = actor ? actor->GetFrame(animation, frame) : nullptr;
  // All four rectangles start as the frame's no-flip rectangle; when no frame is found, they keep
  // their previous values.
  if (currentFrame) {
    const KelRect& r = currentFrame->rectangles[FLIP_NONE];
    oldBoundingRectangle = r;
    currentBoundingRectangle = r;
    sweptRectangle = r;
    subStepRectangle = r;
  }
  // A null actor leaves no working shapes, and UpdateShapes then returns at once.
  if (!actor) return;

  // Working shapes are sized once for the actor's largest frame of each
  // kind, so a frame's update only rewrites them.
  if (const CollisionFrame* f = LargestFrame(*actor, [](const CollisionFrame& c) { return c.lineSegments.size(); })) {
    for (const DynamicCollisionLineSegment* s : f->lineSegments) {
      const Math::LineSegment2D& v = s->segments[FLIP_NONE];
      oldSegments.push_back(v);
      currentSegments.push_back(v);
      subStepSegments.push_back(v);
    }
  }
  if (const CollisionFrame* f = LargestFrame(*actor, [](const CollisionFrame& c) { return c.circles.size(); })) {
    for (const DynamicCollisionCircle* s : f->circles) {
      const Math::Circle2D& v = s->circles[FLIP_NONE];
      oldCircles.push_back(v);
      currentCircles.push_back(v);
      subStepCircles.push_back(v);
    }
  }
  if (const CollisionFrame* f = LargestFrame(*actor, [](const CollisionFrame& c) { return c.hotSpots.size(); })) {
    for (const DynamicCollisionHotSpot* s : f->hotSpots) {
      const Vector2D& v = s->points[FLIP_NONE];
      oldHotSpots.push_back(v);
      currentHotSpots.push_back(v);
      subStepHotSpots.push_back(v);
    }
  }
}

void DynamicObject::SetCollisionActor(CollisionActor* newActor, int32_t animation, int32_t frame) {
  ClearWorkingShapes();
  AddCollisionData(newActor, animation, frame);
}

void DynamicObject::ClearWorkingShapes() {
  oldSegments.clear();
  currentSegments.clear();
  subStepSegments.clear();
  oldCircles.clear();
  currentCircles.clear();
  subStepCircles.clear();
  oldHotSpots.clear();
  currentHotSpots.clear();
  subStepHotSpots.clear();
}

void DynamicObject::ReleaseShapes() {
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<int32_t>().swap(candidates);
  ClearWorkingShapes();
  sourceSegments.clear();
  sourceCircles.clear();
  sourceHotSpots.clear();
  actor = nullptr;
  currentFrame = nullptr;
}

// ---- Per frame ----

void DynamicObject::UpdateShapes() {
  // Indices the sprite set are checked against the actor: out of range
  // means no frame, and the object sits this frame out with its results
  // as they were.
  currentFrame = actor ? actor->GetFrame(animationIndex, frameIndex) : nullptr;
  if (!currentFrame) return;
  const CollisionFrame& frame = *currentFrame;

  results.Reset();
  moved = (oldPosition != position || oldOrientation != orientation) ? 1 : 0;
  motion = position - oldPosition;
  turn = orientation - oldOrientation;
  subStepCount = SubStepCountOf(motion, turn);
  // Example: motion (6, 0) with no turn gives 6.5, so subStepCount is 6 and stepMotion is (1, 0).
  // subStepCount is at least 1, so this never divides by zero.
  const float f = 1.0f / static_cast<float>(subStepCount);
  stepMotion = motion * f;
  stepTurn = turn * f;

  const int32_t variant = SelectFlipVariant(horizontalMirror != 0, verticalMirror != 0);
  // The source lists only grow; the loops below overwrite their leading entries with pointers into
  // this frame's chosen variant.
  if (sourceSegments.size() < frame.lineSegments.size()) sourceSegments.resize(frame.lineSegments.size(), nullptr);
  if (sourceCircles.size() < frame.circles.size()) sourceCircles.resize(frame.circles.size(), nullptr);
  if (sourceHotSpots.size() < frame.hotSpots.size()) sourceHotSpots.resize(frame.hotSpots.size(), nullptr);
  for (std::size_t i = 0; i < frame.lineSegments.size(); ++i)
    sourceSegments[i] = frame.lineSegments[i] ? &frame.lineSegments[i]->segments[variant] : nullptr;
  for (std::size_t i = 0; i < frame.circles.size(); ++i)
    sourceCircles[i] = frame.circles[i] ? &frame.circles[i]->circles[variant] : nullptr;
  for (std::size_t i = 0; i < frame.hotSpots.size(); ++i)
    sourceHotSpots[i] = frame.hotSpots[i] ? &frame.hotSpots[i]->points[variant] : nullptr;
  frameRectangle = frame.rectangles[variant];

  // Both bounding rectangles come from the same variant rectangle, placed at the old and the new
  // pose; sweptRectangle is their union, which covers the whole move.
  PoseRectangle(frameRectangle, oldBoundingRectangle, oldPosition, oldOrientation);
  PoseRectangle(frameRectangle, currentBoundingRectangle, position, orientation);
  RectangleUnion(oldBoundingRectangle, currentBoundingRectangle, sweptRectangle);

  // The pose matrices are built only for the kinds of shape the object
  // has: an object of rectangles alone (most of a busy field) needs none.
  const std::size_t nSegments = std::min(sourceSegments.size(), oldSegments.size());
  const std::size_t nCircles = std::min(sourceCircles.size(), oldCircles.size());
  const std::size_t nHotSpots = std::min(sourceHotSpots.size(), oldHotSpots.size());
  Math::Matrix3x3 oldPose, currentPose;
  if (nSegments > 0 || nCircles > 0 || nHotSpots > 0) oldPose = PoseMatrix(oldPosition, oldOrientation, centre);
  // Hot spots alone do not need currentPose, since they use their own pose below.
  if (nSegments > 0 || nCircles > 0) currentPose = PoseMatrix(position, orientation, centre);
  for (std::size_t i = 0; i < nSegments; ++i) {
    const Math::LineSegment2D* s = sourceSegments[i];
    if (!s) continue;
    oldSegments[i].A = Math::TransformPoint2D(oldPose, s->A);
    oldSegments[i].B = Math::TransformPoint2D(oldPose, s->B);
    currentSegments[i].A = Math::TransformPoint2D(currentPose, s->A);
    currentSegments[i].B = Math::TransformPoint2D(currentPose, s->B);
  }
  for (std::size_t i = 0; i < nCircles; ++i) {
    const Math::Circle2D* c = sourceCircles[i];
    if (!c) continue;
    oldCircles[i].centre = Math::TransformPoint2D(oldPose, c->centre);
    oldCircles[i].radius = c->radius;
    currentCircles[i].centre = Math::TransformPoint2D(currentPose, c->centre);
    currentCircles[i].radius = c->radius;
  }
  Math::Matrix3x3 hotSpotPose;
  // The current hot-spot pose is built from the old pose plus motion and turn, not read from
  // position and orientation.
  if (nHotSpots > 0) hotSpotPose = PoseMatrix(oldPosition + motion, oldOrientation + turn, centre);
  for (std::size_t i = 0; i < nHotSpots; ++i) {
    const Vector2D* p = sourceHotSpots[i];
    if (!p) continue;
    oldHotSpots[i] = Math::TransformPoint2D(oldPose, *p);
    currentHotSpots[i] = Math::TransformPoint2D(hotSpotPose, *p);
  }
  // Reached only when a frame was found; with no frame, the earlier candidates and results stay.
  candidates.clear();
}

void DynamicObject::AddCandidate(int32_t slot) {
  // A linear search keeps each slot once. With capacity 10, adding the tenth slot raises the
  // capacity to 15 and reserves room for it.
  if (std::find(candidates.begin(), candidates.end(), slot) != candidates.end()) return;
  candidates.push_back(slot);
  if (static_cast<int32_t>(candidates.size()) >= candidateCapacity) {
    candidateCapacity += 5;
    candidates.reserve(static_cast<std::size_t>(candidateCapacity));
  }
}

void DynamicObject::ResetMotion() {
  oldPosition = position;
  oldOrientation = orientation;
  motion = Vector2D();
  turn = 0.0f;
  // Poses the no-flip rectangle, whatever the mirror flags are.
  if (currentFrame) PoseRectangle(currentFrame->rectangles[FLIP_NONE], currentBoundingRectangle, position, orientation);
}

// ---- Settings ----

Vector2D DynamicObject::SetCenter(const Vector2D& c) {
  // Keeps position + centre fixed, so the pivot stays put in the world. Example: position (10,
  // 10), centre (2, 2) and new centre (5, 5) give position (7, 7); both sums are (12, 12).
  position = position + centre - c;
  centre = c;
  return position;
}

uint32_t DynamicObject::SetCanCollid(uint32_t zValue, bool flag) {
  // Only the low eight bits count, so 257 addresses depth 1; an index at or past kDepthCount
  // changes nothing but is still returned.
  const uint32_t index = zValue & 255u;
  if (index < static_cast<uint32_t>(kDepthCount)) canCollide[index] = flag ? 1 : 0;
  return index;
}

bool DynamicObject::GetCanCollid(uint32_t zValue) const {
  const uint32_t index = zValue & 255u;
  return index < static_cast<uint32_t>(kDepthCount) && canCollide[index] != 0;
}

const std::vector<DynamicCollisionLineSegment*>& DynamicObject::GetLineSegments() const {
  return currentFrame ? currentFrame->lineSegments : kNoSegments;
}
const std::vector<DynamicCollisionCircle*>& DynamicObject::GetCircles() const {
  return currentFrame ? currentFrame->circles : kNoCircles;
}
const std::vector<DynamicCollisionHotSpot*>& DynamicObject::GetHotSpots() const {
  return currentFrame ? currentFrame->hotSpots : kNoHotSpots;
}

Vector2D DynamicObject::GetCurrentHotSpot(uint8_t index) const {
  // An index past the working list gives a default-constructed vector.
  if (index >= currentHotSpots.size()) return Vector2D();
  return currentHotSpots[index];
}

// ---- Poses ----

Vector2D DynamicObject::PosePoint(const Vector2D& p, const Vector2D& at, float angle) const {
  // Translation(at) x Rotation(angle) applied to p, written out: the same
  // arithmetic as the matrices give, without building them (the sweeps pose
  // every shape point of every sub-step this way).
  const float r = angle * 0.017453292f;
  // The angle is in degrees and is converted by pi / 180. Unlike PoseMatrix, there is no centre
  // term: p is rotated about the local origin, then moved by at.
  float c, s;
  CosSin(r, c, s);
  return Vector2D(c * p.x + -s * p.y + at.x, s * p.x + c * p.y + at.y);
}

void DynamicObject::CosSin(float radians, float& c, float& s) const {
  uint32_t bits;
  std::memcpy(&bits, &radians, sizeof bits);
  // Entries are matched by the exact bit pattern of the radian value, so 0.0 and -0.0 are separate
  // entries; a hit skips cos and sin.
  for (int32_t i = 0; i < turningCount_; ++i) {
    if (turnings_[i].bits == bits) {
      c = turnings_[i].c;
      s = turnings_[i].s;
      return;
    }
  }
  c = std::cos(radians);
  s = std::sin(radians);
  // On a miss, the result replaces the oldest entry in a ring of kTurnings; turningCount_ stops
  // growing once the ring is full.
  Turning& kept = turnings_[turningNext_];
  kept = Turning{bits, c, s};
  turningNext_ = (turningNext_ + 1) % kTurnings;
  if (turningCount_ < kTurnings) ++turningCount_;
}

Vector2D DynamicObject::GetPoseAtFraction(const Vector2D& p, float t) const {
  // t = 0 gives the old pose and t = 1 adds the whole motion and turn; values in between
  // interpolate position and angle linearly.
  return PosePoint(p, oldPosition + motion * t, oldOrientation + turn * t);
}

Vector2D DynamicObject::GetMotionAtFraction(const Vector2D& v, float s) const {
  // Only the move itself: translation motion * s and rotation turn * s, with no old pose added.
  // The reverse form negates both.
  return PosePoint(v, motion * s, turn * s);
}

Vector2D DynamicObject::GetReverseMotionAtFraction(const Vector2D& v, float s) const {
  return PosePoint(v, -(motion * s), -(turn * s));
}

// ---- Snapshot ----

void DynamicObject::Save(Core::File& file) const {
  // The field order must match Load exactly. The source lists are written as lengths only, and the
  // working shapes are not written at all.
  info.Save(file);
  file.WriteInt32(animationIndex);
  file.WriteInt32(frameIndex);
  file.WriteInt32(MaximumInterpolationValue);
  file.WriteInt32(slotIndex);
  file.WriteUInt8(z);
  oldPosition.Save(file);
  position.Save(file);
  subStepPosition.Save(file);
  file.WriteFloat(oldOrientation);
  file.WriteFloat(orientation);
  reservedPosition.Save(file);
  file.WriteFloat(reservedAngle);
  motion.Save(file);
  file.WriteFloat(turn);
  stepMotion.Save(file);
  file.WriteFloat(stepTurn);
  file.WriteUInt8(updateOnIdle);
  file.WriteCount(sourceSegments.size());
  file.WriteCount(sourceCircles.size());
  file.WriteCount(sourceHotSpots.size());
  frameRectangle.Save(file);
  file.WriteUInt8(horizontalMirror);
  file.WriteUInt8(verticalMirror);
  file.WriteUInt8(moved);
  file.WriteInt32(subStepCount);
  file.Write(canCollide, kDepthCount);
  for (int32_t v : cellRange) file.WriteInt32(v);
  file.WriteInt32(candidateCapacity);
  file.WriteCount(candidates.size());
  for (int32_t slot : candidates) file.WriteInt32(slot);
  file.WriteUInt8(collisionType);
  file.WriteFloat(collisionThickness);
  results.Save(file);
  file.WriteUInt8(tileMapChecking);
}

bool DynamicObject::Load(Core::File& file) {
  // Everything is read aside and taken over only when the whole record is
  // good, so a failed load leaves this object and the library value as
  // they were.
  DynamicObject read{ForLoading()};
  int32_t type = 0;
  int32_t maximumInterpolation = 0;
  // A failed first read returns before anything is touched.
  if (!file.ReadInt32(type)) return false;
  file.ReadInt32(read.animationIndex);
  file.ReadInt32(read.frameIndex);
  file.ReadInt32(maximumInterpolation);
  file.ReadInt32(read.slotIndex);
  file.ReadUInt8(read.z);
  read.oldPosition.Load(file);
  read.position.Load(file);
  read.subStepPosition.Load(file);
  file.ReadFloat(read.oldOrientation);
  file.ReadFloat(read.orientation);
  read.reservedPosition.Load(file);
  file.ReadFloat(read.reservedAngle);
  read.motion.Load(file);
  file.ReadFloat(read.turn);
  read.stepMotion.Load(file);
  file.ReadFloat(read.stepTurn);
  file.ReadUInt8(read.updateOnIdle);
  int32_t lengths[3] = {0, 0, 0};
  for (int32_t& n : lengths) file.ReadInt32(n);
  read.frameRectangle.Load(file);
  file.ReadUInt8(read.horizontalMirror);
  file.ReadUInt8(read.verticalMirror);
  file.ReadUInt8(read.moved);
  file.ReadInt32(read.subStepCount);
  file.Read(read.canCollide, kDepthCount);
  for (int32_t& v : read.cellRange) file.ReadInt32(v);
  file.ReadInt32(read.candidateCapacity);
  // The reads above are checked together here, through the file's failed state.
  if (file.IsFailed()) return false;

  // Besides the type and depth, this bounds every value used later to size or index: source
  // lengths, sub-step count, the interpolation limit and the candidate capacity.
  const bool bad = type != COLLISION_TYPE_DYNAMIC || read.animationIndex < 0 || read.frameIndex < 0 ||
                   maximumInterpolation < 2 || read.z > 254 || read.subStepCount < 1 ||
                   std::any_of(std::begin(lengths), std::end(lengths),
                               [](int32_t n) { return n < 0 || n > kMaxSourceListLength; }) ||
                   read.candidateCapacity < 1 || read.candidateCapacity > kMaxCandidateCapacity;
  if (bad) {
    file.SetFailed();
    return false;
  }
  int32_t candidateCount = 0;
  // The count may be at most capacity - 1, which keeps the list below candidateCapacity, as
  // AddCandidate ensures after each growth. Example: capacity 10 allows 0 to 9 stored slots.
  if (!file.ReadCount(candidateCount, 4, read.candidateCapacity - 1)) {
    file.SetFailed();
    return false;
  }
  read.candidates.reserve(static_cast<std::size_t>(candidateCount));
  for (int32_t i = 0; i < candidateCount; ++i) {
    int32_t slot = 0;
    if (!file.ReadInt32(slot)) return false;
    // Stored slots must lie in 1 to kMaxDynamicObjectSlot, so slot 0 is rejected.
    if (slot < 1 || slot > kMaxDynamicObjectSlot) {
      file.SetFailed();
      return false;
    }
    read.candidates.push_back(slot);
  }
  file.ReadUInt8(read.collisionType);
  file.ReadFloat(read.collisionThickness);
  if (file.IsFailed() || !read.results.Load(file) || !file.ReadUInt8(read.tileMapChecking)) return false;

  // From here on, nothing can fail, so the record is taken over field by field.
  info.type = type;
  info.userData = nullptr;
  // This detaches the actor and empties the working lists, so the loaded object has no frame until
  // an actor is bound again; centre is reset to zero rather than read.
  ReleaseShapes();
  slotIndex = read.slotIndex;
  z = read.z;
  oldPosition = read.oldPosition;
  position = read.position;
  subStepPosition = read.subStepPosition;
  centre = Vector2D();
  oldOrientation = read.oldOrientation;
  orientation = read.orientation;
  reservedPosition = read.reservedPosition;
  reservedAngle = read.reservedAngle;
  motion = read.motion;
  turn = read.turn;
  stepMotion = read.stepMotion;
  stepTurn = read.stepTurn;
  updateOnIdle = read.updateOnIdle;
  // Null entries at the saved lengths keep the list sizes across the round trip, and UpdateShapes
  // skips null entries.
  sourceSegments.assign(static_cast<std::size_t>(lengths[0]), nullptr);
  sourceCircles.assign(static_cast<std::size_t>(lengths[1]), nullptr);
  sourceHotSpots.assign(static_cast<std::size_t>(lengths[2]), nullptr);
  frameRectangle = read.frameRectangle;
  animationIndex = read.animationIndex;
  frameIndex = read.frameIndex;
  horizontalMirror = read.horizontalMirror;
  verticalMirror = read.verticalMirror;
  moved = read.moved;
  subStepCount = read.subStepCount;
  std::copy(std::begin(read.canCollide), std::end(read.canCollide), std::begin(canCollide));
  std::copy(std::begin(read.cellRange), std::end(read.cellRange), std::begin(cellRange));
  candidates.swap(read.candidates);
  candidateCapacity = read.candidateCapacity;
  collisionType = read.collisionType;
  collisionThickness = read.collisionThickness;
  results = read.results;
  tileMapChecking = read.tileMapChecking;
  // Set last, only after the whole record has proved valid.
  MaximumInterpolationValue = maximumInterpolation;
  return true;
}

}  // namespace Collision2D
