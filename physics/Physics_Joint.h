// Joints: constraints between two rigid bodies, written as solver rows.
//
// Either body may be the engine's static body (the world). The engine asks
// each active joint for its row count (CountRows), hands it that many rows
// of the solver and lets it write them (BuildRows). A joint writes only
// within the rows it was handed: a joint whose record claims fewer rows
// than its kind writes (a default-made joint has none) loses the rest, it
// never writes past them.
//
// Classes and their tags: JointNail 1, JointHinge 2, JointSpring 3 (one
// layout and one set of operations), JointSlider 4, JointFixed 5,
// JointAngularMotor 6; Contact (Physics_Contact.h) is 7. Default-made
// joints (the registry's, filled by Load) carry tag 0 and no rows, except
// JointFixed.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "math/Math_Vector2D.h"
#include "physics/Physics_Common.h"
#include "physics/Physics_RigidBody.h"
#include "physics/Physics_Solver.h"

namespace Physics2D {

class Joint : public Core::Object {
 public:
  // On while the engine runs its position pass (the solver switches it);
  // contacts choose their bias by it. Every joint record carries it and
  // reading one sets it.
  static bool PositionPass;

  Joint();
  ~Joint() override;

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::Joint"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Takes the joint's geometry from the bodies' current transforms.
  virtual void UpdateAnchors() {}
  // Sets the row count of the coming pass.
  virtual void CountRows() { rows_ = baseRows_; }
  // Writes the rows handed over with SetRows.
  virtual void BuildRows() = 0;

  // The rows of the current pass (valid during that pass only).
  void SetRows(const ConstraintRows& rows) { block_ = rows; }
  int32_t GetRowCount() const { return rows_; }
  int32_t GetBaseRows() const { return baseRows_; }
  int32_t GetType() const { return type_; }

  RigidBody* GetBody1() const { return body1_.Get(); }
  RigidBody* GetBody2() const { return body2_.Get(); }
  void SetBody1(RigidBody* body) { body1_ = body; }
  void SetBody2(RigidBody* body) { body2_ = body; }

  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  // The script's IsLimit: the active flag, as IsActive.
  bool IsLimit() const { return active_; }
  float GetErrorReduction() const { return errorReduction_; }
  bool GetLimitFlag() const { return limit_; }

  // Scratch mark of the engine's list building (never stored).
  uint32_t constraintMark = 0;

 protected:
  // The most base rows a record of this kind may carry: the rows its
  // BuildRows writes without optional ones.
  virtual int32_t GetMaximumBaseRows() const = 0;
  // The base record, read into locals first so that a short or unsound
  // record changes nothing.
  struct BaseRecord {
    int32_t type = 0, baseRows = 0, rows = 0;
    bool active = true;
    float errorReduction = 0.0f;
    bool positionPass = false, limit = false;
    Core::SmartPointer<RigidBody> body1, body2;
  };
  bool ReadBase(Core::File& file, BaseRecord& record);
  void ApplyBase(const BaseRecord& record);

  // Row writers: rows at or past the handed-over count are dropped.
  void SetJacobian(int32_t row, float a, float b, float c, float d, float e, float f);
  void SetBias(int32_t row, float value);
  void SetCfm(int32_t row, float value);
  void SetBounds(int32_t row, float lower, float upper);
  void SetFriction(int32_t row, int32_t frictionRow, float coefficient);

  // Fraction of an error a step asks to remove, clamped to 0..1 by the
  // constructors that take one.
  static float ClampErrorReduction(float value);

  int32_t type_ = 0;
  int32_t baseRows_ = 0;
  int32_t rows_ = 0;
  bool active_ = true;
  float errorReduction_ = 0.0f;
  bool limit_ = false;
  Core::SmartPointer<RigidBody> body1_;
  Core::SmartPointer<RigidBody> body2_;
  ConstraintRows block_;
};

// A pin between an anchor of each body: rigid across the direction, rigid
// or springy along it (stiffness 0 is rigid), with an optional limit on the
// relative angle.
class JointNail : public Joint {
 public:
  JointNail();
  // World anchors and direction at the time the joint is added; the angle
  // range L (degrees) is the half-width of the free relative angle (with 0
  // the angle row is always on).
  JointNail(const Math::Point2D& worldAnchor1, const Math::Point2D& worldAnchor2,
            const Math::Vector2D& worldDirection, float stiffness, float damping, float angleRange,
            float errorReduction);

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::JointNail"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void UpdateAnchors() override;
  void CountRows() override;
  void BuildRows() override;

  const Math::Vector2D& GetDirection() const { return direction_; }
  const Math::Vector2D& GetLocalDirection() const { return localDirection_; }
  const Math::Point2D& GetLocalAnchor1() const { return localAnchor1_; }
  const Math::Point2D& GetLocalAnchor2() const { return localAnchor2_; }
  const Math::Point2D& GetWorldAnchor1() const { return worldAnchor1_; }
  const Math::Point2D& GetWorldAnchor2() const { return worldAnchor2_; }
  float GetReferenceAngle() const { return referenceAngle_; }
  float GetStiffness() const { return stiffness_; }
  float GetDamping() const { return damping_; }
  float GetAngleRange() const { return angleRange_; }

 protected:
  int32_t GetMaximumBaseRows() const override { return 2; }
  void SetTag(int32_t type) { type_ = type; }
  // fmod((θ₂ − θ₁) − reference, 360), in degrees.
  float AngleError() const;

 private:
  Math::Vector2D direction_;
  Math::Vector2D perpendicular_;
  Math::Vector2D localDirection_;
  Math::Vector2D worldDirection_;
  float stiffness_ = 0.0f;
  float damping_ = 0.0f;
  float angleRange_ = 0.0f;
  Math::Point2D localAnchor1_;
  Math::Point2D localAnchor2_;
  Math::Point2D worldAnchor1_;
  Math::Point2D worldAnchor2_;
  Math::Vector2D lever1_;
  Math::Vector2D lever2_;
  float referenceAngle_ = 0.0f;
};

class JointHinge : public JointNail {
 public:
  JointHinge() = default;
  JointHinge(const Math::Point2D& worldAnchor1, const Math::Point2D& worldAnchor2,
             const Math::Vector2D& worldDirection, float stiffness, float damping, float angleRange,
             float errorReduction);
  void PushToScript(lua_State* state) override;
  const char* GetClassName() const override { return "Physics2D::JointHinge"; }
  uint32_t GetSize() const override { return sizeof(*this); }
};

class JointSpring : public JointNail {
 public:
  JointSpring() = default;
  JointSpring(const Math::Point2D& worldAnchor1, const Math::Point2D& worldAnchor2,
              const Math::Vector2D& worldDirection, float stiffness, float damping, float angleRange,
              float errorReduction);
  void PushToScript(lua_State* state) override;
  const char* GetClassName() const override { return "Physics2D::JointSpring"; }
  uint32_t GetSize() const override { return sizeof(*this); }
};

// Keeps the relative angle and the distance across an axis fixed in the
// first body; motion along the axis is free.
class JointSlider : public Joint {
 public:
  JointSlider();
  JointSlider(const Math::Vector2D& worldAxis, float errorReduction);

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::JointSlider"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void UpdateAnchors() override;
  void BuildRows() override;

  const Math::Vector2D& GetLocalAxis() const { return localAxis_; }
  const Math::Vector2D& GetLocalOffset() const { return localOffset_; }
  float GetReferenceAngle() const { return referenceAngle_; }

 protected:
  int32_t GetMaximumBaseRows() const override { return 2; }

 private:
  Math::Vector2D localAxis_;
  Math::Vector2D axis_;
  Math::Vector2D localOffset_;
  Math::Vector2D offset_;
  Math::Vector2D offsetError_;
  float referenceAngle_ = 0.0f;
};

// Keeps the second body's pose fixed relative to the first.
class JointFixed : public Joint {
 public:
  // The factor is clamped to 0..1. The registry's default is JointFixed(0.7).
  explicit JointFixed(float errorReduction);

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::JointFixed"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void UpdateAnchors() override;
  void BuildRows() override;

  const Math::Vector2D& GetLocalOffset() const { return localOffset_; }
  float GetReferenceAngle() const { return referenceAngle_; }

 protected:
  int32_t GetMaximumBaseRows() const override { return 3; }

 private:
  Math::Vector2D localOffset_;
  Math::Vector2D offset_;
  Math::Vector2D scratch_;
  float referenceAngle_ = 0.0f;
};

// Drives ω₁ − ω₂ towards a speed with a bounded multiplier.
class JointAngularMotor : public Joint {
 public:
  JointAngularMotor();
  // Speed in degrees per second (kept in radians per second); the
  // multiplier stays within ± maximum.
  JointAngularMotor(float speedDegreesPerSecond, float maximum);

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::JointAngularMotor"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void BuildRows() override;

  void SetSpeed(float degreesPerSecond) { speed_ = degreesPerSecond * kDegreesToRadians; }
  float GetSpeed() const { return speed_ * kRadiansToDegrees; }
  void SetMaximum(float maximum) { maximum_ = maximum; }
  float GetMaximum() const { return maximum_; }

 protected:
  int32_t GetMaximumBaseRows() const override { return 1; }

 private:
  float speed_ = 0.0f;  // radians per second
  float maximum_ = 0.0f;
};

}  // namespace Physics2D
