// Collision scenes shared by the collision tests and the collision
// benchmark: actors made of one rectangle, and a field of rectangles that
// move in straight lines and wrap at the field's edges.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Engine.h"

namespace CollisionScenes {

using Collision2D::CollisionActor;
using Collision2D::CollisionAnimation;
using Collision2D::CollisionEngine;
using Collision2D::CollisionFrame;
using Collision2D::CollisionHandle;
using Collision2D::DynamicObject;
using Collision2D::KelRect;
using Math::Vector2D;

// An actor of `animations` animations with `frames` frames each, every
// frame holding the rectangle (top, left, right, bottom) with its mirror
// images. Free it with Collision2D::DeleteCollisionActor.
inline CollisionActor* MakeRectangleActor(const KelRect& rectangle, int animations = 1, int frames = 1) {
  CollisionActor* actor = new ("CollisionScenes", __LINE__) CollisionActor();
  for (int a = 0; a < animations; ++a) {
    CollisionAnimation* animation = new ("CollisionScenes", __LINE__) CollisionAnimation();
    for (int f = 0; f < frames; ++f) {
      CollisionFrame* frame = new ("CollisionScenes", __LINE__) CollisionFrame();
      frame->SetBoundingRectangle(rectangle, true);
      animation->AddCollisionFrame(frame);
    }
    actor->AddCollisionAnimation(animation);
  }
  return actor;
}

// A dynamic object bound to `actor` the way the level builders set one up:
// actor frame (0, 0), the given collision type, thickness 4, depth 0 that
// meets depth 0.
inline DynamicObject* MakeObject(CollisionActor* actor, uint8_t collisionType = 0, bool updateOnIdle = false) {
  DynamicObject* object = new ("CollisionScenes", __LINE__) DynamicObject();
  object->AddCollisionData(actor, 0, 0);
  object->SetCollisionType(collisionType);
  object->SetCollisionThickness(4.0f);
  object->SetZCollision(0);
  object->SetCanCollid(0, true);
  object->SetUpdateOnIdle(updateOnIdle);
  return object;
}

// Adds an object to the engine placed at `position` with no motion yet, as
// the framework places a game object in its layer.
inline CollisionHandle Place(CollisionEngine& engine, uint8_t layer, DynamicObject* object, const Vector2D& position) {
  const CollisionHandle handle = engine.AddObject(object, layer, position);
  engine.SetObjectPosition(handle, position);
  engine.SetObjectOrientation(handle, 0.0f);
  object->ResetMotion();
  return handle;
}

// A small deterministic generator, so that every run sees the same field.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 1u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [a, b).
  float Range(float a, float b) { return a + (b - a) * static_cast<float>(Next() % 1000000u) / 1000000.0f; }

 private:
  uint32_t state_;
};

// `count` rectangles of side `side` spread over a square field, each with a
// fixed velocity (units per frame); one layer whose grid covers the field.
struct MovingField {
  CollisionEngine engine;
  CollisionActor* actor = nullptr;
  std::vector<CollisionHandle> handles;
  std::vector<DynamicObject*> objects;
  std::vector<Vector2D> positions;
  std::vector<Vector2D> velocities;
  float fieldSize = 0.0f;

  MovingField(int count, float field, float side, int cellSize, float speed, uint32_t seed = 7) : fieldSize(field) {
    actor = MakeRectangleActor(KelRect(side / 2, -side / 2, side / 2, -side / 2));
    engine.AddLayer();
    engine.SetLayerGrid(0, Vector2D(0.0f, 0.0f), static_cast<int32_t>(field), static_cast<int32_t>(field), cellSize);
    Random random(seed);
    for (int i = 0; i < count; ++i) {
      const Vector2D p(random.Range(0.0f, field), random.Range(0.0f, field));
      DynamicObject* object = MakeObject(actor);
      handles.push_back(Place(engine, 0, object, p));
      objects.push_back(object);
      positions.push_back(p);
      velocities.emplace_back(random.Range(-speed, speed), random.Range(-speed, speed));
    }
  }
  ~MovingField() {
    engine.Clear();
    Collision2D::DeleteCollisionActor(actor);
  }
  MovingField(const MovingField&) = delete;
  MovingField& operator=(const MovingField&) = delete;

  // Moves every object by its velocity; an object leaving the field jumps
  // to the other side with its motion reset, as a game teleports it.
  void Move() {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      Vector2D p = positions[i] + velocities[i];
      const bool wrapped = p.x < 0.0f || p.y < 0.0f || p.x >= fieldSize || p.y >= fieldSize;
      if (p.x < 0.0f) p.x += fieldSize;
      if (p.y < 0.0f) p.y += fieldSize;
      if (p.x >= fieldSize) p.x -= fieldSize;
      if (p.y >= fieldSize) p.y -= fieldSize;
      positions[i] = p;
      engine.SetObjectPosition(handles[i], p);
      if (wrapped) objects[i]->ResetMotion();
    }
  }

  // Candidate pairs taken in the last update (each pair is held by one of
  // its two objects).
  int64_t CandidatePairs() const {
    int64_t pairs = 0;
    for (const DynamicObject* o : objects) pairs += static_cast<int64_t>(o->GetCandidates().size());
    return pairs;
  }

  // Bounding-rectangle contacts recorded in the last update, counted once
  // per pair.
  int64_t Contacts() const {
    int64_t records = 0;
    for (const DynamicObject* o : objects) records += o->results.currentBoundingRectanglesNumber;
    return records / 2;
  }
};

}  // namespace CollisionScenes
