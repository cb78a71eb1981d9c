/*
 * Runs the options screen in three phases chosen at the top of Update: a white veil fading off,
 * the input phase, and the veil fading back before the switch to the loading screen. Input is read
 * only when neither fade runs, because both fade branches return early. The two volumes are fields
 * of MyGame. RowVolume is the only map from a row to its field, and ApplyVolume is the one path
 * that clamps a changed volume, moves its knob and passes a music change to the jukebox. OnStart
 * must run first: it resets the phase flags, copies the highlight names and draws the current
 * settings.
 */
#include "game/Zorvane_OptionClass.h"

#include <algorithm>

#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_Screens.h"
#include "input/Input_Keys.h"

namespace {

const Math::Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr int32_t kMainMenuLevel = 1;
const char* const kLoadingScreen = "LoadingScreen";

// Each row's highlight, and the knob (with its fixed y) of the volume rows.
struct RowSprites {
  const char* highlight;
  const char* slider;
  float sliderY;
};
// Indexed by the Row values, so the order must stay effects, music, full screen. The full-screen
// row's null knob is never looked up, because RowVolume returns null for that row before any knob
// is used.
const RowSprites kRows[OptionClass::kRowCount] = {
    {"SFX_Sel", "SFX_Slider", 30.0f},
    {"BG_Sel", "BG_Slider", -114.0f},
    {"Full_Sel", nullptr, 0.0f},
};

}  // namespace

OptionClass::OptionClass() = default;

OptionClass::~OptionClass() = default;

Core::Object* OptionClass::Create() { return new ("Zorvane_OptionClass", __LINE__) OptionClass(); }

void OptionClass::OnStart() {
  selection_ = kEffectsRow;
  fadingIn_ = true;
  fadingOut_ = false;
  fadeTimer_ = 0.0f;
  target_ = 0;

  GameHelpers::SetColor("Blank", kWhite);
  Screens::StartMusic(*this);
  // Select later hides and shows highlights by these names, so they must be filled before any row
  // change.
  for (int32_t row = 0; row < kRowCount; ++row) highlights_[row] = kRows[row].highlight;
  ShowSettings();
}

void OptionClass::OnEnd() {}

float* OptionClass::RowVolume(int32_t row) const {
  MyGame* game = GameHelpers::GetMyGame();
  if (!game) return nullptr;
  if (row == kEffectsRow) return &game->effectsVolume;
  if (row == kMusicRow) return &game->musicVolume;
  return nullptr;
}

void OptionClass::ApplyVolume(int32_t row) {
  float* volume = RowVolume(row);
  if (!volume) return;
  *volume = std::clamp(*volume, 0.0f, 1.0f);
  // A volume of 0.5 puts the knob at x 30 (0.5 × 410 − 175).
  if (Tandrel::Sprite* knob = FindSprite(kRows[row].slider)) knob->SetPosition(SliderX(*volume), kRows[row].sliderY);
  if (row == kMusicRow) {
    if (Tandrel::JukeBox* jukeBox = GetJukeBox()) jukeBox->SetMusicVolume(*volume, 0.0f);
  }
}

void OptionClass::ShowSettings() {
  for (int32_t row : {kEffectsRow, kMusicRow}) {
    const float* volume = RowVolume(row);
    Tandrel::Sprite* knob = FindSprite(kRows[row].slider);
    if (volume && knob) knob->SetPosition(SliderX(*volume), kRows[row].sliderY);
  }
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  // Frame 1 means full screen; without a game instance the indicator shows frame 0.
  GameHelpers::SetFrame("Full_Tog", game && game->IsFullscreen() ? 1 : 0);
}

void OptionClass::Select(int32_t row) {
  GameHelpers::SetVisible(highlights_[selection_], false);
  selection_ = row;
  GameHelpers::SetVisible(highlights_[selection_], true);
}

void OptionClass::Update(float dt) {
  if (fadingIn_) {
    fadeTimer_ += dt;
    // The veil starts opaque and loses 2 per second: 0.5 at 0.25 s, and 0 at kFadeInTime (0.5 s).
    float opacity = 1.0f - 2.0f * fadeTimer_;
    if (fadeTimer_ >= kFadeInTime) {
      opacity = 0.0f;
      fadingIn_ = false;
    }
    GameHelpers::SetOpacity("Blank", opacity);
    return;
  }
  if (fadingOut_) {
    fadeTimer_ += dt;
    // Opacity climbs from 0 to 1 over kFadeOutTime: 0.5 after 0.2 s.
    float opacity = fadeTimer_ / kFadeOutTime;
    if (fadeTimer_ >= kFadeOutTime) {
      opacity = 1.0f;
      fadingOut_ = false;
      if (MyGame* game = GameHelpers::GetMyGame()) {
        game->loadingTarget = static_cast<int8_t>(target_);
        game->levelNumber = 10;
        game->randomMode = false;
        game->GoToLevel(Core::String(kLoadingScreen));
      }
    }
    GameHelpers::SetOpacity("Blank", opacity);
    return;
  }

  if (Screens::AnyTriggered({Input::kKeySpace, Input::kKeyReturn})) {
    if (float* volume = RowVolume(selection_)) {
      *volume = *volume == 0.0f ? 1.0f : 0.0f;
      ApplyVolume(selection_);
    } else if (selection_ == kFullscreenRow) {
      if (Tandrel::Game* game = Tandrel::Game::GetInstance()) {
        game->SetFullscreen(!game->IsFullscreen());
        // What the window system granted, which may differ from the request.
        GameHelpers::SetFrame("Full_Tog", game->IsFullscreen() ? 1 : 0);
      }
    }
  }

  // Up and Down stop at the first and last rows rather than wrapping.
  if (Screens::AnyTriggered({Input::kKeyDown, Input::kKeyS}) && selection_ < kRowCount - 1) Select(selection_ + 1);
  if (Screens::AnyTriggered({Input::kKeyUp, Input::kKeyW}) && selection_ > 0) Select(selection_ - 1);

  // Read after the moves above, so a held Left or Right acts on the row chosen in this frame; a
  // full sweep from 0 to 1 takes 100 frames.
  if (float* volume = RowVolume(selection_)) {
    // Each held key makes its own step, clamped after it.
    if (Screens::AnyPressed({Input::kKeyLeft, Input::kKeyA})) {
      *volume -= kVolumeStep;
      ApplyVolume(selection_);
    }
    if (Screens::AnyPressed({Input::kKeyRight, Input::kKeyD})) {
      *volume += kVolumeStep;
      ApplyVolume(selection_);
    }
  }

  // Escape is checked last, so a toggle or step made in the same frame still takes effect before
  // the fade-out starts.
  if (Screens::AnyTriggered({Input::kKeyEscape})) {
    fadeTimer_ = 0.0f;
    target_ = kMainMenuLevel;
    fadingOut_ = true;
    Screens::StopMusic(*this);
  }
}
