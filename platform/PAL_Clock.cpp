/*
 * Reads the monotonic system clock as fractional milliseconds and sleeps for a fractional span,
 * resuming with the remaining time whenever a signal interrupts the sleep.
 */
#include "platform/PAL_Clock.h"

#include <errno.h>
#include <time.h>

#include <algorithm>

namespace PAL {

namespace {
double ToMilliseconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}
}  // namespace

double MonotonicMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return ToMilliseconds(t);
}

bool HighResolutionClockAvailable() {
  timespec t{};
  return clock_gettime(CLOCK_MONOTONIC, &t) == 0;
}

void SleepFor(double milliseconds) {
  // Written as a negated test so that NaN also returns at once.
  if (!(milliseconds > 0.0)) return;
  const long long ns = static_cast<long long>(std::min(milliseconds, 1.0e9) * 1.0e6);
  // For example, 2.5 ms becomes 2,500,000 ns: 0 seconds and 2,500,000 nanoseconds.
  timespec req{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  timespec rem{};
  while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
}

}  // namespace PAL
