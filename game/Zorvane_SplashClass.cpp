/*
 * Plays three logos in turn as a small state machine in Update. The three active flags pick the
 * logo, and fadingIn_ and fadingOut_ pick its phase (neither set means the logo is held); timer_
 * restarts at each phase change. OnStart hides every logo and starts the first one's fade-in.
 * After the last logo fades out no flag is set, so Update returns at once and the main menu is
 * requested only once.
 */
#include "game/Zorvane_SplashClass.h"

#include "framework/Tandrel_Game.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_Screens.h"
#include "input/Input_Keys.h"

namespace {
constexpr uint32_t kMainMenuLevel = 1;
}  // namespace

const char* const SplashClass::kLogos[kLogoCount] = {"CorvathSplash", "TandrelSplash", "TeamSplash"};

SplashClass::SplashClass() = default;

SplashClass::~SplashClass() = default;

Core::Object* SplashClass::Create() { return new ("Zorvane_SplashClass", __LINE__) SplashClass(); }

void SplashClass::OnStart() {
  timer_ = 0.0f;
  fadingIn_ = true;
  fadingOut_ = false;
  firstActive_ = true;
  secondActive_ = false;
  thirdActive_ = false;
  for (const char* logo : kLogos) GameHelpers::SetOpacity(logo, 0.0f);
}

void SplashClass::OnEnd() {}

int32_t SplashClass::GetActiveLogo() const {
  if (firstActive_) return 0;
  if (secondActive_) return 1;
  if (thirdActive_) return 2;
  return -1;
}

void SplashClass::Update(float dt) {
  const int32_t logo = GetActiveLogo();
  if (logo < 0) return;
  const char* name = kLogos[logo];
  timer_ += dt;

  if (fadingIn_) {
    // Opacity rises with the timer: 0.5 after 0.15 s of a 0.3 s fade.
    float opacity = timer_ / kFadeTime;
    if (timer_ >= kFadeTime) {
      opacity = 1.0f;
      fadingIn_ = false;
      timer_ = 0.0f;
    }
    GameHelpers::SetOpacity(name, opacity);
    return;
  }

  if (fadingOut_) {
    float opacity = 1.0f - timer_ / kFadeTime;
    if (timer_ >= kFadeTime) {
      opacity = 0.0f;
      fadingOut_ = false;
      timer_ = 0.0f;
      // The next logo fades in; after the last, the main menu.
      const int32_t next = logo + 1;
      firstActive_ = false;
      // After the third logo, next is 3, so all the flags clear and GetActiveLogo gives -1.
      secondActive_ = next == 1;
      thirdActive_ = next == 2;
      if (next < kLogoCount) {
        fadingIn_ = true;
      } else if (Tandrel::Game* game = Tandrel::Game::GetInstance()) {
        game->GoToLevel(kMainMenuLevel);
      }
    }
    GameHelpers::SetOpacity(name, opacity);
    return;
  }

  // Shown.
  if (timer_ >= kShowTime) {
    fadingOut_ = true;
    timer_ = 0.0f;
  }
  // Keys count only while a logo is held, because both fade branches return first.
  if (Screens::AnyTriggered({Input::kKeyEscape, Input::kKeySpace, Input::kKeyReturn})) {
    // The fade-out begins in the next frame.
    timer_ = kShowTime;
  }
}
