// The physics library: integrators, forces, bodies, the solver, joints,
// contacts, the engine's passes and its snapshot.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "physics/Physics_Engine.h"
#include "tests/PhysicsScenes.h"
#include "tests/WorldScenes.h"

using Core::SmartPointer;
using Math::Point2D;
using Math::Vector2D;
using namespace Physics2D;
using PhysicsScenes::AddBody;
using PhysicsScenes::AddGravity;
using PhysicsScenes::HashTransforms;
using PhysicsScenes::kFrame;
using PhysicsScenes::PhysicsFile;
using PhysicsScenes::StepFrame;

namespace {

// Every value the physics classes share, so that each test starts from the
// defaults and leaves them as it found them.
struct Shared {
  // The seven floats are declared together and come first, because operator== compares them as one
  // block of bytes.
  float maximumStep, scale, epsilon, plusInfinity, step, inverseStep, maximumAngular;
  bool positionPass;
  RigidBody* staticBody;

  // Reads every shared global at once, in declaration order.
  static Shared Capture() {
    return Shared{MaximumSimulationStep, Scale, Epsilon, PlusInfinity, SimulationStep, SimulationInverseStep,
                  RigidBody::MaximumAngularVelocity, Joint::PositionPass, StaticBody};
  }
  void Restore() const {
    MaximumSimulationStep = maximumStep;
    Scale = scale;
    Epsilon = epsilon;
    PlusInfinity = plusInfinity;
    SimulationStep = step;
    SimulationInverseStep = inverseStep;
    RigidBody::MaximumAngularVelocity = maximumAngular;
    Joint::PositionPass = positionPass;
    StaticBody = staticBody;
  }
  // memcmp covers the seven floats up to positionPass, so they must match bit for bit (0 and -0
  // differ). The bool and the pointer are compared by value, which keeps any padding between them
  // out of the comparison.
  bool operator==(const Shared& o) const {
    return std::memcmp(this, &o, offsetof(Shared, positionPass)) == 0 && positionPass == o.positionPass &&
           staticBody == o.staticBody;
  }
};

// Saves the shared globals before each test, sets known defaults, and restores the saved values
// afterwards. A test that changes Scale or a step therefore leaves nothing behind for the next
// one. StaticBody is only saved and restored, never set here.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Shared::Capture();
    // These are the defaults the expected numbers below assume: a 0.02 s step cap, Scale 1,
    // epsilon 1e-10, and an angular-velocity cap of 2π rad/s before scaling.
    MaximumSimulationStep = 0.02f;
    Scale = 1.0f;
    Epsilon = 1e-10f;
    PlusInfinity = FLT_MAX;
    SimulationStep = 0.0f;
    SimulationInverseStep = 0.0f;
    RigidBody::MaximumAngularVelocity = 6.2831855f;
    Joint::PositionPass = false;
  }
  void TearDown() override { saved_.Restore(); }

 private:
  Shared saved_;
};

// Copies the whole of a memory file's contents, so snapshots can be compared with ==.
std::vector<uint8_t> Bytes(const Core::MemoryFile& file) {
  return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetSize());
}

// Save writes only the engine's own record, the part that Load reads back, with no object wrapping
// around it.
std::vector<uint8_t> SnapshotOf(PhysicsEngine& engine) {
  Core::MemoryFile file;
  engine.Save(file);
  return Bytes(file);
}

// A heap engine held by SmartPointer, tagged with this file and line, the same way objects read
// from a stream are held.
SmartPointer<PhysicsEngine> NewEngine() { return new ("Physics_test", __LINE__) PhysicsEngine(); }

// A derivative that ignores its input: (1, 2, 3).
void ConstantRates(float, const std::vector<float>&, std::vector<float>& out, RigidBody*) {
  out[0] = 1.0f;
  out[1] = 2.0f;
  out[2] = 3.0f;
}

// f(t, x) = x.
void Exponential(float, const std::vector<float>& in, std::vector<float>& out, RigidBody*) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i];
}

// Kind 1 makes Heun, kind 2 Runge-Kutta, and any other value explicit Euler. Each starts at time 0
// from the initial state.
SmartPointer<ODESolver> MakeIntegrator(int kind, DerivativeFunction f, const std::vector<float>& initial) {
  switch (kind) {
    case 1: return new ("Physics_test", __LINE__) ODESolverHeun(f, initial, nullptr);
    case 2: return new ("Physics_test", __LINE__) ODESolverRungeKuttaN4(f, initial, nullptr);
    default: return new ("Physics_test", __LINE__) ODESolverEuler(f, initial, nullptr);
  }
}

// Defaults to explicit Euler with the centre of mass at the local origin. The three null arguments
// are the update callback, the post-collision callback and their data, in the order
// UpdateTransformCallbacks passes them.
SmartPointer<RigidBody> NewBody(float mass, float inertia, int32_t kind = RigidBody::kEuler,
                                const Point2D& center = Point2D()) {
  return new ("Physics_test", __LINE__)
      RigidBody(MassProperties(mass, inertia, center), kind, nullptr, nullptr, nullptr);
}

}  // namespace

// ============================================================ integrators

TEST(PhysicsIntegrator, OneStepOfEachMethod) {
  // The Runge-Kutta weight is the float 0.166667, a little above 1/6: with
  // constant rates r the step adds (h × weight) × 6r.
  const float w = 0.5f * ODESolverRungeKuttaN4::kWeight;
  // Each case takes one step of h from start and expects want within tolerance; a tolerance of 0
  // demands exact floats. For f(t, x) = x from 1 with h = 0.1: Euler gives 1 + 0.1 = 1.1, Heun
  // gives 1 + 0.1 + 0.1²/2 = 1.105, and Runge-Kutta gives the series up to h⁴/24, about 1.10517.
  struct Case {
    const char* name;
    int kind;
    DerivativeFunction f;
    std::vector<float> start;
    float h;
    std::vector<float> want;
    float tolerance;
  } cases[] = {
      {"Euler, constant rates", 0, &ConstantRates, {0, 0, 0}, 0.5f, {0.5f, 1.0f, 1.5f}, 0.0f},
      {"Heun, constant rates", 1, &ConstantRates, {0, 0, 0}, 0.5f, {0.5f, 1.0f, 1.5f}, 0.0f},
      {"Runge-Kutta, constant rates", 2, &ConstantRates, {0, 0, 0}, 0.5f, {w * 6.0f, w * 12.0f, w * 18.0f}, 0.0f},
      {"Euler, exponential", 0, &Exponential, {1}, 0.1f, {1.1f}, 1e-6f},
      {"Heun, exponential", 1, &Exponential, {1}, 0.1f, {1.105f}, 1e-6f},
      {"Runge-Kutta, exponential", 2, &Exponential, {1}, 0.1f, {1.1051711f}, 1e-6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh solver, so no state carries over between cases.
    SmartPointer<ODESolver> solver = MakeIntegrator(c.kind, c.f, c.start);
    solver->Step(c.h);
    ASSERT_EQ(solver->GetState().size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(solver->GetState()[i], c.want[i], c.tolerance);
    // The solver's clock advances by exactly the step taken.
    EXPECT_FLOAT_EQ(solver->GetTime(), c.h);
  }
  // The weight shows: 0.500001, 1.000002, 1.500003.
  EXPECT_NEAR(w * 6.0f, 0.500001f, 1e-7f);
  EXPECT_NEAR(w * 18.0f, 1.500003f, 2e-7f);
}

// A solver written out and read back keeps its state, work vector and time, but not its derivative
// function. The copy stays put until SetDerivative is called, and from then on it steps exactly
// like the original.
TEST(PhysicsIntegrator, RecordRoundTripNeedsItsDerivativeAgain) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    SmartPointer<ODESolver> solver = MakeIntegrator(kind, &Exponential, {1.0f, 2.0f, 3.0f});
    solver->Step(0.1f);
    Core::MemoryFile out;
    // WriteObject puts the class name before the record, which lets ReadObjectRef make the right
    // kind of integrator.
    out.WriteObject(solver.Get());
    PhysicsFile in(out.GetData(), out.GetSize());
    SmartPointer<ODESolver> read;
    Core::ReadObjectRef(in, read);
    ASSERT_TRUE(in.Good());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetState(), solver->GetState());
    EXPECT_EQ(read->GetWork(), solver->GetWork());
    EXPECT_EQ(read->GetTime(), solver->GetTime());
    Core::MemoryFile again;
    again.WriteObject(read.Get());
    // Writing the read copy gives the same bytes, so the record carries nothing that the reader
    // drops.
    EXPECT_EQ(Bytes(again), Bytes(out));
    // No derivative yet: a step changes nothing.
    read->Step(0.1f);
    EXPECT_EQ(read->GetState(), solver->GetState());
    read->SetDerivative(&Exponential);
    read->Step(0.1f);
    solver->Step(0.1f);
    EXPECT_EQ(read->GetState(), solver->GetState());
  }
}

TEST(PhysicsIntegrator, VectorsOfDifferentLengthsFail) {
  // Heun: state 3, work 3, time, predictor 2.
  Core::MemoryFile out;
  out.WriteInt32(3);
  for (int i = 0; i < 3; ++i) out.WriteFloat(1.0f);
  out.WriteInt32(3);
  for (int i = 0; i < 3; ++i) out.WriteFloat(1.0f);
  out.WriteFloat(0.0f);
  out.WriteInt32(2);
  out.WriteFloat(1.0f);
  out.WriteFloat(1.0f);
  PhysicsFile in(out.GetData(), out.GetSize());
  // A default-made Heun solver with no state, loaded from a record whose predictor has 2 values
  // against a state of 3.
  SmartPointer<ODESolverHeun> heun = new ("Physics_test", __LINE__) ODESolverHeun();
  heun->Load(in);
  EXPECT_TRUE(in.IsFailed());
  // The failed load leaves the solver with no state at all rather than a partial one.
  EXPECT_EQ(heun->GetDimension(), 0);
}

// ================================================================= forces

class PhysicsForces : public PhysicsTest {};

// A force with a time to live of 0.05 still counts in the step where its time passes 0.05. It adds
// 1 at times 0.02, 0.04 and 0.06, and is gone from the fourth step on. A time to live of 0 never
// runs out, so y stays 2 throughout.
TEST_F(PhysicsForces, LifetimesCountTheStepInWhichTheyEnd) {
  SmartPointer<RigidBody> body = NewBody(1.0f, 1.0f);
  const int32_t timed =
      body->AddForce(new ("Physics_test", __LINE__) ConstantForce(Point2D(), Vector2D(1.0f, 0.0f), 0.05f, 0));
  const int32_t forever =
      body->AddForce(new ("Physics_test", __LINE__) ConstantForce(Point2D(), Vector2D(0.0f, 2.0f), 0.0f, 0));
  const float expectedX[] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};  // time 0.02, 0.04, 0.06, then gone
  for (float x : expectedX) {
    body->AccumulateForces(0.02f);
    EXPECT_EQ(body->GetForceAccumulator().x, x);
    EXPECT_EQ(body->GetForceAccumulator().y, 2.0f);
  }
  // The expired force's slot is now empty, while the unlimited force is still there.
  EXPECT_EQ(body->GetForces().GetForce(timed), nullptr);
  EXPECT_NE(body->GetForces().GetForce(forever), nullptr);
  // A negative time to live is taken as unlimited.
  SmartPointer<Force> negative = new ("Physics_test", __LINE__) DragForce(0.0f, 0.0f, -3.0f);
  body->AddForce(negative.Get());
  EXPECT_EQ(negative->GetTimeToLive(), 0.0f);
}

// Freed ids go on a stack. Freeing 0 and then 2 makes the next adds take 2, then 0, then a new 3.
// RemoveAllForces frees 0, 1, 2 and 3 in that order, so 3 is on top and comes back first, then 2.
TEST_F(PhysicsForces, IdsReuseTheMostRecentlyFreed) {
  SmartPointer<RigidBody> body = NewBody(1.0f, 1.0f);
  auto add = [&body] { return body->AddForce(new ("Physics_test", __LINE__) ConstantForce()); };
  EXPECT_EQ(add(), 0);
  EXPECT_EQ(add(), 1);
  EXPECT_EQ(add(), 2);
  EXPECT_TRUE(body->RemoveForce(0));
  EXPECT_TRUE(body->RemoveForce(2));
  EXPECT_FALSE(body->RemoveForce(2));  // already empty
  EXPECT_FALSE(body->RemoveForce(3));  // past the slots
  EXPECT_FALSE(body->RemoveForce(-1));
  EXPECT_EQ(add(), 2);
  EXPECT_EQ(add(), 0);
  EXPECT_EQ(add(), 3);
  EXPECT_TRUE(body->RemoveAllForces());  // frees 0, 1, 2, 3 in that order
  EXPECT_EQ(add(), 3);
  EXPECT_EQ(add(), 2);
}

// Each force acts on a body of mass 2 moving at (4, -2) and turning at 90 (degrees, as the setter
// takes). Gravity gives 2 × 9.8 down. Kind 0 applies its vector with no torque, even away from the
// centre. Kind 1 puts the vector's x, 7, into the torque. Kind 2 applies the force at (3, 0),
// giving torque 3 × 10 = 30. Drag 0.5, 2 gives -0.5 × (4, -2) = (-2, 1) and -2 × 90 = -180.
TEST_F(PhysicsForces, EvaluationOfEachKind) {
  struct Case {
    const char* name;
    std::function<Force*()> make;
    Vector2D force;
    float torque;
  } cases[] = {
      {"gravity on mass 2", [] { return new ("Physics_test", __LINE__) GravityForce(); }, Vector2D(0.0f, -19.6f), 0.0f},
      {"constant force", [] { return new ("Physics_test", __LINE__) ConstantForce(Point2D(3, 0), Vector2D(0, 10), 0, 0); },
       Vector2D(0.0f, 10.0f), 0.0f},
      {"constant torque", [] { return new ("Physics_test", __LINE__) ConstantForce(Point2D(), Vector2D(7, 0), 0, 1); },
       Vector2D(0.0f, 0.0f), 7.0f},
      {"constant force at a point 3 to the right",
       [] { return new ("Physics_test", __LINE__) ConstantForce(Point2D(3, 0), Vector2D(0, 10), 0, 2); },
       Vector2D(0.0f, 10.0f), 30.0f},
      {"drag", [] { return new ("Physics_test", __LINE__) DragForce(0.5f, 2.0f); }, Vector2D(-2.0f, 1.0f), -180.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPointer<RigidBody> body = NewBody(2.0f, 1.0f);
    body->SetVelocity(Vector2D(4.0f, -2.0f));
    body->SetAngularVelocity(90.0f);
    SmartPointer<Force> force = c.make();
    body->AddForce(force.Get());
    // Update evaluates the force once for a step, and the expectations read the values it stored.
    force->Update(0.02f);
    EXPECT_NEAR(force->GetEvaluatedForce().x, c.force.x, 1e-4f);
    EXPECT_NEAR(force->GetEvaluatedForce().y, c.force.y, 1e-4f);
    EXPECT_NEAR(force->GetEvaluatedTorque(), c.torque, 1e-3f);
  }
  // Forces without a body keep their results.
  SmartPointer<GravityForce> loose = new ("Physics_test", __LINE__) GravityForce();
  loose->Update(0.02f);
  EXPECT_EQ(loose->GetEvaluatedForce(), Vector2D(0.0f, 0.0f));
}

// The force's point is kept in body coordinates. With the body at (5, 5), local (3, 0) sits at (8,
// 5), giving torque 3 × 10 = 30. After the body turns 90 degrees, the point lies at (5, 8).
TEST_F(PhysicsForces, ThePointOfAForceMovesWithItsBody) {
  SmartPointer<RigidBody> body = NewBody(1.0f, 1.0f);
  SmartPointer<ConstantForce> force =
      new ("Physics_test", __LINE__) ConstantForce(Point2D(3, 0), Vector2D(0, 10), 0, ConstantForce::kForceAtPoint);
  body->AddForce(force.Get());
  body->SetPosition(Point2D(5.0f, 5.0f));
  force->Update(0.02f);
  EXPECT_EQ(force->GetPosition(), Point2D(8.0f, 5.0f));
  EXPECT_FLOAT_EQ(force->GetEvaluatedTorque(), 30.0f);
  body->SetOrientation(90.0f);
  force->Update(0.02f);
  EXPECT_NEAR(force->GetPosition().x, 5.0f, 1e-5f);
  EXPECT_NEAR(force->GetPosition().y, 8.0f, 1e-5f);
  EXPECT_NEAR(force->GetEvaluatedTorque(), 0.0f, 1e-4f);  // arm (0, 3) parallel to the force
}

// With Scale 15, every accumulated force and torque is multiplied by 15. That gives x = 1 × 15, y
// = -19.6 × 15 from gravity on mass 2, and torque 2 × 15 = 30.
TEST_F(PhysicsForces, SumsAreScaled) {
  Scale = 15.0f;
  SmartPointer<RigidBody> body = NewBody(2.0f, 1.0f);
  body->AddForce(new ("Physics_test", __LINE__) GravityForce());
  body->AddForce(new ("Physics_test", __LINE__) ConstantForce(Point2D(), Vector2D(1.0f, 0.0f), 0, 0));
  body->AddForce(new ("Physics_test", __LINE__) ConstantForce(Point2D(), Vector2D(2.0f, 0.0f), 0, 1));
  body->AccumulateForces(0.02f);
  EXPECT_FLOAT_EQ(body->GetForceAccumulator().x, 15.0f);
  EXPECT_FLOAT_EQ(body->GetForceAccumulator().y, -19.6f * 15.0f);
  EXPECT_FLOAT_EQ(body->GetTorqueAccumulator(), 30.0f);
}

// ================================================================= bodies

class PhysicsBody : public PhysicsTest {};

// A zero inertia or a zero mass gives a zero inverse rather than a division by zero.
TEST_F(PhysicsBody, MassPropertiesInverses) {
  const MassProperties platform(1.0f, 0.0f, Point2D());
  EXPECT_EQ(platform.GetInverseMass(), 1.0f);
  EXPECT_EQ(platform.GetInverseInertia(), 0.0f);
  MassProperties m(4.0f, 2.0f, Point2D(1, 2));
  EXPECT_EQ(m.GetInverseMass(), 0.25f);
  EXPECT_EQ(m.GetInverseInertia(), 0.5f);
  m.SetMass(0.0f);
  EXPECT_EQ(m.GetInverseMass(), 0.0f);
  // The engine's accessors copy all five values as they stand.
  PhysicsEngine engine;
  const int32_t id = AddBody(engine, 1.0f, 1.0f, Point2D(), RigidBody::kEuler);
  MassProperties odd(3.0f, 3.0f, Point2D(1, 1));
  odd.SetCenterOfMass(Point2D(2, 2));
  ASSERT_TRUE(engine.SetMassProperties(id, odd));
  MassProperties out;
  ASSERT_TRUE(engine.GetMassProperties(id, out));
  EXPECT_EQ(out.GetInverseMass(), odd.GetInverseMass());
  EXPECT_EQ(out.GetCenterOfMass(), Point2D(2, 2));
  // Id 0 names no body in the table, and id + 1 has never been handed out.
  EXPECT_FALSE(engine.SetMassProperties(0, odd));
  EXPECT_FALSE(engine.GetMassProperties(id + 1, out));
}

// Angles go in and out in degrees and are stored in radians, so 90 becomes 90 × 0.017453292. At
// (5, 7), turned 90 degrees, local (1, 0) maps to (0, 1) + (5, 7) = (5, 8).
TEST_F(PhysicsBody, OrientationInDegreesOutsideRadiansInside) {
  SmartPointer<RigidBody> body = NewBody(1.0f, 1.0f);
  body->SetPosition(Point2D(5.0f, 7.0f));
  body->SetOrientation(90.0f);
  EXPECT_NEAR(body->GetOrientation(), 90.0f, 1e-4f);
  EXPECT_FLOAT_EQ(body->GetOrientationRadians(), 90.0f * 0.017453292f);
  const Point2D p = Math::TransformPoint2D(body->GetMatrix(), Point2D(1.0f, 0.0f));
  EXPECT_NEAR(p.x, 5.0f, 1e-5f);
  EXPECT_NEAR(p.y, 8.0f, 1e-5f);
  // The position integrator follows the setters.
  EXPECT_EQ(body->GetPositionIntegrator()->GetState()[0], 5.0f);
  // The position integrator's state is x, y and the angle in radians, and the setters write it
  // directly.
  EXPECT_FLOAT_EQ(body->GetPositionIntegrator()->GetState()[2], body->GetOrientationRadians());

  // Centre of mass (10, 0) at (100, 100): local (0, 0) lands at (90, 100).
  SmartPointer<RigidBody> offset = NewBody(1.0f, 1.0f, RigidBody::kEuler, Point2D(10.0f, 0.0f));
  offset->SetPosition(Point2D(100.0f, 100.0f));
  EXPECT_EQ(offset->GetCenterOfMass(), Point2D(100.0f, 100.0f));
  // The matrix maps the local centre onto the position, so local (0, 0) sits at 100 - 10 = 90. The
  // inverse matrix maps it back.
  EXPECT_EQ(Math::TransformPoint2D(offset->GetMatrix(), Point2D(0.0f, 0.0f)), Point2D(90.0f, 100.0f));
  EXPECT_EQ(Math::TransformPoint2D(offset->GetInverseMatrix(), Point2D(90.0f, 100.0f)), Point2D(0.0f, 0.0f));
}

// The angular-velocity cap grows with Scale: 2π × 15 = 94.2478 rad/s in either direction, while 50
// stays as it is. Values are set in degrees, hence the × 57.29578. The body has no forces, so only
// the clamp changes the value.
TEST_F(PhysicsBody, AngularVelocityClampAndEpsilon) {
  Scale = 15.0f;
  struct Case {
    float radiansPerSecond;
    float want;
  } clamps[] = {{200.0f, 94.2478f}, {-200.0f, -94.2478f}, {50.0f, 50.0f}};
  for (const Case& c : clamps) {
    SCOPED_TRACE(c.radiansPerSecond);
    SmartPointer<RigidBody> body = NewBody(0.0f, 0.0f);
    body->SetAngularVelocity(c.radiansPerSecond * 57.29578f);
    body->Integrate(0.02f);
    EXPECT_NEAR(body->GetAngularVelocityRadians(), c.want, 1e-3f);
    // The clamped value is also written back into the velocity integrator's state.
    EXPECT_EQ(body->GetVelocityIntegrator()->GetState()[2], body->GetAngularVelocityRadians());
  }
  Scale = 1.0f;
  // With Scale 1 and Epsilon 1e-10, any component smaller in size than epsilon reads as 0 after
  // the step. So 1e-11 is cleared and 1e-9 is kept, in the linear and angular parts alike.
  SmartPointer<RigidBody> body = NewBody(0.0f, 0.0f);
  body->SetVelocity(Vector2D(1e-11f, 1e-9f));
  body->SetAngularVelocity(-1e-11f * 57.29578f);
  body->Integrate(0.02f);
  EXPECT_EQ(body->GetVelocity().x, 0.0f);
  EXPECT_EQ(body->GetVelocity().y, 1e-9f);
  EXPECT_EQ(body->GetAngularVelocityRadians(), 0.0f);
  // The integrator keeps what the body zeroed.
  EXPECT_EQ(body->GetVelocityIntegrator()->GetState()[0], 1e-11f);
}

namespace {
// Counters bumped by the two callbacks; each case resets them.
int g_updates = 0;
int g_postCollisions = 0;
void CountUpdate(RigidBody*, void*) { ++g_updates; }
void CountPostCollision(RigidBody*, void*) { ++g_postCollisions; }
}  // namespace

// UpdateTransform(false) calls the update callback, or the post-collision one when there is no
// update callback. UpdateTransform(true) calls only the post-collision callback, and calls nothing
// when it is missing.
TEST_F(PhysicsBody, UpdateTransformCallbacks) {
  struct Case {
    BodyCallback update, post;
    bool postFlag;
    int updates, posts;
  } cases[] = {
      {&CountUpdate, &CountPostCollision, false, 1, 0},
      {&CountUpdate, &CountPostCollision, true, 0, 1},
      {nullptr, &CountPostCollision, false, 0, 1},  // no update callback: the other one runs
      {&CountUpdate, nullptr, true, 0, 0},
  };
  for (const Case& c : cases) {
    g_updates = g_postCollisions = 0;
    SmartPointer<RigidBody> body =
        new ("Physics_test", __LINE__) RigidBody(MassProperties(1, 1, Point2D()), 0, c.update, c.post, nullptr);
    body->UpdateTransform(c.postFlag);
    EXPECT_EQ(g_updates, c.updates);
    EXPECT_EQ(g_postCollisions, c.posts);
  }
}

// The matrices follow every input they are built from, the centre of mass
// included, though a transform update with nothing changed rebuilds
// nothing.
TEST_F(PhysicsBody, MatricesFollowThePoseAndTheCentreOfMass) {
  // Centre of mass (1, 0), position (5, 5), turned 90 degrees: local (1, 0) maps to (5, 5) and
  // local (2, 0) to (5, 6). With the centre moved to (0, 0), the same pose maps local (0, 0) to
  // (5, 5). CorrectPose(1, 0, 0) then moves the centre to (6, 5), and the inverse matrix takes
  // world (6, 6), one unit above it, to local (1, 0).
  SmartPointer<RigidBody> body = NewBody(1, 1, RigidBody::kEuler, Point2D(1, 0));
  body->SetPosition(Point2D(5, 5));
  body->SetOrientation(90.0f);
  body->UpdateTransform(false);
  // Local (1, 0), the centre, lands on the position; local (2, 0) a unit above.
  EXPECT_NEAR(body->GetCenterOfMass().x, 5.0f, 1e-5f);
  EXPECT_NEAR(Math::TransformPoint2D(body->GetMatrix(), Point2D(2, 0)).y, 6.0f, 1e-5f);
  body->SetMassProperties(MassProperties(1, 1, Point2D(0, 0)));
  body->UpdateTransform(false);
  EXPECT_NEAR(Math::TransformPoint2D(body->GetMatrix(), Point2D(0, 0)).x, 5.0f, 1e-5f);
  EXPECT_NEAR(Math::TransformPoint2D(body->GetMatrix(), Point2D(1, 0)).y, 6.0f, 1e-5f);
  body->CorrectPose(1.0f, 0.0f, 0.0f);
  body->UpdateTransform(true);
  EXPECT_NEAR(body->GetCenterOfMass().x, 6.0f, 1e-5f);
  EXPECT_NEAR(Math::TransformPoint2D(body->GetInverseMatrix(), Point2D(6, 6)).x, 1.0f, 1e-5f);
}

// Kind kNone makes no integrators. Accumulated forces and Integrate leave the position and
// velocity as set, yet the update callback still runs once.
TEST_F(PhysicsBody, KindThreeIsNotIntegrated) {
  g_updates = 0;
  SmartPointer<RigidBody> body = new ("Physics_test", __LINE__)
      RigidBody(MassProperties(1, 1, Point2D()), RigidBody::kNone, &CountUpdate, nullptr, nullptr);
  EXPECT_EQ(body->GetVelocityIntegrator(), nullptr);
  body->AddForce(new ("Physics_test", __LINE__) GravityForce());
  body->SetPosition(Point2D(1.0f, 2.0f));
  body->SetVelocity(Vector2D(3.0f, 0.0f));
  body->SetAngularVelocity(10.0f);
  body->AccumulateForces(0.02f);
  body->Integrate(0.02f);
  EXPECT_EQ(body->GetPosition(), Point2D(1.0f, 2.0f));
  EXPECT_EQ(body->GetVelocity(), Vector2D(3.0f, 0.0f));
  EXPECT_EQ(g_updates, 1);  // the owner still hears of the pass
  // Its copy integrates, with explicit Euler.
  SmartPointer<RigidBody> copy = new ("Physics_test", __LINE__) RigidBody(*body, nullptr);
  ASSERT_NE(copy->GetVelocityIntegrator(), nullptr);
  EXPECT_STREQ(copy->GetVelocityIntegrator()->GetClassName(), "Physics2D::ODESolverEuler");
  copy->Integrate(0.02f);
  EXPECT_FLOAT_EQ(copy->GetPosition().x, 1.0f + 0.02f * 3.0f);
}

// The copy takes the new owner as its callback data and keeps the integrator kind and the pose. It
// gets its own force objects, each bound to the copy rather than to the original.
TEST_F(PhysicsBody, CopyForANewOwner) {
  int owner = 0;
  SmartPointer<RigidBody> body = NewBody(2.0f, 1.0f, RigidBody::kRungeKutta);
  body->SetPosition(Point2D(4, 5));
  body->SetOrientation(30.0f);
  body->SetVelocity(Vector2D(1, 2));
  body->AddForce(new ("Physics_test", __LINE__) GravityForce());
  body->AddForce(new ("Physics_test", __LINE__) DragForce(0.5f, 0.5f));
  SmartPointer<RigidBody> copy = new ("Physics_test", __LINE__) RigidBody(*body, &owner);
  EXPECT_EQ(copy->GetCallbackData(), &owner);
  EXPECT_EQ(copy->GetPosition(), body->GetPosition());
  EXPECT_EQ(copy->GetVelocity(), body->GetVelocity());
  EXPECT_STREQ(copy->GetPositionIntegrator()->GetClassName(), "Physics2D::ODESolverRungeKuttaN4");
  EXPECT_EQ(copy->GetPositionIntegrator()->GetState()[0], 4.0f);
  ASSERT_EQ(copy->GetForces().GetSlotCount(), 2);
  EXPECT_NE(copy->GetForces().GetForce(0), body->GetForces().GetForce(0));
  EXPECT_EQ(copy->GetForces().GetForce(0)->GetBody(), copy.Get());
}

// ================================================================= engine

class PhysicsEngineTest : public PhysicsTest {};

// The pass step is the frame time capped at MaximumSimulationStep. 0.05 gives 0.02 with inverse
// 50, 0.01 gives inverse 100, and 0 gives step 0 with inverse 0 rather than a division by zero.
// PostCollisionUpdate gives the same step for the same time. An engine with no bodies solves no
// rows.
TEST_F(PhysicsEngineTest, StepOfAPass) {
  struct Case {
    float dt, step, inverse;
  } cases[] = {{0.05f, 0.02f, 50.0f}, {0.01f, 0.01f, 100.0f}, {0.0f, 0.0f, 0.0f}};
  PhysicsEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    engine.Update(c.dt);
    EXPECT_EQ(engine.GetSimulationStep(), c.step);
    EXPECT_FLOAT_EQ(engine.GetSimulationInverseStep(), c.inverse);
    engine.PostCollisionUpdate(c.dt);
    EXPECT_EQ(engine.GetSimulationStep(), c.step);
  }
  EXPECT_EQ(engine.GetSolver().GetRowsUsed(), 0u);
  EXPECT_EQ(engine.GetMinusInfinity(), -FLT_MAX);
}

// Body ids start at 1, and 0 is never handed out. Freed ids are reused last-freed first: after
// freeing 3 and then 5, the next adds get 5, then 3, then a new 7, and a clone after them gets 8.
// A null body, or a clone of a missing id, returns 0. Reset empties both the table and the free
// list, so ids start again at 1.
TEST_F(PhysicsEngineTest, IdsReuseTheMostRecentlyFreed) {
  PhysicsEngine engine;
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(AddBody(engine, 1, 1, Point2D(), 0), i);
  EXPECT_TRUE(engine.RemoveRigidBody(3));
  EXPECT_TRUE(engine.RemoveRigidBody(5));
  EXPECT_FALSE(engine.RemoveRigidBody(5));
  EXPECT_FALSE(engine.RemoveRigidBody(0));
  EXPECT_FALSE(engine.RemoveRigidBody(7));
  EXPECT_EQ(engine.GetRigidBody(0), nullptr);
  EXPECT_EQ(engine.GetRigidBody(7), nullptr);
  EXPECT_EQ(engine.GetRigidBody(3), nullptr);
  EXPECT_EQ(AddBody(engine, 1, 1, Point2D(), 0), 5);
  EXPECT_EQ(AddBody(engine, 1, 1, Point2D(), 0), 3);
  EXPECT_EQ(AddBody(engine, 1, 1, Point2D(), 0), 7);
  EXPECT_EQ(engine.AddRigidBody(nullptr), 0);
  EXPECT_EQ(engine.CloneRigidBody(8, nullptr), 0);
  int owner = 0;
  const int32_t clone = engine.CloneRigidBody(2, &owner);
  EXPECT_EQ(clone, 8);
  EXPECT_EQ(engine.GetRigidBody(clone)->GetCallbackData(), &owner);
  engine.Reset();
  EXPECT_TRUE(engine.GetRigidBodies().empty());
  EXPECT_EQ(AddBody(engine, 1, 1, Point2D(), 0), 1);
}

// Accessors work in user units. With Scale 15, a velocity of (1, -2) is stored as (15, -30) and
// read back divided. Angular velocity is in degrees outside and radians inside (180 becomes π),
// with no Scale applied. For a centre at the local origin, the centre of mass equals the position
// whatever the orientation.
TEST_F(PhysicsEngineTest, AccessorsConvertUnits) {
  Scale = 15.0f;
  PhysicsEngine engine;
  const int32_t id = AddBody(engine, 1, 1, Point2D(), 0);
  ASSERT_TRUE(engine.SetRigidBodyVelocity(id, Vector2D(1.0f, -2.0f)));
  EXPECT_EQ(engine.GetRigidBody(id)->GetVelocity(), Vector2D(15.0f, -30.0f));
  Vector2D v;
  ASSERT_TRUE(engine.GetRigidBodyVelocity(id, v));
  EXPECT_EQ(v, Vector2D(1.0f, -2.0f));
  ASSERT_TRUE(engine.SetRigidBodyAngularVelocity(id, 180.0f));  // no Scale on angles
  EXPECT_NEAR(engine.GetRigidBody(id)->GetAngularVelocityRadians(), 3.14159265f, 1e-5f);
  float w = 0;
  ASSERT_TRUE(engine.GetRigidBodyAngularVelocity(id, w));
  EXPECT_NEAR(w, 180.0f, 1e-3f);
  ASSERT_TRUE(engine.SetRigidBodyPosition(id, Point2D(3, 4)));
  ASSERT_TRUE(engine.SetRigidBodyOrientation(id, 45.0f));
  Point2D center;
  ASSERT_TRUE(engine.GetRigidBodyCenterOfMass(id, center));
  EXPECT_EQ(center, Point2D(3, 4));
  int32_t forceId = -1;
  ASSERT_TRUE(engine.AddRigidBodyForce(id, new ("Physics_test", __LINE__) GravityForce(), forceId));
  EXPECT_EQ(forceId, 0);
  EXPECT_TRUE(engine.RemoveRigidBodyForce(id, 0));
  EXPECT_FALSE(engine.RemoveRigidBodyForce(id, 0));
  EXPECT_TRUE(engine.RemoveAllRigidBodyForces(id));
  // Every accessor refuses an id that names no body.
  const int32_t bad = id + 1;
  EXPECT_FALSE(engine.SetRigidBodyVelocity(bad, v));
  EXPECT_FALSE(engine.GetRigidBodyVelocity(bad, v));
  EXPECT_FALSE(engine.SetRigidBodyAngularVelocity(bad, 1));
  EXPECT_FALSE(engine.GetRigidBodyAngularVelocity(bad, w));
  EXPECT_FALSE(engine.SetRigidBodyPosition(bad, center));
  EXPECT_FALSE(engine.SetRigidBodyOrientation(0, 1));
  EXPECT_FALSE(engine.GetRigidBodyCenterOfMass(bad, center));
  EXPECT_FALSE(engine.AddRigidBodyForce(bad, nullptr, forceId));
  EXPECT_FALSE(engine.RemoveRigidBodyForce(bad, 0));
  EXPECT_FALSE(engine.RemoveAllRigidBodyForces(bad));
}

// Accuracy starts at 75 and is raised to at least 10. SetScale refuses 0 but takes a negative
// value. SetMaximumSimulationStep refuses -1 and keeps 0.02. The engine's static body is the one
// the global StaticBody points to.
TEST_F(PhysicsEngineTest, Settings) {
  PhysicsEngine engine;
  EXPECT_EQ(engine.GetAccuracy(), 75u);
  engine.SetAccuracy(5);
  EXPECT_EQ(engine.GetAccuracy(), 10u);
  engine.SetAccuracy(150);
  EXPECT_EQ(engine.GetAccuracy(), 150u);
  engine.SetScale(15.0f);
  engine.SetScale(0.0f);
  EXPECT_EQ(engine.GetScale(), 15.0f);
  engine.SetScale(-2.0f);
  EXPECT_EQ(engine.GetScale(), -2.0f);
  engine.SetMaximumSimulationStep(-1.0f);
  EXPECT_EQ(engine.GetMaximumSimulationStep(), 0.02f);
  EXPECT_EQ(engine.GetEpsilon(), 1e-10f);
  EXPECT_EQ(engine.GetMaximumKeptContacts(), 500);
  EXPECT_EQ(engine.GetMaximumKeptContactsPerNewContact(), 25);
  EXPECT_EQ(StaticBody, engine.GetStaticBody());
  EXPECT_TRUE(engine.GetStaticBody()->IsStaticBody());
}

// Removing B ties each joint end that named B to the static body and keeps the other end. It also
// drops every contact that names B: the A–B and B–C contacts go, and the C–world contact stays.
TEST_F(PhysicsEngineTest, RemovingABodyTiesItsJointsToTheWorldAndDropsItsContacts) {
  PhysicsEngine engine;
  const int32_t a = AddBody(engine, 1, 1, Point2D(0, 0), 0);
  const int32_t b = AddBody(engine, 1, 1, Point2D(2, 0), 0);
  const int32_t c = AddBody(engine, 1, 1, Point2D(4, 0), 0);
  SmartPointer<Joint> ab = engine.AddJoint(a, b, new ("Physics_test", __LINE__) JointFixed(0.5f));
  SmartPointer<Joint> cb = engine.AddJoint(c, b, new ("Physics_test", __LINE__) JointFixed(0.5f));
  auto contact = [] {
    return new ("Physics_test", __LINE__) Contact(Point2D(), Vector2D(0, 1), Point2D(), Point2D(), 0, 0, 0, 1);
  };
  engine.AddContact(a, b, contact());
  engine.AddContact(c, 0, contact());
  engine.AddContact(b, c, contact());
  ASSERT_TRUE(engine.RemoveRigidBody(b));
  EXPECT_EQ(ab->GetBody1(), engine.GetRigidBody(a));
  EXPECT_EQ(ab->GetBody2(), engine.GetStaticBody());
  EXPECT_EQ(cb->GetBody2(), engine.GetStaticBody());
  ASSERT_EQ(engine.GetContacts().size(), 1u);
  EXPECT_EQ(engine.GetContacts()[0]->GetBody1(), engine.GetRigidBody(c));
}

// AddJoint with no body at either end (0, and 4, which names none) returns null and adds nothing.
// By then, though, the joint's first body has already been set to the static body. A refused
// contact likewise ends with its first position at (0, 0).
TEST_F(PhysicsEngineTest, ConstraintsWithoutAnyBodyAreNotAdded) {
  PhysicsEngine engine;
  SmartPointer<Joint> joint = new ("Physics_test", __LINE__) JointFixed(0.5f);
  EXPECT_EQ(engine.AddJoint(0, 4, joint.Get()), nullptr);
  EXPECT_EQ(joint->GetBody1(), engine.GetStaticBody());
  EXPECT_TRUE(engine.GetJoints().empty());
  EXPECT_EQ(engine.AddJoint(0, 0, nullptr), nullptr);
  SmartPointer<Contact> contact =
      new ("Physics_test", __LINE__) Contact(Point2D(), Vector2D(0, 1), Point2D(5, 5), Point2D(6, 6), 0, 0, 0, 0);
  EXPECT_EQ(engine.AddContact(0, 0, contact.Get()), nullptr);
  EXPECT_EQ(contact->GetPosition1(), Point2D(0, 0));
  EXPECT_TRUE(engine.GetContacts().empty());
  // One body: tied to the world at the other end.
  const int32_t id = AddBody(engine, 1, 1, Point2D(1, 1), 0);
  SmartPointer<Contact> one =
      new ("Physics_test", __LINE__) Contact(Point2D(), Vector2D(0, 1), Point2D(5, 5), Point2D(6, 6), 0, 0, 0, 0);
  EXPECT_EQ(engine.AddContact(id, 9, one.Get()), one.Get());
  EXPECT_EQ(one->GetPosition2(), Point2D(0, 0));
  EXPECT_EQ(one->GetDisplacement1(), Point2D(-4, -4));
}

// ================================================================ pairing

namespace {

// A contact callback that adds a given list of (first id, second id).
struct NewContacts {
  // Each pair is the first and second body id of one contact to add. Add is installed as the
  // engine's contact-list callback, with this struct as its data. It adds one fresh contact per
  // pair each time the engine calls it.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  static void Add(PhysicsEngine* engine, void* data) {
    for (const auto& p : static_cast<NewContacts*>(data)->pairs)
      engine->AddContact(p.first, p.second,
                         new ("Physics_test", __LINE__)
                             Contact(Point2D(), Vector2D(0, 1), Point2D(), Point2D(), 0.0f, 0.0f, 0.0f, 1));
  }
};

// An engine of `bodies` resting bodies (no forces).
void AddResting(PhysicsEngine& engine, int bodies) {
  // Bodies 3 apart in a row at height 50, with ids from 1 and no forces, so they stay put.
  for (int i = 0; i < bodies; ++i) AddBody(engine, 1, 1, Point2D(3.0f * i, 50.0f), 0);
}

// Contacts the test adds itself before a pass. The engine holds them, and the raw pointers let a
// test find them again in the engine's list.
std::vector<Contact*> AddOld(PhysicsEngine& engine, int32_t id1, int32_t id2, int count) {
  std::vector<Contact*> added;
  for (int i = 0; i < count; ++i)
    added.push_back(engine.AddContact(
        id1, id2, new ("Physics_test", __LINE__) Contact(Point2D(), Vector2D(0, 1), Point2D(), Point2D(), 0, 0, 0, 1)));
  return added;
}

}  // namespace

class PhysicsPairing : public PhysicsTest {};

// Old contacts are kept only when their first body is the first body of a new contact. The A–B
// contact stays; C–world, which shares only the world, and B–A both go.
TEST_F(PhysicsPairing, TheWorldIsNotASharedBody) {
  PhysicsEngine engine;
  AddResting(engine, 3);
  const std::vector<Contact*> keptA = AddOld(engine, 1, 2, 1);   // shares A as first body
  const std::vector<Contact*> onlyWorld = AddOld(engine, 3, 0, 1);  // shares only the world
  const std::vector<Contact*> secondA = AddOld(engine, 2, 1, 1);  // A is second here: not compared with first
  NewContacts fresh{{{1, 0}}};
  engine.SetContactListUpdate(&NewContacts::Add);
  engine.SetContactListUpdateData(&fresh);
  engine.PostCollisionUpdate(kFrame);
  ASSERT_EQ(engine.GetContacts().size(), 2u);
  // The new contact comes first in the list, and the kept old contact follows it.
  EXPECT_EQ(engine.GetContacts()[1].Get(), keptA[0]);
}

// Of 30 old contacts on A, the first 25 in list order are kept behind the new contact. The
// remaining five are dropped and released, as their reference counts show.
TEST_F(PhysicsPairing, AtMost25KeptPerNewContact) {
  PhysicsEngine engine;
  AddResting(engine, 2);
  const std::vector<Contact*> old = AddOld(engine, 1, 2, 30);
  std::vector<SmartPointer<Contact>> watch(old.begin(), old.end());
  NewContacts fresh{{{1, 0}}};
  engine.SetContactListUpdate(&NewContacts::Add);
  engine.SetContactListUpdateData(&fresh);
  engine.PostCollisionUpdate(kFrame);
  ASSERT_EQ(engine.GetContacts().size(), 26u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(engine.GetContacts()[i + 1].Get(), old[i]);
  // The last five are released by the engine (only this test holds them).
  for (int i = 25; i < 30; ++i) EXPECT_EQ(watch[i]->GetRefCount(), 1);
}

TEST_F(PhysicsPairing, TheTotalBoundIsTestedBeforeEachNewContact) {
  // 21 new contacts on 21 bodies; before the last one 499 old contacts are
  // kept, so the last takes its full 25 and the total reaches 524. With one
  // more old contact before it, the total reaches 500 and the last keeps
  // none.
  for (int extra = 0; extra < 2; ++extra) {
    SCOPED_TRACE(extra);
    PhysicsEngine engine;
    AddResting(engine, 21);
    // Bodies 1 to 20 hold 19 × 25 + 24 = 499 old contacts, or 500 with the extra one. Body 21
    // holds 30, and its new contact comes last.
    for (int32_t id = 1; id <= 19; ++id) AddOld(engine, id, 0, 25);
    AddOld(engine, 20, 0, 24 + extra);
    AddOld(engine, 21, 0, 30);
    NewContacts fresh;
    for (int32_t id = 1; id <= 21; ++id) fresh.pairs.push_back({id, 0});
    engine.SetContactListUpdate(&NewContacts::Add);
    engine.SetContactListUpdateData(&fresh);
    engine.PostCollisionUpdate(kFrame);
    // The bound is tested once before each new contact, not once per kept contact, so the total
    // can pass 500: 499 + 25 = 524.
    EXPECT_EQ(engine.GetContacts().size(), 21u + (extra ? 500u : 524u));
  }
}

// The position pass starts from the bodies the new contacts touch and takes only the joints linked
// to them, directly or through a joint already taken. A is touched, A–B links it to B, and B–C
// then follows even though it is listed first; D–E is left out. The velocity pass in Update takes
// the contact and all three active joints.
TEST_F(PhysicsPairing, ThePositionPassTakesOnlyJointsLinkedToTouchedBodies) {
  PhysicsEngine engine;
  AddResting(engine, 5);  // ids 1..5: A B C D E
  auto fixed = [] { return new ("Physics_test", __LINE__) JointFixed(0.5f); };
  Joint* bc = engine.AddJoint(2, 3, fixed());  // listed first: reached only after B is touched
  Joint* ab = engine.AddJoint(1, 2, fixed());
  Joint* de = engine.AddJoint(4, 5, fixed());
  NewContacts fresh{{{1, 0}}};
  engine.SetContactListUpdate(&NewContacts::Add);
  engine.SetContactListUpdateData(&fresh);
  engine.PostCollisionUpdate(kFrame);
  const auto& position = engine.GetConstraints();
  ASSERT_EQ(position.size(), 3u);
  // The contact leads the list, followed by the joints in the order they were reached.
  EXPECT_EQ(position[0].Get(), engine.GetContacts()[0].Get());
  EXPECT_EQ(position[1].Get(), ab);
  EXPECT_EQ(position[2].Get(), bc);
  engine.Update(kFrame);
  const auto& velocity = engine.GetConstraints();
  ASSERT_EQ(velocity.size(), 4u);
  EXPECT_EQ(velocity[2].Get(), de);
  // An inactive joint takes part in neither pass.
  de->SetActive(false);
  engine.Update(kFrame);
  // Three remain: the contact and the two joints still active.
  EXPECT_EQ(engine.GetConstraints().size(), 3u);
}

// ================================================================= solver

namespace {

// A solver with two bodies wired as the engine does: row records, slots.
struct SolverBench {
  ConstraintSolver solver;
  std::vector<SmartPointer<RigidBody>> bodies;

  // Sizes the solver for the given rows and for these bodies, then points each body at its
  // accumulator inside the solver, where solving writes what it adds for that body.
  void Begin(uint32_t rows) {
    solver.Begin(rows, static_cast<uint32_t>(bodies.size()));
    for (std::size_t k = 0; k < bodies.size(); ++k) bodies[k]->SetConstraintSlot(solver.GetBodyAccumulator(k));
  }
  // Fills row i with its two bodies by bench index and a six-entry Jacobian. The entries are x, y
  // and angle for the first body, then the same for the second, as the nail's angle row shows with
  // +1 at entry 2 and -1 at entry 5. The row also gets its bias and the bounds of its multiplier.
  void Row(uint32_t i, int32_t first, int32_t second, const float j[6], float bias, float lower, float upper) {
    ConstraintRowInfo& info = solver.GetRowInfo(i);
    info.body1 = bodies[static_cast<std::size_t>(first)];
    info.body2 = bodies[static_cast<std::size_t>(second)];
    ConstraintRows r = solver.GetRows(i, 1);
    for (int k = 0; k < 6; ++k) r.jacobian->j[k] = j[k];
    *r.bias = bias;
    *r.lower = lower;
    *r.upper = upper;
  }
  // Clears each body's pointer into the solver's accumulators before the bench goes, so no body is
  // left pointing into freed storage.
  ~SolverBench() {
    for (auto& b : bodies) b->SetConstraintSlot(nullptr);
  }
};

}  // namespace

class PhysicsSolverTest : public PhysicsTest {};

TEST_F(PhysicsSolverTest, OneUnboundedRowReachesItsTargetInOneSweep) {
  SimulationStep = 0.02f;
  SimulationInverseStep = 50.0f;
  SolverBench s;
  // Inverse masses are 0.5 and 0, so only the first body's accumulator changes, by λ × 0.5 = 100.
  s.bodies = {NewBody(2.0f, 0.5f), NewBody(0.0f, 0.0f)};
  s.bodies[0]->SetVelocity(Vector2D(1.0f, 0.0f));
  s.solver.SetIterations(1);
  s.Begin(1);
  const float j[6] = {1, 0, 0, -1, 0, 0};
  s.Row(0, 0, 1, j, 3.0f, -FLT_MAX, FLT_MAX);
  s.solver.Solve();
  // rhs = 50 × 3 − 50 × 1 = 100; J·B = 0.5: λ = 200 and the velocity after
  // the step is 1 + 0.02 × 100 = 3, the bias.
  EXPECT_FLOAT_EQ(s.solver.GetMultiplier(0), 200.0f);
  EXPECT_FLOAT_EQ(s.solver.GetBodyAccumulator(0)[0], 100.0f);
  EXPECT_EQ(s.solver.GetBodyAccumulator(1)[0], 0.0f);
}

// A friction row names its normal row and a coefficient. The solver resets its bounds to ± the
// coefficient times the normal multiplier, and a tangent bias of 100 drives it to the upper bound.
// A separating normal bias leaves the normal multiplier at 0, so the friction bounds are 0 as
// well.
TEST_F(PhysicsSolverTest, FrictionBoundsFollowTheNormalMultiplier) {
  SimulationStep = 0.02f;
  SimulationInverseStep = 50.0f;
  struct Case {
    const char* name;
    float normalBias;  // > 0 pushes; < 0 would pull, which the bound 0 refuses
    float coefficient;
  } cases[] = {{"pushing", 4.0f, 0.5f}, {"pushing, stiff friction", 4.0f, 2.0f}, {"separating", -4.0f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverBench s;
    s.bodies = {NewBody(1.0f, 0.0f), NewBody(0.0f, 0.0f)};
    s.solver.SetIterations(30);
    s.Begin(2);
    const float normal[6] = {0, 1, 0, 0, -1, 0};
    const float tangent[6] = {1, 0, 0, -1, 0, 0};
    s.Row(0, 0, 1, normal, c.normalBias, 0.0f, FLT_MAX);
    s.Row(1, 0, 1, tangent, 100.0f, -c.coefficient, c.coefficient);  // asks for far more than friction gives
    s.solver.GetRowInfo(1).frictionRow = 0;
    s.solver.GetRowInfo(1).frictionCoefficient = c.coefficient;
    s.solver.Solve();
    const float normalLambda = s.solver.GetMultiplier(0);
    EXPECT_GE(normalLambda, 0.0f);
    EXPECT_FLOAT_EQ(s.solver.GetMultiplier(1), c.coefficient * normalLambda);
    EXPECT_FLOAT_EQ(s.solver.GetUpperBound(1), c.coefficient * normalLambda);
    EXPECT_FLOAT_EQ(s.solver.GetLowerBound(1), -c.coefficient * normalLambda);
    if (c.normalBias < 0) {
      EXPECT_EQ(normalLambda, 0.0f);
    }
  }
}

// With two immovable bodies the row moves nothing, so each multiplier stays at rest. That rest
// value is 0 when the bounds allow it, or otherwise the nearer bound: 1 for bounds from 1 to 2.
TEST_F(PhysicsSolverTest, ImmovableBodiesLeaveTheMultiplierAtRest) {
  SimulationInverseStep = 50.0f;
  SolverBench s;
  s.bodies = {NewBody(0.0f, 0.0f), NewBody(0.0f, 0.0f)};
  s.Begin(2);
  const float j[6] = {1, 0, 1, -1, 0, -1};
  s.Row(0, 0, 1, j, 5.0f, -FLT_MAX, FLT_MAX);
  s.Row(1, 0, 1, j, 5.0f, 1.0f, 2.0f);  // 0 outside the bounds: pushed to the nearest
  s.solver.Solve();
  EXPECT_EQ(s.solver.GetMultiplier(0), 0.0f);
  EXPECT_EQ(s.solver.GetMultiplier(1), 1.0f);
  EXPECT_EQ(s.solver.GetBodyAccumulator(0)[0], 0.0f);
}

// Begin keeps the multipliers of rows past the current count as long as the capacity suffices, and
// it clears the body accumulators. Asking for 3 rows past a capacity of 2 grows the arrays to
// exactly 3 and zeroes them.
TEST_F(PhysicsSolverTest, BeginKeepsMultipliersUntilItMustGrow) {
  SimulationInverseStep = 50.0f;
  SolverBench s;
  s.bodies = {NewBody(1.0f, 1.0f), NewBody(0.0f, 0.0f)};
  s.solver.Begin(2, 2);
  s.Begin(2);
  const float j[6] = {1, 0, 0, -1, 0, 0};
  s.Row(0, 0, 1, j, 1.0f, -FLT_MAX, FLT_MAX);
  s.Row(1, 0, 1, j, 2.0f, -FLT_MAX, FLT_MAX);
  s.solver.Solve();
  const float kept = s.solver.GetMultiplier(1);
  EXPECT_NE(kept, 0.0f);
  s.Begin(1);
  EXPECT_EQ(s.solver.GetMultiplier(1), kept);
  EXPECT_EQ(s.solver.GetBodyAccumulator(0)[0], 0.0f);
  s.solver.Solve();  // one row: row 1 untouched
  EXPECT_EQ(s.solver.GetMultiplier(1), kept);
  s.Begin(3);
  EXPECT_EQ(s.solver.GetRowCapacity(), 3u);
  EXPECT_EQ(s.solver.GetMultiplier(1), 0.0f);
  // A pass with no rows solves nothing.
  s.Begin(0);
  s.solver.Solve();
  EXPECT_EQ(s.solver.GetBodyAccumulator(0)[0], 0.0f);
}

// ================================================================= joints

class PhysicsJoints : public PhysicsTest {};

// The nail gets an angle row when B's rotation lies outside ± range, with 370 degrees counting as
// 10; with range 0 it gets one even at rotation 0. The bias is inverse step × error reduction ×
// excess in radians, e.g. 50 × 0.5 × 10 × 0.017453292 ≈ 4.36. Above the range the bounds run from
// 0 to +∞, below it from -∞ to 0.
TEST_F(PhysicsJoints, NailAngleRowTable) {
  SimulationStep = 0.02f;
  SimulationInverseStep = 50.0f;
  struct Case {
    float range, rotation;
    int32_t rows;
    float excess;  // of the angle row, when there is one
    float lower, upper;
  } cases[] = {
      {0.0f, 0.0f, 3, 0.0f, -FLT_MAX, 0.0f},   {30.0f, 10.0f, 2, 0, 0, 0},
      {30.0f, 40.0f, 3, 10.0f, 0.0f, FLT_MAX}, {30.0f, -40.0f, 3, -10.0f, -FLT_MAX, 0.0f},
      {30.0f, 370.0f, 2, 0, 0, 0},             {5.0f, 370.0f, 3, 5.0f, 0.0f, FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << ", rotation " << c.rotation);
    PhysicsEngine engine;
    const int32_t a = AddBody(engine, 1, 1, Point2D(0, 0), 0);
    const int32_t b = AddBody(engine, 1, 1, Point2D(1, 0), 0);
    Joint* nail = engine.AddJoint(
        a, b,
        new ("Physics_test", __LINE__) JointNail(Point2D(0.5f, 0), Point2D(0.5f, 0), Vector2D(1, 0), 0, 0, c.range, 0.5f));
    engine.GetRigidBody(b)->SetOrientation(c.rotation);
    nail->CountRows();
    EXPECT_EQ(nail->GetRowCount(), c.rows);
    ConstraintSolver solver;
    // Three rows are reserved even for the two-row cases, so row 2 can be read either way.
    solver.Begin(3, 0);
    nail->SetRows(solver.GetRows(0, nail->GetRowCount()));
    nail->BuildRows();
    if (c.rows == 3) {
      EXPECT_NEAR(solver.GetBias(2), 50.0f * 0.5f * c.excess * 0.017453292f, 1e-3f);
      EXPECT_EQ(solver.GetLowerBound(2), c.lower);
      EXPECT_EQ(solver.GetUpperBound(2), c.upper);
      EXPECT_EQ(solver.GetJacobian(2).j[2], 1.0f);
      EXPECT_EQ(solver.GetJacobian(2).j[5], -1.0f);
    } else {
      EXPECT_EQ(solver.GetJacobian(2).j[2], 0.0f);  // never written
    }
  }
}

// With step 0.02, the argument 100 gives hk = 0.02 × 100 = 2, and the next argument, 10, brings
// the divisor to 12. The first row's bias is therefore 50 × 2/12 and its Cfm 1/12. The second row
// has Cfm 0, and the first row is unbounded below.
TEST_F(PhysicsJoints, SpringFactorAndSoftness) {
  SimulationStep = 0.02f;
  SimulationInverseStep = 50.0f;
  PhysicsEngine engine;
  const int32_t a = AddBody(engine, 1, 1, Point2D(0, 0), 0);
  const int32_t b = AddBody(engine, 1, 1, Point2D(5, 0), 0);
  // Anchors one unit apart along the direction.
  Joint* spring = engine.AddJoint(
      a, b, new ("Physics_test", __LINE__) JointSpring(Point2D(0, 0), Point2D(1, 0), Vector2D(1, 0), 100, 10, 180, 0.5f));
  spring->CountRows();
  ASSERT_EQ(spring->GetRowCount(), 2);
  ConstraintSolver solver;
  solver.Begin(2, 0);
  spring->SetRows(solver.GetRows(0, 2));
  spring->BuildRows();
  EXPECT_FLOAT_EQ(solver.GetBias(0), 50.0f * 2.0f / 12.0f);  // hk = 2
  EXPECT_FLOAT_EQ(solver.GetCfm(0), 1.0f / 12.0f);
  EXPECT_EQ(solver.GetCfm(1), 0.0f);
  EXPECT_EQ(solver.GetLowerBound(0), -FLT_MAX);
}

// Error reduction is clamped to the range 0 to 1. A fixed joint has 3 base rows and type 5. A
// contact has type 7 and its limit flag set. Default-made sliders and contacts claim no base rows.
TEST_F(PhysicsJoints, ConstructionDefaults) {
  EXPECT_EQ(JointFixed(1.5f).GetErrorReduction(), 1.0f);
  EXPECT_EQ(JointFixed(-1.0f).GetErrorReduction(), 0.0f);
  EXPECT_EQ(JointFixed(0.3f).GetBaseRows(), 3);
  EXPECT_EQ(JointFixed(0.3f).GetType(), 5);
  EXPECT_EQ(JointSlider().GetBaseRows(), 0);
  JointNail nail;
  nail.SetActive(false);
  EXPECT_FALSE(nail.IsLimit());
  Contact contact(Point2D(), Vector2D(0, 1), Point2D(), Point2D(), 0, 0, 0, 1);
  EXPECT_EQ(contact.GetType(), 7);
  EXPECT_TRUE(contact.GetLimitFlag());
  EXPECT_EQ(Contact().GetBaseRows(), 0);
}

TEST_F(PhysicsJoints, AJointNeverWritesPastTheRowsItWasGiven) {
  // A default-made nail claims no base rows, yet its angle range 0 asks for
  // the angle row: it gets one row and must not write its other two.
  SimulationInverseStep = 50.0f;
  PhysicsEngine engine;
  const int32_t a = AddBody(engine, 1, 1, Point2D(0, 0), 0);
  const int32_t b = AddBody(engine, 1, 1, Point2D(1, 0), 0);
  // The motor has one row and the default nail one, its angle row; the slider has none.
  engine.AddJoint(a, b, new ("Physics_test", __LINE__) JointAngularMotor(10.0f, 1.0f));
  engine.AddJoint(a, b, new ("Physics_test", __LINE__) JointNail());
  engine.AddJoint(a, b, new ("Physics_test", __LINE__) JointSlider());  // no rows at all
  // The first pass sizes the solver's arrays to exactly these two rows: a
  // third row written would land past them (caught under AddressSanitizer).
  engine.Update(kFrame);
  // The solver's arrays hold exactly the two rows, so a third write would land past them.
  EXPECT_EQ(engine.GetSolver().GetRowsUsed(), 2u);
  EXPECT_EQ(engine.GetSolver().GetRowCapacity(), 2u);
  const JacobianRow& motor = engine.GetSolver().GetJacobian(0);  // scaled by Solve, still the motor's
  // The motor row acts on angles only: no x entry, a positive angle entry for the first body and a
  // negative one for the second.
  EXPECT_EQ(motor.j[0], 0.0f);
  EXPECT_GT(motor.j[2], 0.0f);
  EXPECT_LT(motor.j[5], 0.0f);
  // Three more full frames run with the arrays at that size.
  for (int i = 0; i < 3; ++i) StepFrame(engine);
}

namespace {

float Distance(const Point2D& a, const Point2D& b) { return (a - b).Length(); }

// The world point of a joint's local anchor on a body.
Point2D Anchor(const RigidBody* body, const Point2D& local) { return Math::TransformPoint2D(body->GetMatrix(), local); }

}  // namespace

// Each case builds a scene, steps its frames and tracks the worst error after any frame. A
// positive tolerance bounds that worst value; a negative one checks only the last value. moved
// must hold at some frame, so a scene that never stirs fails.
TEST_F(PhysicsJoints, EachJointHoldsItsConstraintOverManySteps) {
  struct Case {
    const char* name;
    // Builds the scene and returns the error measure, read after each frame.
    std::function<std::function<float()>(PhysicsEngine&)> build;
    float tolerance;
    // Something must move at some point, or the test proves nothing.
    std::function<bool(PhysicsEngine&)> moved;
    int frames = 600;
  };
  const Case cases[] = {
      {"a nail keeps its anchor",
       [](PhysicsEngine& e) -> std::function<float()> {
         // The body hangs from the world point (0, 5) by its local anchor. The first anchor
         // belongs to the world, so its local point is already a world point, and the error is how
         // far the body's anchor strays from it.
         const int32_t id = AddBody(e, 1, 1, Point2D(3, 5), 0);
         AddGravity(e, id);
         auto* nail = static_cast<JointNail*>(e.AddJoint(
             0, id,
             new ("Physics_test", __LINE__) JointNail(Point2D(0, 5), Point2D(0, 5), Vector2D(1, 0), 0, 0, 180, 0.2f)));
         return [&e = e, nail, id] {
           return Distance(Anchor(e.GetRigidBody(id), nail->GetLocalAnchor2()), nail->GetLocalAnchor1());
         };
       },
       0.05f, [](PhysicsEngine& e) { return e.GetRigidBody(1)->GetPosition().y < 3.0f; }},
      {"a hinge keeps its pivot",
       [](PhysicsEngine& e) -> std::function<float()> {
         // A two-link pendulum: A is nailed to the world at (0, 5) and B is hinged to A at (1, 3),
         // with integrator kinds 1 and 2.
         const int32_t a = AddBody(e, 1, 1, Point2D(0, 3), 1);
         const int32_t b = AddBody(e, 1, 1, Point2D(2, 3), 2);
         AddGravity(e, a);
         AddGravity(e, b);
         e.AddJoint(0, a,
                    new ("Physics_test", __LINE__) JointNail(Point2D(0, 5), Point2D(0, 5), Vector2D(1, 0), 0, 0, 180, 0.2f));
         auto* hinge = static_cast<JointNail*>(e.AddJoint(
             a, b,
             new ("Physics_test", __LINE__) JointHinge(Point2D(1, 3), Point2D(1, 3), Vector2D(1, 0), 0, 0, 180, 0.2f)));
         return [&e = e, hinge, a, b] {
           return Distance(Anchor(e.GetRigidBody(a), hinge->GetLocalAnchor1()),
                           Anchor(e.GetRigidBody(b), hinge->GetLocalAnchor2()));
         };
       },
       0.05f, [](PhysicsEngine& e) { return std::fabs(e.GetRigidBody(2)->GetOrientation()) > 5.0f; }},
      {"a spring settles at its rest length",
       [](PhysicsEngine& e) -> std::function<float()> {
         // The body's point 5 above its centre hangs on (0, 10): at rest the
         // centre is 5 below the anchor. It starts 2 lower, moving down.
         const int32_t id = AddBody(e, 1, 1, Point2D(0, 3), 0);
         e.SetRigidBodyVelocity(id, Vector2D(0, -3));
         e.AddJoint(0, id,
                    new ("Physics_test", __LINE__)
                        JointSpring(Point2D(0, 10), Point2D(0, 8), Vector2D(0, 1), 30, 3, 180, 0.2f));
         // The error is how far the centre's distance from the anchor (0, 10) is from 5.
         return [&e = e, id] { return std::fabs(Distance(e.GetRigidBody(id)->GetCenterOfMass(), Point2D(0, 10)) - 5.0f); };
       },
       -1.0f,  // checked at the end only: a spring stretches on its way
       [](PhysicsEngine&) { return true; }},
      {"a slider keeps its axis",
       [](PhysicsEngine& e) -> std::function<float()> {
         const int32_t id = AddBody(e, 1, 1, Point2D(0, 0), 0);
         AddGravity(e, id);
         // A slider along (1, 1). The error adds the distance from the line y = x, |x − y| / √2,
         // to any rotation in radians.
         e.AddJoint(0, id, new ("Physics_test", __LINE__) JointSlider(Vector2D(1, 1), 0.2f));
         return [&e = e, id] {
           const RigidBody* b = e.GetRigidBody(id);
           const float across = std::fabs(b->GetPosition().x - b->GetPosition().y) / std::sqrt(2.0f);
           return across + std::fabs(b->GetOrientationRadians());
         };
       },
       // 5 s of free slide: 60 units down the slope.
       0.05f, [](PhysicsEngine& e) { return e.GetRigidBody(1)->GetPosition().y < -5.0f; }, 300},
      {"a fixed joint keeps its pose",
       [](PhysicsEngine& e) -> std::function<float()> {
         const int32_t a = AddBody(e, 1, 1, Point2D(2, 5), 0);
         // B starts at (1, -1) from A and turned 30 degrees, and the fixed joint must keep both.
         // The angle error is weighted by 0.01 per degree.
         const int32_t b = AddBody(e, 1, 1, Point2D(3, 4), 0, 30.0f);
         AddGravity(e, a);
         AddGravity(e, b);
         e.AddJoint(0, a,
                    new ("Physics_test", __LINE__) JointNail(Point2D(0, 5), Point2D(0, 5), Vector2D(1, 0), 0, 0, 180, 0.2f));
         e.AddJoint(a, b, new ("Physics_test", __LINE__) JointFixed(0.3f));
         return [&e = e, a, b] {
           const RigidBody* ba = e.GetRigidBody(a);
           const RigidBody* bb = e.GetRigidBody(b);
           const Point2D local = Math::TransformPoint2D(ba->GetInverseMatrix(), bb->GetPosition());
           return Distance(local, Point2D(1, -1)) + std::fabs(bb->GetOrientation() - ba->GetOrientation() - 30.0f) * 0.01f;
         };
       },
       0.05f, [](PhysicsEngine& e) { return std::fabs(e.GetRigidBody(1)->GetOrientation()) > 10.0f; }},
      {"a motor keeps its speed",
       [](PhysicsEngine& e) -> std::function<float()> {
         // A motor against the world at 90 degrees per second. The error is the difference from
         // 90, and the body must turn past 800 degrees at some frame.
         const int32_t id = AddBody(e, 1, 2, Point2D(0, 0), 2);
         e.AddJoint(id, 0, new ("Physics_test", __LINE__) JointAngularMotor(90.0f, 1000.0f));
         return [&e = e, id] { return std::fabs(e.GetRigidBody(id)->GetAngularVelocity() - 90.0f); };
       },
       0.01f, [](PhysicsEngine& e) { return e.GetRigidBody(1)->GetOrientation() > 800.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsEngine engine;
    // 150 sweeps per pass for every case.
    engine.SetAccuracy(150);
    const std::function<float()> error = c.build(engine);
    float worst = 0.0f;
    bool moved = false;
    for (int frame = 0; frame < c.frames; ++frame) {
      StepFrame(engine);
      worst = std::max(worst, error());
      moved = moved || c.moved(engine);
    }
    if (c.tolerance > 0.0f)
      EXPECT_LT(worst, c.tolerance);
    else
      EXPECT_LT(error(), 0.05f);
    EXPECT_TRUE(moved);
  }
}

// ================================================================ contact

class PhysicsContact : public PhysicsTest {};

// The normal is made unit length, so (0, 2) becomes (0, 1), and the tangent is the normal turned a
// quarter turn, (-ny, nx). A normal as short as (0.0001, 0.0002) is kept exactly as given.
TEST_F(PhysicsContact, NormalAndTangent) {
  Contact c(Point2D(), Vector2D(0, 2), Point2D(), Point2D(), 0, 0, 0, 1);
  EXPECT_EQ(c.GetNormal(), Vector2D(0, 1));
  EXPECT_EQ(c.GetTangent(), Vector2D(-1, 0));
  Contact tiny(Point2D(), Vector2D(0.0001f, 0.0002f), Point2D(), Point2D(), 0, 0, 0, 1);
  EXPECT_EQ(tiny.GetNormal(), Vector2D(0.0001f, 0.0002f));
}

// The velocity row asks for -0.3 times the approach speed: -0.3 × -10 = 3 and -0.3 × 5 = -1.5. Its
// lower bound of 0 lets it only push. Row 1 is the friction row, tied to row 0.
TEST_F(PhysicsContact, VelocityPassAsksForRestitution) {
  SimulationInverseStep = 50.0f;
  struct Case {
    float approach;  // velocity along the normal of the first body
    float bias;
  } cases[] = {{-10.0f, 3.0f}, {5.0f, -1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.approach);
    PhysicsEngine engine;
    const int32_t id = AddBody(engine, 1, 1, Point2D(0, 1), 0);
    engine.SetRigidBodyVelocity(id, Vector2D(0, c.approach));
    Contact* contact = engine.AddContact(
        id, 0, new ("Physics_test", __LINE__) Contact(Point2D(0, 0.5f), Vector2D(0, 1), Point2D(0, 1), Point2D(), 0, 0.3f, 0.5f, 0));
    ConstraintSolver solver;
    solver.Begin(2, 0);
    contact->SetRows(solver.GetRows(0, 2));
    contact->BuildRows();
    EXPECT_FLOAT_EQ(solver.GetBias(0), c.bias);
    EXPECT_EQ(solver.GetBias(1), 0.0f);
    EXPECT_EQ(solver.GetLowerBound(0), 0.0f);
    EXPECT_EQ(solver.GetRowInfo(1).frictionRow, 0);
    // Through the engine: a separating contact cannot pull (λ stays 0).
    engine.Update(0.02f);
    // Moving apart at 5, the bound 0 keeps the multiplier at 0 and the velocity at 5. Approaching
    // at -10, the body leaves at about 3.
    if (c.approach > 0) {
      EXPECT_EQ(engine.GetSolver().GetMultiplier(0), 0.0f);
      EXPECT_EQ(engine.GetRigidBody(id)->GetVelocity().y, c.approach);
    } else {
      EXPECT_NEAR(engine.GetRigidBody(id)->GetVelocity().y, c.bias, 1e-3f);
    }
  }
  // A negative friction coefficient bounds by its magnitude.
  PhysicsEngine engine;
  const int32_t id = AddBody(engine, 1, 1, Point2D(0, 1), 0);
  Contact* contact = engine.AddContact(
      id, 0, new ("Physics_test", __LINE__) Contact(Point2D(), Vector2D(0, 1), Point2D(0, 1), Point2D(), 0, 0, -0.5f, 0));
  ConstraintSolver solver;
  solver.Begin(2, 0);
  contact->SetRows(solver.GetRows(0, 2));
  contact->BuildRows();
  EXPECT_EQ(solver.GetRowInfo(1).frictionCoefficient, 0.5f);
}

// The position pass moves the body out by the contact's 2.0 along the normal (0, 1) and leaves x
// and the velocities alone. Afterwards Joint::PositionPass is false again.
TEST_F(PhysicsContact, PositionPassRemovesOnePenetration) {
  PhysicsEngine engine;
  const int32_t id = AddBody(engine, 1, 0, Point2D(0, 0), 0);
  engine.SetRigidBodyVelocity(id, Vector2D(0.5f, -1.0f));
  struct Data {
    int32_t id;
  } data{id};
  engine.SetContactListUpdate([](PhysicsEngine* e, void* d) {
    e->AddContact(static_cast<Data*>(d)->id, 0,
                  new ("Physics_test", __LINE__)
                      Contact(Point2D(0, -0.5f), Vector2D(0, 1), Point2D(0, 0), Point2D(), 2.0f, 0.3f, 0.5f, 0));
  });
  engine.SetContactListUpdateData(&data);
  engine.PostCollisionUpdate(0.02f);
  const RigidBody* body = engine.GetRigidBody(id);
  EXPECT_NEAR(body->GetPosition().y, 2.0f, 1e-4f);
  EXPECT_NEAR(body->GetPosition().x, 0.0f, 1e-6f);
  EXPECT_EQ(body->GetVelocity(), Vector2D(0.5f, -1.0f));  // velocities untouched
  EXPECT_FALSE(Joint::PositionPass);
}

// The depths fit each body's point being its current position plus (contact point − its position
// when the contact was made). In the first case the second point is (0, 0.5) − (0, −0.2) = (0,
// 0.7), which is 0.2 above the first point (0, 0.5) along the normal. Moving the second body down
// by 1 puts its point below, and a negative depth reads as 0. From (−1, −0.1) the point is (1,
// 0.6), 0.1 above, or 0.1 below after the move.
TEST_F(PhysicsContact, RefreshedPenetration) {
  struct Case {
    const char* name;
    Point2D position2;     // where the second body was when the contact was made
    Vector2D moveSecond;   // then the second body moves by this
    float want;
  } cases[] = {
      {"apart along the normal", Point2D(0, -0.2f), Vector2D(0, 0), 0.2f},
      {"points crossed", Point2D(0, -0.2f), Vector2D(0, -1), 0.0f},
      {"same side, negative depth", Point2D(-1, -0.1f), Vector2D(0, -0.2f), 0.0f},
      {"same side, positive depth", Point2D(-1, -0.1f), Vector2D(0, 0), 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsEngine engine;
    const int32_t a = AddBody(engine, 1, 1, Point2D(0, 1), 0);
    const int32_t b = AddBody(engine, 1, 1, Point2D(0, 0), 0);
    Contact* contact = engine.AddContact(
        a, b, new ("Physics_test", __LINE__) Contact(Point2D(0, 0.5f), Vector2D(0, 1), Point2D(0, 1), c.position2, 0, 0, 0, 1));
    ConstraintSolver solver;
    solver.Begin(2, 0);
    contact->SetRows(solver.GetRows(0, 2));
    contact->BuildRows();
    engine.SetRigidBodyPosition(b, Point2D(0, 0) + c.moveSecond);
    EXPECT_NEAR(contact->RefreshPenetration(), c.want, 1e-5f);
  }
}

// =============================================================== snapshot

// Two rows of the benchmark's pile through the collision engine, while the
// upper row lands: every contact a box records against another box has a
// normal that leaves the other box through the side it touched, so
// contacts push boxes apart, never into each other.
TEST_F(PhysicsContact, BoxesOfThePileSceneMeetAlongOutwardNormals) {
  // Two rows of boxes at 10 solver iterations, stepped for 20 frames of 1/60 s.
  WorldScenes::BoxPile pile(2);
  pile.physics->SetAccuracy(10);
  int checked = 0;
  for (int frame = 0; frame < 20; ++frame) {
    pile.Step(1.0f / 60.0f);
    for (const auto& owner : pile.owners) {
      const Collision2D::CollisionResults* results = pile.collision.GetCollisionResults(owner->GetCollisionId());
      ASSERT_NE(results, nullptr);
      for (int32_t g = 0; g < results->currentGeometriesNumber; ++g) {
        const Collision2D::DGEO_C& met = results->geometries[static_cast<std::size_t>(g)];
        const auto* other = static_cast<const WorldScenes::Owner*>(met.otherUserData);
        ASSERT_NE(other, nullptr);
        for (int32_t s = 0; s < met.currentLineSegmentsNumber; ++s) {
          const Collision2D::LNS_C& side = met.lineSegments[static_cast<std::size_t>(s)];
          // At most four points are read from each segment record, as its arrays hold.
          for (int32_t k = 0; k < side.numberOfIntersectedPoints && k < 4; ++k, ++checked) {
            // The vector from the other box's position to the contact point; the normal must point
            // the same way, which means a positive dot product.
            const Vector2D out = side.contactPoint[k] - other->GetPosition();
            EXPECT_GT(side.normal[k].x * out.x + side.normal[k].y * out.y, 0.0f) << "frame " << frame;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 200);  // the upper row landed
}

class PhysicsSnapshot : public PhysicsTest {};

// Two engines built and stepped alike must hash alike after every frame. Contacts must appear at
// some frame, so the contact path is covered.
TEST_F(PhysicsSnapshot, SameInputsGiveTheSameBits) {
  SmartPointer<PhysicsEngine> a = NewEngine();
  SmartPointer<PhysicsEngine> b = NewEngine();
  PhysicsScenes::BuildMixedScene(*a);
  PhysicsScenes::BuildMixedScene(*b);
  bool touched = false;
  for (int frame = 0; frame < 300; ++frame) {
    StepFrame(*a);
    StepFrame(*b);
    ASSERT_EQ(HashTransforms(*a), HashTransforms(*b)) << "frame " << frame;
    touched = touched || !a->GetContacts().empty();
  }
  EXPECT_TRUE(touched);
}

// FNV-1a, carried on from `h`, over one frame of a world: the bodies (as
// HashTransforms), each body's collision records in table order, and the
// physics contacts. Bodies and owners are named by their table index, so
// the hash does not depend on where anything lies in memory.
uint64_t HashWorldFrame(const WorldScenes::World& world, uint64_t h) {
  // The FNV-1a step per byte: xor the byte in, then multiply by the 64-bit FNV prime. Because raw
  // bytes are mixed, floats count bit for bit.
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  // Every count and id is widened to 64 bits first, so the width of its field in the record does
  // not change the hash.
  auto mixInt = [&mix](int64_t v) { mix(&v, sizeof v); };
  auto mixFloats = [&mix](std::initializer_list<float> values) {
    for (float v : values) mix(&v, sizeof v);
  };
  const uint64_t bodies = HashTransforms(*world.physics);
  mix(&bodies, sizeof bodies);

  std::map<const void*, int64_t> ownerIndex;
  // Owners map to their index in world.owners, and a partner that is not found, such as a null
  // one, mixes as -1.
  for (std::size_t i = 0; i < world.owners.size(); ++i) ownerIndex[world.owners[i].Get()] = static_cast<int64_t>(i);
  auto ownerOf = [&ownerIndex](const void* data) {
    const auto found = ownerIndex.find(data);
    return found == ownerIndex.end() ? int64_t{-1} : found->second;
  };
  auto mixShape = [&](const Collision2D::ShapeContact_C& record) {
    mixInt(record.id);
    mixFloats({record.contactPosition.x, record.contactPosition.y, record.contactOrientation,
               record.penetrationDistance});
    mixInt(ownerOf(record.otherUserData));
    mixInt(record.numberOfIntersectedPoints);
    mixInt(record.userId);
    for (int32_t k = 0; k < record.numberOfIntersectedPoints && k < 4; ++k) {
      mixFloats({record.contactPoint[k].x, record.contactPoint[k].y, record.normal[k].x, record.normal[k].y});
      mixInt(record.myCircleUserId[k]);
      mixInt(record.myLineSegmentUserId[k]);
    }
  };
  for (const auto& owner : world.owners) {
    const Collision2D::CollisionResults* results = world.collision.GetCollisionResults(owner->GetCollisionId());
    // An owner with no results mixes -1, so it hashes differently from an owner with zero records.
    if (!results) {
      mixInt(-1);
      continue;
    }
    mixInt(results->currentGeometriesNumber);
    for (int32_t g = 0; g < results->currentGeometriesNumber; ++g) {
      const Collision2D::DGEO_C& record = results->geometries[static_cast<std::size_t>(g)];
      mixInt(record.id);
      mixInt(ownerOf(record.otherUserData));
      mixFloats({record.contactPosition.x, record.contactPosition.y, record.contactOrientation,
                 record.penetrationDistance});
      mixInt(record.currentLineSegmentsNumber);
      for (int32_t s = 0; s < record.currentLineSegmentsNumber; ++s)
        mixShape(record.lineSegments[static_cast<std::size_t>(s)]);
      mixInt(record.currentCirclesNumber);
      for (int32_t s = 0; s < record.currentCirclesNumber; ++s) mixShape(record.circles[static_cast<std::size_t>(s)]);
    }
    mixInt(results->currentLineSegmentsNumber);
    for (int32_t s = 0; s < results->currentLineSegmentsNumber; ++s)
      mixShape(results->lineSegments[static_cast<std::size_t>(s)]);
    mixInt(results->currentCirclesNumber);
    for (int32_t s = 0; s < results->currentCirclesNumber; ++s) mixShape(results->circles[static_cast<std::size_t>(s)]);
  }

  std::map<const RigidBody*, int64_t> bodyIndex;
  const auto& table = world.physics->GetRigidBodies();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i]) bodyIndex[table[i].Get()] = static_cast<int64_t>(i);
  auto bodyOf = [&bodyIndex](const RigidBody* body) {
    const auto found = bodyIndex.find(body);
    return found == bodyIndex.end() ? int64_t{-1} : found->second;
  };
  // The count goes in first, so lists of different lengths are kept apart even when their entries
  // mix the same way.
  mixInt(static_cast<int64_t>(world.physics->GetContacts().size()));
  for (const auto& contact : world.physics->GetContacts()) {
    mixInt(bodyOf(contact->GetBody1()));
    mixInt(bodyOf(contact->GetBody2()));
    mixInt(contact->GetKind());
    mixFloats({contact->GetContactPoint().x, contact->GetContactPoint().y, contact->GetNormal().x,
               contact->GetNormal().y, contact->GetPosition1().x, contact->GetPosition1().y,
               contact->GetPosition2().x, contact->GetPosition2().y, contact->GetPenetration(),
               contact->GetRestitution(), contact->GetFriction()});
  }
  return h;
}

// The physics of known scenes, bit for bit: the final hash of every body's
// pose, motion and matrices after a number of frames, as this engine has
// always computed them. Any change to the order of a floating-point
// operation anywhere in a pass shows here.
TEST_F(PhysicsSnapshot, KnownScenesKeepTheirBits) {
  // The pile object outlives the loop, because its builder lambdas capture it by reference.
  PhysicsScenes::Pile pile;
  struct Case {
    const char* name;
    std::function<void(PhysicsEngine&)> build;
    uint32_t iterations;
    bool warmStart;
    int frames;
    uint64_t hash;
  };
  const std::function<void(PhysicsEngine&)> mixed = [](PhysicsEngine& e) { PhysicsScenes::BuildMixedScene(e); };
  auto grid = [](int32_t kind) { return [kind](PhysicsEngine& e) { PhysicsScenes::BuildHingeGrid(e, 4, kind); }; };
  auto piled = [&pile](int32_t kind) {
    return [&pile, kind](PhysicsEngine& e) { PhysicsScenes::BuildPile(e, pile, 10, kind); };
  };
  const Case cases[] = {
      {"mixed, 10 sweeps", mixed, 10, false, 120, 0xe7a299692cd6c63bull},
      {"mixed, 150 sweeps", mixed, 150, false, 60, 0x9842a8c4da9663dbull},
      {"mixed, warm start", mixed, 30, true, 100, 0x029e7a456ee5a827ull},
      {"hinge grid, Euler", grid(RigidBody::kEuler), 150, false, 40, 0xc16e7eddf5ac4731ull},
      {"hinge grid, Runge-Kutta", grid(RigidBody::kRungeKutta), 150, false, 40, 0x87708fa83dfc8a44ull},
      {"pile", piled(RigidBody::kEuler), 30, false, 30, 0xb2bd7c94274c4d49ull},
      {"pile, warm start", piled(RigidBody::kHeun), 20, true, 30, 0x2354764c34862cffull},
  };
  for (const Case& c : cases) {
    SmartPointer<PhysicsEngine> engine = NewEngine();
    c.build(*engine);
    engine->SetAccuracy(c.iterations);
    // The solver settings take the sweep count and the warm-start choice, and SetAccuracy above is
    // given the same count.
    ConstraintSolver::Settings settings;
    settings.iterations = c.iterations;
    settings.warmStart = c.warmStart;
    engine->GetSolver().SetSettings(settings);
    for (int frame = 0; frame < c.frames; ++frame) StepFrame(*engine);
    EXPECT_EQ(HashTransforms(*engine), c.hash) << c.name;
  }

  // The benchmark's scenes through the collision engine and the contact
  // builder, as the game runs them: every frame's poses, the collision
  // records of every object (partners, poses at the contact time, points,
  // normals, depths, shape ids) and the physics contacts built from them.
  // The pile runs while its lower rows land and stack (at 150 iterations
  // for fewer frames, to keep the test cheap), short of the frames where
  // it sinks and comes apart.
  struct WorldCase {
    const char* name;
    std::function<std::unique_ptr<WorldScenes::World>()> make;
    uint32_t iterations;
    int frames;
    uint64_t hash;
  };
  const WorldCase worldCases[] = {
      {"box pile", [] { return std::make_unique<WorldScenes::BoxPile>(); }, 10, 26, 0x8338a745e42d13c0ull},
      {"box pile, 150 sweeps", [] { return std::make_unique<WorldScenes::BoxPile>(); }, 150, 16, 0x429847df6f94fe93ull},
      {"hinged circles", [] { return std::make_unique<WorldScenes::HingeGrid>(); }, 10, 60, 0x6433835153204847ull},
  };
  for (const WorldCase& c : worldCases) {
    std::unique_ptr<WorldScenes::World> world = c.make();
    world->physics->SetAccuracy(c.iterations);
    // The FNV-1a offset basis starts the chain, and each frame's hash carries on from the one
    // before, so a change in any frame shows in the final value.
    uint64_t hash = 1469598103934665603ull;
    for (int frame = 0; frame < c.frames; ++frame) {
      world->Step(1.0f / 60.0f);
      hash = HashWorldFrame(*world, hash);
    }
    EXPECT_EQ(hash, c.hash) << c.name << std::hex << " 0x" << hash;
  }
}

// The removed clone leaves a free id, so the snapshot must carry the free list. The copy read back
// must save to the same bytes and reuse the same static body, then step in lockstep with the
// original, contacts included.
TEST_F(PhysicsSnapshot, RoundTripThenBothEnginesStepIdentically) {
  SmartPointer<PhysicsEngine> a = NewEngine();
  PhysicsScenes::BuildMixedScene(*a);
  a->SetAccuracy(150);
  a->RemoveRigidBody(a->CloneRigidBody(1, nullptr));  // a free id to carry over
  for (int frame = 0; frame < 10; ++frame) StepFrame(*a);
  ASSERT_TRUE(a->GetContacts().empty());  // contacts are not part of a snapshot

  Core::MemoryFile out;
  out.WriteObject(a.Get());
  ASSERT_TRUE(out.Good());
  PhysicsFile in(out.GetData(), out.GetSize());
  SmartPointer<PhysicsEngine> b;
  Core::ReadObjectRef(in, b);
  ASSERT_TRUE(in.Good());
  ASSERT_TRUE(b);
  // Nothing is left unread: the reader consumed exactly the engine's record.
  EXPECT_EQ(in.GetRemaining(), 0);
  // The read engine gets its contact callback here, before it steps.
  b->SetContactListUpdate(&PhysicsScenes::GroundContacts);
  EXPECT_EQ(StaticBody, b->GetStaticBody());
  EXPECT_EQ(SnapshotOf(*b), SnapshotOf(*a));
  EXPECT_EQ(b->GetFreeIds(), a->GetFreeIds());
  EXPECT_EQ(b->GetAccuracy(), 150u);
  ASSERT_EQ(HashTransforms(*a), HashTransforms(*b));

  bool touched = false;
  for (int frame = 0; frame < 120; ++frame) {
    StepFrame(*a);
    StepFrame(*b);
    ASSERT_EQ(HashTransforms(*a), HashTransforms(*b)) << "frame " << frame;
    touched = touched || !a->GetContacts().empty();
  }
  EXPECT_TRUE(touched);
  // The engine that stepped the same keeps reusing ids alike.
  EXPECT_EQ(AddBody(*a, 1, 1, Point2D(), 0), AddBody(*b, 1, 1, Point2D(), 0));
}

// Ids freed as 3, 5, 1 come back as 1, 5, 3, then a new 7. Scale is reset to 1 before the load, so
// reading 15 afterwards shows Load sets the global from the record. The table keeps its six slots,
// freed ones included.
TEST_F(PhysicsSnapshot, FreeIdOrderAndSettingsSurvive) {
  SmartPointer<PhysicsEngine> a = NewEngine();
  for (int i = 0; i < 6; ++i) AddBody(*a, 1, 1, Point2D(), 0);
  a->RemoveRigidBody(3);
  a->RemoveRigidBody(5);
  a->RemoveRigidBody(1);
  a->SetScale(15.0f);
  a->SetAccuracy(150);
  Core::MemoryFile out;
  a->Save(out);
  Scale = 1.0f;
  SmartPointer<PhysicsEngine> b = NewEngine();
  PhysicsFile in(out.GetData(), out.GetSize());
  b->Load(in);
  ASSERT_TRUE(in.Good());
  EXPECT_EQ(Scale, 15.0f);
  EXPECT_EQ(b->GetAccuracy(), 150u);
  EXPECT_EQ(b->GetRigidBodies().size(), 6u);
  EXPECT_EQ(AddBody(*b, 1, 1, Point2D(), 0), 1);
  EXPECT_EQ(AddBody(*b, 1, 1, Point2D(), 0), 5);
  EXPECT_EQ(AddBody(*b, 1, 1, Point2D(), 0), 3);
  EXPECT_EQ(AddBody(*b, 1, 1, Point2D(), 0), 7);
}

// Reading a joint record sets the global Joint::PositionPass from that record, so after a run of
// reads it holds the last record's value.
TEST_F(PhysicsSnapshot, ThePositionPassFlagFollowsTheLastJointRecord) {
  SmartPointer<Joint> first = new ("Physics_test", __LINE__) JointAngularMotor(1, 1);
  SmartPointer<Joint> second = new ("Physics_test", __LINE__) JointFixed(0.5f);
  Core::MemoryFile out;
  Joint::PositionPass = true;
  out.WriteObject(first.Get());
  Joint::PositionPass = false;
  out.WriteObject(second.Get());
  PhysicsFile in(out.GetData(), out.GetSize());
  SmartPointer<Joint> read;
  Core::ReadObjectRef(in, read);
  EXPECT_TRUE(Joint::PositionPass);
  Core::ReadObjectRef(in, read);
  ASSERT_TRUE(in.Good());
  EXPECT_FALSE(Joint::PositionPass);
}

// Each registered name makes an object that reports the same class name. Registry-made objects
// take default settings, such as gravity 9.8 and a fixed-joint error reduction of 0.7.
TEST_F(PhysicsSnapshot, TheRegistryMakesEveryPhysicsClass) {
  const char* names[] = {"Physics2D::PhysicsEngine", "Physics2D::RigidBody",      "Physics2D::JointNail",
                         "Physics2D::JointHinge",    "Physics2D::JointSpring",    "Physics2D::JointSlider",
                         "Physics2D::JointFixed",    "Physics2D::JointAngularMotor", "Physics2D::Contact",
                         "Physics2D::ConstantForce", "Physics2D::GravityForce",   "Physics2D::DragForce",
                         "Physics2D::ODESolverEuler", "Physics2D::ODESolverHeun", "Physics2D::ODESolverRungeKuttaN4"};
  SmartPointer<PhysicsEngine> running = NewEngine();
  RigidBody* before = StaticBody;
  for (const char* name : names) {
    SmartPointer<Core::Object> object = Core::ClassRegistry::CreateObject(name);
    ASSERT_TRUE(object) << name;
    EXPECT_STREQ(object->GetClassName(), name);
  }
  // The short-lived engine handed the world pointer back.
  EXPECT_EQ(StaticBody, before);
  SmartPointer<Core::Object> gravity = Core::ClassRegistry::CreateObject("Physics2D::GravityForce");
  EXPECT_EQ(static_cast<GravityForce*>(gravity.Get())->GetMagnitude(), 9.8f);
  SmartPointer<Core::Object> fixed = Core::ClassRegistry::CreateObject("Physics2D::JointFixed");
  EXPECT_EQ(static_cast<JointFixed*>(fixed.Get())->GetErrorReduction(), 0.7f);
}

// ---- Damaged snapshots ----

namespace {

// An object that writes whatever it is told under whatever class name: the
// way to put damaged records in a stream.
class RawObject : public Core::Object {
 public:
  // The name pointer is stored as given, so it must outlive the object; Save simply runs the
  // stored writer.
  RawObject(const char* name, std::function<void(Core::File&)> write) : name_(name), write_(std::move(write)) {}
  const char* GetClassName() const override { return name_; }
  void Save(Core::File& file) override { write_(file); }

 private:
  const char* name_;
  std::function<void(Core::File&)> write_;
};

// Writes a 3×3 identity as nine floats.
void WriteIdentity(Core::File& f) {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  f.WriteFloats(identity, 9);
}

// A body record with the given kind, integrators and forces section.
void WriteBodyRecord(Core::File& f, int32_t kind, Core::Object* velocity, Core::Object* position,
                     const std::function<void(Core::File&)>& forces) {
  // The fields in the order a body record is read: mass properties, the forces section, nine
  // floats, three matrices, two floats, the angular-velocity cap, the kind, and then the velocity
  // and position integrators.
  MassProperties(1, 1, Point2D()).Save(f);
  forces(f);
  for (int i = 0; i < 9; ++i) f.WriteFloat(0.0f);
  for (int m = 0; m < 3; ++m) WriteIdentity(f);
  f.WriteFloat(0.0f);
  f.WriteFloat(0.0f);
  f.WriteFloat(6.2831855f);
  f.WriteInt32(kind);
  f.WriteObject(velocity);
  f.WriteObject(position);
}

// An empty forces section: a free-id count of 0 and a slot count of 0, the layout the force cases
// below fill in.
void NoForces(Core::File& f) {
  f.WriteInt32(0);
  f.WriteInt32(0);
}

// An Euler record with the given state and work lengths.
void WriteEuler(Core::File& f, int32_t stateLength, int32_t workLength) {
  f.WriteInt32(stateLength);
  for (int32_t i = 0; i < stateLength; ++i) f.WriteFloat(0.0f);
  f.WriteInt32(workLength);
  for (int32_t i = 0; i < workLength; ++i) f.WriteFloat(0.0f);
  f.WriteFloat(0.0f);
}

// A motor record with the given counts and bodies.
void WriteMotor(Core::File& f, int32_t baseRows, int32_t rows, Core::Object* body1, Core::Object* body2) {
  // 6 is the motor's type. Base rows and rows follow, then the flags and a float, the two bodies,
  // and two floats.
  f.WriteInt32(6);
  f.WriteInt32(baseRows);
  f.WriteInt32(rows);
  f.WriteBool(true);
  f.WriteFloat(0.0f);
  f.WriteBool(false);
  f.WriteBool(false);
  f.WriteObject(body1);
  f.WriteObject(body2);
  f.WriteFloat(1.0f);
  f.WriteFloat(1.0f);
}

// The engine's snapshot, written field by field from parts that a case can
// damage. As built, it is sound and loads.
struct EngineRecord {
  std::vector<SmartPointer<Core::Object>> keep;  // objects the record names
  Core::Object* staticBody = nullptr;
  std::vector<int32_t> freeIds;
  int32_t freeCount = -2;  // -2: the real count
  std::vector<Core::Object*> bodies;
  int32_t bodyCount = -2;
  std::vector<Core::Object*> active;
  std::vector<Core::Object*> joints;
  int32_t jointCount = -2;
  uint32_t iterations = 75;
  int32_t maximumKept = 500;
  int32_t maximumKeptPerNew = 25;

  // The object is held by reference count, so the raw pointers in the record stay valid while it
  // is written.
  Core::Object* Keep(Core::Object* object) {
    keep.emplace_back(object);
    return object;
  }

  // The sound default is a mass-0 static body and a table of three slots with the middle one empty
  // and id 2 listed as free, so ids count slots from 1. The first body and the static body are
  // active, and one motor joint links the first body to the static body.
  EngineRecord() {
    staticBody = Keep(NewBody(0, 0).Get());
    Core::Object* b1 = Keep(NewBody(1, 1).Get());
    Core::Object* b3 = Keep(NewBody(1, 1, RigidBody::kHeun).Get());
    bodies = {b1, nullptr, b3};
    freeIds = {2};
    active = {b1, staticBody};
    // The writer reads staticBody through this only when it runs, so a case that replaces the
    // static body changes the joint's second body too.
    joints = {Keep(new RawObject("Physics2D::JointAngularMotor",
                                 [b1, this](Core::File& f) { WriteMotor(f, 1, 1, b1, this->staticBody); }))};
  }

  void Write(Core::File& f) const {
    f.WriteInt32(245);
    f.WriteObject(staticBody);
    // -2 writes the true count; any other value is written in front of the real list, so the count
    // and the entries can disagree.
    f.WriteInt32(freeCount == -2 ? static_cast<int32_t>(freeIds.size()) : freeCount);
    for (int32_t id : freeIds) f.WriteInt32(id);
    f.WriteInt32(bodyCount == -2 ? static_cast<int32_t>(bodies.size()) : bodyCount);
    for (Core::Object* b : bodies) f.WriteObject(b);
    f.WriteInt32(static_cast<int32_t>(active.size()));
    for (Core::Object* b : active) f.WriteObject(b);
    f.WriteInt32(jointCount == -2 ? static_cast<int32_t>(joints.size()) : jointCount);
    for (Core::Object* j : joints) f.WriteObject(j);
    f.WriteUInt32(iterations);
    f.WriteBool(false);
    f.WriteFloat(1.0f);
    f.WriteInt32(maximumKept);
    f.WriteInt32(maximumKeptPerNew);
    // The 3.0 lands in the global Scale, as the undamaged load below checks.
    const float values[6] = {FLT_MAX, 0.0f, 0.0f, 0.02f, 3.0f, 1e-10f};
    f.WriteFloats(values, 6);
  }
};

}  // namespace

// Every damaged record must fail to load and leave the running engine and the shared globals
// exactly as they were. That holds whether the record is loaded into that engine or read as a
// fresh object.
TEST_F(PhysicsSnapshot, DamagedSnapshotsFailCleanly) {
  using Damage = std::function<void(EngineRecord&)>;
  // Wraps a hand-written body record and keeps it alive for as long as the record lives.
  auto rawBody = [](EngineRecord& r, int32_t kind, Core::Object* velocity, Core::Object* position,
                    std::function<void(Core::File&)> forces = &NoForces) {
    return r.Keep(new RawObject("Physics2D::RigidBody", [=](Core::File& f) {
      WriteBodyRecord(f, kind, velocity, position, forces);
    }));
  };
  auto euler = [](EngineRecord& r, int32_t state, int32_t work) {
    return r.Keep(new RawObject("Physics2D::ODESolverEuler", [=](Core::File& f) { WriteEuler(f, state, work); }));
  };
  struct Case {
    const char* name;
    Damage damage;
  } cases[] = {
      {"free id 0", [](EngineRecord& r) { r.freeIds = {0}; }},
      {"free id past the table", [](EngineRecord& r) { r.freeIds = {4}; }},
      {"free id of an occupied slot", [](EngineRecord& r) { r.freeIds = {1}; }},
      {"free id given twice", [](EngineRecord& r) { r.freeIds = {2, 2}; }},
      {"negative free-id count", [](EngineRecord& r) { r.freeCount = -1; }},
      {"free-id count past the stream", [](EngineRecord& r) { r.freeCount = 1000000; }},
      {"negative body count", [](EngineRecord& r) { r.bodyCount = -1; }},
      {"body count past the stream", [](EngineRecord& r) { r.bodyCount = 1 << 30; }},
      {"a joint in a body slot", [](EngineRecord& r) { r.bodies[0] = r.joints[0]; }},
      {"a body in two slots", [](EngineRecord& r) { r.bodies[1] = r.bodies[0]; r.freeIds.clear(); }},
      {"the world in the table", [](EngineRecord& r) { r.bodies[1] = r.staticBody; r.freeIds.clear(); }},
      {"no static body", [](EngineRecord& r) { r.staticBody = nullptr; r.active = {r.bodies[0]}; r.joints.clear(); }},
      {"a force for the static body",
       [](EngineRecord& r) { r.staticBody = r.Keep(new ("Physics_test", __LINE__) GravityForce()); }},
      {"a null active body", [](EngineRecord& r) { r.active = {nullptr}; }},
      {"joint count past the stream", [](EngineRecord& r) { r.jointCount = 1 << 28; }},
      {"a null joint", [](EngineRecord& r) { r.joints = {nullptr}; }},
      {"a joint without its second body",
       [](EngineRecord& r) {
         Core::Object* b1 = r.bodies[0];
         r.joints = {r.Keep(new RawObject("Physics2D::JointAngularMotor",
                                          [b1](Core::File& f) { WriteMotor(f, 1, 1, b1, nullptr); }))};
       }},
      {"a joint claiming a million rows",
       [](EngineRecord& r) {
         Core::Object *b1 = r.bodies[0], *world = r.staticBody;
         r.joints = {r.Keep(new RawObject("Physics2D::JointAngularMotor",
                                          [=](Core::File& f) { WriteMotor(f, 1000000, 1000000, b1, world); }))};
       }},
      {"a joint with negative rows",
       [](EngineRecord& r) {
         Core::Object *b1 = r.bodies[0], *world = r.staticBody;
         r.joints = {r.Keep(new RawObject("Physics2D::JointAngularMotor",
                                          [=](Core::File& f) { WriteMotor(f, -1, 0, b1, world); }))};
       }},
      {"an Euler body without integrators",
       [&rawBody](EngineRecord& r) { r.bodies[2] = rawBody(r, 0, nullptr, nullptr); }},
      {"an integrator of two values",
       [&](EngineRecord& r) { r.bodies[2] = rawBody(r, 0, euler(r, 2, 2), euler(r, 3, 3)); }},
      {"an integrator whose scratch is shorter than its state",
       [&](EngineRecord& r) { r.bodies[2] = rawBody(r, 0, euler(r, 3, 3), euler(r, 3, 2)); }},
      {"one integrator for both states",
       [&](EngineRecord& r) {
         Core::Object* shared = euler(r, 3, 3);
         r.bodies[2] = rawBody(r, 0, shared, shared);
       }},
      {"an integrator shared by two bodies",
       [&](EngineRecord& r) {
         Core::Object* shared = euler(r, 3, 3);
         r.bodies[0] = rawBody(r, 0, shared, euler(r, 3, 3));
         r.bodies[2] = rawBody(r, 0, euler(r, 3, 3), shared);
         r.active.clear();
         r.joints.clear();
       }},
      {"a force id past the slots",
       [&](EngineRecord& r) {
         // Free-id count 1 with free id 3, followed by no slots at all.
         r.bodies[2] = rawBody(r, 3, nullptr, nullptr, [](Core::File& f) {
           f.WriteInt32(1);
           f.WriteInt32(3);
           f.WriteInt32(0);
         });
       }},
      {"a force in two slots",
       [&](EngineRecord& r) {
         Core::Object* force = r.Keep(new ("Physics_test", __LINE__) DragForce(1, 1));
         r.bodies[2] = rawBody(r, 3, nullptr, nullptr, [force](Core::File& f) {
           // No free ids and two slots, with the same force object in both.
           f.WriteInt32(0);
           f.WriteInt32(2);
           f.WriteObject(force);
           f.WriteObject(force);
         });
       }},
      {"four billion solver iterations", [](EngineRecord& r) { r.iterations = 4000000000u; }},
      {"a negative pairing bound", [](EngineRecord& r) { r.maximumKept = -1; }},
  };

  // The running engine, mid-game.
  SmartPointer<PhysicsEngine> running = NewEngine();
  PhysicsScenes::BuildMixedScene(*running);
  for (int frame = 0; frame < 30; ++frame) StepFrame(*running);
  // The running engine's bytes, transforms and globals before any damaged load; each case is
  // compared against them.
  const std::vector<uint8_t> before = SnapshotOf(*running);
  const uint64_t hash = HashTransforms(*running);
  const Shared shared = Shared::Capture();

  {  // The undamaged record loads, so each case fails for its own damage.
    EngineRecord record;
    Core::MemoryFile out;
    record.Write(out);
    PhysicsFile in(out.GetData(), out.GetSize());
    SmartPointer<PhysicsEngine> fresh = NewEngine();
    fresh->Load(in);
    ASSERT_TRUE(in.Good());
    EXPECT_EQ(fresh->GetRigidBodies().size(), 3u);
    EXPECT_EQ(fresh->GetJoints().size(), 1u);
    EXPECT_EQ(Scale, 3.0f);
    // The good load set Scale to 3, and restoring puts back the baseline the cases compare with.
    shared.Restore();
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRecord record;
    c.damage(record);
    Core::MemoryFile out;
    record.Write(out);
    ASSERT_TRUE(out.Good());
    {  // Loaded into the running engine.
      PhysicsFile in(out.GetData(), out.GetSize());
      running->Load(in);
      EXPECT_TRUE(in.IsFailed());
      // Checked straight after the failed load, before anything else could restore the globals.
      EXPECT_TRUE(Shared::Capture() == shared);
    }
    {  // Read as an object, the way a saved game reads it.
      Core::MemoryFile wrapped;
      // The same bytes inside a PhysicsEngine object record, as a saved game holds them. Reading
      // must give null and fail the file.
      SmartPointer<RawObject> engineRecord =
          new RawObject("Physics2D::PhysicsEngine", [&record](Core::File& f) { record.Write(f); });
      wrapped.WriteObject(engineRecord.Get());
      PhysicsFile in(wrapped.GetData(), wrapped.GetSize());
      EXPECT_EQ(in.ReadObject(), nullptr);
      EXPECT_TRUE(in.IsFailed());
    }
    EXPECT_TRUE(Shared::Capture() == shared);
    // The running engine still saves to the same bytes, so the failed loads changed none of its
    // state.
    EXPECT_EQ(SnapshotOf(*running), before);
  }
  EXPECT_EQ(HashTransforms(*running), hash);
  StepFrame(*running);  // and it still runs
}

// Every prefix of a real snapshot, from empty up to one byte short, must fail and leave the
// globals as they were. At the end the engine still saves the full bytes.
TEST_F(PhysicsSnapshot, EveryTruncationFailsCleanly) {
  SmartPointer<PhysicsEngine> running = NewEngine();
  PhysicsScenes::BuildMixedScene(*running);
  for (int frame = 0; frame < 5; ++frame) StepFrame(*running);
  const std::vector<uint8_t> bytes = SnapshotOf(*running);
  const Shared shared = Shared::Capture();
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    PhysicsFile in(bytes.data(), static_cast<int32_t>(length));
    running->Load(in);
    ASSERT_TRUE(in.IsFailed()) << length;
    ASSERT_TRUE(Shared::Capture() == shared) << length;
  }
  EXPECT_EQ(SnapshotOf(*running), bytes);
}
