// What several benchmark programs set up alike: an offscreen window with
// its renderer. (The heap is held steady for every program by BenchMain.)
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/Core_Initializer.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_IRenderer.h"

namespace BenchSetup {

// A window of the given size with its renderer, on SDL's offscreen driver
// (Mesa's software OpenGL) when no display is set. Scenes derive from it:
// what they add is released before the renderer, the window and the core.
struct OffscreenRenderer {
  OffscreenRenderer(int32_t width, int32_t height) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    core = std::make_unique<Core::Initializer>();
    adapter = std::make_unique<Renderer::AdapterReference>();
    window = std::make_unique<PAL::Window>(width, height);
    Renderer::RendererSettings settings(width, height);
    settings.window = window.get();
    renderer = Renderer::CreateRenderer(settings);
  }
  ~OffscreenRenderer() { renderer.Reset(); }
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  std::unique_ptr<Core::Initializer> core;
  std::unique_ptr<Renderer::AdapterReference> adapter;
  std::unique_ptr<PAL::Window> window;
  Core::SmartPointer<Renderer::IRenderer> renderer;
};

}  // namespace BenchSetup
