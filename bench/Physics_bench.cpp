// Time per physics frame (velocity pass + position pass) of two scenes:
// (a) a 30 × 30 grid of bodies linked by hinges under gravity,
// (b) a pile of 500 bodies whose contacts are prebuilt and handed to the
//     engine every position pass, as the collision engine would.
// Each at 10 and at 150 solver iterations (the game uses 150), for each
// integrator: arguments (iterations, integrator kind 0 Euler, 1 Heun, 2
// Runge-Kutta).
#include <benchmark/benchmark.h>

#include "tests/PhysicsScenes.h"

namespace {

using Physics2D::PhysicsEngine;

// Engine-wide values back to their defaults, as a fresh program has them.
void DefaultValues() {
  Physics2D::Scale = 1.0f;
  Physics2D::MaximumSimulationStep = 0.02f;
}

void BM_HingeGrid(benchmark::State& state) {
  DefaultValues();
  Core::SmartPointer<PhysicsEngine> engine = new ("Physics_bench", __LINE__) PhysicsEngine();
  engine->SetAccuracy(static_cast<uint32_t>(state.range(0)));
  PhysicsScenes::BuildHingeGrid(*engine, 30, static_cast<int32_t>(state.range(1)));
  for (int i = 0; i < 10; ++i) PhysicsScenes::StepFrame(*engine);  // past the first allocations
  for (auto _ : state) PhysicsScenes::StepFrame(*engine);
  state.counters["joints"] = static_cast<double>(engine->GetJoints().size());
  state.SetItemsProcessed(state.iterations());
}

void BM_Pile(benchmark::State& state) {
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

}  // namespace

BENCHMARK(BM_HingeGrid)->Apply(Arguments);
BENCHMARK(BM_Pile)->Apply(Arguments);
