// Particles without an OpenGL context: the six emitter shapes, the
// simulation of a particle system (rate, gravity, fading, recycling,
// warm-up, world-space emission), the particle node's quads and culling
// over a recording renderer, and saved records, good and corrupted.
//
// Every run seeds the engine's random generator, so positions repeat
// exactly; where a test checks a value against its formula it recomputes
// the generator's sequence itself (ReferenceRandom).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "engine/Engine_Camera.h"
#include "engine/Engine_ParticleSystem.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Engine_TransformationGroup.h"
#include "engine/Engine_Viewport.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_ParticleSystemBase.h"
#include "framework/Tandrel_Viewport.h"
#include "math/Math_Matrix4x4.h"
#include "tests/RenderScenes.h"
#include "tests/TestSupport.h"

namespace {

using Core::SmartPointer;
using Math::Point2D;
using Math::Vector2D;
using Tandrel::ParticleEmitter;
using Tandrel::ParticleSystem;

// Absolute tolerance for float checks in this file: Near compares each component against it, and
// the emitter checks allow it at segment ends and disk edges.
constexpr float kTolerance = 1e-4f;

// The C runtime's generator, written out again: the sequence the engine's
// own must produce.
struct ReferenceRandom {
  // The seed goes in unchanged. Next advances the state before it reads any bits, so the seed's
  // own bits are never returned.
  explicit ReferenceRandom(uint32_t seed) : state(seed) {}
  // One step of a linear congruential generator. Unsigned wraparound gives the modulo 2^32 for
  // free, and bits 16 to 30 make the result, which is always in 0..32767. Example with seed 1: the
  // state becomes 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41, so the first number is 41.
  int32_t Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
  }
  // Maps 0..32767 linearly onto [a, b] with both ends reachable: 0 gives a and 32767 gives b. With
  // seed 1, Float(0, 40) is 41 / 32767 * 40, about 0.05. The tests assume the engine turns
  // integers into floats with this same formula, so their floats match bit for bit.
  float Float(float a, float b) { return a + static_cast<float>(Next()) / 32767.0f * (b - a); }
  // Unsigned 32-bit, so the multiply in Next wraps rather than overflowing.
  uint32_t state;
};

// The texture under the test executable's Resources folder. A system built from it saves only the
// bare name, as the record tests check.
std::string TexturePath() { return ZvTest::ExecutableDir() + "/Resources/ParticleSystems/Particle_Texture.png"; }

// Every system here has particle size 256, which the record test reads back. Gravity defaults to
// the zero vector.
SmartPointer<ParticleSystem> MakeSystem(int32_t count, const Vector2D& gravity = Vector2D()) {
  return SmartPointer<ParticleSystem>(new ("Particles_test", __LINE__)
                                          ParticleSystem(TexturePath(), count, 256.0f, gravity));
}

// Counts the alive flags of the simulation pool, not the render records, whose hidden state is
// zero size.
int AliveCount(const ParticleSystem& system) {
  int n = 0;
  for (const Tandrel::Particle& p : system.GetParticles()) n += p.alive ? 1 : 0;
  return n;
}

// The node's render record at index i. The tests treat pool entry i and record i as the same
// particle.
const Engine::Particle& Record(const ParticleSystem& system, size_t i) {
  return system.GetParticleNode()->GetParticles()[i];
}

// A per-component box test, not a Euclidean distance. It is used on points as well as on
// directions.
bool Near(const Vector2D& a, const Vector2D& b, float tolerance = kTolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

// ---- Emitters ----

struct ShapeCase {
  const char* name;
  // Returns a raw new emitter, which the loop hands to a SmartPointer.
  std::function<ParticleEmitter*()> make;
  // Whether a start lies in the shape and leaves it the right way.
  std::function<bool(const Point2D&, const Vector2D&)> inside;
};

// True if d lies within kTolerance of any of the options. An empty list gives false.
bool IsOneOf(const Vector2D& d, std::initializer_list<Vector2D> options) {
  for (const Vector2D& o : options)
    if (Near(d, o)) return true;
  return false;
}

// For each shape, 500 draws from one seed: every direction must have unit length, and the shape's
// own test must accept the start.
TEST(ParticleEmitters, EachShapeStartsParticlesInsideItAndFacingOut) {
  // Radians to degrees, 180 / π.
  const float degrees = 57.29578f;
  const ShapeCase cases[] = {
      {"point", [] { return new ("Particles_test", __LINE__) Tandrel::PointEmitter(Point2D(5, -3), 30.0f, 120.0f); },
       [&](const Point2D& p, const Vector2D& d) {
         // atan2 answers in -180..180 degrees. The emitter's range of 30..120 lies inside that, so
         // no wrapping is needed.
         const float a = std::atan2(d.y, d.x) * degrees;
         return Near(p, Point2D(5, -3)) && a >= 30.0f - 1e-3f && a <= 120.0f + 1e-3f;
       }},
      {"line", [] { return new ("Particles_test", __LINE__) Tandrel::LineEmitter(Point2D(0, 0), Point2D(30, 40)); },
       [](const Point2D& p, const Vector2D& d) {
         // The segment from (0, 0) to (30, 40) has length 50, so its squared length is 2500. The
         // dot product over 2500 gives the fraction along it: (15, 20) gives 0.5.
         const float t = (p.x * 30.0f + p.y * 40.0f) / 2500.0f;  // along the segment
         // The 2D cross product over the length 50 gives the signed distance from the line. It
         // must be near zero.
         const float off = (p.x * 40.0f - p.y * 30.0f) / 50.0f;  // across it
         // (-0.8, 0.6) is the segment's direction (0.6, 0.8) turned 90 degrees counterclockwise, a
         // fixed normal for every draw.
         return t >= -kTolerance && t <= 1.0f + kTolerance && std::fabs(off) < 1e-3f && Near(d, Vector2D(-0.8f, 0.6f));
       }},
      {"circle", [] { return new ("Particles_test", __LINE__) Tandrel::CircleEmitter(Point2D(10, 20), 50.0f); },
       [](const Point2D& p, const Vector2D& d) {
         const Vector2D r = p - Point2D(10, 20);
         // On the circle of radius 50, facing straight outward: the direction is the radius vector
         // over 50.
         return std::fabs(r.Length() - 50.0f) < 1e-3f && Near(d, r * (1.0f / 50.0f));
       }},
      {"disk", [] { return new ("Particles_test", __LINE__) Tandrel::DiskEmitter(Point2D(-5, 5), 30.0f); },
       [](const Point2D& p, const Vector2D& d) {
         const Vector2D r = p - Point2D(-5, 5);
         // Inside the disk, and the direction points along the radius vector. At the exact centre
         // r is zero, so any direction passes.
         return r.Length() <= 30.0f + kTolerance && Near(r, d * r.Length(), 1e-3f);
       }},
      {"rectangle", [] { return new ("Particles_test", __LINE__) Tandrel::RectangleEmitter(0, 0, 100, 50); },
       [](const Point2D& p, const Vector2D& d) {
         // The rectangle spans x 0..100 and y 0..50. Each branch below ties an outward normal to
         // its edge, compared exactly because the edge coordinate must not drift.
         const bool alongX = p.x >= 0 && p.x <= 100;
         const bool alongY = p.y >= 0 && p.y <= 50;
         if (Near(d, Vector2D(0, -1))) return p.y == 0 && alongX;
         if (Near(d, Vector2D(1, 0))) return p.x == 100 && alongY;
         if (Near(d, Vector2D(0, 1))) return p.y == 50 && alongX;
         if (Near(d, Vector2D(-1, 0))) return p.x == 0 && alongY;
         return false;
       }},
      {"filled rectangle",
       [] { return new ("Particles_test", __LINE__) Tandrel::FilledRectangleEmitter(50, 10, 20, 30); },
       [](const Point2D& p, const Vector2D& d) {
         // Anywhere inside the 20 x 30 box whose corner is (50, 10), facing along one of the four
         // axis normals.
         return p.x >= 50 && p.x <= 70 && p.y >= 10 && p.y <= 40 &&
                IsOneOf(d, {Vector2D(0, -1), Vector2D(1, 0), Vector2D(0, 1), Vector2D(-1, 0)});
       }},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPointer<ParticleEmitter> emitter(c.make());
    // Reseeded per shape, so each shape sees the same sequence and a failure repeats.
    Core::SeedRandom(1234);
    for (int i = 0; i < 500; ++i) {
      Point2D p;
      Vector2D d;
      emitter->GetPositionAndDirection(0.016f, p, d);
      // ASSERT stops at the first bad draw, so one broken shape does not flood the log with 500
      // failures.
      ASSERT_NEAR(d.Length(), 1.0f, kTolerance) << "draw " << i;
      ASSERT_TRUE(c.inside(p, d)) << "draw " << i << ": (" << p.x << ", " << p.y << ") towards (" << d.x << ", " << d.y
                                  << ")";
    }
  }
}

// Checks how many numbers each emitter takes from the generator, and in what order, against
// ReferenceRandom.
TEST(ParticleEmitters, DrawTheGeneratorsNumbersInTheirOrder) {
  // Point: one number, the angle in degrees.
  Tandrel::PointEmitter point(Point2D(1, 2), 10.0f, 80.0f);
  Core::SeedRandom(99);
  ReferenceRandom ref(99);
  for (int i = 0; i < 20; ++i) {
    Point2D p;
    Vector2D d;
    point.GetPositionAndDirection(0.0f, p, d);
    // The same degree-to-radian constant as the emitter is assumed to use. EXPECT_FLOAT_EQ allows
    // only four units in the last place.
    const float a = ref.Float(10.0f, 80.0f) * 0.017453292f;
    EXPECT_FLOAT_EQ(d.x, std::cos(a));
    EXPECT_FLOAT_EQ(d.y, std::sin(a));
  }
  // Disc: the distance first, then the angle.
  Tandrel::DiskEmitter disk(Point2D(0, 0), 40.0f);
  Core::SeedRandom(7);
  ref = ReferenceRandom(7);
  Point2D p;
  Vector2D d;
  disk.GetPositionAndDirection(0.0f, p, d);
  // The first number drawn is the distance in [0, 40] and the second is the angle in [0, 2π].
  // Swapping them would move every point.
  const float rho = ref.Float(0.0f, 40.0f);
  // 6.2831855 is 2π rounded to float.
  const float a = ref.Float(0.0f, 6.2831855f);
  EXPECT_FLOAT_EQ(p.x, std::cos(a) * rho);
  EXPECT_FLOAT_EQ(p.y, std::sin(a) * rho);
  // The same seed gives the same starts, bit for bit.
  Tandrel::CircleEmitter circle(Point2D(3, 4), 25.0f);
  std::vector<float> first, second;
  // Two runs from seed 2024 fill two vectors with four floats per draw, 200 each, which must match
  // exactly.
  for (std::vector<float>* run : {&first, &second}) {
    Core::SeedRandom(2024);
    for (int i = 0; i < 50; ++i) {
      circle.GetPositionAndDirection(0.0f, p, d);
      run->insert(run->end(), {p.x, p.y, d.x, d.y});
    }
  }
  EXPECT_EQ(first, second);
}

TEST(ParticleEmitters, RectangleSidesComeInTheRoundedProportions) {
  // RandomInt(3) rounds: sides 0 and 3 each come about 1/6 of the time,
  // sides 1 and 2 about 1/3.
  Tandrel::RectangleEmitter rectangle(0, 0, 100, 100);
  // Seed 5 with 6000 draws gives expected counts of 1000, 2000, 2000 and 1000. draws / 30 allows
  // 200 either way.
  Core::SeedRandom(5);
  int sides[4] = {0, 0, 0, 0};
  const Vector2D normals[4] = {Vector2D(0, -1), Vector2D(1, 0), Vector2D(0, 1), Vector2D(-1, 0)};
  const int draws = 6000;
  for (int i = 0; i < draws; ++i) {
    Point2D p;
    Vector2D d;
    rectangle.GetPositionAndDirection(0.0f, p, d);
    for (int s = 0; s < 4; ++s)
      if (Near(d, normals[s])) ++sides[s];
    // A draw facing +x must lie exactly on the right edge x = 100.
    if (Near(d, Vector2D(1, 0))) {
      ASSERT_EQ(p.x, 100.0f);
    }
  }
  EXPECT_NEAR(sides[0], draws / 6, draws / 30);
  EXPECT_NEAR(sides[1], draws / 3, draws / 30);
  EXPECT_NEAR(sides[2], draws / 3, draws / 30);
  EXPECT_NEAR(sides[3], draws / 6, draws / 30);
}

TEST(ParticleEmitters, DegenerateLineAndScriptlessBaseLeaveTheRightOutputs) {
  // A segment of zero length has no normal.
  Tandrel::LineEmitter line(Point2D(4, 4), Point2D(4, 4));
  Point2D p;
  Vector2D d(9, 9);
  // The position becomes the single point, and the direction is zeroed over the preset (9, 9)
  // rather than left alone.
  line.GetPositionAndDirection(0.0f, p, d);
  EXPECT_EQ(p, Point2D(4, 4));
  EXPECT_EQ(d, Vector2D(0, 0));

  // Without a started script the base emitter answers nothing.
  SmartPointer<ParticleEmitter> base(
      static_cast<ParticleEmitter*>(Core::ClassRegistry::CreateObject("Tandrel::ParticleEmitter")));
  ASSERT_TRUE(base);
  // Preset values that would reveal any write to the outputs.
  p = Point2D(1, 2);
  d = Vector2D(3, 4);
  Core::SeedRandom(1);
  base->GetPositionAndDirection(0.5f, p, d);
  base->Update(0.5f);
  EXPECT_EQ(p, Point2D(1, 2));
  EXPECT_EQ(d, Vector2D(3, 4));
  // After seeding with 1 the next number must be the seed's first, 41, which shows the base
  // emitter drew none.
  EXPECT_EQ(Core::Random(), ReferenceRandom(1).Next()) << "no random number drawn";
}

// Field values of every shape, as floats in stream order.
std::vector<float> Fields(ParticleEmitter* e) {
  if (auto* s = dynamic_cast<Tandrel::PointEmitter*>(e))
    return {s->position.x, s->position.y, s->minAngle, s->maxAngle};
  if (auto* s = dynamic_cast<Tandrel::LineEmitter*>(e)) return {s->pointA.x, s->pointA.y, s->pointB.x, s->pointB.y};
  if (auto* s = dynamic_cast<Tandrel::CircleEmitter*>(e)) return {s->center.x, s->center.y, s->radius};
  if (auto* s = dynamic_cast<Tandrel::DiskEmitter*>(e)) return {s->center.x, s->center.y, s->radius};
  // Both rectangle classes come through this branch, four corners from bottom left
  // counterclockwise. The registered defaults show y growing upward: the bottom is y = 0.
  if (auto* s = dynamic_cast<Tandrel::EmitterRectangle*>(e))
    return {s->bottomLeft.x, s->bottomLeft.y, s->bottomRight.x, s->bottomRight.y,
            s->topRight.x,   s->topRight.y,   s->topLeft.x,     s->topLeft.y};
  // An empty vector for the base emitter, or for any class not listed.
  return {};
}

TEST(ParticleEmitters, RegisteredDefaultsCloneAndStreamRoundTrip) {
  struct Registered {
    const char* name;
    std::vector<float> defaults;
  };
  // Default field values of objects made by name through the registry.
  const Registered registered[] = {
      {"Tandrel::ParticleEmitter", {}},
      {"Tandrel::PointEmitter", {0, 0, 0, 360}},
      {"Tandrel::LineEmitter", {0, 0, 0, 0}},
      {"Tandrel::CircleEmitter", {0, 0, 100}},
      {"Tandrel::DiskEmitter", {0, 0, 100}},
      {"Tandrel::RectangleEmitter", {0, 0, 100, 0, 100, 100, 0, 100}},
      {"Tandrel::FilledRectangleEmitter", {0, 0, 100, 0, 100, 100, 0, 100}},
  };
  for (const Registered& r : registered) {
    SCOPED_TRACE(r.name);
    // dynamic_cast gives null if the registered class is not an emitter, and the ASSERT then
    // fails.
    SmartPointer<ParticleEmitter> e(dynamic_cast<ParticleEmitter*>(Core::ClassRegistry::CreateObject(r.name)));
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->GetClassName(), r.name);
    EXPECT_EQ(Fields(e.Get()), r.defaults);
  }

  const std::vector<SmartPointer<ParticleEmitter>> shapes = {
      new ("Particles_test", __LINE__) Tandrel::PointEmitter(Point2D(1, 2), 3, 4),
      new ("Particles_test", __LINE__) Tandrel::LineEmitter(Point2D(5, 6), Point2D(7, 8)),
      new ("Particles_test", __LINE__) Tandrel::CircleEmitter(Point2D(9, 10), 11),
      new ("Particles_test", __LINE__) Tandrel::DiskEmitter(Point2D(12, 13), 14),
      new ("Particles_test", __LINE__) Tandrel::RectangleEmitter(15, 16, 17, 18),
      new ("Particles_test", __LINE__) Tandrel::FilledRectangleEmitter(19, 20, 21, 22),
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape->GetClassName());
    shape->SetScript("emitter.lua");
    // The clone must be a distinct object of the same class, with the same fields and script name.
    SmartPointer<ParticleEmitter> copy(shape->Clone());
    EXPECT_NE(copy, shape);
    EXPECT_STREQ(copy->GetClassName(), shape->GetClassName());
    EXPECT_EQ(Fields(copy.Get()), Fields(shape.Get()));
    EXPECT_EQ(copy->GetScriptFileName(), Core::String("emitter.lua"));

    // WriteObject writes the object with its class identity, so ReadObjectAs can build the right
    // class before loading it.
    Core::MemoryFile file;
    file.WriteObject(shape.Get());
    SmartPointer<ParticleEmitter> loaded(file.ReadObjectAs<ParticleEmitter>());
    ASSERT_FALSE(file.IsFailed());
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetClassName(), shape->GetClassName());
    EXPECT_EQ(Fields(loaded.Get()), Fields(shape.Get()));
    // Loading keeps the script name but does not start the script.
    EXPECT_FALSE(loaded->IsScriptStarted()) << "a script not started is not started by loading";
    // The read used exactly the bytes that were written, no more and no fewer.
    EXPECT_EQ(file.GetRemaining(), 0);

    // A record cut short changes nothing.
    Core::MemoryFile whole;
    shape->Save(whole);
    const std::vector<float> before = Fields(loaded.Get());
    // Every proper prefix, from 0 bytes up to one short of the whole, must fail to load.
    for (int32_t n = 0; n < whole.GetSize(); ++n) {
      Core::MemoryFile cut(whole.GetData(), n);
      loaded->Load(cut);
      EXPECT_TRUE(cut.IsFailed());
    }
    // The same object took every failed load, and its fields still match, so no partial load
    // changed them.
    EXPECT_EQ(Fields(loaded.Get()), before);
  }
}

// ---- The simulation ----

TEST(ParticleSystems, ConstructorMakesADeadPoolAndAHiddenRecordPerParticle) {
  // 16 particles with gravity (0, -9). Every slot starts dead, and its record is hidden with zero
  // size.
  auto system = MakeSystem(16, Vector2D(0, -9));
  EXPECT_EQ(system->GetParticles().size(), 16u);
  EXPECT_EQ(system->GetParticleNode()->GetParticles().size(), 16u);
  EXPECT_EQ(system->GetMaxParticles(), 16);
  EXPECT_EQ(AliveCount(*system), 0);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(Record(*system, i).sizeX, 0.0f);
    EXPECT_EQ(Record(*system, i).sizeY, 0.0f);
  }
  float min = 0, max = 0;
  // The default rate, in particles per second, is the pool size at both ends: 16.
  system->GetEmissionRate(min, max);
  EXPECT_EQ(min, 16.0f);
  EXPECT_EQ(max, 16.0f);
  EXPECT_TRUE(system->GetRecycleParticles());
  EXPECT_TRUE(system->GetDestroyIfNotRecycling());
  EXPECT_EQ(system->GetGravity(), Vector2D(0, -9));
  // The default emitter is a point at the origin over the full 0..360 degree range.
  auto* point = dynamic_cast<Tandrel::PointEmitter*>(system->GetEmitter());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(Fields(point), (std::vector<float>{0, 0, 0, 360}));
  // The node hangs under the object's own group.
  EXPECT_EQ(system->GetParticleNode()->GetParent(), system->GetSceneNode());

  // A negative count is an empty pool.
  auto empty = MakeSystem(-5);
  EXPECT_TRUE(empty->GetParticles().empty());
  empty->FrameUpdate(0.1f);
  EXPECT_EQ(AliveCount(*empty), 0);
}

TEST(ParticleSystems, EmitsAtItsRateCarryingTheFraction) {
  auto system = MakeSystem(8);
  // 30 per second over 0.05 s frames is 1.5 due each frame. Frame 0 emits 1 and carries 0.5. Frame
  // 1 has 2.0 due and emits 2, for 3 in all. Frame 2 emits 1 (4), and frame 3 emits 2 (6).
  system->SetEmissionRate(30, 30);
  // 1.5 due a frame: 1, then 2 (with the carried half), then 1 again.
  const int expected[] = {1, 3, 4, 6};
  for (int frame = 0; frame < 4; ++frame) {
    system->FrameUpdate(0.05f);
    EXPECT_EQ(AliveCount(*system), expected[frame]) << "frame " << frame;
  }
  // After frame 3 the carried fraction is back to zero.
  EXPECT_NEAR(system->GetEmissionRemainder(), 0.0f, kTolerance);
  EXPECT_EQ(system->GetEmittedCount(), 2) << "recycling clears the counters each frame";

  // More due than the pool holds: the pool fills, the excess is dropped.
  auto small = MakeSystem(4);
  small->SetEmissionRate(1000, 1000);
  small->FrameUpdate(0.1f);
  EXPECT_EQ(AliveCount(*small), 4);
  EXPECT_LT(small->GetEmissionRemainder(), 1.0f);
}

TEST(ParticleSystems, ParticlesFlyUnderGravityAndTurnWithTheirMotion) {
  // One particle from (2, 3) at angle 0 with speed 10: velocity (10, 0). Its life of 10 keeps it
  // alive through the 2 s run.
  auto system = MakeSystem(1, Vector2D(0, -10));
  system->SetEmitter(new ("Particles_test", __LINE__) Tandrel::PointEmitter(Point2D(2, 3), 0.0f, 0.0f));
  system->SetParticleSpeed(10, 10);
  system->SetParticleLifeTime(10, 10);
  system->SetEmissionRate(10, 10);
  float previousRotation = 1.0f;
  for (int frame = 1; frame <= 20; ++frame) {
    system->FrameUpdate(0.1f);
    const Tandrel::Particle& p = system->GetParticles()[0];
    ASSERT_TRUE(p.alive);
    // The particle ages in the same frame it is emitted, so after n frames its age is 0.1 n.
    ASSERT_NEAR(p.age, 0.1f * frame, 1e-5f) << "aged by the frame it was emitted in";
    const float t = p.age;
    const Engine::Particle& r = Record(*system, 0);
    // Closed-form fall under gravity (0, -10): x = 2 + 10 t and y = 3 - 5 t². At t = 1 that is
    // (12, -2).
    EXPECT_NEAR(r.x, 2.0f + 10.0f * t, 1e-3f);
    EXPECT_NEAR(r.y, 3.0f - 5.0f * t * t, 1e-3f);
    EXPECT_EQ(r.z, 0.0f);
    // Direction of motion (10, -10 t): below 0 degrees, falling towards -90.
    EXPECT_NEAR(r.rotation, std::atan2(-10.0f * t, 10.0f) * 57.29578f, 1e-3f);
    // Strictly falling each frame as the motion turns downward, yet never reaching straight down.
    EXPECT_LT(r.rotation, previousRotation);
    EXPECT_GT(r.rotation, -90.0f);
    previousRotation = r.rotation;
  }

  // Direction mode 1: each particle spins by its drawn speed every frame.
  auto spinning = MakeSystem(1);
  spinning->SetParticleDirection(1);
  spinning->SetParticleRotationSpeed(5, 5);
  spinning->SetParticleLifeTime(10, 10);
  spinning->SetEmissionRate(10, 10);
  for (int frame = 1; frame <= 3; ++frame) {
    spinning->FrameUpdate(0.1f);
    EXPECT_FLOAT_EQ(Record(*spinning, 0).rotation, 5.0f * frame);
  }
}

TEST(ParticleSystems, ParticlesFadeDieAtTheEndOfTheirLifeAndAreRecycled) {
  auto system = MakeSystem(1);
  // A life of 1 s over 0.25 s frames: the age reaches exactly 1.0 in frame 4.
  system->SetParticleLifeTime(1, 1);
  system->SetEmissionRate(4, 4);  // one due every 0.25 s frame
  system->SetParticleStartingColor(Math::Color(1, 0, 0, 1), Math::Color(1, 0, 0, 1));
  system->SetParticleEndingColor(Math::Color(0, 0, 1, 0), Math::Color(0, 0, 1, 0));
  system->SetParticleStartingScale(Vector2D(2, 2), Vector2D(2, 2));
  system->SetParticleEndingScale(Vector2D(0, 1), Vector2D(0, 1));

  // Colour and scale go linearly with age over life. At t = 0.5: r = 0.5, b = 0.5, a = 0.5, sizeX
  // = 1 and sizeY = 1.5.
  for (int frame = 1; frame <= 4; ++frame) {
    system->FrameUpdate(0.25f);
    const float t = 0.25f * frame;
    const Engine::Particle& r = Record(*system, 0);
    // A particle whose age equals its life is still alive; it dies only once its age passes its
    // life.
    ASSERT_TRUE(system->GetParticles()[0].alive) << "alive at age " << t << " (equal to its life at the end)";
    EXPECT_FLOAT_EQ(r.r, 1.0f - t);
    EXPECT_FLOAT_EQ(r.g, 0.0f);
    EXPECT_FLOAT_EQ(r.b, t);
    EXPECT_FLOAT_EQ(r.a, 1.0f - t);
    EXPECT_FLOAT_EQ(r.sizeX, 2.0f - 2.0f * t);
    EXPECT_FLOAT_EQ(r.sizeY, 2.0f - t);
  }
  // Past its life it dies and is hidden; the frame after, it flies again.
  system->FrameUpdate(0.25f);
  EXPECT_FALSE(system->GetParticles()[0].alive);
  EXPECT_EQ(system->GetDeadCount(), 1);
  EXPECT_EQ(Record(*system, 0).sizeX, 0.0f);
  EXPECT_EQ(Record(*system, 0).sizeY, 0.0f);
  // Re-emitted in the next frame and aged 0.25 in it, so sizeX is 2 - 2 * 0.25 = 1.5.
  system->FrameUpdate(0.25f);
  EXPECT_TRUE(system->GetParticles()[0].alive);
  EXPECT_FLOAT_EQ(system->GetParticles()[0].age, 0.25f);
  EXPECT_FLOAT_EQ(Record(*system, 0).sizeX, 1.5f);
}

TEST(ParticleSystems, WithoutRecyclingEmissionStopsAndASpentSystemDestroysItself) {
  for (const bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroy when spent" : "kept when spent");
    auto system = MakeSystem(3);
    system->SetRecycleParticles(false);
    system->SetDestroyIfNotRecycling(destroy);
    // 100 per second over 0.1 s is 10 due, and the pool of 3 takes all three.
    system->SetEmissionRate(100, 100);
    // Each particle is 0.1 s old after the first frame and 0.2 s after the second, past its life
    // of 0.15.
    system->SetParticleLifeTime(0.15f, 0.15f);

    system->FrameUpdate(0.1f);  // all three emitted
    EXPECT_EQ(AliveCount(*system), 3);
    EXPECT_EQ(system->GetEmittedCount(), 3);
    // Without recycling, a pool used once gets no new emission.
    system->FrameUpdate(0.1f);  // no more emission; all three die
    EXPECT_EQ(AliveCount(*system), 0);
    EXPECT_EQ(system->GetDeadCount(), 3);
    // The destroy request comes the frame after the last death, not in the same frame.
    EXPECT_FALSE(system->IsDestroyRequested());
    system->FrameUpdate(0.1f);  // spent
    EXPECT_EQ(system->IsDestroyRequested(), destroy);
    EXPECT_EQ(AliveCount(*system), 0);
  }
}

// Same settings on two systems: a fountain with spin and varied ranges.
void Configure(ParticleSystem& s) {
  s.SetEmitter(new ("Particles_test", __LINE__) Tandrel::DiskEmitter(Point2D(1, 1), 20));
  s.SetEmissionRate(150, 250);
  s.SetParticleLifeTime(0.1f, 0.4f);
  s.SetParticleSpeed(20, 60);
  s.SetParticleStartingColor(Math::Color(1, 0, 0, 1), Math::Color(0, 1, 0, 1));
  s.SetParticleEndingColor(Math::Color(0, 0, 1, 0), Math::Color(1, 1, 1, 0));
  s.SetParticleStartingScale(Vector2D(0.5f, 0.5f), Vector2D(1, 2));
  s.SetParticleEndingScale(Vector2D(0, 0), Vector2D(0.2f, 0.1f));
  s.SetParticleDirection(1);
  s.SetParticleRotationSpeed(-3, 3);
}

// Compares the pools field by field, then each render record byte for byte with memcmp, so even a
// difference between -0 and +0 fails. The ASSERTs leave only this helper.
void ExpectSamePools(const ParticleSystem& a, const ParticleSystem& b) {
  ASSERT_EQ(a.GetParticles().size(), b.GetParticles().size());
  for (size_t i = 0; i < a.GetParticles().size(); ++i) {
    const Tandrel::Particle& p = a.GetParticles()[i];
    const Tandrel::Particle& q = b.GetParticles()[i];
    ASSERT_EQ(p.alive, q.alive) << i;
    ASSERT_EQ(p.position, q.position) << i;
    ASSERT_EQ(p.emitPosition, q.emitPosition) << i;
    ASSERT_EQ(p.velocity, q.velocity) << i;
    ASSERT_EQ(p.age, q.age) << i;
    ASSERT_EQ(p.lifeTime, q.lifeTime) << i;
    ASSERT_EQ(p.rotation, q.rotation) << i;
    ASSERT_EQ(p.startColor, q.startColor) << i;
    ASSERT_EQ(p.endScale, q.endScale) << i;
    ASSERT_EQ(0, std::memcmp(&Record(a, i), &Record(b, i), sizeof(Engine::Particle))) << i;
  }
  EXPECT_EQ(a.GetDeadCount(), b.GetDeadCount());
  EXPECT_EQ(a.GetEmittedCount(), b.GetEmittedCount());
  EXPECT_EQ(a.GetEmissionRemainder(), b.GetEmissionRemainder());
}

TEST(ParticleSystems, WarmUpRunsHundredthSecondSteps) {
  // Same seed for both constructions: their never-emitted particles match.
  Core::SeedRandom(76);
  auto warm = MakeSystem(48);
  Core::SeedRandom(76);
  auto stepped = MakeSystem(48);
  Configure(*warm);
  Configure(*stepped);
  // Both runs start from seed 77. The number drawn after warming up shows how many numbers the
  // warm-up used.
  Core::SeedRandom(77);
  warm->WarmUp(0.5f);
  const int32_t afterWarm = Core::Random();
  Core::SeedRandom(77);
  // 0.5 s in steps of 0.01 s is 50 steps. The warm-up must match this loop exactly.
  for (int i = 0; i < 50; ++i) stepped->FrameUpdate(0.01f);
  EXPECT_EQ(Core::Random(), afterWarm) << "50 steps, no more, no fewer";
  ExpectSamePools(*warm, *stepped);
  // More than 10 alive shows that the warm-up really emitted.
  EXPECT_GT(AliveCount(*warm), 10);

  // No time, or negative time, does nothing and draws nothing.
  for (const float seconds : {0.0f, -1.0f, 0.009f}) {
    Core::SeedRandom(3);
    warm->WarmUp(seconds);
    // The next number must be seed 3's first, so no draw happened.
    EXPECT_EQ(Core::Random(), ReferenceRandom(3).Next()) << seconds;
  }
  ExpectSamePools(*warm, *stepped);
}

TEST(ParticleSystems, WorldSpaceParticlesStartFromThePlacedSystemAndInheritItsMove) {
  auto system = MakeSystem(2);
  // Particles are kept in world coordinates, and the node's flag follows the system's.
  system->SetUseLocalCoordinates(false);
  EXPECT_FALSE(system->GetParticleNode()->GetUseLocalCoordinates());
  system->SetEmitter(new ("Particles_test", __LINE__) Tandrel::PointEmitter(Point2D(10, 0), 0.0f, 0.0f));
  system->SetParticleSpeed(5, 5);
  system->SetParticleLifeTime(10, 10);
  system->SetEmissionRate(10, 10);
  // Placed at (100, 0) and turned 90 degrees, the emitter's local (10, 0) lands at (100, 10), and
  // its direction (1, 0) becomes (0, 1). At speed 5 that is (0, 5).
  system->SetPosition(Point2D(100, 0));
  system->SetRotationAngle(90.0f);

  system->FrameUpdate(0.1f);
  const Tandrel::Particle& first = system->GetParticles()[0];
  EXPECT_TRUE(Near(first.emitPosition, Point2D(100, 10)));
  EXPECT_TRUE(Near(first.velocity, Vector2D(0, 5))) << "no move yet in the first frame";

  // A move of (5, 0) between frames is added to the new particle's velocity as it stands, not
  // divided by the frame time: (0, 5) + (5, 0) = (5, 5).
  system->SetPosition(Point2D(105, 0));
  system->FrameUpdate(0.1f);
  const Tandrel::Particle& second = system->GetParticles()[1];
  EXPECT_TRUE(Near(second.emitPosition, Point2D(105, 10)));
  EXPECT_TRUE(Near(second.velocity, Vector2D(5, 5))) << "the move of (5, 0) is added";
  // The first one stays where the world put it.
  EXPECT_TRUE(Near(first.position, Point2D(100, 10) + Vector2D(0, 5) * first.age));
}

TEST(ParticleSystems, ResetHidesEveryParticleAndClearsTheCounters) {
  auto system = MakeSystem(24);
  Configure(*system);
  // Without recycling the emitted count is not cleared each frame, so the check after the warm-up
  // sees its total.
  system->SetRecycleParticles(false);
  system->SetPosition(Point2D(7, 8));
  system->WarmUp(0.2f);
  ASSERT_GT(system->GetEmittedCount(), 0);
  system->Reset();
  EXPECT_EQ(AliveCount(*system), 0);
  EXPECT_EQ(system->GetEmittedCount(), 0);
  EXPECT_EQ(system->GetDeadCount(), 0);
  EXPECT_EQ(system->GetEmissionRemainder(), 0.0f);
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(Record(*system, i).sizeX, 0.0f);
    // Reset also zeroes each age and hides each record.
    EXPECT_EQ(system->GetParticles()[i].age, 0.0f);
  }
  // It then runs again from the start.
  system->FrameUpdate(0.05f);
  EXPECT_GT(AliveCount(*system), 0);
}

TEST(ParticleSystems, CloneCopiesThePoolAndOwnsItsNodeAndEmitter) {
  auto system = MakeSystem(12);
  Configure(*system);
  // Blend factors other than the defaults, so the clone must copy them too.
  system->SetSrcBlendFactor(6);
  system->SetDstBlendFactor(1);
  system->WarmUp(0.1f);
  SmartPointer<ParticleSystem> copy(system->Clone());
  EXPECT_NE(copy->GetID(), system->GetID());
  // The clone has an emitter object of its own, with the same class and fields.
  EXPECT_NE(copy->GetEmitter(), system->GetEmitter());
  EXPECT_STREQ(copy->GetEmitter()->GetClassName(), "Tandrel::DiskEmitter");
  EXPECT_EQ(Fields(copy->GetEmitter()), Fields(system->GetEmitter()));
  EXPECT_NE(copy->GetParticleNode(), system->GetParticleNode());
  // The clone's node hangs under the clone's own scene node, not the original's.
  EXPECT_EQ(copy->GetParticleNode()->GetParent(), copy->GetSceneNode());
  EXPECT_EQ(copy->GetDstBlendFactor(), 1);
  ExpectSamePools(*copy, *system);
  // Both go on alike from the same seed.
  Core::SeedRandom(11);
  system->FrameUpdate(0.02f);
  Core::SeedRandom(11);
  copy->FrameUpdate(0.02f);
  ExpectSamePools(*copy, *system);
}

// ---- The particle node ----

class SizedTexture : public RenderScenes::NullTexture {
 public:
  // A texture that reports only a chosen size. At 32 x 16, a quad at scale 1 spans ±16 by ±8.
  SizedTexture(int32_t w, int32_t h) : w_(w), h_(h) {}
  int32_t GetWidth() const override { return w_; }
  int32_t GetHeight() const override { return h_; }

 private:
  int32_t w_, h_;
};

class ParticleNodeTest : public ::testing::Test {
 protected:
  // A camera at z = 500, a parent group, and a node with two records of which only the first is
  // visible.
  ParticleNodeTest() : renderer_(new ("Particles_test", __LINE__) RenderScenes::RecordingRenderer()) {
    scene_ = new ("Particles_test", __LINE__) Engine::SceneGraph(renderer_.Get());
    scene_->SetViewportCount(1);
    scene_->SetViewportIndex(0);
    eye_ = new ("Particles_test", __LINE__) Engine::TransformationGroup();
    eye_->SetLocalTransform(Math::TranslationMatrix4x4(0, 0, 500));
    camera_ = new ("Particles_test", __LINE__) Engine::Camera(45.0f, 0.1f, 10000.0f);
    viewport_ = new ("Particles_test", __LINE__) Engine::Viewport(0, 0, 800, 600, 0);
    scene_->AddChild(eye_);
    eye_->AddChild(camera_);
    parent_ = new ("Particles_test", __LINE__) Engine::TransformationGroup();
    scene_->AddChild(parent_);
    texture_ = new ("Particles_test", __LINE__) SizedTexture(32, 16);
    node_ = new ("Particles_test", __LINE__) Engine::ParticleSystem(texture_, 2);
    // A bounds size of 100 gives a box of ±50 about the parent's origin, as the culling test
    // reads.
    node_->SetBoundsSize(100.0f);
    parent_->AddChild(node_);
    // Record 0 gets size 1 and opaque red. Record 1 stays zero, so it is hidden.
    Engine::Particle& p = node_->GetParticles()[0];
    p.sizeX = p.sizeY = 1.0f;
    p.r = p.a = 1.0f;
  }

  // Draws one frame; the draw calls of this frame.
  std::vector<RenderScenes::RecordingRenderer::DrawCall> Draw() {
    // Cleared first, so only this frame's calls come back.
    renderer_->draws.clear();
    scene_->UpdateScene(0.0f);
    scene_->Render(camera_.Get(), viewport_.Get());
    return renderer_->draws;
  }

  // Six mesh vertices per particle, two triangles, so the two particles have 12.
  Math::Vector3D Vertex(int i) const { return node_->GetMesh()->GetPositions()[static_cast<size_t>(i)]; }

  SmartPointer<RenderScenes::RecordingRenderer> renderer_;
  SmartPointer<Engine::SceneGraph> scene_;
  SmartPointer<Engine::TransformationGroup> eye_;
  SmartPointer<Engine::Camera> camera_;
  SmartPointer<Engine::Viewport> viewport_;
  SmartPointer<Engine::TransformationGroup> parent_;
  SmartPointer<Renderer::ITexture> texture_;
  SmartPointer<Engine::ParticleSystem> node_;
};

// Every quad lies in the z = 0 plane of its item.
void ExpectVertex(const Math::Vector3D& v, float x, float y) {
  EXPECT_NEAR(v.x, x, 1e-3f);
  EXPECT_NEAR(v.y, y, 1e-3f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);
}

TEST_F(ParticleNodeTest, QuadsSpanTheScaledTextureAndTurnAboutTheViewAxis) {
  ASSERT_EQ(node_->GetMesh()->GetPositions().size(), 12u);
  auto draws = Draw();
  ASSERT_EQ(draws.size(), 1u) << "one item for all particles";
  EXPECT_EQ(draws[0].count, 12);
  // Two triangles, (-16, -8) (16, -8) (16, 8) and (16, 8) (-16, 8) (-16, -8): the texture's
  // half-size at scale 1.
  const float corners[6][2] = {{-16, -8}, {16, -8}, {16, 8}, {16, 8}, {-16, 8}, {-16, -8}};
  for (int k = 0; k < 6; ++k) ExpectVertex(Vertex(k), corners[k][0], corners[k][1]);
  EXPECT_EQ(node_->GetMesh()->GetColors()[0], Math::Color(1, 0, 0, 1));
  // The hidden second particle costs vertices that show nothing.
  for (int k = 6; k < 12; ++k) ExpectVertex(Vertex(k), 0, 0);

  // A rotation of 90 degrees maps (x, y) to (-y, x). Corner (-16, -8) becomes (8, -16), and the
  // shift x = 3 gives (11, -16). Corner (16, 8) becomes (-8, 16), and then (-5, 16).
  node_->GetParticles()[0].rotation = 90.0f;
  node_->GetParticles()[0].x = 3.0f;
  Draw();
  ExpectVertex(Vertex(0), 3 + 8, -16);
  ExpectVertex(Vertex(2), 3 - 8, 16);

  // A camera rolled by 30 degrees: the quads turn with it to face it.
  node_->GetParticles()[0].rotation = 0.0f;
  node_->GetParticles()[0].x = 0.0f;
  // The eye rolled 30 degrees about the view axis.
  eye_->SetLocalTransform(Math::TranslationMatrix4x4(0, 0, 500) * Math::RotationZMatrix4x4(30.0f));
  Draw();
  // The corner (16, -8) turned by the same 30 degrees, so the quad keeps its orientation to the
  // camera.
  const Math::Vector3D expected = Math::TransformPoint3D(Math::RotationZMatrix4x4(30.0f), Math::Vector3D(16, -8, 0));
  ExpectVertex(Vertex(1), expected.x, expected.y);
}

TEST_F(ParticleNodeTest, LocalCoordinatesDecideTheItemsWorldWhileTheBoxFollowsTheParent) {
  parent_->SetLocalTransform(Math::TranslationMatrix4x4(50, 0, 0));
  auto draws = Draw();
  ASSERT_EQ(draws.size(), 1u);
  // With local coordinates the item's world matrix carries the parent's x offset of 50.
  EXPECT_EQ(draws[0].world.At(0, 3), 50.0f);
  EXPECT_EQ(draws[0].texture, texture_.Get());

  node_->SetUseLocalCoordinates(false);
  draws = Draw();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].world, Math::Matrix4x4()) << "records are world positions";

  // Culling still follows the parent: far away, nothing is drawn.
  parent_->SetLocalTransform(Math::TranslationMatrix4x4(5000, 0, 0));
  EXPECT_TRUE(Draw().empty());
  const Math::BoundingBox box = node_->GetWorldBounds();
  // The box is ±50 about x = 5000: corner 0 lies on the +x side at 5050 and corner 6 on the -x
  // side at 4950.
  EXPECT_NEAR(box.corners[0].x, 5050.0f, 1e-3f);
  EXPECT_NEAR(box.corners[6].x, 4950.0f, 1e-3f);
  // A HUD object is never culled.
  node_->SetHudObject(true);
  // As a HUD object it skips culling and is drawn even at x = 5000.
  EXPECT_EQ(Draw().size(), 1u);
  node_->SetHudObject(false);
  // Hidden and back at the origin, it still draws nothing.
  node_->SetVisible(false, false);
  parent_->SetLocalTransform(Math::Matrix4x4());
  EXPECT_TRUE(Draw().empty()) << "hidden";
}

// ---- The base ----

TEST(ParticleSystemBases, NodeSettingsAndViewportTest) {
  SmartPointer<Tandrel::ParticleSystemBase> base(new ("Particles_test", __LINE__)
                                                     Tandrel::ParticleSystemBase(TexturePath(), 64, 256.0f));
  Engine::ParticleSystem* node = base->GetParticleNode();
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetParticles().size(), 64u);
  // Each record starts with its size, alpha and x at zero.
  for (const Engine::Particle& p : node->GetParticles()) EXPECT_EQ(p.sizeX + p.a + p.x, 0.0f);
  // The model box is half the particle size, ±128, in x and y, and runs from 0 to -1 in z.
  const Math::BoundingBox& model = node->GetBounds().GetModelBox();
  EXPECT_EQ(model.corners[0].x, 128.0f);
  EXPECT_EQ(model.corners[0].z, 0.0f);
  EXPECT_EQ(model.corners[6].y, -128.0f);
  EXPECT_EQ(model.corners[6].z, -1.0f);
  EXPECT_EQ(node->GetTextureWidth(), 64.0f);
  // The default blend factors of a new base.
  EXPECT_EQ(base->GetSrcBlendFactor(), 6);
  EXPECT_EQ(base->GetDstBlendFactor(), 7);

  base->SetUseLocalCoordinates(false);
  EXPECT_FALSE(base->GetUseLocalCoordinates());
  EXPECT_FALSE(node->GetUseLocalCoordinates());
  // The HUD flag and the coordinate mode pass straight through to the node.
  base->SetHUDObject(true);
  EXPECT_TRUE(node->IsHudObject());
  EXPECT_TRUE(base->IsHUDObject());

  // In the viewport: a camera 500 units above the plane, looking down.
  EXPECT_FALSE(base->IsInViewport(nullptr));
  SmartPointer<Tandrel::Viewport> viewport(new ("Particles_test", __LINE__) Tandrel::Viewport(0, 0, 800, 600));
  EXPECT_FALSE(base->IsInViewport(viewport.Get())) << "no camera";
  SmartPointer<Tandrel::Camera> camera(new ("Particles_test", __LINE__) Tandrel::Camera(45.0f));
  camera->SetZOrder(500.0f);
  // The camera's transform must reach its scene node before IsInViewport reads it.
  camera->UpdateTransform();
  camera->GetSceneNode()->Update(0.0f);
  viewport->SetCamera(camera.Get());
  EXPECT_TRUE(base->IsInViewport(viewport.Get()));
  // The view at z = 0 spans about ±276 × ±207 units.
  base->SetPosition(Point2D(350, 0));  // partly inside: its box reaches x = 222
  EXPECT_TRUE(base->IsInViewport(viewport.Get()));
  // The box starts at 3000 - 128 = 2872, far beyond 276.
  base->SetPosition(Point2D(3000, 0));
  EXPECT_FALSE(base->IsInViewport(viewport.Get()));
}

// ---- Saved records ----

// A configured, running system whose every part differs from the defaults.
SmartPointer<ParticleSystem> MakeSavedSystem(int32_t count) {
  auto system = MakeSystem(count, Vector2D(0.5f, -3));
  Configure(*system);
  system->SetName("Sparks");
  system->SetPosition(Point2D(-20, 35));
  system->SetSrcBlendFactor(6);
  system->SetDstBlendFactor(1);
  system->SetRecycleParticles(false);
  system->SetDestroyIfNotRecycling(false);
  // Seeded, so the 15 warm-up steps of 0.15 s always give the same pool.
  Core::SeedRandom(8);
  system->WarmUp(0.15f);
  return system;
}

TEST(ParticleSystemRecords, SaveThenLoadKeepsTheWholeSystem) {
  auto system = MakeSavedSystem(6);
  Core::MemoryFile file;
  system->Save(file);
  SmartPointer<ParticleSystem> loaded(
      static_cast<ParticleSystem*>(Core::ClassRegistry::CreateObject("Tandrel::ParticleSystem")));
  ASSERT_TRUE(loaded);
  // The object made by name has no node until Load builds one.
  EXPECT_EQ(loaded->GetParticleNode(), nullptr) << "the registry's object has no node";
  loaded->Load(file);
  ASSERT_FALSE(file.IsFailed());
  // The load used every byte of the record.
  EXPECT_EQ(file.GetRemaining(), 0);

  EXPECT_EQ(loaded->GetName(), Core::String("Sparks"));
  EXPECT_EQ(loaded->GetPosition(), Point2D(-20, 35));
  ASSERT_NE(loaded->GetParticleNode(), nullptr);
  EXPECT_EQ(loaded->GetParticleNode()->GetParent(), loaded->GetSceneNode());
  EXPECT_EQ(loaded->GetMaxParticles(), 6);
  // The particle size of 256 given by MakeSystem.
  EXPECT_EQ(loaded->GetParticleSize(), 256.0f);
  EXPECT_EQ(loaded->GetDstBlendFactor(), 1);
  EXPECT_EQ(loaded->GetGravity(), Vector2D(0.5f, -3));
  EXPECT_FALSE(loaded->GetRecycleParticles());
  EXPECT_FALSE(loaded->GetDestroyIfNotRecycling());
  float a = 0, b = 0;
  loaded->GetParticleSpeed(a, b);
  EXPECT_EQ(a, 20.0f);
  EXPECT_EQ(b, 60.0f);
  ASSERT_NE(loaded->GetEmitter(), nullptr);
  EXPECT_STREQ(loaded->GetEmitter()->GetClassName(), "Tandrel::DiskEmitter");
  EXPECT_EQ(Fields(loaded->GetEmitter()), Fields(system->GetEmitter()));
  // The texture comes back from the particle folder, by its bare name.
  EXPECT_EQ(loaded->GetParticleNode()->GetTexture()->GetFileName(),
            Tandrel::Game::GetDirectory().ToStdString() + "/Resources/ParticleSystems/Particle_Texture.png");
  // The pool and every record came back byte for byte.
  ExpectSamePools(*loaded, *system);

  // Both run on alike.
  Core::SeedRandom(21);
  system->FrameUpdate(0.03f);
  Core::SeedRandom(21);
  loaded->FrameUpdate(0.03f);
  ExpectSamePools(*loaded, *system);
}

TEST(ParticleSystemRecords, BaseRecordKeepsRecordsFactorsHudFlagAndSize) {
  SmartPointer<Tandrel::ParticleSystemBase> base(new ("Particles_test", __LINE__)
                                                     Tandrel::ParticleSystemBase(TexturePath(), 3, 40.0f));
  // Ten four-byte fields, 40 bytes, the size compared below.
  base->GetParticleNode()->GetParticles()[1] = Engine::Particle{1, 2, 3, 4, 5, 6, 0.1f, 0.2f, 0.3f, 0.4f};
  base->SetSrcBlendFactor(2);
  base->SetDstBlendFactor(9);
  base->SetHUDObject(true);
  base->SetUseLocalCoordinates(false);
  // Invisible, so the node built on load must take on the object's visibility.
  base->SetVisible(false);
  Core::MemoryFile file;
  base->Save(file);
  SmartPointer<Tandrel::ParticleSystemBase> loaded(
      static_cast<Tandrel::ParticleSystemBase*>(Core::ClassRegistry::CreateObject("Tandrel::ParticleSystemBase")));
  loaded->Load(file);
  ASSERT_FALSE(file.IsFailed());
  const Engine::ParticleSystem* node = loaded->GetParticleNode();
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetParticles().size(), 3u);
  EXPECT_EQ(0, std::memcmp(&node->GetParticles()[1], &base->GetParticleNode()->GetParticles()[1], 40));
  EXPECT_EQ(loaded->GetSrcBlendFactor(), 2);
  EXPECT_EQ(loaded->GetDstBlendFactor(), 9);
  EXPECT_TRUE(loaded->IsHUDObject());
  EXPECT_FALSE(node->GetUseLocalCoordinates());
  EXPECT_FALSE(node->IsVisible()) << "the object's visibility reaches the new node";
  // 20 is half the saved size of 40, so the size comes back too.
  EXPECT_EQ(node->GetBounds().GetModelBox().corners[0].x, 20.0f);

  // An object saved without a node loads without one.
  SmartPointer<Tandrel::ParticleSystemBase> bare(
      static_cast<Tandrel::ParticleSystemBase*>(Core::ClassRegistry::CreateObject("Tandrel::ParticleSystemBase")));
  Core::MemoryFile bareFile;
  // A nodeless object's record, loaded into one with a node, removes that node and sets the
  // maximum to zero.
  bare->Save(bareFile);
  loaded->Load(bareFile);
  EXPECT_FALSE(bareFile.IsFailed());
  EXPECT_EQ(loaded->GetParticleNode(), nullptr);
  EXPECT_EQ(loaded->GetMaxParticles(), 0);
}

// Byte surgery on a saved record.
using Bytes = std::vector<uint8_t>;

// The bytes of the object's whole record.
Bytes Saved(Core::Object& object) {
  Core::MemoryFile file;
  object.Save(file);
  return Bytes(file.GetData(), file.GetData() + file.GetSize());
}

// Writes four bytes, least significant first, at `at`. The caller makes sure they fit. Example:
// 1000 is 0x3E8, written as E8 03 00 00.
void PutInt32(Bytes& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// A four-byte length followed by the characters, with no terminator: the string layout checked
// against the record below.
Bytes StringBytes(const std::string& s) {
  // Sized at once: GCC 12 misreads a range insert after four bytes at -O2
  // as an overflow.
  Bytes out(4 + s.size());
  PutInt32(out, 0, static_cast<int32_t>(s.size()));
  std::copy(s.begin(), s.end(), out.begin() + 4);
  return out;
}

// Replaces `length` bytes at `at` with `with`.
Bytes Splice(const Bytes& bytes, size_t at, size_t length, const Bytes& with) {
  // at + length must not run past the end of bytes.
  Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), with.begin(), with.end());
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + length), bytes.end());
  return out;
}

TEST(ParticleSystemRecords, CorruptedRecordsFailCleanly) {
  const int32_t count = 3;
  auto system = MakeSavedSystem(count);
  const Bytes good = Saved(*system);
  Core::MemoryFile objectPart;
  // The base part alone. Its size is the offset where the particle part begins.
  system->GameObject::Save(objectPart);

  // Offsets of the particle part.
  const std::string textureName = "Particle_Texture.png";
  const size_t nameAt = static_cast<size_t>(objectPart.GetSize());
  // Past the 4-byte length and the 20 characters: nameAt + 24.
  const size_t maxAt = nameAt + 4 + textureName.size();
  // The layout counted by the test. For count 3: maxAt + 4 + 120 + 4 + 8 + 2 = maxAt + 138.
  const size_t poolCountAt = maxAt + 4 + 40 * count + 4 + 8 + 2;
  // 89 bytes per pool particle and 28 four-byte values follow. For count 3: poolCountAt + 4 + 267
  // + 112 = poolCountAt + 383.
  const size_t emitterAt = poolCountAt + 4 + 89 * count + 28 * 4;
  // Checks the counted layout before any corruption relies on it.
  ASSERT_EQ(std::string(good.begin() + static_cast<std::ptrdiff_t>(nameAt + 4),
                        good.begin() + static_cast<std::ptrdiff_t>(maxAt)),
            textureName);
  ASSERT_EQ(good[emitterAt], 1) << "the emitter reference is present";

  struct Corruption {
    const char* what;
    Bytes bytes;
  };
  std::vector<Corruption> cases;
  // A copy of the good record with one four-byte value replaced.
  auto withInt = [&](size_t at, int32_t value) {
    Bytes b = good;
    PutInt32(b, at, value);
    return b;
  };
  // A pool count that disagrees with the number of render records must fail.
  cases.push_back({"pool longer than the render records", withInt(poolCountAt, count + 1)});
  cases.push_back({"pool shorter than the render records", withInt(poolCountAt, count - 1)});
  cases.push_back({"empty pool", withInt(poolCountAt, 0)});
  cases.push_back({"negative pool", withInt(poolCountAt, -1)});
  // A maximum that is negative, huge, or more than the bytes can hold.
  cases.push_back({"negative maximum", withInt(maxAt, -2)});
  cases.push_back({"huge maximum", withInt(maxAt, 0x7FFFFFFF)});
  cases.push_back({"maximum beyond the bytes", withInt(maxAt, 1000)});
  // Names that leave the particle folder, an absolute path, another folder, a backslash, a bare
  // "..", and an empty name: each must fail.
  for (const char* name : {"../Particle_Texture.png", "/etc/passwd", "Animations/Shadow.png", "..\\x.png", "..", ""}) {
    cases.push_back({name, Splice(good, nameAt, 4 + textureName.size(), StringBytes(name))});
  }
  // The emitter's class name replaced by a class that is no emitter.
  {
    // The class name string follows the one-byte presence flag.
    const size_t classAt = emitterAt + 1;
    const std::string emitterClass = "Tandrel::DiskEmitter";
    cases.push_back(
        {"emitter of another class", Splice(good, classAt, 4 + emitterClass.size(), StringBytes("Engine::Node"))});
  }
  // Every 11th length through the base part and every length through the particle part. The whole
  // record is never taken.
  for (size_t n = 0; n < good.size(); n += (n < nameAt ? 11 : 1)) {
    cases.push_back({"cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))});
  }

  // Each record goes into the registry's empty object and into a running
  // system of another size: both fail, and the running system keeps its
  // particle parts whole through every failed load.
  auto running = MakeSystem(5);
  Configure(*running);
  running->WarmUp(0.05f);
  // Holds its own reference, so the emitter stays alive across the loop and the address comparison
  // cannot be fooled by a new object at a freed address.
  SmartPointer<Tandrel::ParticleEmitter> emitter(running->GetEmitter());
  Engine::ParticleSystem* node = running->GetParticleNode();
  for (const Corruption& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    SmartPointer<ParticleSystem> fresh(
        static_cast<ParticleSystem*>(Core::ClassRegistry::CreateObject("Tandrel::ParticleSystem")));
    Core::MemoryFile a(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    // The fresh object must fail without building a node or a pool.
    fresh->Load(a);
    EXPECT_TRUE(a.IsFailed());
    EXPECT_EQ(fresh->GetParticleNode(), nullptr);
    EXPECT_TRUE(fresh->GetParticles().empty());

    Core::MemoryFile b(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    running->Load(b);
    EXPECT_TRUE(b.IsFailed());
    // The running system keeps the same node, emitter, maximum and pool sizes.
    EXPECT_EQ(running->GetParticleNode(), node);
    EXPECT_EQ(running->GetEmitter(), emitter.Get());
    EXPECT_EQ(running->GetMaxParticles(), 5);
    ASSERT_EQ(running->GetParticles().size(), 5u);
    ASSERT_EQ(node->GetParticles().size(), 5u);
    // An update after each failed load must still run.
    running->FrameUpdate(0.02f);  // still sound
  }
}

}  // namespace
