// LoadingClass: The loading screen ("LoadingScreen"): shows the loading picture for one
// frame and enters the game's loading target.
//
// Until its screen logic lands the level shows its content and waits.
#pragma once

#include "framework/Tandrel_Level.h"

class LoadingClass : public Tandrel::Level {
 public:
  LoadingClass();
  ~LoadingClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "LoadingClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
};
