// The abstract application whose operations the frame loop calls.
#pragma once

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
};

}  // namespace Engine
