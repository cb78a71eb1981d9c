// Forces acting on a rigid body: constant (a vector, a torque, or a vector
// at a point of the body), gravity and drag, and the per-body list that
// sums them every velocity pass and drops those whose time has run out.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "math/Math_Vector2D.h"

class LuaScript;

namespace Physics2D {

class RigidBody;

class Force : public Core::Object {
 public:
  // A time to live of 0 or less means unlimited.
  Force(const Math::Point2D& position, const Math::Vector2D& vector, float timeToLive);
  // Copies position, vector, time and time to live; no body, zero results.
  Force(const Force& other);

  void PushToScript(lua_State* state) override;
  Core::Object* Clone() override = 0;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  // Sets evaluatedForce and evaluatedTorque for the current state.
  virtual void Evaluate(float step) = 0;

  // Attaches the force. With a body, the application point is fixed in the
  // body's frame (relative position := inverse transform × position);
  // without one the relative position is the position itself.
  void SetBody(RigidBody* body);
  // Attaches a force read from a stream to its body, keeping the stored
  // relative position (the body's matrices may not be read yet).
  void AttachBody(RigidBody* body) { body_ = body; }
  RigidBody* GetBody() const { return body_; }

  // time += step, the application point follows the body, Evaluate; true
  // while the force is alive.
  bool Update(float step);

  const Math::Point2D& GetPosition() const { return position_; }
  void SetPosition(const Math::Point2D& position) { position_ = position; }
  const Math::Vector2D& GetVector() const { return vector_; }
  const Math::Point2D& GetRelativePosition() const { return relativePosition_; }
  const Math::Vector2D& GetArm() const { return arm_; }
  float GetTime() const { return time_; }
  float GetTimeToLive() const { return timeToLive_; }
  void SetTimeToLive(float timeToLive) { timeToLive_ = timeToLive; }
  const Math::Vector2D& GetEvaluatedForce() const { return evaluatedForce_; }
  float GetEvaluatedTorque() const { return evaluatedTorque_; }

 protected:
  // The Force record: 13 floats.
  static constexpr int32_t kRecordFloats = 13;
  void ToRecord(float record[kRecordFloats]) const;
  void FromRecord(const float record[kRecordFloats]);

  Math::Point2D position_;
  Math::Vector2D vector_;
  RigidBody* body_ = nullptr;  // not counted: the body owns its forces
  Math::Point2D relativePosition_;
  Math::Vector2D arm_;
  float time_ = 0.0f;
  float timeToLive_ = 0.0f;
  Math::Vector2D evaluatedForce_;
  float evaluatedTorque_ = 0.0f;
};

class ConstantForce : public Force {
 public:
  enum Mode : int32_t { kForce = 0, kTorque = 1, kForceAtPoint = 2 };

  // Position and vector (0, 0), unlimited, mode kForce.
  ConstantForce();
  // In torque mode the torque is vector.x.
  ConstantForce(const Math::Point2D& position, const Math::Vector2D& vector, float timeToLive, int32_t mode);
  ConstantForce(const ConstantForce& other) = default;

  void PushToScript(lua_State* state) override;
  Core::Object* Clone() override;
  const char* GetClassName() const override { return "Physics2D::ConstantForce"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void Evaluate(float step) override;

  // The mode is not part of the record: a force read from a stream is in
  // kForce mode until set again.
  int32_t GetMode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }

 private:
  int32_t mode_ = kForce;
};

class GravityForce : public Force {
 public:
  // The direction is normalised (a vector shorter than 0.0005 is kept).
  explicit GravityForce(const Math::Vector2D& direction = Math::Vector2D(0.0f, -1.0f), float magnitude = 9.8f);
  GravityForce(const GravityForce& other) = default;

  void PushToScript(lua_State* state) override;
  Core::Object* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::GravityForce"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // mass × direction × magnitude; torque 0. Without a body nothing changes.
  void Evaluate(float step) override;

  const Math::Vector2D& GetDirection() const { return direction_; }
  float GetMagnitude() const { return magnitude_; }

 private:
  Math::Vector2D direction_;
  float magnitude_ = 0.0f;
};

class DragForce : public Force {
 public:
  // Both coefficients 0.
  DragForce();
  DragForce(float linearCoefficient, float angularCoefficient, float timeToLive = 0.0f);
  DragForce(const DragForce& other) = default;

  void PushToScript(lua_State* state) override;
  Core::Object* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::DragForce"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // -velocity × linear; torque -(degrees per second) × angular. Without a
  // body nothing changes.
  void Evaluate(float step) override;

  float GetLinearCoefficient() const { return linearCoefficient_; }
  float GetAngularCoefficient() const { return angularCoefficient_; }

 private:
  float linearCoefficient_ = 0.0f;
  float angularCoefficient_ = 0.0f;
};

// The forces of one body. A force's id is its slot; removed forces leave
// empty slots whose ids are reused, the most recently freed first.
class Forces {
 public:
  Forces() = default;
  virtual ~Forces() { Core::ForgetScriptObject(this); }
  Forces(const Forces&) = delete;
  Forces& operator=(const Forces&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  void SetBody(RigidBody* body) { body_ = body; }
  RigidBody* GetBody() const { return body_; }

  // Attaches the force to the owner and stores it; returns its id, or -1
  // for a null force.
  int32_t AddForce(Force* force);
  // False for an id past the slots or of an empty slot.
  bool RemoveForce(int32_t id);
  // Empties every occupied slot in increasing id order.
  bool RemoveAllForces();

  // Adds every force's contribution for this step into the two sums, in id
  // order, and removes the forces whose time ran out (after counting them).
  void Update(float step, Math::Vector2D& force, float& torque);

  Force* GetForce(int32_t id) const;
  int32_t GetSlotCount() const { return static_cast<int32_t>(slots_.size()); }
  // Free ids from the oldest to the most recently freed.
  const std::vector<int32_t>& GetFreeIds() const { return freeIds_; }

  void Save(Core::File& file) const;
  // Reads the record and, when it is sound, replaces the forces and attaches
  // them to the owner. A free id outside the slots, naming an occupied slot
  // or given twice, or a force already attached elsewhere, fails the stream
  // and leaves the list as it was.
  void Load(Core::File& file);
  // Takes the content of another list (the owner stays).
  void TakeFrom(Forces& other);

 private:
  std::vector<Core::SmartPointer<Force>> slots_;
  std::vector<int32_t> freeIds_;  // a stack: the back is the most recent
  RigidBody* body_ = nullptr;     // the owner, not counted
};

}  // namespace Physics2D
