/*
 * Waits kStallTime seconds from OnStart, then asks the game each frame to enter the splash level.
 */
#include "game/Zorvane_StallLvl.h"

#include "framework/Tandrel_Game.h"

StallLvl::StallLvl() = default;

StallLvl::~StallLvl() = default;

Core::Object* StallLvl::Create() { return new ("Zorvane_StallLvl", __LINE__) StallLvl(); }

void StallLvl::OnStart() { timer_ = 0.0f; }

void StallLvl::OnEnd() {}

void StallLvl::Update(float dt) {
  timer_ += dt;
  // Asked again every frame until the switch happens.
  if (timer_ > kStallTime) {
    if (Tandrel::Game* game = Tandrel::Game::GetInstance()) game->GoToLevel(kSplashLevel);
  }
}
