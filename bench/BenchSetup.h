// What several benchmark programs set up alike: glibc's allocator held
// steady, and an offscreen window with its renderer.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/Core_Initializer.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_IRenderer.h"

namespace BenchSetup {

// glibc moves its trim and mmap thresholds as a program frees large
// blocks, so a figure would depend on what ran before it (Mesa copies
// client arrays into fresh blocks at every draw). Fixed for the whole run,
// every side pays the same. Call once, before anything is timed.
inline bool FixMallocThresholds() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  return true;
}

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
