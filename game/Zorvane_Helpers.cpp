/*
 * Wraps the game singleton and name lookups so screens need no null checks of their own. Each
 * getter walks game, then level, then member, and returns null at the first missing link. The
 * sprite setters look up the sprite with FindSprite on every call and silently skip names that are
 * not found.
 */
#include "game/Zorvane_Helpers.h"

#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_ObjectLookup.h"

namespace GameHelpers {

// dynamic_cast yields null both when no game exists and when the running game is another class.
MyGame* GetMyGame() { return dynamic_cast<MyGame*>(Tandrel::Game::GetInstance()); }

float EffectsVolume() {
  MyGame* game = GetMyGame();
  // Without a MyGame, sounds play at full volume.
  return game ? game->effectsVolume : 1.0f;
}

float MusicVolume() {
  MyGame* game = GetMyGame();
  return game ? game->musicVolume : 1.0f;
}

Input::Keyboard* GetKeyboard() {
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  // The raw pointer is taken out of the keyboard's smart pointer and is not owned by the caller.
  return game ? game->GetKeyboard().Get() : nullptr;
}

Tandrel::JukeBox* GetJukeBox() {
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  Tandrel::Level* level = game ? game->GetCurrentLevel() : nullptr;
  return level ? level->GetJukeBox() : nullptr;
}

void PlayEffect(const Core::String& name) {
  // The volume is set again on every play, so a change of the effects volume applies from the next
  // effect.
  if (Tandrel::Sound* sound = FindSound(name)) {
    sound->SetVolume(EffectsVolume());
    sound->Play(true);
  }
}

void SetOpacity(const Core::String& name, float opacity) {
  if (Tandrel::Sprite* sprite = FindSprite(name)) sprite->SetOpacity(opacity);
}

void SetColor(const Core::String& name, const Math::Color& color) {
  if (Tandrel::Sprite* sprite = FindSprite(name)) sprite->SetModulationColor(color);
}

void SetVeil(const Core::String& name, float opacity, const Math::Color& color) {
  if (Tandrel::Sprite* sprite = FindSprite(name)) {
    sprite->SetOpacity(opacity);
    sprite->SetModulationColor(color);
  }
}

// The frame index reaches the sprite as given.
void SetFrame(const Core::String& name, int32_t frame) {
  if (Tandrel::Sprite* sprite = FindSprite(name)) sprite->SetCurrentFrameIndex(frame);
}

void SetVisible(const Core::String& name, bool visible) {
  if (Tandrel::Sprite* sprite = FindSprite(name)) sprite->SetVisible(visible);
}

}  // namespace GameHelpers
