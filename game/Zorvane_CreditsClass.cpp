/*
 * Runs the credits screen as three phases in Update: the white "Blank" veil clears over kFadeTime
 * after OnStart, then Escape is awaited, then the veil covers the screen again and the game goes
 * to the loading screen with the main menu as its target. The fade flags are tested in that order
 * and each branch returns, so input is read only when no fade runs.
 */
#include "game/Zorvane_CreditsClass.h"

#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_Screens.h"
#include "input/Input_Keys.h"

namespace {
const Math::Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr int8_t kMainMenuLevel = 1;
const char* const kLoadingScreen = "LoadingScreen";
}  // namespace

CreditsClass::CreditsClass() = default;

CreditsClass::~CreditsClass() = default;

Core::Object* CreditsClass::Create() { return new ("Zorvane_CreditsClass", __LINE__) CreditsClass(); }

void CreditsClass::OnStart() {
  timer_ = 0.0f;
  fadingIn_ = true;
  fadingOut_ = false;
  GameHelpers::SetColor("Blank", kWhite);
  Screens::StartMusic(*this);
}

void CreditsClass::OnEnd() {}

void CreditsClass::Update(float dt) {
  if (fadingIn_) {
    timer_ += dt;
    // With a dt of 0.05, two frames give timer_ 0.1 and opacity 1 - 0.1/0.2 = 0.5.
    float opacity = 1.0f - timer_ / kFadeTime;
    // Overshoot is clamped: timer_ 0.21 would otherwise give opacity -0.05.
    if (timer_ >= kFadeTime) {
      opacity = 0.0f;
      fadingIn_ = false;
    }
    GameHelpers::SetOpacity("Blank", opacity);
    return;
  }
  if (fadingOut_) {
    timer_ += dt;
    float opacity = timer_ / kFadeTime;
    if (timer_ >= kFadeTime) {
      opacity = 1.0f;
      fadingOut_ = false;
      if (MyGame* game = GameHelpers::GetMyGame()) {
        // The target is stored before the switch because the loading screen reads loadingTarget on
        // its own Update.
        game->loadingTarget = kMainMenuLevel;
        game->GoToLevel(Core::String(kLoadingScreen));
      }
    }
    GameHelpers::SetOpacity("Blank", opacity);
    return;
  }
  if (Screens::AnyTriggered({Input::kKeyEscape})) {
    // Restarting the timer makes the fade-out begin at opacity 0.
    timer_ = 0.0f;
    fadingOut_ = true;
    Screens::StopMusic(*this);
  }
}
