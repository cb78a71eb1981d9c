#include "platform/PAL_Clock.h"

#include <time.h>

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

}  // namespace PAL
