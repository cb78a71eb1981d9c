// Scenes that run the collision engine, the framework's contact builder and
// the physics engine together, the way the game's frame drives them, for
// the physics benchmark and the tests: each frame the velocity pass moves
// the bodies, their callbacks carry the new poses to the collision objects
// (as a game object's do), the collision engine runs its layers, and the
// position pass builds contacts from the results and corrects the poses,
// whose callbacks set the collision objects' starting poses for the next
// frame.
//
// Units are the game's: positions in pixels with the game's physics scale
// of 15 pixels to the metre, so that a scene given in metres (a reference
// engine's) keeps its masses, speeds and gravity.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "collision/Collision_Engine.h"
#include "framework/Tandrel_ContactBuilder.h"
#include "framework/Tandrel_GameObject.h"
#include "physics/Physics_Engine.h"
#include "tests/CollisionScenes.h"

namespace WorldScenes {

using Math::Point2D;
using Math::Vector2D;

constexpr float kPixelsPerMetre = 15.0f;

// What the contact builder needs of an owner: a game object naming its
// collision object and its body, and the body's callback data (a game's
// object would also hold a sprite). Its callbacks are a game object's,
// reaching the scene's collision engine in place of the game's.
class Owner : public Tandrel::GameObject {
 public:
  explicit Owner(Collision2D::CollisionEngine* collision) : collision_(collision) {}
  void Attach(Collision2D::CollisionHandle handle, int32_t physicsId) {
    collisionHandle_ = handle;
    physicsId_ = physicsId;
  }

  // After integration: the pose to the object and its collision object.
  static void AfterIntegration(Physics2D::RigidBody* body, void* data) {
    Owner* self = static_cast<Owner*>(data);
    self->SetPose(body->GetPosition(), body->GetOrientation());
    if (self->collisionHandle_ == 0) return;
    self->collision_->SetObjectPosition(self->collisionHandle_, body->GetPosition());
    self->collision_->SetObjectOrientation(self->collisionHandle_, body->GetOrientation());
  }
  // After the position correction: the pose the next frame starts from.
  static void AfterCorrection(Physics2D::RigidBody* body, void* data) {
    Owner* self = static_cast<Owner*>(data);
    self->SetOldPose(body->GetPosition(), body->GetOrientation());
    if (self->collisionHandle_ == 0) return;
    self->collision_->SetObjectOldPosition(self->collisionHandle_, body->GetPosition());
    self->collision_->SetObjectOldOrientation(self->collisionHandle_, body->GetOrientation());
  }

 private:
  Collision2D::CollisionEngine* collision_;
};

// The engines of one scene, one collision layer. The engine-wide physics
// values are set for the scene and put back when it goes.
struct World {
  Collision2D::CollisionEngine collision;
  Core::SmartPointer<Physics2D::PhysicsEngine> physics;
  std::vector<Core::SmartPointer<Owner>> owners;
  std::vector<Collision2D::CollisionActor*> actors;
  float restitution = 0.0f;
  float friction = 0.6f;
  float savedScale;
  float savedStep;

  // A collision layer whose grid covers the given rectangle (pixels).
  World(const Point2D& gridOrigin, int32_t gridWidth, int32_t gridHeight, int32_t cellSize)
      : savedScale(Physics2D::Scale), savedStep(Physics2D::MaximumSimulationStep) {
    Physics2D::Scale = kPixelsPerMetre;
    Physics2D::MaximumSimulationStep = 0.02f;
    collision.AddLayer();
    collision.SetLayerGrid(0, gridOrigin, gridWidth, gridHeight, cellSize);
    physics = new ("WorldScenes", __LINE__) Physics2D::PhysicsEngine();
    physics->SetContactListUpdate(&BuildContacts);
    physics->SetContactListUpdateData(this);
  }
  ~World() {
    physics.Reset();
    owners.clear();
    collision.Clear();
    for (Collision2D::CollisionActor* a : actors) Collision2D::DeleteCollisionActor(a);
    Physics2D::Scale = savedScale;
    Physics2D::MaximumSimulationStep = savedStep;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // One frame in the game's order.
  void Step(float dt = 1.0f / 60.0f) {
    physics->Update(dt);
    collision.Update(dt);
    physics->PostCollisionUpdate(dt);
  }

  // A body of the given mass and inertia (pixel units) at `at` (pixels),
  // under gravity of 10 m/s² downwards; with an actor, also a geometry
  // collision object on layer 0 that follows it.
  Owner* AddBody(float mass, float inertia, const Point2D& at, Collision2D::CollisionActor* actor) {
    Core::SmartPointer<Owner> owner(new ("WorldScenes", __LINE__) Owner(&collision));
    owner->SetPosition(at);
    Core::SmartPointer<Physics2D::RigidBody> body(new ("WorldScenes", __LINE__) Physics2D::RigidBody(
        Physics2D::MassProperties(mass, inertia, Point2D()), Physics2D::RigidBody::kEuler, &Owner::AfterIntegration,
        &Owner::AfterCorrection, owner.Get()));
    body->SetPosition(at);
    const int32_t id = physics->AddRigidBody(body.Get());
    int32_t forceId = -1;
    physics->AddRigidBodyForce(
        id, new ("WorldScenes", __LINE__) Physics2D::GravityForce(Vector2D(0.0f, -1.0f), 10.0f), forceId);
    Collision2D::CollisionHandle handle = 0;
    if (actor) {
      Collision2D::DynamicObject* object = CollisionScenes::MakeObject(actor, 1);
      object->SetUserData(owner.Get());
      handle = CollisionScenes::Place(collision, 0, object, at);
    }
    owner->Attach(handle, id);
    owners.push_back(owner);
    return owner.Get();
  }

  // A static segment of the world (pixels) on layer 0.
  void AddGround(const Point2D& a, const Point2D& b) {
    auto* shape = new ("WorldScenes", __LINE__) Collision2D::StaticCollisionLineSegment();
    shape->SetLineSegment(new Math::LineSegment2D(a, b));
    collision.AddObject(shape, 0, Vector2D());
  }

 private:
  static World* Of(void* data) { return static_cast<World*>(data); }
  static bool Material(void* data, Tandrel::GameObject*, Tandrel::GameObject*, float* restitution, float* friction) {
    *restitution = Of(data)->restitution;
    *friction = Of(data)->friction;
    return true;
  }
  static void BuildContacts(Physics2D::PhysicsEngine* engine, void* data) {
    Tandrel::BuildContactList(engine, &Of(data)->collision, &Material, data);
  }
};

// ---- The reference scenes (lengths in metres, turned into pixels) ----

constexpr float kBoxHalf = 0.5f;
constexpr int kPileRows = 25;
constexpr int kPileColumns = 20;
constexpr float kPileSpacing = 1.1f;  // box side plus a small gap

// Where box (row, column) of the pile starts, in metres: rows from the
// ground up, odd rows shifted by a quarter box.
inline Point2D PileBoxAt(int row, int column) {
  const float x = (static_cast<float>(column) - 0.5f * (kPileColumns - 1)) * kPileSpacing + (row % 2 ? 0.25f : 0.0f);
  const float y = kBoxHalf + 0.05f + static_cast<float>(row) * kPileSpacing;
  return Point2D(x, y);
}

// 500 boxes of half-extent 0.5 m (density 1) in 25 rows of 20, dropped onto
// a static ground box 80 m wide whose top is y = 0.
//
// The pile lands and stacks as a reference engine's does for its first 26
// frames or so, at 10 and at 150 iterations, but a pile this tall does not
// come to rest in the engine, whose rules differ from the reference's in
// two ways:
// - The position pass moves bodies out of each other and leaves their
//   velocities alone, so a box pushed back out keeps the speed that
//   gravity and the boxes above gave it, and the next velocity pass must
//   stop it again with last frame's contacts alone. The lower rows sink a
//   little further each frame: at 10 iterations the bottom row passes
//   through the ground from about frame 36; at 150 it is driven in from
//   about frame 27 and the pile is thrown apart a few frames later.
// - Last frame's contacts are carried into the next velocity pass by body,
//   not by touch (an old contact stays when it shares its first or its
//   second body with a new one, wherever it touched), and only 500 in all:
//   with well over a thousand contacts in the pile, most boxes are held
//   each frame by that frame's contacts alone, and a kept one may push at
//   a corner that has moved away.
struct BoxPile : World {
  explicit BoxPile(int rows = kPileRows)
      : World(Point2D(-60.0f * kPixelsPerMetre, -5.0f * kPixelsPerMetre), static_cast<int32_t>(120 * kPixelsPerMetre),
              static_cast<int32_t>(60 * kPixelsPerMetre), static_cast<int32_t>(4 * kPixelsPerMetre)) {
    const float h = kBoxHalf * kPixelsPerMetre;
    // Sides clockwise (bottom, right, top, left), so that each side's left
    // normal, which a contact against it takes as its normal, faces out.
    Collision2D::CollisionActor* box = CollisionScenes::MakeShapeActor(
        Collision2D::KelRect(h, -h, h, -h),
        {{Vector2D(h, -h), Vector2D(-h, -h), 1}, {Vector2D(h, h), Vector2D(h, -h), 2},
         {Vector2D(-h, h), Vector2D(h, h), 3}, {Vector2D(-h, -h), Vector2D(-h, h), 4}});
    actors.push_back(box);
    // The ground box: its top and its two sides.
    const float g = 40.0f * kPixelsPerMetre;
    const float depth = 2.0f * kPixelsPerMetre;
    AddGround(Point2D(-g, 0.0f), Point2D(g, 0.0f));
    AddGround(Point2D(-g, -depth), Point2D(-g, 0.0f));
    AddGround(Point2D(g, 0.0f), Point2D(g, -depth));
    const float side = 2.0f * h;
    const float mass = 1.0f;
    const float inertia = mass * (side * side + side * side) / 12.0f;
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < kPileColumns; ++column) {
        const Point2D at = PileBoxAt(row, column);
        AddBody(mass, inertia, Point2D(at.x * kPixelsPerMetre, at.y * kPixelsPerMetre), box);
      }
  }
};

constexpr int kGridSize = 30;
constexpr float kGridRadius = 0.4f;

// Where circle (row, column) of the hinge grid hangs, in metres: one metre
// apart, the top row at y = 0.
inline Point2D GridCircleAt(int row, int column) {
  return Point2D(static_cast<float>(column), -static_cast<float>(row));
}

// 30 x 30 circles of radius 0.4 m (density 1) one metre apart, each hinged
// to its right and lower neighbours at the midpoint, the top row hinged to
// the static ground half a metre above. The circles do not collide.
struct HingeGrid : World {
  explicit HingeGrid(int n = kGridSize)
      : World(Point2D(-5.0f * kPixelsPerMetre, -60.0f * kPixelsPerMetre), static_cast<int32_t>(70 * kPixelsPerMetre),
              static_cast<int32_t>(70 * kPixelsPerMetre), static_cast<int32_t>(4 * kPixelsPerMetre)) {
    const float r = kGridRadius * kPixelsPerMetre;
    const float mass = 3.14159265f * kGridRadius * kGridRadius;
    const float inertia = 0.5f * mass * r * r;
    std::vector<int32_t> ids;
    for (int row = 0; row < n; ++row)
      for (int column = 0; column < n; ++column) {
        const Point2D at = GridCircleAt(row, column);
        ids.push_back(AddBody(mass, inertia, Point2D(at.x * kPixelsPerMetre, at.y * kPixelsPerMetre), nullptr)
                          ->GetPhysicsId());
      }
    const float half = 0.5f * kPixelsPerMetre;
    auto hinge = [this](int32_t id1, int32_t id2, const Point2D& pivot) {
      physics->AddJoint(id1, id2,
                        new ("WorldScenes", __LINE__) Physics2D::JointHinge(pivot, pivot, Vector2D(1.0f, 0.0f), 0.0f,
                                                                            0.0f, 180.0f, 0.2f));
    };
    for (int row = 0; row < n; ++row)
      for (int column = 0; column < n; ++column) {
        const int32_t id = ids[static_cast<std::size_t>(row * n + column)];
        const Point2D at = GridCircleAt(row, column);
        const Point2D p(at.x * kPixelsPerMetre, at.y * kPixelsPerMetre);
        if (row == 0) hinge(0, id, p + Vector2D(0.0f, half));
        if (column + 1 < n) hinge(id, ids[static_cast<std::size_t>(row * n + column + 1)], p + Vector2D(half, 0.0f));
        if (row + 1 < n) hinge(id, ids[static_cast<std::size_t>((row + 1) * n + column)], p + Vector2D(0.0f, -half));
      }
  }
};

}  // namespace WorldScenes
