// Small steps every screen of the game repeats: reaching MyGame, playing a
// sound effect at the game's effects volume, and showing, hiding and
// tinting sprites found by name. One place for each rule.
#pragma once

#include "core/Core_String.h"
#include "math/Math_Color.h"

class MyGame;

namespace Tandrel {
class JukeBox;
class Sprite;
}  // namespace Tandrel

namespace Input {
class Keyboard;
}

namespace GameHelpers {

// The running game as MyGame, or null (no game, or another game class).
MyGame* GetMyGame();
// The game's effects and music volumes (1 without a game).
float EffectsVolume();
float MusicVolume();
// The game's keyboard, or null.
Input::Keyboard* GetKeyboard();
// The current level's jukebox, or null.
Tandrel::JukeBox* GetJukeBox();

// Finds the sound by name, sets its volume to the effects volume and plays
// it from its start. Nothing when there is no such sound.
void PlayEffect(const Core::String& name);

// The sprite found by name, then the setting; nothing when it is missing.
void SetOpacity(const Core::String& name, float opacity);
void SetColor(const Core::String& name, const Math::Color& color);
// Opacity and colour together (the white, green and red veils).
void SetVeil(const Core::String& name, float opacity, const Math::Color& color);
void SetFrame(const Core::String& name, int32_t frame);
void SetVisible(const Core::String& name, bool visible);

}  // namespace GameHelpers
