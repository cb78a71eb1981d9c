// The tutorial played in-process with the game's real content and its two
// stage files: the instruction pages before play, the game clock that
// waits for them, the score display it leaves alone, the red veil of a
// restart and the way from the first stage through the second to the main
// menu. Fixed clock (1/60 s a frame) and injected keys; nothing is drawn
// (the tests read state) but the golden picture of the first page
// (tests/golden/TutorialGL_page.png; ZV_UPDATE_GOLDEN=1 makes it again),
// and the pictures stay loaded from one build of the tutorial to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CTutorialClass1.h"
#include "game/Zorvane_LevelFiles.h"
#include "game/Zorvane_ObjectLookup.h"
#include "platform/PAL_Files.h"
#include "renderer/Renderer_IRenderer.h"
#include "tests/GameHarness.h"
#include "tests/ImageFiles.h"

namespace {

using GameHarness::Session;

constexpr uint32_t kMainMenu = 1;
constexpr int kFramesPerSecond = 60;

Tandrel::Sprite* Pages() { return FindSprite("TutorialImg"); }

float Opacity(const char* name) {
  Tandrel::Sprite* sprite = FindSprite(name);
  return sprite ? sprite->GetOpacity() : -1.0f;
}

class TutorialTest : public testing::Test {
 protected:
  void SetUp() override {
    session_.Start();
    session_.SetDrawing(false);
    session_.KeepTexturesLoaded();
  }

  // The game on the tutorial at the given stage (level number 10 or 11).
  CTutorialClass1* EnterStage(int8_t levelNumber) {
    session_.Game()->levelNumber = levelNumber;
    session_.GoTo(MyGame::kTutorialLevel);
    return session_.Level<CTutorialClass1>();
  }
  // A key down for one frame and up in the next.
  void Press(int32_t key) {
    session_.Tap(key);
    session_.Frames(1);
  }
  // Frames while `condition` holds (at most `limit`).
  int FramesWhile(const std::function<bool()>& condition, int limit) {
    int frames = 0;
    while (condition() && frames < limit) {
      session_.Frames(1);
      ++frames;
    }
    return frames;
  }
  // The two pages of the stage turned by Space, with what each shows.
  void TurnThePages(CTutorialClass1* level, int32_t animation) {
    ASSERT_NE(Pages(), nullptr);
    EXPECT_TRUE(Pages()->GetVisible());
    EXPECT_EQ(Pages()->GetCurrentAnimationIndex(), animation);
    EXPECT_EQ(Pages()->GetCurrentFrameIndex(), 0);
    Press(Input::kKeySpace);
    EXPECT_EQ(level->GetPageIndex(), 1);
    EXPECT_EQ(Pages()->GetCurrentFrameIndex(), 1);
    EXPECT_TRUE(level->IsPageShowing());
    session_.Tap(Input::kKeySpace);
    EXPECT_FALSE(level->IsPageShowing());
    EXPECT_FALSE(Pages()->GetVisible());
  }

  Session session_;
};

// Stage by stage: the pages hold the clock (pausing and confirming turns
// none), the intro follows the last one, the score is counted but not
// shown; the end of a stage (the run frozen and results requested, as a
// landing on the final platform does) fades to white for 1 s and leads
// from the first stage to the second and from there to the main menu,
// storing no result.
TEST_F(TutorialTest, PagesThenTheIntroAndStageByStageToTheMainMenu) {
  struct Stage {
    int8_t levelNumber;
    int32_t animation;
    const char* file;
    uint32_t next;
  };
  const Stage stages[] = {{CTutorialClass1::kFirstStage, 0, "Tutorial1.txt", MyGame::kTutorialLevel},
                          {CTutorialClass1::kSecondStage, 1, "Tutorial2.txt", kMainMenu}};
  const int32_t lastScore = session_.Game()->lastScore;
  CTutorialClass1* level = EnterStage(CTutorialClass1::kFirstStage);
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.file);
    ASSERT_NE(level, nullptr);
    ASSERT_FALSE(level->IsInert());
    EXPECT_EQ(session_.Game()->levelNumber, stage.levelNumber);
    EXPECT_FALSE(level->IsRandomMode());

    // The stage's file: its style, and the records the ring did not take.
    PlatformRecordQueue records;
    TimeSpeedEntries entries;
    uint8_t style = 0;
    ASSERT_TRUE(LevelFiles::ReadLevelFile(PAL::ResourcePath("Platforms", stage.file), records, entries, style));
    EXPECT_EQ(level->GetPlatformStyle(), style);
    const size_t ring = static_cast<size_t>(CGameLvl::kRingSize);
    EXPECT_EQ(level->GetRecords().size(), records.size() > ring ? records.size() - ring : 0u);

    // While a page is shown the game time stands; the white veil clears.
    session_.Frames(kFramesPerSecond + 10);
    EXPECT_TRUE(level->IsPageShowing());
    EXPECT_EQ(level->GetGameTime(), 0.0f);
    EXPECT_TRUE(level->IsIntro());
    EXPECT_EQ(Opacity("Blank"), 0.0f);
    // Space in the pause menu confirms Resume and turns no page.
    Press(Input::kKeyEscape);
    ASSERT_TRUE(level->IsPaused());
    Press(Input::kKeySpace);
    EXPECT_FALSE(level->IsPaused());
    EXPECT_EQ(level->GetPageIndex(), 0);

    // Play starts in the frame of the second press.
    TurnThePages(level, stage.animation);
    EXPECT_NEAR(level->GetGameTime(), 1.0f / kFramesPerSecond, 1e-6f);
    EXPECT_NEAR(FramesWhile([&] { return level->IsIntro(); }, 400), 3 * kFramesPerSecond - 1, 2);
    EXPECT_EQ(level->RunScale(), 1.0f);

    // The score counts; the four digits keep the frames they were built with.
    level->AddScore(1234);
    session_.Frames(2);
    EXPECT_GE(level->GetScore(), 1234);
    for (const char* digit : {"ScoreDigit1", "ScoreDigit2", "ScoreDigit3", "ScoreDigit4"}) {
      EXPECT_EQ(FindSprite(digit)->GetCurrentFrameIndex(), 0) << digit;
    }

    level->TimeScale() = 0.0f;
    level->SetResultsRequested(true);
    EXPECT_NEAR(FramesWhile([&] { return level->IsResultsRequested(); }, 120), kFramesPerSecond, 2);
    const Math::Color veil = FindSprite("Blank")->GetModulationColor();
    EXPECT_EQ(veil.G, 1.0f);
    session_.Frames(1);
    EXPECT_EQ(session_.LevelIndex(), stage.next);
    level = session_.Level<CTutorialClass1>();
  }
  EXPECT_EQ(session_.Game()->lastScore, lastScore);
  EXPECT_TRUE(session_.Game()->bestResultsC.empty());
  EXPECT_TRUE(session_.Game()->bestResultsS.empty());
}

// Left alone after the pages, the player rides its first platform towards
// the viewer and dies: the same stage restarts behind a red veil that
// fades in over 1 s (to twice full opacity, drawn the same).
TEST_F(TutorialTest, ADeathRestartsTheSameStageBehindARedVeil) {
  CTutorialClass1* level = EnterStage(CTutorialClass1::kSecondStage);
  ASSERT_NE(level, nullptr);
  TurnThePages(level, 1);
  ASSERT_TRUE(session_.RunUntil([&] { return level->IsRestartRequested(); }, 20 * kFramesPerSecond));

  Tandrel::Sprite* blank = FindSprite("Blank");
  ASSERT_NE(blank, nullptr);
  // The player's rule says the death again in every frame it stands on
  // the platform: the fade tells when the restart is asked for.
  float highest = 0.0f;
  int frames = 0;
  do {
    session_.Frames(1);
    ++frames;
    const Math::Color colour = blank->GetModulationColor();
    EXPECT_TRUE(colour.R == 1.0f && colour.G == 0.0f && colour.B == 0.0f) << "frame " << frames;
    highest = std::max(highest, blank->GetOpacity());
  } while (level->GetFade() > 0.0f && frames < 120);
  EXPECT_NEAR(frames, kFramesPerSecond, 2);
  EXPECT_GT(highest, 1.9f);
  session_.Frames(1);

  EXPECT_EQ(session_.LevelIndex(), MyGame::kTutorialLevel);
  EXPECT_EQ(session_.Game()->levelNumber, CTutorialClass1::kSecondStage);
  level = session_.Level<CTutorialClass1>();
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->IsPageShowing());
  EXPECT_EQ(Pages()->GetCurrentAnimationIndex(), 1);
}

// The first page as the player sees it once the white veil has cleared:
// over the frozen field, left of the side bar, whole.
TEST_F(TutorialTest, GoldenFirstPage) {
  // In a window, as the picture was taken (the game asked for full screen
  // at its start, and a headless display may be larger than the window).
  session_.Game()->SetFullscreen(false);
  session_.SetDrawing(true);
  CTutorialClass1* level = EnterStage(CTutorialClass1::kFirstStage);
  ASSERT_NE(level, nullptr);
  session_.Frames(kFramesPerSecond + 10);
  ASSERT_TRUE(level->IsPageShowing());
  std::vector<uint8_t> bottomUp(800 * 600 * 3);
  session_.Game()->GetRenderer()->ReadBackBuffer(bottomUp.data(), bottomUp.size());
  std::vector<uint8_t> shot(bottomUp.size());
  for (int y = 0; y < 600; ++y)
    std::copy_n(&bottomUp[static_cast<size_t>((599 - y) * 800 * 3)], 800 * 3, &shot[static_cast<size_t>(y * 800 * 3)]);
  ImageFiles::CompareWithGolden(shot, "TutorialGL_page.png");
}

}  // namespace
