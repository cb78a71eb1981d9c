// Clock contract: a monotonic millisecond source, not adjusted by NTP or
// by setting the wall clock, readable from any thread without locking.
#pragma once

namespace PAL {

// Milliseconds since an arbitrary fixed origin, sub-millisecond precision.
double MonotonicMilliseconds();
// True when the monotonic high-resolution source can be read.
bool HighResolutionClockAvailable();

}  // namespace PAL
