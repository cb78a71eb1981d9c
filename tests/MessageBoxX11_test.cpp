// Message boxes on a real X server (a private Xvfb, no window manager): a
// box fits an 800 x 600 screen however long its message, a quit signal
// ends a box that waits for the player, and a second quit signal ends the
// program with its box. Each case shows the box from a forked child, which
// the test watches from outside: the box's window through Xlib, the
// child's end through its exit status. Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/PAL_MessageBox.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Window.h"
#include "tests/X11Display.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCaption = "Zorvane box test";

// Polls the display until the box is shown (its window viewable) or gone,
// as `shown` asks, for up to `seconds`; `width` and `height` get its size.
bool WaitForBox(::Display* display, bool shown, double seconds, int* width = nullptr, int* height = nullptr) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  for (;;) {
    XWindowAttributes attributes{};
    const ::Window box = X11Display::FindWindowNamed(display, DefaultRootWindow(display), kCaption);
    const bool viewable =
        box && XGetWindowAttributes(display, box, &attributes) && attributes.map_state == IsViewable;
    if (viewable == shown) {
      if (width) *width = attributes.width;
      if (height) *height = attributes.height;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The child's end within `seconds`: its wait status, or -1 while it runs.
int WaitForEnd(pid_t child, double seconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  int status = 0;
  while (waitpid(child, &status, WNOHANG) != child) {
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

// The program under test, in a process group of its own (a box may run in
// a child of it): ended by its group, whatever the case left running.
struct Program {
  pid_t pid = -1;
  ~Program() {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST(MessageBoxX11, ABoxFitsTheScreenAndEndsOnAQuitSignal) {
  using namespace X11Display;
  if (!OnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  Child server;
  const std::string display = StartXvfb(server, 1024, 768);
  ASSERT_FALSE(display.empty()) << "Xvfb did not report a display";
  // A box may go between finding its window and asking about it: an
  // error fails that request instead of ending the test.
  const XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  ::Display* connection = XOpenDisplay(display.c_str());
  ASSERT_NE(connection, nullptr);
  if (!HasMessageBoxFonts(connection)) {
    XCloseDisplay(connection);
    XSetErrorHandler(previous);
    GTEST_SKIP() << "needs the X core fonts (xfonts-base)";
  }

  // The message of a save that failed, with a long folder in it twice.
  const std::string folder = "/home/player/Games/a folder with a rather long name/Zorvane/Resources/Platforms";
  const std::string text = "Your best results could not be saved; each file keeps what it held: \"" + folder +
                           "/ScoreC.txt\" (" + folder + "/ScoreC.txt is read-only: Permission denied)";
  struct Case {
    const char* what;
    bool signalledBefore;  // a quit signal was taken before the box showed
    bool gameWindow;       // the program has a window of its own, cursor hidden
  } cases[] = {
      // The signal ends the box, which answers as an unwatched box does,
      // and the program goes on to its quit.
      {"the first quit signal", false, false},
      // The signal that follows one already taken ends the program at
      // once, and its box with it.
      {"a second quit signal", true, false},
      // As in the game: the box does not disturb the program's own
      // connection to the window system, nor the program the box's.
      {"the first quit signal, over a window of the program's", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program;
    program.pid = fork();
    if (program.pid == 0) {
      setpgid(0, 0);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      unsetenv("ZORVANE_HEADLESS");
      PAL::CatchQuitSignals();
      std::unique_ptr<PAL::Window> window;
      if (c.gameWindow) {
        window = std::make_unique<PAL::Window>(320, 200);
        window->SetVisible(true);
        SDL_ShowCursor(SDL_DISABLE);
      }
      if (c.signalledBefore) raise(SIGTERM);
      const PAL::MessageBoxResult answer = PAL::ShowMessageBox(kCaption, text.c_str(), PAL::kMessageBoxIconError, 34);
      bool fine = answer == PAL::DefaultMessageBoxAnswer(34) && PAL::IsQuitPosted();
      if (window) {
        window->SetTitle("after the box");  // a round trip on the program's own connection
        int32_t x = -1, y = -1;
        window->GetClientPosition(&x, &y);
        fine = fine && x >= 0 && y >= 0;
      }
      _exit(fine ? 0 : 1);
    }
    ASSERT_GT(program.pid, 0);
    setpgid(program.pid, program.pid);
    int width = 0, height = 0;
    ASSERT_TRUE(WaitForBox(connection, true, 30.0, &width, &height)) << "no box";
    EXPECT_LE(width, 800) << "the box is wider than an 800 x 600 screen";
    EXPECT_LE(height, 600) << "the box is taller than an 800 x 600 screen";

    kill(program.pid, SIGTERM);
    const int status = WaitForEnd(program.pid, 10.0);
    ASSERT_NE(status, -1) << "the box ignored the quit signal";
    program.pid = -1;
    if (c.signalledBefore) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_TRUE(WaitForBox(connection, false, 10.0)) << "the box outlived its program";
  }
  XCloseDisplay(connection);
  XSetErrorHandler(previous);
}

}  // namespace
