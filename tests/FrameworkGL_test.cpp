// The framework game over a real OpenGL context (SDL's offscreen driver)
// with the real collision, physics and sound engines: the order of one
// frame's steps, deferred level switches with the engine resets, the level
// requests, shut-down, the static collision file reader and the display of
// the static shapes, the script methods that need a running game, and the
// game that the program runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/Sound_Engine.h"
#include "collision/Collision_Engine.h"
#include "engine/Engine_Main.h"
#include "engine/Engine_SceneGraph.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Circle.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_LevelFactory.h"
#include "framework/Tandrel_Line.h"
#include "framework/Tandrel_ScriptMethods.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_MyLevelFactory.h"
#include "gui/Gui_HUD.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_Engine.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_MessagePump.h"
#include "tests/CollisionScenes.h"

namespace {

using Math::Point2D;
using Tandrel::Game;
using Tandrel::GameObject;
using Tandrel::Layer;
using Tandrel::Level;

// Every TraceGame is built with these settings; the 800 and 600 come back as the resolution width
// and height in the construction test.
const Engine::ApplicationSettings kSettings{800, 600, 85, 0, false, true};

// ---- The trace ----

std::vector<std::string> g_trace;
// All the hooks below share this one log, and each test compares it, or a slice of it from
// Between, with the exact steps it expects.
void Trace(const std::string& step) { g_trace.push_back(step); }

// The part of the trace from the first `from` on, up to and including the
// first `to` after it.
std::vector<std::string> Between(const std::string& from, const std::string& to) {
  // For example, with the trace {x, hud.reset, a.end, b.start, hud.reset}, Between("hud.reset",
  // "b.start") gives {hud.reset, a.end, b.start}; if `from` never appears the result is empty, and
  // if `to` never follows, the rest of the trace is returned.
  std::vector<std::string> out;
  // Once the first `from` is seen, a later `from` is copied like any other step and does not
  // restart the slice.
  bool on = false;
  for (const std::string& s : g_trace) {
    if (s == from) on = true;
    if (!on) continue;
    out.push_back(s);
    // The size check keeps a `to` equal to `from` from ending the slice at its own first step.
    if (s == to && out.size() > 1) break;
  }
  return out;
}

// Records the three HUD calls so the tests can place the HUD's update and render within the frame
// and its reset at the start of a level switch.
class TraceHUD : public GUI::HUD {
 public:
  void Update(float) override { Trace("hud.update"); }
  void Render() override { Trace("hud.render"); }
  void Reset() override { Trace("hud.reset"); }
};

// Records each lifecycle call as "<name>.<step>", so "a.update" or "b.release", letting the tests
// check the order across objects.
class TraceObject : public GameObject {
 public:
  explicit TraceObject(const char* name) { SetName(name); }
  void OnStart() override { Trace(Tag("start")); }
  void OnEnd() override { Trace(Tag("end")); }
  void Update(float dt) override {
    // The count is raised before onUpdate runs, so on an object's third update the hook already
    // sees frames == 3.
    ++frames;
    Trace(Tag("update"));
    if (onUpdate) onUpdate(*this, dt);
  }
  void PostUpdate(float) override { Trace(Tag("post")); }
  void PrePhysicsUpdate(float) override {
    Trace(Tag("prephysics"));
    // The position saved here is compared in TraceGame::OnPostCollision to show that physics moved
    // the object between this call and the collision step.
    positionBeforePhysics = GetPosition();
  }
  void Release() override {
    // The IsReleased check means a second Release adds nothing to the trace, so each object shows
    // one "release" step however often it is released.
    if (!IsReleased()) Trace(Tag("release"));
    GameObject::Release();
  }
  std::function<void(TraceObject&, float)> onUpdate;
  Point2D positionBeforePhysics;
  int frames = 0;

 private:
  // GetName returns the engine's string type, so it goes through c_str() to build a std::string,
  // e.g. "a" + "." + "post" gives "a.post".
  std::string Tag(const char* step) const { return std::string(GetName().c_str()) + "." + step; }
};

// Start and end carry the level's name ("level:one.start"), but Update is logged only as
// "level.update", the same for both levels.
class TraceLevel : public Level {
 public:
  void OnStart() override { Trace("level:" + std::string(GetName().c_str()) + ".start"); }
  void OnEnd() override { Trace("level:" + std::string(GetName().c_str()) + ".end"); }
  void Update(float) override { Trace("level.update"); }
};

// Checks, when the level draws, that the transform pass and the scene
// update of this frame have run.
class TraceViewport : public Tandrel::Viewport {
 public:
  // Covers the whole 800 by 600 window given in kSettings.
  TraceViewport() : Tandrel::Viewport(0, 0, 800, 600) {}
  void Render(float dt) override {
    Trace("viewport.render");
    if (watched) {
      // b's onUpdate has just set this z order from its frame count, so it changes every frame and
      // an out-of-date transform cannot match it by chance.
      const float z = watched->GetZOrder();
      // Compares the transform entry at row 2, column 3 with the new z order: a match shows the
      // transform pass of this frame ran before the level drew.
      Trace(watched->GetSceneNode()->GetLocalTransform().At(2, 3) == z ? "transform.done" : "transform.missing");
      // The stored world transform only matches if the scene graph was updated after that
      // transform pass, so "scene.stale" marks a render that came too early.
      Trace(watched->GetSceneNode()->GetStoredWorldTransform().At(2, 3) == z ? "scene.updated" : "scene.stale");
    }
    // Hands on to the base viewport so the level still draws as normal after the checks.
    Tandrel::Viewport::Render(dt);
  }
  GameObject* watched = nullptr;
};

// Two levels, "one" and "two", each of one layer holding "a" (with a
// collision object and a moving rigid body) and "b", added b first; a real
// camera and viewport after a tracing viewport.
class TraceFactory : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return count; }
  // Every call builds fresh objects, so a restart or a switch back to a level never reuses the
  // objects of an earlier build.
  Level* CreateLevel(uint32_t index) override {
    Trace("factory.create:" + std::to_string(index));
    // With count raised to 3, index 2 passes the game's range check but still yields no level,
    // which the level-request test relies on.
    if (index >= 2) return nullptr;
    Game* game = Game::GetInstance();
    auto* level = new ("FrameworkGL_test", __LINE__) TraceLevel();
    level->SetName(index == 0 ? "one" : "two");
    // Only level "one" clears the back buffer.
    level->SetClearBackBuffer(index == 0);
    auto* layer = new ("FrameworkGL_test", __LINE__) Layer(0.0f);
    level->AddLayer(layer);

    // Assigning new objects drops the factory's hold on the last level's a and b; a test that
    // keeps its own SmartPointer, such as oldA, keeps them alive to check IsDestroyed.
    a = new ("FrameworkGL_test", __LINE__) TraceObject("a");
    b = new ("FrameworkGL_test", __LINE__) TraceObject("b");
    // Runs before a has its collision and body, so the test can attach a per-level onUpdate, as
    // the frame-loop test does with the index.
    if (onCreate) onCreate(*a, index);
    Collision2D::CollisionActor* actor = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(10.0f, -10.0f, 10.0f, -10.0f));
    // The actor goes into the game's list, so GetCollisionActors counts one per level built since
    // the last reset.
    game->AddCollisionActor(actor);
    a->AddCollision(CollisionScenes::MakeObject(actor), layer->GetCollisionId());
    a->AddPhysicalProperties(Physics2D::MassProperties(1.0f, 1.0f, Point2D()), Physics2D::RigidBody::kEuler);
    // A steady velocity moves a on every physics step, which is what makes "physics.moved" appear
    // in each frame's trace.
    a->SetVelocity(Math::Vector2D(1.0f, 0.0f));
    // b's z order follows its own frame count, so the transform of b is out of date after every
    // update until the transform pass runs.
    b->onUpdate = [](TraceObject& self, float) { self.SetZOrder(static_cast<float>(self.frames)); };
    layer->AddGameObject(b.Get());
    // b is added before a, yet the frame trace lists "a.update" first, since a was created first
    // and update runs in id order.
    layer->AddGameObject(a.Get());

    auto* viewport = new ("FrameworkGL_test", __LINE__) TraceViewport();
    // The tracing viewport is added first and watches b, so its checks run before the real camera
    // viewport draws.
    viewport->watched = b.Get();
    level->AddViewport(viewport);
    auto* camera = new ("FrameworkGL_test", __LINE__) Tandrel::Camera(45.0f);
    // The camera's x and y at (5, 6) come back as the sound listener position in the frame-order
    // test.
    camera->SetPosition(Point2D(5.0f, 6.0f));
    // The camera is a game object of the layer, not of the trace, so it adds no steps to the
    // trace.
    layer->AddGameObject(camera);
    auto* view = new ("FrameworkGL_test", __LINE__) Tandrel::Viewport(0, 0, 800, 600);
    view->SetCamera(camera);
    level->AddViewport(view);
    return level;
  }
  void ResetLevelData() override {
    Trace("factory.reset");
    // The delay makes a level switch slow on purpose, so the switch test can show that its time is
    // not passed on as the next frame's dt.
    if (resetDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(resetDelayMs));
  }
  // Only the names "one" and "two" map to an index; any other name returns false and leaves
  // `index` untouched.
  bool GetLevelIndex(const Core::String& name, uint32_t& index) override {
    if (name == "one" || name == "two") {
      index = name == "one" ? 0 : 1;
      return true;
    }
    return false;
  }

  // Changing count alters what the game sees as valid requests without changing which indices
  // CreateLevel can actually build.
  uint32_t count = 2;
  int resetDelayMs = 0;
  std::function<void(TraceObject& a, uint32_t index)> onCreate;
  // The objects of the level built last.
  Core::SmartPointer<TraceObject> a;
  Core::SmartPointer<TraceObject> b;
};

// Set in SetUp, so static and virtual hooks such as OnPostCollision can reach the a and b of the
// level built last.
TraceFactory* g_factory = nullptr;

// Traces the contact step and hands it on to the game's own builder.
void TraceContacts(Physics2D::PhysicsEngine* engine, void* data) {
  // Put in place of the game's contact builder by GameTest::Start; `data` is passed on unchanged,
  // and the construction test shows it is the game.
  Trace("physics.contacts");
  Game::BuildContacts(engine, data);
}

class TraceGame : public Game {
 public:
  // `starting` goes straight to the base class; an index beyond the factory's count ends up as 0,
  // as the construction test checks with 7.
  TraceGame(Tandrel::LevelFactory* factory, uint32_t starting) : Game(factory, kSettings, starting) {}
  void OnGameStart() override { Trace("game.start"); }
  void OnGameEnd() override { Trace("game.end"); }
  void OnPreUpdate(float dt) override {
    // Saved so the switch test can read the dt of the frame after a slow switch.
    lastDt = dt;
    auto* keyboard = dynamic_cast<Input::KeyboardImp*>(GetKeyboard().Get());
    auto* mouse = dynamic_cast<Input::MouseImp*>(GetMouse().Get());
    // Logs "input.ready" only when both devices exist with the expected types and neither is
    // waiting for a key or button to be released.
    const bool ready = keyboard && mouse && !keyboard->IsWaitingForRelease() && !mouse->IsWaitingForRelease();
    Trace(ready ? "input.ready" : "input.waiting");
    Trace("game.preupdate");
  }
  void OnPostCollision(float) override {
    Trace("game.postcollision");
    TraceObject* a = g_factory->a.Get();
    // Compares with the position saved in PrePhysicsUpdate, so this step only appears if physics
    // ran between the two hooks.
    if (a->GetPosition() != a->positionBeforePhysics) Trace("physics.moved");
    Collision2D::DynamicObject* dynamic = a->GetDynamicObject();
    // Equal old and new positions show that the collision step has finished its move for this
    // frame.
    if (dynamic && dynamic->oldPosition == dynamic->position) Trace("collision.closed");
    TraceObject* b = g_factory->b.Get();
    // A mismatch here, after collision, shows the transform pass has not yet run; the viewport's
    // "transform.done" then shows it ran before render.
    if (b->GetSceneNode()->GetLocalTransform().At(2, 3) != b->GetZOrder()) Trace("transform.pending");
  }
  // Refusing every join means OnNetworkEvent returns false for a join request, which the network
  // test checks.
  bool OnJoinRequest(Tandrel::KelPlayer*) override { return false; }
  void OnJoinReply(int32_t code) override { joinReply = code; }
  float lastDt = -1.0f;
  // The starting values cannot come from the game, so the tests can tell whether the hooks were
  // called.
  int32_t joinReply = 12345;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts with an empty trace and a new factory, so no objects or counts carry over
    // between tests.
    g_trace.clear();
    factory_ = new ("FrameworkGL_test", __LINE__) TraceFactory();
    g_factory = factory_.Get();
  }
  void TearDown() override {
    // The game is dropped before the HUD is deleted and the global pointer cleared, so nothing
    // still running reaches a freed HUD or a null factory.
    game_.Reset();
    delete hud_;
    g_factory = nullptr;
  }
  void Start(uint32_t starting = 0) {
    // Building the game creates the engines but no level; the first Update creates the starting
    // level.
    game_ = new ("FrameworkGL_test", __LINE__) TraceGame(factory_.Get(), starting);
    hud_ = new ("FrameworkGL_test", __LINE__) TraceHUD();
    // Replaces the game's contact builder with the tracing one; TraceContacts still calls
    // Game::BuildContacts, so contacts are built as usual.
    game_->GetPhysicsEngine()->SetContactListUpdate(&TraceContacts);
    // Keeps pumping until PumpMessages returns true, so window events queued by the setup are
    // handled before the first frame.
    while (!PAL::PumpMessages()) {
    }
  }
  // One pass of the frame loop's work, a little apart from the last.
  void Frame() {
    // Without the pause two updates could run so close together that the frame's dt would be zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    game_->Update();
  }

  Core::SmartPointer<TraceFactory> factory_;
  Core::SmartPointer<TraceGame> game_;
  TraceHUD* hud_ = nullptr;
};

TEST_F(GameTest, ConstructionCreatesTheEnginesAndNoLevelYet) {
  // 7 is beyond the count of 2, so the starting index falls back to 0.
  Start(7);  // beyond the count: the first level
  EXPECT_EQ(Game::GetInstance(), game_.Get());
  EXPECT_EQ(game_->GetStartingLevelIndex(), 0u);
  EXPECT_EQ(game_->GetCurrentLevelIndex(), 0u);
  EXPECT_EQ(game_->GetCurrentLevel(), nullptr);
  ASSERT_NE(game_->GetCollisionEngine(), nullptr);
  ASSERT_NE(game_->GetPhysicsEngine(), nullptr);
  ASSERT_NE(game_->GetSoundEngine(), nullptr);
  ASSERT_NE(game_->GetNetworkEngine(), nullptr);
  ASSERT_NE(game_->GetSceneGraph(), nullptr);
  // The physics engine's contact callback gets the game itself as its data pointer.
  EXPECT_EQ(game_->GetPhysicsEngine()->GetContactListUpdateData(), game_.Get());
  EXPECT_EQ(game_->GetSoundEngine()->GetDistanceModel(), 2);
  EXPECT_EQ(game_->GetResolutionWidth(), 800);
  EXPECT_EQ(game_->GetResolutionHeight(), 600);
  // The network object exists for the whole run, with no session.
  EXPECT_FALSE(game_->GetNetworkEngine()->IsSessionActive());
  EXPECT_FALSE(game_->GetNetworkEngine()->IsHost());
}

TEST_F(GameTest, FirstUpdateBuildsAndStartsTheLevelAndRunsNoFrameWork) {
  Start();
  // The first Update only builds and starts the level; the trace shows no HUD, input or object
  // steps yet.
  game_->Update();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"factory.create:0", "game.start", "level:one.start"}));
  ASSERT_NE(game_->GetCurrentLevel(), nullptr);
}

TEST_F(GameTest, OneFrameRunsItsStepsInOrder) {
  Start();
  // The level is built, one frame runs, and the trace is cleared, so only the second full frame is
  // compared.
  game_->Update();
  Frame();
  g_trace.clear();
  Frame();
  EXPECT_EQ(g_trace, (std::vector<std::string>{
                         "hud.update", "input.ready", "game.preupdate",
                         "level.update", "a.update", "b.update",  // id order, not insertion order
                         "a.post", "b.post", "a.prephysics", "b.prephysics",
                         "game.postcollision", "physics.moved", "collision.closed", "transform.pending",
                         "physics.contacts",
                         "viewport.render", "transform.done", "scene.updated",
                         "hud.render"}));
  // The camera (the first one made) is the sound listener.
  if (game_->GetSoundEngine()->IsInitialized()) {
    // Read only when a sound device came up; without one the listener is not checked.
    const Math::Vector3D listener = game_->GetSoundEngine()->GetListenerPosition();
    EXPECT_EQ(listener.x, 5.0f);
    EXPECT_EQ(listener.y, 6.0f);
    EXPECT_EQ(listener.z, 0.0f);
  }
}

TEST_F(GameTest, SwitchRequestedMidFrameHappensAtTheNextFrameStartWithEnginesReset) {
  Start();
  // The 300 ms reset delay goes with the 0.3 upper bound on dt at the end of this test.
  factory_->resetDelayMs = 300;
  game_->Update();
  Frame();
  // Holding a's pointer keeps the old object alive after the switch, so IsDestroyed can be checked
  // once the level is gone.
  Core::SmartPointer<TraceObject> oldA = factory_->a;
  ASSERT_EQ(game_->GetCollisionEngine()->GetLayerCount(), 1);
  ASSERT_EQ(game_->GetCollisionActors().size(), 1u);

  // Two requests in one frame: the last wins; the frame itself runs on.
  oldA->onUpdate = [this](TraceObject&, float) {
    // Both requests come from inside a's update, in the middle of the frame; the one by name
    // replaces the one by index.
    game_->GoToLevel(0u);
    game_->GoToLevel(Core::String("two"));
  };
  g_trace.clear();
  Frame();
  oldA->onUpdate = nullptr;
  EXPECT_TRUE(game_->IsLevelSwitchRequested());
  // The trace still ends with "hud.render", so the requested switch did not cut the frame short,
  // and level one is still current.
  EXPECT_EQ(g_trace.back(), "hud.render");
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), "one");

  g_trace.clear();
  Frame();
  // At the next frame start the old level is ended and released, the factory resets and builds
  // level 1, that level starts, and the frame then runs, with b.start coming only during the first
  // update.
  EXPECT_EQ(Between("hud.reset", "b.start"),
            (std::vector<std::string>{"hud.reset", "a.end", "b.end", "level:one.end", "a.release", "b.release",
                                      "factory.reset", "factory.create:1", "level:two.start", "hud.update",
                                      "input.ready", "game.preupdate", "level.update", "b.start"}));
  EXPECT_FALSE(game_->IsLevelSwitchRequested());
  EXPECT_EQ(game_->GetCurrentLevelIndex(), 1u);
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), "two");
  EXPECT_TRUE(oldA->IsDestroyed());

  // Engines reset: one collision layer, one body, one actor (the new
  // level's), and ids from 0 again.
  EXPECT_EQ(game_->GetCollisionEngine()->GetLayerCount(), 1);
  EXPECT_EQ(game_->GetPhysicsEngine()->GetRigidBodies().size(), 1u);
  // Physics ids and object ids run from separate counters: after the reset a's body id is 1 while
  // a's object id is 0.
  EXPECT_EQ(factory_->a->GetPhysicsId(), 1);
  EXPECT_EQ(game_->GetCollisionActors().size(), 1u);
  EXPECT_EQ(factory_->a->GetID(), 0);
  EXPECT_EQ(factory_->b->GetID(), 1);

  // The slow switch is not elapsed time for the next frame.
  Frame();
  // dt is above zero because Frame sleeps first, and below 0.3 because the 300 ms spent in
  // ResetLevelData is not counted.
  EXPECT_GT(game_->lastDt, 0.0f);
  EXPECT_LT(game_->lastDt, 0.3f);
}

TEST_F(GameTest, RestartRebuildsTheSameLevel) {
  Start();
  game_->Update();
  Frame();
  // The restart is asked for between frames and takes effect at the start of the next Frame.
  game_->RestartLevel();
  g_trace.clear();
  Frame();
  // Same teardown order as a switch, but the factory builds index 0 again and level "one" starts
  // anew.
  EXPECT_EQ(Between("hud.reset", "level:one.start"),
            (std::vector<std::string>{"hud.reset", "a.end", "b.end", "level:one.end", "a.release", "b.release",
                                      "factory.reset", "factory.create:0", "level:one.start"}));
}

TEST_F(GameTest, LevelRequestsAreCheckedAgainstTheFactory) {
  // With three levels, index 2 is valid to request though the factory builds nothing for it.
  factory_->count = 3;
  Start();
  game_->Update();
  // A valid request first; each ignored request must leave it alone.
  game_->GoToLevel(1u);
  game_->GoToPreviousLevel();  // at level 0
  // 3 equals the count and is ignored, as is the unknown name on the next line.
  game_->GoToLevel(3u);
  game_->GoToLevel(Core::String("three"));
  EXPECT_TRUE(game_->IsLevelSwitchRequested());
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 1u);
  game_->GoToLastLevel();
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 2u);
  game_->GoToFirstLevel();
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 0u);
  game_->GoToNextLevel();
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 1u);
  game_->GoToLevel(Core::String("one"));
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 0u);

  game_->GoToLastLevel();
  // The switch to index 2 takes place, so the current index is 2 but there is no current level.
  Frame();
  ASSERT_EQ(game_->GetCurrentLevelIndex(), 2u);
  EXPECT_EQ(game_->GetCurrentLevel(), nullptr);  // the factory has no level 2
  game_->GoToLevel(1u);
  // From index 2 there is no next level, so the earlier request for 1 stays.
  game_->GoToNextLevel();  // at the last level
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 1u);
  // The previous level from index 2 is 1, so the pending index is again 1.
  game_->GoToPreviousLevel();
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 1u);
  game_->GoToStartingLevel();
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 0u);
  // This frame carries out the switch to level 0; the next runs a normal frame in it.
  Frame();
  Frame();  // frames without a level run safely
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), "one");
}

TEST_F(GameTest, AnEmptyFactoryGivesNothingToGoTo) {
  factory_->count = 0;
  // With no levels the starting index is 0 even though 3 was asked for.
  Start(3);
  EXPECT_EQ(game_->GetStartingLevelIndex(), 0u);
  game_->GoToLastLevel();
  game_->GoToFirstLevel();
  game_->GoToStartingLevel();
  game_->RestartLevel();
  game_->GoToLevel(0u);
  // Each request checks the factory's count of zero and sets no switch.
  EXPECT_FALSE(game_->IsLevelSwitchRequested());
}

TEST_F(GameTest, ShutdownEndsTheLevelThenFreesTheEngines) {
  Start();
  game_->Update();
  Frame();
  g_trace.clear();
  game_->Shutdown();
  // Shutdown ends the objects and the level, calls OnGameEnd, and only then releases the objects.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"a.end", "b.end", "level:one.end", "game.end", "a.release",
                                               "b.release"}));
  EXPECT_EQ(game_->GetCurrentLevel(), nullptr);
  EXPECT_EQ(game_->GetCollisionEngine(), nullptr);
  EXPECT_EQ(game_->GetPhysicsEngine(), nullptr);
  EXPECT_EQ(game_->GetSoundEngine(), nullptr);
  EXPECT_EQ(game_->GetNetworkEngine(), nullptr);
  // Objects that outlive the game's engines let go of nothing twice.
  Core::SmartPointer<TraceObject> survivor = factory_->a;
  factory_->a.Reset();
  factory_->b.Reset();
  survivor->SetPosition(Point2D(1.0f, 2.0f));
}

TEST_F(GameTest, MasterVolumeIsClampedToZeroToTen) {
  Start();
  if (!game_->GetSoundEngine()->IsInitialized()) GTEST_SKIP() << "no sound device";
  // Values above 10 read back as 10 and negative values as 0.
  game_->SetMasterVolume(12.0f);
  EXPECT_EQ(game_->GetMasterVolume(), 10.0f);
  game_->SetMasterVolume(-1.0f);
  EXPECT_EQ(game_->GetMasterVolume(), 0.0f);
}

TEST_F(GameTest, NetworkEventsReachTheHooks) {
  Start();
  // Four-byte little-endian payloads: 7 is a player id, which the hook receives as 0, and the
  // refused reply's -3 arrives as it is.
  const uint8_t accepted[4] = {7, 0, 0, 0};
  const uint8_t refused[4] = {0xFD, 0xFF, 0xFF, 0xFF};  // -3
  Core::SmartPointer<Tandrel::NetMessage> reply =
      new ("FrameworkGL_test", __LINE__) Tandrel::NetDataMessage(Tandrel::NetMessage::kJoinReply, 0, 4, accepted, nullptr);
  // The join reply is handled and returns true; its code reaches OnJoinReply.
  EXPECT_TRUE(Game::OnNetworkEvent(reply.Get()));
  EXPECT_EQ(game_->joinReply, 0);  // a new player id reads as accepted
  reply = new ("FrameworkGL_test", __LINE__) Tandrel::NetDataMessage(Tandrel::NetMessage::kJoinReply, 0, 4, refused, nullptr);
  Game::OnNetworkEvent(reply.Get());
  EXPECT_EQ(game_->joinReply, -3);
  Core::SmartPointer<Tandrel::KelPlayer> player = new ("FrameworkGL_test", __LINE__) Tandrel::KelPlayer();
  Core::SmartPointer<Tandrel::NetMessage> request = new ("FrameworkGL_test", __LINE__)
      Tandrel::NetPlayerMessage(Tandrel::NetMessage::kJoinRequest, player.Get());
  EXPECT_FALSE(Game::OnNetworkEvent(request.Get()));  // the hook's answer
  Core::SmartPointer<Tandrel::NetMessage> lost =
      new ("FrameworkGL_test", __LINE__) Tandrel::NetSessionMessage(Tandrel::NetMessage::kConnectionLost);
  // A lost connection is also handled and returns true.
  EXPECT_TRUE(Game::OnNetworkEvent(lost.Get()));
}

// The frame loop itself: two levels, a switch on request, a quit, and the
// shut-down that the loop runs once.
TEST_F(GameTest, FrameLoopRunsSwitchesAndShutsDown) {
  // Each level's a gets its own hook: at its third update, level one asks for the next level and
  // level two asks to quit.
  factory_->onCreate = [this](TraceObject& a, uint32_t index) {
    a.onUpdate = [this, index](TraceObject& self, float) {
      if (self.frames != 3) return;
      if (index == 0) {
        game_->GoToNextLevel();
      } else {
        game_->Quit();
      }
    };
  };
  Start();
  // Runs until the quit request and then shuts the game down once, with no further call from the
  // test.
  Engine::RunFrameLoop(*game_);
  // The a of level two has just three updates, so the quit stops the loop before any fourth
  // update.
  EXPECT_EQ(factory_->a->frames, 3);
  EXPECT_EQ(Between("level:one.start", "level:two.start").back(), "level:two.start");
  EXPECT_EQ(Between("level:two.start", "game.end").back(), "game.end");
  // The last step is a release from the shut-down, so nothing runs after it.
  EXPECT_EQ(g_trace.back(), "b.release");
  EXPECT_EQ(game_->GetCollisionEngine(), nullptr);
}

// ---- The static collision file reader ----

class StaticCollisionTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The game must be running first, since the layer's collision id is looked up in the game's
    // collision engine.
    Start();
    layer_ = new ("FrameworkGL_test", __LINE__) Layer(0.0f);
    // The process id in the folder name keeps test runs at the same time from sharing files.
    dir_ = std::filesystem::temp_directory_path() / ("zv_static_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    layer_.Reset();
    std::filesystem::remove_all(dir_);
    GameTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the layer reads it.
    std::ofstream(path) << text;
    return path;
  }
  Collision2D::CollisionLayer* CollisionLayer() {
    return game_->GetCollisionEngine()->GetLayer(layer_->GetCollisionId());
  }
  // The engine's counts run one above the number of shapes, as the first shape is in slot 1;
  // subtracting 1 gives the real count.
  int32_t Segments() { return CollisionLayer()->GetLineSegmentsNumber() - 1; }
  int32_t Circles() { return CollisionLayer()->GetCirclesNumber() - 1; }

  Core::SmartPointer<Layer> layer_;
  std::filesystem::path dir_;
};

TEST_F(StaticCollisionTest, ReadsWellFormedShortBadAndHugeFiles) {
  // 3000 entries is more than a layer can hold, so reading stops at Layer::kMaxStaticEntries and
  // the read fails.
  std::string many = "LineSegments 3000\n";
  for (int i = 0; i < 3000; ++i) many += "0,0,1,1,0,1\n";
  many += "Circles 0\n";
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    int32_t segments, circles;
  };
  // Entries read before a fault stay in the layer: the short file keeps its one segment, and the
  // huge count keeps the one line present; ';' also works as a separator.
  const Case cases[] = {
      {"well formed", "LineSegments 2\n0,0,10,0,3.9,7\n0;0;0;10;257;8\nCircles 1\n5,5,2,0,9\n", true, 2, 1},
      {"counts 2 and 0", "LineSegments 2\n0,0,1,0,0,1\n0,0,0,1,0,2\nCircles 0\n", true, 2, 0},
      {"negative count reads none", "LineSegments -4\nCircles 1\n5,5,2,0,9\n", true, 0, 1},
      {"short", "LineSegments 3\n0,0,1,0,0,1\n", false, 1, 0},
      {"non-numeric", "LineSegments 2\n0,0,1,0,0,1\na,b,c,d,e,f\nCircles 1\n5,5,2,0,9\n", false, 1, 0},
      {"non-numeric count", "LineSegments many\n0,0,1,0,0,1\n", false, 0, 0},
      {"huge count", "LineSegments 2000000000\n0,0,1,0,0,1\nCircles 1\n5,5,2,0,9\n", false, 1, 0},
      {"count above a layer's room", many, false, Layer::kMaxStaticEntries, 0},
      {"no circle section", "LineSegments 0\n", false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new layer for each case, so counts from an earlier case do not add up.
    layer_ = new ("FrameworkGL_test", __LINE__) Layer(0.0f);
    const std::string path = Write("case" + std::to_string(n++) + ".txt", c.text);
    ::testing::internal::CaptureStderr();
    const bool ok = layer_->ReadInformation_StaticCollision(path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(Segments(), c.segments) << c.what;
    EXPECT_EQ(Circles(), c.circles) << c.what;
    // A bad file is one line on stderr; a good one says nothing.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.ok ? 0 : 1) << c.what << ": " << err;
  }
}

TEST_F(StaticCollisionTest, EntriesKeepTheirGeometryDepthByteAndUserId) {
  const std::string path =
      Write("level0_layer1.txt", "Segments 3\n1,2,3,4,3.9,7\n0x0x0x10x257x8\n0,0,1,1,-3.9,9\nCircles 1\n5|6|2.5|1|11\n");
  ASSERT_TRUE(layer_->ReadInformation_StaticCollision(path));
  Collision2D::CollisionLayer* c = CollisionLayer();
  ASSERT_EQ(Segments(), 3);
  Collision2D::StaticCollisionLineSegment* s1 = c->GetStaticLineSegment(1);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->GetLineSegment()->A, Point2D(1.0f, 2.0f));
  EXPECT_EQ(s1->GetLineSegment()->B, Point2D(3.0f, 4.0f));
  // The depth keeps only its low byte: 257 becomes 1 and -3 becomes 253.
  EXPECT_EQ(s1->GetZCollision(), 3);  // 3.9 truncated
  EXPECT_EQ(s1->GetUserId(), 7);
  EXPECT_EQ(c->GetStaticLineSegment(2)->GetZCollision(), 1);    // 257's low byte
  EXPECT_EQ(c->GetStaticLineSegment(3)->GetZCollision(), 253);  // -3 as a byte
  Collision2D::StaticCollisionCircle* circle = c->GetStaticCircle(1);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->GetCircle()->centre, Point2D(5.0f, 6.0f));
  EXPECT_EQ(circle->GetCircle()->radius, 2.5f);
  EXPECT_EQ(circle->GetUserId(), 11);

  // Releasing the layer takes its static shapes out of the engine.
  layer_->Release();
  EXPECT_EQ(c->GetStaticLineSegment(1), nullptr);
  EXPECT_EQ(c->GetStaticCircle(1), nullptr);
}

TEST_F(StaticCollisionTest, LevelFilesLieInTheResourcesFolderBesideTheExecutable) {
  // Built from the game's directory, the "Resources/Layers Collisions" folder and
  // "level<level>_layer<layer>.txt".
  EXPECT_EQ(Layer::GetStaticCollisionPath(3, 1),
            Game::GetDirectory() + "/Resources/Layers Collisions/level3_layer1.txt");
}

// The fuzz targets read broken files by the thousand with file reports
// quiet: the layer still refuses each, and says nothing.
TEST_F(StaticCollisionTest, QuietFileReportsSilenceTheLayersLine) {
  const std::string path = Write("quiet.txt", "LineSegments 3\n0,0,1,0,0,1\n");
  // The quiet flag is set back to false at once, so later tests still see file reports.
  PAL::SetFileReportsQuiet(true);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(layer_->ReadInformation_StaticCollision(path));
  const std::string err = ::testing::internal::GetCapturedStderr();
  PAL::SetFileReportsQuiet(false);
  EXPECT_EQ(err, "");
  // Quiet only hides the report; the one segment read before the fault is still added.
  EXPECT_EQ(Segments(), 1);
}

TEST_F(StaticCollisionTest, MissingFileIsReportedOnce) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(layer_->ReadInformation_StaticCollision((dir_ / "absent.txt").string()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  // A file that cannot be opened adds nothing to the layer.
  EXPECT_EQ(Segments(), 0);
}

TEST_F(StaticCollisionTest, CollisionDisplayShowsEveryStaticShapeOnceAndDestroysItWhenOff) {
  layer_->AddStaticCircle(Point2D(5.0f, 6.0f), 2.5f, 0, 1);
  layer_->AddStaticLineSegment(Point2D(1.0f, 2.0f), Point2D(3.0f, 4.0f), 0, 2);
  layer_->AddStaticLineSegment(Point2D(-1.0f, 0.0f), Point2D(0.0f, 9.0f), 0, 3);
  const Math::Color green(0.0f, 1.0f, 0.0f, 1.0f);
  layer_->SetCollisionDataColor(green);
  layer_->SetVisibleCollisionData(true);
  layer_->SetVisibleCollisionData(true);  // no duplicates
  EXPECT_TRUE(layer_->GetVisibleCollisionData());
  // The display objects are queued when visibility is turned on and join the layer only during the
  // update pass.
  layer_->UpdatePass(0.0f);
  std::vector<GameObject*> shown;
  layer_->GetGameObjects(shown);
  ASSERT_EQ(shown.size(), 3u);
  // Circles first, then segments, each in slot order.
  auto* circle = dynamic_cast<Tandrel::Circle*>(shown[0]);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->GetRadius(), 2.5f);
  EXPECT_EQ(circle->GetPosition(), Point2D(5.0f, 6.0f));
  auto* first = dynamic_cast<Tandrel::Line*>(shown[1]);
  auto* second = dynamic_cast<Tandrel::Line*>(shown[2]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetStartPoint(), Point2D(1.0f, 2.0f));
  EXPECT_EQ(first->GetEndPoint(), Point2D(3.0f, 4.0f));
  EXPECT_EQ(second->GetEndPoint(), Point2D(0.0f, 9.0f));
  // The second line's position is the origin, even though its start point is (-1, 0).
  EXPECT_EQ(second->GetPosition(), Point2D());
  for (GameObject* object : shown) {
    EXPECT_TRUE(object->GetVisible());
    EXPECT_EQ(object->GetModulationColor().G, 1.0f);
    EXPECT_EQ(object->GetModulationColor().R, 0.0f);
  }
  // A colour change reaches the shown objects.
  layer_->SetCollisionDataColor(Math::Color(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(circle->GetModulationColor().R, 1.0f);
  EXPECT_EQ(second->GetModulationColor().R, 1.0f);

  // A shape added later is shown by the next switch alone.
  layer_->AddStaticCircle(Point2D(0.0f, 0.0f), 1.0f, 0, 4);
  // The layer already shows its data, yet calling this again adds an object only for the new
  // circle, making four in all.
  layer_->SetVisibleCollisionData(true);
  layer_->UpdatePass(0.0f);
  EXPECT_EQ(layer_->GetGameObjectsCount(), 4);

  layer_->SetVisibleCollisionData(false);
  // Turning it off queues a removal for each of the four display objects; the next update pass
  // takes them out.
  EXPECT_EQ(layer_->GetPendingRemovalsCount(), 4);
  layer_->UpdatePass(0.0f);
  EXPECT_EQ(layer_->GetGameObjectsCount(), 0);
  // On again: new objects for every shape.
  layer_->SetVisibleCollisionData(true);
  // Turning it on again queues four new objects rather than reusing the destroyed ones.
  EXPECT_EQ(layer_->GetPendingAdditionsCount(), 4);
}

// ---- Script methods that need a running game ----

class GameScriptTest : public StaticCollisionTest {
 protected:
  void SetUp() override {
    StaticCollisionTest::SetUp();
    L = luaL_newstate();
    // Puts an empty metatable in the registry under each of these names before any script method
    // runs.
    for (const char* name : {"Game", "Level", "Layer", "CollisionLayer", "KelNet"}) {
      luaL_newmetatable(L, name);
      lua_pop(L, 1);
    }
  }
  void TearDown() override {
    lua_close(L);
    StaticCollisionTest::TearDown();
  }
  // Runs the method with the arguments of the Lua expression list `args`;
  // the results then make up the stack.
  int Call(const char* table, const char* method, Core::Object& self, const char* args = "") {
    // Clears the stack, then `return args` leaves each value as one argument; "'s', 'p', '', 4"
    // gives four.
    lua_settop(L, 0);
    if (args[0] != '\0') {
      EXPECT_EQ(luaL_dostring(L, (std::string("return ") + args).c_str()), 0);
    }
    const int arguments = lua_gettop(L);
    const int n = Tandrel::CallScriptMethod(table, method, self, L);
    // The method must push exactly as many results as it returns on top of its arguments.
    EXPECT_EQ(lua_gettop(L), arguments + n) << method;
    // Removing the arguments from the bottom moves the first result to index 1; e.g.
    // HostNetworkGame's boolean sits at 5 and moves to 1.
    for (int i = 0; i < arguments; ++i) lua_remove(L, 1);
    return n;
  }
  lua_State* L = nullptr;
};

TEST_F(GameScriptTest, GameMethodsRequestLevelsAndReportTheSession) {
  game_->Update();
  // 1.7 becomes index 1.
  Call("Game", "GoToLevel", *game_, "1.7");  // truncated
  EXPECT_TRUE(game_->IsLevelSwitchRequested());
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 1u);
  Call("Game", "GoToLevel", *game_, "'one'");
  EXPECT_EQ(game_->GetRequestedLevelIndex(), 0u);
  ASSERT_EQ(Call("Game", "GetLevelsCount", *game_), 1);
  EXPECT_EQ(lua_tonumber(L, 1), 2.0);
  ASSERT_EQ(Call("Game", "GetCurrentLevel", *game_), 1);
  // The userdata holds a pointer to the current level, not a copy of it.
  EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, 1)), game_->GetCurrentLevel());
  ASSERT_EQ(Call("Game", "GetResolutionWidth", *game_), 1);
  EXPECT_EQ(lua_tonumber(L, 1), 800.0);

  // Hosting needs a running session first.
  ASSERT_EQ(Call("Game", "HostNetworkGame", *game_, "'s', 'p', '', 4"), 1);
  EXPECT_FALSE(lua_toboolean(L, 1));
  ASSERT_EQ(Call("Game", "IsNetworkGame", *game_), 1);
  EXPECT_FALSE(lua_toboolean(L, 1));
  // Neither method pushes a result here: there is no online session, and GetSoundEngine returns
  // nothing to the script.
  EXPECT_EQ(Call("Game", "GetOnlineSession", *game_, "0"), 0);
  EXPECT_EQ(Call("Game", "GetSoundEngine", *game_), 0);

  Call("Game", "LockFrameRate", *game_, "false");
  EXPECT_FALSE(game_->IsFrameLocked());
  Call("Game", "SetDesiredFrameRate", *game_, "30");
  ASSERT_EQ(Call("Game", "GetDesiredFrameRate", *game_), 1);
  EXPECT_EQ(lua_tonumber(L, 1), 30.0);
  if (game_->GetSoundEngine()->IsInitialized()) {
    // Goes through the same clamp as SetMasterVolume in C++, so 11 reads back as 10.
    Call("Game", "SetMasterVolume", *game_, "11");
    EXPECT_EQ(game_->GetMasterVolume(), 10.0f);
  }
}

TEST_F(GameScriptTest, LayerMethodsAddStaticShapesAndPushTheCollisionLayer) {
  // A point, a radius, a depth and a user id add a circle; 3.9 is cut to a depth of 3.
  Call("Layer", "AddCollisionData", *layer_, "{ X = 5, Y = 6 }, 2.5, 3.9, 11");
  // Two points and a depth add a segment with user id 0; 257 keeps only its low byte, 1.
  Call("Layer", "AddCollisionData", *layer_, "{ X = 1, Y = 2 }, { X = 3, Y = 4 }, 257");
  // A string in second place and a missing depth match no form, so these two calls add nothing.
  Call("Layer", "AddCollisionData", *layer_, "{ X = 1, Y = 2 }, 'wide', 1");  // neither form
  Call("Layer", "AddCollisionData", *layer_, "{ X = 1, Y = 2 }, 3");          // no z
  ASSERT_EQ(Circles(), 1);
  ASSERT_EQ(Segments(), 1);
  Collision2D::StaticCollisionCircle* circle = CollisionLayer()->GetStaticCircle(1);
  EXPECT_EQ(circle->GetCircle()->radius, 2.5f);
  EXPECT_EQ(circle->GetZCollision(), 3);
  EXPECT_EQ(circle->GetUserId(), 11);
  Collision2D::StaticCollisionLineSegment* segment = CollisionLayer()->GetStaticLineSegment(1);
  EXPECT_EQ(segment->GetLineSegment()->B, Point2D(3.0f, 4.0f));
  EXPECT_EQ(segment->GetZCollision(), 1);
  EXPECT_EQ(segment->GetUserId(), 0);

  ASSERT_EQ(Call("Layer", "GetLayerCollision", *layer_), 1);
  EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, 1)), CollisionLayer());

  // The partition display is the collision display under another name.
  Call("Layer", "SetVisibleLayerPartition", *layer_, "true");
  EXPECT_TRUE(layer_->GetVisibleCollisionData());
  EXPECT_EQ(layer_->GetPendingAdditionsCount(), 2);

  // A script names a collision file by its plain name, in the game's
  // folder of collision files; a path reads nothing.
  const char* oneSegment = "LineSegments 1\n0,0,1,1,0,1\nCircles 0\n";
  const std::string outside = Write("outside.txt", oneSegment);
  ::testing::internal::CaptureStderr();
  // A full path is refused with a "not a plain file name" message and nothing is read.
  Call("Layer", "ReadInformation_StaticCollision", *layer_, ("'" + outside + "'").c_str());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a plain file name"), std::string::npos);
  EXPECT_EQ(Segments(), 1);
  const std::string name = "zvtest_" + std::to_string(::getpid()) + ".txt";
  // Builds the path of the plain name inside the game's "Layers Collisions" folder, where the
  // script method looks.
  const std::string inside = PAL::ResourcePath("Layers Collisions", name);
  std::filesystem::create_directories(std::filesystem::path(inside).parent_path());
  std::ofstream(inside) << oneSegment;
  Call("Layer", "ReadInformation_StaticCollision", *layer_, ("'" + name + "'").c_str());
  // The file is removed before the check, so it never outlives the test.
  std::filesystem::remove(inside);
  EXPECT_EQ(Segments(), 2);
}

// ---- The program's game ----

TEST(MyGameTest, RunsItsLevelsAndSwitchesByName) {
  // The program's own entry point builds the game with an empty argument string.
  Core::SmartPointer<Engine::Application> app = CreateApplication("");
  auto* game = dynamic_cast<MyGame*>(app.Get());
  ASSERT_NE(game, nullptr);
  while (!PAL::PumpMessages()) {
  }
  // The game's starting index and its physics scale and accuracy are set by the game, not by this
  // test.
  EXPECT_EQ(game->GetStartingLevelIndex(), 8u);
  EXPECT_EQ(game->GetTitle(), "Zorvane");
  EXPECT_EQ(game->GetPhysicsEngine()->GetScale(), 15.0f);
  EXPECT_EQ(game->GetPhysicsEngine()->GetAccuracy(), 150u);
  game->Update();
  ASSERT_NE(game->GetCurrentLevel(), nullptr);
  EXPECT_EQ(game->GetCurrentLevel()->GetName(), "SplashScreen");
  EXPECT_EQ(game->GetCurrentLevel()->GetLayersCount(), 3);
  game->GoToLevel(Core::String("MainMenu"));
  // Pauses so this update gets a nonzero dt while it carries out the switch to "MainMenu".
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  game->Update();
  EXPECT_EQ(game->GetCurrentLevel()->GetName(), "MainMenu");
  EXPECT_EQ(game->GetCurrentLevelIndex(), 1u);
  // The game is shut down directly here, as no frame loop ran to do it.
  game->Shutdown();
}

}  // namespace
