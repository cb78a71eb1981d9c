#include "platform/PAL_Window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_Libraries.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Video.h"

namespace PAL {

namespace {
// The window object rides on the native window, as user data would.
const char* const kWindowDataKey = "PAL::Window";

bool ServerGeometry(SDL_Window* handle, PictureRect* area, bool* x11);
}  // namespace

void CentreClientArea(int32_t w, int32_t h, int32_t areaW, int32_t areaH, int32_t* left,
                      int32_t* top) {
  // Strict: a window exactly as wide as the area goes to (0, 0) too.
  if (w < areaW && h < areaH) {
    *left = (areaW - w) / 2;
    *top = (areaH - h) / 2;
  } else {
    *left = 0;
    *top = 0;
  }
}

PictureRect FitPicture(int32_t pictureW, int32_t pictureH, int32_t areaW, int32_t areaH) {
  PictureRect r{0, 0, std::max(areaW, 0), std::max(areaH, 0)};
  if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0) return r;
  // Cross products decide which side meets the area first; the other side
  // is rounded to the nearest pixel, which never exceeds the area.
  if (static_cast<int64_t>(areaW) * pictureH >= static_cast<int64_t>(areaH) * pictureW) {
    r.height = areaH;
    r.width = static_cast<int32_t>((static_cast<int64_t>(pictureW) * areaH + pictureH / 2) / pictureH);
  } else {
    r.width = areaW;
    r.height = static_cast<int32_t>((static_cast<int64_t>(pictureH) * areaW + pictureW / 2) / pictureW);
  }
  r.x = (areaW - r.width) / 2;
  r.y = (areaH - r.height) / 2;
  return r;
}

Window::Window(int32_t clientWidth, int32_t clientHeight) {
  videoStarted_ = InitVideo();
  if (!videoStarted_) return;

  SDL_Rect area{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) area = SDL_Rect{0, 0, 0, 0};
  int32_t left = 0, top = 0;
  CentreClientArea(clientWidth, clientHeight, area.w, area.h, &left, &top);

  // The native visual is fixed when the window is made, so the window asks
  // for the renderer's standard format: 8-bit colour channels, 24-bit
  // depth, 8-bit stencil, double buffered.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  handle_ = SDL_CreateWindow("", area.x + left, area.y + top, clientWidth, clientHeight, flags);
  if (!handle_) {
    std::fprintf(stderr, "Window creation failed: %s\n", SDL_GetError());
    return;
  }
  KeepLoadedLibraries();  // the OpenGL library the window loaded
  SDL_SetWindowData(handle_, kWindowDataKey, this);
  if (onCreate_) onCreate_(this);
  if (visible_) SDL_ShowWindow(handle_);
}

Window::~Window() {
  Destory();
  if (videoStarted_) QuitVideo();
}

void Window::Destory() {
  pixelFormat_ = 0;
  if (!handle_) return;

  // The line numbers below are those the error reports have always shown.
  if (SDL_GL_GetCurrentWindow() == handle_) {
    SetErrorContext("wglMakeCurrent", "PAL::Window::Destory", 669, "PAL_Window");
    bool ok = SDL_GL_MakeCurrent(handle_, nullptr) == 0;
    if (!ok) SetLastErrorFromSDL();
    ReportWin32Failure(!ok);
  }

  if (onDestroy_) onDestroy_(this);
  SDL_SetWindowData(handle_, kWindowDataKey, nullptr);
  SetErrorContext("DestroyWindow", "PAL::Window::Destory", 676, "PAL_Window");
  SDL_DestroyWindow(handle_);  // reports no failure
  ReportWin32Failure(false);
  handle_ = nullptr;
}

Window* Window::FromHandle(WindowHandle handle) {
  if (!handle) return nullptr;
  return static_cast<Window*>(SDL_GetWindowData(handle, kWindowDataKey));
}

void Window::SetTitle(const char* text) {
  title_ = text ? text : "";
  if (handle_) SDL_SetWindowTitle(handle_, title_.c_str());
}

namespace {

uint32_t IconLittle32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The icon decoder allocates from the sizes an icon file's pictures
// declare, as the picture decoders do; so every picture an icon file
// lists gets the same size check as a picture file before any decoding.
// Returns why the file is refused, or an empty string. `isIcon` says
// whether the file (opened by the caller) is an icon (or cursor) file at
// all.
std::string CheckIconFile(std::FILE* f, bool* isIcon, bool* isCursor) {
  *isIcon = false;
  uint8_t head[6] = {};
  const bool icon = std::fread(head, 1, sizeof head, f) == sizeof head && head[0] == 0 && head[1] == 0 &&
                    (head[2] == 1 || head[2] == 2) && head[3] == 0;
  std::string why;
  if (icon) {
    *isIcon = true;
    *isCursor = head[2] == 2;
    const uint32_t count = uint32_t(head[4]) | (uint32_t(head[5]) << 8);
    if (count == 0) why = "an icon file that lists no picture";
    for (uint32_t i = 0; i < count && why.empty(); ++i) {
      uint8_t entry[16], picture[26] = {};
      if (std::fseek(f, static_cast<long>(6 + 16 * i), SEEK_SET) != 0 || std::fread(entry, 1, 16, f) != 16 ||
          std::fseek(f, static_cast<long>(IconLittle32(entry + 12)), SEEK_SET) != 0 ||
          std::fread(picture, 1, sizeof picture, f) != sizeof picture) {
        why = "an icon file cut short";
        break;
      }
      int64_t w = 0, h = 0;
      static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
      if (std::memcmp(picture, kPng, 8) == 0) {
        w = (int64_t(picture[16]) << 24) | (picture[17] << 16) | (picture[18] << 8) | picture[19];
        h = (int64_t(picture[20]) << 24) | (picture[21] << 16) | (picture[22] << 8) | picture[23];
      } else if (IconLittle32(picture) == 12) {
        w = picture[4] | (picture[5] << 8);
        h = (picture[6] | (picture[7] << 8)) / 2;  // the picture, then its mask
      } else {
        w = std::llabs(int64_t(int32_t(IconLittle32(picture + 4))));
        h = std::llabs(int64_t(int32_t(IconLittle32(picture + 8)))) / 2;
      }
      if (!IsImageSizeAllowed(w, h)) {
        why = "its picture " + std::to_string(i + 1) + " (" + std::to_string(w) + " x " + std::to_string(h) +
              ") is beyond the decoder's limits";
      }
    }
  }
  return why;
}

}  // namespace

void Window::SetIcon(const char* fileName) {
  iconFile_ = fileName ? fileName : "";
  if (!handle_ || iconFile_.empty()) return;
  bool isIcon = false, isCursor = false;
  // Opened once, by the one rule for opening files: the file checked is the
  // file decoded.
  FileOpenError unopened;
  std::FILE* file = OpenFileForReading(iconFile_.c_str(), &unopened);
  std::string why = file ? CheckIconFile(file, &isIcon, &isCursor) : unopened.reason;
  SDL_Surface* icon = nullptr;
  DecodedImage picture;
  if (why.empty() && isIcon) {
    SDL_RWops* rw = std::fseek(file, 0, SEEK_SET) == 0 ? SDL_RWFromFP(file, SDL_FALSE) : nullptr;
    // Named, not typed: a typed load still goes by content.
    icon = rw ? (isCursor ? IMG_LoadCUR_RW : IMG_LoadICO_RW)(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!icon) why = std::string("a damaged icon (") + IMG_GetError() + ")";
  }
  if (file) std::fclose(file);
  if (why.empty() && !isIcon) {
    // Any other file is a picture, through the picture decoder's checks.
    if (DecodeImage(iconFile_.c_str(), picture)) {
      icon = SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height, 32,
                                                picture.width * 4, SDL_PIXELFORMAT_RGBA32);
      if (!icon) why = std::string("cannot be converted (") + SDL_GetError() + ")";
    } else {
      why = GetImageError();
    }
  }
  if (!icon) {
    ReportUnloadableFile(iconFile_, why + "; the window has no icon");
    return;
  }
  SDL_SetWindowIcon(handle_, icon);
  SDL_FreeSurface(icon);
}

void Window::SetMinimizeBox(bool on) {
  minimizeBox_ = on;
  UpdateStyle();
}

void Window::SetMaximizeBox(bool on) {
  maximizeBox_ = on;
  UpdateStyle();
}

void Window::SetCaption(bool on) {
  caption_ = on;
  UpdateStyle();
}

void Window::SetBorder(bool on) {
  border_ = on;
  UpdateStyle();
}

void Window::SetResizable(bool on) {
  resizable_ = on;
  UpdateStyle();
}

void Window::UpdateStyle() {
  if (!handle_) return;
  int32_t oldW = 0, oldH = 0;
  GetClientSize(&oldW, &oldH);

  // A frame without caption does not exist here: the caption goes with
  // the border. A sizing frame needs a border.
  SDL_SetWindowBordered(handle_, (border_ && caption_) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(handle_, (border_ && resizable_) ? SDL_TRUE : SDL_FALSE);

  int32_t newW = 0, newH = 0;
  GetClientSize(&newW, &newH);
  if (newW != oldW || newH != oldH) SDL_SetWindowSize(handle_, oldW, oldH);
}

void Window::SetTopmost(bool on) {
  if (handle_) SDL_SetWindowAlwaysOnTop(handle_, on ? SDL_TRUE : SDL_FALSE);
}

void Window::SetVisible(bool on) {
  visible_ = on;
  if (!handle_) return;
  if (on)
    SDL_ShowWindow(handle_);
  else
    SDL_HideWindow(handle_);
}

void Window::SetClientSize(int32_t width, int32_t height) {
  if (handle_) SDL_SetWindowSize(handle_, width, height);
}

void Window::GetClientSize(int32_t* width, int32_t* height) const {
  int w = 0, h = 0;
  if (handle_) SDL_GetWindowSize(handle_, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

namespace {
// Frame thickness; 0 where the window system does not tell.
void FrameSize(SDL_Window* handle, int* left, int* top) {
  int t = 0, l = 0, b = 0, r = 0;
  if (SDL_GetWindowBordersSize(handle, &t, &l, &b, &r) != 0) t = l = 0;
  *left = l;
  *top = t;
}
}  // namespace

void Window::MoveTo(int32_t x, int32_t y) {
  if (!handle_) return;
  int l = 0, t = 0;
  FrameSize(handle_, &l, &t);
  SDL_SetWindowPosition(handle_, x + l, y + t);
}

void Window::GetPosition(int32_t* x, int32_t* y) const {
  int cx = 0, cy = 0, l = 0, t = 0;
  if (handle_) {
    SDL_GetWindowPosition(handle_, &cx, &cy);
    FrameSize(handle_, &l, &t);
  }
  if (x) *x = cx - l;
  if (y) *y = cy - t;
}

void Window::GetClientPosition(int32_t* x, int32_t* y) const {
  int cx = 0, cy = 0;
  // SDL keeps the position it asked for until the window manager's answer
  // comes in: a window just shown may stand a frame's width from it. The
  // X server knows where the window is.
  PictureRect area;
  bool x11 = false;
  if (handle_ && ServerGeometry(handle_, &area, &x11)) {
    cx = area.x;
    cy = area.y;
  } else if (handle_) {
    SDL_GetWindowPosition(handle_, &cx, &cy);
  }
  if (x) *x = cx;
  if (y) *y = cy;
}

void Window::SetPictureSize(int32_t width, int32_t height) {
  const bool none = width <= 0 || height <= 0;
  pictureWidth_ = none ? 0 : width;
  pictureHeight_ = none ? 0 : height;
}

void Window::GetPictureSize(int32_t* width, int32_t* height) const {
  if (pictureWidth_ > 0) {
    *width = pictureWidth_;
    *height = pictureHeight_;
  } else {
    GetClientSize(width, height);
  }
}

PictureRect Window::GetPictureRect() const {
  int32_t w = 0, h = 0;
  GetClientSize(&w, &h);
  if (pictureWidth_ <= 0) return PictureRect{0, 0, w, h};
  return FitPicture(pictureWidth_, pictureHeight_, w, h);
}

void Window::ClientToPicture(int32_t* x, int32_t* y) const {
  if (pictureWidth_ <= 0) return;
  const PictureRect r = GetPictureRect();
  if (r.width <= 0 || r.height <= 0) return;
  // Floor, not truncation: a point left of the picture stays left of it.
  *x = static_cast<int32_t>(std::floor(static_cast<double>(*x - r.x) * pictureWidth_ / r.width));
  *y = static_cast<int32_t>(std::floor(static_cast<double>(*y - r.y) * pictureHeight_ / r.height));
}

void Window::PictureToClient(int32_t* x, int32_t* y) const {
  if (pictureWidth_ <= 0) return;
  const PictureRect r = GetPictureRect();
  *x = r.x + static_cast<int32_t>(std::floor((*x + 0.5) * r.width / pictureWidth_));
  *y = r.y + static_cast<int32_t>(std::floor((*y + 0.5) * r.height / pictureHeight_));
}

bool Window::AskVeto(VetoCallback f) {
  bool veto = false;
  if (f) f(this, &veto);
  return veto;
}

void Window::HandleEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // The window stays; it goes when its owner destroys it.
      if (!AskVeto(onClose_)) PostQuit();
      break;

    case SDL_WINDOWEVENT_MINIMIZED:
      if (shape_ == Shape::kMinimized) break;
      if (!minimizeBox_ || AskVeto(onMinimizeRequest_)) {
        if (handle_) SDL_RestoreWindow(handle_);
        break;
      }
      shape_ = Shape::kMinimized;
      if (onMinimized_) onMinimized_(this);
      break;

    case SDL_WINDOWEVENT_MAXIMIZED:
      if (shape_ == Shape::kMaximized) break;
      if (!maximizeBox_ || AskVeto(onMaximizeRequest_)) {
        if (handle_) SDL_RestoreWindow(handle_);
        break;
      }
      shape_ = Shape::kMaximized;
      if (onMaximized_) onMaximized_(this);
      break;

    case SDL_WINDOWEVENT_RESTORED:
      if (shape_ == Shape::kNormal) break;
      if (AskVeto(onRestoreRequest_)) {
        if (handle_) {
          if (shape_ == Shape::kMinimized)
            SDL_MinimizeWindow(handle_);
          else
            SDL_MaximizeWindow(handle_);
        }
        break;
      }
      shape_ = Shape::kNormal;
      if (onRestored_) onRestored_(this);
      break;

    case SDL_WINDOWEVENT_RESIZED:
      if (onSizing_) onSizing_(this, event.data1, event.data2);
      break;

    case SDL_WINDOWEVENT_SHOWN:
      if (onShow_) onShow_(this, true);
      break;

    case SDL_WINDOWEVENT_HIDDEN:
      if (onShow_) onShow_(this, false);
      break;

    case SDL_WINDOWEVENT_EXPOSED:
      if (onPaint_) onPaint_(this);
      break;

    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (onActivate_) onActivate_(this, true);
      break;

    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (onActivate_) onActivate_(this, false);
      break;

    default:
      break;
  }
}

}  // namespace PAL

// ---- Full-screen confirmation ----

#include <SDL_syswm.h>

namespace PAL {

namespace {

// XGetGeometry and XTranslateCoordinates, taken from the X library SDL
// itself loaded: the answers are the server's own, not SDL's cached copy.
using XGetGeometryFunction = int (*)(void* display, unsigned long drawable, unsigned long* root, int* x, int* y,
                                     unsigned int* width, unsigned int* height, unsigned int* border,
                                     unsigned int* depth);
using XTranslateCoordinatesFunction = int (*)(void* display, unsigned long from, unsigned long to, int x, int y,
                                              int* toX, int* toY, unsigned long* child);

struct XFunctions {
  XGetGeometryFunction getGeometry = nullptr;
  XTranslateCoordinatesFunction translate = nullptr;
};

const XFunctions& LoadXFunctions() {
  static const XFunctions functions = [] {
    XFunctions f;
    if (void* library = SDL_LoadObject("libX11.so.6")) {
      f.getGeometry = reinterpret_cast<XGetGeometryFunction>(SDL_LoadFunction(library, "XGetGeometry"));
      f.translate = reinterpret_cast<XTranslateCoordinatesFunction>(SDL_LoadFunction(library, "XTranslateCoordinates"));
    }
    return f;
  }();
  return functions;
}

// The client area as the X server has it now (a round trip): its size and
// its top-left corner on the screen. False where the window is no X11
// window or the server cannot be asked; `x11` tells which.
bool ServerGeometry(SDL_Window* handle, PictureRect* area, bool* x11) {
  *x11 = false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(handle, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *x11 = true;
  const XFunctions& x = LoadXFunctions();
  if (!x.getGeometry || !x.translate) return false;
  unsigned long root = 0, child = 0;
  int left = 0, top = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (!x.getGeometry(info.info.x11.display, info.info.x11.window, &root, &left, &top, &w, &h, &border, &depth) ||
      !x.translate(info.info.x11.display, info.info.x11.window, root, 0, 0, &left, &top, &child)) {
    return false;
  }
  *area = PictureRect{left, top, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  return true;
}

}  // namespace

bool Window::ConfirmFullscreen(int32_t width, int32_t height, int32_t timeoutMs) const {
  if (!handle_) return false;
  // Without a manager the request is never carried out: no need to wait.
  if (!HasWindowManager(handle_)) return false;
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    PictureRect area;
    bool x11 = false;
    if (!ServerGeometry(handle_, &area, &x11)) {
      if (!x11) return true;  // other window systems switch at once
      if (!LoadXFunctions().getGeometry) return true;  // cannot ask: believe the request
    } else if (area.width >= width && area.height >= height &&
               WindowManagerFullscreenState(handle_) != 0) {
      // Covering the screen is not enough where the window was that large
      // already: the manager's own record must not say otherwise.
      return true;
    }
    if (static_cast<int32_t>(SDL_GetTicks() - start) >= timeoutMs) return false;
    SDL_PumpEvents();
    SDL_Delay(5);
  }
}

bool Window::ConfirmWindowed(int32_t x, int32_t y, int32_t width, int32_t height, int32_t timeoutMs) {
  if (!handle_) return false;
  // A window manager takes a move as a request and places the frame by
  // its own idea of the frame's size, which SDL may not share: the client
  // then lands a border's width off. The error seen after each move is
  // added to the next request, a few times at most, so the client area
  // comes back to exactly where it was.
  constexpr int kMoves = 4;
  constexpr Uint32 kSettleMs = 250;
  int32_t requestX = x, requestY = y;
  int moves = 0;
  Uint32 movedAt = 0;
  PictureRect before;
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    PictureRect area;
    bool x11 = false;
    if (!ServerGeometry(handle_, &area, &x11)) {
      if (x11 && LoadXFunctions().getGeometry) return false;
      SDL_SetWindowPosition(handle_, x, y);  // other window systems move at once
      return true;
    }
    // Until the manager has let go of full screen it may still resize and
    // place the window.
    if (area.width == width && area.height == height && WindowManagerFullscreenState(handle_) != 1) {
      if (area.x == x && area.y == y) return true;
      const Uint32 now = SDL_GetTicks();
      const bool settled = moves == 0 || !(area == before) || now - movedAt >= kSettleMs;
      if (settled && moves < kMoves) {
        if (moves > 0) {
          requestX += x - area.x;
          requestY += y - area.y;
        }
        SDL_SetWindowPosition(handle_, requestX, requestY);
        ++moves;
        movedAt = now;
        before = area;
      }
    }
    if (static_cast<int32_t>(SDL_GetTicks() - start) >= timeoutMs) return false;
    SDL_PumpEvents();
    SDL_Delay(5);
  }
}

}  // namespace PAL
