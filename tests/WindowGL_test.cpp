// The window, its event rules and the message pump, on a real window.
//
// The tests run on SDL's offscreen driver (the window is OpenGL-capable, so
// EGL and Mesa load: hence the GL area). There is no window manager, so
// window events are injected with SDL_PushEvent. That driver has no frame:
// border, sizing-frame and topmost changes are not applied there (SDL keeps
// its flags), so those tests check the window's own flags and that the
// client size survives, not the frame a window system would draw.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PAL_Files.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "tests/ImageFiles.h"

namespace {

// What the callbacks saw; plain function pointers cannot capture.
struct Seen {
  int closes = 0, minimized = 0, maximized = 0, restored = 0, paints = 0;
  int shown = 0, hidden = 0, activated = 0, deactivated = 0, destroyed = 0;
  bool vetoClose = false, vetoMinimize = false;
};
Seen g_seen;

void OnClose(PAL::Window*, bool* veto) {
  ++g_seen.closes;
  *veto = g_seen.vetoClose;
}
void OnMinimizeRequest(PAL::Window*, bool* veto) { *veto = g_seen.vetoMinimize; }
void OnMinimized(PAL::Window*) { ++g_seen.minimized; }
void OnMaximized(PAL::Window*) { ++g_seen.maximized; }
void OnRestored(PAL::Window*) { ++g_seen.restored; }
void OnPaint(PAL::Window*) { ++g_seen.paints; }
void OnShow(PAL::Window*, bool shown) { ++(shown ? g_seen.shown : g_seen.hidden); }
void OnActivate(PAL::Window*, bool active) { ++(active ? g_seen.activated : g_seen.deactivated); }
void OnDestroy(PAL::Window*) { ++g_seen.destroyed; }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen();
    window_ = new PAL::Window(800, 600);
    ASSERT_NE(window_->GetHandle(), nullptr) << SDL_GetError();
    // Start every test from an empty queue and no pending quit.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    while (!PAL::PumpMessages()) {
    }
    window_->SetOnClose(&OnClose);
  }
  void TearDown() override { delete window_; }

  void PushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window_->GetHandle());
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushKey(Uint32 type, SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window_->GetHandle());
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  PAL::Window* window_ = nullptr;
};

TEST_F(WindowTest, StartsHiddenCentredWithTheWindowClassAndDefaultFlags) {
  SDL_Rect area{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
  int32_t left = 0, top = 0;
  PAL::CentreClientArea(800, 600, area.w, area.h, &left, &top);
  int32_t x = -1, y = -1, w = 0, h = 0;
  window_->GetClientPosition(&x, &y);
  window_->GetClientSize(&w, &h);
  EXPECT_EQ(x, area.x + left);
  EXPECT_EQ(y, area.y + top);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  EXPECT_NE(SDL_GetWindowFlags(window_->GetHandle()) & SDL_WINDOW_HIDDEN, 0u);
  EXPECT_NE(SDL_GetWindowFlags(window_->GetHandle()) & SDL_WINDOW_OPENGL, 0u);
  EXPECT_FALSE(window_->IsVisible());
  EXPECT_TRUE(window_->HasBorder());
  EXPECT_TRUE(window_->IsResizable());
  EXPECT_TRUE(window_->HasMaximizeBox());
  EXPECT_EQ(window_->GetPixelFormat(), 0);
  EXPECT_STREQ(window_->GetTitle(), "");
  EXPECT_EQ(PAL::Window::FromHandle(window_->GetHandle()), window_);
  // The X11 class is taken from this variable when the display opens.
  ASSERT_NE(std::getenv("SDL_VIDEO_X11_WMCLASS"), nullptr);
  EXPECT_STREQ(std::getenv("SDL_VIDEO_X11_WMCLASS"), "KEL3DRenderingWindow");
}

TEST_F(WindowTest, VetoedCloseKeepsThePumpRunningEvenWithTheLastWindowQuit) {
  g_seen.vetoClose = true;
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  // SDL may follow the last window's close with its own quit event.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.closes, 1);
  EXPECT_NE(window_->GetHandle(), nullptr);
}

TEST_F(WindowTest, CloseWithoutVetoEndsTheNextPumpOnce) {
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(PAL::PumpMessages());
  // The window stays until its owner destroys it; the quit was reported
  // once, SDL's companion quit event does not end a second pump.
  EXPECT_NE(window_->GetHandle(), nullptr);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.closes, 1);
}

TEST_F(WindowTest, PostedQuitIsReportedOnceAndBeforeQueuedEvents) {
  window_->SetOnPaint(&OnPaint);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PAL::PostQuit();
  PAL::PostQuit();
  EXPECT_TRUE(PAL::IsQuitPosted());
  EXPECT_FALSE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.paints, 0);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.paints, 1);
}

TEST_F(WindowTest, AltF4AndF10AreSwallowed) {
  PushKey(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
  PushKey(SDL_KEYUP, SDLK_F4, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDLK_F10, KMOD_NONE);
  PushKey(SDL_KEYUP, SDLK_F10, KMOD_NONE);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.closes, 0);
  EXPECT_FALSE(PAL::IsQuitPosted());
  EXPECT_NE(window_->GetHandle(), nullptr);
}

TEST_F(WindowTest, ShapeRequestsFollowTheirVetoesAndFlags) {
  window_->SetOnMinimizeRequest(&OnMinimizeRequest);
  window_->SetOnMinimized(&OnMinimized);
  window_->SetOnMaximized(&OnMaximized);
  window_->SetOnRestored(&OnRestored);

  g_seen.vetoMinimize = true;
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.minimized, 0);

  g_seen.vetoMinimize = false;
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.minimized, 1);
  EXPECT_EQ(g_seen.restored, 1);

  // Without a maximize box a maximize is undone, never announced.
  window_->SetMaximizeBox(false);
  PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.maximized, 0);
  window_->SetMaximizeBox(true);
  PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.maximized, 1);
}

TEST_F(WindowTest, ShowPaintAndActivationReachTheirCallbacks) {
  window_->SetOnShow(&OnShow);
  window_->SetOnPaint(&OnPaint);
  window_->SetOnActivate(&OnActivate);
  PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
  EXPECT_TRUE(PAL::PumpMessages());
  EXPECT_EQ(g_seen.shown, 1);
  EXPECT_EQ(g_seen.hidden, 1);
  EXPECT_EQ(g_seen.paints, 1);
  EXPECT_EQ(g_seen.activated, 1);
  EXPECT_EQ(g_seen.deactivated, 1);
}

TEST_F(WindowTest, StyleChangesKeepTheClientSize) {
  window_->SetClientSize(640, 480);
  int32_t w = 0, h = 0;
  window_->SetBorder(false);
  window_->GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_FALSE(window_->HasBorder());
  window_->SetResizable(false);
  window_->SetBorder(true);
  window_->GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(window_->HasBorder());
  EXPECT_FALSE(window_->IsResizable());
}

TEST_F(WindowTest, PositionTitleIconAndVisibility) {
  window_->MoveTo(10, 20);
  int32_t x = 0, y = 0;
  window_->GetPosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);

  window_->SetTitle("Zorvane");
  EXPECT_STREQ(window_->GetTitle(), "Zorvane");
  EXPECT_STREQ(SDL_GetWindowTitle(window_->GetHandle()), "Zorvane");

  window_->SetIcon("no such icon.ico");  // leaves the window without an icon
  EXPECT_STREQ(window_->GetIconFile(), "no such icon.ico");

  window_->SetVisible(true);
  EXPECT_TRUE(window_->IsVisible());
  EXPECT_NE(SDL_GetWindowFlags(window_->GetHandle()) & SDL_WINDOW_SHOWN, 0u);
}

// An icon file: a directory with an entry per picture, then the pictures
// in order. `pastEnd` points the first entry past the end of the file.
std::vector<uint8_t> IconFile(uint8_t type, const std::vector<std::vector<uint8_t>>& pictures,
                              bool pastEnd = false) {
  const size_t count = pictures.size();
  std::vector<uint8_t> out = {0, 0, type, 0, static_cast<uint8_t>(count), 0};
  uint32_t offset = static_cast<uint32_t>(6 + 16 * count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t at = pastEnd && i == 0 ? 1u << 20 : offset;
    const uint8_t entry[16] = {32, 32, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, static_cast<uint8_t>(at),
                               static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16),
                               static_cast<uint8_t>(at >> 24)};
    out.insert(out.end(), entry, entry + 16);
    offset += static_cast<uint32_t>(pictures[i].size());
  }
  for (const auto& picture : pictures) out.insert(out.end(), picture.begin(), picture.end());
  return out;
}

// The 40-byte picture header of an icon entry (the height counts the
// picture and its mask), then a little of its pixels.
std::vector<uint8_t> IconPicture(int32_t width, int32_t doubledHeight) {
  std::vector<uint8_t> out(40 + 64, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 40);
  put(4, static_cast<uint32_t>(width));
  put(8, static_cast<uint32_t>(doubledHeight));
  out[12] = 1;
  out[14] = 32;
  return out;
}

// A PNG signature and header declaring the size, nothing after it.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {width, height}) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  out.insert(out.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return out;
}

// The icon goes through the same size check as every picture before a
// decoder allocates for it; a file that is refused is named on stderr with
// the reason, and a good one says nothing.
TEST_F(WindowTest, IconFilesPassThePictureSizeCheckBeforeDecoding) {
  ImageFiles::TempDir dir("zv_icons_");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: `path` as it stands
    std::string path;
    const char* said;  // null for an icon that loads
  };
  const std::vector<uint8_t> huge = IconPicture(100000, 200000);
  const Case cases[] = {
      {"the game's icon", {}, PAL::ResourcePath("GameIcon", "GameIcon.ico"), nullptr},
      {"a PNG picture", {}, PAL::ResourcePath("Cursors", "Arrow.png"), nullptr},
      {"an icon declaring 100000 x 100000", IconFile(1, {huge}), "huge.ico", "(100000 x 100000) is beyond"},
      {"a cursor declaring 20000 high", IconFile(2, {IconPicture(16, 40000)}), "tall.cur", "beyond the decoder"},
      {"the most negative width", IconFile(1, {IconPicture(INT32_MIN, 64)}), "negative.ico", "beyond the decoder"},
      {"a PNG entry 70000 wide", IconFile(1, {PngHeader(70000, 16)}), "png.ico", "(70000 x 16) is beyond"},
      {"a small picture, then a huge one", IconFile(1, {IconPicture(16, 32), huge}), "second.ico", "picture 2"},
      {"an entry past the end", IconFile(1, {IconPicture(16, 32)}, true), "short.ico", "cut short"},
      {"no entries", IconFile(1, {}), "empty.ico", "lists no picture"},
      {"a PNG declaring 20000 x 20000", PngHeader(20000, 20000), "big.png", "beyond the decoder's limits"},
      {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "gif.ico", "not a PNG, BMP or JPG"},
      {"no such file", {}, "", "No such file"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    if (!c.bytes.empty()) {
      path = dir.File(c.path);
      ImageFiles::WriteBytes(path, c.bytes);
    } else if (path.empty()) {
      path = dir.File("absent.ico");
    }
    testing::internal::CaptureStderr();
    window_->SetIcon(path.c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(window_->GetIconFile(), path.c_str()) << c.what;
    if (!c.said) {
      EXPECT_EQ(said, "") << c.what;
      continue;
    }
    EXPECT_NE(said.find(path), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
  }
}

TEST(WindowLifetime, DestroyCallsBackAndReleasesTheVideoSubsystem) {
  g_seen = Seen();
  int before = PAL::VideoUserCount();
  {
    PAL::Window window(320, 200);
    window.SetOnDestroy(&OnDestroy);
    EXPECT_EQ(PAL::VideoUserCount(), before + 1);
    window.SetPixelFormat(3);
    window.Destory();
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_EQ(window.GetPixelFormat(), 0);
    window.Destory();  // a second time finds no window
  }
  EXPECT_EQ(g_seen.destroyed, 1);
  EXPECT_EQ(PAL::VideoUserCount(), before);
}

TEST(WindowLifetime, DestroyFirstReleasesAContextCurrentOnTheWindow) {
  PAL::Window window(320, 200);
  ASSERT_NE(window.GetHandle(), nullptr);
  SDL_GLContext context = SDL_GL_CreateContext(window.GetHandle());
  ASSERT_NE(context, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(window.GetHandle(), context), 0);
  window.Destory();  // a failure here would end the process
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
  SDL_GL_DeleteContext(context);
}

}  // namespace
