// The game's full screen on a real X server: at game start it is tried
// and, where a window manager carries it out, the stall screen follows;
// without one the game goes on windowed on the splash screen. F12 toggles
// it on any screen. Each case runs the game in a forked child on a private
// Xvfb (see X11Display.h).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Core_Initializer.h"
#include "tests/GameHarness.h"
#include "tests/X11Display.h"

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

std::string StartAndToggle(bool expectFullscreen) {
  Core::Initializer core;
  std::ostringstream out;
  GameHarness::Session session;
  session.Start();
  MyGame* game = session.Game();
  if (game->IsFullscreen() != expectFullscreen) {
    out << "full screen at start: " << game->IsFullscreen() << "; ";
  }
  const uint32_t first = expectFullscreen ? MyGame::kStallLevel : MyGame::kSplashLevel;
  if (session.LevelIndex() != first) out << "first screen " << session.LevelIndex() << "; ";
  if (!expectFullscreen) return out.str();

  session.Tap(Input::kKeyF12);
  if (game->IsFullscreen()) out << "F12 left full screen on; ";
  session.Frames(1);
  session.Tap(Input::kKeyF12);
  if (!game->IsFullscreen()) out << "the second F12 did not return to full screen; ";
  return out.str();
}

TEST(GameX11GL, FullScreenAtStartWithAWindowManagerAndF12Toggles) {
  using namespace X11Display;
  if (!OnPath("Xvfb") || !OnPath("evilwm")) GTEST_SKIP() << "needs Xvfb and evilwm";
  Child server;
  const std::string display = StartXvfb(server, kScreenWidth, kScreenHeight);
  ASSERT_FALSE(display.empty());
  Child manager;
  ASSERT_TRUE(StartWindowManager(manager, display)) << "evilwm did not take the screen";
  const Verdict verdict = RunOnDisplay(display, [] { return StartAndToggle(true); });
  ASSERT_FALSE(verdict.hung);
  EXPECT_TRUE(verdict.Passed()) << "child status " << verdict.status << ": " << verdict.problems;
}

TEST(GameX11GL, WithoutAWindowManagerTheGameStaysWindowedOnTheSplashScreen) {
  using namespace X11Display;
  if (!OnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  Child server;
  const std::string display = StartXvfb(server, kScreenWidth, kScreenHeight);
  ASSERT_FALSE(display.empty());
  const Verdict verdict = RunOnDisplay(display, [] { return StartAndToggle(false); });
  ASSERT_FALSE(verdict.hung);
  EXPECT_TRUE(verdict.Passed()) << "child status " << verdict.status << ": " << verdict.problems;
}

}  // namespace
