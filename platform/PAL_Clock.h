// The platform clock under Core::GetTime.
//
// Port contract:
// - MonotonicMilliseconds never goes backwards and is not moved by changes
//   of the wall-clock time (NTP, the user); it is safe to call from any
//   thread and keeps no state.
// - HighResolutionClockAvailable tells whether that clock can be read at
//   all (a port without one supplies a coarser clock behind the same call).
// - SleepFor gives the processor away for about that long (fractions of a
//   millisecond count), resuming after signals; the system may wake the
//   caller a little late, never early. 0 or less returns at once.
#pragma once

namespace PAL {

// Milliseconds since an arbitrary fixed point, with sub-millisecond detail.
double MonotonicMilliseconds();

// True when the fine monotonic clock answers (checked once by Core start-up).
bool HighResolutionClockAvailable();

void SleepFor(double milliseconds);

}  // namespace PAL
