/*
 * Sets up and owns the OpenGL context through SDL, with SDL behind the wgl-named entry points the
 * renderer calls. Extension functions are looked up through SDL, while the window-system extension
 * queries return a fixed list and swap control maps to SDL's swap interval. A hidden dummy context
 * lets pixel formats be probed; the real RenderingContext is created on the game window and must
 * be made current through MakeCurrent, which also fills the entry points and extension list.
 * PictureMapping converts between a fixed-size picture and a drawable of another size, placing the
 * picture and covering the uncovered sides with bars.
 */
#include "renderer/Renderer_RenderingContext.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_Libraries.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_EntryPoints.h"

namespace Renderer {

bool g_diagnostics = false;
// One global table of extension functions; each successful MakeCurrent and each dummy context
// reloads it, so it follows the context made current last.
ExtensionEntryPoints g_entryPoints;

namespace {

const char kSourceFile[] = "Renderer_RenderingContext";

// What SDL offers of the window-system services the renderer looks for.
const char kWindowSystemExtensions[] =
    "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format "
    "WGL_ARB_multisample WGL_EXT_swap_control";

// Both extension-string queries ignore any argument and report the fixed list, so
// OpenGLExtensions::Fill sees the same names whichever pointer it uses.
const char* GetExtensionsStringARB(void*) { return kWindowSystemExtensions; }
const char* GetExtensionsStringEXT() { return kWindowSystemExtensions; }

// Headless displays refuse synchronisation; the flag is kept regardless.
bool SwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

template <class T>
void Load(T& slot, const char* name) {
  // Stores the address SDL reports under the name, converted to the slot's function-pointer type;
  // a name SDL does not find gives null.
  slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

int GetAttribute(SDL_GLattr attribute) {
  int value = 0;
  // A failed query reads as 0, so ReadCurrentPixelFormat reports a missing attribute as zero bits
  // rather than whatever SDL left in `value`.
  if (SDL_GL_GetAttribute(attribute, &value) != 0) value = 0;
  return value;
}

}  // namespace

// Runs after a context is made current (by the dummy and by MakeCurrent) so the lookups go to that
// context's driver.
void LoadExtensionEntryPoints() {
  ExtensionEntryPoints& e = g_entryPoints;
  Load(e.glActiveTextureARB, "glActiveTextureARB");
  Load(e.glClientActiveTextureARB, "glClientActiveTextureARB");
  Load(e.glSecondaryColorPointer, "glSecondaryColorPointer");
  Load(e.glFogCoordPointer, "glFogCoordPointer");
  Load(e.glSecondaryColorPointerEXT, "glSecondaryColorPointerEXT");
  Load(e.glBindBufferARB, "glBindBufferARB");
  Load(e.glBufferDataARB, "glBufferDataARB");
  Load(e.glBufferSubDataARB, "glBufferSubDataARB");
  Load(e.glDeleteBuffersARB, "glDeleteBuffersARB");
  Load(e.glGenBuffersARB, "glGenBuffersARB");
  Load(e.glMapBufferARB, "glMapBufferARB");
  Load(e.glUnmapBufferARB, "glUnmapBufferARB");
  // Window-system services come from this file, not the driver: extension strings are the fixed
  // list and swap control is SDL's swap interval.
  e.wglGetExtensionsStringEXT = &GetExtensionsStringEXT;
  e.wglGetExtensionsStringARB = &GetExtensionsStringARB;
  e.wglSwapIntervalEXT = &SwapInterval;
  // Left null: SDL chooses the pixel format from the attributes RequestPixelFormat sets instead.
  e.wglChoosePixelFormatARB = nullptr;
  e.wglGetPixelFormatAttribivARB = nullptr;
}

// Equal only when colour, channel, depth, stencil, multisample and swap fields all match, sample
// count included.
bool PixelFormatRecord::SameFormat(const PixelFormatRecord& o) const {
  return colorBits == o.colorBits && redBits == o.redBits && greenBits == o.greenBits &&
         blueBits == o.blueBits && alphaBits == o.alphaBits && depthBits == o.depthBits &&
         stencilBits == o.stencilBits && samples == o.samples && multisample == o.multisample &&
         swapMethod == o.swapMethod;
}

// Splits a blank-separated list into names, clipping each to 255 characters. Consecutive blanks
// give an empty name between them and a leading blank gives one first. Example: "A B " yields "A"
// and "B"; empty or null text yields no names.
void SplitExtensionString(const char* text, std::vector<std::string>& names) {
  names.clear();
  if (!text) return;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == ' ' || *p == '\0') {
      // A trailing blank ends the list without an empty name.
      if (*p == '\0' && p == start) break;
      size_t length = static_cast<size_t>(p - start);
      names.emplace_back(start, length > 255 ? 255 : length);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
}

void RequestPixelFormat(const PixelFormatRecord& request) {
  // Colour bits name the whole pixel; the channels follow from it unless
  // the request names them.
  int channel = request.colorBits >= 24 ? 8 : request.colorBits >= 15 ? 5 : 1;
  // Example: colorBits 16 with no channel sizes asks 5 red, green and blue bits; 32 asks 8 each; 8
  // asks only 1.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, request.redBits ? request.redBits : channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, request.greenBits ? request.greenBits : channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, request.blueBits ? request.blueBits : channel);
  // Alpha, depth and stencil are taken as given, not derived from colorBits, so a 32-bit request
  // asks no alpha unless alphaBits says so.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Samples go out only with multisampling requested; otherwise zero is sent whatever the record
  // holds.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, request.multisample ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, request.multisample ? request.samples : 0);
}

// Reads back what the current context got; colorBits is the sum of red, green and blue only, so an
// 8-8-8-8 format reports 24, not 32.
PixelFormatRecord ReadCurrentPixelFormat() {
  PixelFormatRecord f;
  f.redBits = GetAttribute(SDL_GL_RED_SIZE);
  f.greenBits = GetAttribute(SDL_GL_GREEN_SIZE);
  f.blueBits = GetAttribute(SDL_GL_BLUE_SIZE);
  f.alphaBits = GetAttribute(SDL_GL_ALPHA_SIZE);
  f.colorBits = f.redBits + f.greenBits + f.blueBits;
  f.depthBits = GetAttribute(SDL_GL_DEPTH_SIZE);
  f.stencilBits = GetAttribute(SDL_GL_STENCIL_SIZE);
  f.multisample = GetAttribute(SDL_GL_MULTISAMPLEBUFFERS) != 0;
  f.samples = GetAttribute(SDL_GL_MULTISAMPLESAMPLES);
  // A double-buffered window-system buffer is swapped by exchange.
  f.swapMethod = GetAttribute(SDL_GL_DOUBLEBUFFER) ? 1 : 0;
  return f;
}

// Refills the name list from the ARB query, else the EXT one; with neither pointer loaded, or a
// null string, the list ends empty.
void OpenGLExtensions::Fill() {
  names_.clear();
  const char* text = nullptr;
  if (g_entryPoints.wglGetExtensionsStringARB) {
    PAL::SetErrorContext("wglGetExtensionsStringARB", "Renderer::OpenGLExtensions::Fill", __LINE__,
                         kSourceFile);
    text = g_entryPoints.wglGetExtensionsStringARB(nullptr);
    PAL::ReportWin32Failure(text == nullptr);
  } else if (g_entryPoints.wglGetExtensionsStringEXT) {
    PAL::SetErrorContext("wglGetExtensionsStringEXT", "Renderer::OpenGLExtensions::Fill", __LINE__,
                         kSourceFile);
    text = g_entryPoints.wglGetExtensionsStringEXT();
    PAL::ReportWin32Failure(text == nullptr);
  }
  SplitExtensionString(text, names_);
}

// Whole-name, case-sensitive match, so a name that merely begins another never matches it.
bool OpenGLExtensions::Has(const char* name) const {
  for (const std::string& n : names_) {
    if (n == name) return true;
  }
  return false;
}

// The attributes must be set before the window is created, since SDL applies them when it makes
// the window.
DummyRenderContext::DummyRenderContext(const PixelFormatRecord& request) {
  RequestPixelFormat(request);
  // A request the window system cannot meet leaves no context: the caller
  // sees an invalid dummy (no format) rather than the program ending here.
  window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 100, 100,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window_) return;
  // The probe is not the game's window: whatever looks the class up must
  // find the game alone.
  PAL::ForgetWindowClass(window_);
  context_ = SDL_GL_CreateContext(window_);
  // The destructor checks each handle on its own, so a window made without a context is still
  // destroyed.
  if (!context_) return;
  PAL::SetErrorContext("wglMakeCurrent", "Renderer::DummyRenderContext::DummyRenderContext",
                       __LINE__, kSourceFile);
  // A failure here is reported, but construction goes on and the entry points are loaded anyway.
  bool ok = SDL_GL_MakeCurrent(window_, context_) == 0;
  if (!ok) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(!ok);
  LoadExtensionEntryPoints();
}

// Releases the context before deleting it and destroys the window last, each step guarded to match
// the constructor's early returns.
DummyRenderContext::~DummyRenderContext() {
  if (context_) {
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
}

// Takes the window's pixel format index, or 0 without a window, and creates the context on the
// window's SDL handle; it is not made current here, so MakeCurrent must follow before OpenGL is
// used.
RenderingContext::RenderingContext(PAL::Window* window) : window_(window) {
  pixelFormat_ = window ? window->GetPixelFormat() : 0;
  PAL::SetErrorContext("wglCreateContext", "Renderer::RenderingContext::RenderingContext", __LINE__,
                       kSourceFile);
  SDL_Window* handle = window ? window->GetHandle() : nullptr;
  context_ = handle ? SDL_GL_CreateContext(handle) : nullptr;
  // No renderer can exist without its context.
  if (!context_) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(context_ == nullptr);
  PAL::KeepLoadedLibraries();  // the driver the context loaded
}

// Unbinds the context only when it is current on a window that still has a handle, then deletes it
// in every case.
RenderingContext::~RenderingContext() {
  if (!context_) return;
  if (window_ && window_->GetHandle() && SDL_GL_GetCurrentContext() == context_) {
    PAL::SetErrorContext("wglMakeCurrent", "Renderer::RenderingContext::~RenderingContext",
                         __LINE__, kSourceFile);
    bool ok = SDL_GL_MakeCurrent(window_->GetHandle(), nullptr) == 0;
    if (!ok) PAL::SetLastErrorFromSDL();
    PAL::ReportWin32Failure(!ok);
  }
  SDL_GL_DeleteContext(context_);
}

// A different window moves the context: if it is current on the old window it is first released
// there. A null window reuses the stored one. On success the entry points and extension list are
// reloaded, since both depend on the context.
bool RenderingContext::MakeCurrent(PAL::Window* window) {
  if (!context_) return false;
  if (window) {
    if (window_ && window_ != window && window_->GetHandle() &&
        SDL_GL_GetCurrentContext() == context_) {
      PAL::SetErrorContext("wglMakeCurrent", "Renderer::RenderingContext::MakeCurrent", __LINE__,
                           kSourceFile);
      bool released = SDL_GL_MakeCurrent(window_->GetHandle(), nullptr) == 0;
      if (!released) PAL::SetLastErrorFromSDL();
      PAL::ReportWin32Failure(!released);
    }
    window_ = window;
  }
  // Fails without touching OpenGL when no window or no handle is available; by then window_ has
  // already been switched to the new window.
  if (!window_ || !window_->GetHandle()) return false;
  PAL::SetErrorContext("wglMakeCurrent", "Renderer::RenderingContext::MakeCurrent", __LINE__,
                       kSourceFile);
  bool ok = SDL_GL_MakeCurrent(window_->GetHandle(), context_) == 0;
  if (!ok) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(!ok);
  if (!ok) return false;
  LoadExtensionEntryPoints();
  extensions_.Fill();
  return true;
}

// Reports 0 by 0 without a window or handle; both pointers must be non-null.
void RenderingContext::GetDrawableSize(int32_t* width, int32_t* height) const {
  int w = 0, h = 0;
  if (window_ && window_->GetHandle()) SDL_GL_GetDrawableSize(window_->GetHandle(), &w, &h);
  *width = w;
  *height = h;
}

// ---- Picture mapping ----

namespace {

// Edge v of a picture of `size` pixels, in a span of `span` pixels that
// starts at `origin`: nearest pixel edge, halves rounded up.
int32_t MapEdge(int32_t v, int32_t size, int32_t origin, int32_t span) {
  // Example: edge 3 of a 4-pixel picture in a 10-pixel span from origin 2: 3 x 10 / 4 = 7.5, plus
  // 0.5 floors to 8, giving 10.
  return origin + static_cast<int32_t>(std::floor(static_cast<double>(v) * span / size + 0.5));
}

// Edge v of the picture's place (`size` drawable pixels wide) back in the
// picture's `span` pixels. A picture much wider than a tiny drawable fits
// into a place of no height (or one much taller, of no width): no drawable
// pixel shows it, and every edge maps to the picture's edge 0.
int32_t UnmapEdge(int32_t v, int32_t size, int32_t span) { return size > 0 ? MapEdge(v, size, 0, span) : 0; }

}  // namespace

// Any non-positive size or an exact size match leaves scaled_ false, and every method then passes
// coordinates through unchanged.
PictureMapping::PictureMapping(int32_t pictureW, int32_t pictureH, int32_t drawableW, int32_t drawableH)
    : pictureW_(pictureW), pictureH_(pictureH), drawableW_(drawableW), drawableH_(drawableH) {
  scaled_ = pictureW > 0 && pictureH > 0 && drawableW > 0 && drawableH > 0 &&
            (pictureW != drawableW || pictureH != drawableH);
  if (!scaled_) return;
  // FitPicture counts from the top; OpenGL from the bottom.
  rect_ = PAL::FitPicture(pictureW, pictureH, drawableW, drawableH);
  // Example: a place 100 high, 20 pixels from the top of a 200-high drawable, starts at y = 200 -
  // 20 - 100 = 80 from the bottom.
  rect_.y = drawableH - rect_.y - rect_.height;
}

// The smaller axis ratio of the place to the picture, e.g. a 640x400 place for a 320x200 picture
// gives min(2, 2) = 2; 1 when not scaled.
float PictureMapping::GetScale() const {
  if (!scaled_) return 1.0f;
  return std::min(static_cast<float>(rect_.width) / pictureW_, static_cast<float>(rect_.height) / pictureH_);
}

// Maps both edges and takes differences rather than scaling width and height, so rectangles that
// touch in the picture still touch once mapped, with no gap or overlap.
void PictureMapping::MapRect(const int32_t in[4], int32_t out[4]) const {
  if (!scaled_) {
    std::copy(in, in + 4, out);
    return;
  }
  const int32_t left = MapEdge(in[0], pictureW_, rect_.x, rect_.width);
  const int32_t bottom = MapEdge(in[1], pictureH_, rect_.y, rect_.height);
  out[0] = left;
  out[1] = bottom;
  out[2] = MapEdge(in[0] + in[2], pictureW_, rect_.x, rect_.width) - left;
  out[3] = MapEdge(in[1] + in[3], pictureH_, rect_.y, rect_.height) - bottom;
}

// Inverse of MapRect: positions are shifted into the place first, then scaled back into picture
// pixels; points left of or below the place come out negative.
void PictureMapping::UnmapRect(const int32_t in[4], int32_t out[4]) const {
  if (!scaled_) {
    std::copy(in, in + 4, out);
    return;
  }
  const int32_t left = UnmapEdge(in[0] - rect_.x, rect_.width, pictureW_);
  const int32_t bottom = UnmapEdge(in[1] - rect_.y, rect_.height, pictureH_);
  out[0] = left;
  out[1] = bottom;
  out[2] = UnmapEdge(in[0] + in[2] - rect_.x, rect_.width, pictureW_) - left;
  out[3] = UnmapEdge(in[1] + in[3] - rect_.y, rect_.height, pictureH_) - bottom;
}

// Example: a 320-wide picture in a 640-wide place at x 0: pixel 5 has centre 5.5, giving column
// floor(5.5 x 640 / 320) = 11.
int32_t PictureMapping::SampleColumn(int32_t p) const {
  if (!scaled_) return p;
  // The drawable column under the picture pixel's centre.
  return rect_.x + static_cast<int32_t>(std::floor((p + 0.5) * rect_.width / pictureW_));
}

// Same as SampleColumn on the vertical axis, with rows counted from the bottom as rect_.y is.
int32_t PictureMapping::SampleRow(int32_t p) const {
  if (!scaled_) return p;
  return rect_.y + static_cast<int32_t>(std::floor((p + 0.5) * rect_.height / pictureH_));
}

// Left and right bars span the full height, bottom and top only the place's width, so no corner is
// covered twice. Empty candidates are dropped, so the count is 0 to 4 and `bars` must hold four.
int32_t PictureMapping::GetBars(PAL::PictureRect bars[4]) const {
  if (!scaled_) return 0;
  const PAL::PictureRect candidates[4] = {
      {0, 0, rect_.x, drawableH_},                                                     // left
      {rect_.x + rect_.width, 0, drawableW_ - rect_.x - rect_.width, drawableH_},      // right
      {rect_.x, 0, rect_.width, rect_.y},                                              // bottom
      {rect_.x, rect_.y + rect_.height, rect_.width, drawableH_ - rect_.y - rect_.height}};  // top
  int32_t n = 0;
  for (const PAL::PictureRect& bar : candidates) {
    if (bar.width > 0 && bar.height > 0) bars[n++] = bar;
  }
  return n;
}

}  // namespace Renderer
