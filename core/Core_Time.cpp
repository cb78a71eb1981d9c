#include "core/Core_Time.h"

#include "core/Core_System.h"

namespace Core {

// The monotonic clock never fails on this platform, so the coarse fallback
// clock of other ports is never chosen and nothing needs undoing.
bool ChooseClock() {
  const SystemServices* system = GetSystemServices();
  return system && system->fineClock();
}
void ReleaseClock() {}

double GetTime() {
  const SystemServices* system = GetSystemServices();
  return system ? system->milliseconds() : 0.0;
}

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
