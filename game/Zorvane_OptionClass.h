// OptionClass: The options screen ("OptionMenu"): effects and music volume, full screen.
//
// Until its screen logic lands the level shows its content and waits.
#pragma once

#include "framework/Tandrel_Level.h"

class OptionClass : public Tandrel::Level {
 public:
  OptionClass();
  ~OptionClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "OptionClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
};
