#include "renderer/Internal_OGLRenderer.h"

#include <GL/gl.h>
#include <SDL.h>

#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_Window.h"

namespace Renderer {

namespace {
// The current renderer; the application's reference keeps it alive.
IRenderer* g_current = nullptr;

SDL_Window* NativeWindow(const RendererSettings& s) {
  return s.window ? s.window->GetHandle() : nullptr;
}
}  // namespace

RendererSettings::RendererSettings(int32_t w, int32_t h) : width(w), height(h) {
  SDL_DisplayMode mode{};
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(0, &mode) == 0) {
    refreshRate = mode.refresh_rate;
    colorBits = static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
  }
}

IRenderer::~IRenderer() = default;

Core::SmartPointer<IRenderer> CreateRenderer(const RendererSettings& settings) {
  Core::SmartPointer<IRenderer> r(new ("Internal_OGLRenderer", 77) OGLRenderer(settings));
  g_current = r.Get();
  return r;
}

Core::SmartPointer<IRenderer> GetRenderer() { return Core::SmartPointer<IRenderer>(g_current); }

OGLRenderer::OGLRenderer(const RendererSettings& settings) : settings_(settings) {
  if (settings_.fullscreen && !EnterFullscreenMode()) settings_.fullscreen = false;
  ChoosePixelFormat();
  CreateContext();
  SetVSync(settings_.vsync);
  glViewport(0, 0, settings_.width, settings_.height);
  glDepthRange(0.0, 1.0);
}

OGLRenderer::~OGLRenderer() {
  if (g_current == this) g_current = nullptr;
  if (context_) {
    SDL_GL_MakeCurrent(NativeWindow(settings_), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
  if (settings_.fullscreen && NativeWindow(settings_))
    SDL_SetWindowFullscreen(NativeWindow(settings_), 0);
}

void OGLRenderer::ChoosePixelFormat() {
  // The window was made with the standard format (8-bit channels, 24-bit
  // depth, 8-bit stencil); the context must match it, so only the
  // settings' depth, stencil and samples are asked again here.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, settings_.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, settings_.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, settings_.samples != 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, settings_.samples);
  if (settings_.window) settings_.window->SetPixelFormat(1);
}

void OGLRenderer::CreateContext() {
  SDL_Window* window = NativeWindow(settings_);

  PAL::SetErrorContext("SDL_GL_CreateContext", "Renderer::OGLRenderer::CreateContext", __LINE__,
                       "Internal_OGLRenderer");
  context_ = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context_) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(context_ == nullptr);

  PAL::SetErrorContext("SDL_GL_MakeCurrent", "Renderer::OGLRenderer::CreateContext", __LINE__,
                       "Internal_OGLRenderer");
  bool ok = SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)) == 0;
  if (!ok) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(!ok);
}

void OGLRenderer::Present() {
  if (SDL_Window* window = NativeWindow(settings_)) SDL_GL_SwapWindow(window);
}

void OGLRenderer::SetVSync(bool on) {
  settings_.vsync = on;
  // Many displays (virtual ones among them) cannot synchronise: that is
  // not an error, the frame-rate lock paces the game anyway.
  if (context_) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

bool OGLRenderer::EnterFullscreenMode() {
  SDL_Window* window = NativeWindow(settings_);
  if (!window) return false;
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) display = 0;
  SDL_DisplayMode want{};
  want.w = settings_.width;
  want.h = settings_.height;
  want.refresh_rate = settings_.refreshRate;
  SDL_DisplayMode closest{};
  if (!SDL_GetClosestDisplayMode(display, &want, &closest)) return false;
  if (SDL_SetWindowDisplayMode(window, &closest) != 0) return false;
  return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

void OGLRenderer::ToggleFullscreen() {
  PAL::Window* window = settings_.window;
  if (!window || !window->GetHandle()) {
    SetVSync(settings_.vsync);
    return;
  }
  if (!settings_.fullscreen) {
    int32_t x = 0, y = 0;
    window->GetPosition(&x, &y);
    if (context_) glFinish();
    if (!EnterFullscreenMode()) {
      SetVSync(settings_.vsync);
      return;
    }
    savedX_ = x;
    savedY_ = y;
    window->SetVisible(true);
    window->SetTopmost(true);
    settings_.fullscreen = true;
  } else {
    if (context_) glFinish();
    SDL_SetWindowFullscreen(window->GetHandle(), 0);
    window->SetClientSize(settings_.width, settings_.height);
    window->MoveTo(savedX_, savedY_);
    window->SetVisible(true);
    window->SetTopmost(false);
    settings_.fullscreen = false;
  }
  SetVSync(settings_.vsync);
}

}  // namespace Renderer
