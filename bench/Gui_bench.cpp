// CPU time per frame of the GUI: the HUD's update of one form full of
// labelled buttons (every control stepped, hit-tested and its skin and text
// prepared and queued), and the same frame drawn through Mesa's software
// OpenGL, reported apart (measured first, on a fresh window: under Mesa a
// frame drawn after a form full of text was replaced costs many times
// more, a driver effect). Goal: a form of 100
// buttons under 1 ms of HUD update per frame.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchSetup.h"
#include "core/Core_Initializer.h"
#include "engine/Engine_BitmapFont.h"
#include "engine/Internal_RenderQueue.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_HUD.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_IRenderer.h"

namespace {

// An 800 × 600 offscreen window with its renderer, a render queue, a font
// cache and the HUD.
struct GuiScene : BenchSetup::OffscreenRenderer {
  GuiScene() : OffscreenRenderer(800, 600) {
    queue = std::make_unique<Engine::RenderQueue>();
    queue->SetRenderer(renderer.Get());
    Engine::FontCache::SetInstance(&fonts);
    hud = std::make_unique<GUI::HUD>();
  }
  ~GuiScene() {
    form.Reset();
    hud.reset();
    Engine::FontCache::SetInstance(nullptr);
    fonts.Clear();
    queue.reset();
  }
  // One form of `count` labelled buttons in rows of ten.
  void Fill(int count) {
    if (form) form->Close();
    hud->Update(0.016f);
    hud->Update(0.016f);
    form = new GUI::Form();
    form->SetControlSize(GUI::Size(780, 580));
    form->SetPosition(10, 10);
    form->SetText("Benchmark");
    for (int i = 0; i < count; ++i) {
      Core::SmartPointer<GUI::Button> b(new GUI::Button());
      b->SetControlSize(GUI::Size(70, 24));
      b->SetPosition(5 + 76.0f * static_cast<float>(i % 10), 5 + 28.0f * static_cast<float>(i / 10));
      b->SetText("Button " + std::to_string(i));
      form->AddControl(b.Get());
    }
    hud->AddForm(form.Get());
  }
  std::unique_ptr<Engine::RenderQueue> queue;
  Engine::FontCache fonts;
  std::unique_ptr<GUI::HUD> hud;
  Core::SmartPointer<GUI::Form> form;
};

GuiScene& Scene() {
  static GuiScene scene;
  return scene;
}

void BM_HudFrameDrawnGL(benchmark::State& state) {
  GuiScene& s = Scene();
  s.Fill(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.hud->Update(0.016f);
    s.hud->Render();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HudFrameDrawnGL)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_HudUpdate(benchmark::State& state) {
  GuiScene& s = Scene();
  s.Fill(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.hud->Update(0.016f);
    s.queue->ClearOverlayObjects();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HudUpdate)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
