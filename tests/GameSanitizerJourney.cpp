// The sanitizer-built program on a real journey, for LeakSanitizer: its
// leak check runs when the program ends, so the program must end normally,
// by its own menu, after it has done what a player does. From the splash
// through the menu and the level select into the first rotating level,
// played with keys held for 20 s, paused, quit to the menu (or, when the
// keys won the level, back to it by the results screen's Main Menu entry)
// and ended by its Exit entry: exit code 0 means no leak of ours (system
// libraries are suppressed by name in lsan.supp, and the OpenGL driver
// stays loaded in this build so that it can be named). A termination
// request sent as soon as the window exists ends the program through the
// same normal quit.
//
// Every step waits on what the screen shows within a bound (the shared
// helpers of the end-to-end tests); the 20 s of play are the journey's
// content, watched all along.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "platform/PAL_Files.h"
#include "tests/GameProgram.h"

namespace {

using namespace GameProgram;
// Xlib has a global `Screen` of its own.
using GameProgram::Screen;

class GameExitsCleanly : public Fixture {
 protected:
  void SetUp() override {
    WriteFile(folder_.Score("ScoreC.txt"), "1200  2\n");
    WriteFile(folder_.Score("ScoreS.txt"), "800   1\n");
  }

  void Hold(const char* key, bool down) {
    screen_->FocusGame();
    EXPECT_TRUE(RunTool({"xdotool", down ? "keydown" : "keyup", key}, {"DISPLAY=" + display_}))
        << "xdotool " << (down ? "keydown " : "keyup ") << key;
  }

  // Presses Down until `lit` shows the last entry of a menu. Extra Downs
  // stay on the last entry, so a slow frame that shows a press late costs
  // nothing: no waiting between presses, one wait at the end.
  bool PressToLast(const std::function<bool(const Picture&)>& lit) {
    for (int i = 0; i < 12 && !lit(screen_->Shot()); ++i) Key("Down");
    return screen_->WaitForPicture(lit, 10.0);
  }

  std::string Ending() { return "exit code " + std::to_string(game_.ExitCode()) + Log(); }
};

TEST_F(GameExitsCleanly, FromTheSplashThroughAPlayedLevelAndOutByTheMenu) {
  ASSERT_FALSE(menu_.empty());
  StartDisplay(true);
  if (IsSkipped() || HasFatalFailure()) return;
  StartGame();
  Step("started");
  Screen& screen = *screen_;
  ASSERT_TRUE(screen.FindWindow(60.0)) << Log();

  // The game asks for full screen as it starts, which the window manager
  // grants; F12 returns it to its window, where the shots compare with the
  // game's pictures one to one. Then the splash (logos on white; Escape
  // cuts each short), then the menu.
  bool splash = false;
  Picture shot;
  const auto deadline = After(90.0);
  while (!IsMenu(shot = screen.Shot()) && Clock::now() < deadline && !game_.Exited()) {
    if (Brightness(shot) > kWhite) splash = true;
    if (splash && screen.FullSize()) {
      ASSERT_TRUE(ToggleTo(false)) << "F12 did not leave full screen; window " << screen.SizeText() << Log();
    } else if (splash) {
      Key("Escape");
    } else {
      Pause(0.1);
    }
  }
  ASSERT_TRUE(IsMenu(shot)) << "no main menu; " << Seen(shot);
  EXPECT_TRUE(splash) << "no splash screen before the menu";

  // Play: the level select, then the first rotating level (Level1c).
  Picture level;
  EnterFirstLevelFromMenu(&level);
  if (HasFatalFailure()) return;

  // 20 s of play, each key held for 2 s in turn: the player moves across
  // the platforms, Space slows time while its power lasts. The level keeps
  // moving all along and never gives way to the menu; the keys may win it,
  // and its results screen then ends the play.
  Step("game level, 20 s of keys held");
  const Picture results = ResultsPicture();
  ASSERT_FALSE(results.empty());
  auto isResults = [&](const Picture& p) { return Difference(p, results, kResultsTitle) < kResultsLike; };
  bool won = false;
  const char* const keys[] = {"Right", "Up", "space", "Left", "Down"};
  const auto playEnd = After(20.0);
  Picture previous = level;
  int changes = 0;
  bool menuSeen = false;
  for (size_t i = 0; Clock::now() < playEnd && !game_.Exited() && !won; ++i) {
    const char* key = keys[i % (sizeof keys / sizeof keys[0])];
    Hold(key, true);
    const auto release = std::min(After(2.0), playEnd);
    while (Clock::now() < release && !game_.Exited() && !won) {
      shot = screen.Shot();
      if (Difference(shot, previous) > 0.5) ++changes;
      menuSeen = menuSeen || IsMenu(shot);
      won = isResults(shot);
      previous = shot;
      Pause(0.2);
    }
    Hold(key, false);
  }
  ASSERT_FALSE(game_.Exited()) << "the program ended during play; " << Ending();
  EXPECT_GT(changes, 0) << "the level stood still for 20 s";
  EXPECT_FALSE(menuSeen) << "the level gave way to the menu";

  // Escape pauses (unless the level has just been won); Down, Down
  // reaches Quit; Return on it leaves for the menu.
  const Picture panel = PictureFile(PAL::ResourcePath("Animations", "PauseBG.png"), 80, 50);
  ASSERT_FALSE(panel.empty());
  auto isPaused = [&](const Picture& p) { return Difference(p, panel, kPauseHints) < kPanelLike; };
  if (!won) {
    Step("game level, Escape");
    ASSERT_TRUE(PressUntil(
        "Escape", [&](const Picture& p) { return isPaused(p) || (won = isResults(p)); }, 10.0,
        [&](const Picture& p) { return !isPaused(p) && !isResults(p); }))
        << "Escape did not pause; " << Seen(screen.Shot());
  }
  // Back to the menu by the last entry of the pause menu (Quit) or, after
  // a win, of the results (Main Menu): Down to it, then Return on it.
  std::string where, entry;
  std::function<bool(const Picture&)> lastLit;
  if (won) {
    // The score counts up before the entries show and take keys.
    Picture choosing;
    ASSERT_TRUE(screen.WaitForPicture(
        [&](const Picture& p) {
          return isResults(p) && Difference(p, results, kResultsNextLevelEntry) < kResultsLike;
        },
        60.0, &choosing))
        << "the results offer no choice; " << Seen(choosing);
    where = "results";
    entry = "Main Menu";
    lastLit = [&, choosing](const Picture& p) {
      return isResults(p) && Difference(p, choosing, kResultsMainMenuEntry) > kMenuEntryLit;
    };
  } else {
    Picture paused;
    ASSERT_TRUE(screen.WaitForSteady(isPaused, 0.5, 20.0, &paused)) << Seen(paused);
    where = "pause menu";
    entry = "Quit";
    lastLit = [&, paused](const Picture& p) {
      return isPaused(p) && Difference(p, paused, kPauseQuitEntry) > kPauseEntryLit;
    };
  }
  Step((where + ", Down to " + entry).c_str());
  ASSERT_TRUE(PressToLast(lastLit)) << entry << " is not selected; " << Seen(screen.Shot());
  Step((where + ", Return on " + entry).c_str());
  ASSERT_TRUE(PressUntil(
      "Return", [&](const Picture& p) { return IsMenu(p); }, 30.0, lastLit))
      << entry << " did not return to the menu; " << Seen(screen.Shot());

  // Exit, the menu's last entry, ends the program: the leak check runs.
  Step("main menu, Down to Exit");
  auto exitLit = [&](const Picture& p) { return IsMenu(p) && Difference(p, menu_, kMenuExitEntry) > kMenuEntryLit; };
  ASSERT_TRUE(PressToLast(exitLit)) << "Exit is not selected; " << Seen(screen.Shot());
  Step("main menu, Return on Exit");
  for (int attempt = 0; attempt < 3 && !game_.Exited(); ++attempt) {
    if (attempt > 0 && !exitLit(screen.Shot())) break;
    Key("Return");
    game_.WaitExit(30.0);
  }
  ASSERT_TRUE(game_.WaitExit(30.0)) << "Exit did not end the program; " << Seen(screen.Shot());
  EXPECT_EQ(game_.ExitCode(), 0) << Log();
  Step("ended");
}

// SIGTERM as soon as the window exists (no fixed delay: the program may
// still be starting) ends the program through its normal quit, leak check
// included, never by the signal.
TEST_F(GameExitsCleanly, ATerminationRequestAsTheWindowAppearsEndsItNormally) {
  StartDisplay(false);
  if (IsSkipped() || HasFatalFailure()) return;
  StartGame();
  ASSERT_TRUE(screen_->FindWindow(60.0)) << Ending();
  game_.Signal(SIGTERM);
  ASSERT_TRUE(game_.WaitExit(60.0)) << "still running" << Log();
  EXPECT_EQ(game_.ExitCode(), 0) << Ending();
}

}  // namespace
