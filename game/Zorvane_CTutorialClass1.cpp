#include "game/Zorvane_CTutorialClass1.h"

#include "framework/Tandrel_Game.h"
#include "game/Zorvane_MyGame.h"
#include "platform/PAL_Files.h"

CTutorialClass1::CTutorialClass1() = default;

CTutorialClass1::~CTutorialClass1() = default;

Core::Object* CTutorialClass1::Create() { return new ("Zorvane_CTutorialClass1", __LINE__) CTutorialClass1(); }

bool CTutorialClass1::LoadRecords() {
  randomMode_ = false;
  auto* game = dynamic_cast<MyGame*>(Tandrel::Game::GetInstance());
  const bool first = !game || game->levelNumber == kFirstStage;
  return ReadLevelFile(PAL::ResourcePath("Platforms", first ? "Tutorial1.txt" : "Tutorial2.txt"));
}
