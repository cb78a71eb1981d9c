/*
 * Builds the game's levels from the fixed table kLevels, whose row order is the level index that
 * MyGame's constants name (0 play level, 5 tutorial, 8 splash, 9 stall). CreateLevel rebuilds the
 * collision actors. BuildLevel then makes the row's level object, an optional jukebox, three
 * layers, a camera and a viewport. PopulateLayer fills each layer from LevelContent's tables and
 * loads its static collisions. The fields only point at the latest build's objects, and the
 * accessors range-check, returning null or an empty list outside the table.
 */
#include "game/Zorvane_MyLevelFactory.h"

#include <ctime>

#include "collision/Collision_Actor.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Viewport.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_CreditsClass.h"
#include "game/Zorvane_CTutorialClass1.h"
#include "game/Zorvane_Level_Select_Class.h"
#include "game/Zorvane_LoadingClass.h"
#include "game/Zorvane_MenuClass.h"
#include "game/Zorvane_OptionClass.h"
#include "game/Zorvane_SplashClass.h"
#include "game/Zorvane_StallLvl.h"
#include "game/Zorvane_WinLevelClass.h"
#include "levels/Zorvane_CollisionActors.h"
#include "levels/Zorvane_LevelBuilder.h"
#include "levels/Zorvane_LevelContent.h"
#include "platform/PAL_Files.h"

namespace {

// kNone leaves the level without a jukebox; the other two choose which of the two tracks a new
// jukebox plays.
enum class Music { kNone, kInGame, kMenu };

// Lets each table row name its level class through a plain function pointer; the level is
// allocated with the file-and-line form of operator new used throughout.
template <class T>
Tandrel::Level* NewLevel() {
  return new ("Zorvane_MyLevelFactory", __LINE__) T();
}

// One row per level, and BuildLevel reads every field; the partition origin and size go only to
// layer1, while the other layers use the screen's extent.
struct LevelRow {
  const char* name;
  Tandrel::Level* (*create)();
  bool clear;  // the frame is cleared white before the viewports draw
  Music music;
  Math::Point2D partitionOrigin;  // of "layer1"
  // For the play level the partition spans x from -836 to 808 (-836 + 1644) and y from -512 to
  // 550, larger than the 800 x 600 screen.
  int32_t partitionWidth;
  int32_t partitionHeight;
  // Where camera0 starts: x 65 for the play and tutorial levels, the origin for every other level.
  Math::Point2D cameraPosition;
};

// Row i is level i: GetLevelName, GetLevelIndex and BuildLevel all index this array, so inserting
// or reordering a row renumbers the levels MyGame refers to.
const LevelRow kLevels[MyLevelFactory::kLevelCount] = {
    {"GameLevel", &NewLevel<CGameLvl>, false, Music::kInGame, {-836.0f, -512.0f}, 1644, 1062, {65.0f, 0.0f}},
    {"MainMenu", &NewLevel<MenuClass>, true, Music::kMenu, {-419.0f, -300.0f}, 819, 600, {0.0f, 0.0f}},
    {"LevelSelect", &NewLevel<Level_Select_Class>, false, Music::kMenu, {-691.0f, -300.0f}, 1399, 600, {0.0f, 0.0f}},
    {"LoadingScreen", &NewLevel<LoadingClass>, false, Music::kNone, {-402.0f, -300.0f}, 864, 600, {0.0f, 0.0f}},
    {"WinLevel", &NewLevel<WinLevelClass>, false, Music::kNone, {-616.0f, -300.0f}, 1016, 600, {0.0f, 0.0f}},
    {"TutorialLevel1", &NewLevel<CTutorialClass1>, false, Music::kInGame, {-616.0f, -445.0f}, 1208, 809, {65.0f, 0.0f}},
    {"OptionMenu", &NewLevel<OptionClass>, true, Music::kMenu, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
    {"CreditsMenu", &NewLevel<CreditsClass>, false, Music::kMenu, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
    {"SplashScreen", &NewLevel<SplashClass>, true, Music::kNone, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
    {"Stall", &NewLevel<StallLvl>, false, Music::kNone, {-400.0f, -300.0f}, 800, 600, {0.0f, 0.0f}},
};

// The two music tracks: folder under Resources/, file, cross-fade time.
struct Track {
  const char* folder;
  const char* file;
  float fadeSeconds;
};
// Only the menu track cross-fades; the in-game track's fade time is zero.
const Track kInGameTrack = {"JukeBoxes/InGameBGM", "ORBEL LEVEL 1 ZORVANE 8BIT.wav", 0.0f};
const Track kMenuTrack = {"JukeBoxes/MenuBGM", "ORBEL ZORVANE LEVEL 2 8BIT.wav", 0.5f};

// Every layer but "layer1" covers the 800 x 600 screen.
const Math::Point2D kScreenOrigin(-400.0f, -300.0f);
constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;
// Cell size of every layer's collision partition, for the screen-sized layers and layer1 alike.
constexpr int32_t kCellSize = 100;
// Depth given to layer2's constructor; the HUD layer and layer1 are both built at 0.
constexpr float kFarLayerDepth = 724.26398f;

// Wall-clock seconds cut to 32 bits; this is seedClock's default.
uint32_t WallClockSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// Returned by reference for an out-of-range GetBuiltObjects, so callers always get a valid empty
// list.
const std::vector<Tandrel::GameObject*> kNoObjects;

}  // namespace

// A replaceable function pointer, read again by BuildJukeBox at every build.
uint32_t (*MyLevelFactory::seedClock)() = &WallClockSeconds;

const char* MyLevelFactory::GetLevelName(uint32_t index) {
  return index < kLevelCount ? kLevels[index].name : nullptr;
}

std::vector<std::string> MyLevelFactory::GetPictureFiles(uint32_t index) {
  return index < kLevelCount ? LevelContent::PictureFiles(index) : std::vector<std::string>();
}

Tandrel::Sprite* MyLevelFactory::NewSprite(LevelContent::ObjectClass objectClass,
                                           const std::vector<Tandrel::SpriteAnimation*>& animations) {
  switch (objectClass) {
    case LevelContent::ObjectClass::kPlayer:
      return new ("Zorvane_MyLevelFactory", __LINE__) CPlayer(animations);
    case LevelContent::ObjectClass::kPlatform:
      return new ("Zorvane_MyLevelFactory", __LINE__) CPlatform(animations);
    case LevelContent::ObjectClass::kItem:
      return new ("Zorvane_MyLevelFactory", __LINE__) CItem(animations);
    case LevelContent::ObjectClass::kDesPlat:
      return new ("Zorvane_MyLevelFactory", __LINE__) CDesPlat(animations);
    default:
      // Every other class goes back to LevelContent, which makes the framework's own sprite.
      return LevelContent::NewFrameworkSprite(objectClass, animations);
  }
}

Collision2D::CollisionActor* MyLevelFactory::GetCollisionActor(int32_t k) const {
  // A slot is null before the first CreateCollisionActors and wherever no game took the actor.
  return k >= 0 && k < kActorCount ? actors_[k] : nullptr;
}

const std::vector<Tandrel::GameObject*>& MyLevelFactory::GetBuiltObjects(uint32_t level, uint32_t layer) const {
  return level < kLevelCount && layer < kLayerCount ? built_[level][layer] : kNoObjects;
}

void MyLevelFactory::CreateCollisionActors() {
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  // Each call overwrites all 61 slots; the actors of an earlier call are left with the game they
  // were handed to.
  for (int32_t k = 0; k < kActorCount; ++k) {
    actors_[k] = LevelContent::BuildCollisionActor(k);
    if (game) {
      game->AddCollisionActor(actors_[k]);
    } else {
      // Nobody to own it: keep no actor rather than leak it.
      Collision2D::DeleteCollisionActor(actors_[k]);
      actors_[k] = nullptr;
    }
  }
}

Tandrel::Level* MyLevelFactory::CreateLevel(uint32_t index) {
  // Runs before the index check, so an out-of-range index still replaces the actors and then
  // returns null.
  CreateCollisionActors();
  return index < kLevelCount ? BuildLevel(index) : nullptr;
}

Tandrel::Level* MyLevelFactory::BuildLevel(uint32_t index) {
  // Only CreateLevel calls this, after checking index < kLevelCount, so the row is read unchecked
  // here.
  const LevelRow& row = kLevels[index];

  Tandrel::Level* level = row.create();
  // levels_ and cameras_ keep one slot per index, while layers_, viewport_ and the two jukeboxes
  // hold only the level built last.
  levels_[index] = level;
  level->SetName(row.name);
  level->SetClearBackBuffer(row.clear);
  if (row.clear) level->SetClearColor(Math::Color(1.0f, 1.0f, 1.0f, 1.0f));
  if (row.music == Music::kInGame) {
    // Each build of a level with music makes a new jukebox; the field then forgets the one handed
    // to the earlier level.
    inGameJukeBox_ = BuildJukeBox(kInGameTrack.folder, kInGameTrack.file, kInGameTrack.fadeSeconds);
    level->SetJukeBox(inGameJukeBox_);
  } else if (row.music == Music::kMenu) {
    menuJukeBox_ = BuildJukeBox(kMenuTrack.folder, kMenuTrack.file, kMenuTrack.fadeSeconds);
    level->SetJukeBox(menuJukeBox_);
  }

  Tandrel::Layer* hud = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Layer(0.0f);
  hud->SetName(Core::String(row.name) + "_HUD");
  hud->SetCollisionProperties(kScreenOrigin, kScreenWidth, kScreenHeight, kCellSize);

  Tandrel::Layer* layer1 = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Layer(0.0f);
  layer1->SetName("layer1");
  layer1->SetScale(1.0f, 1.0f);
  layer1->SetRotation(0.0f);
  layer1->SetCollisionProperties(row.partitionOrigin, row.partitionWidth, row.partitionHeight, kCellSize);

  Tandrel::Layer* layer2 = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Layer(kFarLayerDepth);
  layer2->SetName("layer2");
  layer2->SetScale(1.0f, 1.0f);
  layer2->SetRotation(0.0f);
  layer2->SetCollisionProperties(kScreenOrigin, kScreenWidth, kScreenHeight, kCellSize);
  // Slot order matches the AddLayer order below, so layer index m, layers_[m] and
  // PopulateLayer(index, m) all name the same layer.
  layers_[0] = hud;
  layers_[1] = layer1;
  layers_[2] = layer2;

  Tandrel::Camera* camera = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Camera(45.0f);
  cameras_[index] = camera;
  camera->SetName("camera0");
  camera->SetPosition(row.cameraPosition);
  // The camera is placed in layer2, the far layer, not in the HUD or play layer.
  layer2->AddGameObject(camera, false, nullptr);

  viewport_ = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::Viewport(0, 0, kScreenWidth, kScreenHeight);
  // Dark grey for the viewport, separate from the level's own white back-buffer clear.
  viewport_->SetClearColor(Math::Color(0.25098f, 0.25098f, 0.25098f, 1.0f));
  viewport_->SetCamera(camera);

  level->AddLayer(hud);
  level->AddLayer(layer1);
  level->AddLayer(layer2);
  level->AddViewport(viewport_);

  // Runs once the level is fully assembled; PopulateLayer reads layers_, which must already hold
  // this build's layers.
  for (uint32_t m = 0; m < kLayerCount; ++m) PopulateLayer(index, m);

  OnLevelCreated(index);
  return level;
}

Tandrel::JukeBox* MyLevelFactory::BuildJukeBox(const char* folder, const char* track, float fadeSeconds) {
  const std::vector<Core::String> paths = {PAL::ResourcePath(folder, track).c_str()};
  Tandrel::JukeBox* jukeBox = new ("Zorvane_MyLevelFactory", __LINE__) Tandrel::JukeBox(paths);
  jukeBox->SetFadeTime(fadeSeconds);
  // Reseeded once per jukebox built; with a fixed seedClock, every build restarts the same random
  // sequence.
  Core::SeedRandom(seedClock());
  jukeBox->SetShuffle(false);
  jukeBox->SetRepeat(true);
  jukeBox->PlayTrack(-1);  // out of range: the first track
  jukeBox->SetMusicVolume(1.0f, 0.0f);
  return jukeBox;
}

void MyLevelFactory::PopulateLayer(uint32_t level, uint32_t layer) {
  // Does nothing for an out-of-range level or layer, or before any build has set layers_.
  if (level >= kLevelCount || layer >= kLayerCount || !layers_[layer]) return;
  LevelContent::BuildTarget target;
  target.layer = layers_[layer];
  target.layerIndex = layer;
  target.actors = actors_;
  target.newSprite = &NewSprite;
  std::vector<Tandrel::GameObject*>& built = built_[level][layer];
  // Cleared first, so after the loop built[i] is the object made from row i of the layer table.
  built.clear();
  for (const LevelContent::ObjectRow& row : LevelContent::GetLayerTable(level, layer))
    built.push_back(LevelContent::CreateObject(row, target));
  LoadLayerCollisions(level, layer);
}

void MyLevelFactory::LoadLayerCollisions(uint32_t level, uint32_t layer) {
  if (layer >= kLayerCount || !layers_[layer]) return;
  // Loaded after the objects, from a path derived from the level and layer numbers alone.
  layers_[layer]->ReadInformation_StaticCollision(Tandrel::Layer::GetStaticCollisionPath(level, layer));
}

void MyLevelFactory::ResetLevelData() {
  // The actors_ slots are kept; every other field goes null, so the accessors return null until
  // the next build.
  for (Tandrel::Camera*& camera : cameras_) camera = nullptr;
  viewport_ = nullptr;
  for (Tandrel::Layer*& layer : layers_) layer = nullptr;
  inGameJukeBox_ = nullptr;
  menuJukeBox_ = nullptr;
  for (Tandrel::Level*& level : levels_) level = nullptr;
  for (auto& level : built_) {
    for (auto& layer : level) layer.clear();
  }
}

// Linear search where the first match wins; index is written only on success.
bool MyLevelFactory::GetLevelIndex(const Core::String& name, uint32_t& index) {
  for (uint32_t i = 0; i < kLevelCount; ++i) {
    if (name == kLevels[i].name) {
      index = i;
      return true;
    }
  }
  return false;
}
