#include "game/Zorvane_MyLevelFactory.h"

#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Level.h"

namespace {

struct LevelRow {
  const char* name;
  bool clear;
  Math::Point2D partitionOrigin;
  int32_t partitionWidth;
  int32_t partitionHeight;
  Math::Point2D cameraPosition;
};

const LevelRow kLevels[MyLevelFactory::kLevelCount] = {
    {"GameLevel", false, {-836.0f, -512.0f}, 1644, 1062, {65.0f, 0.0f}},
    {"MainMenu", true, {-419.0f, -300.0f}, 819, 600, {0.0f, 0.0f}},
    {"LevelSelect", false, {-691.0f, -300.0f}, 1399, 600, {0.0f, 0.0f}},
    {"LoadingScreen", false, {-402.0f, -300.0f}, 864, 600, {0.0f, 0.0f}},
    {"WinLevel", false, {-616.0f, -300.0f}, 1016, 600, {0.0f, 0.0f}},
    {"TutorialLevel1", false, {-616.0f, -445.0f}, 1208, 809, {65.0f, 0.0f}},
    {"OptionMenu", true, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
    {"CreditsMenu", false, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
    {"SplashScreen", true, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
    {"Stall", false, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
};

}  // namespace

const char* MyLevelFactory::GetLevelName(uint32_t index) {
  return index < kLevelCount ? kLevels[index].name : nullptr;
}

Tandrel::Level* MyLevelFactory::CreateLevel(uint32_t index) {
  if (index >= kLevelCount) return nullptr;
  const LevelRow& row = kLevels[index];

  Tandrel::Level* level = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Level();
  level->SetName(row.name);
  level->SetClearBackBuffer(row.clear);
  if (row.clear) level->SetClearColor(Math::Color(1.0f, 1.0f, 1.0f, 1.0f));

  Tandrel::Layer* hud = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Layer(0.0f);
  hud->SetName(Core::String(row.name) + "_HUD");
  hud->SetCollisionProperties(Math::Point2D(-400.0f, -300.0f), 800, 600, 100);

  Tandrel::Layer* layer1 = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Layer(0.0f);
  layer1->SetName("layer1");
  layer1->SetScale(1.0f, 1.0f);
  layer1->SetRotation(0.0f);
  layer1->SetCollisionProperties(row.partitionOrigin, row.partitionWidth, row.partitionHeight, 100);

  Tandrel::Layer* layer2 = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Layer(724.26398f);
  layer2->SetName("layer2");
  layer2->SetScale(1.0f, 1.0f);
  layer2->SetRotation(0.0f);
  layer2->SetCollisionProperties(Math::Point2D(-400.0f, -300.0f), 800, 600, 100);

  Tandrel::Camera* camera = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Camera(45.0f);
  camera->SetName("camera0");
  camera->SetPosition(row.cameraPosition);
  layer2->AddGameObject(camera, false, nullptr);

  Tandrel::Viewport* viewport = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Viewport(0, 0, 800, 600);
  viewport->SetClearColor(Math::Color(0.25098f, 0.25098f, 0.25098f, 1.0f));
  viewport->SetCamera(camera);

  level->AddLayer(hud);
  level->AddLayer(layer1);
  level->AddLayer(layer2);
  level->AddViewport(viewport);

  OnLevelCreated(index);
  return level;
}

bool MyLevelFactory::GetLevelIndex(const Core::String& name, uint32_t& index) {
  for (uint32_t i = 0; i < kLevelCount; ++i) {
    if (name == kLevels[i].name) {
      index = i;
      return true;
    }
  }
  return false;
}
