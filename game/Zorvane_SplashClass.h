// SplashClass: The splash screen ("SplashScreen", the starting level): three logos, one
// after the other, then the main menu.
//
// Until its screen logic lands the level shows its content and waits.
#pragma once

#include "framework/Tandrel_Level.h"

class SplashClass : public Tandrel::Level {
 public:
  SplashClass();
  ~SplashClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "SplashClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
};
