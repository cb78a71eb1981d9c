// Reads arbitrary bytes as a physics engine snapshot, the way a saved game
// is read. Besides "never crash, never leak, never hang":
// - a stream that fails leaves every engine-wide value as it was;
// - a snapshot that loads writes bytes that load again and write the same
//   bytes (the first write settles the flags a record may spell freely);
// - an engine that loaded can step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"
#include "tests/PhysicsScenes.h"

namespace {

using Core::SmartPointer;
using Physics2D::PhysicsEngine;
using PhysicsScenes::PhysicsFile;

struct Shared {
  float values[8];
  bool positionPass;

  static Shared Capture() {
    return Shared{{Physics2D::MaximumSimulationStep, Physics2D::Scale, Physics2D::Epsilon, Physics2D::PlusInfinity,
                   Physics2D::SimulationStep, Physics2D::SimulationInverseStep,
                   Physics2D::RigidBody::MaximumAngularVelocity, 0.0f},
                  Physics2D::Joint::PositionPass};
  }
  bool operator==(const Shared& o) const {
    return std::memcmp(values, o.values, sizeof values) == 0 && positionPass == o.positionPass;
  }
};

void Defaults() {
  Physics2D::MaximumSimulationStep = 0.02f;
  Physics2D::Scale = 1.0f;
  Physics2D::Epsilon = 1e-10f;
  Physics2D::SimulationStep = 0.0f;
  Physics2D::SimulationInverseStep = 0.0f;
  Physics2D::RigidBody::MaximumAngularVelocity = 6.2831855f;
  Physics2D::Joint::PositionPass = false;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "PhysicsSnapshot fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Defaults();
  SmartPointer<PhysicsEngine> engine = new ("PhysicsSnapshot_fuzz", __LINE__) PhysicsEngine();
  const Shared before = Shared::Capture();
  PhysicsFile in(data, static_cast<int32_t>(size));
  engine->Load(in);
  if (!in.Good()) {
    Check(Shared::Capture() == before, "a failed load changed the engine-wide values");
    Check(engine->GetRigidBodies().empty() && engine->GetJoints().empty(), "a failed load changed the engine");
    return 0;
  }

  Core::MemoryFile first;
  engine->Save(first);
  Check(first.Good(), "writing a loaded engine failed");
  SmartPointer<PhysicsEngine> again = new ("PhysicsSnapshot_fuzz", __LINE__) PhysicsEngine();
  PhysicsFile reread(first.GetData(), first.GetSize());
  again->Load(reread);
  Check(reread.Good() && reread.GetRemaining() == 0, "a written engine did not load back");
  Core::MemoryFile second;
  again->Save(second);
  Check(second.GetSize() == first.GetSize() &&
            (first.GetSize() == 0 || std::memcmp(second.GetData(), first.GetData(), first.GetSize()) == 0),
        "an engine loaded back wrote different bytes");

  // A few frames with a bounded solver: a snapshot may ask for 100000
  // sweeps, which is slow but sound; fuzzing wants speed.
  engine->SetAccuracy(10);
  for (int frame = 0; frame < 2; ++frame) {
    engine->Update(1.0f / 60.0f);
    engine->PostCollisionUpdate(1.0f / 60.0f);
  }
  return 0;
}
