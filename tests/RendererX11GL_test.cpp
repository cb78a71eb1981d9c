// Full screen on a real X server: the renderer switches the window to the
// display's mode and back, and the window gets its size back.
//
// The test starts its own Xvfb (1024 x 768, one mode at refresh rate 0)
// and a window manager (evilwm: without one, X servers ignore full-screen
// requests), then runs the toggle in a forked child whose SDL starts on
// that display; the parent only collects the child's verdict and ends the
// two servers it started. Skipped where Xvfb or evilwm is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Core_Initializer.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_RenderingContext.h"
#include "tests/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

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

TEST(RendererX11GL, FullscreenToggleAndBackRestoresTheWindowSize) {
  using namespace X11Display;
  if (!OnPath("Xvfb") || !OnPath("evilwm")) GTEST_SKIP() << "needs Xvfb and evilwm";
  Child server;
  const std::string display = StartXvfb(server, kScreenWidth, kScreenHeight);
  ASSERT_FALSE(display.empty()) << "Xvfb did not report a display";
  Child manager;
  ASSERT_TRUE(StartWindowManager(manager, display)) << "evilwm did not take the screen";
  const Verdict verdict = RunOnDisplay(display, ToggleOnTheDisplay);
  ASSERT_FALSE(verdict.hung) << "the toggle did not finish within a minute";
  EXPECT_TRUE(verdict.Passed()) << "child status " << verdict.status << ": " << verdict.problems;
}

// Without a window manager nobody carries the request out: the renderer
// must not report full screen while the window stays as it was.
std::string RefusedOnTheDisplay() {
  Core::Initializer core;
  Renderer::AdapterReference adapter;
  PAL::Window window(kWidth, kHeight);
  if (!window.GetHandle()) return "no window";
  window.SetVisible(true);
  Renderer::RendererSettings settings(kWidth, kHeight);
  settings.window = &window;
  Core::SmartPointer<Renderer::IRenderer> renderer = Renderer::CreateRenderer(settings);
  std::ostringstream out;
  renderer->ToggleFullscreen();
  if (renderer->GetSettings().fullscreen) out << "a refused switch reported full screen; ";
  if (!window.HasBorder()) out << "a refused switch took the border; ";
  if (!WaitForClientSize(window, kWidth, kHeight)) out << "a refused switch changed the size; ";
  return out.str();
}

TEST(RendererX11GL, WithoutAWindowManagerFullscreenIsRefused) {
  using namespace X11Display;
  if (!OnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  Child server;
  const std::string display = StartXvfb(server, kScreenWidth, kScreenHeight);
  ASSERT_FALSE(display.empty()) << "Xvfb did not report a display";
  const Verdict verdict = RunOnDisplay(display, RefusedOnTheDisplay);
  ASSERT_FALSE(verdict.hung);
  EXPECT_TRUE(verdict.Passed()) << "child status " << verdict.status << ": " << verdict.problems;
}

// The windows of the display whose X11 class is the game's, counted by a
// connection of its own (as a window manager or xdotool would look).
int CountGameClassWindows() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  int count = 0;
  std::vector<::Window> pending{DefaultRootWindow(display)};
  while (!pending.empty()) {
    const ::Window w = pending.back();
    pending.pop_back();
    XClassHint hint{};
    if (XGetClassHint(display, w, &hint)) {
      if (hint.res_class && std::string(hint.res_class) == PAL::kWindowClassName) ++count;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &n)) {
      pending.insert(pending.end(), children, children + n);
      if (children) XFree(children);
    }
  }
  XCloseDisplay(display);
  return count;
}

std::string OnlyTheGameWindowHasTheGameClass() {
  Core::Initializer core;
  if (!PAL::InitVideo()) return "no video";
  std::ostringstream out;
  {
    Renderer::PixelFormatRecord request;
    request.depthBits = 24;
    Renderer::DummyRenderContext probe(request);
    if (!probe.IsValid()) out << "no probe context; ";
    const int probes = CountGameClassWindows();
    if (probes != 0) out << "while the probe exists " << probes << " window(s) have the game's class; ";
  }
  {
    PAL::Window window(kWidth, kHeight);
    const int games = CountGameClassWindows();
    if (games != 1) out << "with the game window " << games << " window(s) have the game's class; ";
  }
  PAL::QuitVideo();
  return out.str();
}

TEST(RendererX11GL, TheStartUpProbeHasNoClassOfTheGames) {
  using namespace X11Display;
  if (!OnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  Child server;
  const std::string display = StartXvfb(server, kScreenWidth, kScreenHeight);
  ASSERT_FALSE(display.empty()) << "Xvfb did not report a display";
  const Verdict verdict = RunOnDisplay(display, OnlyTheGameWindowHasTheGameClass);
  ASSERT_FALSE(verdict.hung);
  EXPECT_TRUE(verdict.Passed()) << "child status " << verdict.status << ": " << verdict.problems;
}

}  // namespace
