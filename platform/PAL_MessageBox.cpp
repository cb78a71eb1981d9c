#include "platform/PAL_MessageBox.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/PAL_Files.h"
#include "platform/PAL_MessagePump.h"

namespace PAL {

namespace {

struct ButtonSet {
  int32_t codes;                 // the set as the caller gives it
  int32_t count;
  MessageBoxResult buttons[3];   // in display order
};

// Recognised sets; everything else (32 included) is OK alone.
const ButtonSet kSets[] = {
    {34, 2, {kMessageBoxOK, kMessageBoxCancel}},
    {66, 2, {kMessageBoxRetry, kMessageBoxCancel}},
    {72, 3, {kMessageBoxAbort, kMessageBoxRetry, kMessageBoxIgnore}},
    {272, 2, {kMessageBoxYes, kMessageBoxNo}},
    {274, 3, {kMessageBoxYes, kMessageBoxNo, kMessageBoxCancel}},
    {134, 3, {kMessageBoxCancel, kMessageBoxTryAgain, kMessageBoxContinue}},
};
const ButtonSet kOkOnly = {32, 1, {kMessageBoxOK}};

const ButtonSet& FindSet(int32_t buttons) {
  for (const ButtonSet& s : kSets)
    if (s.codes == buttons) return s;
  return kOkOnly;
}

const char* ButtonLabel(MessageBoxResult b) {
  switch (b) {
    case kMessageBoxAbort: return "Abort";
    case kMessageBoxCancel: return "Cancel";
    case kMessageBoxContinue: return "Continue";
    case kMessageBoxIgnore: return "Ignore";
    case kMessageBoxNo: return "No";
    case kMessageBoxOK: return "OK";
    case kMessageBoxRetry: return "Retry";
    case kMessageBoxTryAgain: return "Try Again";
    case kMessageBoxYes: return "Yes";
  }
  return "OK";
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool HasDisplay() {
  // An explicit non-windowing SDL driver (offscreen, dummy) means nobody
  // could see a box even when an X server happens to be reachable.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver && std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)
    return false;
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

MessageBoxHook g_hook = nullptr;

MessageBoxResult Headless(const char* caption, const char* text, int32_t buttons) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return DefaultMessageBoxAnswer(buttons);
}

// The box as SDL shows it, in this process; false when it cannot be shown.
bool ShowNative(const char* caption, const char* text, int32_t icon, const ButtonSet& set, int* chosen) {
  SDL_MessageBoxButtonData data[3] = {};
  for (int32_t i = 0; i < set.count; ++i) {
    data[i].flags = 0;
    data[i].buttonid = set.buttons[i];
    data[i].text = ButtonLabel(set.buttons[i]);
  }
  // Enter picks the first button, as a system box's default button does;
  // Escape picks Cancel when there is one, and closes a box of one button
  // as Enter does.
  data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  for (int32_t i = 0; i < set.count; ++i)
    if (set.buttons[i] == kMessageBoxCancel) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  if (set.count == 1) data[0].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

  Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  switch (icon) {
    case kMessageBoxIconInformation:
    case kMessageBoxIconQuestion:  // SDL has no question icon
      flags |= SDL_MESSAGEBOX_INFORMATION;
      break;
    case kMessageBoxIconWarning: flags |= SDL_MESSAGEBOX_WARNING; break;
    case kMessageBoxIconError: flags |= SDL_MESSAGEBOX_ERROR; break;
    default: break;
  }

  SDL_MessageBoxData box{};
  box.flags = flags;
  box.window = nullptr;
  box.title = caption ? caption : "";
  box.message = text ? text : "";
  box.numbuttons = set.count;
  box.buttons = data;
  return SDL_ShowMessageBox(&box, chosen) >= 0;
}

// ---- The box in a process of its own ----
// Design: a box waits for the player inside the window system's event loop
// (SDL's, in a process SDL forks for it), which no signal ends. So the box
// is shown by a process of its own, in a process group of its own: the
// program's executable started anew (a fresh process shares nothing with
// the program's window-system connection), told by its environment to show
// the box before anything else. It writes the answer down a pipe the
// program gave it, as one record that nothing else writes; its exit status
// means nothing, since a process that ends early (a sanitizer's report, a
// loader or a wrapper started in its place) can end with any. The program
// waits for that exit, watching the quit signals meanwhile; a quit signal
// ends the box's whole group and the wait. A box process that ended without
// its record showed no box: a failure, told on stderr as a headless box
// is. A program killed outright (a second quit signal) takes its box
// along: the box's process is told of its parent's death and ends its
// group.

// The environment of a box process. The parent's id guards the rest: the
// variables mean nothing to a process that the program did not start.
const char* const kBoxParent = "ZORVANE_BOX_PARENT";
const char* const kBoxCaption = "ZORVANE_BOX_CAPTION";
const char* const kBoxText = "ZORVANE_BOX_TEXT";
const char* const kBoxIcon = "ZORVANE_BOX_ICON";
const char* const kBoxButtons = "ZORVANE_BOX_BUTTONS";

// The box process's end of the answer pipe.
constexpr int kAnswerFd = STDERR_FILENO + 1;
// The records on the pipe: the answer (a button's code, or -1 for a box
// closed without one), or word that the program could not be started anew.
const char kAnswerRecord[] = "zorvane-box-answer ";
const char kNotStartedRecord[] = "zorvane-box-not-started\n";

void EndOwnGroup(int) { kill(0, SIGKILL); }

// One write of fewer bytes than a pipe takes at once arrives whole. Only
// a system call: it also runs between a fork and the start anew.
void WriteRecord(const char* record, size_t size) {
  while (write(kAnswerFd, record, size) < 0 && errno == EINTR) {
  }
}

// Runs before main in every process of the program, and shows the box
// (then exits) only in a box process.
int RunAsBoxProcess() {
  const char* parent = std::getenv(kBoxParent);
  if (!parent || std::strtol(parent, nullptr, 10) != static_cast<long>(getppid())) return 0;
  struct sigaction orphaned {};
  orphaned.sa_handler = EndOwnGroup;
  sigemptyset(&orphaned.sa_mask);
  sigaction(SIGTERM, &orphaned, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (std::strtol(parent, nullptr, 10) != static_cast<long>(getppid())) _exit(1);
  const char* caption = std::getenv(kBoxCaption);
  const char* text = std::getenv(kBoxText);
  const char* icon = std::getenv(kBoxIcon);
  const char* buttons = std::getenv(kBoxButtons);
  const ButtonSet& set = FindSet(buttons ? static_cast<int32_t>(std::strtol(buttons, nullptr, 10)) : 0);
  int chosen = -1;
  if (!ShowNative(caption, text, icon ? static_cast<int32_t>(std::strtol(icon, nullptr, 10)) : 0, set, &chosen)) {
    _exit(1);  // no record: no box was shown
  }
  const std::string record = kAnswerRecord + std::to_string(chosen) + "\n";
  WriteRecord(record.data(), record.size());
  _exit(0);
}

[[maybe_unused]] const int g_boxProcess = RunAsBoxProcess();

enum class BoxEnd { kAnswered, kFailed, kNotStarted, kQuit };

// What the box process wrote: its answer in `chosen`, as
// SDL_ShowMessageBox gives it; anything else is a failure.
BoxEnd ReadRecord(const std::string& record, int* chosen) {
  if (record == kNotStartedRecord) return BoxEnd::kNotStarted;
  const size_t prefix = sizeof kAnswerRecord - 1;
  if (record.size() < prefix + 2 || record.compare(0, prefix, kAnswerRecord) != 0 || record.back() != '\n') {
    return BoxEnd::kFailed;
  }
  char* end = nullptr;
  const long answer = std::strtol(record.c_str() + prefix, &end, 10);
  if (end != record.c_str() + record.size() - 1 || answer < -1 || answer > kMessageBoxYes) return BoxEnd::kFailed;
  *chosen = static_cast<int>(answer);
  return BoxEnd::kAnswered;
}

// Shows the box from a process of its own and waits for it; `chosen` as
// SDL_ShowMessageBox gives it.
BoxEnd ShowFromABoxProcess(const char* caption, const char* text, int32_t icon, const ButtonSet& set,
                           int* chosen) {
  // Everything the new process needs is made before the fork: between the
  // fork and the start of the program anew only system calls run.
  std::vector<std::string> environment;
  const char* const ours[] = {kBoxParent, kBoxCaption, kBoxText, kBoxIcon, kBoxButtons};
  for (char** variable = environ; variable && *variable; ++variable) {
    bool replaced = false;
    for (const char* name : ours) {
      const size_t length = std::strlen(name);
      replaced = replaced || (std::strncmp(*variable, name, length) == 0 && (*variable)[length] == '=');
    }
    if (!replaced) environment.emplace_back(*variable);
  }
  environment.push_back(std::string(kBoxParent) + "=" + std::to_string(getpid()));
  environment.push_back(std::string(kBoxCaption) + "=" + (caption ? caption : ""));
  environment.push_back(std::string(kBoxText) + "=" + (text ? text : ""));
  environment.push_back(std::string(kBoxIcon) + "=" + std::to_string(icon));
  environment.push_back(std::string(kBoxButtons) + "=" + std::to_string(set.codes));
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  char program[] = "/proc/self/exe";
  std::string name = GetExecutableName();  // what a process listing shows
  char* argv[] = {&name[0], nullptr};

  int answer[2];
  if (pipe2(answer, O_CLOEXEC | O_NONBLOCK) != 0) return BoxEnd::kNotStarted;
  const uint32_t signals = QuitSignalCount();
  const pid_t child = fork();
  if (child < 0) {
    close(answer[0]);
    close(answer[1]);
    return BoxEnd::kNotStarted;
  }
  if (child == 0) {
    setpgid(0, 0);
    // The write end becomes the box process's descriptor 3, blocking, and
    // kept across the start anew; nothing else of the program's is.
    if (answer[1] == kAnswerFd) {
      fcntl(kAnswerFd, F_SETFD, 0);
    } else {
      dup2(answer[1], kAnswerFd);
    }
    fcntl(kAnswerFd, F_SETFL, 0);
    close_range(kAnswerFd + 1, ~0U, 0);
    execve(program, argv, envp.data());
    WriteRecord(kNotStartedRecord, sizeof kNotStartedRecord - 1);
    _exit(1);
  }
  close(answer[1]);
  setpgid(child, child);  // either side may win the race; both ask the same
  std::string record;
  bool ended = false;  // the pipe's far end is closed: nothing more comes
  // Reads what has arrived; a record is a few bytes, and more than that
  // is no record.
  auto readAnswer = [&] {
    char bytes[64];
    ssize_t n = 0;
    while ((n = read(answer[0], bytes, sizeof bytes)) > 0 && record.size() < 256) {
      record.append(bytes, static_cast<size_t>(n));
    }
    ended = ended || n == 0;
  };
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      close(answer[0]);
      return BoxEnd::kFailed;
    }
    if (QuitSignalCount() != signals) {
      kill(-child, SIGKILL);
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
      close(answer[0]);
      return BoxEnd::kQuit;
    }
    // Wakes at once for the answer, else looks again for the exit and the
    // quit signals.
    pollfd ready{ended ? -1 : answer[0], POLLIN, 0};
    poll(&ready, 1, 20);
    if (!ended) readAnswer();
  }
  readAnswer();
  close(answer[0]);
  return ReadRecord(record, chosen);
}

// A separator right after one of these starts a path ("/tmp", "(/home"):
// a line ending there would end in the path's first character alone.
bool IsPathOpening(char c) { return c == ' ' || c == '"' || c == '\'' || c == '('; }

}  // namespace

std::string WrapBoxText(const std::string& text, size_t width) {
  if (width == 0) return text;
  // Characters, not bytes: a UTF-8 name counts each character once and is
  // never cut inside one.
  auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  std::string out;
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    size_t start = lineStart;
    for (;;) {
      // Take up to `width` characters, noting the last place a line may end:
      // at a space (which goes) or after a path separator (which stays).
      size_t at = start, count = 0, cut = std::string::npos, next = 0;
      while (at < lineEnd) {
        if (!isContinuation(text[at])) {
          if (count == width) break;
          ++count;
        }
        if (text[at] == ' ') {
          cut = at;
          next = at + 1;
        } else if (text[at] == '/' && at > start && !IsPathOpening(text[at - 1])) {
          cut = at + 1;
          next = at + 1;
        }
        ++at;
      }
      if (at == lineEnd) {
        out.append(text, start, lineEnd - start);
        break;
      }
      if (text[at] == ' ') {
        cut = at;
        next = at + 1;
      }
      if (cut == std::string::npos || cut <= start) {
        cut = at;  // one word longer than a line: cut where the line is full
        next = at;
      }
      size_t end = cut;
      while (end > start && text[end - 1] == ' ') --end;
      out.append(text, start, end - start);
      out += '\n';
      start = next;
      while (start < lineEnd && text[start] == ' ') ++start;
      if (start == lineEnd) {
        out.pop_back();
        break;
      }
    }
    if (lineEnd == text.size()) break;
    out += '\n';
    lineStart = lineEnd + 1;
  }
  return out;
}

bool CanShowMessageBoxes() {
  if (g_hook) return true;
  if (EnvIs("ZORVANE_HEADLESS", "1")) return false;
  return HasDisplay();
}

void SetMessageBoxHook(MessageBoxHook hook) { g_hook = hook; }

void ShowErrorBox(const char* caption, const char* text) {
  if (CanShowMessageBoxes()) ShowMessageBox(caption, text, kMessageBoxIconError, kMessageBoxOK);
}

MessageBoxResult DefaultMessageBoxAnswer(int32_t buttons) {
  const ButtonSet& set = FindSet(buttons);
  if (set.codes == 66) return kMessageBoxCancel;
  return set.buttons[0];
}

MessageBoxResult ShowMessageBox(const char* caption, const char* text, int32_t icon,
                                int32_t buttons) {
  if (!CanShowMessageBoxes()) return Headless(caption, text, buttons);
  // A box is as wide as its longest line: a long message in one line (a
  // folder's path and a reason) would not fit the screen.
  const std::string lines = WrapBoxText(text ? text : "", kBoxLineWidth);
  if (g_hook) return g_hook(caption, lines.c_str(), icon, buttons);

  const ButtonSet& set = FindSet(buttons);
  int chosen = -1;
  switch (ShowFromABoxProcess(caption, lines.c_str(), icon, set, &chosen)) {
    case BoxEnd::kAnswered: break;
    // No process of its own: the box waits here, as it did.
    case BoxEnd::kNotStarted:
      if (!ShowNative(caption, lines.c_str(), icon, set, &chosen)) return Headless(caption, text, buttons);
      break;
    case BoxEnd::kFailed: return Headless(caption, text, buttons);
    // The player asked to quit: the box's question goes unanswered.
    case BoxEnd::kQuit: return DefaultMessageBoxAnswer(buttons);
  }

  // A box closed without a button (-1) answers OK, as any unknown answer.
  switch (chosen) {
    case kMessageBoxAbort: case kMessageBoxCancel: case kMessageBoxContinue:
    case kMessageBoxIgnore: case kMessageBoxNo: case kMessageBoxRetry:
    case kMessageBoxTryAgain: case kMessageBoxYes:
      return static_cast<MessageBoxResult>(chosen);
    default:
      return kMessageBoxOK;
  }
}

}  // namespace PAL
