// What a level switch costs in time and memory, with the game's real
// content on SDL's offscreen driver (Mesa's software OpenGL) when no
// display is set:
// - Loading/Level1c: the player's path after Return on the level select
//   (the loading screen's frame, then the switch into Level1c and its first
//   frame), every picture of Level1c missing from the texture cache.
//   Goal: under 0.5 s.
// - Loading/DecodeOnly: the platform decoder alone on the same pictures, the
//   floor under the figure above (printed as a ratio).
// - Memory/Screens: the peak resident memory (VmHWM) after entering
//   Level1c, and after entering each of the other screens once. Goal: under
//   200 MB. Measured first, and with glibc's own thresholds (not the fixed
//   ones of the other programs), so that the figure is what a player sees.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "bench/BenchRatios.h"
#include "core/Core_Time.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_MyGame.h"
#include "platform/PAL_Image.h"
#include "renderer/Internal_TextureOGL.h"

namespace {

constexpr uint32_t kLevelSelect = 2;
constexpr uint32_t kLoadingScreen = 3;
constexpr double kLoadGoalSeconds = 0.5;
constexpr double kMemoryGoalMB = 200.0;

// The game on the level select with Level1c chosen.
struct Play : BenchSetup::GameSession {
  Play() : GameSession(kLevelSelect) {}
  // Return on the level select: the loading screen shows for a frame and
  // asks for its target, which the next frame switches to and draws.
  void LoadLevel1c() {
    game->loadingTarget = static_cast<int8_t>(MyGame::kGameLevel);
    Enter(kLoadingScreen);
    game->RunFrame();
  }
};

Play& TheGame() {
  static Play play;
  return play;
}

// "VmHWM" (peak) or "VmRSS" (now) of this process, in MB.
double ResidentMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == std::string(field) + ":") {
      double kB = 0.0;
      status >> kB;
      return kB / 1024.0;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0.0;
}

// What the live textures' levels hold on OpenGL's side, in MB.
double TextureMB() {
  double bytes = 0.0;
  if (Renderer::TextureCache* cache = Renderer::GetTextureCache()) {
    for (Renderer::TextureOGL* texture : cache->textures) {
      for (const auto& size : Renderer::TextureOGL::MipLevelSizes(texture->GetWidth(), texture->GetHeight(),
                                                                  texture->HasMipmaps()))
        bytes += 4.0 * size.first * size.second;
    }
  }
  return bytes / (1024.0 * 1024.0);
}

void MemoryScreens(benchmark::State& state) {
  double start = 0.0, level1c = 0.0, level1cNow = 0.0, screens = 0.0;
  for (auto _ : state) {
    Play& play = TheGame();
    start = ResidentMB("VmRSS");
    play.LoadLevel1c();
    level1c = ResidentMB("VmHWM");
    level1cNow = ResidentMB("VmRSS");
    state.counters["Level1c_textures_MB"] = TextureMB();
    for (uint32_t index = 1; index < MyLevelFactory::kLevelCount; ++index) play.Enter(index);
    screens = ResidentMB("VmHWM");
  }
  state.counters["select_MB"] = start;  // resident on the level select, before the switch
  state.counters["Level1c_MB"] = level1c;
  state.counters["Level1c_now_MB"] = level1cNow;  // resident once Level1c runs
  state.counters["all_screens_MB"] = screens;
  state.SetLabel(level1c < kMemoryGoalMB && screens < kMemoryGoalMB ? "peak goal: under 200 MB (met)"
                                                                       : "peak goal: under 200 MB (MISSED)");
}

// The pictures Level1c loads that the level select does not hold.
std::vector<std::string> Level1cPictures() {
  Play& play = TheGame();
  play.Enter(kLevelSelect);
  std::vector<std::string> before;
  if (Renderer::TextureCache* cache = Renderer::GetTextureCache()) {
    for (const auto& entry : cache->byName) before.push_back(entry.first);
  }
  play.LoadLevel1c();
  std::vector<std::string> names;
  if (Renderer::TextureCache* cache = Renderer::GetTextureCache()) {
    for (const auto& entry : cache->byName) {
      bool old = false;
      for (const std::string& name : before) old = old || name == entry.first;
      if (!old && Renderer::Surface::IsImageFileName(entry.first)) names.push_back(entry.first);
    }
  }
  return names;
}

void LoadLevel1c(benchmark::State& state) {
  Play& play = TheGame();
  double worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // Level1c's pictures leave with it; the level select's stay.
    play.Enter(kLevelSelect);
    state.ResumeTiming();
    const double start = Core::GetTime();
    play.LoadLevel1c();
    worst = std::max(worst, (Core::GetTime() - start) / 1000.0);  // ms to s
  }
  state.counters["worst_s"] = worst;
  state.SetLabel(worst < kLoadGoalSeconds ? "goal: under 0.5 s (met)" : "goal: under 0.5 s (MISSED)");
}

void DecodeOnly(benchmark::State& state) {
  static const std::vector<std::string> names = Level1cPictures();
  double bytes = 0.0;
  for (auto _ : state) {
    bytes = 0.0;
    for (const std::string& name : names) {
      PAL::DecodedImage image;
      benchmark::DoNotOptimize(PAL::DecodeImage(name.c_str(), image));
      bytes += static_cast<double>(image.pixels.size());
    }
  }
  state.counters["pictures"] = static_cast<double>(names.size());
  // Their level 0 alone, as RGBA bytes; a mip chain adds a third.
  state.counters["pixels_MB"] = bytes / (1024.0 * 1024.0);
}

BENCHMARK(MemoryScreens)->Name("Memory/Screens")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLevel1c)->Name("Loading/Level1c")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnly)->Name("Loading/DecodeOnly")->Iterations(5)->Unit(benchmark::kMillisecond);

// (A fixed iteration count becomes part of the name a run prints.)
const int kRatios = BenchRatios::Add("Level1c load / decoding its pictures", "Loading/Level1c/iterations:5",
                                     "Loading/DecodeOnly/iterations:5", "the load under 0.5 s");

}  // namespace
