// The game itself for the benchmarks that time it: one MyGame over the
// real level factory and content, on SDL's offscreen driver (Mesa's
// software OpenGL) when no display is set, with fixed random seeds, the
// first rotating level chosen and the best-results files in a private
// folder. Frames run at a fixed 1/60 s.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Core_Initializer.h"
#include "core/Core_Random.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_MyLevelFactory.h"
#include "platform/PAL_MessagePump.h"

namespace BenchSetup {

class BenchGame : public MyGame {
 public:
  static constexpr float kFrameTime = 1.0f / 60.0f;
  BenchGame(Tandrel::LevelFactory* factory, uint32_t startLevel)
      : MyGame(factory, Engine::ApplicationSettings{800, 600, 85, 0, false, true}, startLevel) {}
  void RunFrame() {
    PAL::PumpMessages();
    UpdateFrame(kFrameTime);
  }
};

// One game for the whole program, started on `startLevel` and past its
// first frame.
struct GameSession {
  explicit GameSession(uint32_t startLevel) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    core = std::make_unique<Core::Initializer>();
    char folder[] = "/tmp/zv_bench_game_XXXXXX";
    if (mkdtemp(folder)) scores = folder;
    for (const char* name : {"/ScoreC.txt", "/ScoreS.txt"}) {
      if (std::FILE* file = std::fopen((scores + name).c_str(), "w")) std::fclose(file);
    }
    Core::SeedRandom(1);
    CGameLvl::SetClockForRandom(1000000);
    Core::SmartPointer<Tandrel::LevelFactory> factory(new ("BenchGame", __LINE__) MyLevelFactory());
    game = new ("BenchGame", __LINE__) BenchGame(factory.Get(), startLevel);
    game->SetScoreFolder(scores);
    game->randomMode = false;
    game->levelNumber = 1;
    game->platformStyle = 0;
    game->Update();
    game->RunFrame();
  }
  ~GameSession() {
    game->Shutdown();
    game.Reset();
    CGameLvl::SetClockForRandom(0);
    std::error_code ignored;
    std::filesystem::remove_all(scores, ignored);
  }
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  CGameLvl* Level() const { return dynamic_cast<CGameLvl*>(game->GetCurrentLevel()); }
  void Enter(uint32_t index) {
    game->GoToLevel(index);
    game->RunFrame();
  }

  std::unique_ptr<Core::Initializer> core;
  std::string scores;
  Core::SmartPointer<BenchGame> game;
};

}  // namespace BenchSetup
