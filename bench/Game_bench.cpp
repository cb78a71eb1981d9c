// The play level's cost on the processor, with the game's real content on
// SDL's offscreen driver (Mesa's software OpenGL) when no display is set:
// - PlayLevel/Frame: one frame of Level1c (update, collision, physics, the
//   render queue's fill, sort and submit), the player's health kept up so
//   the run goes on. Goal: under 2 ms of processor time per frame.
// - PlayLevel/Switch: the switch from the loading screen into the play
//   level (its layers, objects, pictures, files and start). Goal: under
//   100 ms.
// The best-results files go to a private folder.
#include <benchmark/benchmark.h>

#include "bench/BenchGame.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_MyGame.h"

namespace {

constexpr uint32_t kLoadingScreen = 3;

using Play = BenchSetup::GameSession;

Play& TheGame() {
  static Play play(MyGame::kGameLevel);
  return play;
}

void PlayLevelFrame(benchmark::State& state) {
  Play& play = TheGame();
  play.Enter(MyGame::kGameLevel);
  // Past the intro: the platforms come.
  for (int i = 0; i < 200; ++i) play.game->RunFrame();
  for (auto _ : state) {
    CGameLvl* level = play.Level();
    if (level && level->GetPlayer()) {
      level->GetPlayer()->SetHealth(5);
      level->GetPlayer()->SetPendingDamage(0);
    }
    play.game->RunFrame();
  }
}

void PlayLevelSwitch(benchmark::State& state) {
  Play& play = TheGame();
  for (auto _ : state) {
    state.PauseTiming();
    play.Enter(kLoadingScreen);
    state.ResumeTiming();
    play.Enter(MyGame::kGameLevel);
  }
}

BENCHMARK(PlayLevelFrame)->Name("PlayLevel/Frame")->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayLevelSwitch)->Name("PlayLevel/Switch")->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
