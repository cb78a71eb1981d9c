// The narrow phase: stepped sweeps at the default of 20 sub-steps (a
// segment and a circle against a static segment and a static circle, and
// two moving objects of a segment and a circle each), counted as sub-step
// sweeps per second; and one collision update of 1,000 moving objects made
// of a circle and two segments over static segment terrain.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "collision/Collision_Engine.h"
#include "tests/CollisionScenes.h"

namespace {

using namespace Collision2D;
using CollisionScenes::MakeObject;
using CollisionScenes::MakeShapeActor;
using CollisionScenes::MoveObject;
using Math::Vector2D;

constexpr int32_t kSubSteps = 20;

// One object of the given shapes moving 20 units (20 sub-steps) past the
// static shape without touching it, so that every sub-step is swept.
struct SweepScene {
  CollisionActor* actor;
  DynamicObject* object;
  StaticCollisionLineSegment segment;
  StaticCollisionCircle circle;

  explicit SweepScene(bool circles) {
    actor = circles ? MakeShapeActor(KelRect(5, -5, 5, -5), {}, {{Vector2D(0, 0), 5.0f, 1}})
                    : MakeShapeActor(KelRect(5, -5, 5, -5), {{Vector2D(5, -5), Vector2D(-5, -5), 1}});
    object = MakeObject(actor, 1);
    segment.SetLineSegment(new Math::LineSegment2D(Vector2D(-50, 0), Vector2D(50, 0)));
    circle.SetCircle(new Math::Circle2D(Vector2D(0, -30), 20.0f));
    MoveObject(*object, Vector2D(-10, 20), Vector2D(10, 21));
  }
  ~SweepScene() {
    delete object;
    DeleteCollisionActor(actor);
  }
  SweepScene(const SweepScene&) = delete;
  SweepScene& operator=(const SweepScene&) = delete;
};

void Report(benchmark::State& state, int64_t subSteps) {
  state.counters["substep_sweeps_per_s"] =
      benchmark::Counter(static_cast<double>(subSteps), benchmark::Counter::kIsRate);
}

void BM_SweepAgainstStaticSegment(benchmark::State& state) {
  SweepScene scene(state.range(0) != 0);
  if (scene.object->GetSubStepCount() != kSubSteps) state.SkipWithError("scene is not 20 sub-steps");
  for (auto _ : state) {
    scene.object->TestMovingAgainstStaticSegment(&scene.segment, 0);
    benchmark::DoNotOptimize(scene.object->results.currentLineSegmentsNumber);
  }
  Report(state, static_cast<int64_t>(state.iterations()) * kSubSteps);
}

void BM_SweepAgainstStaticCircle(benchmark::State& state) {
  SweepScene scene(state.range(0) != 0);
  for (auto _ : state) {
    scene.object->TestMovingAgainstStaticCircle(&scene.circle, 0);
    benchmark::DoNotOptimize(scene.object->results.currentCirclesNumber);
  }
  Report(state, static_cast<int64_t>(state.iterations()) * kSubSteps);
}

// Two objects of a segment and a circle each, both moving 20 units side by
// side without meeting: the four both-moving sweeps in every sub-step.
void BM_SweepTwoMovingObjects(benchmark::State& state) {
  CollisionActor* actor =
      MakeShapeActor(KelRect(5, -5, 5, -5), {{Vector2D(5, -5), Vector2D(-5, -5), 1}}, {{Vector2D(0, 0), 5.0f, 2}});
  DynamicObject* a = MakeObject(actor, 1);
  DynamicObject* b = MakeObject(actor, 1);
  MoveObject(*a, Vector2D(0, 0), Vector2D(20, 0));
  MoveObject(*b, Vector2D(0, 40), Vector2D(20, 40));
  const uint8_t layer = 0;
  for (auto _ : state) {
    a->CollideGeometry(b, &layer);
    benchmark::DoNotOptimize(a->results.currentGeometriesNumber);
  }
  Report(state, static_cast<int64_t>(state.iterations()) * kSubSteps);
  delete a;
  delete b;
  DeleteCollisionActor(actor);
}

// The engine's update over terrain: pose, grid, pair tests by geometry,
// static-segment sweeps, close.
void BM_CollisionUpdateOverTerrain(benchmark::State& state) {
  CollisionScenes::TerrainField field(static_cast<int>(state.range(0)), 4000.0f, 100, 6.0f);
  int64_t ground = 0, pairs = 0, frames = 0;
  for (auto _ : state) {
    field.Move();
    field.engine.Update(1.0f / 60.0f);
    ground += field.GroundContacts();
    pairs += field.PairContacts();
    ++frames;
  }
  if (frames > 0) {
    state.counters["ground_contacts"] = static_cast<double>(ground) / static_cast<double>(frames);
    state.counters["pair_contacts"] = static_cast<double>(pairs) / static_cast<double>(frames);
  }
}

}  // namespace

BENCHMARK(BM_SweepAgainstStaticSegment)->ArgName("circle")->Arg(0)->Arg(1);
BENCHMARK(BM_SweepAgainstStaticCircle)->ArgName("circle")->Arg(0)->Arg(1);
BENCHMARK(BM_SweepTwoMovingObjects);
BENCHMARK(BM_CollisionUpdateOverTerrain)->Arg(1000)->Unit(benchmark::kMicrosecond);
