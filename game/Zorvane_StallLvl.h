// StallLvl: the blank pause of about two seconds that follows the switch to
// full screen at game start (the display settles); it then enters the
// splash screen.
#pragma once

#include "framework/Tandrel_Level.h"

class StallLvl : public Tandrel::Level {
 public:
  // Seconds the stall lasts.
  static constexpr float kStallTime = 2.0f;
  // The splash screen's index in the level table.
  static constexpr uint32_t kSplashLevel = 8;

  StallLvl();
  ~StallLvl() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "StallLvl"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;

  float GetTimer() const { return timer_; }

 private:
  float timer_ = 0.0f;
};
