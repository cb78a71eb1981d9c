// Checks of the clock and the stopwatch, shared by the core tests and the
// frame-loop tests (both executables run them on their own).
#pragma once
#include <gtest/gtest.h>

#include "core/Core_Time.h"

namespace ClockChecks {

// A timer from idle through a start, a second start (the first start time
// is kept), repeated reads and a reset; it runs at least `waitMs` between
// the two starts.
inline void TimerLifecycle(double waitMs) {
  Core::Timer t;
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetElapsed(), 0.0);

  t.Start();
  EXPECT_TRUE(t.IsRunning());
  const double before = Core::GetTime();
  while (Core::GetTime() - before < waitMs) {
  }
  const double first = t.GetElapsed();
  EXPECT_GE(first, waitMs);
  t.Start();  // running: the first start time is kept
  EXPECT_GE(t.GetElapsed(), first);
  const double a = t.GetElapsed();
  const double b = t.GetElapsed();
  EXPECT_GE(b, a);

  t.Reset();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetElapsed(), 0.0);
}

inline void ClockIsMonotonic() {
  double last = Core::GetTime();
  for (int i = 0; i < 1000; ++i) {
    const double now = Core::GetTime();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace ClockChecks
