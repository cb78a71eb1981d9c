// The small game of the framework's own that the saved-game tests and the
// saved-game fuzz target play: level 0, "yard", is a layer of falling
// crates with rigid bodies and collision shapes over static ground, a
// gliding platform with a mounted marker, a steered sprite blown about by
// the engine's random generator, a line, a particle system and a looping
// sound, seen through one camera; level 1, "hall", holds one plain sprite.
#pragma once
#include <string>
#include <vector>

#include "collision/Collision_Engine.h"
#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Circle.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_LevelFactory.h"
#include "framework/Tandrel_Line.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_Viewport.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_Force.h"
#include "platform/PAL_Files.h"
#include "tests/CollisionScenes.h"

namespace SavedGameScenes {

using Math::Point2D;
using Math::Vector2D;
using Tandrel::Game;
using Tandrel::GameObject;
using Tandrel::Layer;
using Tandrel::Level;
using Tandrel::Sprite;

inline const Engine::ApplicationSettings kSettings{800, 600, 85, 0, false, true};
// The fixed frame step of every run.
constexpr float kStep = 1.0f / 60.0f;

// One strip's animation, held while a sprite is made from it: the sprite
// keeps the engine animation, and this one goes with the full expression.
struct HeldAnimations {
  Core::SmartPointer<Tandrel::SpriteAnimation> held;
  std::vector<Tandrel::SpriteAnimation*> list;
  operator const std::vector<Tandrel::SpriteAnimation*>&() const { return list; }
};

inline HeldAnimations Animations(const char* file, int32_t columns, std::vector<float> delays) {
  HeldAnimations animations;
  animations.held = new ("SavedGameScenes", __LINE__)
      Tandrel::SpriteAnimation(Core::String(PAL::ResourcePath("Animations", file)), columns, 1, delays);
  animations.held->SetLoopEndingFrame(columns - 1);
  animations.list.push_back(animations.held.Get());
  return animations;
}

// A platform that glides between two x bounds at its own speed, which its
// record keeps after the sprite's.
class Glider : public Sprite {
 public:
  Glider() = default;
  explicit Glider(const std::vector<Tandrel::SpriteAnimation*>& animations) : Sprite(animations) {}
  static Core::Object* Create() { return new ("SavedGameScenes", __LINE__) Glider(); }
  const char* GetClassName() const override { return "SavedGamesTest::Glider"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void Update(float dt) override {
    Sprite::Update(dt);
    const float x = GetPositionX() + speed * dt;
    if (x > 150.0f || x < -150.0f) speed = -speed;
    SetPositionX(x);
  }
  void Save(Core::File& file) override {
    Sprite::Save(file);
    file.WriteFloat(speed);
  }
  void Load(Core::File& file) override {
    Sprite::Load(file);
    file.ReadFloat(speed);
  }
  float speed = 70.0f;
};

// The player's stand-in: Left and Right push it, and a gust from the
// engine's random generator pushes it every frame.
class Pilot : public Sprite {
 public:
  Pilot() = default;
  explicit Pilot(const std::vector<Tandrel::SpriteAnimation*>& animations) : Sprite(animations) {}
  static Core::Object* Create() { return new ("SavedGameScenes", __LINE__) Pilot(); }
  const char* GetClassName() const override { return "SavedGamesTest::Pilot"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void Update(float dt) override {
    Sprite::Update(dt);
    Vector2D velocity;
    if (!GetVelocity(velocity)) return;
    Input::Keyboard* keyboard = Game::GetInstance()->GetKeyboard().Get();
    if (keyboard->IsPressed(Input::kKeyLeft)) velocity.x -= 400.0f * dt;
    if (keyboard->IsPressed(Input::kKeyRight)) velocity.x += 400.0f * dt;
    velocity.x += Core::RandomFloat(-20.0f, 20.0f) * dt;
    SetVelocity(velocity);
  }
};

inline const Core::ClassRegistration s_glider("SavedGamesTest::Glider", &Glider::Create);
inline const Core::ClassRegistration s_pilot("SavedGamesTest::Pilot", &Pilot::Create);

inline void AddBody(GameObject& object, Layer& layer, Collision2D::CollisionActor* actor, float gravity) {
  object.AddCollision(CollisionScenes::MakeObject(actor, 1), layer.GetCollisionId());
  object.AddPhysicalProperties(Physics2D::MassProperties(1.0f, 500.0f, Point2D()), Physics2D::RigidBody::kEuler);
  int32_t force = 0;
  object.AddForce(new ("SavedGameScenes", __LINE__) Physics2D::GravityForce(Vector2D(0.0f, -1.0f), gravity), force);
}

// Level 0, "yard": the scene above; level 1, "hall": one plain sprite.
class YardFactory : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 2; }
  Level* CreateLevel(uint32_t index) override {
    Game* game = Game::GetInstance();
    auto* level = new ("SavedGameScenes", __LINE__) Level();
    level->SetName(index == 0 ? "yard" : "hall");
    auto* layer = new ("SavedGameScenes", __LINE__) Layer(0.0f);
    layer->SetName("main");
    level->AddLayer(layer);
    auto* camera = new ("SavedGameScenes", __LINE__) Tandrel::Camera(45.0f);
    camera->SetPosition(Point2D(0.0f, 0.0f));
    layer->AddGameObject(camera);
    auto* view = new ("SavedGameScenes", __LINE__) Tandrel::Viewport(0, 0, 800, 600);
    view->SetName("view");
    view->SetCamera(camera);
    level->AddViewport(view);
    if (index != 0) {
      auto* plain = new ("SavedGameScenes", __LINE__) Sprite(Animations("Platform.png", 1, {1.0f}));
      plain->SetName("plain");
      layer->AddGameObject(plain);
      return level;
    }

    layer->SetCollisionProperties(Point2D(-400.0f, -400.0f), 800, 800, 100);
    layer->AddStaticLineSegment(Point2D(-300.0f, -200.0f), Point2D(300.0f, -200.0f), 0, 1);
    layer->AddStaticLineSegment(Point2D(-300.0f, -200.0f), Point2D(-300.0f, 300.0f), 0, 2);
    layer->AddStaticLineSegment(Point2D(300.0f, -200.0f), Point2D(300.0f, 300.0f), 0, 3);
    layer->AddStaticCircle(Point2D(0.0f, -190.0f), 12.0f, 0, 4);
    Collision2D::CollisionActor* box = CollisionScenes::MakeShapeActor(
        Collision2D::KelRect(12.0f, -12.0f, 12.0f, -12.0f),
        {{Vector2D(-12.0f, -12.0f), Vector2D(12.0f, -12.0f), 1}, {Vector2D(12.0f, -12.0f), Vector2D(12.0f, 12.0f), 2},
         {Vector2D(12.0f, 12.0f), Vector2D(-12.0f, 12.0f), 3}, {Vector2D(-12.0f, 12.0f), Vector2D(-12.0f, -12.0f), 4}});
    game->AddCollisionActor(box);

    for (int i = 0; i < 5; ++i) {
      auto* crate = new ("SavedGameScenes", __LINE__) Sprite(Animations("Blue_Digits.png", 10, std::vector<float>(10, 0.07f)));
      crate->SetName("crate");
      crate->SetCollisionActorIndex(0);
      crate->SetPosition(Point2D(-120.0f + 55.0f * static_cast<float>(i), 40.0f + 30.0f * static_cast<float>(i)));
      AddBody(*crate, *layer, box, 60.0f);
      crate->Play(true);
      layer->AddGameObject(crate);
    }
    auto* glider = new ("SavedGameScenes", __LINE__) Glider(Animations("Platform.png", 1, {1.0f}));
    glider->SetName("glider");
    glider->SetCollisionActorIndex(0);
    glider->SetPosition(Point2D(0.0f, -100.0f));
    glider->AddCollision(CollisionScenes::MakeObject(box, 1), layer->GetCollisionId());
    layer->AddGameObject(glider);
    auto* marker = new ("SavedGameScenes", __LINE__) Tandrel::Circle(6.0f);
    marker->SetName("marker");
    marker->SetPosition(Point2D(0.0f, -80.0f));
    glider->Mount(marker);
    layer->AddGameObject(marker);

    auto* pilot = new ("SavedGameScenes", __LINE__) Pilot(Animations("Platform.png", 1, {1.0f}));
    pilot->SetName("pilot");
    pilot->SetCollisionActorIndex(0);
    pilot->SetPosition(Point2D(100.0f, 150.0f));
    AddBody(*pilot, *layer, box, 40.0f);
    layer->AddGameObject(pilot);

    auto* line = new ("SavedGameScenes", __LINE__) Tandrel::Line(Point2D(-50.0f, 0.0f), Point2D(50.0f, 10.0f));
    line->SetName("line");
    layer->AddGameObject(line);
    auto* sparks = new ("SavedGameScenes", __LINE__) Tandrel::ParticleSystem(
        Core::String(PAL::ResourcePath("ParticleSystems", "Spark.png")), 16, 4.0f, Vector2D(0.0f, -10.0f));
    sparks->SetName("sparks");
    layer->AddGameObject(sparks);
    auto* hum = new ("SavedGameScenes", __LINE__) Tandrel::Sound(
        Core::String(PAL::ResourcePath("Sounds", "LandsOnPlatforms.wav")), 0, 1.0f, true, 0.0f, true);
    hum->SetName("hum");
    layer->AddGameObject(hum);
    return level;
  }
  void ResetLevelData() override {}
  bool GetLevelIndex(const Core::String& name, uint32_t& index) override {
    if (name != "yard" && name != "hall") return false;
    index = name == "yard" ? 0 : 1;
    return true;
  }
};

class TestGame : public Game {
 public:
  explicit TestGame(Tandrel::LevelFactory* factory, uint32_t startingLevel = 0)
      : Game(factory, kSettings, startingLevel) {}
  // One frame with a fixed elapsed time: the frame clock of a test.
  void Step(float dt = kStep) { UpdateFrame(dt); }
};

// The whole state of a game: its saved-game record.
inline std::vector<uint8_t> State(Game& game) {
  Core::MemoryFile file;
  game.Save(file);
  return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetSize());
}

// Loads the game's own record once: a record can spell a state more than
// one way (the HUD's "no font" reads back as the default font), and after
// one load every later state compares byte for byte.
inline bool Settle(Game& game) {
  const std::vector<uint8_t> state = State(game);
  return game.LoadGame(state.data(), static_cast<int32_t>(state.size()));
}

}  // namespace SavedGameScenes
