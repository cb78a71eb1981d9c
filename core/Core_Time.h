// The engine's clock: milliseconds as a double, from a monotonic source.
#pragma once

namespace Core {

// Current time in ms. Monotonic and safe to call from any thread.
double GetTime();

// Picks the clock source; called once by the first Core::Initializer.
// Returns true when the high-resolution clock was chosen.
bool ChooseClock();
// Undoes what ChooseClock set up (the coarse clock's resolution request).
void ReleaseClock();

// A stopwatch. Zero and stopped after construction and after Reset.
class Timer {
 public:
  // Does nothing while running, so the first start time is kept.
  void Start();
  void Reset();
  // Milliseconds since Start while running; 0 otherwise.
  double GetElapsed() const;
  bool IsRunning() const { return running_; }

 private:
  double start_ = 0.0;
  bool running_ = false;
};

}  // namespace Core
