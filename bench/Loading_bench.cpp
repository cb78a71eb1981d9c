// What a level switch costs in time and memory, with the game's real
// content on SDL's offscreen driver (Mesa's software OpenGL) when no
// display is set:
// - Loading/Level1c: the player's path after Return on the level select
//   (the loading screen's frame, then the switch into Level1c and its first
//   frame, both presented and finished), every picture of Level1c missing
//   from the texture cache. Goal: under 0.5 s (the median of five).
// - Loading/DecodeOnly and Loading/PrepareOnly: the platform decoder alone,
//   and the whole preparation of the pictures (decode, resample, convert),
//   on one thread over the same pictures; the ratios say how much of it the
//   load still pays.
// - Memory/Screens: the peak resident memory (VmHWM) after entering
//   Level1c, and after entering each of the other screens once. Goals:
//   under 200 MB and under 300 MB. Measured first, on the game's heap
//   policy (platform/PAL_Heap.h, set by the benchmarks' main as by the
//   game's), so that the figure is what a player sees.
// Both the load and the memory runs print whether heap was reserved for
// the level's textures (heap_reserved_MB, and the label): only where the
// driver keeps textures in this process's heap (Mesa's software
// rasterisers, as here) and the heap policy holds.
// Every goal is also printed as a ratio, the figure over its goal: below 1
// is met.
//
// Where Level1c's load went (perf, cpu-clock samples with call stacks,
// five loads on this 8-core machine at a load of 7 to 8 from other builds;
// ms of processor per load):
//
//   part                                 one thread     loading thread + workers
//   decoding (zlib, libpng, copies)         661               1 +  575
//   resampling                              373               1 +  413
//   conversion (bleed, bottom row first)    167               0 +  200
//   upload into Mesa (zeroing, copying)     247              98 +    0
//   page faults (first touch)               412              22 +  183
//   trim and release of the old level        21              36 +    0
//   drawing, building, the rest              20              21 +    8
//   wall-clock per load                    1900              about 700
//
// Decoding, resampling and conversion now run on the prefetch's workers
// (renderer/Internal_TexturePrefetch.h) while the loading screen shows, in
// the order the build loads the pictures; the build takes them ready and
// only uploads. Page faults were the other large share: every page of
// fresh memory is zeroed on its first touch, on this machine at well under
// 1 GB/s, and each texture's storage and each decoded picture was fresh.
// The heap now serves every thread and keeps freed blocks for the next
// picture until the trim after the switch (which stays: a screen entered
// after a play level would otherwise carry its memory), the textures' heap
// is reserved in large pages and faulted in by workers (the 183 ms above,
// off the loading thread), and a plain RGBA PNG is decoded straight into
// its picture instead of into the decoder's own and copied out of it.
//
// The memory floor: Level1c's textures hold 138 MB (a sprite animation's
// picture is loaded with its whole mip chain, whatever scale it is drawn
// at), and Mesa's and LLVM's code keeps about 70 MB resident, so the 200 MB
// goal for Level1c cannot be met while those pictures are what they are;
// what the workers hold while a level loads (a budget of 48 MB, most of it
// the pictures that become its textures) adds about 30 MB at the peak.
#include <GL/gl.h>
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
#include "platform/PAL_Heap.h"
#include "platform/PAL_Image.h"
#include "renderer/Internal_TexturePrefetch.h"
#include "renderer/Internal_TextureOGL.h"
#include "renderer/Renderer_IRenderer.h"

namespace {

constexpr uint32_t kLevelSelect = 2;
constexpr uint32_t kLoadingScreen = 3;
constexpr double kLoadGoalSeconds = 0.5;
constexpr double kLevel1cGoalMB = 200.0;
constexpr double kScreensGoalMB = 300.0;

// The game on the level select with Level1c chosen.
struct Play : BenchSetup::GameSession {
  Play() : GameSession(kLevelSelect) {}
  // Return on the level select: the loading screen shows for a frame and
  // asks for its target, which the next frame switches to and draws. Both
  // frames are presented and finished, as the player sees them.
  void LoadLevel1c() {
    game->loadingTarget = static_cast<int8_t>(MyGame::kGameLevel);
    Enter(kLoadingScreen);
    Show();
    game->RunFrame();
    Show();
  }
  void Show() {
    game->GetRenderer()->Present();
    glFinish();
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

// Heap the last level's prefetch reserved for its textures, in MB, and
// the label's words for it.
double ReservedMB() {
  Renderer::TexturePrefetch* prefetch = Renderer::GetTexturePrefetch();
  return prefetch ? static_cast<double>(prefetch->GetReservedBytes()) / (1024.0 * 1024.0) : 0.0;
}
std::string ReservationLabel(double reservedMB) {
  std::string label = reservedMB > 0.0 ? "heap reserved for textures" : "no heap reserved for textures";
  label += Renderer::DriverKeepsTexturesInProcessHeap() ? " (software rasteriser" : " (driver keeps textures apart";
  label += PAL::HasHeapPolicy() ? ", heap policy on)" : ", no heap policy)";
  return label;
}

void MemoryScreens(benchmark::State& state) {
  double start = 0.0, level1c = 0.0, level1cNow = 0.0, screens = 0.0, reserved = 0.0;
  for (auto _ : state) {
    Play& play = TheGame();
    start = ResidentMB("VmRSS");
    play.LoadLevel1c();
    reserved = ReservedMB();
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
  // Each peak over its goal: below 1 is met.
  state.counters["Level1c/goal"] = level1c / kLevel1cGoalMB;
  state.counters["screens/goal"] = screens / kScreensGoalMB;
  std::string label = level1c < kLevel1cGoalMB ? "Level1c under 200 MB (met)" : "Level1c under 200 MB (MISSED)";
  label += screens < kScreensGoalMB ? ", all screens under 300 MB (met)" : ", all screens under 300 MB (MISSED)";
  state.counters["heap_reserved_MB"] = reserved;
  state.SetLabel(label + "; " + ReservationLabel(reserved));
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
  std::vector<double> seconds;
  double reserved = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // Level1c's pictures leave with it; the level select's stay.
    play.Enter(kLevelSelect);
    play.Show();
    state.ResumeTiming();
    const double start = Core::GetTime();
    play.LoadLevel1c();
    seconds.push_back((Core::GetTime() - start) / 1000.0);  // ms to s
    reserved = ReservedMB();
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  state.counters["median_s"] = median;
  state.counters["worst_s"] = seconds.back();
  state.counters["median/goal"] = median / kLoadGoalSeconds;  // below 1 is met
  state.counters["workers"] = Renderer::TexturePrefetch::DefaultWorkerCount();
  state.counters["heap_reserved_MB"] = reserved;
  state.SetLabel(std::string(median < kLoadGoalSeconds ? "goal: under 0.5 s (met)" : "goal: under 0.5 s (MISSED)") +
                 "; " + ReservationLabel(reserved));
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

// The whole preparation the prefetch spreads over its workers, on one
// thread: decode, resample every level, convert.
void PrepareOnly(benchmark::State& state) {
  static const std::vector<std::string> names = Level1cPictures();
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const bool anySize = Renderer::IsGLExtensionSupported("GL_ARB_texture_non_power_of_two");
  for (auto _ : state) {
    for (const std::string& name : names) {
      Renderer::PreparedImage image;
      benchmark::DoNotOptimize(Renderer::PrepareImage(name, true, anySize, largest, image));
    }
  }
  state.counters["pictures"] = static_cast<double>(names.size());
}

BENCHMARK(MemoryScreens)->Name("Memory/Screens")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLevel1c)->Name("Loading/Level1c")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnly)->Name("Loading/DecodeOnly")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PrepareOnly)->Name("Loading/PrepareOnly")->Iterations(3)->Unit(benchmark::kMillisecond);

// (A fixed iteration count becomes part of the name a run prints.)
const int kRatios =
    BenchRatios::Add("Level1c load / decoding its pictures", "Loading/Level1c/iterations:5",
                     "Loading/DecodeOnly/iterations:5", "the load under 0.5 s") +
    BenchRatios::Add("Level1c load / preparing them on one thread", "Loading/Level1c/iterations:5",
                     "Loading/PrepareOnly/iterations:3", "below 1: the workers hide the preparation");

}  // namespace
