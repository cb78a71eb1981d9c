/*
 * Turns the collision engine's results into physics contacts. For every rigid body whose callback
 * data is a game object, it reads that object's collision results and adds one Physics2D::Contact
 * per contact point. Points come from pairs with other collision objects, and from static line
 * segments and circles, which pair the object with body 0. A material function picks restitution
 * and friction for each point and can drop it; Game::BuildContacts plugs in the game's own
 * material lookup.
 */
#include "framework/Tandrel_ContactBuilder.h"

#include "collision/Collision_Engine.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "physics/Physics_Engine.h"

namespace Tandrel {

namespace {

constexpr float kDefaultRestitution = 0.3f;
constexpr float kDefaultFriction = 0.5f;

// A record's current count, never past the slots that exist.
size_t Current(int32_t count, size_t slots) {
  if (count < 0) return 0;
  return static_cast<size_t>(count) < slots ? static_cast<size_t>(count) : slots;
}

// A shape record has at most 4 contact points.
size_t Points(const Collision2D::ShapeContact_C& record) { return Current(record.numberOfIntersectedPoints, 4); }

class Builder {
 public:
  Builder(Physics2D::PhysicsEngine* physics, Collision2D::CollisionEngine* collision, ContactMaterialFunction material,
          void* data)
      : physics_(physics), collision_(collision), material_(material), data_(data) {}

  void Run() {
    // By index: a hook may remove bodies (their slots empty, the list
    // keeps its length).
    for (size_t i = 0; i < physics_->GetRigidBodies().size(); ++i) {
      Physics2D::RigidBody* body = physics_->GetRigidBodies()[i].Get();
      GameObject* object = body ? static_cast<GameObject*>(body->GetCallbackData()) : nullptr;
      if (!object) continue;
      Collision2D::CollisionResults* results = collision_->GetCollisionResults(object->GetCollisionId());
      if (!results) continue;
      DynamicPairs(object, *results);
      StaticShapes(object, results->lineSegments, results->currentLineSegmentsNumber);
      StaticShapes(object, results->circles, results->currentCirclesNumber);
    }
  }

 private:
  // The material for one point; false when the game drops it.
  bool Material(GameObject* object, GameObject* other, float& restitution, float& friction) {
    restitution = kDefaultRestitution;
    friction = kDefaultFriction;
    // The one-way flag is cleared before each hook call, so one point's choice never carries into
    // the next; the hook may set it, and PairPoints reads it right after.
    Game::SetOneWayCollision(false);
    return material_ ? material_(data_, object, other, &restitution, &friction) : true;
  }

  // The new contact has no other holder; if AddContact keeps no reference, it is freed when held
  // goes out of scope.
  void Add(int32_t id1, int32_t id2, Physics2D::Contact* contact) {
    // Held here: the engine refuses a contact between two static ends.
    Core::SmartPointer<Physics2D::Contact> held(contact);
    physics_->AddContact(id1, id2, contact);
  }

  void DynamicPairs(GameObject* object, const Collision2D::CollisionResults& results) {
    const size_t count = Current(results.currentGeometriesNumber, results.geometries.size());
    for (size_t g = 0; g < count; ++g) {
      const Collision2D::DGEO_C& record = results.geometries[g];
      // A collision object without an owner stands for the world.
      GameObject* other = static_cast<GameObject*>(record.otherUserData);
      const Math::Point2D position1 = record.contactPosition;
      // Without an owner, position2 stays the default point and the world stands in. With one, it
      // starts at the owner's position and is replaced by the contact position from the other
      // object's own record of this object, with the last such record winning.
      Math::Point2D position2;
      if (other) {
        position2 = other->GetPosition();
        if (const Collision2D::CollisionResults* theirs = collision_->GetCollisionResults(other->GetCollisionId())) {
          const size_t n = Current(theirs->currentGeometriesNumber, theirs->geometries.size());
          for (size_t k = 0; k < n; ++k) {
            if (theirs->geometries[k].otherUserData == object) position2 = theirs->geometries[k].contactPosition;
          }
        }
      }
      const size_t segments = Current(record.currentLineSegmentsNumber, record.lineSegments.size());
      for (size_t s = 0; s < segments; ++s) PairPoints(object, other, record.lineSegments[s], position1, position2);
      const size_t circles = Current(record.currentCirclesNumber, record.circles.size());
      for (size_t c = 0; c < circles; ++c) PairPoints(object, other, record.circles[c], position1, position2);
    }
  }

  void PairPoints(GameObject* object, GameObject* other, const Collision2D::ShapeContact_C& shape,
                  const Math::Point2D& position1, const Math::Point2D& position2) {
    for (size_t k = 0; k < Points(shape); ++k) {
      float restitution, friction;
      if (!Material(object, other, restitution, friction)) continue;
      auto* contact = new ("Tandrel_Game", __LINE__) Physics2D::Contact(
          shape.contactPoint[k], shape.normal[k], position1, position2, shape.penetrationDistance, restitution,
          friction, 1);
      // One-way: only the object is pushed; the world stands in for the
      // other.
      const int32_t otherId = Game::GetOneWayCollision() || !other ? 0 : other->GetPhysicsId();
      Add(object->GetPhysicsId(), otherId, contact);
    }
  }

  // Serves both the line-segment and the circle records: the hook sees no other object, the second
  // position is the origin, and the pair is with body 0.
  template <class Record>
  void StaticShapes(GameObject* object, const std::vector<Record>& records, int32_t currentCount) {
    const size_t count = Current(currentCount, records.size());
    for (size_t r = 0; r < count; ++r) {
      const Record& record = records[r];
      for (size_t k = 0; k < Points(record); ++k) {
        float restitution, friction;
        if (!Material(object, nullptr, restitution, friction)) continue;
        auto* contact = new ("Tandrel_Game", __LINE__) Physics2D::Contact(
            record.contactPoint[k], record.normal[k], record.contactPosition, Math::Point2D(0.0f, 0.0f),
            record.penetrationDistance, restitution, friction, 0);
        Add(object->GetPhysicsId(), 0, contact);
      }
    }
  }

  Physics2D::PhysicsEngine* physics_;
  Collision2D::CollisionEngine* collision_;
  ContactMaterialFunction material_;
  void* data_;
};

bool GameMaterial(void* data, GameObject* object, GameObject* other, float* restitution, float* friction) {
  // Adapter: data is the Game passed through BuildContacts.
  return static_cast<Game*>(data)->GetContactMaterial(object, other, restitution, friction);
}

}  // namespace

void BuildContactList(Physics2D::PhysicsEngine* physics, Collision2D::CollisionEngine* collision,
                      ContactMaterialFunction material, void* data) {
  // Does nothing unless both engines are given.
  if (!physics || !collision) return;
  Builder(physics, collision, material, data).Run();
}

void Game::BuildContacts(Physics2D::PhysicsEngine* engine, void* game) {
  Game* self = static_cast<Game*>(game);
  // Physics-engine callback: game is the Game given as callback data, and the collision engine
  // comes from it.
  if (!self) return;
  BuildContactList(engine, self->GetCollisionEngine(), &GameMaterial, self);
}

}  // namespace Tandrel
