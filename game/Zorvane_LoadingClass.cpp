#include "game/Zorvane_LoadingClass.h"

#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"

LoadingClass::LoadingClass() = default;

LoadingClass::~LoadingClass() = default;

Core::Object* LoadingClass::Create() { return new ("Zorvane_LoadingClass", __LINE__) LoadingClass(); }

void LoadingClass::OnStart() {}

void LoadingClass::OnEnd() {}

// The switch happens at the next frame's start: the loading picture is
// what shows while the target level is being built. A negative target
// names no level and is refused by the game.
void LoadingClass::Update(float) {
  if (MyGame* game = GameHelpers::GetMyGame()) game->GoToLevel(static_cast<uint32_t>(game->loadingTarget));
}
