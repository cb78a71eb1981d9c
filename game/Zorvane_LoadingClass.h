// LoadingClass: the loading screen ("LoadingScreen"): shows the loading
// picture for one frame and enters the level of the game's loading target,
// whose pictures it sets decoding meanwhile.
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
