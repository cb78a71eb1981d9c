// The clock's stopwatch and the frame loop, driven in-process with an
// application that records what the loop calls.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "engine/Engine_Application.h"
#include "engine/Engine_Main.h"
#include "platform/PAL_MessagePump.h"
#include "tests/ClockChecks.h"

namespace {

TEST(Timer, StartsKeepsItsFirstStartAndResets) { ClockChecks::TimerLifecycle(5.0); }

TEST(Clock, IsMonotonic) { ClockChecks::ClockIsMonotonic(); }

// Writes B, U, E per frame and S at shutdown; quits during a chosen frame.
class TraceApp : public Engine::Application {
 public:
  explicit TraceApp(int quitInFrame) : quitInFrame_(quitInFrame) {}
  void BeginFrame() override {
    ++frame_;
    trace += 'B';
  }
  void Update() override {
    trace += 'U';
    if (frame_ == quitInFrame_) Quit();
  }
  void EndFrame() override { trace += 'E'; }
  void Shutdown() override { trace += 'S'; }
  std::string trace;

 private:
  int quitInFrame_;
  int frame_ = 0;
};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (!PAL::PumpMessages()) {  // no quit left over from elsewhere
    }
  }
};

TEST_F(FrameLoopTest, QuitQueuedBeforeTheFirstFrameRunsNoFrameButShutsDownOnce) {
  Core::SmartPointer<TraceApp> app(new ("App_test", __LINE__) TraceApp(0));
  app->Quit();
  Engine::RunFrameLoop(*app);
  EXPECT_EQ(app->trace, "S");
}

TEST_F(FrameLoopTest, QuitDuringAFrameFinishesThatFrameThenEnds) {
  Core::SmartPointer<TraceApp> app(new ("App_test", __LINE__) TraceApp(3));
  Engine::RunFrameLoop(*app);
  EXPECT_EQ(app->trace, "BUEBUEBUES");
  EXPECT_TRUE(PAL::PumpMessages());  // the quit was used up by the loop
}

// The program's exit code is the application's as Shutdown leaves it: a
// failure recorded in a frame or at shut-down (results not kept) is not
// lost, and a normal run ends with 0.
TEST_F(FrameLoopTest, TheLoopReturnsTheExitCodeTheApplicationLeft) {
  class FailingApp : public TraceApp {
   public:
    FailingApp(int32_t inFrame, int32_t atShutdown) : TraceApp(2), inFrame_(inFrame), atShutdown_(atShutdown) {}
    void Update() override {
      if (inFrame_ != 0) SetExitCode(inFrame_);
      TraceApp::Update();
    }
    void Shutdown() override {
      if (atShutdown_ != 0) SetExitCode(atShutdown_);
      TraceApp::Shutdown();
    }

   private:
    int32_t inFrame_, atShutdown_;
  };
  struct Case {
    int32_t inFrame, atShutdown, expected;
  } cases[] = {{0, 0, 0}, {3, 0, 3}, {0, 1, 1}};
  for (const Case& c : cases) {
    Core::SmartPointer<FailingApp> app(new ("App_test", __LINE__) FailingApp(c.inFrame, c.atShutdown));
    EXPECT_EQ(Engine::RunFrameLoop(*app), c.expected) << c.inFrame << " " << c.atShutdown;
    EXPECT_EQ(app->trace, "BUEBUES");
  }
}

// Once the program catches them, a termination request (SIGTERM) and a
// terminal's interrupt (SIGINT) are the quit message: raised in a frame,
// that frame finishes and the loop ends through Shutdown; raised before
// the first frame, no frame runs. Each is reported once.
TEST_F(FrameLoopTest, TerminationSignalsEndTheLoopAsAQuit) {
  class SignallingApp : public TraceApp {
   public:
    SignallingApp(int signal, int inFrame) : TraceApp(-1), signal_(signal), inFrame_(inFrame) {}
    void Update() override {
      TraceApp::Update();
      if (++frame_ == inFrame_) raise(signal_);
    }

   private:
    int signal_, inFrame_, frame_ = 0;
  };
  struct Case {
    int signal, inFrame;
    const char* trace;
  } cases[] = {{SIGTERM, 2, "BUEBUES"}, {SIGINT, 1, "BUES"}, {SIGTERM, 0, "S"}};
  for (const Case& c : cases) {
    // Each case's signal is the first: the one after it would kill.
    PAL::CatchQuitSignals();
    Core::SmartPointer<SignallingApp> app(new ("App_test", __LINE__) SignallingApp(c.signal, c.inFrame));
    if (c.inFrame == 0) raise(c.signal);
    EXPECT_EQ(Engine::RunFrameLoop(*app), 0);
    EXPECT_EQ(app->trace, c.trace) << "signal " << c.signal;
    EXPECT_TRUE(PAL::PumpMessages());
  }
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

// The first quit signal asks for the normal quit; the second, of either
// kind, ends the process at once by its default action, so a program that
// never gets back to its loop (a start that hangs) still ends.
TEST(QuitSignalsDeathTest, TheSecondQuitSignalEndsTheProcessAtOnce) {
  struct Case {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGINT, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    EXPECT_EXIT(
        {
          PAL::CatchQuitSignals();
          const uint32_t before = PAL::QuitSignalCount();
          raise(c.first);
          if (!PAL::IsQuitPosted() || PAL::QuitSignalCount() != before + 1) _exit(3);
          raise(c.second);
          _exit(0);  // still running: the second signal was taken as a quit again
        },
        testing::KilledBySignal(c.second), "");
  }
}

TEST_F(FrameLoopTest, TheApplicationInstanceLivesWithTheObject) {
  {
    Core::SmartPointer<TraceApp> app(new ("App_test", __LINE__) TraceApp(1));
    EXPECT_EQ(Engine::Application::GetInstance(), app.Get());
  }
  EXPECT_EQ(Engine::Application::GetInstance(), nullptr);
}

}  // namespace
