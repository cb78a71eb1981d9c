// CPU time per frame of the render queue for a field of sprites from four
// interleaved textures: filing every item, sorting, and submitting the
// draws. The first two figures stop at the renderer interface (a renderer
// that records nothing, and no current OpenGL renderer for the effects'
// state protocol to reach), so they measure the queue alone; the last one
// draws through Mesa's software OpenGL and is reported apart, drawing
// included. Goal: 10,000 sprites under 2 ms of queue time per frame.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchSetup.h"
#include "core/Core_Initializer.h"
#include "engine/Engine_SceneGraph.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_Texture.h"
#include "tests/RenderScenes.h"

namespace {

// The queue alone: a scene graph over a renderer that does nothing.
struct CpuScene {
  CpuScene() : renderer(new RenderScenes::RecordingRenderer()) {
    renderer->recording = false;
    scene = new Engine::SceneGraph(renderer.Get());
    scene->SetViewportCount(1);
    for (auto& t : textures) t = new RenderScenes::NullTexture();
    for (int i = 0; i < 4; ++i) raw[i] = textures[i].Get();
  }
  Core::SmartPointer<RenderScenes::RecordingRenderer> renderer;
  Core::SmartPointer<Engine::SceneGraph> scene;
  Core::SmartPointer<Renderer::ITexture> textures[4];
  Renderer::ITexture* raw[4];
};

// Per iteration: files state.range(0) sprites, runs `pass` over the queue
// and empties it again.
template <class Pass>
void RunCpuFrames(benchmark::State& state, Pass pass) {
  CpuScene s;
  Engine::RenderQueue& queue = s.scene->GetRenderQueue();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RenderScenes::FillSprites(queue, count, s.raw);
    pass(queue);
    queue.Clear();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_QueueFillAndSort(benchmark::State& state) {
  RunCpuFrames(state, [](Engine::RenderQueue& queue) {
    queue.SortTransparentItems();
    benchmark::DoNotOptimize(queue.GetTransparentItems().data());
  });
}
BENCHMARK(BM_QueueFillAndSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_QueueFillSortSubmit(benchmark::State& state) {
  RunCpuFrames(state, [](Engine::RenderQueue& queue) { queue.Render(); });
}
BENCHMARK(BM_QueueFillSortSubmit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Drawing included: the real renderer on an offscreen 800 × 600 window.
struct GlScene : BenchSetup::OffscreenRenderer {
  GlScene() : OffscreenRenderer(800, 600) {
    scene = new Engine::SceneGraph(renderer.Get());
    scene->SetViewportCount(1);
    // Four distinct names: four placeholder pictures.
    for (int i = 0; i < 4; ++i) {
      textures[i] = Renderer::LoadTexture("bench_missing_" + std::to_string(i) + ".png", true);
      raw[i] = textures[i].Get();
    }
  }
  ~GlScene() {
    for (auto& t : textures) t.Reset();
    scene.Reset();
  }
  Core::SmartPointer<Engine::SceneGraph> scene;
  Core::SmartPointer<Renderer::ITexture> textures[4];
  Renderer::ITexture* raw[4];
};

void BM_QueueFrameDrawnGL(benchmark::State& state) {
  static GlScene s;
  Engine::RenderQueue& queue = s.scene->GetRenderQueue();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RenderScenes::FillSprites(queue, count, s.raw);
    queue.Render();
    queue.Clear();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QueueFrameDrawnGL)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
