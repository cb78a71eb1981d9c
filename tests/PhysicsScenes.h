// Physics scenes shared by tests/Physics_test.cpp, bench/Physics_bench.cpp and
// fuzz/PhysicsSnapshot_fuzz.cpp.
//
// Each builder fills an engine that the caller owns and installs what the
// scene needs (forces, joints, a contact callback). All of them assume the
// default engine-wide values (Scale 1, maximum step 0.02).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"

namespace PhysicsScenes {

using Math::Point2D;
using Math::Vector2D;
using Physics2D::PhysicsEngine;
using Physics2D::RigidBody;

constexpr float kFrame = 1.0f / 60.0f;

// A memory file that creates physics classes only: a damaged snapshot must
// not reach other subsystems' loaders (they need a running game around
// their Load and have their own tests and fuzz targets).
class PhysicsFile : public Core::MemoryFile {
 public:
  using MemoryFile::MemoryFile;

 protected:
  Core::Object* CreateObject(const char* name) override {
    return std::strncmp(name, "Physics2D::", 11) == 0 ? MemoryFile::CreateObject(name) : nullptr;
  }
};

// FNV-1a over the bits of every body's pose, motion and transform, in
// table order (an empty slot counts too).
inline uint64_t HashTransforms(const PhysicsEngine& engine) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  for (const auto& body : engine.GetRigidBodies()) {
    if (!body) {
      const uint32_t empty = 0xFFFFFFFFu;
      mix(&empty, sizeof empty);
      continue;
    }
    const float values[] = {body->GetPosition().x,        body->GetPosition().y, body->GetOrientationRadians(),
                            body->GetVelocity().x,        body->GetVelocity().y,
                            body->GetAngularVelocityRadians()};
    mix(values, sizeof values);
    const Math::Matrix3x3& m = body->GetMatrix();
    const float matrix[] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    mix(matrix, sizeof matrix);
  }
  return h;
}

// A body of the given mass and inertia at a point, added to the engine.
inline int32_t AddBody(PhysicsEngine& engine, float mass, float inertia, const Point2D& at, int32_t kind,
                       float orientationDegrees = 0.0f) {
  Core::SmartPointer<RigidBody> body = new ("PhysicsScenes", __LINE__)
      RigidBody(Physics2D::MassProperties(mass, inertia, Point2D(0.0f, 0.0f)), kind, nullptr, nullptr, nullptr);
  body->SetPosition(at);
  body->SetOrientation(orientationDegrees);
  return engine.AddRigidBody(body.Get());
}

inline void AddGravity(PhysicsEngine& engine, int32_t id) {
  int32_t forceId = -1;
  engine.AddRigidBodyForce(id, new ("PhysicsScenes", __LINE__) Physics2D::GravityForce(), forceId);
}

// One frame: velocity pass, then the position pass (which calls the
// engine's contact callback, if any).
inline void StepFrame(PhysicsEngine& engine, float dt = kFrame) {
  engine.Update(dt);
  engine.PostCollisionUpdate(dt);
}

// ---- Ground contacts ----

// A contact callback standing in for the collision engine: every body whose
// unit box (half-size 0.5) reaches below y = 0 touches the static ground.
inline void GroundContacts(PhysicsEngine* engine, void*) {
  const auto& bodies = engine->GetRigidBodies();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const RigidBody* body = bodies[i].Get();
    if (!body) continue;
    const float depth = 0.5f - body->GetPosition().y;
    if (depth <= 0.0f) continue;
    const Point2D p = body->GetPosition();
    engine->AddContact(static_cast<int32_t>(i + 1), 0,
                       new ("PhysicsScenes", __LINE__) Physics2D::Contact(Point2D(p.x, 0.0f), Vector2D(0.0f, 1.0f), p,
                                                                          Point2D(0.0f, 0.0f), depth, 0.3f, 0.5f, 0));
  }
}

// ---- A bit of everything: the determinism and snapshot scene ----
//
// Bodies of the three integrator kinds falling under gravity, drag and a
// timed push onto the ground; a pendulum on a nail with a hinged second
// link; a spring; a slider along a slope; two bodies welded by a fixed
// joint; a motor; a body without integrators. Nothing touches the ground
// during the first 10 frames.
inline void BuildMixedScene(PhysicsEngine& engine) {
  using namespace Physics2D;
  const int32_t a = AddBody(engine, 1.0f, 0.5f, Point2D(0.0f, 10.0f), RigidBody::kEuler);
  const int32_t b = AddBody(engine, 2.0f, 1.0f, Point2D(3.0f, 8.0f), RigidBody::kHeun, 30.0f);
  const int32_t c = AddBody(engine, 1.5f, 0.8f, Point2D(6.0f, 12.0f), RigidBody::kRungeKutta);
  int32_t forceId = -1;
  for (int32_t id : {a, b, c}) AddGravity(engine, id);
  engine.AddRigidBodyForce(a, new ("PhysicsScenes", __LINE__) DragForce(0.3f, 0.01f), forceId);
  engine.AddRigidBodyForce(
      b, new ("PhysicsScenes", __LINE__) ConstantForce(Point2D(3.5f, 8.0f), Vector2D(4.0f, 0.0f), 0.5f,
                                                       ConstantForce::kForce),
      forceId);
  engine.SetRigidBodyAngularVelocity(c, 45.0f);
  engine.SetRigidBodyVelocity(a, Vector2D(0.5f, 0.0f));

  // Pendulum: a nail at (10, 14), a second link hinged below.
  const int32_t d = AddBody(engine, 1.0f, 1.0f, Point2D(10.0f, 11.0f), RigidBody::kEuler);
  const int32_t e = AddBody(engine, 1.0f, 1.0f, Point2D(12.0f, 11.0f), RigidBody::kHeun);
  engine.AddJoint(0, d,
                  new ("PhysicsScenes", __LINE__)
                      JointNail(Point2D(10.0f, 14.0f), Point2D(10.0f, 14.0f), Vector2D(1.0f, 0.0f), 0.0f, 0.0f,
                                180.0f, 0.2f));
  engine.AddJoint(d, e,
                  new ("PhysicsScenes", __LINE__)
                      JointHinge(Point2D(11.0f, 11.0f), Point2D(11.0f, 11.0f), Vector2D(1.0f, 0.0f), 0.0f, 0.0f,
                                 180.0f, 0.2f));
  // Spring hanging from (16, 14).
  const int32_t f = AddBody(engine, 1.0f, 1.0f, Point2D(16.0f, 9.0f), RigidBody::kRungeKutta);
  engine.AddJoint(0, f,
                  new ("PhysicsScenes", __LINE__)
                      JointSpring(Point2D(16.0f, 14.0f), Point2D(16.0f, 12.0f), Vector2D(0.0f, 1.0f), 40.0f, 2.0f,
                                  180.0f, 0.2f));
  // Slider down a slope.
  const int32_t g = AddBody(engine, 1.0f, 1.0f, Point2D(20.0f, 6.0f), RigidBody::kEuler);
  engine.AddJoint(0, g, new ("PhysicsScenes", __LINE__) JointSlider(Vector2D(1.0f, 1.0f), 0.2f));
  // Two bodies welded together.
  const int32_t h = AddBody(engine, 1.0f, 1.0f, Point2D(24.0f, 8.0f), RigidBody::kHeun);
  const int32_t i = AddBody(engine, 1.0f, 1.0f, Point2D(25.0f, 8.5f), RigidBody::kEuler, 20.0f);
  engine.AddJoint(h, i, new ("PhysicsScenes", __LINE__) JointFixed(0.3f));
  // A motor turning a falling body.
  const int32_t j = AddBody(engine, 1.0f, 1.0f, Point2D(28.0f, 5.0f), RigidBody::kRungeKutta);
  engine.AddJoint(j, 0, new ("PhysicsScenes", __LINE__) JointAngularMotor(90.0f, 50.0f));
  // A body without integrators, resting above the ground.
  AddBody(engine, 1.0f, 1.0f, Point2D(32.0f, 2.0f), RigidBody::kNone);

  for (int32_t id : {d, e, f, g, h, i, j}) AddGravity(engine, id);
  engine.SetContactListUpdate(&GroundContacts);
}

// ---- Benchmark scenes ----

// An n × n grid of unit bodies two units apart, each hinged to its right
// and lower neighbours at the midpoint, the top row hinged to the world.
inline void BuildHingeGrid(PhysicsEngine& engine, int n, int32_t kind) {
  using namespace Physics2D;
  std::vector<int32_t> ids(static_cast<std::size_t>(n * n));
  auto at = [](int column, int row) { return Point2D(2.0f * column, 100.0f - 2.0f * row); };
  for (int row = 0; row < n; ++row)
    for (int column = 0; column < n; ++column) {
      const int32_t id = AddBody(engine, 1.0f, 1.0f, at(column, row), kind);
      ids[static_cast<std::size_t>(row * n + column)] = id;
      AddGravity(engine, id);
    }
  auto hinge = [&engine](int32_t id1, int32_t id2, const Point2D& pivot) {
    engine.AddJoint(id1, id2,
                    new ("PhysicsScenes", __LINE__)
                        JointHinge(pivot, pivot, Vector2D(1.0f, 0.0f), 0.0f, 0.0f, 180.0f, 0.2f));
  };
  for (int row = 0; row < n; ++row)
    for (int column = 0; column < n; ++column) {
      const int32_t id = ids[static_cast<std::size_t>(row * n + column)];
      const Point2D p = at(column, row);
      if (row == 0) hinge(0, id, p + Vector2D(0.0f, 1.0f));
      if (column + 1 < n) hinge(id, ids[static_cast<std::size_t>(row * n + column + 1)], p + Vector2D(1.0f, 0.0f));
      if (row + 1 < n) hinge(id, ids[static_cast<std::size_t>((row + 1) * n + column)], p + Vector2D(0.0f, -1.0f));
    }
}

// A pile of unit boxes in columns of 25 on the ground, with the contacts
// between neighbours in a column (and with the ground) prebuilt and handed
// to the engine again every position pass, as the collision engine would.
struct Pile {
  struct Pair {
    int32_t upper;  // first body
    int32_t lower;  // second body, 0 for the ground
  };
  std::vector<Pair> pairs;

  static void AddContacts(PhysicsEngine* engine, void* data) {
    const Pile* pile = static_cast<const Pile*>(data);
    for (const Pair& pair : pile->pairs) {
      const RigidBody* upper = engine->GetRigidBody(pair.upper);
      const RigidBody* lower = engine->GetRigidBody(pair.lower);
      if (!upper) continue;
      const Point2D p1 = upper->GetPosition();
      const Point2D p2 = lower ? lower->GetPosition() : Point2D(0.0f, 0.0f);
      const float bottom = p1.y - 0.5f;
      const float top = lower ? p2.y + 0.5f : 0.0f;
      const float depth = top - bottom > 0.0f ? top - bottom : 0.0f;
      engine->AddContact(pair.upper, pair.lower,
                         new ("PhysicsScenes", __LINE__) Physics2D::Contact(
                             Point2D(p1.x, bottom), Vector2D(0.0f, 1.0f), p1, p2, depth, 0.0f, 0.5f, lower ? 1 : 0));
    }
  }
};

inline void BuildPile(PhysicsEngine& engine, Pile& pile, int count, int32_t kind) {
  constexpr int kHeight = 25;
  pile.pairs.clear();
  for (int k = 0; k < count; ++k) {
    const int column = k / kHeight;
    const int row = k % kHeight;
    const int32_t id = AddBody(engine, 1.0f, 0.2f, Point2D(1.5f * column, 0.5f + row), kind);
    AddGravity(engine, id);
    pile.pairs.push_back(Pile::Pair{id, row == 0 ? 0 : id - 1});
  }
  engine.SetContactListUpdate(&Pile::AddContacts);
  engine.SetContactListUpdateData(&pile);
}

}  // namespace PhysicsScenes
