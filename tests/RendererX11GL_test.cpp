// Full screen on a real X server: the renderer switches the window to the
// display's mode and back, and the window gets its size and place back.
//
// The test starts its own Xvfb (1024 x 768, one mode at refresh rate 0)
// and a window manager (evilwm: without one, X servers ignore full-screen
// requests), then runs the toggle in a forked child whose SDL starts on
// that display; the parent only collects the child's verdict and ends the
// two servers it started. Skipped where Xvfb or evilwm is not installed.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Core_Initializer.h"
#include "math/Math_Color.h"
#include "renderer/Renderer_ScissorState.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_RenderingContext.h"
#include "tests/X11Display.h"

#include <SDL_syswm.h>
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

// Where the X server has the window's client area now: its top-left
// corner on the screen, asked on a connection of our own.
bool ServerPlace(PAL::Window& window, int* x, int* y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window.GetHandle(), &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  ::Window child = 0;
  const bool ok = XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, x, y, &child);
  XCloseDisplay(display);
  return ok;
}

// Pumps window events until the client area is back at (x, y), for up to
// 5 s; the window manager places it when it gets to it.
bool WaitForPlace(PAL::Window& window, int x, int y, int* seenX, int* seenY) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    PAL::PumpMessages();
    if (ServerPlace(window, seenX, seenY) && *seenX == x && *seenY == y) return true;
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

  // Where the window first appeared, as the window manager placed it.
  int firstX = 0, firstY = 0;
  if (!ServerPlace(window, &firstX, &firstY)) return "no place for the window on the server";

  std::ostringstream out;
  int32_t w = 0, h = 0;
  // Every round trip, the first one too, ends where the window first was.
  for (int round = 0; round < 2; ++round) {
    out << "round " << round << ": ";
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
    int x = 0, y = 0;
    if (!WaitForPlace(window, firstX, firstY, &x, &y)) {
      out << "back at " << x << "," << y << " instead of " << firstX << "," << firstY << "; ";
    }
  }
  const std::string problems = out.str();
  return problems == "round 0: round 1: " ? std::string() : problems;
}

TEST(RendererX11GL, FullscreenToggleAndBackRestoresTheWindowSizeAndPlace) {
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

// Full screen on a wide screen (1280 x 720, no mode of 800 x 600): the
// picture is drawn scaled by 1.2 into 960 x 720 from x 160. Viewports and
// scissors are given in picture pixels, clears never reach the bars, and
// the read-back gives the picture at its own size.
std::string ScaledOnAWideDisplay() {
  constexpr int32_t kPictureW = 800, kPictureH = 600;
  Core::Initializer core;
  Renderer::AdapterReference adapter;
  PAL::Window window(kPictureW, kPictureH);
  if (!window.GetHandle()) return "no window";
  window.SetVisible(true);
  Renderer::RendererSettings settings(kPictureW, kPictureH);
  settings.window = &window;
  Core::SmartPointer<Renderer::IRenderer> renderer = Renderer::CreateRenderer(settings);
  if (!WaitForClientSize(window, kPictureW, kPictureH)) return "the window never showed at its size";
  renderer->ToggleFullscreen();
  if (!renderer->GetSettings().fullscreen) return "no full screen";
  if (!WaitForClientSize(window, 1280, 720)) return "full screen did not cover the screen";
  renderer->Present();  // takes the window's new size for the next frame

  std::ostringstream out;
  // The whole drawable blue behind the renderer's back; then red over the
  // picture (scissor off) and green over its bottom-left quarter.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer::ScissorState scissor;
  scissor.enabled = false;
  renderer->SetScissor(scissor);
  Renderer::ViewportRecord whole;
  whole.width = kPictureW;
  whole.height = kPictureH;
  renderer->SetViewport(whole);
  renderer->ClearColor(Math::Color(1.0f, 0.0f, 0.0f, 1.0f));
  Renderer::ViewportRecord quarter;
  quarter.width = kPictureW / 2;
  quarter.height = kPictureH / 2;
  renderer->SetViewport(quarter);
  scissor.enabled = true;
  scissor.width = quarter.width;
  scissor.height = quarter.height;
  renderer->SetScissor(scissor);
  renderer->ClearColor(Math::Color(0.0f, 1.0f, 0.0f, 1.0f));
  const Renderer::ViewportRecord seen = renderer->GetViewport();
  if (seen.x != 0 || seen.y != 0 || seen.width != quarter.width || seen.height != quarter.height) {
    out << "GetViewport gave " << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height << "; ";
  }

  // The drawable as OpenGL has it (bottom-left origin).
  struct Probe {
    int x, y;
    uint8_t r, g, b;
    const char* what;
  } probes[] = {{100, 360, 0, 0, 255, "left bar"},        {1200, 360, 0, 0, 255, "right bar"},
                {161, 1, 0, 255, 0, "quarter's corner"}, {639, 359, 0, 255, 0, "quarter's far corner"},
                {641, 361, 255, 0, 0, "picture"},        {1119, 719, 255, 0, 0, "picture's far corner"}};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Probe& p : probes) {
    uint8_t rgb[3] = {0, 0, 0};
    glReadPixels(p.x, p.y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (rgb[0] != p.r || rgb[1] != p.g || rgb[2] != p.b) {
      out << p.what << " at " << p.x << "," << p.y << " is " << int(rgb[0]) << "," << int(rgb[1]) << ","
          << int(rgb[2]) << "; ";
    }
  }

  // The read-back: 800 x 600, green exactly over the quarter.
  std::vector<uint8_t> picture(static_cast<size_t>(kPictureW) * kPictureH * 3);
  renderer->ReadBackBuffer(picture.data(), picture.size());
  int wrong = 0;
  for (int y = 0; y < kPictureH; ++y) {
    for (int x = 0; x < kPictureW; ++x) {
      const uint8_t* p = &picture[(static_cast<size_t>(y) * kPictureW + x) * 3];
      const bool green = x < kPictureW / 2 && y < kPictureH / 2;
      if (p[0] != (green ? 0 : 255) || p[1] != (green ? 255 : 0) || p[2] != 0) ++wrong;
    }
  }
  if (wrong != 0) out << wrong << " pixels of the read-back are wrong; ";

  renderer->ToggleFullscreen();
  if (!WaitForClientSize(window, kPictureW, kPictureH)) out << "back from full screen the size is wrong; ";
  return out.str();
}

TEST(RendererX11GL, FullscreenOnAWideScreenScalesThePictureBetweenBars) {
  using namespace X11Display;
  if (!OnPath("Xvfb") || !OnPath("evilwm")) GTEST_SKIP() << "needs Xvfb and evilwm";
  Child server;
  const std::string display = StartXvfb(server, 1280, 720);
  ASSERT_FALSE(display.empty()) << "Xvfb did not report a display";
  Child manager;
  ASSERT_TRUE(StartWindowManager(manager, display)) << "evilwm did not take the screen";
  const Verdict verdict = RunOnDisplay(display, ScaledOnAWideDisplay);
  ASSERT_FALSE(verdict.hung) << "the case did not finish within a minute";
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
