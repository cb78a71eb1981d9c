// Level_Select_Class: the level select ("LevelSelect"). Left and Right (A,
// D) held step through the four modes, one every 0.2 s while the level
// strip slides and the thumbnail turns like a card; Up and Down (W, S)
// pick level 1 to 5 in the two level-file modes (the random modes have
// level 0). The stored best result of the choice shows as five digits and
// three stars. Space or Return plays through the loading screen; Escape
// goes back to the main menu.
//
// Modes: mode % 2 is the platform style (0 rotating, 1 sliding), mode > 1
// the random mode.
#pragma once
#include <cstdint>

#include "framework/Tandrel_Level.h"
#include "math/Math_Vector2D.h"

class Level_Select_Class : public Tandrel::Level {
 public:
  static constexpr int32_t kModes = 4;
  static constexpr int32_t kLevels = 5;
  // Seconds of a mode step, of half the card turn, and of the fades (the
  // veil's opacity changes over 0.2 s of them).
  static constexpr float kSlideTime = 0.2f;
  static constexpr float kTurnTime = 0.1f;
  static constexpr float kFadeTime = 0.5f;
  static constexpr float kVeilTime = 0.2f;
  // Targets of the fade-out.
  enum Target : int32_t { kPlay = 0, kMainMenu = 1 };

  Level_Select_Class();
  ~Level_Select_Class() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "Level_Select_Class"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;

  // Where "LevelStrip" stands in each mode.
  static Math::Point2D StripPosition(int32_t mode);

  int32_t GetMode() const { return mode_; }
  int32_t GetLevel() const { return level_; }
  bool IsSliding() const { return sliding_; }
  bool IsFadingIn() const { return fadingIn_; }
  bool IsFadingOut() const { return fadingOut_; }
  float GetTimer() const { return timer_; }
  int32_t GetTarget() const { return target_; }

 private:
  void Slide(float dt);
  void Step(int32_t direction);
  void ShowLevel();
  // The stored best of the current choice: five digits and three stars.
  void ShowScore();

  int32_t mode_ = 0;
  int32_t level_ = 1;
  bool sliding_ = false;
  float timer_ = 0.0f;
  Math::Vector2D stripFrom_;
  Math::Vector2D stripTo_;
  bool fadingIn_ = false;
  bool fadingOut_ = false;
  int32_t target_ = kPlay;
};
