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

struct SDL_Window;

namespace PAL {
class Window;
}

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

 private:
  OpenGLExtensions extensions_;
  PAL::Window* window_;
  void* context_ = nullptr;
  int32_t pixelFormat_ = 0;
};

}  // namespace Renderer
