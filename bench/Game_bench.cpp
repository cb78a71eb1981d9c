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

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Core_Initializer.h"
#include "core/Core_Random.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_MyLevelFactory.h"
#include "platform/PAL_MessagePump.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr uint32_t kLoadingScreen = 3;

class BenchGame : public MyGame {
 public:
  explicit BenchGame(Tandrel::LevelFactory* factory)
      : MyGame(factory, Engine::ApplicationSettings{800, 600, 85, 0, false, true}, MyGame::kGameLevel) {}
  void RunFrame() {
    PAL::PumpMessages();
    UpdateFrame(kFrameTime);
  }
};

// One game for the whole program, started on Level1c.
struct Play {
  Play() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    core = std::make_unique<Core::Initializer>();
    char folder[] = "/tmp/zv_bench_game_XXXXXX";
    if (mkdtemp(folder)) scores = folder;
    for (const char* name : {"/ScoreC.txt", "/ScoreS.txt"}) {
      if (std::FILE* file = std::fopen((scores + name).c_str(), "w")) std::fclose(file);
    }
    Core::SeedRandom(1);
    CGameLvl::SetClockForRandom(1000000);
    Core::SmartPointer<Tandrel::LevelFactory> factory(new ("Game_bench", __LINE__) MyLevelFactory());
    game = new ("Game_bench", __LINE__) BenchGame(factory.Get());
    game->SetScoreFolder(scores);
    game->randomMode = false;
    game->levelNumber = 1;
    game->platformStyle = 0;
    game->Update();
    game->RunFrame();
  }
  ~Play() {
    game->Shutdown();
    game.Reset();
    CGameLvl::SetClockForRandom(0);
    std::error_code ignored;
    std::filesystem::remove_all(scores, ignored);
  }
  CGameLvl* Level() const { return dynamic_cast<CGameLvl*>(game->GetCurrentLevel()); }
  void Enter(uint32_t index) {
    game->GoToLevel(index);
    game->RunFrame();
  }

  std::unique_ptr<Core::Initializer> core;
  std::string scores;
  Core::SmartPointer<BenchGame> game;
};

Play& TheGame() {
  static Play play;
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
