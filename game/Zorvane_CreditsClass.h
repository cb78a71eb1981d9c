// CreditsClass: the credits screen ("CreditsMenu"): a still picture behind
// a white veil that clears in 0.2 s; Escape fades back to white and leaves
// through the loading screen to the main menu.
#pragma once

#include "framework/Tandrel_Level.h"

class CreditsClass : public Tandrel::Level {
 public:
  static constexpr float kFadeTime = 0.2f;

  CreditsClass();
  ~CreditsClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "CreditsClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;

  bool IsFadingIn() const { return fadingIn_; }
  bool IsFadingOut() const { return fadingOut_; }

 private:
  bool fadingIn_ = false;
  bool fadingOut_ = false;
  float timer_ = 0.0f;
};
