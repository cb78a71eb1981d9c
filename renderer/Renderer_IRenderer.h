// The renderer interface: the engine's only door to the graphics device.
// One renderer exists, made by the rendering application through
// CreateRenderer and reached everywhere else through GetRenderer.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"

namespace PAL {
class Window;
}

namespace Renderer {

struct RendererSettings {
  int32_t width = 0;        // client size in pixels, also the full-screen mode
  int32_t height = 0;
  int32_t refreshRate = 0;  // Hz asked of the full-screen mode
  int32_t samples = 0;      // multisample count; 0 = none
  int32_t colorBits = 32;
  int32_t depthBits = 24;
  int32_t stencilBits = 8;
  PAL::Window* window = nullptr;  // not owned
  bool fullscreen = false;
  bool vsync = false;

  RendererSettings() = default;
  // Takes the refresh rate and colour depth of the current display mode.
  RendererSettings(int32_t width, int32_t height);
};

class IRenderer : public Core::Object {
 public:
  ~IRenderer() override;

  // Shows the frame drawn so far.
  virtual void Present() = 0;

  // Replaces the stored settings record; nothing else happens.
  virtual void SetSettings(const RendererSettings& settings) = 0;
  virtual RendererSettings GetSettings() const = 0;

  // Switches between windowed and full screen at the settings' size.
  virtual void ToggleFullscreen() = 0;
  // Stores the flag and asks the display for it; a display that cannot
  // synchronise keeps the flag only.
  virtual void SetVSync(bool on) = 0;
  virtual bool GetVSync() const = 0;
};

// Builds the OpenGL renderer on settings.window and makes it current.
Core::SmartPointer<IRenderer> CreateRenderer(const RendererSettings& settings);
// The current renderer (a new reference), or none.
Core::SmartPointer<IRenderer> GetRenderer();

}  // namespace Renderer
