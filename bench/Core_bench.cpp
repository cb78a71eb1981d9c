// Pooled allocation against malloc/free for the sizes the engine uses
// (small scene nodes, records, string buffers), with the Core mutex
// installed as it is while the game runs. Goal: the pool no slower than
// malloc from 16 to 2,048 bytes (ratio at most 1).
//
// glibc's malloc by default gives the top of its heap back to the system
// once 128 KiB lie free there, and moves its mmap threshold as blocks come
// and go: 256 freed blocks of 2 KiB then cost a trim and fresh page faults
// every iteration, which times the kernel, not the allocator. Both limits
// are fixed high (the game's heap policy, set by the benchmarks' main)
// before any benchmark runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"

#include "core/Core_Initializer.h"
#include "core/Core_Memory.h"

namespace {

void BM_PoolAllocFree(benchmark::State& state) {
  Core::Initializer core;
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<void*> live(256);
  for (auto _ : state) {
    for (auto& p : live) p = Core::PoolAllocate(size);
    for (auto it = live.rbegin(); it != live.rend(); ++it) Core::PoolFree(*it, size);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}

void BM_MallocFree(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<void*> live(256);
  for (auto _ : state) {
    for (auto& p : live) {
      p = std::malloc(size);
      benchmark::DoNotOptimize(p);
    }
    for (auto it = live.rbegin(); it != live.rend(); ++it) std::free(*it);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}

}  // namespace

BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(48)->Arg(128)->Arg(512)->Arg(2048)->Arg(8192);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(48)->Arg(128)->Arg(512)->Arg(2048)->Arg(8192);

namespace {
const int kRatios = [] {
  for (const char* size : {"16", "48", "128", "512", "2048"})
    BenchRatios::Add(std::string("pool / malloc, ") + size + " bytes", std::string("BM_PoolAllocFree/") + size,
                     std::string("BM_MallocFree/") + size, "at most 1");
  return 0;
}();
}  // namespace
