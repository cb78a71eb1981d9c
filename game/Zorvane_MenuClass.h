// MenuClass: The main menu ("MainMenu"): play, how to play, options, credits and exit.
//
// Until its screen logic lands the level shows its content and waits.
#pragma once

#include "framework/Tandrel_Level.h"

class MenuClass : public Tandrel::Level {
 public:
  MenuClass();
  ~MenuClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "MenuClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
};
