// Rigid bodies and their mass properties.
//
// A body keeps its velocity, angular velocity (radians per second),
// position (the world position of its centre of mass) and orientation
// (radians), the matrices that place it in the world, its forces and two
// integrators: one over (velocity, angular velocity), one over (position,
// orientation). The engine moves it twice a frame: Integrate in the
// velocity pass, a direct position correction in the position pass.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "math/Math_Matrix3x3.h"
#include "math/Math_Vector2D.h"
#include "physics/Physics_Common.h"
#include "physics/Physics_Force.h"
#include "physics/Physics_Integrator.h"

class LuaScript;

namespace Physics2D {

class MassProperties {
 public:
  MassProperties() = default;
  // Inverses are 1 / value, or 0 for a value of 0.
  MassProperties(float mass, float inertia, const Math::Point2D& centerOfMass);
  // Copies mass, inertia and centre and recomputes both inverses.
  MassProperties(const MassProperties& other);
  // Copies all five values unchanged (inverses included).
  MassProperties& operator=(const MassProperties& other) = default;
  virtual ~MassProperties() { Core::ForgetScriptObject(this); }

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  float GetMass() const { return mass_; }
  // mass := value; inverse := 1 / value, or 0 for 0.
  void SetMass(float mass);
  float GetInverseMass() const { return inverseMass_; }
  float GetInertia() const { return inertia_; }
  void SetInertia(float inertia);
  float GetInverseInertia() const { return inverseInertia_; }
  void SetCenterOfMass(const Math::Point2D& center) { centerOfMass_ = center; }
  const Math::Point2D& GetCenterOfMass() const { return centerOfMass_; }

  // Six floats: mass, inverse mass, inertia, inverse inertia, centre x, y.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

 private:
  float mass_ = 0.0f;
  float inverseMass_ = 0.0f;
  float inertia_ = 0.0f;
  float inverseInertia_ = 0.0f;
  Math::Point2D centerOfMass_;
};

class RigidBody;
// Run with the body and its callback data.
using BodyCallback = void (*)(RigidBody* body, void* data);

class RigidBody : public Core::Object {
 public:
  // Integrator kinds.
  enum Kind : int32_t { kEuler = 0, kHeun = 1, kRungeKutta = 2, kNone = 3 };

  // Shared by all bodies: the angular velocity is clamped to ± Scale × this
  // (radians per second) after every integration. Every body record
  // carries it and reading one sets it.
  static float MaximumAngularVelocity;

  // Everything zero, matrices identity, no integrators: what Load fills.
  RigidBody();
  // Kind 1 Heun, 2 Runge-Kutta, 3 no integrators, any other explicit Euler.
  // The matrices are rebuilt when the engine adds the body.
  RigidBody(const MassProperties& massProperties, int32_t kind, BodyCallback update,
            BodyCallback postCollision, void* data);
  // A copy of `source` for a new owner: mass, motion, pose, kind and
  // callbacks; fresh integrators (explicit Euler for kind 3 too); every
  // force cloned.
  RigidBody(const RigidBody& source, void* data);
  ~RigidBody() override;
  RigidBody& operator=(const RigidBody&) = delete;

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  // Reads a body record. A record whose integrators are missing (for a kind
  // other than 3), of the wrong size or shared with another body fails the
  // stream and leaves this body as it was.
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::RigidBody"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // One step of the velocity pass. A body without integrators (kind 3) is
  // not integrated: its velocities and pose stay as they are (its owner or
  // the position pass moves it), and its matrices and update callback run
  // as for any other body.
  virtual void Integrate(float dt);
  // Sums the forces for this step into the accumulators, times Scale.
  void AccumulateForces(float dt);
  // Rebuilds the matrices and world centre, then runs the update callback
  // (flag off) or else the post-collision callback.
  void UpdateTransform(bool postCollision);

  // Setters write through to the integrators' states; none runs a callback.
  void SetPosition(const Math::Point2D& position);
  const Math::Point2D& GetPosition() const { return position_; }
  void SetOrientation(float degrees);
  float GetOrientation() const { return orientation_ * kRadiansToDegrees; }
  void SetVelocity(const Math::Vector2D& velocity);
  const Math::Vector2D& GetVelocity() const { return velocity_; }
  void SetAngularVelocity(float degreesPerSecond);
  float GetAngularVelocity() const { return angularVelocity_ * kRadiansToDegrees; }

  // Copies all five values unchanged.
  void SetMassProperties(const MassProperties& massProperties) { mass_ = massProperties; }
  const MassProperties& GetMassProperties() const { return mass_; }

  const Math::Matrix3x3& GetRotationMatrix() const { return rotation_; }
  const Math::Matrix3x3& GetMatrix() const { return transform_; }
  const Math::Matrix3x3& GetInverseMatrix() const { return inverse_; }
  const Math::Point2D& GetCenterOfMass() const { return worldCenter_; }

  // A negative time to live becomes 0; returns the force id (-1 for null).
  int32_t AddForce(Force* force);
  bool RemoveForce(int32_t id) { return forces_.RemoveForce(id); }
  bool RemoveAllForces() { return forces_.RemoveAllForces(); }
  Forces& GetForces() { return forces_; }
  const Forces& GetForces() const { return forces_; }

  void SetUpdateCallback(BodyCallback callback) { update_ = callback; }
  void SetPostCollisionUpdateCallback(BodyCallback callback) { postCollision_ = callback; }
  void SetCallbackData(void* data) { data_ = data; }
  void* GetCallbackData() const { return data_; }

  int32_t GetIntegratorKind() const { return kind_; }
  ODESolver* GetVelocityIntegrator() const { return velocityIntegrator_.Get(); }
  ODESolver* GetPositionIntegrator() const { return positionIntegrator_.Get(); }

  // ---- For the engine and the solver ----
  float GetOrientationRadians() const { return orientation_; }
  float GetAngularVelocityRadians() const { return angularVelocity_; }
  const Math::Vector2D& GetForceAccumulator() const { return force_; }
  float GetTorqueAccumulator() const { return torque_; }
  void ClearAccumulators();
  // The solver's (x, y, angle) accumulator while a pass runs, or null.
  float* GetConstraintSlot() const { return constraintSlot_; }
  void SetConstraintSlot(float* slot) { constraintSlot_ = slot; }
  // The position pass: moves the pose directly (the integrators' states are
  // not touched, as for every other pose change of that pass).
  void CorrectPose(float dx, float dy, float dAngle);
  // The world body of an engine: set by the engine on its static body.
  bool IsStaticBody() const { return isStaticBody_; }
  void MarkStaticBody() { isStaticBody_ = true; }
  // Scratch marks of the engine's list building (never stored).
  uint32_t activeMark = 0;
  uint32_t touchedMark = 0;

 private:
  static void VelocityDerivative(float time, const std::vector<float>& in, std::vector<float>& out, RigidBody* body);
  static void PositionDerivative(float time, const std::vector<float>& in, std::vector<float>& out, RigidBody* body);

  void MakeIntegrators(int32_t kind);
  // Rebuilds the matrices and world centre from the pose and the centre of
  // mass, unless those are bit for bit what they were built from last.
  void RebuildMatrices();

  Core::SmartPointer<ODESolver> velocityIntegrator_;
  Core::SmartPointer<ODESolver> positionIntegrator_;
  MassProperties mass_;
  int32_t kind_ = kEuler;
  Forces forces_;
  Math::Vector2D force_;
  float torque_ = 0.0f;
  float* constraintSlot_ = nullptr;
  Math::Vector2D velocity_;
  float angularVelocity_ = 0.0f;
  Math::Point2D position_;
  float orientation_ = 0.0f;
  Math::Matrix3x3 rotation_;
  Math::Matrix3x3 transform_;
  Math::Matrix3x3 inverse_;
  Math::Point2D worldCenter_;
  BodyCallback update_ = nullptr;
  BodyCallback postCollision_ = nullptr;
  void* data_ = nullptr;
  bool isStaticBody_ = false;
  // What the matrices were built from: position x, y, orientation, centre
  // of mass x, y (valid once built; a loaded body's matrices are not).
  float builtFrom_[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  bool built_ = false;
};

}  // namespace Physics2D
