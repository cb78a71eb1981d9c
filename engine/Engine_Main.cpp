#include "engine/Engine_Main.h"

#include <cstdio>

#include "core/Core_Initializer.h"
#include "math/Math_BoundingBox.h"
#include "platform/PAL_MessagePump.h"

namespace Engine {

namespace {

// The math library's scratch list (two bounding boxes used when merging
// boxes) lives exactly as long as Main; the guard releases it also when an
// exception leaves Main.
class MathScratchGuard {
 public:
  MathScratchGuard() { Math::CreateScratchList(); }
  ~MathScratchGuard() { Math::ReleaseScratchList(); }
  MathScratchGuard(const MathScratchGuard&) = delete;
  MathScratchGuard& operator=(const MathScratchGuard&) = delete;
};

}  // namespace

int RunFrameLoop(Application& application) {
  while (PAL::PumpMessages()) {
    application.BeginFrame();
    application.Update();
    application.EndFrame();
  }
  application.Shutdown();
  return application.GetExitCode();
}

int Main(const char* commandLine) {
  // Declaration order is teardown order reversed: the application goes
  // first, then the scratch list, then the Core.
  Core::Initializer core;
  MathScratchGuard scratch;
  Core::SmartPointer<Application> application = CreateApplication(commandLine);
  if (!application) {
    std::fprintf(stderr, "The game could not be created\n");
    return 1;
  }
  const int exitCode = RunFrameLoop(*application);
  application.Reset();
  return exitCode;
}

}  // namespace Engine
