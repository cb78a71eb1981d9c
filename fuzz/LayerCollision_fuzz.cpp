// Arbitrary bytes read as a layer's static collision file
// ("Layers Collisions/level<N>_layer<M>.txt") into one layer of a running
// game. Whether the read succeeds or stops at a fault, the layer holds no
// more shapes of each kind than a collision layer has room for, each in
// its slot with its geometry, and a collision frame runs over them.
// The game needs an OpenGL context (SDL's offscreen driver over Mesa), made
// once; each input costs only the read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collision/Collision_Engine.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_LevelFactory.h"
#include "fuzz/FuzzInputFile.h"
#include "math/Math_Circle2D.h"
#include "math/Math_LineSegment2D.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_MessagePump.h"

using ZvFuzz::Check;

namespace {

// The game never switches level here.
class NoLevels : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 1; }
  Tandrel::Level* CreateLevel(uint32_t) override { return nullptr; }
  void ResetLevelData() override {}
  bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }
};

struct Running {
  Core::SmartPointer<NoLevels> factory;
  Core::SmartPointer<Tandrel::Game> game;
  Core::SmartPointer<Tandrel::Layer> layer;
};

Running* g_running = nullptr;

}  // namespace

// Leaks are checked after each input (libFuzzer's own check) and at exit;
// the sanitizer build keeps Mesa's driver loaded, so tests/lsan.supp (which
// run-fuzzers.sh passes) names the blocks it never frees.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZORVANE_HEADLESS", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  // Most inputs are files the layer refuses, each with its line.
  PAL::SetFileReportsQuiet(true);
  g_running = new Running();
  g_running->factory = new ("LayerCollision_fuzz", __LINE__) NoLevels();
  g_running->game = new ("LayerCollision_fuzz", __LINE__)
      Tandrel::Game(g_running->factory.Get(), Engine::ApplicationSettings{800, 600, 85, 0, false, true}, 0);
  while (!PAL::PumpMessages()) {
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string& path = ZvFuzz::WriteInput("level1_layer0.txt", data, size);
  if (path.empty()) return 0;
  // A fresh layer over a fresh collision layer with a grid, as a level's
  // layer has when its file is read.
  Collision2D::CollisionEngine& engine = *g_running->game->GetCollisionEngine();
  g_running->layer.Reset();
  engine.Clear();
  g_running->layer = new ("LayerCollision_fuzz", __LINE__) Tandrel::Layer(0.0f);
  Tandrel::Layer& layer = *g_running->layer;
  layer.SetCollisionProperties(Math::Point2D(-400.0f, -300.0f), 800, 600, 100);
  Collision2D::CollisionLayer* shapes = engine.GetLayer(layer.GetCollisionId());
  Check(shapes != nullptr);

  layer.ReadInformation_StaticCollision(Core::String(path.c_str()));
  const int32_t segments = shapes->GetLineSegmentsNumber() - 1;
  const int32_t circles = shapes->GetCirclesNumber() - 1;
  Check(segments >= 0 && segments <= Tandrel::Layer::kMaxStaticEntries);
  Check(circles >= 0 && circles <= Tandrel::Layer::kMaxStaticEntries);
  for (int32_t slot = 1; slot <= segments; ++slot) {
    const Collision2D::StaticCollisionLineSegment* s = shapes->GetStaticLineSegment(slot);
    Check(s != nullptr && s->GetLineSegment() != nullptr);
  }
  for (int32_t slot = 1; slot <= circles; ++slot) {
    const Collision2D::StaticCollisionCircle* c = shapes->GetStaticCircle(slot);
    Check(c != nullptr && c->GetCircle() != nullptr);
  }
  // A frame of the collision engine over what was read.
  engine.Update(1.0f / 60.0f);
  return 0;
}
