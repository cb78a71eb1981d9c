// Message boxes on a real X server (a private Xvfb, no window manager): a
// box fits an 800 x 600 screen however long its message, a quit signal
// ends a box that waits for the player, a second quit signal ends the
// program with its box, and the keys answer a box as a player expects.
// Each case shows the box from a forked child, which the test watches from
// outside: the box's window through Xlib, the child's end through its exit
// status. Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <functional>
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

// A private X server with the fonts SDL's boxes need, and a connection to
// watch it.
class MessageBoxX11 : public testing::Test {
 protected:
  void SetUp() override {
    using namespace X11Display;
    if (!OnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    display_ = StartXvfb(server_, 1024, 768);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not report a display";
    // A box may go between finding its window and asking about it: an
    // error fails that request instead of ending the test.
    previous_ = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    connection_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(connection_, nullptr);
    if (!HasMessageBoxFonts(connection_)) GTEST_SKIP() << "needs the X core fonts (xfonts-base)";
  }
  void TearDown() override {
    if (connection_) XCloseDisplay(connection_);
    XSetErrorHandler(previous_);
  }

  // Forks the program under test, which shows a box on the display with
  // the quit signals caught, runs `work` and ends with what it returns.
  void StartProgram(Program& program, const std::function<int()>& work) {
    program.pid = fork();
    if (program.pid == 0) {
      setpgid(0, 0);
      setenv("DISPLAY", display_.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      unsetenv("ZORVANE_HEADLESS");
      PAL::CatchQuitSignals();
      _exit(work());
    }
    ASSERT_GT(program.pid, 0);
    setpgid(program.pid, program.pid);
  }

  X11Display::Child server_;
  std::string display_;
  XErrorHandler previous_ = nullptr;
  ::Display* connection_ = nullptr;
};

TEST_F(MessageBoxX11, ABoxFitsTheScreenAndEndsOnAQuitSignal) {
  ::Display* connection = connection_;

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
    StartProgram(program, [&] {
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
      return fine ? 0 : 1;
    });
    if (HasFatalFailure()) return;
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
}

// Return chooses the first button; Escape chooses Cancel where there is
// one, and closes a box of one button as Return does. The answer is the
// one the key chose, which a box that failed (and answered as an unwatched
// one does) would not give for Cancel.
TEST_F(MessageBoxX11, KeysAnswerTheBox) {
  if (!X11Display::OnPath("xdotool")) GTEST_SKIP() << "needs xdotool";
  struct Case {
    int32_t buttons;
    const char* key;
    PAL::MessageBoxResult answer;
  } cases[] = {
      {PAL::kMessageBoxOK, "Escape", PAL::kMessageBoxOK},
      {PAL::kMessageBoxOK, "Return", PAL::kMessageBoxOK},
      {274, "Escape", PAL::kMessageBoxCancel},
      {274, "Return", PAL::kMessageBoxYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.buttons) + " " + c.key);
    Program program;
    StartProgram(program, [&] {
      return PAL::ShowMessageBox(kCaption, "Choose.", PAL::kMessageBoxIconQuestion, c.buttons) == c.answer ? 0 : 1;
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForBox(connection_, true, 30.0)) << "no box";
    // The key goes where the focus is.
    XSetInputFocus(connection_, X11Display::FindWindowNamed(connection_, DefaultRootWindow(connection_), kCaption),
                   RevertToParent, CurrentTime);
    XSync(connection_, False);
    ASSERT_EQ(std::system(("DISPLAY=" + display_ + " xdotool key " + c.key).c_str()), 0);
    const int status = WaitForEnd(program.pid, 10.0);
    ASSERT_NE(status, -1) << c.key << " did not close the box";
    program.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another answer; status " << status;
  }
}

}  // namespace
