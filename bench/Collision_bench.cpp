// One collision update of a field of moving rectangles (4,000 x 4,000
// units, 20-unit squares, up to 3 units of motion per frame), through the
// layer's grid and, as the baseline, with every pair of objects tested.
// Counters: candidate pairs and rectangle contacts per update. Goal: the
// grid at least 25 times as fast as all pairs at 5,000 objects.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchRatios.h"

#include "collision/Collision_Engine.h"
#include "tests/CollisionScenes.h"

namespace {

using namespace Collision2D;

constexpr float kField = 4000.0f;
constexpr float kSide = 20.0f;
constexpr float kSpeed = 3.0f;
constexpr int kCellSize = 100;

void Report(benchmark::State& state, int64_t pairs, int64_t contacts, int64_t frames) {
  if (frames == 0) return;
  state.counters["candidate_pairs"] = static_cast<double>(pairs) / static_cast<double>(frames);
  state.counters["contacts"] = static_cast<double>(contacts) / static_cast<double>(frames);
  state.counters["objects"] = static_cast<double>(state.range(0));
}

// The engine's update: pose, grid, pairs, rectangle tests, close.
void BM_CollisionUpdateGrid(benchmark::State& state) {
  CollisionScenes::MovingField field(static_cast<int>(state.range(0)), kField, kSide, kCellSize, kSpeed);
  int64_t pairs = 0, contacts = 0, frames = 0;
  for (auto _ : state) {
    field.Move();
    field.engine.Update(1.0f / 60.0f);
    pairs += field.CandidatePairs();
    contacts += field.Contacts();
    ++frames;
  }
  Report(state, pairs, contacts, frames);
}

// The same objects and tests with the grid left out: every pair is checked
// for overlapping swept rectangles, then tested as the layer would.
void BM_CollisionUpdateAllPairs(benchmark::State& state) {
  CollisionScenes::MovingField field(static_cast<int>(state.range(0)), kField, kSide, kCellSize, kSpeed);
  const uint8_t layerIndex = 0;
  int64_t pairs = 0, contacts = 0, frames = 0;
  for (auto _ : state) {
    field.Move();
    std::vector<DynamicObject*>& objects = field.objects;
    for (DynamicObject* o : objects) o->UpdateShapes();
    for (std::size_t i = 0; i < objects.size(); ++i) {
      DynamicObject* a = objects[i];
      for (std::size_t j = i + 1; j < objects.size(); ++j) {
        DynamicObject* b = objects[j];
        if (!a->GetCanCollid(b->GetZCollision()) || !RectanglesOverlap(a->GetSweptRectangle(), b->GetSweptRectangle()))
          continue;
        // The layer's rule of who tests whom.
        DynamicObject* tester = nullptr;
        DynamicObject* tested = nullptr;
        if (a->HasMoved()) {
          tester = a;
          tested = b;
        } else if (b->HasMoved()) {
          tester = b;
          tested = a;
        } else if (a->GetUpdateOnIdle()) {
          tester = a;
          tested = b;
        } else if (b->GetUpdateOnIdle()) {
          tester = b;
          tested = a;
        }
        if (!tester) continue;
        ++pairs;
        tester->CollideBoundingRectangles(tested, &layerIndex);
      }
    }
    for (DynamicObject* o : objects) o->EndFrame();
    contacts += field.Contacts();
    ++frames;
  }
  Report(state, pairs, contacts, frames);
}

}  // namespace

BENCHMARK(BM_CollisionUpdateGrid)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionUpdateAllPairs)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

namespace {
const int kRatios = (BenchRatios::Add("all pairs / grid, 1,000 objects", "BM_CollisionUpdateAllPairs/1000",
                                      "BM_CollisionUpdateGrid/1000"),
                     BenchRatios::Add("all pairs / grid, 5,000 objects", "BM_CollisionUpdateAllPairs/5000",
                                      "BM_CollisionUpdateGrid/5000", "at least 25"));
}  // namespace
