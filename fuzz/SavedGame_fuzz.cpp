// Arbitrary bytes loaded as a saved game into a running game: the small
// framework game of tests/SavedGameScenes.h on its plain level, so that
// going back after a failed load is quick; the seeds are saved games of
// its full level.
// Besides "never crash, never leak, never hang":
// - a load that fails leaves the game exactly as it was;
// - a load that succeeds gives a game that can run frames, and the game's
//   own saved game loads back over it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/PAL_MessagePump.h"
#include "renderer/Renderer_Texture.h"
#include "tests/SavedGameScenes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using SavedGameScenes::TestGame;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "SavedGame fuzz: %s\n", what);
    std::abort();
  }
}

struct Running {
  // Held so that the texture cache keeps them between loads.
  std::vector<Core::SmartPointer<Renderer::ITexture>> textures;
  Core::SmartPointer<SavedGameScenes::YardFactory> factory;
  Core::SmartPointer<TestGame> game;
  Bytes good;  // the game before every input
};

Running* g_running = nullptr;

}  // namespace

// The game needs an OpenGL context (SDL's offscreen driver over Mesa).
// Leaks are checked after each input (libFuzzer's own check) and at exit;
// the sanitizer build keeps the driver loaded, so blocks that it and the
// other system libraries leave unreferenced are suppressed by name by
// tests/lsan.supp, which run-fuzzers.sh passes.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZORVANE_HEADLESS", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  Core::SeedRandom(7);
  g_running = new Running();
  g_running->factory = new ("SavedGame_fuzz", __LINE__) SavedGameScenes::YardFactory();
  g_running->game = new ("SavedGame_fuzz", __LINE__) TestGame(g_running->factory.Get(), 1);
  while (!PAL::PumpMessages()) {
  }
  g_running->game->Update();
  for (int i = 0; i < 3; ++i) g_running->game->Step();
  Check(SavedGameScenes::Settle(*g_running->game), "the game's own save does not load");
  for (const char* name : {"Platform.png", "Blue_Digits.png"}) {
    g_running->textures.push_back(Renderer::LoadTexture(PAL::ResourcePath("Animations", name), true));
  }
  g_running->good = SavedGameScenes::State(*g_running->game);
  Check(!g_running->good.empty(), "the game cannot be saved");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TestGame& game = *g_running->game;
  const Bytes& good = g_running->good;
  if (game.LoadGame(data, static_cast<int32_t>(size))) {
    for (int i = 0; i < 3; ++i) game.Step();
    SavedGameScenes::State(game);
    Check(game.LoadGame(good.data(), static_cast<int32_t>(good.size())), "the game's own save does not load back");
  }
  Check(SavedGameScenes::State(game) == good, "the game is not as it was");
  return 0;
}
