// What the renderer costs the render queue per item: setting states, the
// technique protocol (save, apply a pass, draw, restore) and a small draw.
// Runs on SDL's offscreen driver (Mesa's software OpenGL) when no display
// is set, so the figures include Mesa's own state handling.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/BenchSetup.h"
#include "core/Core_Initializer.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_AlphaBlendingState.h"
#include "renderer/Renderer_CullingState.h"
#include "renderer/Renderer_DepthBufferState.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_Pass.h"
#include "renderer/Renderer_Technique.h"
#include "renderer/Renderer_TexturingState.h"

namespace {

// One renderer for the whole run, made on first use.
struct Scene : BenchSetup::OffscreenRenderer {
  Scene() : OffscreenRenderer(256, 256) {}
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

// A sprite-like technique: blending, depth, no culling, texture unit 0.
Core::SmartPointer<Renderer::Technique> SpriteTechnique() {
  Core::SmartPointer<Renderer::Pass> pass(new Renderer::Pass());
  Core::SmartPointer<Renderer::AlphaBlendingState> blend(new Renderer::AlphaBlendingState());
  blend->enabled = true;
  pass->AddState(blend.Get());
  Core::SmartPointer<Renderer::DepthBufferState> depth(new Renderer::DepthBufferState());
  depth->writeEnabled = false;
  pass->AddState(depth.Get());
  Core::SmartPointer<Renderer::CullingState> culling(new Renderer::CullingState());
  culling->enabled = false;
  pass->AddState(culling.Get());
  Core::SmartPointer<Renderer::TextureUnit0State> unit(new Renderer::TextureUnit0State());
  unit->enabled = true;
  unit->mode = Renderer::kEnvironmentModulate;
  pass->AddState(unit.Get());
  Core::SmartPointer<Renderer::Technique> technique(new Renderer::Technique());
  technique->AddPass(pass.Get());
  technique->BuildRestoreSet();
  return technique;
}

const float kQuad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};

void BM_SetDepthBuffer(benchmark::State& state) {
  Renderer::IRenderer* r = GetScene().renderer.Get();
  Renderer::DepthBufferState depth;
  for (auto _ : state) {
    depth.testEnabled = !depth.testEnabled;
    r->SetDepthBuffer(depth);
  }
}
BENCHMARK(BM_SetDepthBuffer);

// The state half of an item: save, one pass, restore.
void BM_TechniqueStatesPerItem(benchmark::State& state) {
  Core::SmartPointer<Renderer::Technique> technique = SpriteTechnique();
  Core::SmartPointer<Renderer::Pass> pass = technique->GetPass(0);
  GetScene();
  for (auto _ : state) {
    technique->SaveStates();
    pass->Apply();
    technique->RestoreStates();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TechniqueStatesPerItem);

// Per item of the render queue: save, one pass, one quad, restore.
void BM_TechniqueProtocolPerItem(benchmark::State& state) {
  Renderer::IRenderer* r = GetScene().renderer.Get();
  Core::SmartPointer<Renderer::Technique> technique = SpriteTechnique();
  Core::SmartPointer<Renderer::Pass> pass = technique->GetPass(0);
  r->SetVertexArray(kQuad);
  r->SetPrimitiveType(Renderer::kPrimitiveTriangles);
  for (auto _ : state) {
    technique->SaveStates();
    pass->Apply();
    r->DrawRange(0, 5);
    technique->RestoreStates();
  }
  r->Present();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TechniqueProtocolPerItem);

}  // namespace
