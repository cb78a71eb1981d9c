// The abstract application whose operations the frame loop calls.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"

namespace Engine {

class Application : public Core::Object {
 public:
  Application();
  ~Application() override = 0;

  // Called by the frame loop in this order every frame; Shutdown once
  // after the last frame. All do nothing here.
  virtual void BeginFrame();
  virtual void Update();
  virtual void EndFrame();
  virtual void Shutdown();

  // The single application (the last one constructed), or null.
  static Application* GetInstance();

  // Posts the quit message: the frame loop ends at its next pump.
  void Quit();

  // The process's exit code, returned by Engine::Main once the loop and
  // Shutdown are over: 0 for a normal run. A run that could not do its job
  // (a start without its data, results that could not be kept) sets a
  // non-zero code, so that whoever started it learns of the failure.
  void SetExitCode(int32_t code) { exitCode_ = code; }
  int32_t GetExitCode() const { return exitCode_; }

 private:
  int32_t exitCode_ = 0;
};

}  // namespace Engine
