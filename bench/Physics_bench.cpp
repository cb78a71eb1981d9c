// Time per physics frame.
//
// The reference scenes, as the game runs them (collision engine, contact
// builder, physics engine; dt 1/60, gravity (0, -10), nothing sleeping), at
// 10 and 150 solver iterations:
// (a) 30 x 30 circles hinged to their right and lower neighbours, the top
//     row hinged to the ground;
// (b) 500 boxes in 25 rows of 20 dropped onto a ground box.
// Each scene runs a fixed number of frames from its start, so that every
// engine times the same motion: 300 frames of the grid, and the first 26
// frames of the pile, in which the lower rows land and stack under the rows
// still falling (three fresh piles in a row, for a steadier figure). Over
// those frames both engines agree at 10 and at 150 iterations: the mean
// height within 0.07 m of Box2D's, no box centre more than 0.3 m below
// Box2D's lowest, with two to three times as many contact constraints as
// Box2D has touching manifold points. Past frame 26 the engine's pile is another
// scene (see BoxPile's note): at 150 iterations the bottom row is driven
// into the ground from frame 27 and the pile is thrown apart a few frames
// later, the contacts passing ten thousand by frame 40; at 10 iterations
// it sinks through the ground from frame 36 on, while Box2D's stays on
// it; the time measured there would be that of the failure, not of the
// same work. Every run reports, for checking that both sides did the same:
// the mean contact constraints per frame (the engine's contacts; Box2D's
// touching manifold points), and the lowest box centre and the mean height
// of the bodies at the end, in metres. Where Debian's Box2D is installed
// (libbox2d-dev) the same scenes run through it too and the ratios are
// printed; the goal is no slower than the reference.
//
// The solver alone, per integrator kind (arguments: iterations, kind 0
// Euler, 1 Heun, 2 Runge-Kutta):
// (c) a 30 x 30 grid of bodies linked by hinges under gravity;
// (d) a pile of 500 bodies whose contacts are prebuilt and handed to the
//     engine every position pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRatios.h"
#include "tests/PhysicsScenes.h"
#include "tests/WorldScenes.h"

#ifdef ZV_HAVE_BOX2D
#include <box2d/box2d.h>
#endif

namespace {

using Physics2D::PhysicsEngine;

constexpr int kGridFrames = 300;
constexpr int kPileFrames = 26;
constexpr int kPileRuns = 3;  // fresh piles timed, one after the other
constexpr float kFrame = 1.0f / 60.0f;

// ---- The reference scenes through the game's engines ----

// What a run reports to show that both engines did the same: contact
// constraints per frame, lowest body centre and mean height (metres).
struct Sanity {
  double contacts = 0.0;
  int64_t frames = 0;
  float lowest = 0.0f;
  double height = 0.0;

  void Frame(std::size_t constraints) {
    contacts += static_cast<double>(constraints);
    ++frames;
  }
  template <class Heights>
  void End(benchmark::State& state, const Heights& heights) {
    lowest = heights.empty() ? 0.0f : *std::min_element(heights.begin(), heights.end());
    for (float y : heights) height += y;
    if (!heights.empty()) height /= static_cast<double>(heights.size());
    state.counters["contacts"] = frames ? contacts / static_cast<double>(frames) : 0.0;
    state.counters["lowest_m"] = lowest;
    state.counters["mean_y_m"] = height;
  }
};

// Runs `frames` frames of a fresh scene (`make`), again and again until the
// benchmark's iterations are spent, each frame through `step`; the scenes
// are built outside the timing. Gives the last scene.
template <class Make, class Step>
auto RunFreshScenes(benchmark::State& state, int frames, Make make, Step step) {
  decltype(make()) scene;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % frames == 0) {
      state.PauseTiming();
      scene.reset();
      scene = make();
      state.ResumeTiming();
    }
    step(*scene);
  }
  return scene;
}

template <class Scene>
void RunWorld(benchmark::State& state, int frames) {
  Sanity sanity;
  const auto scene = RunFreshScenes(
      state, frames,
      [&state] {
        auto made = std::make_unique<Scene>();
        made->physics->SetAccuracy(static_cast<uint32_t>(state.range(0)));
        return made;
      },
      [&sanity](Scene& s) {
        s.Step(kFrame);
        sanity.Frame(s.physics->GetContacts().size());
      });
  std::vector<float> heights;
  for (const auto& body : scene->physics->GetRigidBodies())
    if (body) heights.push_back(body->GetPosition().y / WorldScenes::kPixelsPerMetre);
  sanity.End(state, heights);
}

void BM_EngineHingeGrid(benchmark::State& state) { RunWorld<WorldScenes::HingeGrid>(state, kGridFrames); }
void BM_EngineBoxPile(benchmark::State& state) { RunWorld<WorldScenes::BoxPile>(state, kPileFrames); }

BENCHMARK(BM_EngineHingeGrid)->Arg(10)->Arg(150)->Iterations(kGridFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineBoxPile)
    ->Arg(10)
    ->Arg(150)
    ->Iterations(kPileFrames * kPileRuns)
    ->Unit(benchmark::kMicrosecond);

#ifdef ZV_HAVE_BOX2D

// ---- The same scenes through Box2D ----

struct Box2DWorld {
  b2World world{b2Vec2(0.0f, -10.0f)};
  Box2DWorld() { world.SetAllowSleeping(false); }
};

void BuildBox2DHingeGrid(b2World& world) {
  using WorldScenes::kGridSize;
  b2BodyDef groundDef;
  b2Body* ground = world.CreateBody(&groundDef);
  b2CircleShape circle;
  circle.m_radius = WorldScenes::kGridRadius;
  b2FixtureDef fixture;
  fixture.shape = &circle;
  fixture.density = 1.0f;
  fixture.filter.categoryBits = 2;
  fixture.filter.maskBits = static_cast<uint16>(~2u);
  std::vector<b2Body*> bodies;
  for (int row = 0; row < kGridSize; ++row)
    for (int column = 0; column < kGridSize; ++column) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      const Math::Point2D at = WorldScenes::GridCircleAt(row, column);
      def.position.Set(at.x, at.y);
      b2Body* body = world.CreateBody(&def);
      body->CreateFixture(&fixture);
      bodies.push_back(body);
    }
  auto hinge = [&world](b2Body* a, b2Body* b, float x, float y) {
    b2RevoluteJointDef def;
    def.Initialize(a, b, b2Vec2(x, y));
    world.CreateJoint(&def);
  };
  auto bodyAt = [&bodies](int row, int column) { return bodies[static_cast<std::size_t>(row * kGridSize + column)]; };
  for (int row = 0; row < kGridSize; ++row)
    for (int column = 0; column < kGridSize; ++column) {
      const Math::Point2D at = WorldScenes::GridCircleAt(row, column);
      if (row == 0) hinge(ground, bodyAt(row, column), at.x, at.y + 0.5f);
      if (column + 1 < kGridSize) hinge(bodyAt(row, column), bodyAt(row, column + 1), at.x + 0.5f, at.y);
      if (row + 1 < kGridSize) hinge(bodyAt(row, column), bodyAt(row + 1, column), at.x, at.y - 0.5f);
    }
}

void BuildBox2DBoxPile(b2World& world) {
  b2BodyDef groundDef;
  b2Body* ground = world.CreateBody(&groundDef);
  b2PolygonShape groundBox;
  groundBox.SetAsBox(40.0f, 1.0f, b2Vec2(0.0f, -1.0f), 0.0f);
  ground->CreateFixture(&groundBox, 0.0f);
  b2PolygonShape box;
  box.SetAsBox(WorldScenes::kBoxHalf, WorldScenes::kBoxHalf);
  b2FixtureDef fixture;
  fixture.shape = &box;
  fixture.density = 1.0f;
  fixture.friction = 0.6f;
  for (int row = 0; row < WorldScenes::kPileRows; ++row)
    for (int column = 0; column < WorldScenes::kPileColumns; ++column) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      const Math::Point2D at = WorldScenes::PileBoxAt(row, column);
      def.position.Set(at.x, at.y);
      world.CreateBody(&def)->CreateFixture(&fixture);
    }
}

// As RunWorld, through Box2D.
void RunBox2D(benchmark::State& state, void (*build)(b2World&), int frames) {
  const int32 iterations = static_cast<int32>(state.range(0));
  Sanity sanity;
  const auto scene = RunFreshScenes(
      state, frames,
      [build] {
        auto made = std::make_unique<Box2DWorld>();
        build(made->world);
        return made;
      },
      [&sanity, iterations](Box2DWorld& s) {
        s.world.Step(kFrame, iterations, iterations);
        // Counted inside the timed loop on both sides; a walk of the list.
        std::size_t points = 0;
        for (b2Contact* c = s.world.GetContactList(); c; c = c->GetNext())
          if (c->IsTouching()) points += static_cast<std::size_t>(c->GetManifold()->pointCount);
        sanity.Frame(points);
      });
  std::vector<float> heights;
  for (b2Body* body = scene->world.GetBodyList(); body; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody) heights.push_back(body->GetPosition().y);
  sanity.End(state, heights);
}

void BM_Box2DHingeGrid(benchmark::State& state) { RunBox2D(state, &BuildBox2DHingeGrid, kGridFrames); }
void BM_Box2DBoxPile(benchmark::State& state) { RunBox2D(state, &BuildBox2DBoxPile, kPileFrames); }

BENCHMARK(BM_Box2DHingeGrid)->Arg(10)->Arg(150)->Iterations(kGridFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2DBoxPile)
    ->Arg(10)
    ->Arg(150)
    ->Iterations(kPileFrames * kPileRuns)
    ->Unit(benchmark::kMicrosecond);

const int kRatios = [] {
  const std::pair<const char*, int> scenes[] = {{"HingeGrid", kGridFrames}, {"BoxPile", kPileFrames * kPileRuns}};
  for (const auto& scene : scenes)
    for (const char* n : {"10", "150"}) {
      const std::string run = std::string(scene.first) + "/" + n + "/iterations:" + std::to_string(scene.second);
      BenchRatios::Add(std::string(scene.first) + ", " + n + " iterations: engine / Box2D", "BM_Engine" + run,
                       "BM_Box2D" + run, "at most 1");
    }
  return 0;
}();

#endif  // ZV_HAVE_BOX2D

// ---- The solver alone ----

// Engine-wide values back to their defaults, as a fresh program has them.
void DefaultValues() {
  Physics2D::Scale = 1.0f;
  Physics2D::MaximumSimulationStep = 0.02f;
}

void BM_SolverHingeGrid(benchmark::State& state) {
  DefaultValues();
  Core::SmartPointer<PhysicsEngine> engine = new ("Physics_bench", __LINE__) PhysicsEngine();
  engine->SetAccuracy(static_cast<uint32_t>(state.range(0)));
  PhysicsScenes::BuildHingeGrid(*engine, 30, static_cast<int32_t>(state.range(1)));
  for (int i = 0; i < 10; ++i) PhysicsScenes::StepFrame(*engine);  // past the first allocations
  for (auto _ : state) PhysicsScenes::StepFrame(*engine);
  state.counters["joints"] = static_cast<double>(engine->GetJoints().size());
  state.SetItemsProcessed(state.iterations());
}

void BM_SolverPile(benchmark::State& state) {
  DefaultValues();
  Core::SmartPointer<PhysicsEngine> engine = new ("Physics_bench", __LINE__) PhysicsEngine();
  engine->SetAccuracy(static_cast<uint32_t>(state.range(0)));
  PhysicsScenes::Pile pile;
  PhysicsScenes::BuildPile(*engine, pile, 500, static_cast<int32_t>(state.range(1)));
  for (int i = 0; i < 10; ++i) PhysicsScenes::StepFrame(*engine);
  for (auto _ : state) PhysicsScenes::StepFrame(*engine);
  state.counters["contacts"] = static_cast<double>(engine->GetContacts().size());
  state.SetItemsProcessed(state.iterations());
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int64_t iterations : {10, 150})
    for (int64_t kind : {0, 1, 2}) b->Args({iterations, kind});
  b->ArgNames({"iterations", "integrator"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_SolverHingeGrid)->Apply(Arguments);
BENCHMARK(BM_SolverPile)->Apply(Arguments);

}  // namespace
