#include "game/Zorvane_MyGame.h"

MyGame::MyGame(const Engine::ApplicationSettings& settings)
    : Engine::RenderingApplication(settings) {
  SetFrameRate(60.0);
  SetFrameLock(true);
}

MyGame::~MyGame() = default;

// The command line carries no options.
Core::SmartPointer<Engine::Application> CreateApplication(const char*) {
  const Engine::ApplicationSettings settings{800, 600, 85, 0, false, true};
  return Core::SmartPointer<Engine::Application>(new ("Zorvane_MyGame", 679) MyGame(settings));
}
