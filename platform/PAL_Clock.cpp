#include "platform/PAL_Clock.h"

#include <time.h>

namespace PAL {

double MonotonicMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

bool HighResolutionClockAvailable() {
  timespec ts;
  return clock_gettime(CLOCK_MONOTONIC, &ts) == 0;
}

}  // namespace PAL
