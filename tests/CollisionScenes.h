// Collision scenes shared by the collision tests and the collision
// benchmarks: actors made of one rectangle or of shapes, a field of
// rectangles that move in straight lines and wrap at the field's edges, and
// a field of shape objects moving over static segment terrain.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Engine.h"
#include "math/Math_LineSegment2D.h"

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

struct SegmentShape {
  Vector2D a;
  Vector2D b;
  int32_t userId;
};
struct CircleShape {
  Vector2D centre;
  float radius;
  int32_t userId;
};

// An actor of one animation of one frame: the rectangle and the shapes
// (each with its mirror variants), in frame coordinates.
inline CollisionActor* MakeShapeActor(const KelRect& rectangle, const std::vector<SegmentShape>& segments,
                                      const std::vector<CircleShape>& circles = {},
                                      const std::vector<Vector2D>& hotSpots = {}) {
  CollisionActor* actor = new ("CollisionScenes", __LINE__) CollisionActor();
  CollisionAnimation* animation = new ("CollisionScenes", __LINE__) CollisionAnimation();
  CollisionFrame* frame = new ("CollisionScenes", __LINE__) CollisionFrame();
  frame->SetBoundingRectangle(rectangle, true);
  for (const SegmentShape& s : segments) frame->AddLineSegment(s.a, s.b, s.userId, true);
  for (const CircleShape& c : circles) frame->AddCircle(c.centre, c.radius, c.userId, true);
  for (const Vector2D& p : hotSpots) frame->AddHotSpot(p, true);
  animation->AddCollisionFrame(frame);
  actor->AddCollisionAnimation(animation);
  return actor;
}

// Gives an object this frame's motion, from (from, fromAngle) to (to,
// toAngle), and poses its shapes as the layer does at the frame's start.
inline void MoveObject(DynamicObject& object, const Vector2D& from, const Vector2D& to, float fromAngle = 0.0f,
                       float toAngle = 0.0f) {
  object.SetOldPosition(from);
  object.SetPosition(to);
  object.SetOldOrientation(fromAngle);
  object.SetOrientation(toAngle);
  object.UpdateShapes();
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

// What both fields below hold: one layer's engine, the actor every object
// shares, and each object's handle, position and velocity (units per
// frame). Clears the engine and frees the actor when it goes.
struct Field {
  CollisionEngine engine;
  CollisionActor* actor = nullptr;
  std::vector<CollisionHandle> handles;
  std::vector<DynamicObject*> objects;
  std::vector<Vector2D> positions;
  std::vector<Vector2D> velocities;
  float fieldSize = 0.0f;

  explicit Field(float field) : fieldSize(field) {}
  ~Field() {
    engine.Clear();
    Collision2D::DeleteCollisionActor(actor);
  }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  // Places `object` on layer 0 at p and keeps it (its velocity comes next).
  void Keep(DynamicObject* object, const Vector2D& p) {
    handles.push_back(Place(engine, 0, object, p));
    objects.push_back(object);
    positions.push_back(p);
  }
};

// `count` rectangles of side `side` spread over a square field, each with a
// fixed velocity (units per frame); one layer whose grid covers the field.
struct MovingField : Field {
  MovingField(int count, float field, float side, int cellSize, float speed, uint32_t seed = 7) : Field(field) {
    actor = MakeRectangleActor(KelRect(side / 2, -side / 2, side / 2, -side / 2));
    engine.AddLayer();
    engine.SetLayerGrid(0, Vector2D(0.0f, 0.0f), static_cast<int32_t>(field), static_cast<int32_t>(field), cellSize);
    Random random(seed);
    for (int i = 0; i < count; ++i) {
      const Vector2D p(random.Range(0.0f, field), random.Range(0.0f, field));
      DynamicObject* object = MakeObject(actor);
      Keep(object, p);
      velocities.emplace_back(random.Range(-speed, speed), random.Range(-speed, speed));
    }
  }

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

// `count` objects made of a circle and two segments (a wedge nose under a
// round body) moving over a ground of static segments (a saw-tooth line
// across the field); each object drifts sideways and falls, and starts
// again at the top when it drops below the field. One layer, geometry
// tests (collision type 1), thickness 4.
struct TerrainField : Field {
  TerrainField(int count, float field, int cellSize, float speed, uint32_t seed = 11) : Field(field) {
    actor = MakeShapeActor(KelRect(6.0f, -6.0f, 6.0f, -8.0f),
                           {{Vector2D(-5.0f, -2.0f), Vector2D(0.0f, -8.0f), 1},
                            {Vector2D(0.0f, -8.0f), Vector2D(5.0f, -2.0f), 2}},
                           {{Vector2D(0.0f, 0.0f), 5.0f, 3}});
    engine.AddLayer();
    engine.SetLayerGrid(0, Vector2D(0.0f, 0.0f), static_cast<int32_t>(field), static_cast<int32_t>(field), cellSize);
    // The ground: teeth 100 wide and 40 high along y = 60 .. 100, facing up.
    for (float x = 0.0f; x < field; x += 100.0f) {
      AddGround(Vector2D(x, 60.0f), Vector2D(x + 50.0f, 100.0f));
      AddGround(Vector2D(x + 50.0f, 100.0f), Vector2D(x + 100.0f, 60.0f));
    }
    Random random(seed);
    for (int i = 0; i < count; ++i) {
      const Vector2D p(random.Range(0.0f, field), random.Range(100.0f, field));
      DynamicObject* object = MakeObject(actor, 1);
      Keep(object, p);
      velocities.emplace_back(random.Range(-speed, speed), -random.Range(0.5f * speed, speed));
    }
  }

  void AddGround(const Vector2D& a, const Vector2D& b) {
    auto* shape = new ("CollisionScenes", __LINE__) Collision2D::StaticCollisionLineSegment();
    shape->SetLineSegment(new Math::LineSegment2D(a, b));
    engine.AddObject(shape, 0, Vector2D());
  }

  void Move() {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      Vector2D p = positions[i] + velocities[i];
      const bool restart = p.y < 0.0f || p.x < 0.0f || p.x >= fieldSize;
      if (restart) p = Vector2D(p.x < 0.0f ? p.x + fieldSize : (p.x >= fieldSize ? p.x - fieldSize : p.x), fieldSize);
      positions[i] = p;
      engine.SetObjectPosition(handles[i], p);
      if (restart) objects[i]->ResetMotion();
    }
  }

  // Static-segment contacts recorded in the last update.
  int64_t GroundContacts() const {
    int64_t records = 0;
    for (const DynamicObject* o : objects) records += o->results.currentLineSegmentsNumber;
    return records;
  }
  // Geometry contacts between objects, counted once per pair.
  int64_t PairContacts() const {
    int64_t records = 0;
    for (const DynamicObject* o : objects) records += o->results.currentGeometriesNumber;
    return records / 2;
  }
};

}  // namespace CollisionScenes
