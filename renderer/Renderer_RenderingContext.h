// OpenGL contexts: the renderer's context on its window, the temporary
// context that shows what the window system offers before the real window
// has one, pixel-format records, extension lists and the diagnostics
// switch.
//
// Port note (SDL2 here): the window-system layer is SDL's. A pixel format
// is a set of framebuffer attributes given to SDL before a window and its
// context are made; formats cannot be enumerated, so the adapter lists the
// formats contexts actually got, numbered from 1 in the order first seen.
// The window-system extension list names the services the platform layer
// provides under the names the renderer tests for (see
// Renderer_EntryPoints.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_Object.h"
#include "platform/PAL_Window.h"

struct SDL_Window;

namespace Renderer {

// While on, the renderer and the adapter write their text files beside the
// executable. Off at start; nothing in the program turns it on.
extern bool g_diagnostics;

struct PixelFormatRecord {
  int32_t number = 0;  // 1-based; ignored in a request
  int32_t colorBits = 0;
  int32_t redBits = 0;
  int32_t greenBits = 0;
  int32_t blueBits = 0;
  int32_t alphaBits = 0;
  int32_t depthBits = 0;
  int32_t stencilBits = 0;
  int32_t samples = 0;
  bool multisample = false;
  int32_t swapMethod = 0;  // 0 not stated, 1 exchange, 2 copy, 3 undefined

  // Same format, whatever the numbers.
  bool SameFormat(const PixelFormatRecord& o) const;
};

// Cuts `text` at each single blank: every run up to the next blank is one
// name (two blanks in a row give an empty name, a trailing blank none);
// names are cut to 255 characters. Null text gives an empty list.
void SplitExtensionString(const char* text, std::vector<std::string>& names);

// Gives the request to the window system for the windows and contexts made
// next (a window's format is fixed when the window is made).
void RequestPixelFormat(const PixelFormatRecord& request);
// What the current context got; number 0.
PixelFormatRecord ReadCurrentPixelFormat();

// The window-system extension names seen when a context was made current.
class OpenGLExtensions {
 public:
  // Empties the list, then asks the extension-string entry points (the ARB
  // one when loaded, else the EXT one, else the list stays empty).
  void Fill();
  bool Has(const char* name) const;
  const std::vector<std::string>& GetNames() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// A hidden 100 x 100 window with a context made with `request`, current
// while the object lives; the entry points are loaded for it. Afterwards
// no context is current.
class DummyRenderContext {
 public:
  explicit DummyRenderContext(const PixelFormatRecord& request);
  ~DummyRenderContext();
  DummyRenderContext(const DummyRenderContext&) = delete;
  DummyRenderContext& operator=(const DummyRenderContext&) = delete;

  // False when the window system refused the window or the context.
  bool IsValid() const { return context_ != nullptr; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
};

// Where the renderer's picture lands in the window's drawable. The picture
// (the settings' width x height) is the space every viewport, scissor and
// read-back is given in; the drawable is what OpenGL draws into. Normally
// the two are one. In full screen on a screen of another size the picture
// is scaled to fit, aspect kept, centred (PAL::FitPicture, the rule the
// mouse maps by too), and the rest of the drawable is bars. Rectangles
// here count from the bottom left, as OpenGL does.
class PictureMapping {
 public:
  // One to one.
  PictureMapping() = default;
  // Scaled when the two sizes differ.
  PictureMapping(int32_t pictureW, int32_t pictureH, int32_t drawableW, int32_t drawableH);

  bool IsScaled() const { return scaled_; }
  // The picture's place in the drawable.
  const PAL::PictureRect& GetRect() const { return rect_; }
  // Drawable pixels per picture pixel (the smaller of the two ways).
  float GetScale() const;

  // A picture rectangle (x, y, width, height) in drawable pixels. Each
  // edge is mapped on its own, so rectangles that meet in the picture meet
  // in the drawable.
  void MapRect(const int32_t in[4], int32_t out[4]) const;
  // A drawable rectangle back in picture pixels (nearest edges).
  void UnmapRect(const int32_t in[4], int32_t out[4]) const;
  // The drawable pixel that shows picture pixel `p` (column or row).
  int32_t SampleColumn(int32_t p) const;
  int32_t SampleRow(int32_t p) const;
  // The bars around the picture, at most four; returns how many.
  int32_t GetBars(PAL::PictureRect bars[4]) const;

  bool operator==(const PictureMapping& o) const {
    return scaled_ == o.scaled_ && rect_ == o.rect_ && pictureW_ == o.pictureW_ && pictureH_ == o.pictureH_ &&
           drawableW_ == o.drawableW_ && drawableH_ == o.drawableH_;
  }
  bool operator!=(const PictureMapping& o) const { return !(*this == o); }

 private:
  bool scaled_ = false;
  PAL::PictureRect rect_;
  int32_t pictureW_ = 0;
  int32_t pictureH_ = 0;
  int32_t drawableW_ = 0;
  int32_t drawableH_ = 0;
};

// The renderer's OpenGL context on its window.
class RenderingContext : public Core::Object {
 public:
  // A context the window system refuses is a fatal checked failure.
  explicit RenderingContext(PAL::Window* window);
  ~RenderingContext() override;

  // Makes the context current on `window` (adopting it) or, with none, on
  // the present window; then reloads the entry points and the extension
  // names. False when the window system refused.
  bool MakeCurrent(PAL::Window* window);

  const OpenGLExtensions& GetExtensions() const { return extensions_; }
  PAL::Window* GetWindow() const { return window_; }
  // The window's pixel format number when the context was made.
  int32_t GetPixelFormat() const { return pixelFormat_; }
  // The size in pixels of what the context draws into on its window
  // (0 x 0 without one).
  void GetDrawableSize(int32_t* width, int32_t* height) const;

 private:
  OpenGLExtensions extensions_;
  PAL::Window* window_;
  void* context_ = nullptr;
  int32_t pixelFormat_ = 0;
};

}  // namespace Renderer
