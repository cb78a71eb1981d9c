// The OpenGL renderer: one context on the engine window, current on the
// main thread from construction to destruction.
#pragma once
#include <cstdint>

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

class OGLRenderer : public IRenderer {
 public:
  explicit OGLRenderer(const RendererSettings& settings);
  ~OGLRenderer() override;

  void Present() override;
  void SetSettings(const RendererSettings& settings) override { settings_ = settings; }
  RendererSettings GetSettings() const override { return settings_; }
  void ToggleFullscreen() override;
  void SetVSync(bool on) override;
  bool GetVSync() const override { return settings_.vsync; }

 private:
  void ChoosePixelFormat();
  void CreateContext();
  // Switches the display to the closest mode to the settings' size;
  // false when no mode fits (the window then stays as it was).
  bool EnterFullscreenMode();

  RendererSettings settings_;
  void* context_ = nullptr;  // the native OpenGL context
  int32_t savedX_ = 0;       // window position before full screen
  int32_t savedY_ = 0;
};

}  // namespace Renderer
