// Level_Select_Class: The level select ("LevelSelect"): the four modes, the five levels and the best
// result of the current choice.
//
// Until its screen logic lands the level shows its content and waits.
#pragma once

#include "framework/Tandrel_Level.h"

class Level_Select_Class : public Tandrel::Level {
 public:
  Level_Select_Class();
  ~Level_Select_Class() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "Level_Select_Class"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
};
