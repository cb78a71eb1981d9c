// The main menu, the level select, the loading screen and the results
// screen, played in-process (fixed clock of 1/60 s a frame, injected keys):
// their fades, selections and timings, the best results they show and
// store, the way each one leaves, and golden pictures of the main menu and
// of the results screen.
//
// The reference pictures are tests/golden/ScreensGL_menu.png and
// tests/golden/ScreensGL_results.png. To make them again run the test with
// ZV_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_Level_Select_Class.h"
#include "game/Zorvane_LoadingClass.h"
#include "game/Zorvane_MenuClass.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_WinLevelClass.h"
#include "renderer/Renderer_IRenderer.h"
#include "tests/GameHarness.h"
#include "tests/ImageFiles.h"

namespace {

using GameHarness::Session;

constexpr uint32_t kMainMenu = 1;
constexpr uint32_t kLevelSelect = 2;
constexpr uint32_t kLoadingScreen = 3;
constexpr uint32_t kWinLevel = 4;
constexpr uint32_t kTutorial = 5;
constexpr uint32_t kOptions = 6;
constexpr uint32_t kCredits = 7;

uint32_t FixedSeed() { return 4321u; }

// A session whose level builds reseed the engine's generator with a fixed
// clock, so that particles fly the same on every run.
class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seedClock_ = MyLevelFactory::seedClock;
    MyLevelFactory::seedClock = &FixedSeed;
  }
  void TearDown() override {
    session_.End();
    MyLevelFactory::seedClock = seedClock_;
  }
  // The game started and the screen entered (its start and first update
  // run in the frame of the switch).
  void Enter(uint32_t level) {
    if (!session_.Game()) session_.Start();
    session_.GoTo(level);
    ASSERT_EQ(session_.LevelIndex(), level);
  }
  MyGame* Game() { return session_.Game(); }
  static float Opacity(const char* name) {
    Tandrel::Sprite* sprite = FindSprite(name);
    return sprite ? sprite->GetOpacity() : -99.0f;
  }
  static bool Visible(const char* name) {
    Tandrel::Sprite* sprite = FindSprite(name);
    return sprite && sprite->GetVisible();
  }
  static int32_t Frame(const char* name) {
    Tandrel::Sprite* sprite = FindSprite(name);
    return sprite ? sprite->GetCurrentFrameIndex() : -1;
  }
  // The frames the digit sprites prefix1..prefixN show, as text.
  static std::string Digits(const char* prefix, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::to_string(Frame((prefix + std::to_string(i)).c_str()));
    return text;
  }
  // Frames run until `done`; their number (or -1 past `max`).
  int FramesUntil(const std::function<bool()>& done, int max) {
    for (int n = 0; n <= max; ++n) {
      if (done()) return n;
      session_.Frames(1);
    }
    return -1;
  }
  std::vector<uint8_t> Shot() {
    std::vector<uint8_t> bottomUp(800 * 600 * 3);
    Game()->GetRenderer()->ReadBackBuffer(bottomUp.data(), bottomUp.size());
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < 600; ++y)
      std::copy_n(&bottomUp[static_cast<size_t>((599 - y) * 800 * 3)], 800 * 3,
                  &topDown[static_cast<size_t>(y * 800 * 3)]);
    return topDown;
  }
  static ScoreRecord Record(int16_t score, int8_t stars) {
    ScoreRecord r;
    r.score = score;
    r.stars = stars;
    return r;
  }

  Session session_;
  uint32_t (*seedClock_)() = nullptr;
};

// ---- Main menu ----

TEST_F(ScreensTest, MainMenuFadesInAndMovesThroughItsFiveEntriesWithoutWrapping) {
  Enter(kMainMenu);
  auto* menu = session_.Level<MenuClass>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsFadingIn());
  EXPECT_EQ(FindSprite("Blank")->GetModulationColor(), Math::Color(1, 1, 1, 1));
  EXPECT_NEAR(Opacity("Blank"), 1.0f - 2.0f / 60.0f, 1e-4f);
  // Keys do nothing while the veil fades.
  session_.Tap(Input::kKeyDown);
  EXPECT_EQ(menu->GetSelection(), 0);
  const int fade = FramesUntil([&] { return !menu->IsFadingIn(); }, 40);
  EXPECT_NEAR(fade + 2, 30, 1) << "0.5 s";
  EXPECT_EQ(Opacity("Blank"), 0.0f);

  auto onlyShown = [&](int32_t entry) {
    for (int32_t e = 0; e < MenuClass::kEntries; ++e) {
      if (Visible(MenuClass::EntrySprite(e)) != (e == entry)) return false;
    }
    return true;
  };
  EXPECT_TRUE(onlyShown(0));
  session_.Tap(Input::kKeyUp);  // no wrap at the top
  session_.Frames(1);
  EXPECT_EQ(menu->GetSelection(), 0);
  for (int32_t expected : {1, 2, 3, 4, 4}) {
    session_.Tap(expected % 2 ? Input::kKeyDown : Input::kKeyS);
    session_.Frames(1);
    EXPECT_EQ(menu->GetSelection(), expected);
    EXPECT_TRUE(onlyShown(expected)) << expected;
  }
  session_.Tap(Input::kKeyW);
  session_.Frames(1);
  EXPECT_EQ(menu->GetSelection(), 3);
  EXPECT_TRUE(onlyShown(3));
}

// Each entry but exit leaves through the loading screen for its level, with
// level number 10 and random mode off; exit ends the game.
TEST_F(ScreensTest, MainMenuEntriesLeadToTheirLevelsAndExitQuits) {
  Enter(kMainMenu);
  session_.Frames(30);
  for (int i = 0; i < 4; ++i) {
    session_.Tap(Input::kKeyS);
    session_.Frames(1);
  }
  EXPECT_FALSE(session_.QuitSeen());
  session_.Tap(Input::kKeySpace);
  session_.Frames(1);
  EXPECT_TRUE(session_.QuitSeen());
  EXPECT_EQ(session_.LevelIndex(), kMainMenu);

  struct Case {
    int32_t entry;
    uint32_t level;
  };
  for (const Case& c : {Case{0, kLevelSelect}, Case{2, kOptions}, Case{3, kCredits}, Case{1, kTutorial}}) {
    SCOPED_TRACE(c.entry);
    Enter(kMainMenu);
    auto* menu = session_.Level<MenuClass>();
    session_.Frames(30);
    for (int32_t i = 0; i < c.entry; ++i) {
      session_.Tap(Input::kKeyDown);
      session_.Frames(1);
    }
    Game()->randomMode = true;
    session_.Tap(c.entry % 2 ? Input::kKeyReturn : Input::kKeySpace);
    EXPECT_TRUE(menu->IsFadingOut());
    EXPECT_EQ(menu->GetTarget(), static_cast<int32_t>(c.level));
    std::vector<uint32_t> seen;
    for (int i = 0; i < 40; ++i) {
      session_.Frames(1);
      if (seen.empty() || seen.back() != session_.LevelIndex()) seen.push_back(session_.LevelIndex());
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{kMainMenu, kLoadingScreen, c.level}));
    EXPECT_EQ(Game()->levelNumber, 10);
    EXPECT_FALSE(Game()->randomMode);
    EXPECT_EQ(Game()->loadingTarget, static_cast<int8_t>(c.level));
  }
}

// ---- Level select ----

TEST_F(ScreensTest, LevelSelectStepsModesAndLevelsAndShowsTheStoredBest) {
  session_.Start();
  Game()->SetScoreRecord(3, false, Record(1234, 2));
  Game()->SetScoreRecord(0, false, Record(31000, 3));
  Game()->SetScoreRecord(1, true, Record(7, 0));
  Enter(kLevelSelect);
  auto* select = session_.Level<Level_Select_Class>();
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->GetMode(), 0);
  EXPECT_EQ(select->GetLevel(), 1);
  EXPECT_EQ(Digits("Score", 5), "00000");
  // The veil is gone after 0.2 s; its opacity keeps falling below 0 until
  // the fade ends at 0.5 s.
  session_.Frames(17);
  EXPECT_NEAR(Opacity("Blank"), 1.0f - (18.0f / 60.0f) / 0.2f, 1e-3f);
  EXPECT_LT(Opacity("Blank"), 0.0f);
  session_.Tap(Input::kKeyUp);  // ignored while fading
  EXPECT_EQ(select->GetLevel(), 1);
  ASSERT_GE(FramesUntil([&] { return !select->IsFadingIn(); }, 20), 0);
  EXPECT_EQ(Opacity("Blank"), 0.0f);

  // Levels 1 to 5, no further.
  session_.Tap(Input::kKeyDown);
  EXPECT_EQ(select->GetLevel(), 1);
  for (int32_t level : {2, 3}) {
    session_.Frames(1);
    session_.Tap(level % 2 ? Input::kKeyW : Input::kKeyUp);
    EXPECT_EQ(select->GetLevel(), level);
    EXPECT_EQ(Frame("LevelIndicator"), level);
  }
  EXPECT_EQ(Digits("Score", 5), "01234");
  EXPECT_EQ(Opacity("Star1"), 1.0f);
  EXPECT_EQ(Opacity("Star2"), 1.0f);
  EXPECT_EQ(Opacity("Star3"), 0.4f);
  for (int i = 0; i < 3; ++i) {
    session_.Frames(1);
    session_.Tap(Input::kKeyUp);
  }
  EXPECT_EQ(select->GetLevel(), 5);
  EXPECT_EQ(Digits("Score", 5), "00000");
  EXPECT_EQ(Opacity("Star1"), 0.4f);

  // Held Right: one mode every 0.2 s, up to mode 3.
  session_.Frames(1);
  session_.Hold(Input::kKeyRight);
  std::vector<int64_t> stepFrames;
  int32_t mode = 0;
  for (int i = 0; i < 60; ++i) {
    session_.Frames(1);
    if (select->GetMode() != mode) {
      mode = select->GetMode();
      stepFrames.push_back(session_.FrameCount());
    }
  }
  session_.Release(Input::kKeyRight);
  ASSERT_EQ(stepFrames.size(), 3u);
  for (size_t i = 1; i < stepFrames.size(); ++i) EXPECT_NEAR(stepFrames[i] - stepFrames[i - 1], 13, 1);
  session_.Frames(20);
  EXPECT_FALSE(select->IsSliding());
  EXPECT_EQ(select->GetMode(), 3);
  EXPECT_EQ(select->GetLevel(), 0);
  EXPECT_EQ(FindSprite("LevelStrip")->GetPosition(), Math::Point2D(-291, -6));
  EXPECT_EQ(Frame("ModeIndicator"), 3);
  EXPECT_EQ(Frame("SelectedThumbnail"), 3);
  EXPECT_EQ(FindSprite("SelectedThumbnail")->GetScaleX(), 1.0f);
  EXPECT_TRUE(Visible("LevelIndicator"));
  EXPECT_EQ(Frame("LevelIndicator"), 0);
  // No level choice in the random modes.
  session_.Tap(Input::kKeyUp);
  EXPECT_EQ(select->GetLevel(), 0);

  // Back to mode 2: the rotating style's random-mode best (level 0).
  session_.Tap(Input::kKeyA);
  EXPECT_TRUE(select->IsSliding());
  EXPECT_FALSE(Visible("LevelIndicator"));
  session_.Frames(6);
  EXPECT_LT(FindSprite("SelectedThumbnail")->GetScaleX(), 0.5f);  // the card is turning
  ASSERT_GE(FramesUntil([&] { return !select->IsSliding(); }, 20), 0);
  EXPECT_EQ(select->GetMode(), 2);
  EXPECT_EQ(FindSprite("LevelStrip")->GetPosition(), Math::Point2D(-91, -6));
  EXPECT_EQ(Digits("Score", 5), "31000");
  EXPECT_EQ(Opacity("Star3"), 1.0f);

  // Mode 1: level 1 of the sliding style.
  session_.Tap(Input::kKeyLeft);
  ASSERT_GE(FramesUntil([&] { return !select->IsSliding(); }, 20), 0);
  EXPECT_EQ(select->GetMode(), 1);
  EXPECT_EQ(select->GetLevel(), 1);
  EXPECT_EQ(Digits("Score", 5), "00007");
  EXPECT_EQ(Opacity("Star1"), 0.4f);
}

TEST_F(ScreensTest, LevelSelectPlaysThroughTheLoadingScreenOrGoesBackToTheMenu) {
  Enter(kLevelSelect);
  auto* select = session_.Level<Level_Select_Class>();
  session_.Frames(30);
  session_.Tap(Input::kKeyD);
  session_.Frames(15);
  session_.Tap(Input::kKeyUp);
  ASSERT_EQ(select->GetMode(), 1);
  ASSERT_EQ(select->GetLevel(), 2);
  Game()->randomMode = true;
  session_.Tap(Input::kKeyReturn);
  EXPECT_TRUE(select->IsFadingOut());
  EXPECT_EQ(Game()->levelNumber, 2);
  EXPECT_EQ(Game()->platformStyle, 1);
  EXPECT_FALSE(Game()->randomMode);
  Game()->loadingTarget = 9;
  const int out = FramesUntil([&] { return session_.LevelIndex() != kLevelSelect; }, 40);
  EXPECT_NEAR(out, 30, 1) << "0.5 s";
  EXPECT_EQ(session_.LevelIndex(), kLoadingScreen);
  EXPECT_EQ(Game()->loadingTarget, 0);

  // Escape: straight back to the main menu.
  Enter(kLevelSelect);
  session_.Frames(30);
  session_.Tap(Input::kKeyEscape);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 35; ++i) {
    session_.Frames(1);
    if (seen.empty() || seen.back() != session_.LevelIndex()) seen.push_back(session_.LevelIndex());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{kLevelSelect, kMainMenu}));
}

// ---- Loading screen ----

TEST_F(ScreensTest, LoadingScreenShowsForOneFrameAndEntersItsTarget) {
  session_.Start();
  Game()->loadingTarget = static_cast<int8_t>(kCredits);
  Enter(kLoadingScreen);
  EXPECT_NE(session_.Level<LoadingClass>(), nullptr);
  EXPECT_TRUE(Visible("Loading"));
  session_.Frames(1);
  EXPECT_EQ(session_.LevelIndex(), kCredits);
  // A target that names no level is refused: the loading screen stays.
  Game()->loadingTarget = -3;
  Enter(kLoadingScreen);
  session_.Frames(3);
  EXPECT_EQ(session_.LevelIndex(), kLoadingScreen);
}

// ---- Results screen ----

class ResultsTest : public ScreensTest {
 protected:
  // The game as a run leaves it for the results screen.
  void Run(int32_t score, int32_t stars, int8_t level, uint8_t style, bool random) {
    session_.End();
    session_.Start();
    Game()->lastScore = score;
    Game()->lastStars = stars;
    Game()->levelNumber = level;
    Game()->platformStyle = style;
    Game()->randomMode = random;
  }
  WinLevelClass* Screen() { return session_.Level<WinLevelClass>(); }
  int32_t State() { return Screen()->GetMachine()->GetCurrentIndex(); }
  // Frames until the machine leaves `state`.
  int Through(int32_t state) {
    return FramesUntil([&] { return State() != state; }, 400);
  }
  int FireworksCount() {
    std::vector<Tandrel::GameObject*> found;
    session_.Game()->GetCurrentLevel()->GetLayer(1)->GetGameObjectsByName("FireworksPS", found);
    return static_cast<int>(found.size());
  }
  // To SELECTING from the screen's first frame.
  void CountUp() { ASSERT_GE(FramesUntil([&] { return State() == WinLevelClass::kSelecting; }, 400), 0); }
};

TEST_F(ResultsTest, CountsScoreStarsAndTotalInTheirTimesAndStoresOnlyABetterTotal) {
  Run(250, 2, 3, 0, false);
  Game()->SetScoreRecord(3, false, Record(2250, 1));
  Enter(kWinLevel);
  WinLevelClass* screen = Screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetMachine()->GetName(), "WinLevel_SM");
  EXPECT_EQ(screen->GetTotal(), 2250);
  EXPECT_EQ(State(), WinLevelClass::kFadeIn);
  for (const char* button : {"mainmenu_on", "nextlevel_on", "mainmenu_off", "nextlevel_off"})
    EXPECT_FALSE(Visible(button)) << button;
  Tandrel::Sound* jingle = FindSound("Win_Sound");
  ASSERT_NE(jingle, nullptr);
  EXPECT_NEAR(jingle->GetVolume(), 1.0f / 60.0f, 1e-4f);  // fades in with the screen

  // 1 s, and the frame in which the machine sees it.
  EXPECT_NEAR(Through(WinLevelClass::kFadeIn) + 1, 61, 1);
  EXPECT_EQ(State(), WinLevelClass::kCalcScore);
  EXPECT_FALSE(Visible("Blank"));
  EXPECT_NEAR(jingle->GetVolume(), 1.0f, 1e-4f);
  // Space during the count does nothing.
  session_.Tap(Input::kKeySpace);
  session_.Frames(13);
  EXPECT_EQ(State(), WinLevelClass::kCalcScore);
  const int halfway = std::stoi(Digits("ScoreDigit", 4));
  EXPECT_GT(halfway, 100);
  EXPECT_LT(halfway, 150);
  EXPECT_NEAR(Through(WinLevelClass::kCalcScore) + 15, 31, 1) << "0.5 s";
  EXPECT_EQ(Digits("ScoreDigit", 4), "0250");

  // Four steps of just over 0.4 s; the third lights nothing.
  EXPECT_EQ(State(), WinLevelClass::kCalcStar);
  std::vector<int64_t> steps;
  int32_t step = 0;
  const int starFrames = FramesUntil(
      [&] {
        if (screen->GetStarStep() != step) {
          step = screen->GetStarStep();
          steps.push_back(session_.FrameCount());
        }
        return State() != WinLevelClass::kCalcStar;
      },
      200);
  EXPECT_NEAR(starFrames, 4 * 25, 5);
  ASSERT_EQ(steps.size(), 4u);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_NEAR(steps[i] - steps[i - 1], 25, 1);
  EXPECT_EQ(Opacity("Star1"), 1.0f);
  EXPECT_EQ(Opacity("Star2"), 1.0f);
  EXPECT_EQ(Opacity("Star3"), 0.3f);

  EXPECT_EQ(State(), WinLevelClass::kCalcTotal);
  EXPECT_NEAR(Through(WinLevelClass::kCalcTotal) + 1, 31, 1) << "0.5 s";
  EXPECT_EQ(Digits("Total", 5), "02250");
  EXPECT_EQ(State(), WinLevelClass::kSelecting);
  // An equal total keeps the old record.
  EXPECT_EQ(Game()->GetScoreRecord(3, false).score, 2250);
  EXPECT_EQ(Game()->GetScoreRecord(3, false).stars, 1);
  EXPECT_TRUE(Visible("nextlevel_on"));
  EXPECT_FALSE(Visible("mainmenu_on"));
  EXPECT_TRUE(Visible("mainmenu_off"));
  EXPECT_TRUE(Visible("nextlevel_off"));
}

TEST_F(ResultsTest, StarsLightWithFireworksThatBurnOut) {
  Run(10, 3, 1, 1, false);
  Game()->SetScoreRecord(1, true, Record(3009, 3));
  Enter(kWinLevel);
  ASSERT_GE(FramesUntil([&] { return State() == WinLevelClass::kCalcStar; }, 200), 0);
  EXPECT_EQ(FireworksCount(), 1);  // the template
  ASSERT_GE(FramesUntil([&] { return Screen()->GetStarStep() == 1; }, 40), 0);
  ASSERT_EQ(FireworksCount(), 2);
  std::vector<Tandrel::GameObject*> found;
  session_.Game()->GetCurrentLevel()->GetLayer(1)->GetGameObjectsByName("FireworksPS", found);
  auto* burst = dynamic_cast<Tandrel::ParticleSystem*>(found.back());
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->GetPosition(), FindSprite("Star1")->GetPosition());
  EXPECT_EQ(burst->GetZOrder(), 0.1f);
  EXPECT_FALSE(burst->GetRecycleParticles());
  EXPECT_TRUE(burst->GetDestroyIfNotRecycling());
  ASSERT_GE(FramesUntil([&] { return State() == WinLevelClass::kCalcTotal; }, 200), 0);
  EXPECT_EQ(FireworksCount(), 4);
  CountUp();
  // A better total is stored, with the run's stars.
  EXPECT_EQ(Game()->GetScoreRecord(1, true).score, 3010);
  EXPECT_EQ(Game()->GetScoreRecord(1, true).stars, 3);
  // Spent bursts destroy themselves; the template stays.
  session_.Frames(150);
  EXPECT_EQ(FireworksCount(), 1);
}

// Down counts as it goes down, S while held; Space confirms after the
// count; the fade out leaves after 1 s.
TEST_F(ResultsTest, ChoosesTheNextLevelOrTheMainMenu) {
  Run(100, 0, 3, 0, false);
  Enter(kWinLevel);
  CountUp();
  WinLevelClass* screen = Screen();
  session_.Tap(Input::kKeyDown);
  EXPECT_EQ(screen->GetSelection(), WinLevelClass::kMainMenu);
  EXPECT_TRUE(Visible("mainmenu_on"));
  EXPECT_FALSE(Visible("nextlevel_on"));
  session_.Frames(1);
  session_.Tap(Input::kKeyUp);
  EXPECT_EQ(screen->GetSelection(), WinLevelClass::kNextLevel);
  session_.Hold(Input::kKeyS);
  session_.Frames(5);
  EXPECT_EQ(screen->GetSelection(), WinLevelClass::kMainMenu);
  session_.Release(Input::kKeyS);
  session_.Frames(2);
  EXPECT_EQ(screen->GetSelection(), WinLevelClass::kMainMenu);
  session_.Tap(Input::kKeyW);
  EXPECT_EQ(screen->GetSelection(), WinLevelClass::kNextLevel);
  session_.Frames(1);
  session_.Tap(Input::kKeySpace);
  EXPECT_EQ(State(), WinLevelClass::kFadeOut);
  EXPECT_TRUE(Visible("Blank"));
  const int out = FramesUntil([&] { return session_.LevelIndex() != kWinLevel; }, 80);
  EXPECT_NEAR(out, 60, 1) << "1 s";
  EXPECT_EQ(session_.LevelIndex(), kLoadingScreen);
  EXPECT_EQ(Game()->levelNumber, 4);
  EXPECT_EQ(Game()->loadingTarget, 0);

  // The main menu.
  Run(100, 0, 3, 0, false);
  Enter(kWinLevel);
  CountUp();
  session_.Tap(Input::kKeyDown);
  session_.Frames(1);
  session_.Tap(Input::kKeyReturn);
  ASSERT_GE(FramesUntil([&] { return session_.LevelIndex() != kWinLevel; }, 80), 0);
  EXPECT_EQ(session_.LevelIndex(), kMainMenu);
  EXPECT_EQ(Game()->levelNumber, 3);
}

TEST_F(ResultsTest, AfterLevelFiveTheMenuAfterARandomRunAnother) {
  struct Case {
    int8_t level;
    bool random;
    uint32_t next;
    int8_t levelAfter;
  };
  for (const Case& c : {Case{5, false, kMainMenu, 6}, Case{0, true, kLoadingScreen, 0}}) {
    SCOPED_TRACE(c.level);
    Run(500, 1, c.level, 1, c.random);
    Enter(kWinLevel);
    CountUp();
    // A random run's best lives at level 0 of its style.
    EXPECT_EQ(Game()->GetScoreRecord(c.level, true).score, 1500);
    session_.Tap(Input::kKeySpace);
    ASSERT_GE(FramesUntil([&] { return session_.LevelIndex() != kWinLevel; }, 80), 0);
    EXPECT_EQ(session_.LevelIndex(), c.next);
    EXPECT_EQ(Game()->levelNumber, c.levelAfter);
    EXPECT_EQ(Game()->platformStyle, 1);
    EXPECT_EQ(Game()->randomMode, c.random);
    session_.End();
  }
}

// What the digits cannot show is shown as the most they can; the stored
// total is clamped to what the record holds.
TEST_F(ResultsTest, OversizedScoresShowTheMostTheDigitsHoldAndStoreTheMostTheRecordHolds) {
  Run(123456, 3, 2, 0, false);
  Enter(kWinLevel);
  CountUp();
  EXPECT_EQ(Digits("ScoreDigit", 4), "9999");
  EXPECT_EQ(Digits("Total", 5), "99999");
  EXPECT_EQ(Game()->GetScoreRecord(2, false).score, 32767);
  EXPECT_EQ(Game()->GetScoreRecord(2, false).stars, 3);
}

// ---- Golden pictures ----

TEST_F(ScreensTest, GoldenMainMenu) {
  Enter(kMainMenu);
  session_.Frames(40);
  ImageFiles::CompareWithGolden(Shot(), "ScreensGL_menu.png");
}

// One picture serves a won level and an endless run ended by death: both
// pictures must read true, with the choice the player is on unmistakable
// (the next level after the win, the main menu after the endless run).
TEST_F(ResultsTest, GoldenResultsOfAWonLevelAndOfAnEndedEndlessRun) {
  struct Case {
    const char* golden;
    int32_t score, stars;
    int8_t level;
    uint8_t style;
    bool random, toMainMenu;
  };
  for (const Case& c : {Case{"ScreensGL_results.png", 1234, 2, 2, 0, false, false},
                        Case{"ScreensGL_results_endless.png", 867, 0, 0, 1, true, true}}) {
    SCOPED_TRACE(c.golden);
    Run(c.score, c.stars, c.level, c.style, c.random);
    Enter(kWinLevel);
    CountUp();
    if (c.toMainMenu) session_.Tap(Input::kKeyDown);
    // The bursts have burnt out; the highlighted choice keeps animating.
    session_.Frames(120);
    ImageFiles::CompareWithGolden(Shot(), c.golden);
    session_.End();
  }
}

}  // namespace
