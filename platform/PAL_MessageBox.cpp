#include "platform/PAL_MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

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
  if (g_hook) return g_hook(caption, text, icon, buttons);
  if (!CanShowMessageBoxes()) return Headless(caption, text, buttons);

  const ButtonSet& set = FindSet(buttons);
  SDL_MessageBoxButtonData data[3];
  for (int32_t i = 0; i < set.count; ++i) {
    data[i].flags = 0;
    data[i].buttonid = set.buttons[i];
    data[i].text = ButtonLabel(set.buttons[i]);
  }
  // Enter picks the first button, as a system box's default button does;
  // Escape picks Cancel when there is one.
  data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  for (int32_t i = 0; i < set.count; ++i)
    if (set.buttons[i] == kMessageBoxCancel) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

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
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) < 0) return Headless(caption, text, buttons);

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
