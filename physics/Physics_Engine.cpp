/*
 * Runs the engine's two passes each frame over a 1-based body table, a joint list and a contact
 * list. Update gathers the active joints and contacts into constraints_, lists the bodies they
 * use, lays out one block of solver rows per constraint, builds the rows, gives each listed body
 * an accumulator slot, solves, and integrates every body. PostCollisionUpdate moves last pass's
 * contacts to oldContacts_ and lets the callback add new ones. PairContacts then keeps old ones
 * that share a body with a new one, and a position-only solve over contacts and the joints chained
 * to them corrects poses from the slot values. Marks from NextMark tag bodies and joints so each
 * collection lists each of them once. Load reads and checks a whole snapshot before applying any
 * of it.
 */
#include "physics/Physics_Engine.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"

namespace Physics2D {

namespace {

// The factory builds a default engine; registering it under the class name lets code that creates
// objects by name make one.
Core::Object* CreateEngine() { return new ("Physics_Engine", __LINE__) PhysicsEngine(); }
Core::ClassRegistration s_engine("Physics2D::PhysicsEngine", &CreateEngine);

// Engines alive, in order of construction: when one dies while StaticBody
// names its static body, the pointer passes to the latest engine left (an
// engine read from a damaged saved game dies with its stream and hands the
// pointer back to the running one).
std::vector<PhysicsEngine*>& LiveEngines() {
  // A function-local static, so the list exists before the first engine constructor pushes itself
  // onto it.
  static std::vector<PhysicsEngine*> engines;
  return engines;
}

// Every value shared between engines, bodies and joints, captured before a
// snapshot is read so that a failed read can put them all back.
struct SharedValues {
  // One field per engine-wide global, in the order Capture fills them and Restore writes them
  // back.
  float maximumSimulationStep, scale, epsilon, plusInfinity, simulationStep, simulationInverseStep;
  float maximumAngularVelocity;
  bool positionPass;
  RigidBody* staticBody;

  static SharedValues Capture() {
    return SharedValues{MaximumSimulationStep, Scale,
                        Epsilon,               PlusInfinity,
                        SimulationStep,        SimulationInverseStep,
                        RigidBody::MaximumAngularVelocity, Joint::PositionPass,
                        StaticBody};
  }
  void Restore() const {
    MaximumSimulationStep = maximumSimulationStep;
    Scale = scale;
    Epsilon = epsilon;
    PlusInfinity = plusInfinity;
    SimulationStep = simulationStep;
    SimulationInverseStep = simulationInverseStep;
    RigidBody::MaximumAngularVelocity = maximumAngularVelocity;
    Joint::PositionPass = positionPass;
    StaticBody = staticBody;
  }
};

}  // namespace

// Everything Load reads is held here, apart from the engine, until CheckSnapshot accepts it.
struct PhysicsEngine::Snapshot {
  int32_t tag = 0;
  Core::SmartPointer<RigidBody> staticBody;
  std::vector<int32_t> freeIds;  // as stored: the most recently freed first
  std::vector<Core::SmartPointer<RigidBody>> bodies;
  std::vector<Core::SmartPointer<RigidBody>> active;
  std::vector<Core::SmartPointer<Joint>> joints;
  ConstraintSolver::Settings settings;
  int32_t maximumKept = 0;
  int32_t maximumKeptPerNew = 0;
  float values[6] = {};  // PlusInfinity, step, inverse step, maximum step, Scale, Epsilon
};

// ---- Construction ----

PhysicsEngine::PhysicsEngine() {
  // Each engine constructor rewrites this global, which is one reason Load captures the shared
  // values before reading.
  PlusInfinity = std::numeric_limits<float>::max();
  // Zero mass and zero inertia at the origin. AddJoint and AddContact bind any end whose id names
  // no body to this body.
  staticBody_ = new ("Physics_Engine", __LINE__)
      RigidBody(MassProperties(0.0f, 0.0f, Math::Point2D(0.0f, 0.0f)), RigidBody::kEuler, nullptr, nullptr, nullptr);
  staticBody_->MarkStaticBody();
  StaticBody = staticBody_.Get();
  // Registered last, so this engine becomes the one a later destructor hands StaticBody to.
  LiveEngines().push_back(this);
}

PhysicsEngine::~PhysicsEngine() {
  // Reset releases the slots of the active bodies before it clears the lists.
  Reset();
  std::vector<PhysicsEngine*>& live = LiveEngines();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // The global changes only if it still names this engine's static body. It then passes to the
  // most recently constructed engine still alive, or to null when none is left.
  if (StaticBody == staticBody_.Get()) StaticBody = live.empty() ? nullptr : live.back()->GetStaticBody();
}

void PhysicsEngine::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "PhysicsEngine"); }

// ---- Bodies ----

int32_t PhysicsEngine::AddRigidBody(RigidBody* body) {
  // 0 never names a body, since ids start at 1.
  if (!body) return 0;
  body->UpdateTransform(false);
  if (!freeIds_.empty()) {
    // Reused ids come off the back. After removing id 2 and then id 5, the next add gets 5 and the
    // one after that gets 2.
    const uint32_t id = freeIds_.back();
    freeIds_.pop_back();
    bodies_[id - 1] = body;
    return static_cast<int32_t>(id);
  }
  // With no free id the body is appended and its id is the new size, so the first body gets 1.
  bodies_.emplace_back(body);
  return static_cast<int32_t>(bodies_.size());
}

int32_t PhysicsEngine::CloneRigidBody(int32_t id, void* owner) {
  RigidBody* source = GetRigidBody(id);
  if (!source) return 0;
  // The copy is made through RigidBody's copy-with-owner constructor and goes through
  // AddRigidBody, so it may take a freed id.
  return AddRigidBody(new ("Physics_Engine", __LINE__) RigidBody(*source, owner));
}

bool PhysicsEngine::RemoveRigidBody(int32_t id) {
  Core::SmartPointer<RigidBody> body = GetRigidBody(id);
  if (!body) return false;
  // The slot is emptied, not erased, so the ids of later bodies keep their positions.
  bodies_[static_cast<std::size_t>(id) - 1].Reset();
  // The first end is checked before the second. UpdateAnchors recomputes the anchors against the
  // static body's pose.
  for (const auto& joint : joints_) {
    if (joint->GetBody1() == body.Get()) {
      joint->SetBody1(staticBody_.Get());
      joint->UpdateAnchors();
    } else if (joint->GetBody2() == body.Get()) {
      joint->SetBody2(staticBody_.Get());
      joint->UpdateAnchors();
    }
  }
  // remove_if keeps the remaining contacts in their original order.
  contacts_.erase(std::remove_if(contacts_.begin(), contacts_.end(),
                                 [&body](const Core::SmartPointer<Contact>& c) {
                                   return c->GetBody1() == body.Get() || c->GetBody2() == body.Get();
                                 }),
                  contacts_.end());
  // Pushed last, so this id is the next one AddRigidBody hands out.
  freeIds_.push_back(static_cast<uint32_t>(id));
  return true;
}

RigidBody* PhysicsEngine::GetRigidBody(int32_t id) const {
  // Ids 0 and below, and ids past the table, give null. So does a freed id, because its slot is
  // empty.
  if (id < 1 || static_cast<std::size_t>(id) > bodies_.size()) return nullptr;
  return bodies_[static_cast<std::size_t>(id) - 1].Get();
}

// ---- Id-based accessors ----

bool PhysicsEngine::SetMassProperties(int32_t id, const MassProperties& massProperties) {
  RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  body->SetMassProperties(massProperties);
  return true;
}

bool PhysicsEngine::GetMassProperties(int32_t id, MassProperties& massProperties) const {
  const RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  massProperties = body->GetMassProperties();
  return true;
}

bool PhysicsEngine::SetRigidBodyPosition(int32_t id, const Math::Point2D& position) {
  RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  body->SetPosition(position);
  return true;
}

bool PhysicsEngine::SetRigidBodyOrientation(int32_t id, float degrees) {
  RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  body->SetOrientation(degrees);
  return true;
}

bool PhysicsEngine::SetRigidBodyVelocity(int32_t id, const Math::Vector2D& velocity) {
  RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  // Stored scaled: a velocity of 2 with Scale 50 is kept as 100. GetRigidBodyVelocity divides it
  // back.
  body->SetVelocity(velocity * Scale);
  return true;
}

bool PhysicsEngine::GetRigidBodyVelocity(int32_t id, Math::Vector2D& velocity) const {
  const RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  velocity = body->GetVelocity() / Scale;
  return true;
}

bool PhysicsEngine::SetRigidBodyAngularVelocity(int32_t id, float degreesPerSecond) {
  RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  body->SetAngularVelocity(degreesPerSecond);
  return true;
}

bool PhysicsEngine::GetRigidBodyAngularVelocity(int32_t id, float& degreesPerSecond) const {
  const RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  degreesPerSecond = body->GetAngularVelocity();
  return true;
}

bool PhysicsEngine::GetRigidBodyCenterOfMass(int32_t id, Math::Point2D& center) const {
  const RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  center = body->GetCenterOfMass();
  return true;
}

bool PhysicsEngine::AddRigidBodyForce(int32_t id, Force* force, int32_t& forceId) {
  RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  // forceId is written only when the body exists.
  forceId = body->AddForce(force);
  return true;
}

bool PhysicsEngine::RemoveRigidBodyForce(int32_t id, int32_t forceId) {
  RigidBody* body = GetRigidBody(id);
  return body ? body->RemoveForce(forceId) : false;
}

bool PhysicsEngine::RemoveAllRigidBodyForces(int32_t id) {
  RigidBody* body = GetRigidBody(id);
  if (!body) return false;
  body->RemoveAllForces();
  return true;
}

// ---- Joints and contacts ----

Joint* PhysicsEngine::AddJoint(int32_t id1, int32_t id2, Joint* joint) {
  // A null joint returns before anything is touched.
  if (!joint) return nullptr;
  RigidBody* b1 = GetRigidBody(id1);
  RigidBody* b2 = GetRigidBody(id2);
  // Both ends are bound before the check below. A joint rejected there still points at the static
  // body at both ends, but it is not stored.
  joint->SetBody1(b1 ? b1 : staticBody_.Get());
  joint->SetBody2(b2 ? b2 : staticBody_.Get());
  if (!b1 && !b2) return nullptr;
  // Transforms are refreshed first so that UpdateAnchors reads the current poses.
  joint->GetBody1()->UpdateTransform(false);
  joint->GetBody2()->UpdateTransform(false);
  joint->UpdateAnchors();
  joints_.emplace_back(joint);
  return joint;
}

Contact* PhysicsEngine::AddContact(int32_t id1, int32_t id2, Contact* contact) {
  if (!contact) return nullptr;
  RigidBody* b1 = GetRigidBody(id1);
  RigidBody* b2 = GetRigidBody(id2);
  contact->SetBody1(b1 ? b1 : staticBody_.Get());
  contact->SetBody2(b2 ? b2 : staticBody_.Get());
  // A contact end on the static body has its stored position reset to the origin.
  if (!b1) contact->SetPosition1(Math::Point2D(0.0f, 0.0f));
  if (!b2) contact->SetPosition2(Math::Point2D(0.0f, 0.0f));
  if (!b1 && !b2) return nullptr;
  contact->UpdateAnchors();
  contacts_.emplace_back(contact);
  // The pointer returned is the one now held in contacts_.
  return contacts_.back().Get();
}

bool PhysicsEngine::RestoreContacts(const std::vector<Core::SmartPointer<Contact>>& contacts) {
  // The bodies of the table plus the static body form the set a restored contact may reference.
  // All contacts are checked before any is added.
  std::unordered_set<const RigidBody*> known;
  for (const auto& body : bodies_)
    if (body) known.insert(body.Get());
  known.insert(staticBody_.Get());
  for (const auto& contact : contacts) {
    if (!contact) return false;
    const RigidBody* b1 = contact->GetBody1();
    const RigidBody* b2 = contact->GetBody2();
    if (!known.count(b1) || !known.count(b2) || (b1 == staticBody_.Get() && b2 == staticBody_.Get())) return false;
  }
  // Appended after the contacts already present, so the next Update solves them in that order.
  contacts_.insert(contacts_.end(), contacts.begin(), contacts.end());
  return true;
}

void PhysicsEngine::RemoveJoint(Joint* joint) {
  // Only the first entry holding this pointer is removed.
  const auto it = std::find_if(joints_.begin(), joints_.end(),
                               [joint](const Core::SmartPointer<Joint>& j) { return j.Get() == joint; });
  if (it != joints_.end()) joints_.erase(it);
}

void PhysicsEngine::RemoveContact(Contact* contact) {
  // Every entry holding this pointer is removed.
  contacts_.erase(std::remove_if(contacts_.begin(), contacts_.end(),
                                 [contact](const Core::SmartPointer<Contact>& c) { return c.Get() == contact; }),
                  contacts_.end());
}

// ---- Settings ----

void PhysicsEngine::SetAccuracy(uint32_t n) { solver_.SetIterations(n >= 10u ? n : 10u); }

void PhysicsEngine::SetScale(float scale) {
  // Only exactly 0 is refused; negative scales are taken.
  if (scale != 0.0f) Scale = scale;
}

void PhysicsEngine::SetMaximumSimulationStep(float step) {
  if (step > 0.0f) MaximumSimulationStep = step;
}

void PhysicsEngine::Reset() {
  // Runs first, while activeBodies_ still names the bodies that hold slots.
  ReleaseConstraintSlots();
  bodies_.clear();
  freeIds_.clear();
  activeBodies_.clear();
  joints_.clear();
  contacts_.clear();
  oldContacts_.clear();
  constraints_.clear();
  constraintFirstRow_.clear();
  touchedBodies_.clear();
  keptContacts_.clear();
}

// ---- Pass stages ----

uint32_t PhysicsEngine::NextMark() {
  // Bodies and joints start with mark 0, which is never handed out.
  if (++mark_ == 0) ++mark_;
  return mark_;
}

void PhysicsEngine::BeginPass(float dt) {
  // A long frame is not divided: the pass simply advances by the shorter
  // step.
  SimulationStep = MaximumSimulationStep < dt ? MaximumSimulationStep : dt;
  // With dt 0.05 and a maximum of 0.02, the step is 0.02 and the inverse is 50. A dt of exactly 0
  // gives an inverse of 0 instead of a division by zero.
  SimulationInverseStep = dt == 0.0f ? 0.0f : 1.0f / SimulationStep;
}

// Active joints come first, then active contacts, each in vector order. This order sets the row
// layout.
void PhysicsEngine::CollectVelocityConstraints() {
  constraints_.clear();
  for (const auto& joint : joints_)
    if (joint->IsActive()) constraints_.emplace_back(joint.Get());
  for (const auto& contact : contacts_)
    if (contact->IsActive()) constraints_.emplace_back(contact.Get());
}

void PhysicsEngine::CollectPositionConstraints() {
  constraints_.clear();
  touchedBodies_.clear();
  // A fresh mark makes every earlier touchedMark stale, so no body needs clearing.
  const uint32_t mark = NextMark();
  auto touched = [mark](const RigidBody* b) { return b->touchedMark == mark; };
  auto touch = [this, mark](RigidBody* b) {
    if (b->touchedMark == mark) return;
    b->touchedMark = mark;
    touchedBodies_.push_back(b);
  };
  for (const auto& contact : contacts_) {
    if (!contact->IsActive()) continue;
    // The static body is touched too when a contact uses it, so any joint anchored to the static
    // body also joins the list.
    touch(contact->GetBody1());
    touch(contact->GetBody2());
    contact->constraintMark = mark;
    constraints_.emplace_back(contact.Get());
  }
  // Joints join when connected, directly or through a chain of active
  // joints, to a body a contact touches. Each newly touched body restarts
  // the walk from the first joint, which fixes the order of the list.
  std::size_t j = 0;
  // Example: a contact touches A, J1 joins B and C, J2 joins A and B. J1 is skipped. J2 is added
  // and touches B, which restarts the walk. J1 is added and touches C, which restarts it again.
  // Nothing new is added after that, so the order is J2, J1.
  while (j < joints_.size()) {
    Joint* joint = joints_[j].Get();
    ++j;
    if (!joint->IsActive()) continue;
    RigidBody* b1 = joint->GetBody1();
    RigidBody* b2 = joint->GetBody2();
    const bool in1 = touched(b1);
    const bool in2 = touched(b2);
    if (!in1 && !in2) continue;
    // constraintMark keeps a joint from being listed twice across restarts.
    if (joint->constraintMark != mark) {
      joint->constraintMark = mark;
      constraints_.emplace_back(joint);
    }
    // A restart happens only when a new body is touched, so there are at most as many restarts as
    // bodies.
    if (!in1 || !in2) {
      touch(in1 ? b2 : b1);
      j = 0;
    }
  }
}

// Bodies are listed in order of first use by constraints_, the static body included when a
// constraint uses it. A body's index here is its accumulator index.
void PhysicsEngine::CollectActiveBodies() {
  activeBodies_.clear();
  const uint32_t mark = NextMark();
  auto list = [this, mark](RigidBody* b) {
    if (b->activeMark == mark) return;
    b->activeMark = mark;
    activeBodies_.emplace_back(b);
  };
  for (const auto& constraint : constraints_) {
    list(constraint->GetBody1());
    list(constraint->GetBody2());
  }
}

// Offsets are a running sum of row counts. Counts 2, 3, 1 give first rows 0, 2, 5 and a total of
// 6.
void PhysicsEngine::PrepareRows() {
  constraintFirstRow_.clear();
  uint32_t total = 0;
  for (const auto& constraint : constraints_) {
    // CountRows must run before GetRowCount reads the count.
    constraint->CountRows();
    constraintFirstRow_.push_back(total);
    total += static_cast<uint32_t>(constraint->GetRowCount());
  }
  // The solver is sized before any row info is written below.
  solver_.Begin(total, static_cast<uint32_t>(activeBodies_.size()));
  for (std::size_t c = 0; c < constraints_.size(); ++c) {
    Joint* constraint = constraints_[c].Get();
    for (int32_t k = 0; k < constraint->GetRowCount(); ++k) {
      ConstraintRowInfo& info = solver_.GetRowInfo(constraintFirstRow_[c] + static_cast<uint32_t>(k));
      info.body1 = constraint->GetBody1();
      info.body2 = constraint->GetBody2();
      info.frictionRow = -1;
    }
  }
}

void PhysicsEngine::BuildConstraintRows() {
  for (std::size_t c = 0; c < constraints_.size(); ++c) {
    Joint* constraint = constraints_[c].Get();
    const int32_t rows = constraint->GetRowCount();
    if (rows <= 0) continue;
    const uint32_t first = constraintFirstRow_[c];
    // The constraint is pointed at its own block of rows before BuildRows writes into it.
    constraint->SetRows(solver_.GetRows(first, rows));
    constraint->BuildRows();
    // Friction rows are written relative to the constraint's first row.
    for (int32_t k = 0; k < rows; ++k) {
      ConstraintRowInfo& info = solver_.GetRowInfo(first + static_cast<uint32_t>(k));
      const int32_t f = info.frictionRow;
      // With a first row of 5 and 2 rows, a stored 0 becomes 5. A stored 2, or a negative value,
      // becomes -1.
      info.frictionRow = (f < 0 || f >= rows) ? -1 : f + static_cast<int32_t>(first);
    }
  }
}

// Slot k is accumulator k, matching the order CollectActiveBodies listed the bodies in.
void PhysicsEngine::AssignConstraintSlots() {
  for (std::size_t k = 0; k < activeBodies_.size(); ++k)
    activeBodies_[k]->SetConstraintSlot(solver_.GetBodyAccumulator(static_cast<uint32_t>(k)));
}

void PhysicsEngine::ReleaseConstraintSlots() {
  for (const auto& body : activeBodies_) body->SetConstraintSlot(nullptr);
}

void PhysicsEngine::IntegrateBodies() {
  // Callbacks run inside Integrate and may add or remove bodies: walk by
  // index, over the bodies present when the walk began.
  const std::size_t count = bodies_.size();
  for (std::size_t i = 0; i < count && i < bodies_.size(); ++i) {
    // A local copy, so the step keeps working on this body even if a callback empties or refills
    // its slot.
    Core::SmartPointer<RigidBody> body = bodies_[i];
    if (!body) continue;
    body->Integrate(SimulationStep);
    // Cleared here for every body in the table. The static body, which is not in the table, is
    // cleared by ReleaseConstraintSlots afterwards.
    body->SetConstraintSlot(nullptr);
  }
}

void PhysicsEngine::PairContacts() {
  // Each fresh contact keeps, in list order, the old contacts not kept yet
  // that share its first body or its second (a static body shares nothing),
  // up to the limits. The old list is grouped by body once, so a fresh
  // contact walks only the old contacts of its own two bodies, merged back
  // into list order: the same contacts in the same order as a walk of the
  // whole list for every fresh contact.
  keptContacts_.clear();
  // Pairs are sorted by address and then by index, so each body's old contacts are contiguous and
  // in increasing list order.
  auto group = [this](std::vector<std::pair<std::uintptr_t, uint32_t>>& byBody, bool first) {
    byBody.clear();
    for (std::size_t i = 0; i < oldContacts_.size(); ++i) {
      const Contact* old = oldContacts_[i].Get();
      if (!old) continue;
      const RigidBody* body = first ? old->GetBody1() : old->GetBody2();
      byBody.emplace_back(reinterpret_cast<std::uintptr_t>(body), static_cast<uint32_t>(i));
    }
    std::sort(byBody.begin(), byBody.end());
  };
  using Group = std::vector<std::pair<std::uintptr_t, uint32_t>>::const_iterator;
  // Finds the range of pairs whose address matches the body. The range is empty when the body has
  // no old contact in that role.
  auto of = [](const std::vector<std::pair<std::uintptr_t, uint32_t>>& byBody, const RigidBody* body, Group& begin,
               Group& end) {
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(body);
    begin = std::lower_bound(byBody.begin(), byBody.end(), std::make_pair(key, uint32_t{0}));
    end = std::upper_bound(begin, byBody.end(), std::make_pair(key, std::numeric_limits<uint32_t>::max()));
  };
  // With nothing fresh or nothing old, no contact is kept.
  if (contacts_.empty() || oldContacts_.empty()) return;
  group(oldByFirst_, true);
  group(oldBySecond_, false);
  int32_t total = 0;
  for (const auto& fresh : contacts_) {
    // The overall bound is checked once before each fresh contact. count bounds the contacts kept
    // for a single fresh one.
    if (total >= maximumKeptContacts_) break;
    const RigidBody* first = fresh->GetBody1();
    const RigidBody* second = fresh->GetBody2();
    Group a = oldByFirst_.end(), aEnd = oldByFirst_.end();
    Group b = oldBySecond_.end(), bEnd = oldBySecond_.end();
    if (!first->IsStaticBody()) of(oldByFirst_, first, a, aEnd);
    if (!second->IsStaticBody()) of(oldBySecond_, second, b, bEnd);
    int32_t count = 0;
    while (count < maximumKeptPerNew_) {
      while (a != aEnd && !oldContacts_[a->second]) ++a;  // kept already
      while (b != bEnd && !oldContacts_[b->second]) ++b;
      if (a == aEnd && b == bEnd) break;
      uint32_t next;
      // This merges by index. For groups {1, 4} and {2, 4}, the picks are 1, then 2, then 4 once,
      // since 4 shares both bodies.
      if (b == bEnd || (a != aEnd && a->second <= b->second)) {
        next = a->second;
        if (b != bEnd && b->second == next) ++b;  // shares both bodies
        ++a;
      } else {
        next = b->second;
        ++b;
      }
      Core::SmartPointer<Contact>& old = oldContacts_[next];
      // A kept contact has its anchors recomputed against the bodies' current poses.
      old->UpdateAnchors();
      keptContacts_.push_back(old);
      // Emptying the old slot marks it kept; the skip loops above test for exactly this.
      old.Reset();
      ++count;
      ++total;
    }
  }
}

void PhysicsEngine::CorrectPositions() {
  // Slot values are multiplied by the squared step. With a step of 0.02, a slot value of 50
  // becomes 0.02.
  const float s2 = SimulationStep * SimulationStep;
  for (std::size_t k = 0; k < activeBodies_.size(); ++k) {
    Core::SmartPointer<RigidBody> body = activeBodies_[k];
    const float* slot = body->GetConstraintSlot();
    if (!slot) continue;
    body->CorrectPose(s2 * slot[0], s2 * slot[1], s2 * slot[2]);
    // Transforms are refreshed after the pose changes, and the slot is dropped.
    body->UpdateTransform(true);
    body->SetConstraintSlot(nullptr);
  }
}

void PhysicsEngine::RefreshContacts() {
  // Every contact is refreshed, active or not. Penetration is recomputed from the corrected poses.
  for (std::size_t i = 0; i < contacts_.size(); ++i) {
    Contact* contact = contacts_[i].Get();
    contact->UpdateAnchors();
    contact->SetPenetration(contact->RefreshPenetration());
  }
}

// ---- Passes ----

void PhysicsEngine::Update(float dt) {
  BeginPass(dt);
  CollectVelocityConstraints();
  CollectActiveBodies();
  PrepareRows();
  // Forces accumulate for every body in the table, not only active ones. This happens after the
  // solver is sized and before the rows are built.
  for (std::size_t i = 0; i < bodies_.size(); ++i)
    if (bodies_[i]) bodies_[i]->AccumulateForces(SimulationStep);
  BuildConstraintRows();
  AssignConstraintSlots();
  solver_.Solve();
  // IntegrateBodies clears the table's slots, and ReleaseConstraintSlots clears the rest,
  // including the static body's.
  IntegrateBodies();
  ReleaseConstraintSlots();
  activeBodies_.clear();
}

void PhysicsEngine::PostCollisionUpdate(float dt) {
  BeginPass(dt);
  // Switched on for this pass only, and switched off at its end.
  solver_.SetPositionPass(true);

  // Hand the last pass's contacts over without copying them each frame.
  oldContacts_.clear();
  // After the swap contacts_ is empty, so the callback's AddContact calls fill it with this
  // frame's contacts.
  oldContacts_.swap(contacts_);
  if (contactListUpdate_) contactListUpdate_(this, contactListUpdateData_);
  PairContacts();
  // Kept old contacts go after the new ones. Old contacts that were not kept are dropped by the
  // clear.
  contacts_.insert(contacts_.end(), keptContacts_.begin(), keptContacts_.end());
  oldContacts_.clear();

  CollectPositionConstraints();
  CollectActiveBodies();
  PrepareRows();
  // The position pass moves bodies by constraints alone.
  for (const auto& body : bodies_)
    if (body) body->ClearAccumulators();
  BuildConstraintRows();
  AssignConstraintSlots();
  solver_.Solve();
  // Poses are corrected first, so RefreshContacts measures penetration on the moved bodies.
  CorrectPositions();
  RefreshContacts();

  solver_.SetPositionPass(false);
}

// ---- Snapshot ----

void PhysicsEngine::Save(Core::File& file) {
  // The write order here is the read order in ReadSnapshot.
  file.WriteInt32(kSnapshotTag);
  file.WriteObject(staticBody_.Get());
  file.WriteCount(freeIds_.size());
  // Free ids are written from the most recently freed to the oldest.
  for (auto it = freeIds_.rbegin(); it != freeIds_.rend(); ++it) file.WriteInt32(static_cast<int32_t>(*it));
  Core::WriteObjectVector(file, bodies_);
  Core::WriteObjectVector(file, activeBodies_);
  Core::WriteObjectVector(file, joints_);
  solver_.Save(file);
  file.WriteInt32(maximumKeptContacts_);
  file.WriteInt32(maximumKeptPerNew_);
  const float values[6] = {PlusInfinity, SimulationStep, SimulationInverseStep, MaximumSimulationStep, Scale, Epsilon};
  file.WriteFloats(values, 6);
}

// Only s is written. Counts and ids stop the read at their first failure, and the remaining reads
// are judged together by file.Good().
bool PhysicsEngine::ReadSnapshot(Core::File& file, Snapshot& s) const {
  file.ReadInt32(s.tag);
  Core::ReadObjectRef(file, s.staticBody);
  int32_t freeCount = 0;
  if (!file.ReadCount(freeCount, 4)) return false;
  for (int32_t i = 0; i < freeCount; ++i) {
    int32_t id = 0;
    if (!file.ReadInt32(id)) return false;
    s.freeIds.push_back(id);
  }
  Core::ReadObjectVector(file, s.bodies);
  Core::ReadObjectVector(file, s.active);
  Core::ReadObjectVector(file, s.joints);
  ConstraintSolver::ReadSettings(file, s.settings);
  file.ReadInt32(s.maximumKept);
  file.ReadInt32(s.maximumKeptPerNew);
  file.ReadFloats(s.values, 6);
  return file.Good();
}

bool PhysicsEngine::CheckSnapshot(const Snapshot& s) const {
  // The snapshot needs a static body. Later checks compare against it.
  if (!s.staticBody) return false;
  // The table: each body once, never the world.
  std::unordered_set<const RigidBody*> seen;
  for (const auto& body : s.bodies)
    if (body && (body == s.staticBody || !seen.insert(body.Get()).second)) return false;
  // Free ids name empty slots of the table, each once: AddRigidBody stores
  // straight into the slot of the id it takes.
  std::vector<uint8_t> freed(s.bodies.size(), 0);
  for (int32_t id : s.freeIds) {
    if (id < 1 || static_cast<std::size_t>(id) > s.bodies.size()) return false;
    const std::size_t slot = static_cast<std::size_t>(id) - 1;
    // Example: in a table of 3 whose slot 2 is empty, the ids {2} pass. {2, 2} fails, and so does
    // {1} while slot 1 holds a body.
    if (s.bodies[slot] || freed[slot]) return false;
    freed[slot] = 1;
  }
  for (const auto& body : s.active)
    if (!body) return false;
  for (const auto& joint : s.joints)
    if (!joint || !joint->GetBody1() || !joint->GetBody2()) return false;
  // Negative pairing bounds are refused.
  if (s.maximumKept < 0 || s.maximumKeptPerNew < 0) return false;
  return true;
}

void PhysicsEngine::ApplySnapshot(Snapshot& s) {
  staticBody_ = s.staticBody;
  // The static body is marked static and republished as StaticBody.
  staticBody_->MarkStaticBody();
  StaticBody = staticBody_.Get();
  freeIds_.clear();
  // Reversed so the back of freeIds_ is again the most recently freed id.
  for (auto it = s.freeIds.rbegin(); it != s.freeIds.rend(); ++it) freeIds_.push_back(static_cast<uint32_t>(*it));
  bodies_.swap(s.bodies);
  // Active bodies and joints are appended after whatever those lists already hold.
  activeBodies_.insert(activeBodies_.end(), s.active.begin(), s.active.end());
  joints_.insert(joints_.end(), s.joints.begin(), s.joints.end());
  solver_.SetSettings(s.settings);
  maximumKeptContacts_ = s.maximumKept;
  maximumKeptPerNew_ = s.maximumKeptPerNew;
  // The indices follow the order Save wrote the six values in.
  PlusInfinity = s.values[0];
  SimulationStep = s.values[1];
  SimulationInverseStep = s.values[2];
  MaximumSimulationStep = s.values[3];
  Scale = s.values[4];
  Epsilon = s.values[5];
}

void PhysicsEngine::Load(Core::File& file) {
  // Captured before reading, since engines created while reading rewrite PlusInfinity and
  // StaticBody in their constructors.
  const SharedValues before = SharedValues::Capture();
  Snapshot snapshot;
  if (!ReadSnapshot(file, snapshot) || !CheckSnapshot(snapshot)) {
    // The file is marked failed and every shared value is put back. The engine's own lists were
    // never touched.
    file.SetFailed();
    before.Restore();
    return;
  }
  ApplySnapshot(snapshot);
}

}  // namespace Physics2D
