#include "game/Zorvane_CreditsClass.h"

#include "framework/Tandrel_JukeBox.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"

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
  if (Tandrel::JukeBox* jukeBox = GetJukeBox()) {
    jukeBox->SetMusicVolume(GameHelpers::MusicVolume(), 0.0f);
    jukeBox->PlayTrack(0);
  }
}

void CreditsClass::OnEnd() {}

void CreditsClass::Update(float dt) {
  if (fadingIn_) {
    timer_ += dt;
    float opacity = 1.0f - timer_ / kFadeTime;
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
        game->loadingTarget = kMainMenuLevel;
        game->GoToLevel(Core::String(kLoadingScreen));
      }
    }
    GameHelpers::SetOpacity("Blank", opacity);
    return;
  }
  Input::Keyboard* keyboard = GameHelpers::GetKeyboard();
  if (keyboard && keyboard->IsTriggered(Input::kKeyEscape)) {
    timer_ = 0.0f;
    fadingOut_ = true;
    if (Tandrel::JukeBox* jukeBox = GetJukeBox()) jukeBox->StopMusic();
  }
}
