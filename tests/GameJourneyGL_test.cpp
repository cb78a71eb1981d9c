// One player's evening, in-process (fixed clock of 1/60 s a frame, fixed
// seed, injected keys): the main menu, the level select, the loading
// screen, Level1c played to its final platform by the autopilot, the
// results screen, the next level, and the best result in "ScoreC.txt" once
// the game has ended.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_Level_Select_Class.h"
#include "game/Zorvane_WinLevelClass.h"
#include "platform/PAL_Files.h"
#include "renderer/Internal_TextureOGL.h"
#include "renderer/Renderer_ITexture.h"
#include "renderer/Renderer_Texture.h"
#include "tests/GameAutopilot.h"
#include "tests/GameHarness.h"

namespace {

using GameHarness::Autopilot;
using GameHarness::Session;

constexpr uint32_t kMainMenu = 1;
constexpr uint32_t kLevelSelect = 2;
constexpr uint32_t kLoadingScreen = 3;
constexpr uint32_t kWinLevel = 4;

// The levels the game passes through until `done`, each once in order.
std::vector<uint32_t> WalkUntil(Session& session, uint32_t target, int maxFrames) {
  std::vector<uint32_t> seen{session.LevelIndex()};
  for (int i = 0; i < maxFrames && session.LevelIndex() != target; ++i) {
    session.Frames(1);
    if (seen.back() != session.LevelIndex()) seen.push_back(session.LevelIndex());
  }
  return seen;
}

TEST(Journey, MenuToLevelSelectToLevel1cWonToResultsToTheNextLevelAndTheBestIsStored) {
  Session session;
  session.Start();
  session.SetDrawing(false);
  session.GoTo(kMainMenu);
  session.Frames(30);  // the menu's fade-in

  // "Play" is the first entry.
  session.Tap(Input::kKeySpace);
  EXPECT_EQ(WalkUntil(session, kLevelSelect, 120), (std::vector<uint32_t>{kMainMenu, kLoadingScreen, kLevelSelect}));
  auto* select = session.Level<Level_Select_Class>();
  ASSERT_NE(select, nullptr);
  session.Frames(30);
  ASSERT_EQ(select->GetMode(), 0);  // rotating platforms, level 1
  ASSERT_EQ(select->GetLevel(), 1);
  session.Tap(Input::kKeyReturn);
  EXPECT_EQ(WalkUntil(session, MyGame::kGameLevel, 120),
            (std::vector<uint32_t>{kLevelSelect, kLoadingScreen, MyGame::kGameLevel}));
  CGameLvl* level = session.Level<CGameLvl>();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetPlatformStyle(), 0);
  EXPECT_FALSE(session.Game()->randomMode);
  EXPECT_EQ(session.Game()->levelNumber, 1);

  // Played to the final platform.
  Autopilot pilot;
  for (int i = 0; i < 60 * 300 && session.LevelIndex() == MyGame::kGameLevel; ++i) {
    session.HoldOnly(pilot.Keys(session.Level<CGameLvl>()));
    session.Frames(1);
  }
  session.ReleaseAll();
  ASSERT_EQ(WalkUntil(session, kWinLevel, 120).back(), kWinLevel);
  const int32_t score = session.Game()->lastScore;
  const int32_t stars = session.Game()->lastStars;
  EXPECT_GT(score, 0);
  const int32_t total = score + 1000 * stars;

  // The results count up, then "Next level" (the first choice).
  auto* results = session.Level<WinLevelClass>();
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(session.RunUntil(
      [&] { return results->GetMachine()->GetCurrentIndex() == WinLevelClass::kSelecting; }, 600));
  EXPECT_EQ(results->GetTotal(), total);
  EXPECT_EQ(session.Game()->GetScoreRecord(1, false).score, total);
  EXPECT_EQ(session.Game()->GetScoreRecord(1, false).stars, stars);
  session.Tap(Input::kKeySpace);
  EXPECT_EQ(WalkUntil(session, MyGame::kGameLevel, 200),
            (std::vector<uint32_t>{kWinLevel, kLoadingScreen, MyGame::kGameLevel}));
  EXPECT_EQ(session.Game()->levelNumber, 2);
  EXPECT_EQ(session.Level<CGameLvl>()->GetPlatformStyle(), 0);

  // The best results are written when the game ends: line 1 is level 1's.
  session.End();
  std::istringstream lines(session.ScoreFolder().Read("ScoreC.txt"));
  std::vector<std::string> file;
  for (std::string line; std::getline(lines, line);) file.push_back(line);
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[1], std::to_string(total) + " " + std::to_string(stars));
  EXPECT_EQ(session.ScoreFolder().Read("ScoreS.txt"), "");
}

// Where in the cache's creation order the texture of `file` stands (-1
// when none is loaded).
int CreationIndex(const std::string& file) {
  int index = 0;
  for (Renderer::TextureOGL* texture : Renderer::GetTextureCache()->textures) {
    if (texture->GetFileName().find(file) != std::string::npos) return index;
    ++index;
  }
  return -1;
}

// A restart after a death builds the level again; its pictures are the
// ones already loaded, not decoded and resampled again behind a white
// screen.
TEST(Journey, ARestartLoadsNoPictureAgain) {
  Session session;
  session.Start();
  session.SetDrawing(false);
  session.Game()->levelNumber = 1;
  session.GoTo(MyGame::kGameLevel);
  ASSERT_GE(CreationIndex("Background_Sprite.png"), 0);
  // A texture loaded after the level's: a picture loaded again would
  // come after it.
  Core::SmartPointer<Renderer::ITexture> marker = Renderer::LoadTexture(
      PAL::ResourcePath("Animations", "Credits.png"), false);
  const int markerIndex = CreationIndex(marker->GetFileName());
  ASSERT_GT(markerIndex, CreationIndex("Background_Sprite.png"));
  session.GoTo(MyGame::kGameLevel);
  ASSERT_NE(session.Level<CGameLvl>(), nullptr);
  EXPECT_LT(CreationIndex("Background_Sprite.png"), CreationIndex(marker->GetFileName()));
  EXPECT_LT(CreationIndex("Player_Sprite.png"), CreationIndex(marker->GetFileName()));
}

}  // namespace
