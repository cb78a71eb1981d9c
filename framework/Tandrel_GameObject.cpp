/*
 * Implements the game object: a scene-graph transformation node plus an optional collision object,
 * rigid body and script, all reached through the running Game's engines, with most engine calls
 * skipped when no game exists. Pose setters push each change to the collision engine, the physics
 * engine, every mounted object (recursively, about the support's position) and then the node
 * matrix. The rigid body feeds its pose back through the two static callbacks. FrameUpdate either
 * eases a client's replica toward its last network record or ages the object, runs its script
 * Update and applies colour. NetworkSave/NetworkLoad, NetworkSyncSend/NetworkSyncReceive and
 * WriteRecord/ReadRecord are pairs whose field order must match.
 */
#include "framework/Tandrel_GameObject.h"

#include <cmath>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_ScriptHooks.h"
#include "math/Math_Matrix4x4.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_Engine.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// Every construction and copy takes the next id; reset at level switches.
int32_t g_objectIdCounter = 0;

// The engines of the running game; none while no game exists (objects
// built in tests, or outliving the game).
Collision2D::CollisionEngine* Collision() {
  Game* game = Game::GetInstance();
  return game ? game->GetCollisionEngine() : nullptr;
}

Physics2D::PhysicsEngine* Physics() {
  Game* game = Game::GetInstance();
  return game ? game->GetPhysicsEngine() : nullptr;
}

KelNet* Network() {
  Game* game = Game::GetInstance();
  return game ? game->GetNetworkEngine() : nullptr;
}

// Turns p by degrees about pivot, counter-clockwise for positive angles in a y-up frame. For p
// (2,0), pivot (1,0) and 90 degrees: dx 1, dy 0, cos 0, sin 1, giving (1,1).
Math::Point2D RotateAbout(const Math::Point2D& p, const Math::Point2D& pivot, float degrees) {
  const float r = degrees * kDegreesToRadians;
  const float c = std::cos(r);
  const float s = std::sin(r);
  const float dx = p.x - pivot.x;
  const float dy = p.y - pivot.y;
  return Math::Point2D(pivot.x + c * dx - s * dy, pivot.y + s * dx + c * dy);
}

}  // namespace

// ---- Construction ----

GameObject::GameObject() : node_(new ("Tandrel_GameObject", __LINE__) Engine::TransformationGroup()), id_(g_objectIdCounter++) {}

// The copy gets its own node and the next id; it does not share them with the source. Pose,
// appearance, lifetime and the destroyed and released flags come across unchanged.
GameObject::GameObject(const GameObject& other)
    : Core::Object(other),
      node_(new ("Tandrel_GameObject", __LINE__) Engine::TransformationGroup()),
      position_(other.position_),
      center_(other.center_),
      angle_(other.angle_),
      name_(other.name_),
      scaleX_(other.scaleX_),
      scaleY_(other.scaleY_),
      opacity_(other.opacity_),
      color_(other.color_),
      lifetime_(other.lifetime_),
      age_(other.age_),
      zOrder_(other.zOrder_),
      id_(g_objectIdCounter++),
      destroyed_(other.destroyed_),
      destroyRequested_(other.destroyRequested_),
      transformEnabled_(other.transformEnabled_),
      released_(other.released_) {
  node_->SetVisible(other.node_->IsVisible(), true);

  if (Collision2D::CollisionEngine* collision = Collision()) {
    // The engines make the collision and rigid-body copies and name this copy as their owner. A
    // source with handle or id 0 leaves the copy's own value as it was initialised.
    if (other.collisionHandle_ != 0) collisionHandle_ = collision->AddObjectCopy(other.collisionHandle_, position_, this);
  }
  if (Physics2D::PhysicsEngine* physics = Physics()) {
    if (other.physicsId_ != 0) physicsId_ = physics->CloneRigidBody(other.physicsId_, this);
  }

  hasScript_ = other.hasScript_;
  scriptStarted_ = other.scriptStarted_;
  templateScript_ = other.script_;
  scriptFileName_ = other.scriptFileName_;
  // The script is a fresh instance whose templateScript_ is the source's script, from which
  // StartClonedScript later loads it. Each managed object is cloned, so the two scripts never
  // share one; a null entry stays null.
  if (other.hasScript_ && other.script_) {
    scriptCloned_ = true;
    script_ = CreateScript();
    for (size_t i = 0; i < other.managed_.size(); ++i) {
      managedNames_.push_back(other.managedNames_[i]);
      Core::Object* source = other.managed_[i].Get();
      managed_.push_back(source ? source->Clone() : nullptr);
    }
  }
  UpdateTransform();
}

GameObject::~GameObject() {
  // A derived class has released its own parts already; this releases the
  // object's engine resources once.
  GameObject::Release();
}

Core::Object* GameObject::Create() { return new ("Tandrel_GameObject", __LINE__) GameObject(); }

// The counter is reset at each level switch so a level's objects are numbered from 0. The setter
// puts a stored counter back directly.
void GameObject::ResetObjectIds() { g_objectIdCounter = 0; }
int32_t GameObject::GetObjectIdCounter() { return g_objectIdCounter; }
void GameObject::SetObjectIdCounter(int32_t value) { g_objectIdCounter = value; }

// ---- Core::Object ----

LuaScript* GameObject::GetScript() { return script_; }

void GameObject::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "GameObject"); }

GameObject* GameObject::Clone() { return new ("Tandrel_GameObject", __LINE__) GameObject(*this); }

// ---- Operations ----

bool GameObject::IsHookEnabled() const { return hasScript_ && script_ && IsScriptRunning(script_); }

// The two flags make second and later calls return at once. The script's Destroy runs before the
// object leaves its layer, so the script still sees it in place.
void GameObject::Destroy() {
  if (destroyed_ || destroyRequested_) return;
  // The one hook that runs whatever "has script" says.
  if (script_ && IsScriptRunning(script_)) CallScriptFunction(script_, "Destroy");
  destroyRequested_ = true;
  if (layer_) layer_->RemoveGameObject(this);
}

// ---- Network records ----
//
// The full record (creation and snapshots) and the per-tick sync record.
// Floats are 4-byte IEEE, strings int32 length + bytes; a script adds its
// own values through the network stream while its hook runs. A record from
// a peer is read through the stream's checks: nothing is applied from a
// stream that failed, and a script name must be a plain file name.

void GameObject::NetworkSave(Core::File& file) {
  // The layout must match NetworkLoad field for field. The owner's two ints follow only when the
  // presence byte is 1, and the script name is always written even when empty.
  file.WriteString(name_);
  file.WriteFloat(position_.x);
  file.WriteFloat(position_.y);
  file.WriteFloat(center_.x);
  file.WriteFloat(center_.y);
  file.WriteFloat(angle_);
  file.WriteFloat(scaleX_);
  file.WriteFloat(scaleY_);
  file.WriteUInt8(GetVisible() ? 1 : 0);
  file.WriteFloat(lifetime_);
  file.WriteFloat(age_);
  file.WriteFloat(zOrder_);
  file.WriteFloat(color_.R);
  file.WriteFloat(color_.G);
  file.WriteFloat(color_.B);
  file.WriteFloat(color_.A);
  file.WriteInt32(0);  // reserved
  file.WriteInt32(0);
  file.WriteUInt8(networkOwner_ ? 1 : 0);
  if (networkOwner_) {
    file.WriteInt32(networkOwner_->GetOwnerPlayerID());
    file.WriteInt32(networkOwner_->GetObjectNumber());
  }
  file.WriteUInt8(hasScript_ ? 1 : 0);
  file.WriteString(scriptFileName_);
  file.WriteUInt8(scriptCloned_ ? 1 : 0);
  file.WriteUInt8(scriptStarted_ ? 1 : 0);
  if (hasScript_ && scriptStarted_ && IsHookEnabled()) CallScriptFunction(script_, "NetworkSave");
}

// Every field is read into locals before anything is applied. A name that fails to read keeps the
// current name_ as its start value.
void GameObject::NetworkLoad(Core::File& file) {
  Core::String name = name_;
  float v[15] = {};
  uint8_t visible = 1;
  int32_t reserved[2] = {};
  file.ReadString(name);
  file.ReadFloats(v, 5);  // position, centre, angle
  file.ReadFloats(v + 5, 2);  // scale
  file.ReadUInt8(visible);
  file.ReadFloats(v + 7, 3);  // lifetime, age, z-order
  file.ReadFloats(v + 10, 4);  // colour
  file.ReadInt32(reserved[0]);
  file.ReadInt32(reserved[1]);
  uint8_t hasOwner = 0;
  int32_t owner = 0, number = 0;
  file.ReadUInt8(hasOwner);
  if (hasOwner) {
    file.ReadInt32(owner);
    file.ReadInt32(number);
  }
  uint8_t hasScript = 0, cloned = 0, started = 0;
  Core::String scriptName;
  file.ReadUInt8(hasScript);
  file.ReadString(scriptName);
  file.ReadUInt8(cloned);
  file.ReadUInt8(started);
  // A stream that failed anywhere leaves the object exactly as it was.
  if (file.IsFailed()) return;

  SetName(name);
  // Position and angle also become the network targets, so FrameUpdate's easing starts at rest.
  // firstSyncPending_ makes the next sync record place the object exactly.
  position_ = Math::Point2D(v[0], v[1]);
  networkTargetPosition_ = position_;
  center_ = Math::Point2D(v[2], v[3]);
  angle_ = v[4];
  networkTargetAngle_ = angle_;
  firstSyncPending_ = true;
  // SetScale's UpdateTransform also rebuilds the node matrix from the position and angle assigned
  // directly above.
  SetScale(v[5], v[6]);
  SetVisible(visible != 0);
  lifetime_ = v[7];
  age_ = v[8];
  zOrder_ = v[9];
  color_ = Math::Color(v[10], v[11], v[12], v[13]);
  // A replica follows its records, not its own physics.
  if (physicsId_ != 0) {
    if (Physics2D::PhysicsEngine* physics = Physics()) physics->RemoveRigidBody(physicsId_);
    physicsId_ = 0;
  }
  // The owner record is replaced only when the record carries one; otherwise the current
  // networkOwner_ stays.
  if (hasOwner) networkOwner_ = new ("Tandrel_GameObject", __LINE__) NetObjectID(owner, number);
  templateScript_ = nullptr;
  hasScript_ = hasScript != 0;
  scriptCloned_ = cloned != 0;
  // The script runs only if the sender had started it and its name is a plain file name.
  // LoadScript(false) runs its Constructor before the NetworkLoad hook reads the script's own
  // values.
  if (hasScript_ && started && PAL::IsPlainFileName(scriptName.ToStdString())) {
    scriptFileName_ = scriptName;
    LoadScript(false);
    if (IsHookEnabled()) CallScriptFunction(script_, "NetworkLoad");
  }
}

// A shorter record than NetworkSave: no lifetime, age, z-order or owner. NetworkSyncReceive must
// read the same fields in the same order.
void GameObject::NetworkSyncSend(Core::File& file) {
  file.WriteString(name_);
  file.WriteFloat(position_.x);
  file.WriteFloat(position_.y);
  file.WriteFloat(center_.x);
  file.WriteFloat(center_.y);
  file.WriteFloat(angle_);
  file.WriteFloat(scaleX_);
  file.WriteFloat(scaleY_);
  file.WriteUInt8(GetVisible() ? 1 : 0);
  file.WriteFloat(color_.R);
  file.WriteFloat(color_.G);
  file.WriteFloat(color_.B);
  file.WriteFloat(color_.A);
  file.WriteUInt8(hasScript_ ? 1 : 0);
  file.WriteUInt8(scriptStarted_ ? 1 : 0);
  // The script name is written only for a scripted object whose script has started;
  // NetworkSyncReceive reads it under the same two flags.
  if (hasScript_ && scriptStarted_) {
    file.WriteString(scriptFileName_);
    if (IsHookEnabled()) CallScriptFunction(script_, "NetworkSyncSend");
  }
}

void GameObject::NetworkSyncReceive(Core::File& file) {
  Core::String name = name_;
  float v[11] = {};
  uint8_t visible = 1;
  file.ReadString(name);
  file.ReadFloats(v, 7);  // position, centre, angle, scale
  file.ReadUInt8(visible);
  file.ReadFloats(v + 7, 4);  // colour
  uint8_t hasScript = 0, started = 0;
  file.ReadUInt8(hasScript);
  file.ReadUInt8(started);
  if (file.IsFailed()) return;
  // Later records only move the targets; FrameUpdate then eases position and angle toward them.
  networkTargetPosition_ = Math::Point2D(v[0], v[1]);
  center_ = Math::Point2D(v[2], v[3]);
  networkTargetAngle_ = v[4];
  if (firstSyncPending_) {
    // The first record places the object exactly; later ones are approached.
    position_ = networkTargetPosition_;
    angle_ = networkTargetAngle_;
    SetPosition(position_);
    SetRotationAngle(angle_);
    firstSyncPending_ = false;
  }
  SetScale(v[5], v[6]);
  SetVisible(visible != 0);
  color_ = Math::Color(v[7], v[8], v[9], v[10]);
  hasScript_ = hasScript != 0;
  if (!hasScript || !started) return;
  Core::String scriptName;
  if (!file.ReadString(scriptName)) return;
  // A replica's script is loaded once, on the first record naming a started script, and without
  // its Constructor. Later records only run the hook.
  if (!scriptStarted_ && PAL::IsPlainFileName(scriptName.ToStdString())) {
    scriptFileName_ = scriptName;
    LoadScript(true);
  }
  if (IsHookEnabled()) CallScriptFunction(script_, "NetworkSyncReceive");
}

void GameObject::OnStart() {
  if (IsHookEnabled()) CallScriptFunction(script_, "OnStart");
}

void GameObject::OnEnd() {
  if (IsHookEnabled()) CallScriptFunction(script_, "OnEnd");
}

void GameObject::FrameUpdate(float dt) {
  KelNet* net = Network();
  // Only a client in a session eases objects that carry an owner record; the host and offline
  // games age and update them instead.
  if (net && net->IsSessionActive() && networkOwner_ && !net->IsHost()) {
    // Driven by its owner: halve the distance to the last received pose.
    const Math::Vector2D d = networkTargetPosition_ - position_;
    // Half of the remaining distance per frame, whatever dt is. From 0 toward 10 the position goes
    // 5, 7.5, 8.75, and the angle is eased the same way.
    if (d.Length() > 0.0f) position_ += d * 0.5f;
    if (std::fabs(networkTargetAngle_ - angle_) > 0.0f) angle_ += 0.5f * (networkTargetAngle_ - angle_);
    // The values are in place already: mounted objects see no change, the
    // engines and the node follow.
    SetRotationAngle(angle_);
    SetPosition(position_);
  } else {
    // A lifetime of 0 or less never expires. With lifetime 2 and dt 0.5, the age reaches 2.5 on
    // the fifth frame, so the object is destroyed then, before Update and ApplyColor run.
    if (lifetime_ > 0.0f) {
      age_ += dt;
      if (age_ > lifetime_) {
        Destroy();
        return;
      }
    }
    Update(dt);
  }
  ApplyColor(dt);
}

void GameObject::Update(float dt) {
  if (IsHookEnabled()) CallScriptFunction(script_, "Update", dt);
}

// A manager is created in every case; the result reports whether this game is the network host,
// not whether creation succeeded.
bool GameObject::CreateComponentManager() {
  componentManager_ = new ("Tandrel_GameObject", __LINE__) KelComponentManager();
  KelNet* net = Network();
  return net && net->IsHost();
}

// Runs once, guarded by released_. It unlinks mounts in both directions, then removes the
// collision object, the rigid body and the script, and lets go of the managed objects. Destroy and
// FrameUpdate see the object as destroyed from then on.
void GameObject::Release() {
  if (released_) return;
  layer_ = nullptr;
  destroyed_ = true;

  // The list is emptied too: a formerly mounted object may be deleted
  // later without telling this one.
  for (GameObject* mounted : mounted_) {
    if (mounted) mounted->support_ = nullptr;
  }
  mounted_.clear();
  if (support_) {
    support_->UnMount(this);
    support_ = nullptr;
  }

  if (Collision2D::CollisionEngine* collision = Collision()) collision->RemoveObject(collisionHandle_);
  if (physicsId_ != 0) {
    if (Physics2D::PhysicsEngine* physics = Physics()) physics->RemoveRigidBody(physicsId_);
    physicsId_ = 0;
  }

  DestroyScript(script_);
  script_ = nullptr;

  // Released through their counts: a holder elsewhere keeps them alive.
  managedNames_.clear();
  managed_.clear();
  released_ = true;
}

// ---- Identity ----

void GameObject::SetName(const Core::String& name) {
  // The layer is told the old and the new name before name_ changes, so it can find the object's
  // entry under the old name.
  if (name == name_) return;
  if (layer_) layer_->RenameGameObject(this, name_, name);
  name_ = name;
}

// ---- Transform ----

void GameObject::UpdateTransform() {
  // Skipped while SetPose or SetOldPose holds it, so those build the matrix once from their final
  // values. zOrder_ becomes the node's z translation.
  if (!transformEnabled_ || !node_ || transformHeld_) return;
  const Math::Matrix4x4 m = Math::TranslationMatrix4x4(position_.x - center_.x, position_.y - center_.y, zOrder_) *
                            Math::TranslationMatrix4x4(center_.x, center_.y, 0.0f) *
                            Math::RotationZMatrix4x4(angle_) *
                            Math::TranslationMatrix4x4(-center_.x, -center_.y, 0.0f) *
                            Math::ScalingMatrix4x4(scaleX_, scaleY_, 1.0f);
  node_->SetLocalTransform(m);
}

// The move is measured before position_ changes: going from (2,3) to (5,3) moves every mounted
// object by (3,0) with no turn.
void GameObject::SetPosition(const Math::Point2D& point) {
  const Math::Vector2D translation = point - position_;
  position_ = point;
  if (Collision2D::CollisionEngine* collision = Collision()) collision->SetObjectPosition(collisionHandle_, point);
  if (Physics2D::PhysicsEngine* physics = Physics()) physics->SetRigidBodyPosition(physicsId_, point);
  for (GameObject* mounted : mounted_) mounted->MoveAround(position_, translation, 0.0f);
  UpdateTransform();
}

// The same as SetPosition, except that the collision object gets its old position; the rigid body
// gets the same call as in SetPosition.
void GameObject::SetOldPosition(const Math::Point2D& point) {
  const Math::Vector2D translation = point - position_;
  position_ = point;
  if (Collision2D::CollisionEngine* collision = Collision()) collision->SetObjectOldPosition(collisionHandle_, point);
  if (Physics2D::PhysicsEngine* physics = Physics()) physics->SetRigidBodyPosition(physicsId_, point);
  for (GameObject* mounted : mounted_) mounted->MoveAround(position_, translation, 0.0f);
  UpdateTransform();
}

// Mounted objects turn about this object's position by the change only: going from 30 to 75
// degrees turns them by 45.
void GameObject::SetRotationAngle(float degrees) {
  const float change = degrees - angle_;
  angle_ = degrees;
  if (Collision2D::CollisionEngine* collision = Collision()) collision->SetObjectOrientation(collisionHandle_, angle_);
  if (Physics2D::PhysicsEngine* physics = Physics()) physics->SetRigidBodyOrientation(physicsId_, angle_);
  for (GameObject* mounted : mounted_) mounted->MoveAround(position_, Math::Vector2D(), change);
  UpdateTransform();
}

void GameObject::SetOldRotationAngle(float degrees) {
  const float change = degrees - angle_;
  angle_ = degrees;
  if (Collision2D::CollisionEngine* collision = Collision()) collision->SetObjectOldOrientation(collisionHandle_, angle_);
  if (Physics2D::PhysicsEngine* physics = Physics()) physics->SetRigidBodyOrientation(physicsId_, angle_);
  for (GameObject* mounted : mounted_) mounted->MoveAround(position_, Math::Vector2D(), change);
  UpdateTransform();
}

void GameObject::SetPose(const Math::Point2D& point, float degrees) {
  // Nothing reads the node matrix between the two settings, so the one
  // built from the final values is the one the two calls would leave.
  transformHeld_ = true;
  SetPosition(point);
  SetRotationAngle(degrees);
  transformHeld_ = false;
  UpdateTransform();
}

void GameObject::SetOldPose(const Math::Point2D& point, float degrees) {
  transformHeld_ = true;
  SetOldPosition(point);
  SetOldRotationAngle(degrees);
  transformHeld_ = false;
  UpdateTransform();
}

// The turn is applied before the shift, and an angle of exactly 0 skips the turn. The engines get
// the new orientation and position before the object's own mounts are moved.
void GameObject::MoveAround(const Math::Point2D& pivot, const Math::Vector2D& translation, float angle) {
  Collision2D::CollisionEngine* collision = Collision();
  Physics2D::PhysicsEngine* physics = Physics();
  if (angle != 0.0f) {
    position_ = RotateAbout(position_, pivot, angle);
    angle_ += angle;
    if (collision) collision->SetObjectOrientation(collisionHandle_, angle_);
    if (physics) physics->SetRigidBodyOrientation(physicsId_, angle_);
  }
  position_ += translation;
  if (collision) collision->SetObjectPosition(collisionHandle_, position_);
  if (physics) physics->SetRigidBodyPosition(physicsId_, position_);
  // The whole chain turns about the first support's position.
  for (GameObject* mounted : mounted_) mounted->MoveAround(pivot, translation, angle);
  UpdateTransform();
}

// Angle in degrees from the x axis: (0,1) gives 90 and (-1,0) gives 180.
void GameObject::SetDirection(const Math::Vector2D& direction) {
  SetRotationAngle(std::atan2(direction.y, direction.x) * kRadiansToDegrees);
}

// Keeps the sine of the current angle and puts x in place of the cosine: at 90 degrees (sine 1), x
// = -1 gives atan2(1,-1), 135 degrees.
void GameObject::SetDirectionX(float x) {
  SetRotationAngle(std::atan2(std::sin(angle_ * kDegreesToRadians), x) * kRadiansToDegrees);
}

// Keeps the cosine of the current angle and puts y in place of the sine: at 0 degrees (cosine 1),
// y = 1 gives 45 degrees.
void GameObject::SetDirectionY(float y) {
  SetRotationAngle(std::atan2(y, std::cos(angle_ * kDegreesToRadians)) * kRadiansToDegrees);
}

Math::Vector2D GameObject::GetDirection() const {
  const float r = angle_ * kDegreesToRadians;
  return Math::Vector2D(std::cos(r), std::sin(r));
}

void GameObject::SetScale(float x, float y) {
  scaleX_ = x;
  scaleY_ = y;
  UpdateTransform();
}

// With a rigid body, the centre of mass moves to the same point; if the mass properties cannot be
// read, the body is left as it was.
void GameObject::SetCenter(const Math::Point2D& center) {
  center_ = center;
  if (Collision2D::CollisionEngine* collision = Collision()) collision->SetObjectCenter(collisionHandle_, center);
  if (physicsId_ != 0) {
    if (Physics2D::PhysicsEngine* physics = Physics()) {
      Physics2D::MassProperties mass;
      if (physics->GetMassProperties(physicsId_, mass)) {
        mass.SetCenterOfMass(center);
        physics->SetMassProperties(physicsId_, mass);
      }
    }
  }
  UpdateTransform();
}

// ---- Appearance ----

void GameObject::SetVisible(bool visible) { node_->SetVisible(visible, true); }
bool GameObject::GetVisible() const { return node_->IsVisible(); }

// ---- Mounting ----

void GameObject::Mount(GameObject* object) {
  if (!object || object == this) return;
  // An object follows one support only: leaving the old support's list
  // first keeps that support from moving (or outliving) it by a stale
  // pointer.
  if (object->support_) object->support_->UnMount(object);
  mounted_.push_back(object);
  object->support_ = this;
}

// Only the first matching entry is removed, and only that object's support is cleared.
void GameObject::UnMount(GameObject* object) {
  if (!object || object == this) return;
  for (auto it = mounted_.begin(); it != mounted_.end(); ++it) {
    if (*it == object) {
      object->support_ = nullptr;
      mounted_.erase(it);
      return;
    }
  }
}

// Any index outside 0 to count - 1 gives null.
GameObject* GameObject::GetMount(int32_t index) const {
  if (index < 0 || index >= GetMountsCount()) return nullptr;
  return mounted_[static_cast<size_t>(index)];
}

// ---- Collision ----

void GameObject::AddCollision(Collision2D::DynamicObject* object, uint8_t collisionLayer) {
  if (!object) return;
  Collision2D::CollisionEngine* collision = Collision();
  if (!collision) {
    delete object;
    return;
  }
  // A collision object left behind would name this object as its owner
  // after the object is gone.
  if (collisionHandle_ != 0) collision->RemoveObject(collisionHandle_);
  object->SetUserData(this);
  collisionHandle_ = collision->AddObject(object, collisionLayer, position_);
  // Refused (no such layer, no free slot): nobody else holds the object.
  if (collisionHandle_ == 0) delete object;
}

void GameObject::AddCollision(Collision2D::CollisionObjectInfo* info, uint8_t collisionLayer) {
  if (!info) return;
  // An info whose object is not a dynamic object casts to null, and AddCollision then does
  // nothing.
  AddCollision(dynamic_cast<Collision2D::DynamicObject*>(info->GetObject()), collisionLayer);
}

void GameObject::RemoveCollision() {
  if (Collision2D::CollisionEngine* collision = Collision()) collision->RemoveObject(collisionHandle_);
}

Collision2D::CollisionResults* GameObject::GetCollisionResults() const {
  Collision2D::CollisionEngine* collision = Collision();
  return collision ? collision->GetCollisionResults(collisionHandle_) : nullptr;
}

bool GameObject::IsInCollision() const {
  Collision2D::CollisionEngine* collision = Collision();
  return collision && collision->ObjectInCollision(collisionHandle_);
}

Collision2D::DynamicObject* GameObject::GetDynamicObject() const {
  Collision2D::CollisionEngine* collision = Collision();
  return collision ? collision->GetDynamicObject(collisionHandle_) : nullptr;
}

// The handle's kind is checked before the cast, so only a tile-map handle yields a TileMap.
Collision2D::TileMap* GameObject::GetTileMap() const {
  Collision2D::CollisionEngine* collision = Collision();
  if (!collision || Collision2D::DecodeCollisionHandle(collisionHandle_).kind != Collision2D::HandleKind::TileMap) {
    return nullptr;
  }
  return static_cast<Collision2D::TileMap*>(collision->GetObject(collisionHandle_));
}

// ---- Physics ----

bool GameObject::AddPhysicalProperties(const Physics2D::MassProperties& massProperties, int32_t solverKind) {
  Physics2D::PhysicsEngine* physics = Physics();
  if (physicsId_ != 0 || !physics) return false;
  Core::SmartPointer<Physics2D::RigidBody> body = new ("Tandrel_GameObject", __LINE__)
      Physics2D::RigidBody(massProperties, solverKind, &OnRigidBodyUpdate, &OnRigidBodyPostCollision, this);
  body->SetPosition(position_);
  body->SetOrientation(angle_);
  physicsId_ = physics->AddRigidBody(body.Get());
  return physicsId_ != 0;
}

bool GameObject::RemovePhysicalProperties() {
  if (physicsId_ == 0) return false;
  if (Physics2D::PhysicsEngine* physics = Physics()) physics->RemoveRigidBody(physicsId_);
  physicsId_ = 0;
  return true;
}

bool GameObject::SetMassProperties(const Physics2D::MassProperties& massProperties) {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->SetMassProperties(physicsId_, massProperties);
}

bool GameObject::GetMassProperties(Physics2D::MassProperties& massProperties) const {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->GetMassProperties(physicsId_, massProperties);
}

bool GameObject::GetCenterOfMass(Math::Point2D& center) const {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->GetRigidBodyCenterOfMass(physicsId_, center);
}

bool GameObject::SetVelocity(const Math::Vector2D& velocity) {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->SetRigidBodyVelocity(physicsId_, velocity);
}

bool GameObject::GetVelocity(Math::Vector2D& velocity) const {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->GetRigidBodyVelocity(physicsId_, velocity);
}

bool GameObject::SetAngularVelocity(float degreesPerSecond) {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->SetRigidBodyAngularVelocity(physicsId_, degreesPerSecond);
}

float GameObject::GetAngularVelocity() const {
  float value = 0.0f;
  Physics2D::PhysicsEngine* physics = Physics();
  if (!physics || !physics->GetRigidBodyAngularVelocity(physicsId_, value)) return 0.0f;
  return value;
}

bool GameObject::AddForce(Physics2D::Force* force, int32_t& forceId) {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->AddRigidBodyForce(physicsId_, force, forceId);
}

bool GameObject::RemoveForce(int32_t forceId) {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->RemoveRigidBodyForce(physicsId_, forceId);
}

bool GameObject::RemoveAllForces() {
  Physics2D::PhysicsEngine* physics = Physics();
  return physics && physics->RemoveAllRigidBodyForces(physicsId_);
}

// Keeps the direction and replaces the length: velocity (3,4) with speed 10 becomes (6,8).
bool GameObject::SetSpeed(float speed) {
  Math::Vector2D velocity;
  if (!GetVelocity(velocity)) return false;
  velocity.Normalize();
  return SetVelocity(velocity * speed);
}

float GameObject::GetSpeed() const {
  Math::Vector2D velocity;
  if (!GetVelocity(velocity)) return 0.0f;
  return velocity.Length();
}

// Keeps the length and replaces the direction: velocity (3,4) has length 5, so direction (0,2)
// gives (0,5).
bool GameObject::SetVelocityDirection(const Math::Vector2D& direction) {
  Math::Vector2D velocity;
  if (!GetVelocity(velocity)) return false;
  const float length = velocity.Length();
  Math::Vector2D d = direction;
  d.Normalize();
  return SetVelocity(d * length);
}

Math::Vector2D GameObject::GetVelocityDirection() const {
  Math::Vector2D velocity;
  GetVelocity(velocity);
  velocity.Normalize();
  return velocity;
}

// A static function, so it can be stored in the body; object is the data pointer given when the
// body was built. SetPose sends the pose back through both engines, the mounts and the node.
void GameObject::OnRigidBodyUpdate(Physics2D::RigidBody* body, void* object) {
  GameObject* self = static_cast<GameObject*>(object);
  if (!body || !self) return;
  self->SetPose(body->GetPosition(), body->GetOrientation());
}

// The same, but through the old-pose setters, after the physics post-collision step.
void GameObject::OnRigidBodyPostCollision(Physics2D::RigidBody* body, void* object) {
  GameObject* self = static_cast<GameObject*>(object);
  if (!body || !self) return;
  self->SetOldPose(body->GetPosition(), body->GetOrientation());
}

// Sets both callbacks on each non-null body; the bodies' data pointers are not touched here.
void GameObject::BindRigidBodyCallbacks(const std::vector<Physics2D::RigidBody*>& bodies) {
  for (Physics2D::RigidBody* body : bodies) {
    if (!body) continue;
    body->SetUpdateCallback(&OnRigidBodyUpdate);
    body->SetPostCollisionUpdateCallback(&OnRigidBodyPostCollision);
  }
}

// ---- Scripts ----

bool GameObject::LoadScript(bool skipConstructor) {
  if (!script_) script_ = CreateScript();
  templateScript_ = FindScript(scriptFileName_);
  LoadScriptFile(script_, templateScript_, scriptFileName_, this);
  scriptStarted_ = true;
  if (!skipConstructor && script_ && IsScriptRunning(script_)) CallScriptFunction(script_, "Constructor");
  return script_ != nullptr;
}

// Runs only for a copy whose template is known and whose script is not yet running.
void GameObject::StartClonedScript() {
  if (!script_ || !templateScript_ || IsScriptRunning(script_)) return;
  LoadScriptFile(script_, templateScript_, scriptFileName_, this);
}

void GameObject::AddManagedObject(Core::Object* object, const Core::String& name) {
  managed_.emplace_back(object);
  managedNames_.push_back(name);
}

// ---- Network ----

bool GameObject::IsRemotelyDriven() const {
  if (!networkOwner_) return false;
  KelNet* net = Network();
  return !(net && net->IsHost());
}

// The object number is kept and only the owner changes. A null player means the local player, and
// with none the owner id is 0.
bool GameObject::ChangeNetworkOwner(KelPlayer* player) {
  if (!networkOwner_) return false;
  if (!player) {
    KelNet* net = Network();
    player = net ? net->GetLocalPlayer() : nullptr;
  }
  const int32_t ownerId = player ? player->GetPlayerID() : 0;
  networkOwner_ = new ("Tandrel_GameObject", __LINE__) NetObjectID(ownerId, networkOwner_->GetObjectNumber());
  return true;
}

void GameObject::SetNetworkOwnerRecord(NetObjectID* owner) { networkOwner_ = owner; }

KelPlayer* GameObject::GetNetworkOwner() const {
  KelNet* net = Network();
  if (!networkOwner_ || !net) return nullptr;
  return net->FindPlayerByID(networkOwner_->GetOwnerPlayerID());
}

// Only a host in a session uses the owner's keyboard, and only when the owner and its keyboard are
// found. Otherwise the game's own keyboard is used, or null without a game.
Input::Keyboard* GameObject::GetNetworkKeyboard() const {
  KelNet* net = Network();
  if (net && net->IsSessionActive() && net->IsHost()) {
    if (KelPlayer* owner = GetNetworkOwner()) {
      if (Input::Keyboard* keyboard = owner->GetKeyboard()) return keyboard;
    }
  }
  Game* game = Game::GetInstance();
  return game ? game->GetKeyboard().Get() : nullptr;
}

Input::Mouse* GameObject::GetNetworkMouse() const {
  KelNet* net = Network();
  if (net && net->IsSessionActive() && net->IsHost()) {
    if (KelPlayer* owner = GetNetworkOwner()) {
      if (Input::Mouse* mouse = owner->GetMouse()) return mouse;
    }
  }
  Game* game = Game::GetInstance();
  return game ? game->GetMouse().Get() : nullptr;
}

// ---- Saved-game record ----

void GameObject::Save(Core::File& file) { WriteRecord(file); }
void GameObject::Load(Core::File& file) { ReadRecord(file); }

// ReadRecord must read these fields in this order. Managed objects and the script's Save are
// written only for a scripted object whose started script is running.
void GameObject::WriteRecord(Core::File& file) {
  Math::WriteVector2D(file, position_);
  Math::WriteVector2D(file, center_);
  file.WriteFloat(angle_);
  file.WriteCount(mounted_.size());
  for (GameObject* mounted : mounted_) file.WriteObject(mounted);
  file.WriteObject(support_);
  file.WriteObject(layer_);
  file.WriteString(name_);
  file.WriteFloat(scaleX_);
  file.WriteFloat(scaleY_);
  file.WriteFloat(opacity_);
  Math::WriteColor(file, color_);
  file.WriteBool(node_->IsVisible());
  file.WriteFloat(lifetime_);
  file.WriteFloat(age_);
  file.WriteFloat(zOrder_);
  file.WriteInt32(id_);
  file.WriteUInt32(collisionHandle_);
  file.WriteInt32(physicsId_);
  file.WriteBool(destroyed_);
  file.WriteBool(destroyRequested_);
  file.WriteBool(transformEnabled_);
  file.WriteBool(released_);
  file.WriteBool(hasScript_);
  file.WriteString(scriptFileName_);
  file.WriteBool(scriptCloned_);
  file.WriteBool(scriptStarted_);
  if (hasScript_ && scriptStarted_ && IsScriptRunning(script_)) {
    for (auto& managed : managed_) {
      if (managed) managed->Save(file);
    }
    CallScriptFunction(script_, "Save");
  }
}

void GameObject::ReadRecord(Core::File& file) {
  position_.Load(file);
  center_.Load(file);
  file.ReadFloat(angle_);
  int32_t count = 0;
  // Each mounted reference takes at least its one presence byte.
  if (file.ReadCount(count, 1)) {
    // The old list is replaced only when the count was read within bounds.
    mounted_.clear();
    for (int32_t i = 0; i < count && file.Good(); ++i) {
      GameObject* mounted = file.ReadObjectAs<GameObject>();
      // Null and self references are dropped, so an object never turns about itself.
      if (mounted && mounted != this) mounted_.push_back(mounted);
    }
  }
  GameObject* support = file.ReadObjectAs<GameObject>();
  Layer* layer = file.ReadObjectAs<Layer>();
  // Support and layer are applied together, and only when all three references were read.
  if (file.Good()) {
    support_ = support;
    layer_ = layer;
  }
  file.ReadString(name_);
  file.ReadFloat(scaleX_);
  file.ReadFloat(scaleY_);
  file.ReadFloat(opacity_);
  Math::ReadColor(file, color_);
  bool visible = true;
  file.ReadBool(visible);
  file.ReadFloat(lifetime_);
  file.ReadFloat(age_);
  file.ReadFloat(zOrder_);
  file.ReadInt32(id_);
  file.ReadUInt32(collisionHandle_);
  file.ReadInt32(physicsId_);
  file.ReadBool(destroyed_);
  file.ReadBool(destroyRequested_);
  file.ReadBool(transformEnabled_);
  file.ReadBool(released_);
  file.ReadBool(hasScript_);
  file.ReadString(scriptFileName_);
  file.ReadBool(scriptCloned_);
  file.ReadBool(scriptStarted_);
  templateScript_ = nullptr;
  node_->SetVisible(visible, true);
  // The name reaches a path: only a file of the scripts folder may run.
  if (file.IsFailed() || (!scriptFileName_.empty() && !PAL::IsPlainFileName(scriptFileName_.ToStdString()))) {
    file.SetFailed();
    return;
  }
  // The script is reloaded with its Constructor. Managed objects and the script's own Load then
  // read their values only if the script runs, just as WriteRecord writes them only for a running
  // script.
  if (hasScript_ && !scriptFileName_.empty() && scriptStarted_) {
    LoadScript(false);
    if (IsScriptRunning(script_)) {
      for (auto& managed : managed_) {
        if (managed) managed->Load(file);
      }
      CallScriptFunction(script_, "Load");
    }
  }
  UpdateTransform();
}

}  // namespace Tandrel
