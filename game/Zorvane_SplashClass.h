// SplashClass: the splash screen ("SplashScreen", the game's starting
// level): three logos, one after the other, each fading in for 0.3 s,
// shown for 1.5 s and fading out for 0.3 s; then the main menu. Escape,
// Space or Return while a logo is shown cuts its showing short.
#pragma once
#include <cstdint>

#include "framework/Tandrel_Level.h"

class SplashClass : public Tandrel::Level {
 public:
  static constexpr float kFadeTime = 0.3f;
  static constexpr float kShowTime = 1.5f;
  static constexpr int32_t kLogoCount = 3;
  // The logos in the order they are shown.
  static const char* const kLogos[kLogoCount];

  SplashClass();
  ~SplashClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "SplashClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;

  // The logo being shown (0..2), or -1 when none is.
  int32_t GetActiveLogo() const;
  bool IsFadingIn() const { return fadingIn_; }
  bool IsFadingOut() const { return fadingOut_; }
  float GetTimer() const { return timer_; }

 private:
  bool fadingIn_ = false;
  bool fadingOut_ = false;
  float timer_ = 0.0f;
  bool thirdActive_ = false;
  bool firstActive_ = false;
  bool secondActive_ = false;
};
