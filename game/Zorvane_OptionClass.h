// OptionClass: the options screen ("OptionMenu"), reached from the main
// menu through the loading screen. Three rows: the effects volume, the
// music volume and full screen. Up/Down (W/S) choose a row; Left/Right
// (A/D) held move a volume by 0.01 a frame; Space or Return toggles the
// row (a volume between silent and full, or full screen); Escape leaves
// through the loading screen to the main menu.
//
// The volumes are the game's own fields and live for the run only: the
// screen writes no file. A music change reaches the jukebox at once; the
// effects read their volume each time one plays.
#pragma once
#include <cstdint>

#include "core/Core_String.h"
#include "framework/Tandrel_Level.h"

class OptionClass : public Tandrel::Level {
 public:
  enum Row : int32_t { kEffectsRow = 0, kMusicRow = 1, kFullscreenRow = 2 };
  static constexpr int32_t kRowCount = 3;
  // Per frame held.
  static constexpr float kVolumeStep = 0.01f;
  // Seconds of the white veil's fades.
  static constexpr float kFadeInTime = 0.5f;
  static constexpr float kFadeOutTime = 0.4f;

  OptionClass();
  ~OptionClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "OptionClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;

  // A slider knob's x for a volume: the track runs from -175 (silent) to
  // 235 (full).
  static float SliderX(float volume) { return volume * 410.0f - 175.0f; }

  int32_t GetSelection() const { return selection_; }
  bool IsFadingIn() const { return fadingIn_; }
  bool IsFadingOut() const { return fadingOut_; }

 private:
  // The volume a row sets (null for the full-screen row or without a game).
  float* RowVolume(int32_t row) const;
  // Clamps the row's volume to 0..1, moves its knob and, for music, the
  // jukebox.
  void ApplyVolume(int32_t row);
  // Places both knobs and the full-screen indicator.
  void ShowSettings();
  void Select(int32_t row);

  int32_t selection_ = kEffectsRow;
  bool fadingIn_ = false;
  bool fadingOut_ = false;
  float fadeTimer_ = 0.0f;
  // The loading screen's target when the screen is left.
  int32_t target_ = 0;
  Core::String highlights_[kRowCount];
};
