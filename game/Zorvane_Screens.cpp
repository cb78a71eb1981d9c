/*
 * Helpers the menu screens share for music, keys and digit sprites. Each one does nothing, or
 * answers false, when the level has no jukebox or the game has no keyboard.
 */
#include "game/Zorvane_Screens.h"

#include <algorithm>

#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Level.h"
#include "game/Zorvane_Helpers.h"
#include "input/Internal_Keyboard.h"

namespace Screens {

void StartMusic(Tandrel::Level& level) {
  if (Tandrel::JukeBox* jukeBox = level.GetJukeBox()) {
    // The volume is set before the track starts, so the track plays at the game's volume from its
    // first note.
    jukeBox->SetMusicVolume(GameHelpers::MusicVolume(), 0.0f);
    jukeBox->PlayTrack(0);
  }
}

void StopMusic(Tandrel::Level& level) {
  if (Tandrel::JukeBox* jukeBox = level.GetJukeBox()) jukeBox->StopMusic();
}

bool AnyPressed(std::initializer_list<int32_t> keys) {
  Input::Keyboard* keyboard = GameHelpers::GetKeyboard();
  return keyboard && std::any_of(keys.begin(), keys.end(), [&](int32_t k) { return keyboard->IsPressed(k); });
}

bool AnyTriggered(std::initializer_list<int32_t> keys) {
  Input::Keyboard* keyboard = GameHelpers::GetKeyboard();
  return keyboard && std::any_of(keys.begin(), keys.end(), [&](int32_t k) { return keyboard->IsTriggered(k); });
}

void ShowNumber(const char* prefix, int32_t count, int32_t value) {
  int32_t limit = 1;
  for (int32_t i = 0; i < count; ++i) limit *= 10;
  int32_t rest = std::clamp(value, 0, limit - 1);
  // Digits are written from the last sprite, the lowest digit, upward: 1234 in four sprites sets
  // prefix4 to 4 and prefix1 to 1, and 42 shows as 0042.
  for (int32_t i = count; i >= 1; --i, rest /= 10)
    GameHelpers::SetFrame(Core::String(prefix) + Core::String::FromInt(i), rest % 10);
}

}  // namespace Screens
