// The game played in-process: the real MyGame with its level factory and
// content, driven headless with a fixed clock (every frame lasts exactly
// 1/60 s), a fixed seed (the engine's generator and the calendar time the
// random modes reseed from), injected keys (real key events through the
// window system's queue, read by the game's own keyboard), and the state
// read back from the game's objects. Shared by every test that plays a
// screen of the game.
//
//   GameHarness::Session session;
//   session.Start();                     // the game's first frame
//   session.GoTo(MyGame::kGameLevel);    // the switch happens in a frame
//   session.Hold(Input::kKeyLeft);
//   session.Frames(30);
//   CGameLvl* level = session.Level<CGameLvl>();
//
// Best results go to a private temporary folder (empty score files), so a
// test never touches the player's files beside the executable.
//
// Speed: a test that only reads state can turn drawing off (the levels'
// viewports are taken away as each level starts) and keep every texture
// loaded for the session (each rebuild of a level then finds its pictures
// in the texture cache instead of decoding them again).
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/Core_Random.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Level.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_MyLevelFactory.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"
#include "platform/PAL_Keys.h"
#include "platform/PAL_MessagePump.h"
#include "renderer/Internal_TextureOGL.h"

namespace GameHarness {

constexpr float kFrameTime = 1.0f / 60.0f;
// The calendar time the random modes see unless a test picks another.
constexpr uint32_t kFixedClock = 1000000;

// MyGame whose frames the harness runs one at a time.
class TestGame : public MyGame {
 public:
  TestGame(Tandrel::LevelFactory* factory, uint32_t startingLevel)
      : MyGame(factory, Engine::ApplicationSettings{800, 600, 85, 0, false, true}, startingLevel) {}
  // One frame of exactly dt seconds.
  void RunFrame(float dt) { UpdateFrame(dt); }
};

// A private folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zv_harness_XXXXXX").string();
    if (mkdtemp(&pattern[0])) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
    return File(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// The SDL scancode of an engine key id (through its virtual-key code).
inline SDL_Scancode ScancodeOf(int32_t key) {
  const uint8_t code = Input::KeyIdToVirtualKey(key);
  for (int32_t s = 0; s < PAL::ScancodeCount(); ++s) {
    if (code != 0 && PAL::ScancodeToVirtualKey(s) == code) return static_cast<SDL_Scancode>(s);
  }
  return SDL_SCANCODE_UNKNOWN;
}

class Session {
 public:
  Session() {
    Core::SeedRandom(1);
    CGameLvl::SetClockForRandom(kFixedClock);
    scores_.Write("ScoreC.txt", "");
    scores_.Write("ScoreS.txt", "");
  }
  ~Session() { End(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Builds the game and runs its first two passes: the one that creates
  // the first level and runs the game-start hook and the level's start,
  // and one frame (the keyboard's first reading, a switch the start asked
  // for). The score files are read from the session's folder, which a
  // test may fill first.
  // A test may hand its own factory (small levels of its own); the game's
  // MyLevelFactory otherwise.
  void Start(uint32_t startingLevel = MyGame::kSplashLevel, Tandrel::LevelFactory* levels = nullptr) {
    Core::SmartPointer<Tandrel::LevelFactory> factory(levels);
    if (!factory) factory = new ("GameHarness", __LINE__) MyLevelFactory();
    game_ = new ("GameHarness", __LINE__) TestGame(factory.Get(), startingLevel);
    game_->SetScoreFolder(scores_.Path());
    // Leftovers of an earlier game in this process (a posted quit, keys).
    while (!PAL::PumpMessages()) {
    }
    game_->Update();
    Frames(1);
  }

  // Requests the level and runs the frame that switches to it.
  void GoTo(uint32_t level) {
    game_->GoToLevel(level);
    Frames(1);
  }

  // Runs n frames of kFrameTime each; the injected keys count from the
  // first of them.
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      if (!PAL::PumpMessages()) quitSeen_ = true;
      game_->RunFrame(kFrameTime);
      ++frames_;
      OnNewLevel();
    }
  }

  // Drawing off: levels run without their viewports (state only).
  void SetDrawing(bool on) {
    drawing_ = on;
    OnNewLevel();
  }
  // Every texture loaded from now on stays loaded until the session ends.
  void KeepTexturesLoaded() {
    keepTextures_ = true;
    OnNewLevel();
  }

  // Runs frames until `done` holds (checked before each frame); false when
  // it still does not after `maxFrames`.
  bool RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }

  // Key events through the window system, as a person would give them.
  void Hold(int32_t key) {
    if (held_.insert(key).second) PushKey(key, true);
  }
  void Release(int32_t key) {
    if (held_.erase(key)) PushKey(key, false);
  }
  void ReleaseAll() {
    const std::set<int32_t> keys = held_;
    for (int32_t key : keys) Release(key);
  }
  // Holds `keys` exactly: releases the others.
  void HoldOnly(const std::set<int32_t>& keys) {
    const std::set<int32_t> now = held_;
    for (int32_t key : now) {
      if (!keys.count(key)) Release(key);
    }
    for (int32_t key : keys) Hold(key);
  }
  // Down for one frame, then up (a trigger).
  void Tap(int32_t key) {
    Hold(key);
    Frames(1);
    Release(key);
  }
  bool IsHeld(int32_t key) const { return held_.count(key) != 0; }

  // Ends the game as the frame loop does (shut-down, then release).
  void End() {
    if (!game_) return;
    // Let go of every key while the window exists, so that no key stays
    // down for the next game of the process.
    ReleaseAll();
    PAL::PumpMessages();
    keptTextures_.clear();  // before the renderer's context goes
    game_->Shutdown();
    exitCode_ = game_->GetExitCode();
    game_.Reset();
    CGameLvl::SetClockForRandom(0);
  }

  TestGame* Game() const { return game_.Get(); }
  template <class T>
  T* Level() const {
    return game_ ? dynamic_cast<T*>(game_->GetCurrentLevel()) : nullptr;
  }
  uint32_t LevelIndex() const { return game_->GetCurrentLevelIndex(); }
  // The game asked to quit since the session started.
  bool QuitSeen() const { return quitSeen_ || PAL::IsQuitPosted(); }
  // The exit code the program would end with (as it stood at End).
  int32_t ExitCode() const { return game_ ? game_->GetExitCode() : exitCode_; }
  int64_t FrameCount() const { return frames_; }
  const TempFolder& ScoreFolder() const { return scores_; }

 private:
  void PushKey(int32_t key, bool down) {
    const SDL_Scancode scancode = ScancodeOf(key);
    ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << "no key for id " << key;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(game_->GetWindow()->GetHandle());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // After every frame: a new level (or new pictures) since the last one?
  void OnNewLevel() {
    Tandrel::Level* level = game_->GetCurrentLevel();
    if (level && !drawing_) {
      while (level->GetViewportsCount() > 0) level->RemoveViewport(level->GetViewport(0));
    }
    Renderer::TextureCache* cache = Renderer::GetTextureCache();
    if (keepTextures_ && cache && cache->textures.size() != keptTextures_.size()) {
      for (Renderer::TextureOGL* texture : cache->textures) {
        if (kept_.insert(texture).second) keptTextures_.emplace_back(texture);
      }
    }
  }

  TempFolder scores_;
  Core::SmartPointer<TestGame> game_;
  bool drawing_ = true;
  bool keepTextures_ = false;
  std::set<Renderer::TextureOGL*> kept_;
  std::vector<Core::SmartPointer<Renderer::ITexture>> keptTextures_;
  std::set<int32_t> held_;
  bool quitSeen_ = false;
  int64_t frames_ = 0;
  int32_t exitCode_ = 0;
};

}  // namespace GameHarness
