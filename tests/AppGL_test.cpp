// The rendering application over a real OpenGL context (SDL's offscreen
// driver through EGL): construction, the frame-rate lock, the measured
// rate, full screen and closing the window during the frame loop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/Core_Time.h"
#include "engine/Engine_Main.h"
#include "engine/Engine_RenderingApplication.h"
#include "game/Zorvane_MyGame.h"
#include "platform/PAL_MessagePump.h"

namespace {

const Engine::ApplicationSettings kSettings{800, 600, 85, 0, false, true};

class CountingApp : public Engine::RenderingApplication {
 public:
  explicit CountingApp(const Engine::ApplicationSettings& s) : Engine::RenderingApplication(s) {}
  void BeginFrame() override {
    ++begins;
    RenderingApplication::BeginFrame();
  }
  void Update() override {
    // A window-manager close arrives while the first frame runs.
    if (begins == 1 && closeInFirstFrame) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = SDL_GetWindowID(GetWindow()->GetHandle());
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&e);
    }
  }
  void EndFrame() override {
    RenderingApplication::EndFrame();
    ++ends;
  }
  void Shutdown() override { ++shutdowns; }
  void Rest(double milliseconds) override {
    NoteWait();
    ++rests;
    rested += milliseconds;
    RenderingApplication::Rest(milliseconds);
  }
  void Idle() override {
    NoteWait();
    ++idles;
    RenderingApplication::Idle();
  }
  int begins = 0, ends = 0, shutdowns = 0;
  int rests = 0, idles = 0;
  double rested = 0.0;
  double waitStart = 0.0;  // when the frame's first Rest or Idle came
  bool closeInFirstFrame = false;

 private:
  void NoteWait() {
    if (rests == 0 && idles == 0) waitStart = Core::GetTime();
  }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = new ("AppGL_test", __LINE__) CountingApp(kSettings);
    while (!PAL::PumpMessages()) {
    }
  }
  Core::SmartPointer<CountingApp> app_;
};

TEST_F(AppTest, ConstructionShowsTheWindowAndCreatesTheDevices) {
  EXPECT_EQ(Engine::RenderingApplication::GetInstance(), app_.Get());
  EXPECT_EQ(Engine::Application::GetInstance(), app_.Get());
  Engine::RenderingWindow* w = app_->GetWindow();
  ASSERT_NE(w->GetHandle(), nullptr);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_FALSE(w->IsResizable());
  EXPECT_FALSE(w->HasMaximizeBox());
  int32_t cw = 0, ch = 0;
  w->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);

  ASSERT_TRUE(app_->GetMouse());
  EXPECT_EQ(app_->GetMouse()->GetWindow(), w->GetHandle());
  EXPECT_TRUE(app_->GetKeyboard());
  ASSERT_TRUE(app_->GetRenderer());
  EXPECT_EQ(Renderer::GetRenderer(), app_->GetRenderer());
  EXPECT_EQ(app_->GetRenderer()->GetSettings().window, w);
  EXPECT_NE(w->GetPixelFormat(), 0);
  // Stored even where the display cannot synchronise.
  EXPECT_TRUE(app_->GetVSync());
  EXPECT_FALSE(app_->IsFullscreen());

  EXPECT_FALSE(app_->IsFrameLocked());
  EXPECT_EQ(app_->GetFrameRate(), 1000.0);
  EXPECT_EQ(app_->GetFramePeriod(), 1.0);
  EXPECT_EQ(app_->GetActualFrameRate(), 0.0);
}

TEST_F(AppTest, LockedFrameLastsAtLeastThePeriod) {
  app_->SetFrameRate(60.0);
  app_->SetFrameLock(true);
  EXPECT_DOUBLE_EQ(app_->GetFramePeriod(), 1000.0 / 60.0);
  for (int i = 0; i < 3; ++i) {
    double start = Core::GetTime();
    app_->BeginFrame();
    app_->EndFrame();
    EXPECT_GE(Core::GetTime() - start, 1000.0 / 60.0);
    EXPECT_LE(app_->GetActualFrameRate(), 60.0);
    EXPECT_GT(app_->GetActualFrameRate(), 0.0);
  }
}

TEST_F(AppTest, TheLockSleepsThroughItsWaitAndYieldsOnlyAtItsEnd) {
  app_->SetFrameRate(30.0);
  app_->SetFrameLock(true);
  // Three frames whose present left a wait worth the name; on a loaded
  // machine a present may take most of the period, and such a frame shows
  // nothing of the wait.
  int waited = 0;
  for (int i = 0; i < 30 && waited < 3; ++i) {
    app_->rests = app_->idles = 0;
    app_->rested = 0.0;
    const double start = Core::GetTime();
    app_->BeginFrame();
    app_->EndFrame();
    EXPECT_GE(Core::GetTime() - start, 1000.0 / 30.0);
    if (app_->rests == 0 && app_->idles == 0) continue;
    const double wait = start + 1000.0 / 30.0 - app_->waitStart;
    if (wait < 2.0) continue;
    ++waited;
    // Most of the wait is slept; the yields fill only its last quarter
    // millisecond (a loop of nothing but yields made tens of thousands).
    EXPECT_GE(app_->rests, 1);
    EXPECT_GT(app_->rested, wait / 2.0);
    EXPECT_LT(app_->idles, 2000);
  }
  EXPECT_EQ(waited, 3) << "no present left time to wait";
}

TEST_F(AppTest, UnmeasurableFrameKeepsThePreviousRate) {
  app_->BeginFrame();
  app_->EndFrame();
  double measured = app_->GetActualFrameRate();
  ASSERT_GT(measured, 0.0);
  ASSERT_TRUE(std::isfinite(measured));
  // No BeginFrame: the frame measures 0 ms. The lock must not wait for a
  // timer that is not running, and the rate must not become infinite.
  app_->SetFrameLock(true);
  app_->EndFrame();
  EXPECT_EQ(app_->GetActualFrameRate(), measured);
}

TEST_F(AppTest, ClosingTheWindowEndsTheLoopAfterTheCurrentFrame) {
  app_->closeInFirstFrame = true;
  Engine::RunFrameLoop(*app_);
  EXPECT_EQ(app_->begins, 1);
  EXPECT_EQ(app_->ends, 1);
  EXPECT_EQ(app_->shutdowns, 1);
  EXPECT_NE(app_->GetWindow()->GetHandle(), nullptr);
  // The close callback and the window both posted the quit: reported once.
  EXPECT_TRUE(PAL::PumpMessages());
}

TEST_F(AppTest, SetFullscreenTogglesOnlyOnAChange) {
  app_->SetFullscreen(false);  // already windowed: nothing happens
  EXPECT_FALSE(app_->IsFullscreen());
  app_->SetFullscreen(true);
  if (!app_->IsFullscreen()) GTEST_SKIP() << "this display offers no full-screen mode";
  app_->SetFullscreen(true);  // a toggle here would return to windowed
  EXPECT_TRUE(app_->IsFullscreen());
  app_->SetFullscreen(false);
  EXPECT_FALSE(app_->IsFullscreen());
  int32_t cw = 0, ch = 0;
  app_->GetWindow()->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
}

TEST(GameFactory, MakesALockedSixtyHertzGameAt800By600) {
  Core::SmartPointer<Engine::Application> app = CreateApplication("ignored options");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->GetRefCount(), 1);
  auto* game = dynamic_cast<MyGame*>(app.Get());
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(game->IsFrameLocked());
  EXPECT_EQ(game->GetFrameRate(), 60.0);
  EXPECT_FALSE(game->IsFullscreen());
  EXPECT_TRUE(game->GetVSync());
  int32_t cw = 0, ch = 0;
  game->GetWindow()->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
  EXPECT_EQ(game->GetRenderer()->GetSettings().refreshRate, 85);
}

}  // namespace
