#include "game/Zorvane_MyGame.h"

#include "game/Zorvane_MyLevelFactory.h"
#include "physics/Physics_Engine.h"
#include "platform/PAL_Files.h"

MyGame::MyGame(Tandrel::LevelFactory* factory, const Engine::ApplicationSettings& settings, uint32_t startingLevel)
    : Tandrel::Game(factory, settings, startingLevel) {
  // The frame loop waits out the rest of each 1/60 s.
  SetFrameRate(60.0);
  SetFrameLock(true);
  SetMasterVolume(1.0f);
  GetPhysicsEngine()->SetScale(15.0f);
  GetPhysicsEngine()->SetAccuracy(150);
  SetTitle("Zorvane");
  SetIcon(Core::String(PAL::ResourcePath("GameIcon", "GameIcon.ico")));
}

MyGame::~MyGame() = default;

// The command line carries no options. The game starts on the splash screen.
Core::SmartPointer<Engine::Application> CreateApplication(const char*) {
  const Engine::ApplicationSettings settings{800, 600, 85, 0, false, true};
  MyLevelFactory* factory = new ("Zorvane_MyGame", 679) MyLevelFactory();
  return Core::SmartPointer<Engine::Application>(new ("Zorvane_MyGame", 679) MyGame(factory, settings, 8));
}
