// Full screen on a real X server: the renderer switches the window to the
// display's mode and back, and the window gets its size back.
//
// The test starts its own Xvfb (1024 x 768, one mode at refresh rate 0)
// and a window manager (evilwm: without one, X servers ignore full-screen
// requests), then runs the toggle in a forked child whose SDL starts on
// that display; the parent only collects the child's verdict and ends the
// two servers it started. Skipped where Xvfb or evilwm is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "core/Core_Initializer.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_IRenderer.h"

namespace {

constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

bool OnPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Pumps window events until the client size is w x h or 5 s have passed;
// the X server and the window manager answer asynchronously.
bool WaitForClientSize(PAL::Window& window, int32_t w, int32_t h) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int32_t cw = 0, ch = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    PAL::PumpMessages();
    window.GetClientSize(&cw, &ch);
    if (cw == w && ch == h) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The child's work; returns what went wrong, or nothing.
std::string ToggleOnTheDisplay() {
  Core::Initializer core;
  Renderer::AdapterReference adapter;
  PAL::Window window(kWidth, kHeight);
  if (!window.GetHandle()) return "no window";
  window.SetVisible(true);
  Renderer::RendererSettings settings(kWidth, kHeight);
  settings.window = &window;
  Core::SmartPointer<Renderer::IRenderer> renderer = Renderer::CreateRenderer(settings);
  if (!WaitForClientSize(window, kWidth, kHeight)) return "the window never showed at its size";

  std::ostringstream out;
  int32_t w = 0, h = 0;
  renderer->ToggleFullscreen();
  if (!renderer->GetSettings().fullscreen) out << "the toggle reported windowed; ";
  // Xvfb's only mode is its screen: the closest mode to 640 x 480.
  if (!WaitForClientSize(window, kScreenWidth, kScreenHeight)) {
    window.GetClientSize(&w, &h);
    out << "full screen showed " << w << "x" << h << "; ";
  }
  if (window.HasBorder()) out << "full screen kept the border; ";
  renderer->Clear(Math::Color(0, 0, 1, 1), 1.0f, 0);
  renderer->Present();

  renderer->ToggleFullscreen();
  if (renderer->GetSettings().fullscreen) out << "the second toggle reported full screen; ";
  if (!WaitForClientSize(window, kWidth, kHeight)) {
    window.GetClientSize(&w, &h);
    out << "back from full screen the window is " << w << "x" << h << "; ";
  }
  if (!window.HasBorder()) out << "the border did not come back; ";
  return out.str();
}

// A child process we started; ended by its id only.
struct Child {
  pid_t pid = -1;
  void End() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() { End(); }
};

// Starts Xvfb on the first free display; its number, or "" on failure.
std::string StartXvfb(Child& server) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  server.pid = fork();
  if (server.pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  return number;
}

TEST(RendererX11GL, FullscreenToggleAndBackRestoresTheWindowSize) {
  if (!OnPath("Xvfb") || !OnPath("evilwm")) GTEST_SKIP() << "needs Xvfb and evilwm";

  Child server;
  std::string display = StartXvfb(server);
  ASSERT_FALSE(display.empty()) << "Xvfb did not report a display";
  display = ":" + display;

  Child manager;
  manager.pid = fork();
  if (manager.pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    execlp("evilwm", "evilwm", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Give the window manager time to take the screen before the window maps.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child test;
  test.pid = fork();
  if (test.pid == 0) {
    close(fds[0]);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string problems = ToggleOnTheDisplay();
    if (write(fds[1], problems.data(), problems.size()) < 0) _exit(2);
    _exit(problems.empty() ? 0 : 1);
  }
  close(fds[1]);
  // The child reports through the pipe and closes it by ending; one that
  // hangs is ended after a minute.
  std::string problems;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool hung = true;
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) {
      hung = false;
      break;
    }
    problems.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (hung) kill(test.pid, SIGKILL);
  int status = 0;
  waitpid(test.pid, &status, 0);
  test.pid = -1;
  ASSERT_FALSE(hung) << "the toggle did not finish within a minute";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "child status " << status << ": " << problems;
  EXPECT_EQ(problems, "");
}

}  // namespace
