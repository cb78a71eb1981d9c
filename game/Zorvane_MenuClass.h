// MenuClass: the main menu ("MainMenu"): play, how to play, options,
// credits and exit. Up and Down (or W and S) move the selection without
// wrapping, and only the selected entry's highlight sprite is shown; Space
// or Return chooses. A white veil ("Blank") fades away in 0.5 s when the
// menu opens and covers it in 0.4 s before it leaves through the loading
// screen for the chosen level; Exit quits the game.
#pragma once
#include <cstdint>

#include "framework/Tandrel_Level.h"

class MenuClass : public Tandrel::Level {
 public:
  static constexpr int32_t kEntries = 5;
  // Seconds of the veil's fades.
  static constexpr float kFadeInTime = 0.5f;
  static constexpr float kFadeOutTime = 0.4f;

  MenuClass();
  ~MenuClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "MenuClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;

  // The entry's highlight sprite and the level it leads to (-1: quit).
  static const char* EntrySprite(int32_t entry);
  static int32_t EntryLevel(int32_t entry);

  int32_t GetSelection() const { return selection_; }
  bool IsFadingIn() const { return fadingIn_; }
  bool IsFadingOut() const { return fadingOut_; }
  float GetFadeTimer() const { return fadeTimer_; }
  int32_t GetTarget() const { return target_; }

 private:
  void Select(int32_t entry);

  int32_t selection_ = 0;
  bool fadingIn_ = false;
  bool fadingOut_ = false;
  float fadeTimer_ = 0.0f;
  int32_t target_ = 0;
};
