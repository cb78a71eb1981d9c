// The real program end to end: the built `zorvane`, run from a private
// folder of its own (the executable linked, the resources linked, the score
// files copied), on a private X server, driven by synthetic key events
// (xdotool) and watched only from outside: the screen and the window
// through Xlib, the exit status and the score files.
//
// Design: every step waits on what the screen shows, polling it within a
// generous bound, never on time alone: on a loaded machine the debug
// build's frames slow down and a level takes seconds to load, with the last
// picture standing still meanwhile. A key is held over several frames,
// since the game reads the key state once a frame and a press released
// before the next frame is never seen. A key whose effect does not show is
// pressed again only while the screen still shows what it showed before,
// so a press seen late is never repeated into the next screen. Every
// process runs in a process group of its own, ended (TERM, then KILL)
// however the case ends; each also dies with the test process.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/PAL_Files.h"
#include "tests/GameProgram.h"
#include "tests/SpecialFiles.h"

namespace {

using namespace GameProgram;
// Xlib has a global `Screen` of its own.
using GameProgram::Screen;

class GameProgramX11GL : public Fixture {};

// Full screen granted (a window manager runs): the start screens lead to
// the main menu; F12 leaves full screen and returns to it; the menu leads
// through the level select to the first rotating level, Escape pauses it,
// Quit returns to the menu and Exit ends the program with 0, both score
// files rewritten with what they held and the level select's lookup.
TEST_F(GameProgramX11GL, FromTheSplashThroughALevelAndItsPauseBackToTheMenuAndOut) {
  WriteFile(folder_.Score("ScoreC.txt"), "1200  2\n");
  WriteFile(folder_.Score("ScoreS.txt"), "800   1\n");
  const FileStamp scoreC = StampOf(folder_.Score("ScoreC.txt"));
  const FileStamp scoreS = StampOf(folder_.Score("ScoreS.txt"));
  ASSERT_FALSE(menu_.empty());
  StartDisplay(true);
  if (IsSkipped() || HasFatalFailure()) return;
  StartGame();
  Step("started");
  Screen& screen = *screen_;
  ASSERT_TRUE(screen.FindWindow(60.0)) << Log();

  // Full screen, then the stall screen and the splash (three logos on
  // white; Escape cuts each short, and the menu takes no Escape), then the
  // menu. The game's own confirmation of full screen waits three seconds:
  // a machine too busy to answer in time starts it windowed, on the
  // splash, and F12 below then goes the other way first.
  bool splash = false;
  Picture shot;
  const auto deadline = After(60.0);
  while (!IsMenu(shot = screen.Shot()) && Clock::now() < deadline) {
    if (Brightness(shot) > kWhite) splash = true;
    if (splash) {
      Key("Escape");
    } else {
      Pause(0.1);
    }
  }
  ASSERT_TRUE(IsMenu(shot)) << "no main menu; " << Seen(shot);
  EXPECT_TRUE(splash) << "no splash screen before the menu";
  const bool full = screen.FullSize();
  if (full) {
    EXPECT_TRUE(screen.WaitFor([&] { return screen.FullscreenState(); }, 10.0))
        << "full size without the window manager's full-screen state";
  }

  // F12 toggles full screen on any screen, there and back.
  Step(full ? "main menu in full screen, F12" : "main menu windowed, F12");
  ASSERT_TRUE(ToggleTo(!full)) << "F12 did not switch full screen " << (full ? "off" : "on") << "; window "
                               << screen.SizeText() << Log();
  EXPECT_TRUE(screen.WaitFor([&] { return screen.FullscreenState() == !full; }, 10.0));
  ASSERT_TRUE(screen.WaitForPicture([&](const Picture& p) { return IsMenu(p); }, 20.0, &shot)) << Seen(shot);
  Step("main menu, F12 again");
  ASSERT_TRUE(ToggleTo(full)) << "F12 did not switch full screen back; window " << screen.SizeText() << Log();
  EXPECT_TRUE(screen.WaitFor([&] { return screen.FullscreenState() == full; }, 10.0));
  ASSERT_TRUE(screen.WaitForPicture([&](const Picture& p) { return IsMenu(p); }, 20.0, &shot)) << Seen(shot);

  // Play: the level select, then the first rotating level.
  Picture level;
  EnterFirstLevelFromMenu(&level);
  if (HasFatalFailure()) return;

  // Escape pauses: the pause panel comes up over the darkened level.
  Step("game level, Escape");
  const Picture panel = PictureFile(PAL::ResourcePath("Animations", "PauseBG.png"), 80, 50);
  ASSERT_FALSE(panel.empty());
  auto isPaused = [&](const Picture& p) { return Difference(p, panel, kPauseHints) < kPanelLike; };
  ASSERT_TRUE(PressUntil("Escape", isPaused, 10.0, [&](const Picture& p) { return !isPaused(p); }))
      << "Escape did not pause; level from the panel " << Difference(level, panel, kPauseHints) << "; "
      << Seen(screen.Shot()) << ", from the panel " << Difference(screen.Shot(), panel, kPauseHints);
  Picture paused;
  ASSERT_TRUE(screen.WaitForSteady(isPaused, 0.5, 20.0, &paused)) << Seen(paused);

  // Down, Down: Resume, Restart, Quit (more Downs stay on Quit). Return on
  // Quit leaves for the main menu.
  Step("pause menu, Down to Quit");
  auto quitLit = [&](const Picture& p) {
    return isPaused(p) && Difference(p, paused, kPauseQuitEntry) > kPauseEntryLit;
  };
  for (int i = 0; i < 6 && !quitLit(screen.Shot()); ++i) {
    Key("Down");
    if (i >= 1) screen.WaitForPicture(quitLit, 2.0);
  }
  ASSERT_TRUE(quitLit(screen.Shot())) << "Quit is not selected; " << Seen(screen.Shot());
  Step("pause menu, Return on Quit");
  ASSERT_TRUE(PressUntil(
      "Return", [&](const Picture& p) { return IsMenu(p); }, 30.0, quitLit))
      << "Quit did not return to the menu; " << Seen(screen.Shot());

  // Exit is the menu's last entry (more Downs stay on it); Return ends the
  // program.
  Step("main menu, Down to Exit");
  auto exitLit = [&](const Picture& p) { return IsMenu(p) && Difference(p, menu_, kMenuExitEntry) > kMenuEntryLit; };
  for (int i = 0; i < 10 && !exitLit(screen.Shot()); ++i) {
    Key("Down");
    if (i >= 3) screen.WaitForPicture(exitLit, 2.0);
  }
  ASSERT_TRUE(exitLit(screen.Shot())) << "Exit is not selected; " << Seen(screen.Shot());
  Step("main menu, Return on Exit");
  for (int attempt = 0; attempt < 3 && !game_.Exited(); ++attempt) {
    if (attempt > 0 && !exitLit(screen.Shot())) break;
    Key("Return");
    game_.WaitExit(15.0);
  }
  ASSERT_TRUE(game_.WaitExit(15.0)) << "Exit did not end the program; " << Seen(screen.Shot());
  EXPECT_EQ(game_.ExitCode(), 0) << Log();
  Step("ended");

  // Both files rewritten whole, nothing lost; the level select's lookup of
  // rotating level 1 added its empty record.
  EXPECT_FALSE(StampOf(folder_.Score("ScoreC.txt")) == scoreC);
  EXPECT_FALSE(StampOf(folder_.Score("ScoreS.txt")) == scoreS);
  EXPECT_EQ(ReadFile(folder_.Score("ScoreC.txt")), "1200 2\n0 0\n");
  EXPECT_EQ(ReadFile(folder_.Score("ScoreS.txt")), "800 1\n");
}

// Full screen on a wide screen that has no mode of the game's size: the
// picture is scaled to the screen's height, centred between black bars,
// and stays so through F12; each return to a window puts it back at the
// same place and size.
TEST_F(GameProgramX11GL, OnAWideScreenFullScreenFillsTheHeightAndF12ReturnsToTheSamePlace) {
  constexpr int kWideWidth = 1280;
  constexpr int kWideHeight = 720;
  WriteFile(folder_.Score("ScoreC.txt"), "1200  2\n");
  WriteFile(folder_.Score("ScoreS.txt"), "800   1\n");
  ASSERT_FALSE(menu_.empty());
  StartDisplay(true, kWideWidth, kWideHeight);
  if (IsSkipped() || HasFatalFailure()) return;
  StartGame();
  Screen& screen = *screen_;
  ASSERT_TRUE(screen.FindWindow(60.0)) << Log();
  Picture shot;
  const auto deadline = After(60.0);
  bool splash = false;
  while (!IsMenu(shot = screen.Shot()) && Clock::now() < deadline) {
    splash = splash || Brightness(shot) > kWhite;
    if (splash) {
      Key("Escape");
    } else {
      Pause(0.1);
    }
  }
  ASSERT_TRUE(IsMenu(shot)) << "no main menu; " << Seen(shot);
  // A machine too busy to confirm full screen in time starts windowed.
  if (!screen.FullSize()) {
    ASSERT_TRUE(ToggleTo(true)) << "no full screen; window " << screen.SizeText() << Log();
  }

  // Read from the screen itself, not through the picture's rule: between
  // bars of 160 the picture is 960 x 720, which sampled down to 800 x 600
  // is the menu; the bars are black.
  constexpr int kPictureWidth = kWideHeight * kViewWidth / kViewHeight;
  constexpr int kBar = (kWideWidth - kPictureWidth) / 2;
  auto expectFullScreenMenu = [&](const std::string& when) {
    ASSERT_TRUE(screen.WaitForPicture([&](const Picture& p) { return IsMenu(p); }, 20.0, &shot))
        << when << ": " << Seen(shot);
    const Picture left = screen.Grab(0, 0, kBar, kWideHeight);
    const Picture right = screen.Grab(kWideWidth - kBar, 0, kBar, kWideHeight);
    const Picture middle = screen.Grab(kBar, 0, kPictureWidth, kWideHeight);
    ASSERT_FALSE(left.empty() || right.empty() || middle.empty()) << when;
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0) << when << ": the left bar is not black";
    EXPECT_EQ(*std::max_element(right.begin(), right.end()), 0) << when << ": the right bar is not black";
    Picture sampled(static_cast<size_t>(kViewWidth) * kViewHeight * 3);
    for (int row = 0; row < kViewHeight; ++row) {
      for (int column = 0; column < kViewWidth; ++column) {
        const size_t from = (static_cast<size_t>(row * kWideHeight / kViewHeight) * kPictureWidth +
                             static_cast<size_t>(column * kPictureWidth / kViewWidth)) * 3;
        std::copy(&middle[from], &middle[from] + 3, &sampled[(static_cast<size_t>(row) * kViewWidth + column) * 3]);
      }
    }
    EXPECT_LT(Difference(sampled, menu_), kMenuLike) << when << ": between the bars is no menu";
  };
  Step("wide screen, full screen");
  expectFullScreenMenu("at the start");

  int firstX = 0, firstY = 0;
  for (int round = 0; round < 3; ++round) {
    const std::string name = "round " + std::to_string(round);
    Step("F12 to a window");
    ASSERT_TRUE(ToggleTo(false)) << name << ": F12 did not leave full screen; " << screen.SizeText() << Log();
    ASSERT_TRUE(screen.WaitForPicture([&](const Picture& p) { return IsMenu(p); }, 20.0, &shot))
        << name << ": " << Seen(shot);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(screen.Placement(x, y, w, h));
    EXPECT_EQ(w, kViewWidth) << name;
    EXPECT_EQ(h, kViewHeight) << name;
    if (round == 0) {
      firstX = x;
      firstY = y;
      EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= kWideWidth && y + h <= kWideHeight) << "window at " << x << "," << y;
    } else {
      EXPECT_EQ(x, firstX) << name << ": the window moved";
      EXPECT_EQ(y, firstY) << name << ": the window moved";
    }
    Step("F12 to full screen");
    ASSERT_TRUE(ToggleTo(true)) << name << ": F12 did not return to full screen; " << screen.SizeText() << Log();
    EXPECT_TRUE(screen.WaitFor([&] { return screen.FullscreenState(); }, 10.0)) << name;
    expectFullScreenMenu(name + ", back in full screen");
  }
  game_.Signal(SIGTERM);
  ASSERT_TRUE(game_.WaitExit(20.0)) << Log();
  EXPECT_EQ(game_.ExitCode(), 0) << Log();
}

// Without "ScoreC.txt" the program quits after its first frame by itself,
// as a failure (exit code 1), and "ScoreS.txt" is left byte for byte (it
// is not even read).
TEST_F(GameProgramX11GL, WithoutScoreCTheProgramQuitsAtOnceLeavingScoreSAsItWas) {
  const std::string kept = "800  1\nnot a record\n";
  WriteFile(folder_.Score("ScoreS.txt"), kept);
  const FileStamp stamp = StampOf(folder_.Score("ScoreS.txt"));
  StartDisplay(false);
  if (IsSkipped() || HasFatalFailure()) return;
  StartGame();
  ASSERT_TRUE(game_.WaitExit(60.0)) << "still running" << Log();
  EXPECT_EQ(game_.ExitCode(), 1) << Log();
  EXPECT_NE(ReadFile(folder_.Log()).find("ScoreC.txt"), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(folder_.Score("ScoreC.txt")));
  EXPECT_EQ(ReadFile(folder_.Score("ScoreS.txt")), kept);
  EXPECT_TRUE(StampOf(folder_.Score("ScoreS.txt")) == stamp);
}

// Without its Resources folder the program says so, once, with what
// follows (no file in it is named besides), quits by itself and ends as a
// failure (exit code 1).
TEST_F(GameProgramX11GL, WithoutResourcesTheProgramSaysSoAndFails) {
  const std::string resources = fs::path(folder_.Platforms()).parent_path().string();
  StartDisplay(false);
  if (IsSkipped() || HasFatalFailure()) return;
  std::error_code error;
  fs::remove_all(resources, error);  // the links only, never what they point to
  ASSERT_FALSE(fs::exists(resources));
  StartGame();
  ASSERT_TRUE(game_.WaitExit(60.0)) << "still running" << Log();
  EXPECT_EQ(game_.ExitCode(), 1) << Log();
  const std::string said = ReadFile(folder_.Log());
  EXPECT_NE(said.find("The resources folder \"" + resources +
                      "\" is missing (No such file or directory): the game cannot run without it.\n"),
            std::string::npos)
      << Log();
  size_t named = 0;
  for (size_t at = said.find(resources); at != std::string::npos; at = said.find(resources, at + 1)) ++named;
  EXPECT_EQ(named, 1u) << Log();
}

// The windows titled "Zorvane" under `parent`: the game's (by its class)
// and any other, its box.
void FindZorvaneWindows(Display* display, ::Window parent, ::Window* game, ::Window* box) {
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    XTextProperty title{};
    if (XGetWMName(display, children[i], &title) && title.value) {
      if (std::string(reinterpret_cast<const char*>(title.value), title.nitems) == "Zorvane") {
        XClassHint hint{};
        bool ours = false;
        if (XGetClassHint(display, children[i], &hint)) {
          ours = hint.res_class && std::string(hint.res_class) == PAL::kWindowClassName;
          if (hint.res_name) XFree(hint.res_name);
          if (hint.res_class) XFree(hint.res_class);
        }
        *(ours ? game : box) = children[i];
      }
      XFree(title.value);
    }
    FindZorvaneWindows(display, children[i], game, box);
  }
  if (children) XFree(children);
}

// Without its Resources folder, on a display where the player sees boxes:
// the box saying so fits an 800 x 600 screen, with the game's window gone
// from behind it, and a termination request ends the box and the program
// as the failure it is (exit code 1).
TEST_F(GameProgramX11GL, WithoutResourcesTheBoxFitsTheScreenAndEndsOnATerminationRequest) {
  const std::string resources = fs::path(folder_.Platforms()).parent_path().string();
  StartDisplay(true);
  if (IsSkipped() || HasFatalFailure()) return;
  Display* observer = XOpenDisplay(display_.c_str());
  ASSERT_NE(observer, nullptr);
  std::unique_ptr<Display, int (*)(Display*)> closer(observer, XCloseDisplay);
  if (!X11Display::HasMessageBoxFonts(observer)) GTEST_SKIP() << "needs the X core fonts (xfonts-base)";
  std::error_code error;
  fs::remove_all(resources, error);  // the links only, never what they point to
  StartGame(true);
  // The game's window and its box are both titled "Zorvane"; the game's
  // has its class.
  auto viewable = [&](::Window w, XWindowAttributes* attributes) {
    return w && XGetWindowAttributes(observer, w, attributes) && attributes->map_state == IsViewable;
  };
  XWindowAttributes box{};
  auto boxShown = [&] {
    ::Window game = 0, found = 0;
    FindZorvaneWindows(observer, DefaultRootWindow(observer), &game, &found);
    return viewable(found, &box);
  };
  ASSERT_TRUE(screen_->WaitFor(boxShown, 60.0)) << "no box" << Log();
  EXPECT_LE(box.width, kViewWidth) << Log();
  EXPECT_LE(box.height, kViewHeight) << Log();
  ::Window game = 0, found = 0;
  FindZorvaneWindows(observer, DefaultRootWindow(observer), &game, &found);
  XWindowAttributes attributes{};
  EXPECT_FALSE(viewable(game, &attributes)) << "the game's window stands behind its box";
  game_.Signal(SIGTERM);
  ASSERT_TRUE(game_.WaitExit(20.0)) << "the box did not end on the termination request" << Log();
  EXPECT_EQ(game_.ExitCode(), 1) << Log();
  EXPECT_TRUE(screen_->WaitFor([&] { return !boxShown(); }, 10.0)) << "the box outlived the program";
}

// A score file that is a pipe, or a link to a pipe or to a device (the
// null device's copy, as a player's link to the system's own would be),
// ends the start by itself at once, as a failure (exit code 1), saying
// that it is not a regular file: the pipe is never opened (it would hold
// the start for ever), and the pipe or the device stays as it was, with
// nothing written beside it or beside the link, nor to "ScoreS.txt".
TEST_F(GameProgramX11GL, AScoreFileThatIsAPipeOrADeviceEndsTheStartAtOnce) {
  using SpecialFiles::Kind;
  struct Case {
    Kind kind;
    bool linked;
  } cases[] = {{Kind::kPipe, false}, {Kind::kPipe, true}, {Kind::kDevice, true}};
  StartDisplay(false);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string scoreC = folder_.Score("ScoreC.txt");
  const std::string elsewhere = fs::path(folder_.Program()).parent_path() / "elsewhere";
  fs::create_directory(elsewhere);
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SpecialFiles::Name(c.kind)) + (c.linked ? " through a link" : ""));
    std::error_code ignored;
    fs::remove(scoreC, ignored);
    const std::string target = c.linked ? elsewhere + "/ScoreC" : scoreC;
    fs::remove(target, ignored);
    const std::string made = SpecialFiles::Make(c.kind, target);
    if (!made.empty()) {
      skipped = made;
      continue;
    }
    if (c.linked) fs::create_symlink(target, scoreC);
    WriteFile(folder_.Score("ScoreS.txt"), "800 1\n");
    const FileStamp stamp = StampOf(folder_.Score("ScoreS.txt"));
    const SpecialFiles::Identity before = SpecialFiles::IdentityOf(target);
    std::unique_ptr<SpecialFiles::PipeWatch> watch;
    if (c.kind == Kind::kPipe) watch = std::make_unique<SpecialFiles::PipeWatch>(target, SpecialFiles::PipeWatch::kReaders);
    {
      Process game;
      ASSERT_TRUE(game.Start({folder_.Program()},
                             {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                              "ALSOFT_DRIVERS=null", "ZORVANE_HEADLESS=1"},
                             folder_.Log()));
      EXPECT_TRUE(game.WaitExit(60.0)) << "the start did not end by itself" << Log();
      EXPECT_EQ(game.ExitCode(), 1) << Log();
    }
    EXPECT_NE(ReadFile(folder_.Log()).find("Best results file " + scoreC + " is not a regular file"),
              std::string::npos)
        << Log();
    if (watch) watch->ExpectUnopened("the pipe was opened", skipped);
    EXPECT_TRUE(SpecialFiles::IdentityOf(target) == before);
    if (c.linked) {
      EXPECT_TRUE(fs::is_symlink(scoreC));
    }
    EXPECT_EQ(ReadFile(folder_.Score("ScoreS.txt")), "800 1\n");
    EXPECT_TRUE(StampOf(folder_.Score("ScoreS.txt")) == stamp);
    for (const std::string& folder : {folder_.Platforms(), elsewhere}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(PAL::IsUnfinishedReplacement(entry.path().filename())) << entry.path();
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A score line that is no record keeps its level's place: the start goes
// on to the splash screen (windowed: no window manager), whose logos keep
// changing, and a request to end (TERM, as a session's end sends it) ends
// the program normally, writing the records it read at their levels.
TEST_F(GameProgramX11GL, AScoreLineOfLettersDoesNotHangTheStart) {
  WriteFile(folder_.Score("ScoreC.txt"), "abc\n1200 2\n");
  WriteFile(folder_.Score("ScoreS.txt"), "abc\n");
  StartDisplay(false);
  if (IsSkipped() || HasFatalFailure()) return;
  StartGame();
  Screen& screen = *screen_;
  ASSERT_TRUE(screen.FindWindow(60.0)) << Log();
  Picture splash;
  ASSERT_TRUE(screen.WaitForPicture([](const Picture& p) { return Brightness(p) > kWhite; }, 60.0, &splash))
      << "no splash screen; " << Seen(splash);
  // A logo fades in or out within the next second.
  ASSERT_TRUE(screen.WaitForPicture([&](const Picture& p) { return Difference(p, splash) > kSameScreen; }, 20.0))
      << "the splash screen stands still; " << Log();
  EXPECT_TRUE(screen.WindowedSize()) << screen.SizeText();
  EXPECT_FALSE(game_.Exited());
  game_.Signal(SIGTERM);
  ASSERT_TRUE(game_.WaitExit(20.0)) << Log();
  EXPECT_EQ(game_.ExitCode(), 0) << Log();
  EXPECT_EQ(ReadFile(folder_.Score("ScoreC.txt")), "0 0\n1200 2\n");
  EXPECT_EQ(ReadFile(folder_.Score("ScoreS.txt")), "");
}

}  // namespace
