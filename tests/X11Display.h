// A private X server for tests that need a real window system: Xvfb on the
// first free display, optionally with a window manager (evilwm: without
// one, X servers ignore full-screen requests), and a forked child that runs
// the test's work on that display and reports what went wrong through a
// pipe. The parent only collects the verdict and ends the processes it
// started, by their ids.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with headers above;
// includers put this header after their others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11Display {

inline bool OnPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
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

inline void SilenceOutput() {
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, STDOUT_FILENO);
  dup2(devnull, STDERR_FILENO);
}

// Starts Xvfb with one screen of that size; ":<number>", or "" on failure.
inline std::string StartXvfb(Child& server, int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  server.pid = fork();
  if (server.pid == 0) {
    close(fds[0]);
    SilenceOutput();
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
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
  return number.empty() ? std::string() : ":" + number;
}

// True once a window manager has taken the display's screen (it redirects
// the root window's children), waited for up to `seconds`.
inline bool WaitForWindowManager(const std::string& display, double seconds) {
  ::Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  bool taken = false;
  while (!taken && std::chrono::steady_clock::now() < deadline) {
    XWindowAttributes attributes{};
    taken = XGetWindowAttributes(connection, DefaultRootWindow(connection), &attributes) &&
            (attributes.all_event_masks & SubstructureRedirectMask);
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(connection);
  return taken;
}

// Starts evilwm on the display and waits (bounded) until it has taken the
// screen: a window mapped before that is never managed. It needs a font:
// Xvfb has only its built-in "fixed", and without one evilwm exits at once.
inline bool StartWindowManager(Child& manager, const std::string& display) {
  manager.pid = fork();
  if (manager.pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    SilenceOutput();
    execlp("evilwm", "evilwm", "-fn", "fixed", static_cast<char*>(nullptr));
    _exit(127);
  }
  return WaitForWindowManager(display, 20.0);
}

// The window named `name` (its title, in whatever encoding: the names
// looked for are ASCII) anywhere under `parent`; 0 when there is none.
inline ::Window FindWindowNamed(::Display* display, ::Window parent, const std::string& name) {
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XTextProperty title{};
    if (XGetWMName(display, children[i], &title) && title.value) {
      if (name == std::string(reinterpret_cast<const char*>(title.value), title.nitems)) found = children[i];
      XFree(title.value);
    }
    if (!found) found = FindWindowNamed(display, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

// Whether the server has a core font SDL's message boxes can use (12
// points): one with only its built-in "fixed" has none, and every box
// there takes the headless path. The Makefile installs them.
inline bool HasMessageBoxFonts(::Display* display) {
  int fonts = 0;
  if (char** names = XListFonts(display, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*", 1, &fonts)) {
    XFreeFontNames(names);
  }
  return fonts > 0;
}

struct Verdict {
  bool hung = false;
  int status = 0;
  std::string problems;
  bool Passed() const { return !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0 && problems.empty(); }
};

// Runs `work` in a child on the display (SDL's X11 driver); it returns what
// went wrong, or nothing. A child that hangs is ended after a minute.
inline Verdict RunOnDisplay(const std::string& display, const std::function<std::string()>& work) {
  Verdict verdict;
  int fds[2];
  if (pipe(fds) != 0) {
    verdict.problems = "no pipe";
    return verdict;
  }
  Child test;
  test.pid = fork();
  if (test.pid == 0) {
    close(fds[0]);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string problems = work();
    if (write(fds[1], problems.data(), problems.size()) < 0) _exit(2);
    _exit(problems.empty() ? 0 : 1);
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  verdict.hung = true;
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) {
      verdict.hung = false;
      break;
    }
    verdict.problems.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (verdict.hung) kill(test.pid, SIGKILL);
  waitpid(test.pid, &verdict.status, 0);
  test.pid = -1;
  return verdict;
}

}  // namespace X11Display
