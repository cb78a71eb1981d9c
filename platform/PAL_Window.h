// The engine's window: one OpenGL-capable top-level window of the class
// "KEL3DRenderingWindow", with style flags, thirteen event callbacks (some
// with a veto) and a pixel-format slot for the renderer.
//
// Port contract (SDL2 here):
// - Construction centres the client area in the display's usable area when
//   it fits strictly inside it, else puts it at (0, 0); the window starts
//   hidden, resizable, with border and caption.
// - Client sizes are what the caller asks for: toggling the border keeps
//   the client size. Positions given to MoveTo/GetPosition are those of the
//   outer top-left corner (frame included).
// - Callbacks run from PAL::PumpMessages on the main thread (see
//   PAL_MessagePump.h for which event calls which).
// - The window system's own limits apply: there is no separate minimize or
//   maximize button to remove, so those flags act on what the window
//   accepts (a maximize while the maximize box is off is undone).
// - The picture: the game draws a picture of a fixed size. Normally the
//   client area has that size and the two are one. In full screen on a
//   display that kept a size of its own, the window covers the screen and
//   the picture is shown scaled to fit, aspect kept, centred, with bars;
//   SetPictureSize names the picture's size for that time, and everything
//   that maps between the window and the game (the renderer's output, the
//   mouse) goes through FitPicture, so they cannot disagree.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_WindowEvent;

namespace PAL {

// A rectangle of a window's client area, top-left origin, in pixels.
struct PictureRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const PictureRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Where a picture of pictureW x pictureH goes in an area of areaW x areaH:
// scaled until it meets the area's height or width (whichever comes
// first), aspect kept, centred (integer halves, the odd pixel to the right
// and bottom). A picture or area without size fills the area.
PictureRect FitPicture(int32_t pictureW, int32_t pictureH, int32_t areaW, int32_t areaH);

// What the renderer and the mouse get to address the window natively.
using WindowHandle = SDL_Window*;

class Window {
 public:
  using VetoCallback = void (*)(Window* window, bool* veto);
  using EventCallback = void (*)(Window* window);
  using SizeCallback = void (*)(Window* window, int32_t clientWidth, int32_t clientHeight);
  using FlagCallback = void (*)(Window* window, bool flag);

  Window(int32_t clientWidth, int32_t clientHeight);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void SetTitle(const char* text);
  const char* GetTitle() const { return title_.c_str(); }
  // Loads an icon (.ico or .cur) file or a picture the image decoder reads.
  // Every picture an icon file lists passes the decoder's size check first.
  // A file that cannot be loaded leaves the window without an icon and is
  // named on stderr.
  void SetIcon(const char* fileName);
  const char* GetIconFile() const { return iconFile_.c_str(); }

  // The format is chosen when the context is made; the number is kept so
  // the renderer can tell a window that already has one.
  void SetPixelFormat(int32_t number) { pixelFormat_ = number; }
  int32_t GetPixelFormat() const { return pixelFormat_; }

  void SetMinimizeBox(bool on);
  void SetMaximizeBox(bool on);
  void SetCaption(bool on);
  void SetBorder(bool on);
  void SetResizable(bool on);
  void UpdateStyle();
  bool HasMinimizeBox() const { return minimizeBox_; }
  bool HasMaximizeBox() const { return maximizeBox_; }
  bool HasCaption() const { return caption_; }
  bool HasBorder() const { return border_; }
  bool IsVisible() const { return visible_; }
  bool IsResizable() const { return resizable_; }

  void SetTopmost(bool on);
  void SetVisible(bool on);
  void SetClientSize(int32_t width, int32_t height);
  void GetClientSize(int32_t* width, int32_t* height) const;
  void MoveTo(int32_t x, int32_t y);
  void GetPosition(int32_t* x, int32_t* y) const;
  // Screen position of the client area's top-left corner, as the window
  // system has it now (on X11 a round trip to the server).
  void GetClientPosition(int32_t* x, int32_t* y) const;

  // The picture shown in the client area (see the note above). (0, 0), the
  // start: the picture is the client area.
  void SetPictureSize(int32_t width, int32_t height);
  // The picture's size: the one set, else the client size.
  void GetPictureSize(int32_t* width, int32_t* height) const;
  // Where the picture lies in the client area.
  PictureRect GetPictureRect() const;
  // A client point (top-left origin) in picture pixels (top-left origin),
  // and back (to the centre of the picture pixel). Points outside the
  // picture map outside it.
  void ClientToPicture(int32_t* x, int32_t* y) const;
  void PictureToClient(int32_t* x, int32_t* y) const;

  // After a switch to full screen: whether the window system carried it
  // out, i.e. the window really covers `width` × `height`. On X11 the
  // switch is only a request to the window manager (without one nothing
  // happens, yet SDL reports success), so this waits up to `timeoutMs` for
  // the server's own geometry, and answers false at once when no manager
  // runs; other window systems switch at once.
  bool ConfirmFullscreen(int32_t width, int32_t height, int32_t timeoutMs) const;
  // After leaving full screen: waits up to `timeoutMs` until the window
  // system shows the client area at (x, y) with width x height, moving it
  // there again when a window manager placed it elsewhere. False when it
  // never got there.
  bool ConfirmWindowed(int32_t x, int32_t y, int32_t width, int32_t height, int32_t timeoutMs);

  WindowHandle GetHandle() const { return handle_; }
  // The engine window behind a native handle, or null.
  static Window* FromHandle(WindowHandle handle);

  void SetOnMinimizeRequest(VetoCallback f) { onMinimizeRequest_ = f; }
  void SetOnMaximizeRequest(VetoCallback f) { onMaximizeRequest_ = f; }
  void SetOnRestoreRequest(VetoCallback f) { onRestoreRequest_ = f; }
  void SetOnMinimized(EventCallback f) { onMinimized_ = f; }
  void SetOnMaximized(EventCallback f) { onMaximized_ = f; }
  void SetOnRestored(EventCallback f) { onRestored_ = f; }
  void SetOnSizing(SizeCallback f) { onSizing_ = f; }
  void SetOnShow(FlagCallback f) { onShow_ = f; }
  void SetOnPaint(EventCallback f) { onPaint_ = f; }
  void SetOnClose(VetoCallback f) { onClose_ = f; }
  void SetOnCreate(EventCallback f) { onCreate_ = f; }
  void SetOnDestroy(EventCallback f) { onDestroy_ = f; }
  void SetOnActivate(FlagCallback f) { onActivate_ = f; }

  // Releases the native window (the name is the one error reports carry).
  void Destory();

  // Applies one native window event; called by PAL::PumpMessages. A close
  // that nobody vetoes posts the quit message.
  void HandleEvent(const SDL_WindowEvent& event);

 private:
  enum class Shape { kNormal, kMinimized, kMaximized };
  bool AskVeto(VetoCallback f);

  WindowHandle handle_ = nullptr;
  std::string title_;
  std::string iconFile_;
  bool minimizeBox_ = true;
  bool maximizeBox_ = true;
  bool caption_ = true;
  bool border_ = true;
  bool visible_ = false;
  bool resizable_ = true;

  VetoCallback onMinimizeRequest_ = nullptr;
  VetoCallback onMaximizeRequest_ = nullptr;
  VetoCallback onRestoreRequest_ = nullptr;
  EventCallback onMinimized_ = nullptr;
  EventCallback onMaximized_ = nullptr;
  EventCallback onRestored_ = nullptr;
  SizeCallback onSizing_ = nullptr;
  FlagCallback onShow_ = nullptr;
  EventCallback onPaint_ = nullptr;
  VetoCallback onClose_ = nullptr;
  EventCallback onCreate_ = nullptr;
  EventCallback onDestroy_ = nullptr;
  FlagCallback onActivate_ = nullptr;

  int32_t pixelFormat_ = 0;
  int32_t pictureWidth_ = 0;
  int32_t pictureHeight_ = 0;

  // The window system reports a shape change after it happened: a vetoed
  // one is undone, and an event announcing the shape already recorded (the
  // echo of an undo) is not a new request.
  Shape shape_ = Shape::kNormal;
  bool videoStarted_ = false;
};

// Where a client area of w x h goes in an area of areaW x areaH: centred
// (integer halves) when it is strictly smaller both ways, else (0, 0).
void CentreClientArea(int32_t w, int32_t h, int32_t areaW, int32_t areaH, int32_t* left,
                      int32_t* top);

}  // namespace PAL
