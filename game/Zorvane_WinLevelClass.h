// WinLevelClass: The results screen ("WinLevel"): the run's score, stars and total, the best
// result, and the way on (next level or main menu).
//
// Until its screen logic lands the level shows its content and waits.
#pragma once

#include "framework/Tandrel_Level.h"

class WinLevelClass : public Tandrel::Level {
 public:
  WinLevelClass();
  ~WinLevelClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "WinLevelClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
};
