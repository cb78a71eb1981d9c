// The play level played in-process with the game's real content: the
// autopilot wins every shipped level file and the results are asked for
// with the run's score and stars; the endless modes survive long runs past
// the old division by zero; deaths and restarts; the pause menu.
//
// Building the play level's pictures is the slow part of these tests; each
// test builds it once in its session and keeps the pictures loaded, so the
// restarts and further levels are cheap. The levels run without drawing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_ScoreFile.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_MessageBox.h"
#include "tests/GameAutopilot.h"
#include "tests/GameHarness.h"

namespace {

using GameHarness::Autopilot;
using GameHarness::Session;

constexpr uint32_t kMainMenu = 1;
constexpr uint32_t kResultsLevel = 4;

// A session on the play level's content, fast.
void StartFast(Session& session) {
  session.Start();
  session.SetDrawing(false);
  session.KeepTexturesLoaded();
}

// Enters the play level with the level file of `number` and `style`.
void EnterLevelFile(Session& session, int8_t number, uint8_t style) {
  MyGame* game = session.Game();
  game->randomMode = false;
  game->levelNumber = number;
  game->platformStyle = style;
  session.GoTo(MyGame::kGameLevel);
}

// Enters a random run of the style.
void EnterRandomRun(Session& session, uint8_t style) {
  MyGame* game = session.Game();
  game->randomMode = true;
  game->levelNumber = 0;
  game->platformStyle = style;
  session.GoTo(MyGame::kGameLevel);
}

// Runs frames until the intro is over.
void SkipIntro(Session& session) {
  ASSERT_TRUE(session.RunUntil([&] { return !session.Level<CGameLvl>()->IsIntro(); }, 200));
}

struct RunResult {
  bool won = false;
  int32_t restarts = 0;
  // The run's values when its results were asked for.
  int32_t score = 0;
  int32_t stars = 0;
};

// Plays the current play level with the autopilot until the results
// screen or `maxFrames`.
RunResult Autoplay(Session& session, int64_t maxFrames) {
  RunResult run;
  Autopilot pilot;
  float lastTime = 0.0f;
  bool resultsAsked = false;
  for (int64_t i = 0; i < maxFrames; ++i) {
    if (session.LevelIndex() == kResultsLevel) {
      run.won = true;
      break;
    }
    CGameLvl* level = session.Level<CGameLvl>();
    if (!level) break;
    // A restart builds the level anew: its clock starts again.
    if (level->GetGameTime() < lastTime) {
      ++run.restarts;
      pilot = Autopilot();
    }
    lastTime = level->GetGameTime();
    session.HoldOnly(pilot.Keys(level));
    session.Frames(1);
    // The run's values are those of the frame that asked for the results
    // (the final landing counts its frame).
    CGameLvl* after = session.Level<CGameLvl>();
    if (after && !resultsAsked) {
      run.score = after->GetScore();
      run.stars = after->GetStarsCollected();
      resultsAsked = after->IsResultsRequested();
    }
  }
  session.ReleaseAll();
  return run;
}

// ---- Winning the shipped levels ----

// Wins one level file; the results are asked for with the run's score
// and stars.
void Win(Session& session, RunResult* result = nullptr) {
  const RunResult run = Autoplay(session, 60 * 300);
  if (result) *result = run;
  ASSERT_TRUE(run.won);
  EXPECT_EQ(run.restarts, 0);
  EXPECT_GT(run.score, 0);
  EXPECT_LE(run.stars, 3);
  EXPECT_EQ(session.Game()->lastScore, run.score);
  EXPECT_EQ(session.Game()->lastStars, run.stars);
}

// The five level files of the style, then the tutorial stage of that style
// played as a level file (its style comes from its own "bkgd").
void WinEveryLevelFile(uint8_t style, const char* tutorial) {
  Session session;
  StartFast(session);
  for (int8_t number = 1; number <= 5; ++number) {
    SCOPED_TRACE(testing::Message() << "Level" << int(number) << (style ? 's' : 'c'));
    EnterLevelFile(session, number, style);
    RunResult run;
    Win(session, &run);
    if (number == 1) {
      // The results screen stores the total as the level's best result.
      MyGame* game = session.Game();
      const int32_t total = ScoreFile::ClampTotal(run.score + 1000 * run.stars);
      EXPECT_TRUE(session.RunUntil([&] { return game->GetScoreRecord(1, style != 0).score == total; }, 60 * 10));
      EXPECT_EQ(game->GetScoreRecord(1, style != 0).stars, run.stars);
    }
  }
  SCOPED_TRACE(tutorial);
  GameHarness::TempFolder files;
  std::ifstream in(PAL::ResourcePath("Platforms", tutorial));
  files.Write("Level9c.txt", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  session.Game()->levelFilePath = Core::String(files.Path().c_str()) + "/Level";
  EnterLevelFile(session, 9, 0);
  ASSERT_EQ(session.Level<CGameLvl>()->GetPlatformStyle(), style);
  Win(session);
}

TEST(PlayLevel, TheAutopilotWinsEveryRotatingLevel) { WinEveryLevelFile(0, "Tutorial1.txt"); }

TEST(PlayLevel, TheAutopilotWinsEverySlidingLevel) { WinEveryLevelFile(1, "Tutorial2.txt"); }

// ---- Endless runs ----

// 200 s of game time, the autopilot steering and the player's health kept
// up (so the run goes on however the landings go): the difficulty rises
// every 8 s past the bounds where the old generator divided by zero.
void SurviveRandomRun(uint8_t style) {
  Session session;
  StartFast(session);
  EnterRandomRun(session, style);
  CGameLvl* level = session.Level<CGameLvl>();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetPlatformStyle(), style);
  // Six records at the start, five taken: one spare.
  EXPECT_EQ(level->GetRecords().size(), 1u);

  Autopilot pilot;
  float lastTime = 0.0f;
  int32_t restarts = 0;
  bool hourglass = false;
  while (session.Level<CGameLvl>() && session.Level<CGameLvl>()->GetGameTime() < 200.0f) {
    level = session.Level<CGameLvl>();
    if (level->GetGameTime() < lastTime) {
      ++restarts;
      pilot = Autopilot();
    }
    lastTime = level->GetGameTime();
    if (CPlayer* player = level->GetPlayer()) {
      player->SetHealth(5);
      player->SetPendingDamage(0);
    }
    ASSERT_FALSE(level->IsInert());
    // The queue never runs dry: one record per recycling, one spare.
    ASSERT_GE(level->GetRecords().size(), 1u);
    const PlatformSpawnRecord& spare = level->GetRecords().back();
    EXPECT_EQ(spare.type, style);
    EXPECT_FALSE(spare.final);
    if (spare.item == CItem::kHourglass) hourglass = true;
    session.HoldOnly(pilot.Keys(level));
    session.Frames(1);
    ASSERT_LT(session.FrameCount(), 60 * 400) << "the run never reached 200 s";
  }
  session.ReleaseAll();
  level = session.Level<CGameLvl>();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(restarts, 0);
  // 25 steps of 0.2 in 200 s (each at the first recycling after 8 s).
  EXPECT_GT(level->GetDifficulty(), style == 0 ? 4.0f : 5.0f);
  EXPECT_GT(level->ApproachSpeed(), 2.0f * 5.0f);
  EXPECT_TRUE(hourglass);
}

TEST(PlayLevel, RandomRunsOfBothStylesSurviveTwoHundredSeconds) {
  {
    SCOPED_TRACE("rotating");
    SurviveRandomRun(0);
  }
  {
    SCOPED_TRACE("sliding");
    SurviveRandomRun(1);
  }
}

// ---- Deaths, restarts and the pause menu ----

class PlayLevelTest : public ::testing::Test {
 protected:
  void SetUp() override { StartFast(session_); }

  // Enters a level file of the test's own (Level9c.txt in a private folder).
  void EnterOwnLevel(const std::string& text) {
    files_.Write("Level9c.txt", text);
    MyGame* game = session_.Game();
    game->levelFilePath = Core::String(files_.Path().c_str()) + "/Level";
    EnterLevelFile(session_, 9, 0);
    SkipIntro(session_);
  }
  CGameLvl* Level() { return session_.Level<CGameLvl>(); }
  CPlayer* Player() { return Level()->GetPlayer(); }
  // Runs until the level is built again (a restart) or `frames` pass.
  bool RunUntilRestart(int frames) {
    CGameLvl* before = Level();
    const float time = before->GetGameTime();
    return session_.RunUntil([&] { return Level() && Level()->GetGameTime() < time; }, frames);
  }

 public:
  // The cases, run in groups below: each group builds the play level's
  // pictures once.
  void MissedPlatformsAreChargedAtTheNextLandingAndKill();
  void RidingAPlatformPastTheViewerRestartsInEveryMode();
  void ADeathInARandomRunLeadsToTheResults();
  void MissingTheFinalPlatformRestartsTheLevel();
  void ShortLevelFilesDoNotFail();
  void AMissingLevelFileLeavesTheLevelInertAndQuits();
  void TheIntroTheScheduleAndTheScoreDigits();
  void ThePauseMenuResumesRestartsAndQuits();

  Session session_;
  GameHarness::TempFolder files_;
};

// Ten platforms of the twelve rim dots, standing still, then a final one.
const char* const kRimLevel =
    "bkgd 0\n"
    "lvl 0 0 0 0 0 -1 0\nlvl 0 0 0 0 0 -1 0\nlvl 0 0 0 0 0 -1 0\nlvl 0 0 0 0 0 -1 0\nlvl 0 0 0 0 0 -1 0\n"
    "lvl 0 0 0 0 0 -1 0\nlvl 0 0 0 0 0 -1 0\nlvl 0 0 0 0 0 -1 0\nlvl 0 0 0 0 0 -1 0\nlvl 2 0 0 0 0 -1 0";

void PlayLevelTest::MissedPlatformsAreChargedAtTheNextLandingAndKill() {
  EnterOwnLevel(kRimLevel);
  // The hub has no landing point: from there every platform is missed.
  session_.Hold(Input::kKeyDown);
  session_.RunUntil([&] { return Player()->GetPoint().Length() < 100.0f; }, 60);
  session_.Release(Input::kKeyDown);
  Player()->SetPoint(Math::Point2D());
  ASSERT_TRUE(session_.RunUntil([&] { return Player()->GetPendingDamage() >= 5; }, 60 * 30));
  EXPECT_EQ(Player()->GetHealth(), 5);
  EXPECT_FALSE(Level()->IsRestartRequested());
  // Back onto a rim dot: the landing charges all five.
  Player()->SetPoint(Math::Point2D(0.0f, 207.0f));
  ASSERT_TRUE(session_.RunUntil([&] { return Player()->IsLanded() || Level()->IsRestartRequested(); }, 60 * 5));
  EXPECT_EQ(Player()->GetHealth(), 0);
  EXPECT_TRUE(Level()->IsRestartRequested());
  EXPECT_EQ(Level()->TimeScale(), 0.0f);
  // The death animation plays whole, then the white fade, then the level
  // is entered again from scratch.
  EXPECT_TRUE(RunUntilRestart(60 * 5));
  EXPECT_EQ(session_.LevelIndex(), MyGame::kGameLevel);
  EXPECT_EQ(Player()->GetHealth(), 5);
  EXPECT_EQ(Level()->GetScore(), 0);
}

void PlayLevelTest::RidingAPlatformPastTheViewerRestartsInEveryMode() {
  for (bool random : {false, true}) {
    SCOPED_TRACE(random ? "random run" : "level file");
    if (random) {
      EnterRandomRun(session_, 0);
      SkipIntro(session_);
    } else {
      EnterOwnLevel(kRimLevel);
    }
    // Land, then stand still: the platform carries the player to the viewer.
    Autopilot pilot;
    for (int i = 0; i < 60 * 5 && !Player()->IsLanded(); ++i) {
      session_.HoldOnly(pilot.Keys(Level()));
      session_.Frames(1);
    }
    session_.ReleaseAll();
    ASSERT_TRUE(Player()->IsLanded());
    ASSERT_TRUE(session_.RunUntil([&] { return !Level() || Level()->IsRestartRequested(); }, 60 * 10));
    ASSERT_NE(Level(), nullptr) << "left for level " << session_.LevelIndex();
    EXPECT_FALSE(Level()->IsResultsRequested());
    EXPECT_EQ(Level()->TimeScale(), 0.0f);
    // The player shows its death animation to its last frame, held.
    ASSERT_TRUE(session_.RunUntil([&] { return Level()->GetFade() > 0.0f; }, 60 * 3));
    EXPECT_EQ(Player()->GetCurrentAnimationIndex(), 1);
    EXPECT_EQ(Player()->GetCurrentFrameIndex(), Player()->GetFramesCount(1) - 1);
    EXPECT_TRUE(RunUntilRestart(60));
  }
}

void PlayLevelTest::ADeathInARandomRunLeadsToTheResults() {
  EnterRandomRun(session_, 0);
  SkipIntro(session_);
  Autopilot pilot;
  for (int i = 0; i < 60 * 5 && !Player()->IsLanded(); ++i) {
    session_.HoldOnly(pilot.Keys(Level()));
    session_.Frames(1);
  }
  session_.ReleaseAll();
  ASSERT_TRUE(Player()->IsLanded());
  Player()->SetPendingDamage(5);
  Player()->SetLanded(false);
  // The next frame on the platform is a landing: all five are charged.
  session_.Frames(1);
  EXPECT_EQ(Player()->GetHealth(), 0);
  EXPECT_TRUE(Level()->IsResultsRequested());
  const int32_t score = Level()->GetScore();
  ASSERT_TRUE(session_.RunUntil([&] { return session_.LevelIndex() == kResultsLevel; }, 60));
  EXPECT_EQ(session_.Game()->lastScore, score);
  EXPECT_EQ(session_.Game()->lastStars, 0);
}

void PlayLevelTest::MissingTheFinalPlatformRestartsTheLevel() {
  // A rim platform, then the final one (the other three hidden).
  EnterOwnLevel("bkgd 0\nlvl 0 0 0 0 0 -1 0\nlvl 2 0 0 0 0 -1 0");
  // Between the rim dots and the final's inner ring: both are missed.
  Player()->SetPoint(Math::Point2D(150.0f, 0.0f));
  ASSERT_TRUE(session_.RunUntil([&] { return Level()->IsRestartRequested(); }, 60 * 10));
  EXPECT_EQ(Player()->GetPendingDamage(), 2);
  EXPECT_TRUE(RunUntilRestart(60 * 3));
}

void PlayLevelTest::ShortLevelFilesDoNotFail() {
  // One record: four platforms start hidden with their items.
  EnterOwnLevel("bkgd 0 lvl 2 0 0 0 0 -1 0");
  EXPECT_TRUE(Level()->GetRingPlatform(0)->GetVisible());
  EXPECT_TRUE(Level()->GetRingPlatform(0)->IsFinal());
  for (int i = 1; i < CGameLvl::kRingSize; ++i) {
    EXPECT_FALSE(Level()->GetRingPlatform(i)->GetVisible());
    EXPECT_FALSE(Level()->GetRingPlatform(i)->GetItem()->GetVisible());
  }
  ASSERT_TRUE(session_.RunUntil([&] { return session_.LevelIndex() == kResultsLevel; }, 60 * 5));

  // No record at all, and a record of a type that does not exist (type 0
  // stands in).
  EnterOwnLevel("bkgd 0\n");
  for (int i = 0; i < CGameLvl::kRingSize; ++i) EXPECT_FALSE(Level()->GetRingPlatform(i)->GetVisible());
  session_.Frames(60);
  EnterOwnLevel("lvl 99 0 0 0 0 -1 0 lvl -4 0 0 0 0 -1 0");
  EXPECT_EQ(Level()->GetRingPlatform(0)->GetType(), &Level()->GetPlatformTypes()[0]);
  EXPECT_EQ(Level()->GetRingPlatform(1)->GetType(), &Level()->GetPlatformTypes()[0]);
  session_.Frames(60);
  EXPECT_FALSE(Level()->IsInert());
}

void PlayLevelTest::AMissingLevelFileLeavesTheLevelInertAndQuits() {
  MyGame* game = session_.Game();
  game->levelFilePath = Core::String(files_.Path().c_str()) + "/Nothing";
  game->randomMode = false;
  game->levelNumber = 3;
  // The player is told in a box too (taken here by the platform's hook),
  // and the run ends as a failure.
  static std::vector<std::string> boxes;
  boxes.clear();
  PAL::SetMessageBoxHook([](const char*, const char* text, int32_t, int32_t) {
    boxes.push_back(text);
    return PAL::kMessageBoxOK;
  });
  testing::internal::CaptureStderr();
  session_.GoTo(MyGame::kGameLevel);
  const std::string said = testing::internal::GetCapturedStderr();
  PAL::SetMessageBoxHook(nullptr);
  EXPECT_NE(said.find("Nothing3c.txt"), std::string::npos) << said;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Nothing3c.txt"), std::string::npos) << boxes[0];
  EXPECT_EQ(session_.ExitCode(), MyGame::kExitFailure);
  EXPECT_TRUE(Level()->IsInert());
  EXPECT_TRUE(session_.QuitSeen());
  // The frame runs on without a ring until the quit lands.
  session_.Frames(240);
  EXPECT_EQ(Level()->GetGameTime(), 0.0f);
}

// ---- The frame: intro, schedule, score digits ----

void PlayLevelTest::TheIntroTheScheduleAndTheScoreDigits() {
  files_.Write("Level9c.txt", std::string(kRimLevel) + "\ntime 5 3.5 time 0 2.5 time 5 3");
  MyGame* game = session_.Game();
  game->levelFilePath = Core::String(files_.Path().c_str()) + "/Level";
  EnterLevelFile(session_, 9, 0);
  CGameLvl* level = Level();
  Tandrel::Sprite* blank = FindSprite("Blank");
  ASSERT_NE(blank, nullptr);
  // The white veil clears in 1 s; the run starts at 3 s.
  session_.Frames(30);
  EXPECT_NEAR(blank->GetOpacity(), 0.5f, 0.02f);
  EXPECT_EQ(level->RunScale(), 0.0f);
  EXPECT_EQ(level->ApproachSpeed(), 2.0f);  // no entry during the intro
  ASSERT_TRUE(session_.RunUntil([&] { return level->RunScale() == 1.0f; }, 200));
  EXPECT_GE(level->GetGameTime(), 3.0f);
  EXPECT_LT(level->GetGameTime(), 3.0f + 2.0f / 60.0f);
  // The entry of time 0 applies on the first running frame; the two of
  // time 5 on two frames in a row, the one read later last.
  EXPECT_EQ(level->ApproachSpeed(), 2.5f);
  ASSERT_TRUE(session_.RunUntil([&] { return level->GetTimeSpeedEntries().size() < 2; }, 60 * 3));
  EXPECT_EQ(level->ApproachSpeed(), 3.5f);
  session_.Frames(1);
  EXPECT_EQ(level->ApproachSpeed(), 3.0f);
  EXPECT_TRUE(level->GetTimeSpeedEntries().empty());

  // The digits show the score's four decimals.
  level->AddScore(1234 - level->GetScore());
  session_.Frames(1);
  const int32_t digits[4] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    Tandrel::Sprite* digit = FindSprite(Core::String("ScoreDigit") + Core::String::FromInt(i + 1));
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(digit->GetCurrentFrameIndex(), digits[i]) << i;
  }
}

void PlayLevelTest::ThePauseMenuResumesRestartsAndQuits() {
  EnterOwnLevel(kRimLevel);
  CGameLvl* level = Level();
  Tandrel::JukeBox* jukeBox = level->GetJukeBox();
  Tandrel::Sprite* resume = FindSprite("Resume_BTN");
  Tandrel::Sprite* restart = FindSprite("Restart_BTN");
  Tandrel::Sprite* quit = FindSprite("Quit_BTN");
  ASSERT_TRUE(resume && restart && quit);

  // Escape opens it: the run stops, the music drops to half.
  session_.Tap(Input::kKeyEscape);
  EXPECT_TRUE(level->IsPaused());
  EXPECT_EQ(level->RunScale(), 0.0f);
  if (jukeBox) {
    EXPECT_EQ(jukeBox->GetTargetVolume(), 0.5f);
  }
  EXPECT_EQ(FindSprite("Pause_Blank")->GetOpacity(), 0.5f);
  const float time = level->GetGameTime();
  const float depth = Player()->GetDepth();
  session_.Frames(30);
  EXPECT_EQ(level->GetGameTime(), time);
  EXPECT_EQ(Player()->GetDepth(), depth);

  // Up from Resume stays; Down three times ends on Quit.
  session_.Tap(Input::kKeyUp);
  EXPECT_EQ(level->GetPauseSelection(), 0);
  for (int i = 0; i < 3; ++i) {
    session_.Tap(Input::kKeyS);
    session_.Frames(1);
  }
  EXPECT_EQ(level->GetPauseSelection(), 2);
  EXPECT_EQ(resume->GetOpacity(), 0.0f);
  EXPECT_EQ(restart->GetOpacity(), 0.0f);
  EXPECT_EQ(quit->GetOpacity(), 1.0f);
  session_.Tap(Input::kKeyW);
  EXPECT_EQ(level->GetPauseSelection(), 1);
  EXPECT_EQ(restart->GetOpacity(), 1.0f);

  // Escape resumes (whatever is selected): full music again.
  session_.Tap(Input::kKeyEscape);
  EXPECT_FALSE(level->IsPaused());
  EXPECT_EQ(level->RunScale(), 1.0f);
  if (jukeBox) {
    EXPECT_EQ(jukeBox->GetTargetVolume(), 1.0f);
  }
  EXPECT_EQ(FindSprite("Pause_Blank")->GetOpacity(), 0.0f);
  session_.Frames(2);
  EXPECT_GT(level->GetGameTime(), time);

  // Restart: a white fade of 0.5 s in which the keys do nothing, then the
  // level is entered again.
  session_.Tap(Input::kKeyEscape);
  session_.Tap(Input::kKeyDown);
  session_.Frames(1);
  session_.Tap(Input::kKeyReturn);
  EXPECT_TRUE(level->IsRestarting());
  session_.Tap(Input::kKeyEscape);
  EXPECT_TRUE(level->IsPaused());
  EXPECT_EQ(FindSprite("Blank")->GetZOrder(), 3.0f);
  EXPECT_TRUE(RunUntilRestart(40));
  EXPECT_FALSE(Level()->IsPaused());

  // Quit: the main menu follows at the next frame.
  SkipIntro(session_);
  session_.Tap(Input::kKeyEscape);
  session_.Tap(Input::kKeyDown);
  session_.Frames(1);
  session_.Tap(Input::kKeyDown);
  session_.Frames(1);
  session_.Hold(Input::kKeySpace);
  session_.Frames(1);
  EXPECT_EQ(Level()->RunScale(), 1.0f);
  EXPECT_EQ(FindSprite("Pause_Blank")->GetOpacity(), 0.5f);  // left at its pause look
  EXPECT_TRUE(session_.Game()->IsLevelSwitchRequested());
  session_.Frames(1);
  session_.Release(Input::kKeySpace);
  EXPECT_EQ(session_.LevelIndex(), kMainMenu);
}

TEST_F(PlayLevelTest, DeathsAndRestarts) {
  for (auto step : {&PlayLevelTest::MissedPlatformsAreChargedAtTheNextLandingAndKill,
                    &PlayLevelTest::RidingAPlatformPastTheViewerRestartsInEveryMode,
                    &PlayLevelTest::ADeathInARandomRunLeadsToTheResults,
                    &PlayLevelTest::MissingTheFinalPlatformRestartsTheLevel}) {
    (this->*step)();
    session_.ReleaseAll();
    session_.Frames(1);
  }
}

TEST_F(PlayLevelTest, TheFrameThePauseMenuAndBrokenLevelFiles) {
  for (auto step : {&PlayLevelTest::TheIntroTheScheduleAndTheScoreDigits,
                    &PlayLevelTest::ThePauseMenuResumesRestartsAndQuits, &PlayLevelTest::ShortLevelFilesDoNotFail,
                    // Last: it asks the game to quit.
                    &PlayLevelTest::AMissingLevelFileLeavesTheLevelInertAndQuits}) {
    (this->*step)();
    session_.ReleaseAll();
    session_.Frames(1);
  }
}

// ---- A start that cannot find its objects ----

// Level 0 is empty; level 1 a play level holding the objects its start
// looks for, less the one named `missing`.
class PartLevels : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 2; }
  Tandrel::Level* CreateLevel(uint32_t index) override {
    if (index == 0) return new ("GamePlayGL_test", __LINE__) Tandrel::Level();
    auto* level = new ("GamePlayGL_test", __LINE__) CGameLvl();
    for (int i = 0; i < 3; ++i) level->AddLayer(new ("GamePlayGL_test", __LINE__) Tandrel::Layer(0.0f));
    Tandrel::Layer* layer = level->GetLayer(1);
    auto add = [&](Tandrel::GameObject* object, const std::string& name) {
      object->SetName(Core::String(name.c_str()));
      if (name != missing) {
        layer->AddGameObject(object);
      } else {
        Core::SmartPointer<Tandrel::GameObject> drop(object);
      }
    };
    for (int i = 0; i < CGameLvl::kRingSize; ++i) {
      add(new ("GamePlayGL_test", __LINE__) CPlatform(), "Plat" + std::to_string(i));
      add(new ("GamePlayGL_test", __LINE__) CItem(), "Item" + std::to_string(i));
    }
    add(new ("GamePlayGL_test", __LINE__) CDesPlat(), "Destroyed");
    add(new ("GamePlayGL_test", __LINE__) CPlayer(), "Player");
    return level;
  }
  void ResetLevelData() override {}
  bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }

  std::string missing;
};

// The game is asked to quit, stderr names what was missing, and the level
// stays inert (its clock never starts) until the quit lands; with nothing
// missing the level runs.
TEST(PlayLevelStart, AMissingPlatformItemOrPlayerLeavesTheLevelInert) {
  Session session;
  auto* levels = new ("GamePlayGL_test", __LINE__) PartLevels();
  session.Start(0, levels);
  session.Game()->randomMode = true;  // no level file to read
  for (const char* missing : {"Plat0", "Plat3", "Item0", "Item4", "Player", "Destroyed", ""}) {
    SCOPED_TRACE(missing);
    levels->missing = missing;
    testing::internal::CaptureStderr();
    session.GoTo(1);
    const std::string said = testing::internal::GetCapturedStderr();
    CGameLvl* level = session.Level<CGameLvl>();
    ASSERT_NE(level, nullptr);
    session.Frames(30);
    if (*missing) {
      EXPECT_TRUE(level->IsInert());
      EXPECT_NE(said.find(missing), std::string::npos) << said;
      EXPECT_TRUE(session.QuitSeen());
      EXPECT_EQ(level->GetGameTime(), 0.0f);
    } else {
      EXPECT_FALSE(level->IsInert());
      EXPECT_GT(level->GetGameTime(), 0.0f);
    }
  }
}

}  // namespace
