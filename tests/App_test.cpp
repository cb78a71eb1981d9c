// The clock's stopwatch and the frame loop, driven in-process with an
// application that records what the loop calls.
#include <gtest/gtest.h>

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

TEST_F(FrameLoopTest, TheApplicationInstanceLivesWithTheObject) {
  {
    Core::SmartPointer<TraceApp> app(new ("App_test", __LINE__) TraceApp(1));
    EXPECT_EQ(Engine::Application::GetInstance(), app.Get());
  }
  EXPECT_EQ(Engine::Application::GetInstance(), nullptr);
}

}  // namespace
