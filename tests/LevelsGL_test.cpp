// The level factory over a real game (OpenGL through Mesa, the collision,
// physics and sound engines): the ten levels of the level table with their
// layers, cameras, viewports and music; the 61 actors in their three
// places; every built object read back against its table row; level 0
// against the object tables as designed; the network gate; the static
// collision files; the sound layer; and a golden picture of level 0's HUD.
//
// The reference picture is tests/golden/LevelsGL_hud.png. To make it again
// run the test with ZV_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "audio/Sound_Engine.h"
#include "collision/Collision_Actor.h"
#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "collision/Collision_Layer.h"
#include "engine/Engine_Main.h"
#include "engine/Engine_SceneGraph.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_Viewport.h"
#include "game/Zorvane_MyLevelFactory.h"
#include "levels/Zorvane_LevelBuilder.h"
#include "levels/Zorvane_LevelContent.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_RigidBody.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_MessagePump.h"
#include "renderer/Internal_TextureOGL.h"
#include "renderer/Renderer_IRenderer.h"
#include "tests/ImageFiles.h"

namespace {

using Core::SmartPointer;
using LevelContent::ObjectClass;
using LevelContent::ObjectRow;
using Math::Point2D;
using Tandrel::GameObject;
using Tandrel::Layer;
using Tandrel::Level;

// The 800 by 600 size is the window the rest of the file assumes: the layer grids, the viewport
// checks, ReadWindow's buffer and every pixel coordinate in the HUD tests use it, so changing it
// means changing those too.
const Engine::ApplicationSettings kSettings{800, 600, 85, 0, false, true};

// A plain Game over the given factory and the shared settings; it adds no behaviour of its own.
class LevelsGame : public Tandrel::Game {
 public:
  explicit LevelsGame(Tandrel::LevelFactory* factory) : Game(factory, kSettings, 9) {}
};

// Installed as the factory's seed clock in SetUp, so any build that asks the clock for a seed gets
// 1234 on every run and the built objects and the drawn HUD stay repeatable.
uint32_t FixedSeed() { return 1234u; }

// Levels are built here without being entered: the game runs no level, so
// the built objects are read back as the factory left them, before any of
// them starts.
class LevelsGLTest : public ::testing::Test {
 protected:
  // The seed hook is set before the factory and game are made, so it is already in place for them.
  // The pump loop then repeats until PAL::PumpMessages reports true, with an empty body.
  void SetUp() override {
    MyLevelFactory::seedClock = &FixedSeed;
    factory_ = new ("LevelsGL_test", __LINE__) MyLevelFactory();
    game_ = new ("LevelsGL_test", __LINE__) LevelsGame(factory_.Get());
    while (!PAL::PumpMessages()) {
    }
  }
  // Drop runs first, while the game and its engines still exist, since it clears the collision,
  // physics and sound engines. The game is reset before the factory because it was handed the
  // factory's raw pointer when it was made.
  void TearDown() override {
    Drop();
    game_->Shutdown();
    game_.Reset();
    factory_.Reset();
  }
  // A fresh build of the level, as a level switch makes it.
  Level* Build(uint32_t index) {
    Drop();
    game_->ClearCollisionActors();
    factory_->ResetLevelData();
    GameObject::ResetObjectIds();
    level_ = factory_->CreateLevel(index);
    return level_.Get();
  }
  // Can be called with no level held. Clearing the collision, physics and sound engines here means
  // the next build cannot meet collision objects, bodies or sounds left by the previous one.
  void Drop() {
    if (level_) level_->Release();
    level_.Reset();
    game_->GetCollisionEngine()->Clear();
    game_->GetPhysicsEngine()->Reset();
    game_->GetSoundEngine()->ReleaseAll();
  }
  // Always reads level 0's built objects, whatever level was last built, so it is only meaningful
  // after Build(0).
  std::vector<GameObject*> Objects(uint32_t layer) { return factory_->GetBuiltObjects(0, layer); }
  std::vector<uint8_t> DrawHud(Level* level);

  // The factory owns the levels' shared pieces (layers, cameras, jukeboxes, actors); the game was
  // made over it; level_ holds the level last built.
  SmartPointer<MyLevelFactory> factory_;
  SmartPointer<LevelsGame> game_;
  SmartPointer<Level> level_;
};

// Maps a row's object class to the name GetClassName must report. Any class without a case here
// falls to Tandrel::Sprite, so a new object class needs a case added or its objects will be
// expected as plain sprites.
const char* ClassNameOf(ObjectClass c) {
  switch (c) {
    case ObjectClass::kSound: return "Tandrel::Sound";
    case ObjectClass::kParticles: return "Tandrel::ParticleSystem";
    case ObjectClass::kPlayer: return "CPlayer";
    case ObjectClass::kPlatform: return "CPlatform";
    case ObjectClass::kItem: return "CItem";
    case ObjectClass::kDesPlat: return "CDesPlat";
    default: return "Tandrel::Sprite";
  }
}

// ---- Built objects against their rows ----

void ExpectBuiltAsRow(const GameObject* object, const ObjectRow& row, uint32_t layer, MyLevelFactory& factory) {
  // Every failure below, in any branch, then names the row it came from.
  SCOPED_TRACE(row.name);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetName(), row.name.c_str());
  EXPECT_STREQ(object->GetClassName(), ClassNameOf(row.objectClass));
  // Checks both that the object points at the factory's layer and that the layer's name lookup
  // returns it. A match is looked for with find rather than expecting one result, so rows that
  // share a name still pass.
  EXPECT_EQ(object->GetLayer(), factory.GetLayer(layer));
  std::vector<GameObject*> named;
  factory.GetLayer(layer)->GetGameObjectsByName(row.name.c_str(), named);
  EXPECT_NE(std::find(named.begin(), named.end(), object), named.end());

  // Sounds end here and get no sprite checks. The file is matched as a substring because
  // GetFileName holds a full path. The other values are not in the row and are pinned to their
  // built defaults; nothing plays yet because the level is never entered.
  if (row.objectClass == ObjectClass::kSound) {
    auto* sound = dynamic_cast<const Tandrel::Sound*>(object);
    ASSERT_NE(sound, nullptr);
    const std::string file = sound->GetFileName().c_str();
    EXPECT_NE(file.find("/Resources/Sounds/" + row.soundFile), std::string::npos) << file;
    EXPECT_EQ(sound->GetLooping(), row.looping);
    EXPECT_EQ(sound->GetPositionMode(), 0);
    EXPECT_EQ(sound->GetIntensity(), 10.0f);
    EXPECT_EQ(sound->GetIntroFraction(), 0.0f);
    EXPECT_FALSE(sound->IsInMemory());
    EXPECT_EQ(sound->GetVolume(), 1.0f);
    EXPECT_EQ(sound->GetPitch(), 1.0f);
    EXPECT_EQ(sound->GetPosition(), Point2D(0, 0));
    EXPECT_EQ(sound->GetLifeTime(), 0.0f);
    EXPECT_FALSE(sound->IsPlaying());
    return;
  }
  // A particle row must carry its settings, since row.particles is dereferenced without a check.
  // Rotation speed and the emitter's 0 to 360 degree range are not in the settings, so they are
  // fixed here, and a particle system gets no collision object.
  if (row.objectClass == ObjectClass::kParticles) {
    auto* system = dynamic_cast<const Tandrel::ParticleSystem*>(object);
    ASSERT_NE(system, nullptr);
    const LevelContent::ParticleSettings& s = *row.particles;
    EXPECT_EQ(system->GetMaxParticles(), s.count);
    EXPECT_EQ(system->GetParticleSize(), s.size);
    EXPECT_EQ(system->GetGravity(), s.gravity);
    EXPECT_EQ(system->GetPosition(), s.position);
    EXPECT_EQ(system->GetZOrder(), s.zOrder);
    EXPECT_TRUE(system->GetVisible());
    EXPECT_EQ(system->GetRecycleParticles(), s.recycle);
    float a = 0, b = 0;
    system->GetEmissionRate(a, b);
    EXPECT_EQ(a, s.emissionRate[0]);
    EXPECT_EQ(b, s.emissionRate[1]);
    EXPECT_EQ(system->GetSrcBlendFactor(), s.srcBlend);
    EXPECT_EQ(system->GetDstBlendFactor(), s.dstBlend);
    Math::Color c0, c1;
    system->GetParticleStartingColor(c0, c1);
    EXPECT_EQ(c0, s.startColour[0]);
    EXPECT_EQ(c1, s.startColour[1]);
    system->GetParticleEndingColor(c0, c1);
    EXPECT_EQ(c0, s.endColour[0]);
    EXPECT_EQ(c1, s.endColour[1]);
    system->GetParticleLifeTime(a, b);
    EXPECT_EQ(a, s.particleLife[0]);
    EXPECT_EQ(b, s.particleLife[1]);
    system->GetParticleSpeed(a, b);
    EXPECT_EQ(a, s.speed[0]);
    EXPECT_EQ(b, s.speed[1]);
    system->GetParticleRotationSpeed(a, b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(system->GetParticleDirection(), s.direction);
    Math::Vector2D v0, v1;
    system->GetParticleStartingScale(v0, v1);
    EXPECT_EQ(v0, s.startScale[0]);
    EXPECT_EQ(v1, s.startScale[1]);
    system->GetParticleEndingScale(v0, v1);
    EXPECT_EQ(v0, s.endScale[0]);
    EXPECT_EQ(v1, s.endScale[1]);
    EXPECT_EQ(system->GetUseLocalCoordinates(), s.localCoordinates);
    EXPECT_EQ(system->GetDynamicObject(), nullptr);
    auto* emitter = dynamic_cast<const Tandrel::PointEmitter*>(system->GetEmitter());
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->position, s.emitterPosition);
    EXPECT_EQ(emitter->minAngle, 0.0f);
    EXPECT_EQ(emitter->maxAngle, 360.0f);
    return;
  }

  // Everything else must be a sprite. The animation count is asserted, not expected, so the loop
  // below can index every animation of the row without running past the sprite's. Only frame 0's
  // delay is compared for each animation.
  auto* sprite = dynamic_cast<const Tandrel::Sprite*>(object);
  ASSERT_NE(sprite, nullptr);
  ASSERT_EQ(sprite->GetAnimationsCount(), static_cast<int32_t>(row.animations.size()));
  for (size_t a = 0; a < row.animations.size(); ++a) {
    const int32_t i = static_cast<int32_t>(a);
    EXPECT_EQ(sprite->GetRenderSprite()->GetAnimation(i)->GetName(), row.animations[a].Name());
    EXPECT_EQ(sprite->GetFramesCount(i), row.animations[a].frames);
    EXPECT_FLOAT_EQ(sprite->GetFrameDelay(i, 0), row.animations[a].delay);
  }
  EXPECT_EQ(sprite->GetCollisionActorIndex(), row.actor);
  EXPECT_EQ(sprite->GetOpacity(), row.opacity);
  EXPECT_EQ(sprite->IsPlaying(), row.play);
  EXPECT_EQ(sprite->GetPosition(), row.position);
  EXPECT_EQ(sprite->GetCurrentAnimationIndex(), row.animation);
  EXPECT_EQ(sprite->GetCurrentFrameIndex(), row.frame);
  EXPECT_EQ(sprite->GetLoop(), row.loop);
  EXPECT_EQ(sprite->GetAnimationSpeed(), 1.0f);
  EXPECT_FALSE(sprite->GetFlipHorizontal());
  EXPECT_FALSE(sprite->GetFlipVertical());
  EXPECT_EQ(sprite->GetLifeTime(), 0.0f);
  EXPECT_EQ(sprite->GetVisible(), row.visible);
  EXPECT_EQ(sprite->GetRotationAngle(), row.rotation);
  EXPECT_EQ(sprite->GetScale(), row.scale);
  EXPECT_EQ(sprite->GetCenter(), row.centre);
  EXPECT_EQ(sprite->GetZOrder(), row.zOrder);
  // HUD status follows the layer alone: sprites of layer 0 are HUD objects, those of layers 1 and
  // 2 are not.
  EXPECT_EQ(sprite->IsHUDObject(), layer == 0);
  // A row without a colour must leave the modulation at opaque white.
  EXPECT_EQ(sprite->GetModulationColor(), row.hasColour ? row.colour : Math::Color(1, 1, 1, 1));

  // With no network session running, every sprite gets a collision object bound to the factory's
  // actor of its row's index, starting at animation 0 and frame 0 whatever animation the sprite
  // shows.
  const Collision2D::DynamicObject* dynamic = sprite->GetDynamicObject();
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(dynamic->actor, factory.GetCollisionActor(row.actor));
  EXPECT_EQ(dynamic->animationIndex, 0);
  EXPECT_EQ(dynamic->frameIndex, 0);
  EXPECT_EQ(dynamic->GetCollisionType(), row.collisionType);
  EXPECT_EQ(dynamic->GetCollisionThickness(), row.collisionThickness);
  EXPECT_EQ(dynamic->GetUpdateOnIdle(), row.updateOnIdle);
  EXPECT_TRUE(dynamic->GetBoundingRectangleCheckingTileMap());
  EXPECT_EQ(dynamic->GetZCollision(), 0);
  EXPECT_TRUE(dynamic->GetCanCollid(0));
  EXPECT_FALSE(dynamic->GetCanCollid(1));

  // Only platforms get a rigid body: unit mass, zero inertia, centre of mass at the origin and at
  // rest. The velocity is filled with (9, 9) first, so a getter that returned true without writing
  // would fail the zero check.
  if (row.objectClass == ObjectClass::kPlatform) {
    ASSERT_NE(sprite->GetPhysicsId(), 0);
    Physics2D::MassProperties mass;
    ASSERT_TRUE(sprite->GetMassProperties(mass));
    EXPECT_EQ(mass.GetMass(), 1.0f);
    EXPECT_EQ(mass.GetInertia(), 0.0f);
    EXPECT_EQ(mass.GetCenterOfMass(), Point2D(0, 0));
    Math::Vector2D velocity(9, 9);
    ASSERT_TRUE(sprite->GetVelocity(velocity));
    EXPECT_EQ(velocity, Math::Vector2D(0, 0));
    EXPECT_EQ(sprite->GetAngularVelocity(), 0.0f);
  } else {
    EXPECT_EQ(sprite->GetPhysicsId(), 0);
  }
}

// ---- The level table ----

// Each level of the table with its layers, camera, viewport and music,
// and every row of its three tables built in order as the row says.
TEST_F(LevelsGLTest, EveryLevelIsBuiltAsItsTableAndItsRowsSay) {
  // origin, width and height describe layer 1's collision grid; layers 0 and 2 always use the 800
  // by 600 grid at (-400, -300). For GameLevel, layer 1's grid spans x from -836 to 808 and y from
  // -512 to 550.
  struct Row {
    const char* name;
    const char* className;
    bool clear;
    int music;  // 0 none, 1 in-game, 2 menu
    Point2D origin;
    int32_t width, height;
    Point2D camera;
  };
  const Row rows[10] = {
      {"GameLevel", "CGameLvl", false, 1, {-836, -512}, 1644, 1062, {65, 0}},
      {"MainMenu", "MenuClass", true, 2, {-419, -300}, 819, 600, {0, 0}},
      {"LevelSelect", "Level_Select_Class", false, 2, {-691, -300}, 1399, 600, {0, 0}},
      {"LoadingScreen", "LoadingClass", false, 0, {-402, -300}, 864, 600, {0, 0}},
      {"WinLevel", "WinLevelClass", false, 0, {-616, -300}, 1016, 600, {0, 0}},
      {"TutorialLevel1", "CTutorialClass1", false, 1, {-616, -445}, 1208, 809, {65, 0}},
      {"OptionMenu", "OptionClass", true, 2, {-400, -300}, 800, 600, {0, 0}},
      {"CreditsMenu", "CreditsClass", false, 2, {-400, -300}, 800, 600, {0, 0}},
      {"SplashScreen", "SplashClass", true, 0, {-400, -300}, 800, 600, {0, 0}},
      {"Stall", "StallLvl", false, 0, {-400, -300}, 800, 600, {0, 0}},
  };
  // The loop below covers indices 0 to 9, so the table must hold exactly these ten levels.
  EXPECT_EQ(factory_->GetLevelsCount(), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    // Each pass rebuilds from a reset factory, so the layers, cameras and built lists read below
    // belong to level i alone.
    Level* level = Build(i);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(factory_->GetLevel(i), level);
    EXPECT_EQ(level->GetName(), row.name);
    EXPECT_STREQ(level->GetClassName(), row.className);
    EXPECT_EQ(level->GetClearBackBuffer(), row.clear);
    // The clear colour is only checked for levels that clear the back buffer.
    if (row.clear) {
      EXPECT_EQ(level->GetClearColor(), Math::Color(1, 1, 1, 1));
    }

    Tandrel::JukeBox* jukeBox = level->GetJukeBox();
    // Presence is asserted so that the checks below always have a jukebox. Levels share the
    // factory's two jukeboxes: music 1 takes the in-game one, with no fade, and music 2 takes the
    // menu one, with a half-second fade.
    ASSERT_EQ(jukeBox != nullptr, row.music != 0);
    if (jukeBox) {
      EXPECT_EQ(jukeBox, row.music == 1 ? factory_->GetInGameJukeBox() : factory_->GetMenuJukeBox());
      ASSERT_EQ(jukeBox->GetTracksCount(), 1);
      const std::string track = jukeBox->GetTracks()[0].GetFileName().c_str();
      EXPECT_NE(track.find(row.music == 1 ? "/Resources/JukeBoxes/InGameBGM/ORBEL LEVEL 1 ZORVANE 8BIT.wav"
                                          : "/Resources/JukeBoxes/MenuBGM/ORBEL ZORVANE LEVEL 2 8BIT.wav"),
                std::string::npos)
          << track;
      EXPECT_EQ(jukeBox->GetFadeTime(), row.music == 1 ? 0.0f : 0.5f);
      EXPECT_FALSE(jukeBox->GetShuffle());
      EXPECT_TRUE(jukeBox->GetRepeat());
      EXPECT_EQ(jukeBox->GetCurrentTrack(), 0);
      EXPECT_EQ(jukeBox->GetTargetVolume(), 1.0f);
    }

    // Layer 0 is named after the level with "_HUD" added, for example "MainMenu_HUD". Only layer 2
    // has a non-zero depth, compared with FLOAT_EQ.
    ASSERT_EQ(level->GetLayersCount(), 3);
    const char* layerNames[3] = {nullptr, "layer1", "layer2"};
    for (int m = 0; m < 3; ++m) {
      Layer* layer = level->GetLayer(m);
      EXPECT_EQ(factory_->GetLayer(static_cast<uint32_t>(m)), layer);
      EXPECT_EQ(layer->GetIndex(), m);
      EXPECT_EQ(std::string(layer->GetName().c_str()), m == 0 ? std::string(row.name) + "_HUD" : layerNames[m]);
      EXPECT_FLOAT_EQ(layer->GetZOrder(), m == 2 ? 724.26398f : 0.0f);
      EXPECT_EQ(layer->GetScale(), Math::Vector2D(1, 1));
      EXPECT_EQ(layer->GetRotation(), 0.0f);
      // A layer's grid is found through its collision id in the game's collision engine, not
      // through the layer itself.
      const Collision2D::CollisionGrid& grid =
          game_->GetCollisionEngine()->GetLayer(layer->GetCollisionId())->GetGrid();
      EXPECT_EQ(grid.GetOrigin(), m == 1 ? row.origin : Point2D(-400, -300)) << "layer " << m;
      EXPECT_EQ(grid.GetWidth(), m == 1 ? row.width : 800) << "layer " << m;
      EXPECT_EQ(grid.GetHeight(), m == 1 ? row.height : 600) << "layer " << m;
      EXPECT_EQ(grid.GetCellSize(), 100.0f);
    }

    // Each level's single camera is named camera0 in layer 2, and it is the camera the factory
    // keeps for that level index.
    std::vector<GameObject*> cameras;
    level->GetLayer(2)->GetGameObjectsByName("camera0", cameras);
    ASSERT_EQ(cameras.size(), 1u);
    auto* camera = dynamic_cast<Tandrel::Camera*>(cameras[0]);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(factory_->GetCamera(i), camera);
    EXPECT_EQ(camera->GetPosition(), row.camera);
    // One viewport covers the whole window. Its grey clear colour, 0.25098 in each channel, is 64
    // of 255, the value the golden HUD test finds at the left edge.
    ASSERT_EQ(level->GetViewportsCount(), 1);
    Tandrel::Viewport* viewport = level->GetViewport(0);
    EXPECT_EQ(factory_->GetViewport(), viewport);
    EXPECT_EQ(viewport->GetCamera(), camera);
    EXPECT_EQ(viewport->GetX(), 0);
    EXPECT_EQ(viewport->GetY(), 0);
    EXPECT_EQ(viewport->GetWidth(), 800);
    EXPECT_EQ(viewport->GetHeight(), 600);
    EXPECT_EQ(viewport->GetClearColor(), Math::Color(0.25098f, 0.25098f, 0.25098f, 1.0f));

    // The built list runs parallel to the layer's table, row for row, so built[r] is checked
    // against table[r].
    for (uint32_t m = 0; m < 3; ++m) {
      const LevelContent::LayerTable& table = LevelContent::GetLayerTable(i, m);
      const std::vector<GameObject*> built = factory_->GetBuiltObjects(i, m);
      ASSERT_EQ(built.size(), table.size()) << "layer " << m;
      // The layer holds the table's objects (and, in layer 2, the camera).
      EXPECT_EQ(factory_->GetLayer(m)->GetPendingAdditionsCount(),
                static_cast<int32_t>(table.size()) + (m == 2 ? 1 : 0));
      for (size_t r = 0; r < table.size(); ++r) {
        ExpectBuiltAsRow(built[r], table[r], m, *factory_);
        // Ids follow creation order within the layer.
        if (r > 0) {
          // Strictly increasing ids also rule out two objects sharing an id.
          EXPECT_LT(built[r - 1]->GetID(), built[r]->GetID());
        }
      }
    }
  }
}

TEST_F(LevelsGLTest, EachLevelsPictureListNamesWhatItsBuildLoadsInThatOrder) {
  // The loading screen prefetches these lists: a picture missing from one
  // would be decoded on the loading thread again, one too many would be
  // decoded for nothing.
  Renderer::TextureCache* cache = Renderer::GetTextureCache();
  ASSERT_NE(cache, nullptr);
  // Each level is checked against the cache as it stands after the earlier builds. Files already
  // cached before the build are removed from both sides, so a picture shared with an earlier level
  // counts on neither side, and the two vectors must then match in order as well as in content.
  for (uint32_t i = 0; i < factory_->GetLevelsCount(); ++i) {
    SCOPED_TRACE(MyLevelFactory::GetLevelName(i));
    Drop();
    std::set<std::string> before;
    for (Renderer::TextureOGL* texture : cache->textures) before.insert(texture->GetFileName());
    ASSERT_NE(Build(i), nullptr);
    std::vector<std::string> loaded, listed;
    for (Renderer::TextureOGL* texture : cache->textures) {
      if (!before.count(texture->GetFileName())) loaded.push_back(texture->GetFileName());
    }
    for (const std::string& file : MyLevelFactory::GetPictureFiles(i)) {
      if (!before.count(file)) listed.push_back(file);
    }
    EXPECT_EQ(listed, loaded);
  }
  // An index just past the table has an empty picture list.
  EXPECT_TRUE(MyLevelFactory::GetPictureFiles(factory_->GetLevelsCount()).empty());
}

// The sentinel 77 shows that a failed lookup leaves the index untouched. Matching is exact: a
// different case, an empty name, a trailing space and a bare prefix are all rejected.
TEST_F(LevelsGLTest, LevelsAreFoundByTheirExactNames) {
  uint32_t index = 77;
  EXPECT_TRUE(factory_->GetLevelIndex("Stall", index));
  EXPECT_EQ(index, 9u);
  EXPECT_TRUE(factory_->GetLevelIndex("GameLevel", index));
  EXPECT_EQ(index, 0u);
  for (const char* name : {"stall", "", "GameLevel ", "Level"}) {
    index = 77;
    EXPECT_FALSE(factory_->GetLevelIndex(name, index)) << name;
    EXPECT_EQ(index, 77u);
  }
  EXPECT_EQ(MyLevelFactory::GetLevelName(4), std::string("WinLevel"));
  // GetLevelName gives nullptr past the last level.
  EXPECT_EQ(MyLevelFactory::GetLevelName(10), nullptr);
}

// Level 0, built once (each picture is loaded once for all the checks): its
// object tables, its sounds, the same rows on a network client, the actors
// in their three places and a restart that builds everything anew.
class GameLevelTest : public LevelsGLTest {
 protected:
  // As the object tables give it, written out here on their own so that a
  // typo in the content tables cannot hide behind the same typo.
  void ObjectTables();
  // The six sounds load and play (silently: the null device).
  void SoundLayer();
  // A client of a running network session builds the same objects without
  // collision objects or rigid bodies; sounds and particles are the same.
  void NetworkClient();
  // Checks the 61 actors against the game's list and each sprite's collision object, then rebuilds
  // level 0 from a reset factory.
  void ActorsAndRestart();
};

// The helpers share the one level built here and run in this order; ActorsAndRestart comes last
// because it replaces level_ with a fresh build.
TEST_F(GameLevelTest, BuildsItsThreeLayersAsDesigned) {
  // An index past the table still rebuilds the actors, and makes no level.
  EXPECT_EQ(Build(10), nullptr);
  EXPECT_EQ(game_->GetCollisionActors().size(), 61u);
  ASSERT_NE(Build(0), nullptr);
  ObjectTables();
  SoundLayer();
  NetworkClient();
  ActorsAndRestart();
}

// Each array lists its layer's objects in build order, and index i of the array is checked against
// built object i. Rows that share art share an actor, as the four score digits share actor 2 and
// the five platforms share actor 26.
void GameLevelTest::ObjectTables() {
  struct Expected {
    const char* name;
    float x, y, z, sx, sy, rotation, opacity;
    bool visible, playing, loop;
    int actor, animation;
  };
  const Expected hud[] = {
      {"Sidebar", 333, 0, 0, 1, 1, 0, 1, true, true, true, 0, 0},
      {"AbilityNotification", -64, 340, 0, 1, 1, 0, 1, true, true, true, 1, 0},
      {"ScoreDigit3", 350, -233, 0.1f, 0.75f, 0.75f, 0, 1, true, false, false, 2, 0},
      {"ScoreDigit4", 382, -234, 0.1f, 0.75f, 0.75f, 0, 1, true, false, false, 2, 0},
      {"Star0", 374, -192, 0.1f, 0.5f, 0.5f, 0, 1, true, true, true, 3, 0},
      {"Star1", 333, -192, 0.1f, 0.5f, 0.5f, 0, 1, true, true, true, 3, 0},
      {"Star2", 292, -192, 0.1f, 0.5f, 0.5f, 0, 1, true, true, true, 3, 0},
      {"HealthSymbol", 367, 25, 0.1f, 0.5f, 0.5f, 0, 1, true, true, true, 4, 0},
      {"HealthMeter", 365, 166, 0.1f, 0.5f, 0.5f, 90, 1, true, false, false, 5, 0},
      {"ScoreTitle", 333, -275, 0.1f, 1, 1, 0, 1, true, true, true, 6, 0},
      {"PowerFill", 300, -15, 0.1f, 1, 1, 90, 1, true, true, true, 7, 0},
      {"TimeSymbol", 300, 28, 0.1f, 1, 1, 0, 1, true, true, true, 8, 0},
      {"ScoreDigit1", 286, -234, 0.1f, 0.75f, 0.75f, 0, 1, true, false, false, 2, 0},
      {"ScoreDigit2", 318, -234, 0.1f, 0.75f, 0.75f, 0, 1, true, false, false, 2, 0},
      {"HealthFrame", 333, 131, 0.2f, 1, 1, 0, 1, true, true, true, 9, 0},
      {"Blank", 0, 0, 1, 400, 300, 0, 0, true, true, true, 10, 0},
      {"Pause_Blank", 0, 0, 2, 400, 300, 0, 0, true, true, true, 10, 0},
      {"Resume_BTN", 0, 0, 2.1f, 1, 1, 0, 1, true, true, true, 11, 0},
      {"Quit_BTN", 0, -152, 2.1f, 1, 1, 0, 1, true, true, true, 12, 0},
      {"Pause_Glow", 0, 150, 2.1f, 1, 1, 0, 1, true, true, true, 13, 0},
      {"Restart_BTN", -1, -77, 2.1f, 1, 1, 0, 1, true, true, true, 14, 0},
      {"Pause_BG", 0, 0, 2.05f, 1, 1, 0, 1, true, true, true, 15, 0},
  };
  const Expected play[] = {
      {"Background", 0, 0, -0.1f, 1, 1, 0, 1, true, false, false, 16, 0},
      {"Glow", 0, 0, -0.05f, 1, 1, 0, 1, true, true, true, 17, 0},
      {"Player", 0, 0, 0, 1, 1, 0, 1, true, true, true, 18, 0},
      {"Destroyed", 0, 0, 0, 1, 1, 0, 1, false, true, false, 19, 0},
      {"LevelCue", 0, 0, 0, 1, 1, 0, 1, true, false, false, 20, 0},
      {"Item0", 0, 0, 0, 1, 1, 0, 1, false, true, true, 21, 0},
      {"Item1", 0, 0, 0, 1, 1, 0, 1, false, true, true, 21, 0},
      {"Item2", 0, 0, 0, 1, 1, 0, 1, false, true, true, 21, 0},
      {"Item3", 0, 0, 0, 1, 1, 0, 1, false, true, true, 21, 0},
      {"Item4", 0, 0, 0, 1, 1, 0, 1, false, true, true, 21, 0},
      {"DamagedFrame", 0, 0, 0, 1, 1, 0, 0, true, true, true, 22, 0},
      {"ItemAnimSprite", -493, 9, 0, 1, 1, 0, 1, true, true, true, 23, 0},
      {"Shadow", 0, 0, 0, 1, 1, 0, 1, true, true, true, 24, 0},
      {"TunnelLightRight", 141, 0, 0, 1, 1, 0, 1, true, true, true, 25, 0},
      {"TunnelLightLeft", -142, 0, 0, 1, 1, 180, 1, true, true, true, 25, 0},
      {"TunnelLightUp", 0, -141, 0, 1, 1, -90, 1, true, true, true, 25, 0},
      {"TunnelLightDown", 0, 142, 0, 1, 1, 90, 1, true, true, true, 25, 0},
      {"Plat4", 0, 0, 0.1f, 1, 1, 0, 1, true, true, true, 26, 2},
      {"Plat1", 0, 0, 0.1f, 1, 1, 0, 1, true, true, true, 26, 2},
      {"Plat0", 0, 0, 0.1f, 1, 1, 0, 1, true, true, true, 26, 2},
      {"Plat2", 0, 0, 0.1f, 1, 1, 0, 1, true, true, true, 26, 2},
      {"Plat3", 0, 0, 0.1f, 1, 1, 0, 1, true, true, true, 26, 2},
  };
  const char* sounds[][2] = {{"Plat_Col_Sound", "LandsOnPlatforms.wav"},
                             {"Hour_Item_Sound", "Collect_Hourgalss.wav"},
                             {"Star_Item_Sound", "Collect_Stars.wav"},
                             {"Time_Slow_Sound", "Time_SlowsDown.wav"},
                             {"Final_Plat_Col_Sound", "LandsOnFINAL_Platform.wav"},
                             {"Player_Death_Sound", "PlayerDisintegrates.wav"}};

  // An ASSERT inside the lambda returns only from the lambda, so a row that is not a sprite fails
  // and the loop goes on to the next row.
  auto check = [](GameObject* object, const Expected& e) {
    SCOPED_TRACE(e.name);
    auto* sprite = dynamic_cast<Tandrel::Sprite*>(object);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetName(), e.name);
    EXPECT_EQ(sprite->GetPosition(), Point2D(e.x, e.y));
    EXPECT_EQ(sprite->GetZOrder(), e.z);
    EXPECT_EQ(sprite->GetScale(), Math::Vector2D(e.sx, e.sy));
    EXPECT_EQ(sprite->GetRotationAngle(), e.rotation);
    EXPECT_EQ(sprite->GetOpacity(), e.opacity);
    EXPECT_EQ(sprite->GetVisible(), e.visible);
    EXPECT_EQ(sprite->IsPlaying(), e.playing);
    EXPECT_EQ(sprite->GetLoop(), e.loop);
    EXPECT_EQ(sprite->GetCollisionActorIndex(), e.actor);
    EXPECT_EQ(sprite->GetCurrentAnimationIndex(), e.animation);
    EXPECT_EQ(sprite->GetCurrentFrameIndex(), 0);
  };
  const std::vector<GameObject*> layer0 = factory_->GetBuiltObjects(0, 0);
  ASSERT_EQ(layer0.size(), std::size(hud));
  for (size_t i = 0; i < layer0.size(); ++i) check(layer0[i], hud[i]);
  const std::vector<GameObject*> layer1 = factory_->GetBuiltObjects(0, 1);
  // Layer 1 holds one object beyond the sprite rows: the particle system ItemsPS, built last.
  ASSERT_EQ(layer1.size(), std::size(play) + 1);
  for (size_t i = 0; i < std::size(play); ++i) check(layer1[i], play[i]);
  EXPECT_EQ(layer1.back()->GetName(), "ItemsPS");
  EXPECT_EQ(layer1.back()->GetPosition(), Point2D(-600, 90));
  const std::vector<GameObject*> layer2 = factory_->GetBuiltObjects(0, 2);
  ASSERT_EQ(layer2.size(), std::size(sounds));
  for (size_t i = 0; i < layer2.size(); ++i) {
    auto* sound = dynamic_cast<Tandrel::Sound*>(layer2[i]);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetName(), sounds[i][0]);
    EXPECT_NE(std::string(sound->GetFileName().c_str()).find(sounds[i][1]), std::string::npos);
  }

  // The departures from the common values.
  auto find = [&](const std::vector<GameObject*>& list, const char* name) {
    for (GameObject* o : list)
      if (o->GetName() == name) return o;
    return static_cast<GameObject*>(nullptr);
  };
  EXPECT_EQ(find(layer0, "PowerFill")->GetCenter(), Point2D(-90, 0));
  EXPECT_EQ(find(layer0, "Blank")->GetModulationColor(), Math::Color(1, 0, 0, 1));
  EXPECT_EQ(find(layer0, "Pause_Blank")->GetModulationColor(), Math::Color(1, 0, 0, 1));
  auto* player = dynamic_cast<Tandrel::Sprite*>(find(layer1, "Player"));
  EXPECT_EQ(player->GetFramesCount(0), 12);
  EXPECT_EQ(player->GetFramesCount(1), 11);  // 11 frames cut from a 4 x 3 grid
  // The player is the object shown here with collision type 1.
  EXPECT_EQ(player->GetDynamicObject()->GetCollisionType(), 1);
  // The platform rows name animation 2, and the current animation is then the one called
  // "Platform"; animations 4 and 5 have 12 and 6 frames.
  auto* platform = dynamic_cast<Tandrel::Sprite*>(find(layer1, "Plat0"));
  EXPECT_EQ(platform->GetCurrentAnimationName(), "Platform");
  EXPECT_EQ(platform->GetFramesCount(4), 12);
  EXPECT_EQ(platform->GetFramesCount(5), 6);
}

void GameLevelTest::SoundLayer() {
  // Without a sound device the sound checks are skipped rather than failed.
  if (!game_->GetSoundEngine()->IsInitialized()) return;  // no sound device
  const std::vector<GameObject*> sounds = factory_->GetBuiltObjects(0, 2);
  ASSERT_EQ(sounds.size(), 6u);
  for (GameObject* object : sounds) {
    auto* sound = dynamic_cast<Tandrel::Sound*>(object);
    ASSERT_NE(sound, nullptr);
    SCOPED_TRACE(sound->GetName().c_str());
    EXPECT_TRUE(sound->GetClip().IsLoaded());
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_TRUE(sound->Play(true));
    EXPECT_TRUE(sound->IsPlaying());
    // Each sound is stopped before the next is tried, so the check that the next one is not yet
    // playing sees only its own state.
    sound->Stop();
  }
}

// Layer 1's rows are built into a fresh layer through CreateObject, with the factory's sprite
// maker and actors and a gate that refuses every collision object and body.
void GameLevelTest::NetworkClient() {
  EXPECT_TRUE(LevelContent::NetworkAllowsCollision());  // no session runs
  SmartPointer<Layer> layer = new ("LevelsGL_test", __LINE__) Layer(0.0f);
  LevelContent::BuildTarget target;
  target.layer = layer.Get();
  target.layerIndex = 1;
  // The target holds a raw pointer into this vector, which lives until the function returns, past
  // every CreateObject call.
  std::vector<Collision2D::CollisionActor*> actors(61);
  for (int32_t k = 0; k < 61; ++k) actors[static_cast<size_t>(k)] = factory_->GetCollisionActor(k);
  target.actors = actors.data();
  target.newSprite = &MyLevelFactory::NewSprite;
  // The count is kept in a static so the lambda reaches it without a capture. It is zeroed on each
  // call because a static keeps its value between runs.
  static int gateQuestions = 0;
  gateQuestions = 0;
  target.collisionGate = [] {
    ++gateQuestions;
    return false;
  };
  int platforms = 0;
  for (const ObjectRow& row : LevelContent::GetLayerTable(0, 1)) {
    GameObject* object = LevelContent::CreateObject(row, target);
    ASSERT_NE(object, nullptr) << row.name;
    EXPECT_EQ(object->GetDynamicObject(), nullptr) << row.name;
    EXPECT_EQ(object->GetPhysicsId(), 0) << row.name;
    // A sprite's position comes from its row and a particle system's from its particle settings.
    EXPECT_EQ(object->GetPosition(), row.IsSprite() ? row.position : row.particles->position);
    if (auto* sprite = dynamic_cast<Tandrel::Sprite*>(object)) {
      EXPECT_EQ(sprite->GetCollisionActorIndex(), row.actor);
    }
    if (row.objectClass == ObjectClass::kPlatform) ++platforms;
  }
  // Asked once for each sprite's collision object and again for each
  // platform's body.
  EXPECT_EQ(gateQuestions, 22 + platforms);
  layer->Release();
}

void GameLevelTest::ActorsAndRestart() {
  Level* first = level_.Get();
  const std::vector<Collision2D::CollisionActor*> actors = game_->GetCollisionActors();
  ASSERT_EQ(actors.size(), 61u);
  // The factory's actors are the game's own list, index for index, and index 61 lies past the end.
  for (int32_t k = 0; k < 61; ++k) EXPECT_EQ(factory_->GetCollisionActor(k), actors[static_cast<size_t>(k)]) << k;
  EXPECT_EQ(factory_->GetCollisionActor(61), nullptr);
  // Every sprite's collision object follows the actor of its index.
  for (uint32_t m = 0; m < 3; ++m) {
    for (GameObject* object : Objects(m)) {
      auto* sprite = dynamic_cast<Tandrel::Sprite*>(object);
      if (!sprite) continue;
      ASSERT_NE(sprite->GetDynamicObject(), nullptr) << sprite->GetName().c_str();
      // Each sprite's collision object holds the same actor as the game's list at that sprite's
      // index, so the three places agree.
      EXPECT_EQ(sprite->GetDynamicObject()->actor, actors[static_cast<size_t>(sprite->GetCollisionActorIndex())])
          << sprite->GetName().c_str();
    }
  }

  // A restart builds everything anew.
  Tandrel::Camera* firstCamera = factory_->GetCamera(0);
  Tandrel::JukeBox* firstJukeBox = first->GetJukeBox();
  SmartPointer<Level> keep = first;
  SmartPointer<Tandrel::JukeBox> keepJukeBox = firstJukeBox;
  level_.Reset();
  game_->ClearCollisionActors();
  factory_->ResetLevelData();
  // ResetLevelData clears the factory's cameras, layers, jukeboxes, levels and built lists; none
  // of them survive into the new build.
  EXPECT_EQ(factory_->GetCamera(0), nullptr);
  EXPECT_EQ(factory_->GetLayer(0), nullptr);
  EXPECT_EQ(factory_->GetInGameJukeBox(), nullptr);
  EXPECT_EQ(factory_->GetLevel(0), nullptr);
  EXPECT_TRUE(factory_->GetBuiltObjects(0, 1).empty());
  level_ = factory_->CreateLevel(0);
  EXPECT_NE(level_.Get(), first);
  EXPECT_NE(factory_->GetCamera(0), firstCamera);
  EXPECT_NE(level_->GetJukeBox(), firstJukeBox);
  // The restart also rebuilds the 61 actors that ClearCollisionActors removed.
  EXPECT_EQ(game_->GetCollisionActors().size(), 61u);
  // The old level is released before its last reference goes, as Drop does for level_.
  keep->Release();
}

TEST_F(LevelsGLTest, EveryLayerHandsItsOwnCollisionFileToItsLayer) {
  // All 30 layer files, ten levels by three layers, are checked. Level 3, layer 1 must find a path
  // ending ".../Resources/Layers Collisions/level3_layer1.txt", and a fresh layer must read it.
  for (uint32_t n = 0; n < 10; ++n) {
    for (uint32_t m = 0; m < 3; ++m) {
      const Core::String path = Layer::GetStaticCollisionPath(n, m);
      EXPECT_NE(std::string(path.c_str()).find("/Resources/Layers Collisions/level" + std::to_string(n) + "_layer" +
                                               std::to_string(m) + ".txt"),
                std::string::npos);
      SmartPointer<Layer> layer = new ("LevelsGL_test", __LINE__) Layer(0.0f);
      EXPECT_TRUE(layer->ReadInformation_StaticCollision(path)) << path.c_str();
      layer->Release();
    }
  }
}

// ---- The HUD as built ----

std::vector<uint8_t> ReadWindow(Renderer::IRenderer* renderer) {
  // 800 by 600 pixels at 3 bytes each is 1,440,000 bytes. The back buffer comes bottom row first,
  // so row y of the picture is copied from row 599 - y; the top row 0 comes from row 599.
  std::vector<uint8_t> bottomUp(800 * 600 * 3);
  renderer->ReadBackBuffer(bottomUp.data(), bottomUp.size());
  std::vector<uint8_t> topDown(bottomUp.size());
  for (int y = 0; y < 600; ++y)
    std::copy_n(&bottomUp[static_cast<size_t>((599 - y) * 800 * 3)], 800 * 3, &topDown[static_cast<size_t>(y * 800 * 3)]);
  return topDown;
}

// One frame of the built level as drawn. Only the HUD layer's objects (and
// the camera) enter the scene; the playing field stays pending and is not
// drawn.
std::vector<uint8_t> LevelsGLTest::DrawHud(Level* level) {
  // Only the HUD and camera layers get an update pass. A time step of 0 keeps every animation on
  // its first frame, so the picture matches the golden image on every run. The order is update
  // passes, transforms, scene graph, then viewport drawing.
  level->GetLayer(0)->UpdatePass(0.0f);
  level->GetLayer(2)->UpdatePass(0.0f);
  level->TransformPass();
  game_->GetSceneGraph()->UpdateScene(0.0f);
  level->ViewportPass(0.0f);
  return ReadWindow(game_->GetRenderer().Get());
}

TEST_F(LevelsGLTest, GoldenHudOfTheGameLevel) {
  // Pixel (x, y) lies at byte (y * 800 + x) * 3, so the left probe is row 300, column 5 and the
  // bar probe is row 20, column 795.
  Level* level = Build(0);
  const std::vector<uint8_t> shot = DrawHud(level);

  // The side bar fills the right edge; the far left shows the viewport's
  // grey clear colour.
  const uint8_t* left = &shot[static_cast<size_t>((300 * 800 + 5) * 3)];
  // 64 is the viewport's clear colour, 0.25098 of 255, with 2 levels of slack for rounding.
  EXPECT_NEAR(left[0], 64, 2);
  EXPECT_NEAR(left[1], 64, 2);
  EXPECT_NEAR(left[2], 64, 2);
  const uint8_t* bar = &shot[static_cast<size_t>((20 * 800 + 795) * 3)];
  // Only an exact 64 in all three channels counts as the clear colour showing through at the right
  // edge.
  EXPECT_FALSE(bar[0] == 64 && bar[1] == 64 && bar[2] == 64) << "the side bar covers the right edge";
  // Run after the two probe checks, so a failure there points at the sidebar or the clear colour
  // before the whole picture is compared.
  ImageFiles::CompareWithGolden(shot, "LevelsGL_hud.png");
}

// The pause panel is a dim sheet with every choice on it; the lit choice is
// a button sprite at the same depth that must show above the sheet,
// whatever order the depth sort leaves equal depths in.
TEST_F(LevelsGLTest, ThePausePanelLiesUnderItsLitChoice) {
  Level* level = Build(0);
  // The named sprite must be alone on the HUD layer. An ASSERT failure only leaves the lambda, so
  // the test goes on to its brightness checks.
  auto setOpacity = [&](const char* name, float opacity) {
    std::vector<GameObject*> named;
    factory_->GetLayer(0)->GetGameObjectsByName(name, named);
    ASSERT_EQ(named.size(), 1u) << name;
    auto* sprite = dynamic_cast<Tandrel::Sprite*>(named[0]);
    ASSERT_NE(sprite, nullptr) << name;
    sprite->SetOpacity(opacity);
  };
  // Mean brightness of the middle of the Resume button (the window's
  // centre) as drawn.
  auto resumeBrightness = [&]() {
    // Each call draws the level afresh, so it reflects the opacities set just before.
    const std::vector<uint8_t> shot = DrawHud(level);
    double sum = 0;
    int count = 0;
    // The patch is 240 pixels wide and 30 tall around the centre (400, 300), 7200 pixels in all.
    for (int y = 300 - 15; y < 300 + 15; ++y) {
      for (int x = 400 - 120; x < 400 + 120; ++x, ++count) {
        const uint8_t* pixel = &shot[static_cast<size_t>((y * 800 + x) * 3)];
        sum += pixel[0] + pixel[1] + pixel[2];
      }
    }
    // Dividing by three times the count averages the channels as well, giving a value between 0
    // and 255.
    return sum / (3.0 * count);
  };
  // As the pause menu opens it: the veil, the sheet, its title, Resume lit.
  setOpacity("Pause_Blank", 0.5f);
  for (const char* name : {"Pause_BG", "Pause_Glow", "Resume_BTN"}) setOpacity(name, 1.0f);
  // If the sheet were drawn above the button, hiding the button would change little. A difference
  // of more than 20 levels shows the lit button lies on top.
  const double lit = resumeBrightness();
  setOpacity("Resume_BTN", 0.0f);
  const double unlit = resumeBrightness();
  EXPECT_GT(lit - unlit, 20.0) << "lit " << lit << ", unlit " << unlit;
}

}  // namespace
