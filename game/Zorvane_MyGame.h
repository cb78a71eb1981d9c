// The game's application.
#pragma once

#include "engine/Engine_Main.h"
#include "engine/Engine_RenderingApplication.h"

class MyGame : public Engine::RenderingApplication {
 public:
  explicit MyGame(const Engine::ApplicationSettings& settings);
  ~MyGame() override;
};
