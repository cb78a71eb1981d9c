/*
 * Gives a 2D rigid body its mass data, sums its forces, integrates its velocity and pose, builds
 * its matrices and stores it in a record. Each step, AccumulateForces fills force_ and torque_.
 * Integrate then steps the velocity integrator, whose derivative adds any solver slot, trims and
 * clamps the result, and steps the position integrator from the new velocity_. UpdateTransform
 * rebuilds the matrices and calls the body's callback. The setters write both the body field and
 * the matching integrator state, and Load commits nothing until the whole record reads and passes
 * its checks.
 */
#include "physics/Physics_RigidBody.h"

#include <cmath>
#include <cstring>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"

namespace Physics2D {

namespace {

// Registered under the class name so the registry can make a blank body; that constructor makes no
// integrators.
Core::Object* CreateRigidBody() { return new ("Physics_RigidBody", __LINE__) RigidBody(); }
Core::ClassRegistration s_rigidBody("Physics2D::RigidBody", &CreateRigidBody);

// Zero maps to zero rather than infinity: Inverse(4) is 0.25, Inverse(0) is 0, so a zero mass or
// inertia gives a body that forces cannot accelerate.
float Inverse(float value) { return value == 0.0f ? 0.0f : 1.0f / value; }

// Both integrators of a body run over three values.
constexpr int32_t kIntegratorDimension = 3;

}  // namespace

// Radians per second (2π, one turn a second), static and shared by every body; Integrate scales it
// by Scale and Load overwrites it.
float RigidBody::MaximumAngularVelocity = 6.2831855f;

// ---- MassProperties ----

MassProperties::MassProperties(float mass, float inertia, const Math::Point2D& centerOfMass)
    : mass_(mass), inverseMass_(Inverse(mass)), inertia_(inertia), inverseInertia_(Inverse(inertia)),
      centerOfMass_(centerOfMass) {}

// The inverses are recomputed from the source's mass and inertia, not copied.
MassProperties::MassProperties(const MassProperties& other)
    : mass_(other.mass_), inverseMass_(Inverse(other.mass_)), inertia_(other.inertia_),
      inverseInertia_(Inverse(other.inertia_)), centerOfMass_(other.centerOfMass_) {}

void MassProperties::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "MassProperties"); }

void MassProperties::SetMass(float mass) {
  mass_ = mass;
  inverseMass_ = Inverse(mass);
}

void MassProperties::SetInertia(float inertia) {
  inertia_ = inertia;
  inverseInertia_ = Inverse(inertia);
}

void MassProperties::Save(Core::File& file) const {
  const float values[6] = {mass_, inverseMass_, inertia_, inverseInertia_, centerOfMass_.x, centerOfMass_.y};
  file.WriteFloats(values, 6);
}

// A short read leaves every field as it was; the stored inverses are taken as written, not
// recomputed.
void MassProperties::Load(Core::File& file) {
  float v[6];
  if (!file.ReadFloats(v, 6)) return;
  mass_ = v[0];
  inverseMass_ = v[1];
  inertia_ = v[2];
  inverseInertia_ = v[3];
  centerOfMass_.Set(v[4], v[5]);
}

// ---- RigidBody: construction ----

RigidBody::RigidBody() { forces_.SetBody(this); }

RigidBody::RigidBody(const MassProperties& massProperties, int32_t kind, BodyCallback update,
                     BodyCallback postCollision, void* data)
    : mass_(massProperties), kind_(kind), update_(update), postCollision_(postCollision), data_(data) {
  forces_.SetBody(this);
  // Seeds the integrators from the current velocity and pose fields.
  MakeIntegrators(kind);
}

RigidBody::RigidBody(const RigidBody& source, void* data)
    : Core::Object(source),
      mass_(source.mass_),
      kind_(source.kind_),
      velocity_(source.velocity_),
      angularVelocity_(source.angularVelocity_),
      position_(source.position_),
      orientation_(source.orientation_),
      update_(source.update_),
      postCollision_(source.postCollision_),
      data_(data) {
  forces_.SetBody(this);
  // A copy always integrates: kind 3 gets explicit Euler.
  MakeIntegrators(kind_ == kNone ? kEuler : kind_);
  // Each filled slot's force is cloned, so the copy never shares a force object with the source.
  for (int32_t id = 0; id < source.forces_.GetSlotCount(); ++id)
    if (Force* force = source.forces_.GetForce(id)) AddForce(static_cast<Force*>(force->Clone()));
}

RigidBody::~RigidBody() = default;

// Velocity state is (vx, vy, ω) and pose state (x, y, angle in radians). kNone leaves both empty,
// and the default case serves kEuler and any unknown kind alike.
void RigidBody::MakeIntegrators(int32_t kind) {
  const std::vector<float> velocity = {velocity_.x, velocity_.y, angularVelocity_};
  const std::vector<float> pose = {position_.x, position_.y, orientation_};
  switch (kind) {
    case kNone:
      velocityIntegrator_.Reset();
      positionIntegrator_.Reset();
      break;
    case kHeun:
      velocityIntegrator_ = new ("Physics_RigidBody", __LINE__) ODESolverHeun(&VelocityDerivative, velocity, this);
      positionIntegrator_ = new ("Physics_RigidBody", __LINE__) ODESolverHeun(&PositionDerivative, pose, this);
      break;
    case kRungeKutta:
      velocityIntegrator_ =
          new ("Physics_RigidBody", __LINE__) ODESolverRungeKuttaN4(&VelocityDerivative, velocity, this);
      positionIntegrator_ = new ("Physics_RigidBody", __LINE__) ODESolverRungeKuttaN4(&PositionDerivative, pose, this);
      break;
    default:
      velocityIntegrator_ = new ("Physics_RigidBody", __LINE__) ODESolverEuler(&VelocityDerivative, velocity, this);
      positionIntegrator_ = new ("Physics_RigidBody", __LINE__) ODESolverEuler(&PositionDerivative, pose, this);
      break;
  }
}

void RigidBody::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "RigidBody"); }

// ---- Derivatives ----
// Both read the body and ignore the state they are given, so every stage of
// every method sees the same derivative within one step.

void RigidBody::VelocityDerivative(float, const std::vector<float>&, std::vector<float>& out, RigidBody* b) {
  // Acceleration is force times inverse mass, so a zero-mass body gets only the constraint slot's
  // terms.
  float dx = b->mass_.GetInverseMass() * b->force_.x;
  float dy = b->mass_.GetInverseMass() * b->force_.y;
  float da = b->mass_.GetInverseInertia() * b->torque_;
  // When the solver has set a slot, its three values are added to the accelerations from force and
  // torque.
  if (const float* slot = b->constraintSlot_) {
    dx += slot[0];
    dy += slot[1];
    da += slot[2];
  }
  out[0] = dx;
  out[1] = dy;
  out[2] = da;
}

void RigidBody::PositionDerivative(float, const std::vector<float>&, std::vector<float>& out, RigidBody* b) {
  out[0] = b->velocity_.x;
  out[1] = b->velocity_.y;
  out[2] = b->angularVelocity_;
}

// ---- Passes ----

void RigidBody::AccumulateForces(float dt) {
  // Sums start from zero each pass, and the total is then multiplied by Scale.
  force_.SetZero();
  torque_ = 0.0f;
  forces_.Update(dt, force_, torque_);
  force_.x *= Scale;
  force_.y *= Scale;
  torque_ *= Scale;
}

void RigidBody::Integrate(float dt) {
  // Without both integrators the body does not move, but its matrices are still checked and its
  // update callback still runs.
  if (!velocityIntegrator_ || !positionIntegrator_) {
    UpdateTransform(false);
    return;
  }
  velocityIntegrator_->Step(dt);
  // v is a reference to the integrator's own state, so the clamp below changes what the next step
  // starts from.
  std::vector<float>& v = velocityIntegrator_->GetState();
  velocity_.x = v[0];
  velocity_.y = v[1];
  angularVelocity_ = v[2];

  // Tiny components are zeroed in the body only; the integrator keeps them.
  if (std::fabs(velocity_.x) <= Epsilon) velocity_.x = 0.0f;
  if (std::fabs(velocity_.y) <= Epsilon) velocity_.y = 0.0f;
  if (std::fabs(angularVelocity_) <= Epsilon) angularVelocity_ = 0.0f;

  // The clamp is written back to the integrator, unlike the zeroing above. With Scale 1 and ω = 8,
  // ω becomes about 6.283 in both places.
  const float w = Scale * MaximumAngularVelocity;
  if (angularVelocity_ < -w) {
    const float degrees = -w * kRadiansToDegrees;
    angularVelocity_ = degrees * kDegreesToRadians;
    v[2] = angularVelocity_;
  } else if (angularVelocity_ > w) {
    const float degrees = w * kRadiansToDegrees;
    angularVelocity_ = degrees * kDegreesToRadians;
    v[2] = angularVelocity_;
  }

  // Runs after the trim and clamp, because PositionDerivative reads velocity_, not the velocity
  // integrator's state.
  positionIntegrator_->Step(dt);
  const std::vector<float>& p = positionIntegrator_->GetState();
  position_.Set(p[0], p[1]);
  orientation_ = p[2];
  UpdateTransform(false);
}

void RigidBody::RebuildMatrices() {
  const Math::Point2D& c = mass_.GetCenterOfMass();
  // Bodies at rest, and every pose set twice, skip the sine, the cosine,
  // the products and the inverse: the same inputs give the same bits.
  const float from[5] = {position_.x, position_.y, orientation_, c.x, c.y};
  // The comparison is on bits: 0.0 and -0.0 differ and force a rebuild.
  if (built_ && std::memcmp(from, builtFrom_, sizeof from) == 0) return;
  std::memcpy(builtFrom_, from, sizeof from);
  built_ = true;
  // The rotation helper takes degrees, while the orientation is kept in radians.
  rotation_ = Math::RotationMatrix3x3(orientation_ * kRadiansToDegrees);
  // A local point p maps to position + R (p - c): the centre of mass lands
  // on the position.
  transform_ = Math::TranslationMatrix3x3(position_ - c) * Math::TranslationMatrix3x3(c) * rotation_ *
               Math::TranslationMatrix3x3(-c);
  Math::InvertMatrix3x3(transform_, inverse_);
  // By the mapping above this comes to position_, up to rounding.
  worldCenter_ = Math::TransformPoint2D(transform_, c);
}

// The update callback runs only when postCollision is false. In every other case, including false
// with no update callback, postCollision_ runs if set.
void RigidBody::UpdateTransform(bool postCollision) {
  RebuildMatrices();
  if (!postCollision && update_)
    update_(this, data_);
  else if (postCollision_)
    postCollision_(this, data_);
}

void RigidBody::ClearAccumulators() {
  force_.SetZero();
  torque_ = 0.0f;
}

// Only the body's fields change; the integrator states and the matrices are left as they are.
void RigidBody::CorrectPose(float dx, float dy, float dAngle) {
  position_.x += dx;
  position_.y += dy;
  orientation_ += dAngle;
}

// ---- Setters ----

void RigidBody::SetPosition(const Math::Point2D& position) {
  position_ = position;
  // The integrator state is kept equal to the field, so the next step starts from the new
  // position.
  if (positionIntegrator_) {
    std::vector<float>& s = positionIntegrator_->GetState();
    s[0] = position.x;
    s[1] = position.y;
  }
  RebuildMatrices();
}

void RigidBody::SetOrientation(float degrees) {
  // Takes degrees and keeps radians, as RotationMatrix3x3 needs degrees converted back.
  orientation_ = degrees * kDegreesToRadians;
  if (positionIntegrator_) positionIntegrator_->GetState()[2] = orientation_;
  RebuildMatrices();
}

void RigidBody::SetVelocity(const Math::Vector2D& velocity) {
  velocity_ = velocity;
  if (velocityIntegrator_) {
    std::vector<float>& s = velocityIntegrator_->GetState();
    s[0] = velocity.x;
    s[1] = velocity.y;
  }
}

void RigidBody::SetAngularVelocity(float degreesPerSecond) {
  angularVelocity_ = degreesPerSecond * kDegreesToRadians;
  if (velocityIntegrator_) velocityIntegrator_->GetState()[2] = angularVelocity_;
}

int32_t RigidBody::AddForce(Force* force) {
  if (!force) return -1;
  // A null force returns -1; a negative time to live is raised to 0 before the force is added.
  if (force->GetTimeToLive() < 0.0f) force->SetTimeToLive(0.0f);
  return forces_.AddForce(force);
}

// ---- Record ----

void RigidBody::Save(Core::File& file) {
  // The field order here must match Load: mass, forces, nine motion floats, three matrices, world
  // centre, maximum angular velocity, kind, then the two integrator references.
  mass_.Save(file);
  forces_.Save(file);
  file.WriteFloat(force_.x);
  file.WriteFloat(force_.y);
  file.WriteFloat(torque_);
  file.WriteFloat(velocity_.x);
  file.WriteFloat(velocity_.y);
  file.WriteFloat(angularVelocity_);
  file.WriteFloat(position_.x);
  file.WriteFloat(position_.y);
  file.WriteFloat(orientation_);
  rotation_.Save(file);
  transform_.Save(file);
  inverse_.Save(file);
  file.WriteFloat(worldCenter_.x);
  file.WriteFloat(worldCenter_.y);
  // The shared static is written into every body's record.
  file.WriteFloat(MaximumAngularVelocity);
  file.WriteInt32(kind_);
  file.WriteObject(velocityIntegrator_.Get());
  file.WriteObject(positionIntegrator_.Get());
}

void RigidBody::Load(Core::File& file) {
  // Every part is read into locals first, so a failed or unsound record leaves the body untouched.
  if (file.IsFailed()) return;
  MassProperties mass;
  mass.Load(file);
  Forces forces;
  forces.SetBody(this);
  forces.Load(file);
  float motion[9];  // force x, y, torque, velocity x, y, angular, position x, y, orientation
  // Individual reads are not checked; the IsFailed test after the integrators covers all of them.
  file.ReadFloats(motion, 9);
  Math::Matrix3x3 rotation, transform, inverse;
  rotation.Load(file);
  transform.Load(file);
  inverse.Load(file);
  float tail[3];  // world centre x, y, maximum angular velocity
  file.ReadFloats(tail, 3);
  int32_t kind = 0;
  file.ReadInt32(kind);
  Core::SmartPointer<ODESolver> velocityIntegrator, positionIntegrator;
  Core::ReadObjectRef(file, velocityIntegrator);
  Core::ReadObjectRef(file, positionIntegrator);
  if (file.IsFailed()) return;

  // Integrate indexes three values of each state, and the derivative
  // functions write through the body pointer: an integrator must be this
  // body's alone.
  auto usable = [this](const ODESolver* integrator) {
    // An absent integrator passes. One that is present must hold three values and be bound to no
    // body or to this one.
    return !integrator || (integrator->GetDimension() == kIntegratorDimension &&
                           (!integrator->GetBody() || integrator->GetBody() == this));
  };
  const bool present = velocityIntegrator && positionIntegrator;
  if (!usable(velocityIntegrator.Get()) || !usable(positionIntegrator.Get()) ||
      (velocityIntegrator && velocityIntegrator == positionIntegrator) || (kind != kNone && !present)) {
    file.SetFailed();
    return;
  }

  mass_ = mass;
  forces_.TakeFrom(forces);
  force_.Set(motion[0], motion[1]);
  torque_ = motion[2];
  velocity_.Set(motion[3], motion[4]);
  angularVelocity_ = motion[5];
  position_.Set(motion[6], motion[7]);
  orientation_ = motion[8];
  rotation_ = rotation;
  transform_ = transform;
  inverse_ = inverse;
  worldCenter_.Set(tail[0], tail[1]);
  built_ = false;  // stored matrices, not built from the pose here
  // Loading any body changes this limit for all bodies.
  MaximumAngularVelocity = tail[2];
  kind_ = kind;
  velocityIntegrator_ = velocityIntegrator;
  positionIntegrator_ = positionIntegrator;
  if (velocityIntegrator_) {
    // Rebinds the derivative and body pointer so the integrator reads this body's forces and
    // velocity.
    velocityIntegrator_->SetDerivative(&VelocityDerivative);
    velocityIntegrator_->SetBody(this);
  }
  if (positionIntegrator_) {
    positionIntegrator_->SetDerivative(&PositionDerivative);
    positionIntegrator_->SetBody(this);
  }
}

}  // namespace Physics2D
