// Arbitrary bytes read as a collision snapshot. A load either succeeds, and
// then the engine runs a frame and writes a snapshot that reads back the
// same, or it fails and leaves the engine and the library-wide counters as
// they were. Neither path may touch memory it does not own.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"

namespace {

using namespace Collision2D;

std::vector<uint8_t> Snapshot(const CollisionEngine& engine) {
  Core::MemoryFile f;
  engine.Save(f);
  return std::vector<uint8_t>(f.GetData(), f.GetData() + f.GetSize());
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  CollisionEngine engine;  // one layer of its own, which a load appends to
  engine.AddLayer();
  MaximumInterpolationValue = 20;
  const std::vector<uint8_t> before = Snapshot(engine);
  const int32_t interpolation = MaximumInterpolationValue;
  const uint8_t layerCounter = LayerIndexCounter;
  const uint32_t circles = StaticCollisionCircle::GetIdCounter();
  const uint32_t segments = StaticCollisionLineSegment::GetIdCounter();
  const int32_t maps = TileMap::GetIdCounter();

  Core::MemoryFile in(data, static_cast<int32_t>(size));
  if (engine.Load(in)) {
    engine.Update(1.0f / 60.0f);
    const std::vector<uint8_t> written = Snapshot(engine);
    CollisionEngine copy;
    Core::MemoryFile again(written.data(), static_cast<int32_t>(written.size()));
    Check(copy.Load(again));
    Check(Snapshot(copy) == written);
  } else {
    Check(in.IsFailed());
    Check(Snapshot(engine) == before);
    Check(MaximumInterpolationValue == interpolation && LayerIndexCounter == layerCounter &&
          StaticCollisionCircle::GetIdCounter() == circles &&
          StaticCollisionLineSegment::GetIdCounter() == segments && TileMap::GetIdCounter() == maps);
  }
  engine.Clear();
  MaximumInterpolationValue = 20;
  return 0;
}
