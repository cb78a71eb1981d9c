// The 2D rigid-body engine: bodies under integer ids, joints, contacts,
// and the two passes of every frame.
//
// Update (dt) is the velocity pass: forces, then the joints and the
// contacts left by the previous frame are solved as rows and every body is
// integrated. PostCollisionUpdate (dt), after the collision engine has run,
// has the installed callback add this frame's contacts, keeps old contacts
// that still share a body with a new one, and pushes touching bodies apart
// by correcting positions (velocities stay).
//
// Ids are 1-based (0 names no body); a removed body leaves an empty slot
// whose id is reused, the most recently freed first. Every list is walked
// in the order of its vector, never by address, so the same calls give the
// same bits on every run.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Core_Object.h"
#include "physics/Physics_Common.h"
#include "physics/Physics_Contact.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_RigidBody.h"
#include "physics/Physics_Solver.h"

namespace Physics2D {

class PhysicsEngine;
// Called once by every PostCollisionUpdate to add the frame's contacts.
using ContactListUpdate = void (*)(PhysicsEngine* engine, void* data);

class PhysicsEngine : public Core::Object {
 public:
  static constexpr int32_t kSnapshotTag = 245;

  PhysicsEngine();
  ~PhysicsEngine() override;
  PhysicsEngine(const PhysicsEngine&) = delete;
  PhysicsEngine& operator=(const PhysicsEngine&) = delete;

  void PushToScript(lua_State* state) override;
  // The snapshot: tag 245, static body, free ids, body table, active
  // bodies, joints, solver settings, the two pairing bounds and six
  // engine-wide values. Contacts are not written.
  void Save(Core::File& file) override;
  // Reads a snapshot. Every count and id is checked and the whole snapshot
  // is read before anything changes: a truncated or damaged stream fails
  // the file and leaves this engine and the engine-wide values as they
  // were. The tag is read and not checked.
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::PhysicsEngine"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // ---- Bodies ----
  // 0 for a null body. Refreshes the body's matrices (update callback) and
  // stores it under the most recently freed id, or a new one.
  int32_t AddRigidBody(RigidBody* body);
  // A copy of the body with `owner` as callback data, added; 0 for an id
  // that names no body.
  int32_t CloneRigidBody(int32_t id, void* owner);
  // Joints that used the body are tied to the static body at that end,
  // contacts that used it are dropped, the id is freed.
  bool RemoveRigidBody(int32_t id);
  RigidBody* GetRigidBody(int32_t id) const;
  const std::vector<Core::SmartPointer<RigidBody>>& GetRigidBodies() const { return bodies_; }

  // ---- Id-based accessors: false for an id that names no body ----
  // Velocities here are in physical units (× Scale in, / Scale out); angles
  // in degrees, angular velocities in degrees per second.
  bool SetMassProperties(int32_t id, const MassProperties& massProperties);
  bool GetMassProperties(int32_t id, MassProperties& massProperties) const;
  bool SetRigidBodyPosition(int32_t id, const Math::Point2D& position);
  bool SetRigidBodyOrientation(int32_t id, float degrees);
  bool SetRigidBodyVelocity(int32_t id, const Math::Vector2D& velocity);
  bool GetRigidBodyVelocity(int32_t id, Math::Vector2D& velocity) const;
  bool SetRigidBodyAngularVelocity(int32_t id, float degreesPerSecond);
  bool GetRigidBodyAngularVelocity(int32_t id, float& degreesPerSecond) const;
  bool GetRigidBodyCenterOfMass(int32_t id, Math::Point2D& center) const;
  bool AddRigidBodyForce(int32_t id, Force* force, int32_t& forceId);
  bool RemoveRigidBodyForce(int32_t id, int32_t forceId);
  bool RemoveAllRigidBodyForces(int32_t id);

  // ---- Joints and contacts ----
  // An id that names no body (0 included) stands for the static body; with
  // neither naming a body nothing is added and null is returned.
  Joint* AddJoint(int32_t id1, int32_t id2, Joint* joint);
  Contact* AddContact(int32_t id1, int32_t id2, Contact* contact);
  void RemoveJoint(Joint* joint);
  void RemoveContact(Contact* contact);
  const std::vector<Core::SmartPointer<Joint>>& GetJoints() const { return joints_; }
  const std::vector<Core::SmartPointer<Contact>>& GetContacts() const { return contacts_; }
  // Puts back the contacts a saved game kept (the engine's own record does
  // not hold them), as the ones the next Update solves: false, and nothing
  // changed, unless each joins two bodies of this engine (its static body
  // counts), not the static body to itself.
  bool RestoreContacts(const std::vector<Core::SmartPointer<Contact>>& contacts);

  // ---- Passes ----
  void Update(float dt);
  void PostCollisionUpdate(float dt);
  void SetContactListUpdate(ContactListUpdate callback) { contactListUpdate_ = callback; }
  ContactListUpdate GetContactListUpdate() const { return contactListUpdate_; }
  void SetContactListUpdateData(void* data) { contactListUpdateData_ = data; }
  void* GetContactListUpdateData() const { return contactListUpdateData_; }

  // ---- Settings and engine-wide values ----
  // Iterations := n when n ≥ 10, else 10.
  void SetAccuracy(uint32_t n);
  uint32_t GetAccuracy() const { return solver_.GetIterations(); }
  // Ignored for exactly 0.
  void SetScale(float scale);
  float GetScale() const { return Scale; }
  float GetEpsilon() const { return Epsilon; }
  float GetPlusInfinity() const { return PlusInfinity; }
  float GetMinusInfinity() const { return MinusInfinity(); }
  float GetSimulationStep() const { return SimulationStep; }
  float GetSimulationInverseStep() const { return SimulationInverseStep; }
  // Ignored unless greater than 0.
  void SetMaximumSimulationStep(float step);
  float GetMaximumSimulationStep() const { return MaximumSimulationStep; }
  RigidBody* GetStaticBody() const { return staticBody_.Get(); }

  // Bounds of the pairing of new and old contacts (set only by Load).
  int32_t GetMaximumKeptContacts() const { return maximumKeptContacts_; }
  int32_t GetMaximumKeptContactsPerNewContact() const { return maximumKeptPerNew_; }

  // Empties bodies, free ids and every list; the static body, the solver
  // settings, the bounds and the engine-wide values stay.
  void Reset();

  // Inspection (tests, tools).
  const ConstraintSolver& GetSolver() const { return solver_; }
  // Tests and benchmarks reach the settings a snapshot would carry (warm
  // start, relaxation) through this.
  ConstraintSolver& GetSolver() { return solver_; }
  // Free ids from the oldest to the most recently freed.
  const std::vector<uint32_t>& GetFreeIds() const { return freeIds_; }
  const std::vector<Core::SmartPointer<RigidBody>>& GetActiveBodies() const { return activeBodies_; }
  const std::vector<Core::SmartPointer<Joint>>& GetConstraints() const { return constraints_; }

 private:
  struct Snapshot;

  // Pass stages.
  void BeginPass(float dt);
  void CollectVelocityConstraints();
  void CollectPositionConstraints();
  void CollectActiveBodies();
  void PrepareRows();
  void BuildConstraintRows();
  void AssignConstraintSlots();
  void ReleaseConstraintSlots();
  void IntegrateBodies();
  void PairContacts();
  void CorrectPositions();
  void RefreshContacts();
  uint32_t NextMark();

  bool ReadSnapshot(Core::File& file, Snapshot& snapshot) const;
  bool CheckSnapshot(const Snapshot& snapshot) const;
  void ApplySnapshot(Snapshot& snapshot);

  ContactListUpdate contactListUpdate_ = nullptr;
  void* contactListUpdateData_ = nullptr;
  Core::SmartPointer<RigidBody> staticBody_;
  std::vector<Core::SmartPointer<RigidBody>> bodies_;
  std::vector<uint32_t> freeIds_;  // a stack: the back is the most recent
  std::vector<Core::SmartPointer<RigidBody>> activeBodies_;
  std::vector<Core::SmartPointer<Joint>> joints_;
  std::vector<Core::SmartPointer<Contact>> contacts_;
  std::vector<Core::SmartPointer<Contact>> oldContacts_;
  std::vector<Core::SmartPointer<Joint>> constraints_;
  std::vector<uint32_t> constraintFirstRow_;  // per constraint
  std::vector<RigidBody*> touchedBodies_;
  std::vector<Core::SmartPointer<Contact>> keptContacts_;
  // The last pass's contacts grouped by their first and by their second
  // body (body address, list index), for PairContacts.
  std::vector<std::pair<std::uintptr_t, uint32_t>> oldByFirst_;
  std::vector<std::pair<std::uintptr_t, uint32_t>> oldBySecond_;
  ConstraintSolver solver_;
  int32_t maximumKeptContacts_ = 500;
  int32_t maximumKeptPerNew_ = 25;
  uint32_t mark_ = 0;
};

}  // namespace Physics2D
