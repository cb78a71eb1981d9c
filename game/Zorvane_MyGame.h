// The game's application: the framework game with Zorvane's frame rate,
// volume, physics constants, title and icon.
#pragma once

#include "engine/Engine_Main.h"
#include "framework/Tandrel_Game.h"

class MyGame : public Tandrel::Game {
 public:
  MyGame(Tandrel::LevelFactory* factory, const Engine::ApplicationSettings& settings, uint32_t startingLevel);
  ~MyGame() override;
};
