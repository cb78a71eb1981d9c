/*
 * Runs the main menu in Update: the "Blank" veil is cleared after OnStart, then Up, Down and
 * choose keys are read, then the veil covers the screen again and the chosen level's number is
 * handed to the loading screen. The fade branches return early, so input is read only between
 * fades. Select hides one highlight sprite and shows another, so exactly one stays visible.
 */
#include "game/Zorvane_MenuClass.h"

#include "framework/Tandrel_Game.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_Screens.h"
#include "input/Input_Keys.h"

namespace {

struct Entry {
  const char* sprite;
  int32_t level;  // -1: quit
};
// The array order is the selection order; the numbers are the levels GoToLevel receives through
// the loading screen.
const Entry kMenuEntries[MenuClass::kEntries] = {
    {"PlayButton", 2}, {"HowToPlayButton", 5}, {"OptionsButton", 6}, {"CreditsButton", 7}, {"ExitButton", -1},
};

// Every choice but exit leaves through the loading screen as the first
// tutorial stage would (the level select sets its own level later).
constexpr int8_t kMenuLevelNumber = 10;

}  // namespace

MenuClass::MenuClass() = default;

MenuClass::~MenuClass() = default;

Core::Object* MenuClass::Create() { return new ("Zorvane_MenuClass", __LINE__) MenuClass(); }

const char* MenuClass::EntrySprite(int32_t entry) {
  return entry >= 0 && entry < kEntries ? kMenuEntries[entry].sprite : nullptr;
}

// An index outside the table acts as the exit entry.
int32_t MenuClass::EntryLevel(int32_t entry) { return entry >= 0 && entry < kEntries ? kMenuEntries[entry].level : -1; }

void MenuClass::OnStart() {
  selection_ = 0;
  fadingIn_ = true;
  fadingOut_ = false;
  fadeTimer_ = 0.0f;
  target_ = 0;
  GameHelpers::SetColor("Blank", Math::Color(1.0f, 1.0f, 1.0f, 1.0f));
  Screens::StartMusic(*this);
}

void MenuClass::OnEnd() {}

void MenuClass::Update(float dt) {
  if (fadingIn_) {
    fadeTimer_ += dt;
    // The factor 2 is 1 / kFadeInTime, so the veil is clear at 0.5 s.
    GameHelpers::SetOpacity("Blank", 1.0f - 2.0f * fadeTimer_);
    if (fadeTimer_ >= kFadeInTime) {
      GameHelpers::SetOpacity("Blank", 0.0f);
      fadingIn_ = false;
    }
    return;
  }
  if (fadingOut_) {
    fadeTimer_ += dt;
    GameHelpers::SetOpacity("Blank", fadeTimer_ / kFadeOutTime);
    if (fadeTimer_ >= kFadeOutTime) {
      GameHelpers::SetOpacity("Blank", 1.0f);
      fadingOut_ = false;
      if (MyGame* game = GameHelpers::GetMyGame()) {
        // The chosen level is stored before the switch because the loading screen reads
        // loadingTarget.
        game->loadingTarget = static_cast<int8_t>(target_);
        game->levelNumber = kMenuLevelNumber;
        // Random mode is cleared so no earlier play's setting carries over into the next level.
        game->randomMode = false;
        game->GoToLevel(Core::String("LoadingScreen"));
      }
    }
    return;
  }

  if (Screens::AnyTriggered({Input::kKeySpace, Input::kKeyReturn})) {
    const int32_t level = EntryLevel(selection_);
    // Only the exit entry has a negative level; it quits at once, with no fade.
    if (level >= 0) {
      target_ = level;
      fadeTimer_ = 0.0f;
      fadingOut_ = true;
      Screens::StopMusic(*this);
    } else if (Tandrel::Game* game = Tandrel::Game::GetInstance()) {
      game->Quit();
    }
  }
  // No wrapping: Down at the last entry and Up at the first do nothing.
  if (Screens::AnyTriggered({Input::kKeyDown, Input::kKeyS}) && selection_ < kEntries - 1) Select(selection_ + 1);
  if (Screens::AnyTriggered({Input::kKeyUp, Input::kKeyW}) && selection_ > 0) Select(selection_ - 1);
}

// Must run before selection_ changes: the old highlight is hidden by its index, then the new one
// is shown.
void MenuClass::Select(int32_t entry) {
  GameHelpers::SetVisible(EntrySprite(selection_), false);
  selection_ = entry;
  GameHelpers::SetVisible(EntrySprite(selection_), true);
}
