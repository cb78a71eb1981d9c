// CreditsClass: The credits screen ("CreditsMenu"): a static picture, left with Escape.
//
// Until its screen logic lands the level shows its content and waits.
#pragma once

#include "framework/Tandrel_Level.h"

class CreditsClass : public Tandrel::Level {
 public:
  CreditsClass();
  ~CreditsClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "CreditsClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
};
