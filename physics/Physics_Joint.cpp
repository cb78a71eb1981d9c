/*
 * Implements joints that each fill constraint rows for a solver. A row holds six Jacobian entries
 * (x, y and angle for body 1, then the same for body 2), a bias, a softness (cfm) and bounds.
 * UpdateAnchors records the bodies' current relative configuration as the one to hold. BuildRows
 * later compares the present configuration with it and turns the error into a bias scaled by error
 * reduction over the step. Save writes the shared base and then each kind's fields; Load applies a
 * record only when all of it was read.
 */
#include "physics/Physics_Joint.h"

#include <cmath>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "math/Math_Matrix3x3.h"

namespace Physics2D {

namespace {

Core::Object* CreateNail() { return new ("Physics_Joint", __LINE__) JointNail(); }
Core::Object* CreateHinge() { return new ("Physics_Joint", __LINE__) JointHinge(); }
Core::Object* CreateSpring() { return new ("Physics_Joint", __LINE__) JointSpring(); }
Core::Object* CreateSlider() { return new ("Physics_Joint", __LINE__) JointSlider(); }
// A factory-made fixed joint starts with an error reduction of 0.7 until Load replaces it.
Core::Object* CreateFixed() { return new ("Physics_Joint", __LINE__) JointFixed(0.7f); }
Core::Object* CreateMotor() { return new ("Physics_Joint", __LINE__) JointAngularMotor(); }

Core::ClassRegistration s_nail("Physics2D::JointNail", &CreateNail);
Core::ClassRegistration s_hinge("Physics2D::JointHinge", &CreateHinge);
Core::ClassRegistration s_spring("Physics2D::JointSpring", &CreateSpring);
Core::ClassRegistration s_slider("Physics2D::JointSlider", &CreateSlider);
Core::ClassRegistration s_fixed("Physics2D::JointFixed", &CreateFixed);
Core::ClassRegistration s_motor("Physics2D::JointAngularMotor", &CreateMotor);

enum Tag : int32_t { kNail = 1, kHinge = 2, kSpring = 3, kSlider = 4, kFixed = 5, kMotor = 6 };

void WriteVector(Core::File& file, const Math::Vector2D& v) {
  file.WriteFloat(v.x);
  file.WriteFloat(v.y);
}

// Reads `n` vectors into `out` (nothing changed on a short stream).
bool ReadVectors(Core::File& file, Math::Vector2D* out, int n) {
  // The 32 floats hold at most 16 vectors, so a larger n is refused before anything is read.
  float values[32];
  if (n > 16 || !file.ReadFloats(values, 2 * n)) return false;
  for (int i = 0; i < n; ++i) out[i].Set(values[2 * i], values[2 * i + 1]);
  return true;
}

bool AnyStatic(const RigidBody* a, const RigidBody* b) { return a->IsStaticBody() || b->IsStaticBody(); }

}  // namespace

// PositionPass is one static flag for all joints: each Save writes it and ApplyBase overwrites it,
// so loading any joint sets it for every joint.
bool Joint::PositionPass = false;

// ---- Joint ----

Joint::Joint() = default;
Joint::~Joint() = default;

void Joint::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Joint"); }

// Clamps to [0, 1]. Example: −0.2 gives 0 and 1.5 gives 1.
float Joint::ClampErrorReduction(float value) {
  if (value < 0.0f) return 0.0f;
  if (value > 1.0f) return 1.0f;
  return value;
}

// The row must lie in [0, block_.count); writes outside it are dropped silently, as in every row
// setter below.
void Joint::SetJacobian(int32_t row, float a, float b, float c, float d, float e, float f) {
  if (row < 0 || row >= block_.count) return;
  float* j = block_.jacobian[row].j;
  j[0] = a;
  j[1] = b;
  j[2] = c;
  j[3] = d;
  j[4] = e;
  j[5] = f;
}

void Joint::SetBias(int32_t row, float value) {
  if (row >= 0 && row < block_.count) block_.bias[row] = value;
}

void Joint::SetCfm(int32_t row, float value) {
  if (row >= 0 && row < block_.count) block_.cfm[row] = value;
}

void Joint::SetBounds(int32_t row, float lower, float upper) {
  if (row < 0 || row >= block_.count) return;
  block_.lower[row] = lower;
  block_.upper[row] = upper;
}

void Joint::SetFriction(int32_t row, int32_t frictionRow, float coefficient) {
  if (row < 0 || row >= block_.count) return;
  block_.info[row].frictionRow = frictionRow;
  block_.info[row].frictionCoefficient = coefficient;
}

void Joint::Save(Core::File& file) {
  file.WriteInt32(type_);
  file.WriteInt32(baseRows_);
  file.WriteInt32(rows_);
  file.WriteBool(active_);
  file.WriteFloat(errorReduction_);
  file.WriteBool(PositionPass);
  file.WriteBool(limit_);
  file.WriteObject(body1_.Get());
  file.WriteObject(body2_.Get());
}

// The reads are not checked one by one; a failure anywhere shows in the stream's failed state,
// which is tested once after all of them.
bool Joint::ReadBase(Core::File& file, BaseRecord& r) {
  file.ReadInt32(r.type);
  file.ReadInt32(r.baseRows);
  file.ReadInt32(r.rows);
  file.ReadBool(r.active);
  file.ReadFloat(r.errorReduction);
  file.ReadBool(r.positionPass);
  file.ReadBool(r.limit);
  Core::ReadObjectRef(file, r.body1);
  Core::ReadObjectRef(file, r.body2);
  if (file.IsFailed()) return false;
  // The engine sizes the solver by these counts and the joint writes its
  // rows into them: a count outside what this kind writes is damage.
  const int32_t maximum = GetMaximumBaseRows();
  // rows may exceed the base maximum by one, leaving room for a single added limit row.
  if (r.baseRows < 0 || r.baseRows > maximum || r.rows < 0 || r.rows > maximum + 1) {
    file.SetFailed();
    return false;
  }
  return true;
}

void Joint::ApplyBase(const BaseRecord& r) {
  type_ = r.type;
  baseRows_ = r.baseRows;
  rows_ = r.rows;
  active_ = r.active;
  errorReduction_ = r.errorReduction;
  PositionPass = r.positionPass;
  limit_ = r.limit;
  body1_ = r.body1;
  body2_ = r.body2;
}

void Joint::Load(Core::File& file) {
  BaseRecord record;
  if (ReadBase(file, record)) ApplyBase(record);
}

// ---- JointNail, JointHinge, JointSpring ----

JointNail::JointNail() = default;

JointNail::JointNail(const Math::Point2D& worldAnchor1, const Math::Point2D& worldAnchor2,
                     const Math::Vector2D& worldDirection, float stiffness, float damping, float angleRange,
                     float errorReduction)
    : worldDirection_(worldDirection),
      stiffness_(stiffness),
      damping_(damping),
      angleRange_(angleRange),
      worldAnchor1_(worldAnchor1),
      worldAnchor2_(worldAnchor2) {
  type_ = kNail;
  // The two base rows constrain along the direction and across it; CountRows adds a third, angular
  // limit row.
  baseRows_ = 2;
  errorReduction_ = ClampErrorReduction(errorReduction);
}

JointHinge::JointHinge(const Math::Point2D& worldAnchor1, const Math::Point2D& worldAnchor2,
                       const Math::Vector2D& worldDirection, float stiffness, float damping, float angleRange,
                       float errorReduction)
    : JointNail(worldAnchor1, worldAnchor2, worldDirection, stiffness, damping, angleRange, errorReduction) {
  SetTag(kHinge);
}

JointSpring::JointSpring(const Math::Point2D& worldAnchor1, const Math::Point2D& worldAnchor2,
                         const Math::Vector2D& worldDirection, float stiffness, float damping, float angleRange,
                         float errorReduction)
    : JointNail(worldAnchor1, worldAnchor2, worldDirection, stiffness, damping, angleRange, errorReduction) {
  SetTag(kSpring);
}

void JointNail::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "JointNail"); }
void JointHinge::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "JointHinge"); }
void JointSpring::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "JointSpring"); }

float JointNail::AngleError() const {
  const float relative = body2_->GetOrientation() - body1_->GetOrientation();
  const float error = relative - referenceAngle_;
  // std::fmod keeps the sign of the error, so the result stays within (−360, 360). Example: 370
  // gives 10 and −370 gives −10.
  return std::fmod(error, 360.0f);
}

void JointNail::UpdateAnchors() {
  if (!body1_ || !body2_) return;
  // With the world at either end the direction stays in world coordinates.
  localDirection_ = AnyStatic(body1_.Get(), body2_.Get())
                        ? worldDirection_
                        : Math::TransformVector2D(body1_->GetInverseMatrix(), worldDirection_);
  localDirection_.Normalize();
  localAnchor1_ = Math::TransformPoint2D(body1_->GetInverseMatrix(), worldAnchor1_);
  localAnchor2_ = Math::TransformPoint2D(body2_->GetInverseMatrix(), worldAnchor2_);
  // Storing the current angle difference makes AngleError zero in the attached pose.
  referenceAngle_ = body2_->GetOrientation() - body1_->GetOrientation();
}

void JointNail::CountRows() {
  rows_ = baseRows_;
  if (!body1_ || !body2_) return;
  const float q = AngleError();
  // The test matches BuildRows, so rows_ counts the limit row whenever BuildRows writes it. The
  // 0.01 margin switches the row on just before the limit: with a range of 30, an error of 29.995
  // already adds it.
  if (q < 0.01f - angleRange_ || q > angleRange_ - 0.01f) rows_ = baseRows_ + 1;
}

void JointNail::BuildRows() {
  if (!body1_ || !body2_) return;
  RigidBody* b1 = body1_.Get();
  RigidBody* b2 = body2_.Get();
  // The world direction and anchors are rebuilt from the local values UpdateAnchors stored, so
  // UpdateAnchors must have run first; with a static body the direction stays unrotated.
  worldDirection_ =
      AnyStatic(b1, b2) ? localDirection_ : Math::TransformVector2D(b1->GetRotationMatrix(), localDirection_);
  worldAnchor1_ = Math::TransformPoint2D(b1->GetMatrix(), localAnchor1_);
  worldAnchor2_ = Math::TransformPoint2D(b2->GetMatrix(), localAnchor2_);
  const Math::Vector2D d = worldDirection_;
  const Math::Vector2D n(-d.y, d.x);
  direction_ = d;
  perpendicular_ = n;
  lever1_ = worldAnchor1_ - b1->GetCenterOfMass();
  lever2_ = worldAnchor2_ - b2->GetCenterOfMass();

  // The angle row, on at the side whose limit is passed.
  const float q = AngleError();
  // side is −1 below the lower limit and +1 above the upper one, and excess is the signed
  // overshoot. Example: a range of 30 and q of −32 give side −1 and excess −2.
  int side = 0;
  float excess = 0.0f;
  if (q < 0.01f - angleRange_) {
    side = -1;
    excess = q + angleRange_;
  } else if (q > angleRange_ - 0.01f) {
    side = 1;
    excess = q - angleRange_;
  }

  SetJacobian(0, d.x, d.y, Cross(lever1_, d), -d.x, -d.y, -Cross(lever2_, d));
  SetJacobian(1, n.x, n.y, Cross(lever1_, n), -n.x, -n.y, -Cross(lever2_, n));
  if (side != 0) SetJacobian(2, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f);

  const float inv = SimulationInverseStep;
  const float e = inv * errorReduction_;
  float f = e;
  float cfm = 0.0f;
  // Example: SimulationStep 0.01, SimulationInverseStep 100, stiffness 100 and damping 1 give hk
  // 1, f = 100·1/2 = 50 and cfm 0.5. With a stiffness of 0 the row stays rigid, with f = e and cfm
  // 0.
  if (stiffness_ != 0.0f) {
    // A spring: error reduction hk/(hk + c) and softness 1/(hk + c).
    const float hk = SimulationStep * stiffness_;
    f = inv * hk / (hk + damping_);
    cfm = 1.0f / (hk + damping_);
  }

  const Math::Vector2D delta = worldAnchor2_ - worldAnchor1_;
  lever1_ = delta;
  // Only the along-direction row takes the spring's rate and softness; the perpendicular row
  // always corrects at the rigid rate e.
  SetBias(0, f * delta.Dot(d));
  SetBias(1, e * delta.Dot(n));
  SetCfm(0, cfm);
  SetCfm(1, 0.0f);
  SetBounds(0, MinusInfinity(), PlusInfinity);
  SetBounds(1, MinusInfinity(), PlusInfinity);
  if (side != 0) {
    // The excess is in degrees and is converted to radians for the bias.
    SetBias(2, e * excess * kDegreesToRadians);
    SetCfm(2, 0.0f);
    // The multiplier of the limit row may take only one sign: at most 0 below the lower limit, at
    // least 0 above the upper one.
    if (side < 0)
      SetBounds(2, MinusInfinity(), 0.0f);
    else
      SetBounds(2, 0.0f, PlusInfinity);
  }
}

void JointNail::Save(Core::File& file) {
  Joint::Save(file);
  WriteVector(file, direction_);
  WriteVector(file, perpendicular_);
  WriteVector(file, localDirection_);
  WriteVector(file, worldDirection_);
  file.WriteFloat(stiffness_);
  file.WriteFloat(damping_);
  file.WriteFloat(angleRange_);
  WriteVector(file, localAnchor1_);
  WriteVector(file, localAnchor2_);
  WriteVector(file, worldAnchor1_);
  WriteVector(file, worldAnchor2_);
  WriteVector(file, lever1_);
  WriteVector(file, lever2_);
  file.WriteFloat(referenceAngle_);
}

void JointNail::Load(Core::File& file) {
  BaseRecord base;
  if (!ReadBase(file, base)) return;
  Math::Vector2D head[4];
  float spring[3];
  Math::Vector2D tail[6];
  float reference = 0.0f;
  // The fields come in Save's order: head is direction, perpendicular, local and world direction;
  // tail is the four anchors and then the two levers.
  if (!ReadVectors(file, head, 4) || !file.ReadFloats(spring, 3) || !ReadVectors(file, tail, 6) ||
      !file.ReadFloat(reference))
    return;
  ApplyBase(base);
  direction_ = head[0];
  perpendicular_ = head[1];
  localDirection_ = head[2];
  worldDirection_ = head[3];
  stiffness_ = spring[0];
  damping_ = spring[1];
  angleRange_ = spring[2];
  localAnchor1_ = tail[0];
  localAnchor2_ = tail[1];
  worldAnchor1_ = tail[2];
  worldAnchor2_ = tail[3];
  lever1_ = tail[4];
  lever2_ = tail[5];
  referenceAngle_ = reference;
}

// ---- JointSlider ----

JointSlider::JointSlider() = default;

JointSlider::JointSlider(const Math::Vector2D& worldAxis, float errorReduction) : axis_(worldAxis) {
  type_ = kSlider;
  baseRows_ = 2;
  errorReduction_ = ClampErrorReduction(errorReduction);
}

void JointSlider::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "JointSlider"); }

void JointSlider::UpdateAnchors() {
  if (!body1_ || !body2_) return;
  // The axis and the centre offset are both kept in body 1's frame, so sliding is measured along
  // an axis that turns with body 1.
  localAxis_ = Math::TransformVector2D(body1_->GetInverseMatrix(), axis_);
  localAxis_.Normalize();
  offset_ = body2_->GetCenterOfMass() - body1_->GetCenterOfMass();
  localOffset_ = Math::TransformVector2D(body1_->GetInverseMatrix(), offset_);
  referenceAngle_ = body2_->GetOrientation() - body1_->GetOrientation();
}

void JointSlider::BuildRows() {
  if (!body1_ || !body2_) return;
  RigidBody* b1 = body1_.Get();
  RigidBody* b2 = body2_.Get();
  // Measured at the midpoint between the centres: both angular entries
  // carry the same sign.
  const Math::Vector2D m = (b2->GetCenterOfMass() - b1->GetCenterOfMass()) * 0.5f;
  offset_ = m;
  const Math::Vector2D a = Math::TransformVector2D(b1->GetRotationMatrix(), localAxis_);
  const Math::Vector2D n(-a.y, a.x);
  // axis_ now holds the perpendicular to the axis, the direction row 1 constrains; motion along
  // the axis itself is left free.
  axis_ = n;
  SetJacobian(0, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f);
  SetJacobian(1, n.x, n.y, Cross(m, n), -n.x, -n.y, Cross(m, n));

  const float e = SimulationInverseStep * errorReduction_;
  offset_ = b2->GetCenterOfMass() - b1->GetCenterOfMass();
  offsetError_ = offset_ - Math::TransformVector2D(b1->GetMatrix(), localOffset_);
  const float angle = (b2->GetOrientation() - b1->GetOrientation()) - referenceAngle_;
  // The angle error is in degrees and is converted to radians. Example: a reference of 10 and a
  // current difference of 15 give a 5° error.
  SetBias(0, angle * e * kDegreesToRadians);
  SetBias(1, e * n.Dot(offsetError_));
  for (int32_t row = 0; row < 2; ++row) {
    SetCfm(row, 0.0f);
    SetBounds(row, MinusInfinity(), PlusInfinity);
  }
}

void JointSlider::Save(Core::File& file) {
  Joint::Save(file);
  WriteVector(file, localAxis_);
  WriteVector(file, axis_);
  WriteVector(file, localOffset_);
  WriteVector(file, offset_);
  WriteVector(file, offsetError_);
  file.WriteFloat(referenceAngle_);
}

void JointSlider::Load(Core::File& file) {
  BaseRecord base;
  if (!ReadBase(file, base)) return;
  Math::Vector2D v[5];
  float reference = 0.0f;
  if (!ReadVectors(file, v, 5) || !file.ReadFloat(reference)) return;
  ApplyBase(base);
  localAxis_ = v[0];
  axis_ = v[1];
  localOffset_ = v[2];
  offset_ = v[3];
  offsetError_ = v[4];
  referenceAngle_ = reference;
}

// ---- JointFixed ----

JointFixed::JointFixed(float errorReduction) {
  type_ = kFixed;
  baseRows_ = 3;
  limit_ = false;
  errorReduction_ = ClampErrorReduction(errorReduction);
}

void JointFixed::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "JointFixed"); }

void JointFixed::UpdateAnchors() {
  if (!body1_ || !body2_) return;
  offset_ = body2_->GetCenterOfMass() - body1_->GetCenterOfMass();
  localOffset_ = Math::TransformVector2D(body1_->GetInverseMatrix(), offset_);
  referenceAngle_ = body2_->GetOrientation() - body1_->GetOrientation();
}

void JointFixed::BuildRows() {
  if (!body1_ || !body2_) return;
  RigidBody* b1 = body1_.Get();
  RigidBody* b2 = body2_.Get();
  const Math::Vector2D r = Math::TransformVector2D(b1->GetRotationMatrix(), localOffset_);
  // The rotation entries of the two linear rows belong to the second body.
  SetJacobian(0, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, -r.y);
  SetJacobian(1, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, r.x);
  SetJacobian(2, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f);

  const float e = SimulationInverseStep * errorReduction_;
  offset_ = b2->GetCenterOfMass() - b1->GetCenterOfMass();
  // scratch_ is the drift of body 2's centre from where the stored offset places it relative to
  // body 1; its x and y feed the two linear biases.
  scratch_ = offset_ - Math::TransformVector2D(b1->GetMatrix(), localOffset_);
  SetBias(0, e * scratch_.x);
  SetBias(1, e * scratch_.y);
  const float angle = (b2->GetOrientation() - b1->GetOrientation()) - referenceAngle_;
  SetBias(2, e * angle * kDegreesToRadians);
  for (int32_t row = 0; row < 3; ++row) {
    SetCfm(row, 0.0f);
    SetBounds(row, MinusInfinity(), PlusInfinity);
  }
}

void JointFixed::Save(Core::File& file) {
  Joint::Save(file);
  WriteVector(file, localOffset_);
  WriteVector(file, offset_);
  WriteVector(file, scratch_);
  file.WriteFloat(referenceAngle_);
}

void JointFixed::Load(Core::File& file) {
  BaseRecord base;
  if (!ReadBase(file, base)) return;
  Math::Vector2D v[3];
  float reference = 0.0f;
  if (!ReadVectors(file, v, 3) || !file.ReadFloat(reference)) return;
  ApplyBase(base);
  localOffset_ = v[0];
  offset_ = v[1];
  scratch_ = v[2];
  referenceAngle_ = reference;
}

// ---- JointAngularMotor ----

JointAngularMotor::JointAngularMotor() = default;

JointAngularMotor::JointAngularMotor(float speedDegreesPerSecond, float maximum)
    : speed_(speedDegreesPerSecond * kDegreesToRadians), maximum_(maximum) {
  type_ = kMotor;
  baseRows_ = 1;
}

void JointAngularMotor::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "JointAngularMotor");
}

void JointAngularMotor::BuildRows() {
  SetJacobian(0, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f);
  SetBias(0, speed_);  // a velocity target: not scaled by the inverse step
  SetCfm(0, 0.0f);
  // Bounds of ±maximum cap the row's multiplier, so the motor keeps its speed only while the
  // effort needed stays within maximum.
  SetBounds(0, -maximum_, maximum_);
}

void JointAngularMotor::Save(Core::File& file) {
  Joint::Save(file);
  file.WriteFloat(speed_);
  file.WriteFloat(maximum_);
}

void JointAngularMotor::Load(Core::File& file) {
  BaseRecord base;
  if (!ReadBase(file, base)) return;
  float values[2];
  if (!file.ReadFloats(values, 2)) return;
  ApplyBase(base);
  // The speed is read back already in radians and is not converted again.
  speed_ = values[0];
  maximum_ = values[1];
}

}  // namespace Physics2D
