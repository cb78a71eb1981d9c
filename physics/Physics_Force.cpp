/*
 * Models forces a rigid body sums each pass, and the per-body list that holds them. Each Force
 * keeps its application point both in world coordinates and in the body's frame. Update moves the
 * world point with the body, recomputes the lever arm and lets the subclass Evaluate fill the
 * evaluated force and torque. Forces keeps forces in slots indexed by id and stacks freed ids for
 * reuse; its Update adds each result into the caller's sums, then drops expired forces. Loading
 * reads into locals first, so a short or inconsistent stream changes nothing.
 */
#include "physics/Physics_Force.h"

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "math/Math_Matrix3x3.h"
#include "physics/Physics_RigidBody.h"

namespace Physics2D {

namespace {

// Each factory builds a default instance, and the registrations below pair it with the same string
// its class's GetClassName returns.
Core::Object* CreateConstantForce() { return new ("Physics_Force", __LINE__) ConstantForce(); }
Core::Object* CreateGravityForce() { return new ("Physics_Force", __LINE__) GravityForce(); }
Core::Object* CreateDragForce() { return new ("Physics_Force", __LINE__) DragForce(); }

Core::ClassRegistration s_constant("Physics2D::ConstantForce", &CreateConstantForce);
Core::ClassRegistration s_gravity("Physics2D::GravityForce", &CreateGravityForce);
Core::ClassRegistration s_drag("Physics2D::DragForce", &CreateDragForce);

}  // namespace

// ---- Force ----

Force::Force(const Math::Point2D& position, const Math::Vector2D& vector, float timeToLive)
    : position_(position), vector_(vector), timeToLive_(timeToLive) {}

// Relative position and arm also keep their defaults, so a copy needs SetBody before its first
// Update gives a meaningful point.
Force::Force(const Force& other)
    : Core::Object(other),
      position_(other.position_),
      vector_(other.vector_),
      time_(other.time_),
      timeToLive_(other.timeToLive_) {}

void Force::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Force"); }

void Force::SetBody(RigidBody* body) {
  body_ = body;
  // The body-frame point is captured once here; Update maps it back through the body's current
  // matrix, so the point turns and moves with the body.
  relativePosition_ = body ? Math::TransformPoint2D(body->GetInverseMatrix(), position_) : position_;
}

// The point and arm must be current before Evaluate, because the force-at-point torque reads the
// arm. Example: a time to live of 1 stepped by 0.5 is alive at time 0.5. It reports false at time
// 1.0, since 1.0 > 1.0 fails, but its last result was still evaluated.
bool Force::Update(float step) {
  time_ += step;
  if (body_) {
    position_ = Math::TransformPoint2D(body_->GetMatrix(), relativePosition_);
    arm_ = position_ - body_->GetCenterOfMass();
  }
  Evaluate(step);
  if (timeToLive_ <= 0.0f) return true;
  return timeToLive_ > time_;
}

// The layout is shared with FromRecord: position, vector, relative position, arm, time, time to
// live, evaluated force, evaluated torque, so index 8 is the time.
void Force::ToRecord(float r[kRecordFloats]) const {
  const float values[kRecordFloats] = {position_.x,         position_.y, vector_.x, vector_.y,
                                       relativePosition_.x, relativePosition_.y,
                                       arm_.x,              arm_.y,      time_,     timeToLive_,
                                       evaluatedForce_.x,   evaluatedForce_.y, evaluatedTorque_};
  for (int32_t i = 0; i < kRecordFloats; ++i) r[i] = values[i];
}

void Force::FromRecord(const float r[kRecordFloats]) {
  position_.Set(r[0], r[1]);
  vector_.Set(r[2], r[3]);
  relativePosition_.Set(r[4], r[5]);
  arm_.Set(r[6], r[7]);
  time_ = r[8];
  timeToLive_ = r[9];
  evaluatedForce_.Set(r[10], r[11]);
  evaluatedTorque_ = r[12];
}

void Force::Save(Core::File& file) {
  float record[kRecordFloats];
  ToRecord(record);
  file.WriteFloats(record, kRecordFloats);
}

void Force::Load(Core::File& file) {
  float record[kRecordFloats];
  // A short read leaves every field as it was; the body link is not part of the record.
  if (file.ReadFloats(record, kRecordFloats)) FromRecord(record);
}

// ---- ConstantForce ----

ConstantForce::ConstantForce() : Force(Math::Point2D(), Math::Vector2D(), 0.0f) {}

ConstantForce::ConstantForce(const Math::Point2D& position, const Math::Vector2D& vector, float timeToLive,
                             int32_t mode)
    : Force(position, vector, timeToLive), mode_(mode) {}

void ConstantForce::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "ConstantForce"); }

Core::Object* ConstantForce::Clone() { return new ("Physics_Force", __LINE__) ConstantForce(*this); }

// The step is unused; the result depends only on the mode, the vector and, for kForceAtPoint, the
// arm set by Update.
void ConstantForce::Evaluate(float) {
  switch (mode_) {
    case kForce:
      evaluatedForce_ = vector_;
      evaluatedTorque_ = 0.0f;
      break;
    case kTorque:
      evaluatedForce_.SetZero();
      evaluatedTorque_ = vector_.x;
      break;
    case kForceAtPoint:
      evaluatedForce_ = vector_;
      // This is the 2D cross product arm × vector. Example: arm (1, 0) and vector (0, 2) give 1·2
      // − 0·0 = 2.
      evaluatedTorque_ = arm_.x * vector_.y - arm_.y * vector_.x;
      break;
    default:
      break;  // an unknown mode leaves both results as they were
  }
}

// ---- GravityForce ----

GravityForce::GravityForce(const Math::Vector2D& direction, float magnitude)
    : Force(Math::Point2D(), Math::Vector2D(), 0.0f), direction_(direction), magnitude_(magnitude) {
  direction_.Normalize();
}

void GravityForce::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "GravityForce"); }

Core::Object* GravityForce::Clone() { return new ("Physics_Force", __LINE__) GravityForce(*this); }

void GravityForce::Evaluate(float) {
  if (!body_) return;
  const float m = body_->GetMassProperties().GetMass();
  // Scaling by mass makes the acceleration direction × magnitude for any mass. Example: mass 2,
  // direction (0, −1) and magnitude 9.8 give (0, −19.6).
  evaluatedForce_.Set(m * direction_.x * magnitude_, m * direction_.y * magnitude_);
  evaluatedTorque_ = 0.0f;
}

void GravityForce::Save(Core::File& file) {
  Force::Save(file);
  const float extra[3] = {direction_.x, direction_.y, magnitude_};
  file.WriteFloats(extra, 3);
}

void GravityForce::Load(Core::File& file) {
  float record[kRecordFloats];
  float extra[3];
  // Both parts are read before anything is applied, so a stream ending inside the extra floats
  // leaves the whole force unchanged; a loaded direction is used as stored, not normalised again.
  if (!file.ReadFloats(record, kRecordFloats) || !file.ReadFloats(extra, 3)) return;
  FromRecord(record);
  direction_.Set(extra[0], extra[1]);
  magnitude_ = extra[2];
}

// ---- DragForce ----

DragForce::DragForce() : Force(Math::Point2D(), Math::Vector2D(), 0.0f) {}

DragForce::DragForce(float linearCoefficient, float angularCoefficient, float timeToLive)
    : Force(Math::Point2D(), Math::Vector2D(), timeToLive),
      linearCoefficient_(linearCoefficient),
      angularCoefficient_(angularCoefficient) {}

void DragForce::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "DragForce"); }

Core::Object* DragForce::Clone() { return new ("Physics_Force", __LINE__) DragForce(*this); }

void DragForce::Evaluate(float) {
  if (!body_) return;
  const Math::Vector2D& v = body_->GetVelocity();
  // The force opposes the current motion. Example: velocity (2, −1) with a linear coefficient of
  // 0.5 gives (−1, 0.5).
  evaluatedForce_.Set(-v.x * linearCoefficient_, -v.y * linearCoefficient_);
  evaluatedTorque_ = -body_->GetAngularVelocity() * angularCoefficient_;
}

void DragForce::Save(Core::File& file) {
  Force::Save(file);
  const float extra[2] = {linearCoefficient_, angularCoefficient_};
  file.WriteFloats(extra, 2);
}

void DragForce::Load(Core::File& file) {
  float record[kRecordFloats];
  float extra[2];
  if (!file.ReadFloats(record, kRecordFloats) || !file.ReadFloats(extra, 2)) return;
  FromRecord(record);
  linearCoefficient_ = extra[0];
  angularCoefficient_ = extra[1];
}

// ---- Forces ----

void Forces::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Forces"); }

// The force is attached before it is stored, so its relative position comes from the owner's
// matrix at the moment of adding. Freed ids are reused last in, first out: after removing 1 and
// then 2, the next two adds get 2 and then 1.
int32_t Forces::AddForce(Force* force) {
  if (!force) return -1;
  force->SetBody(body_);
  if (!freeIds_.empty()) {
    const int32_t id = freeIds_.back();
    freeIds_.pop_back();
    slots_[static_cast<std::size_t>(id)] = force;
    return id;
  }
  slots_.emplace_back(force);
  return static_cast<int32_t>(slots_.size()) - 1;
}

bool Forces::RemoveForce(int32_t id) {
  if (id < 0 || id >= GetSlotCount() || !slots_[static_cast<std::size_t>(id)]) return false;
  slots_[static_cast<std::size_t>(id)].Reset();
  freeIds_.push_back(id);
  return true;
}

// Ids are freed in increasing order, so the highest id ends on top of the stack and is reused
// first.
bool Forces::RemoveAllForces() {
  for (int32_t id = 0; id < GetSlotCount(); ++id)
    if (slots_[static_cast<std::size_t>(id)]) RemoveForce(id);
  return true;
}

void Forces::Update(float step, Math::Vector2D& force, float& torque) {
  // By index: a removal only empties a slot, it never moves one.
  for (int32_t id = 0; id < GetSlotCount(); ++id) {
    // The local smart pointer holds the force while it is used below, even after RemoveForce
    // resets its slot.
    Core::SmartPointer<Force> f = slots_[static_cast<std::size_t>(id)];
    if (!f) continue;
    const bool alive = f->Update(step);
    force += f->GetEvaluatedForce();
    torque += f->GetEvaluatedTorque();
    if (!alive) RemoveForce(id);
  }
}

Force* Forces::GetForce(int32_t id) const {
  if (id < 0 || id >= GetSlotCount()) return nullptr;
  return slots_[static_cast<std::size_t>(id)].Get();
}

void Forces::Save(Core::File& file) const {
  file.WriteCount(freeIds_.size());
  // Free ids are written most recent first, followed by every slot including the empty ones, so
  // ids survive a round trip.
  for (auto it = freeIds_.rbegin(); it != freeIds_.rend(); ++it) file.WriteInt32(*it);
  file.WriteCount(slots_.size());
  for (const auto& slot : slots_) file.WriteObject(slot.Get());
}

// Everything is read and checked in locals. slots_ and freeIds_ change only at the end; a bad
// record either returns early or marks the stream failed.
void Forces::Load(Core::File& file) {
  int32_t freeCount = 0;
  if (!file.ReadCount(freeCount, 4)) return;
  std::vector<int32_t> freeIds;  // most recent first, as stored
  for (int32_t i = 0; i < freeCount; ++i) {
    int32_t id = 0;
    if (!file.ReadInt32(id)) return;
    freeIds.push_back(id);
  }
  std::vector<Core::SmartPointer<Force>> slots;
  if (!Core::ReadObjectVector(file, slots).Good()) return;

  const int32_t slotCount = static_cast<int32_t>(slots.size());
  // freed marks each id as it is seen, so a repeated free id is caught. Example: free ids [3, 3]
  // fail on the second 3.
  std::vector<uint8_t> freed(slots.size(), 0);
  for (int32_t id : freeIds) {
    if (id < 0 || id >= slotCount || slots[static_cast<std::size_t>(id)] || freed[static_cast<std::size_t>(id)]) {
      file.SetFailed();
      return;
    }
    freed[static_cast<std::size_t>(id)] = 1;
  }
  // A force read earlier in the stream for another body (or twice here)
  // would be updated for the wrong body, and point at it after it died.
  for (const auto& f : slots) {
    if (!f) continue;
    if (f->GetBody()) {
      file.SetFailed();
      return;
    }
    f->AttachBody(body_);
  }
  slots_.swap(slots);
  // Reversing restores the order in which the back is the most recent, which is the end AddForce
  // pops from.
  freeIds_.assign(freeIds.rbegin(), freeIds.rend());
}

// Swapping and then clearing leaves the other list empty and releases the forces this list held
// before.
void Forces::TakeFrom(Forces& other) {
  slots_.swap(other.slots_);
  freeIds_.swap(other.freeIds_);
  other.slots_.clear();
  other.freeIds_.clear();
}

}  // namespace Physics2D
