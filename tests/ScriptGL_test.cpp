// Scripts in a running game (SDL's offscreen OpenGL context, the real
// collision and physics engines): a script drives its sprite, its
// collision object and its rigid body through the method tables frame by
// frame, and the game's own method table answers a script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <lua.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/LuaEval.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_LevelFactory.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_SpriteAnimation.h"
#include "physics/Physics_RigidBody.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_MessagePump.h"
#include "script/Lua_ScriptEngine.h"
#include "tests/CollisionScenes.h"

namespace {

namespace fs = std::filesystem;
using Math::Point2D;
using Tandrel::Game;
using Tandrel::Sprite;

// The settings every game in this file is built with; the 800 is the width that
// `game:GetResolutionWidth()` later reports to a script.
const Engine::ApplicationSettings kSettings{800, 600, 85, 0, false, true};

// The process id in the name keeps parallel runs of the test binary from writing over each other's
// script. SetUp writes the file and CreateLevel attaches the script under this same plain name.
std::string ScriptName() { return "zvtest_" + std::to_string(getpid()) + "_hero.lua"; }

// The hero's script: it puts its sprite in place, turns its collision
// object to geometry tests, pushes its body toward the wall, and stops
// once its collision results name the wall.
const char kHeroScript[] = R"lua(
frames = 0
function Constructor()
  local start = CreatePoint()
  start.X = -40
  self:SetPosition(start)
  self:SetFlipHorizontal(true)
  self:SetCurrentFrameIndex(1)
  self:SetCollisionActorIndex(0)
  local body = self:GetCollisionObject()
  body:SetCollisionThickness(0.5)
  thickness = game:GetCollisionEngine():GetDynamicObjectCollisionThickness(self:GetCollisionId())
  mass = self:GetMassProperties():GetMass()
end
function Update(dt)
  frames = frames + 1
  if not hit and self:IsCollidedWithSprite("wall", false) then
    hit = frames
    hitAt = self:GetPositionX()
  end
  local v = CreateVector()
  if not hit then v.X = 300 end
  self:SetVelocity(v)
  if hit then self:SetAngularVelocity(90) end
  speed = self:GetVelocity().X
  body = game:GetPhysicsEngine():GetRigidBody(self:GetPhysicsId()):GetPosition().X
  position = self:GetPositionX()
end
)lua";

// Builds the same scene for each of its three levels: a scripted hero and a wall sharing one
// rectangle actor on a single layer. Each build overwrites `hero` and `wall`, so the fields always
// refer to the most recently built level's sprites.
class ScriptFactory : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 3; }
  Tandrel::Level* CreateLevel(uint32_t index) override {
    // An index past the count yields no level.
    if (index >= GetLevelsCount()) return nullptr;
    Game* game = Game::GetInstance();
    auto* level = new ("ScriptGL_test", __LINE__) Tandrel::Level();
    // These names must match the table in GetLevelIndex, so that `game:GoToLevel('MainMenu')`
    // resolves to index 1.
    level->SetName(index == 0 ? "arena" : index == 1 ? "MainMenu" : "third");
    auto* layer = new ("ScriptGL_test", __LINE__) Tandrel::Layer(0.0f);
    level->AddLayer(layer);
    // A rectangle 20 units on each side, reaching 10 either way from its centre; both sprites
    // collide with it.
    Collision2D::CollisionActor* actor =
        CollisionScenes::MakeRectangleActor(Collision2D::KelRect(10.0f, -10.0f, 10.0f, -10.0f), 1, 2);
    game->AddCollisionActor(actor);

    // The hero's collision object and rigid body are attached before RunScript below, because the
    // script's Constructor reads its collision id, its thickness and its mass.
    hero = MakeSprite("hero");
    hero->AddCollision(CollisionScenes::MakeObject(actor), layer->GetCollisionId());
    // The 2.0 is the mass the Constructor reads back through `GetMassProperties():GetMass()`,
    // which the test expects as 2.0.
    hero->AddPhysicalProperties(Physics2D::MassProperties(2.0f, 1.0f, Point2D()), Physics2D::RigidBody::kEuler);
    // SetScript takes the plain file name; the engine looks it up in the Scripts resource folder
    // that SetUp wrote to.
    hero->SetScript(ScriptName());
    hero->SetHasScript(true);
    wall = MakeSprite("wall");
    // The hero's centre starts at -40 and this one sits at 40. With half-widths of 10 they touch
    // once the hero's centre nears 20, so the recorded `hitAt` falls between the two starting
    // points.
    wall->SetPosition(Point2D(40.0f, 0.0f));
    wall->SetCollisionActorIndex(0);
    wall->AddCollision(CollisionScenes::MakeObject(actor), layer->GetCollisionId());
    layer->AddGameObject(wall.Get());
    layer->AddGameObject(hero.Get());
    // Runs the Constructor now, inside the level build, so the hero's start position, flip, frame
    // and thickness are already set when the test first looks.
    hero->RunScript();
    return level;
  }
  void ResetLevelData() override {}
  // Turns a level name into its index. `game:GoToLevel('MainMenu')` depends on it, and any name
  // outside the table is refused with false.
  bool GetLevelIndex(const Core::String& name, uint32_t& index) override {
    const char* names[] = {"arena", "MainMenu", "third"};
    for (uint32_t i = 0; i < 3; ++i) {
      if (name == names[i]) {
        index = i;
        return true;
      }
    }
    return false;
  }

  // Every sprite here shares one animation cut from a resource image. The hero script's
  // `SetCurrentFrameIndex(1)` relies on the animation having a second frame.
  Core::SmartPointer<Sprite> MakeSprite(const char* name) {
    const Core::String image(PAL::ResourcePath("Animations", "Blue_Digits.png"));
    Core::SmartPointer<Tandrel::SpriteAnimation> animation =
        new ("ScriptGL_test", __LINE__) Tandrel::SpriteAnimation(image, 2, 1, {0.5f, 0.5f});
    Core::SmartPointer<Sprite> sprite = new ("ScriptGL_test", __LINE__) Sprite({animation.Get()});
    sprite->SetName(name);
    return sprite;
  }

  // Kept as smart pointers, so the test can reach the hero's script thread after the level has
  // taken the sprites.
  Core::SmartPointer<Sprite> hero;
  Core::SmartPointer<Sprite> wall;
};

class ScriptGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script file must exist before the Game is constructed, because the first Update builds
    // level 0, and that build runs the hero's script.
    fs::create_directories(PAL::ResourceFolder("Scripts"));
    scriptPath_ = PAL::ResourcePath("Scripts", ScriptName());
    std::ofstream(scriptPath_) << kHeroScript;
    // The interpreter has to be open before the game is pushed to it and before any level build
    // runs a script.
    ASSERT_TRUE(Script::OpenInterpreter());
    factory_ = new ("ScriptGL_test", __LINE__) ScriptFactory();
    game_ = new ("ScriptGL_test", __LINE__) Game(factory_.Get(), kSettings, 0);
    while (!PAL::PumpMessages()) {
    }
    // The shared global every script reads the game through.
    lua_State* L = GetMasterLuaState();
    // "game" has to be a global before the first Update, because the hero's Constructor calls
    // `game:GetCollisionEngine()` while level 0 is being built.
    game_->PushToScript(L);
    lua_setglobal(L, "game");
    game_->Update();  // builds the first level
  }
  void TearDown() override {
    // What scripts hold goes before the game does.
    Script::CloseInterpreter();
    // Released only after the interpreter has closed, as the comment above requires.
    game_.Reset();
    std::error_code ec;
    // A missing file is not an error here; the error code is simply dropped.
    fs::remove(scriptPath_, ec);
  }
  void Frame() {
    // A short pause between updates, so each frame has some time to step by; without it the hero
    // could barely move toward the wall.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    game_->Update();
  }
  double Global(const char* name) {
    // Reads from the hero's own script thread, because script globals such as `hit` and `speed`
    // live in that script's private table, not in the master state.
    lua_State* thread = factory_->hero->GetScript()->GetThread();
    lua_getfield(thread, LUA_GLOBALSINDEX, name);
    // A global that is nil or not a number reads as -12345. That is why the walk loop below keeps
    // going while `Global("hit") < 0`.
    const double value = lua_isnumber(thread, -1) ? lua_tonumber(thread, -1) : -12345.0;
    lua_pop(thread, 1);
    return value;
  }
  std::string Eval(const char* chunk) {
    // Runs on the master state, where the "game" global was set.
    lua_State* L = GetMasterLuaState();
    return TestLua::Eval(L, chunk);
  }

  Core::SmartPointer<ScriptFactory> factory_;
  Core::SmartPointer<Game> game_;
  std::string scriptPath_;
};

TEST_F(ScriptGameTest, AScriptDrivesItsSpriteCollisionAndPhysics) {
  Sprite* hero = factory_->hero.Get();
  // The Constructor must have run without error, or none of the checks that follow mean anything.
  ASSERT_TRUE(hero->GetScript() && !hero->GetScript()->IsNotRunning());
  // The constructor ran through the sprite, collision and physics tables.
  EXPECT_EQ(hero->GetPositionX(), -40.0f);
  EXPECT_TRUE(hero->GetFlipHorizontal());
  EXPECT_EQ(hero->GetCurrentFrameIndex(), 1);
  EXPECT_EQ(hero->GetDynamicObject()->GetCollisionThickness(), 0.5f);
  EXPECT_EQ(Global("thickness"), 0.5);
  EXPECT_EQ(Global("mass"), 2.0);

  // At most 300 frames. The script sets `hit` to its frame count on the first frame its collision
  // results name the wall.
  for (int i = 0; i < 300 && Global("hit") < 0; ++i) Frame();
  ASSERT_GT(Global("hit"), 0) << "the hero never reached the wall";
  EXPECT_LT(Global("hitAt"), 40.0);
  EXPECT_GT(Global("hitAt"), -40.0);
  // After the hit the script zeroes the velocity and sets a spin of 90. The hero should stay
  // within 5 units of where it stopped, while its angle changes.
  const float stoppedAt = hero->GetPositionX();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Global("speed"), 0.0);
  EXPECT_NEAR(hero->GetPositionX(), stoppedAt, 5.0f);
  EXPECT_NE(hero->GetRotationAngle(), 0.0f);  // turning now
  // The script reads the rigid body's X through the physics engine and the sprite's X directly.
  // The two must agree, so sprite and body move as one.
  EXPECT_NEAR(Global("body"), Global("position"), 1e-3);
  // Each Update hook must leave nothing on the script thread's stack.
  EXPECT_EQ(lua_gettop(hero->GetScript()->GetThread()), 0);
}

TEST_F(ScriptGameTest, TheGameAnswersItsMethodTable) {
  EXPECT_EQ(Eval("return game:GetCurrentLevel():GetName()"), "arena");
  EXPECT_EQ(Eval("return game:GetLevelsCount()"), "3");
  // 11 is above the highest volume and reads back as 10.
  EXPECT_EQ(Eval("game:SetMasterVolume(11) return game:GetMasterVolume()"), "10");
  EXPECT_EQ(Eval("return game:GetResolutionWidth()"), "800");
  // Hosting is refused in this setup, so the script sees false.
  EXPECT_EQ(Eval("return game:HostNetworkGame('s', 'p', '', 4)"), "false");
  // With no saved games the call returns no values at all, not an empty table.
  EXPECT_EQ(Eval("return select('#', game:GetSavedGames())"), "0");
  EXPECT_EQ(Eval("return game:GetKeyboard():IsPressed(1)"), "false");
  // 2.7 is truncated to level 2, and the switch is only requested. The current index stays 0 until
  // the next Update.
  EXPECT_EQ(Eval("game:GoToLevel(2.7) return game:GetCurrentLevelIndex()"), "0");
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 2u);
  // Asking by name goes through GetLevelIndex and returns nothing to the script. It replaces the
  // earlier request with index 1.
  EXPECT_EQ(Eval("game:GoToLevel('MainMenu')"), "nil");
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 1u);
  // The pending request is carried out in this Update, which builds level 1 and drops level 0.
  Frame();
  EXPECT_EQ(Eval("return game:GetCurrentLevel():GetName()"), "MainMenu");
  // The old level's script went with its objects.
  EXPECT_EQ(GetLuaScripts().size(), 1u);
}

}  // namespace
