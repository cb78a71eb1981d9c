// What an idle screen costs the processor: the locked frame loop at 60
// frames per second with nothing to do but clear and present, on SDL's
// offscreen driver (Mesa's software OpenGL) when no display is set.
// cpu_share is the process's processor time over the wall time of the run
// (Mesa's threads included); goal: under 0.10 of one core. The second run
// waits as the loop once did, yielding through the whole period, for
// comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/Core_Initializer.h"
#include "engine/Engine_RenderingApplication.h"
#include "platform/PAL_MessagePump.h"

namespace {

const Engine::ApplicationSettings kSettings{800, 600, 60, 0, false, false};

// Waits by yielding alone: the frame lock without its sleep.
class YieldingApplication : public Engine::RenderingApplication {
 public:
  using RenderingApplication::RenderingApplication;
  void Rest(double) override { Idle(); }
};

struct Loop {
  Loop() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    core = std::make_unique<Core::Initializer>();
  }
  std::unique_ptr<Core::Initializer> core;
};

template <class App>
void IdleLockedFrames(benchmark::State& state) {
  static Loop loop;
  App app(kSettings);
  app.SetFrameRate(60.0);
  app.SetFrameLock(true);
  const Math::Color black(0.0f, 0.0f, 0.0f, 1.0f);
  const std::clock_t cpuStart = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    PAL::PumpMessages();
    app.BeginFrame();
    app.GetRenderer()->Clear(black, 1.0f, 0);
    app.EndFrame();
  }
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  state.counters["cpu_share"] = wall > 0.0 ? cpu / wall : 0.0;
  state.counters["fps"] = wall > 0.0 ? static_cast<double>(state.iterations()) / wall : 0.0;
}

BENCHMARK_TEMPLATE(IdleLockedFrames, Engine::RenderingApplication)
    ->Name("IdleScreen/Sleeping")
    ->Iterations(180)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(IdleLockedFrames, YieldingApplication)
    ->Name("IdleScreen/YieldingOnly")
    ->Iterations(180)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
