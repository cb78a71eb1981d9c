#include "renderer/Renderer_RenderingContext.h"

#include <SDL.h>

#include <cstring>

#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_EntryPoints.h"

namespace Renderer {

bool g_diagnostics = false;
ExtensionEntryPoints g_entryPoints;

namespace {

const char kSourceFile[] = "Renderer_RenderingContext";

// What SDL offers of the window-system services the renderer looks for.
const char kWindowSystemExtensions[] =
    "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format "
    "WGL_ARB_multisample WGL_EXT_swap_control";

const char* GetExtensionsStringARB(void*) { return kWindowSystemExtensions; }
const char* GetExtensionsStringEXT() { return kWindowSystemExtensions; }

// Headless displays refuse synchronisation; the flag is kept regardless.
bool SwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

template <class T>
void Load(T& slot, const char* name) {
  slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

int GetAttribute(SDL_GLattr attribute) {
  int value = 0;
  if (SDL_GL_GetAttribute(attribute, &value) != 0) value = 0;
  return value;
}

}  // namespace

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
  e.wglGetExtensionsStringEXT = &GetExtensionsStringEXT;
  e.wglGetExtensionsStringARB = &GetExtensionsStringARB;
  e.wglSwapIntervalEXT = &SwapInterval;
  e.wglChoosePixelFormatARB = nullptr;
  e.wglGetPixelFormatAttribivARB = nullptr;
}

bool PixelFormatRecord::SameFormat(const PixelFormatRecord& o) const {
  return colorBits == o.colorBits && redBits == o.redBits && greenBits == o.greenBits &&
         blueBits == o.blueBits && alphaBits == o.alphaBits && depthBits == o.depthBits &&
         stencilBits == o.stencilBits && samples == o.samples && multisample == o.multisample &&
         swapMethod == o.swapMethod;
}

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
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, request.redBits ? request.redBits : channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, request.greenBits ? request.greenBits : channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, request.blueBits ? request.blueBits : channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, request.multisample ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, request.multisample ? request.samples : 0);
}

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

bool OpenGLExtensions::Has(const char* name) const {
  for (const std::string& n : names_) {
    if (n == name) return true;
  }
  return false;
}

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
  if (!context_) return;
  PAL::SetErrorContext("wglMakeCurrent", "Renderer::DummyRenderContext::DummyRenderContext",
                       __LINE__, kSourceFile);
  bool ok = SDL_GL_MakeCurrent(window_, context_) == 0;
  if (!ok) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(!ok);
  LoadExtensionEntryPoints();
}

DummyRenderContext::~DummyRenderContext() {
  if (context_) {
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
}

RenderingContext::RenderingContext(PAL::Window* window) : window_(window) {
  pixelFormat_ = window ? window->GetPixelFormat() : 0;
  PAL::SetErrorContext("wglCreateContext", "Renderer::RenderingContext::RenderingContext", __LINE__,
                       kSourceFile);
  SDL_Window* handle = window ? window->GetHandle() : nullptr;
  context_ = handle ? SDL_GL_CreateContext(handle) : nullptr;
  // No renderer can exist without its context.
  if (!context_) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(context_ == nullptr);
}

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

}  // namespace Renderer
