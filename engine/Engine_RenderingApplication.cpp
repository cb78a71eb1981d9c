#include "engine/Engine_RenderingApplication.h"

#include "platform/PAL_Clock.h"
#include "platform/PAL_ThreadManager.h"

namespace Engine {

namespace {
RenderingApplication* g_renderingApplication = nullptr;
}

RenderingApplication::RenderingApplication(const ApplicationSettings& s)
    : window_(s.width, s.height) {
  frameTimer_.Reset();
  g_renderingApplication = this;
  FontCache::SetInstance(&fontCache_);

  if (s.fullscreen) {
    window_.SetBorder(false);
    window_.MoveTo(0, 0);
    window_.SetClientSize(s.width, s.height);
    window_.SetTopmost(true);
  }
  window_.SetResizable(false);
  window_.SetMaximizeBox(false);
  window_.SetVisible(true);
  window_.SetOnClose(&RenderingApplication::OnWindowClose);

  mouse_ = Input::CreateMouse();
  mouse_->SetWindow(window_.GetHandle());
  keyboard_ = Input::CreateKeyboard();

  Renderer::RendererSettings rs(s.width, s.height);
  rs.refreshRate = s.refreshRate;
  rs.samples = s.multisampleCount;
  rs.window = &window_;
  rs.fullscreen = s.fullscreen;
  rs.vsync = s.vsync;
  renderer_ = Renderer::CreateRenderer(rs);
}

RenderingApplication::~RenderingApplication() {
  fontCache_.Clear();
  if (FontCache::GetInstance() == &fontCache_) FontCache::SetInstance(nullptr);
  if (g_renderingApplication == this) g_renderingApplication = nullptr;
  // Members go in reverse order from here: renderer, keyboard, mouse,
  // window, adapter handle.
}

RenderingApplication* RenderingApplication::GetInstance() { return g_renderingApplication; }

void RenderingApplication::BeginFrame() { frameTimer_.Start(); }

void RenderingApplication::EndFrame() {
  if (renderer_) renderer_->Present();

  // A locked frame lasts no less than the period. The wait is slept away
  // but for its last moment (as long as the system may wake a sleeper
  // late), which is yielded, so that the period is met to the clock's
  // resolution and an idle loop costs next to nothing. A timer that was
  // never started cannot reach the period, so it does not hold the frame.
  if (frameLock_) {
    while (frameTimer_.IsRunning()) {
      const double left = framePeriod_ - frameTimer_.GetElapsed();
      if (!(left > 0.0)) break;
      if (left > kWakeMargin) {
        Rest(left - kWakeMargin);
      } else {
        Idle();
      }
    }
  }

  // A frame shorter than the clock can measure (0 ms) keeps the previous
  // rate rather than dividing by zero.
  double elapsed = frameTimer_.GetElapsed();
  if (elapsed > 0.0) actualFrameRate_ = 1000.0 / elapsed;
  frameTimer_.Reset();
}

void RenderingApplication::Idle() { PAL::ThreadManager::Sleep(0, nullptr); }

void RenderingApplication::Rest(double milliseconds) { PAL::SleepFor(milliseconds); }

void RenderingApplication::SetFrameRate(double framesPerSecond) {
  frameRate_ = framesPerSecond;
  framePeriod_ = 1000.0 / framesPerSecond;
}

void RenderingApplication::SetVSync(bool on) {
  if (renderer_) renderer_->SetVSync(on);
}

bool RenderingApplication::GetVSync() const { return renderer_ && renderer_->GetVSync(); }

bool RenderingApplication::IsFullscreen() const {
  return renderer_ && renderer_->GetSettings().fullscreen;
}

void RenderingApplication::SetFullscreen(bool on) {
  if (on != IsFullscreen()) ToggleFullscreen();
}

void RenderingApplication::ToggleFullscreen() {
  if (renderer_) renderer_->ToggleFullscreen();
}

void RenderingApplication::OnWindowClose(PAL::Window*, bool*) {
  if (Application* app = Application::GetInstance()) app->Quit();
}

}  // namespace Engine
