// What the menu screens share: their music, their keys (each action has
// an arrow key and a letter, or Space and Return) and the digit sprites
// that show a number one decimal digit per sprite.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/Core_String.h"

namespace Tandrel {
class Level;
}

namespace Screens {

// The level's jukebox at the game's music volume, at once, from track 0.
void StartMusic(Tandrel::Level& level);
// The level's jukebox fades out (its own fade time) and stops.
void StopMusic(Tandrel::Level& level);

// Any of the keys held now / gone down in this frame.
bool AnyPressed(std::initializer_list<int32_t> keys);
bool AnyTriggered(std::initializer_list<int32_t> keys);

// The sprites prefix + "1" .. prefix + count show the number's decimal
// digits, the first the highest. A number that does not fit (or is below
// 0) shows as the nearest one that does: 9999 for four digits.
void ShowNumber(const char* prefix, int32_t count, int32_t value);

}  // namespace Screens
