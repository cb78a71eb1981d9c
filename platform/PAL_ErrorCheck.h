// Checked system calls: a call whose success the engine insists on is
// preceded by SetErrorContext and followed by ReportWin32Failure.
//
//   PAL::SetErrorContext("DestroyWindow", "PAL::Window::Destory", 675, "PAL_Window");
//   bool ok = ...the call...;
//   if (!ok) PAL::SetLastErrorFromSDL();
//   PAL::ReportWin32Failure(!ok);
//
// Port contract:
// - The "last-error code" is a per-thread slot with a text, set by the
//   checked wrappers: SetLastErrorFromErrno (errno and its strerror text)
//   or SetLastErrorFromSDL (kErrorSDL and SDL's error text). SetErrorContext
//   clears it, so a call that fails without setting it is let through.
// - A reported failure with a non-zero code prints the error text to
//   stderr, shows it in a message box when a person can see one, and ends
//   the process at once with the code folded into 1..255. Nothing after the
//   failed call runs: no destructor, no atexit handler.
#pragma once
#include <cstdint>

namespace PAL {

// Code given to failures that SDL reports (SDL has text, not numbers).
constexpr int32_t kErrorSDL = 1;

// Stores the context; the line is stored plus one (the checked call stands
// on the line after the recording statement). Clears the last-error code.
void SetErrorContext(const char* callName, const char* enclosingFunction, int32_t line,
                     const char* sourceFile);

// Does nothing unless `failed` and the last-error code is non-zero;
// otherwise reports and exits (see above).
void ReportWin32Failure(bool failed);

// The calling thread's last-error slot. `text` may be null (no system text).
void SetLastError(int32_t code, const char* text = nullptr);
int32_t GetLastError();
const char* GetLastErrorText();
void SetLastErrorFromErrno();
void SetLastErrorFromSDL();

// Process exit code for an error code: 1..255 kept as is, others folded
// into 1..255 so that a failure never looks like success (0).
int32_t FoldExitCode(int32_t errorCode);

// The text ReportWin32Failure shows for the current context and the given
// code and system text (at most 511 characters). For tests and logs.
void FormatFailureMessage(char* out, int32_t outSize, int32_t code, const char* systemText);

}  // namespace PAL
