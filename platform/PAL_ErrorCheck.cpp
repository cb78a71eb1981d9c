#include "platform/PAL_ErrorCheck.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/PAL_MessageBox.h"

namespace PAL {

namespace {

// One process-wide context; the last one recorded wins.
const char* g_callName = "";
const char* g_enclosingFunction = "";
int32_t g_line = 0;
const char* g_sourceFile = "";

// The last-error slot is per thread, as the system's is. The text is a
// fixed buffer: this path runs when things already went wrong and must not
// allocate.
thread_local int32_t t_lastError = 0;
thread_local char t_lastErrorText[256] = "";

const char* OrEmpty(const char* s) { return s ? s : ""; }

}  // namespace

void SetErrorContext(const char* callName, const char* enclosingFunction, int32_t line,
                     const char* sourceFile) {
  g_callName = OrEmpty(callName);
  g_enclosingFunction = OrEmpty(enclosingFunction);
  g_line = line + 1;
  g_sourceFile = OrEmpty(sourceFile);
  SetLastError(0);
}

void SetLastError(int32_t code, const char* text) {
  t_lastError = code;
  std::snprintf(t_lastErrorText, sizeof t_lastErrorText, "%s", OrEmpty(text));
}

int32_t GetLastError() { return t_lastError; }

const char* GetLastErrorText() { return t_lastErrorText; }

void SetLastErrorFromErrno() {
  int code = errno;
  char buf[200];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  SetLastError(code, text);
}

void SetLastErrorFromSDL() {
  const char* text = SDL_GetError();
  SetLastError(kErrorSDL, (text && *text) ? text : "SDL reported a failure");
}

int32_t FoldExitCode(int32_t errorCode) {
  if (errorCode >= 1 && errorCode <= 255) return errorCode;
  uint32_t u = static_cast<uint32_t>(errorCode);
  if (u == 0) return 0;
  return static_cast<int32_t>(1 + (u - 1) % 255);
}

void FormatFailureMessage(char* out, int32_t outSize, int32_t code, const char* systemText) {
  if (!out || outSize <= 0) return;
  // The message is cut at 511 characters whatever the buffer.
  char text[512];
  std::snprintf(text, sizeof text,
                "The \"%s\" function failed with error %d: %s\nEnclosing Function: %s\nFile: %s\nLine: %d",
                g_callName, static_cast<int>(code), OrEmpty(systemText), g_enclosingFunction,
                g_sourceFile, static_cast<int>(g_line));
  std::snprintf(out, static_cast<size_t>(outSize), "%s", text);
}

void ReportWin32Failure(bool failed) {
  if (!failed) return;
  int32_t code = GetLastError();
  if (code == 0) return;

  // System texts may end in a line break; the message wants none inside.
  char systemText[256];
  std::snprintf(systemText, sizeof systemText, "%s",
                *t_lastErrorText ? t_lastErrorText : "Unknown error");
  for (char* p = systemText; *p; ++p)
    if (*p == '\n' || *p == '\r') *p = ' ';

  char text[512];
  FormatFailureMessage(text, sizeof text, code, systemText);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  if (CanShowMessageBoxes()) ShowMessageBox("Error", text, kMessageBoxIconError, kMessageBoxOK);
  std::_Exit(FoldExitCode(code));
}

}  // namespace PAL
