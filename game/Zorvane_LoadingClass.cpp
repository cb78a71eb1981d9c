#include "game/Zorvane_LoadingClass.h"

#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_MyLevelFactory.h"
#include "renderer/Renderer_Texture.h"

LoadingClass::LoadingClass() = default;

LoadingClass::~LoadingClass() = default;

Core::Object* LoadingClass::Create() { return new ("Zorvane_LoadingClass", __LINE__) LoadingClass(); }

void LoadingClass::OnStart() {}

void LoadingClass::OnEnd() {}

// The switch happens at the next frame's start: the loading picture is
// what shows while the target level is being built, and meanwhile the
// target's pictures decode on worker threads, so that its build finds them
// ready instead of decoding them one after another. A negative target
// names no level and is refused by the game.
void LoadingClass::Update(float) {
  if (MyGame* game = GameHelpers::GetMyGame()) {
    const uint32_t target = static_cast<uint32_t>(game->loadingTarget);
    Renderer::PrefetchTextures(MyLevelFactory::GetPictureFiles(target), true);
    game->GoToLevel(target);
  }
}
