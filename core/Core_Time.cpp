#include "core/Core_Time.h"

#include "platform/PAL_Clock.h"

namespace Core {

// The monotonic clock never fails on this platform, so the coarse fallback
// clock of other ports is never chosen and nothing needs undoing.
bool ChooseClock() { return PAL::HighResolutionClockAvailable(); }
void ReleaseClock() {}

double GetTime() { return PAL::MonotonicMilliseconds(); }

void Timer::Start() {
  if (running_) return;
  running_ = true;
  start_ = GetTime();
}

void Timer::Reset() {
  start_ = 0.0;
  running_ = false;
}

double Timer::GetElapsed() const { return running_ ? GetTime() - start_ : 0.0; }

}  // namespace Core
