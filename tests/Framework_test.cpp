// The game-object framework without a running game: game-object ids,
// transforms, mounting, lifetimes and copies; layers adding and removing
// objects only at their update pass, in id order; the network object's role
// queries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_ParticleEmitter.h"
#include "math/Math_Matrix4x4.h"
#include "network/Tandrel_Network.h"

namespace {

using Math::Point2D;
using Math::Vector2D;
using Tandrel::GameObject;
using Tandrel::Layer;

// Trig on angles such as 90 degrees leaves float rounding (cos 90 comes out near, not at, zero),
// so placed points are compared within this margin rather than exactly.
constexpr float kTolerance = 1e-4f;

// Where a local point of the object lands through its node's matrix.
Point2D Place(const GameObject& object, const Point2D& local) {
  // Uses only the node's own local matrix, so the result is the object's placement relative to its
  // parent node; a point given in the object's units goes in with z = 0 and only x and y come
  // back.
  const Math::Vector3D p =
      Math::TransformPoint3D(object.GetSceneNode()->GetLocalTransform(), Math::Vector3D(local.x, local.y, 0.0f));
  return Point2D(p.x, p.y);
}

// Records every step the layer drives, with the object's name.
std::vector<std::string> g_log;

// Each virtual step the framework calls is turned into a "name.step" entry in g_log, so a test can
// assert the exact order in which a layer starts, steps, ends and releases objects.
class LoggingObject : public GameObject {
 public:
  explicit LoggingObject(const char* name) { SetName(name); }
  void OnStart() override {
    Log("start");
    // Both fields must be set for the spawn to happen; this lets a test add a second object to a
    // layer from inside the first one's OnStart.
    if (spawnInto && spawn) spawnInto->AddGameObject(spawn.Get());
  }
  void OnEnd() override { Log("end"); }
  void Update(float) override {
    Log("update");
    if (onUpdate) onUpdate(*this);
  }
  void ApplyColor(float) override { Log("color"); }
  void PostUpdate(float) override { Log("post"); }
  void PrePhysicsUpdate(float) override { Log("prephysics"); }
  void Release() override {
    // Logs only on the first call, so releasing twice leaves one "release" entry while the base
    // call still runs every time.
    if (!IsReleased()) Log("release");
    GameObject::Release();
  }
  // A plain function pointer, so only capture-less lambdas fit; tests that need state reach it
  // through static variables instead.
  void (*onUpdate)(LoggingObject&) = nullptr;
  Layer* spawnInto = nullptr;
  Core::SmartPointer<GameObject> spawn;

 private:
  // Names come back as a framework string type, hence the c_str() to build a std::string entry.
  void Log(const char* step) { g_log.push_back(std::string(GetName().c_str()) + "." + step); }
};

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the log and restarting the id counter before each test lets expected logs start
    // empty and makes the first object created in a test get id 0.
    g_log.clear();
    GameObject::ResetObjectIds();
  }
};

// ---- Ids ----

TEST_F(FrameworkTest, IdsCountConstructionsAndCopiesAndRestartAtZero) {
  Core::SmartPointer<GameObject> a = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<GameObject> b = new ("Framework_test", __LINE__) GameObject();
  // Clone takes the next id from the same counter: a is 0, b is 1, so the copy gets 2.
  Core::SmartPointer<GameObject> copy = a->Clone();
  EXPECT_EQ(a->GetID(), 0);
  EXPECT_EQ(b->GetID(), 1);
  EXPECT_EQ(copy->GetID(), 2);
  // After the reset the counter starts over even though a, b and the copy still exist, so c reuses
  // id 0.
  GameObject::ResetObjectIds();
  Core::SmartPointer<GameObject> c = new ("Framework_test", __LINE__) GameObject();
  EXPECT_EQ(c->GetID(), 0);
}

// ---- Transform ----

TEST_F(FrameworkTest, TransformTurnsAndScalesAboutTheCentreWhichSitsAtThePosition) {
  Core::SmartPointer<GameObject> o = new ("Framework_test", __LINE__) GameObject();
  o->SetScale(2.0f, 3.0f);
  o->SetCenter(Point2D(4.0f, 6.0f));
  o->SetRotationAngle(90.0f);
  o->SetPosition(Point2D(100.0f, 50.0f));
  o->SetZOrder(7.0f);
  // The matrix is rebuilt here from the values set above; the setters alone are not relied on to
  // refresh it.
  o->UpdateTransform();
  // The scaled local point (2, 2) -> (4, 6) is the centre: it lands on the
  // position, and the setters never moved the position.
  Point2D c = Place(*o, Point2D(2.0f, 2.0f));
  EXPECT_NEAR(c.x, 100.0f, kTolerance);
  EXPECT_NEAR(c.y, 50.0f, kTolerance);
  EXPECT_EQ(o->GetPosition(), Point2D(100.0f, 50.0f));
  // (3, 2) scales to (6, 6): 2 to the right of the centre, turned 90 degrees.
  Point2D p = Place(*o, Point2D(3.0f, 2.0f));
  // Worked through: (3, 2) scaled by (2, 3) is (6, 6), which is (2, 0) from the centre (4, 6);
  // turning 90 degrees gives (0, 2), and adding the position (100, 50) gives (100, 52).
  EXPECT_NEAR(p.x, 100.0f, kTolerance);
  EXPECT_NEAR(p.y, 52.0f, kTolerance);
  // Row 2, column 3 of the matrix is the z translation, which carries the z order of 7.
  EXPECT_FLOAT_EQ(o->GetSceneNode()->GetLocalTransform().At(2, 3), 7.0f);

  // With the transform off, the node keeps its matrix.
  const Math::Matrix4x4 before = o->GetSceneNode()->GetLocalTransform();
  // With the transform disabled, later pose changes are stored but not written into the node's
  // matrix.
  o->SetTransformEnabled(false);
  o->SetPosition(Point2D(0.0f, 0.0f));
  EXPECT_EQ(o->GetSceneNode()->GetLocalTransform(), before);
}

TEST_F(FrameworkTest, DirectionAndAngleAgree) {
  Core::SmartPointer<GameObject> o = new ("Framework_test", __LINE__) GameObject();
  o->SetDirection(Vector2D(0.0f, 1.0f));
  EXPECT_NEAR(o->GetRotationAngle(), 90.0f, kTolerance);
  EXPECT_NEAR(o->GetDirection().x, 0.0f, kTolerance);
  EXPECT_NEAR(o->GetDirection().y, 1.0f, kTolerance);
  // Only x is replaced, so y keeps sin 90 = 1; atan2(1, -1) is 135 degrees.
  o->SetDirectionX(-1.0f);  // atan2(sin 90, -1)
  EXPECT_NEAR(o->GetRotationAngle(), 135.0f, 1e-3f);
  o->SetRotationAngle(0.0f);
  // Only y is replaced, so x keeps cos 0 = 1; atan2(-1, 1) is -45 degrees.
  o->SetDirectionY(-1.0f);  // atan2(-1, cos 0)
  EXPECT_NEAR(o->GetRotationAngle(), -45.0f, 1e-3f);
}

// ---- Mounting ----

TEST_F(FrameworkTest, MountedObjectsFollowMovesAndTurnsOfTheWholeChain) {
  Core::SmartPointer<GameObject> support = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<GameObject> arm = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<GameObject> hand = new ("Framework_test", __LINE__) GameObject();
  arm->SetPosition(Point2D(10.0f, 0.0f));
  hand->SetPosition(Point2D(20.0f, 0.0f));
  // The chain is support, then arm, then hand, so the hand follows the support only through the
  // arm.
  support->Mount(arm.Get());
  arm->Mount(hand.Get());

  // The support is at the origin, so turning it 90 degrees carries the arm at (10, 0) to (0, 10)
  // and also gives it the 90-degree angle.
  support->SetRotationAngle(90.0f);
  EXPECT_NEAR(arm->GetPositionX(), 0.0f, kTolerance);
  EXPECT_NEAR(arm->GetPositionY(), 10.0f, kTolerance);
  EXPECT_FLOAT_EQ(arm->GetRotationAngle(), 90.0f);
  // The chain turns about the first support's position.
  EXPECT_NEAR(hand->GetPositionX(), 0.0f, kTolerance);
  EXPECT_NEAR(hand->GetPositionY(), 20.0f, kTolerance);
  EXPECT_FLOAT_EQ(hand->GetRotationAngle(), 90.0f);

  // Moving the support from the origin to (5, 5) shifts every rider by (5, 5): the arm goes from
  // (0, 10) to (5, 15) and the hand from (0, 20) to (5, 25).
  support->SetPosition(Point2D(5.0f, 5.0f));
  EXPECT_NEAR(arm->GetPositionX(), 5.0f, kTolerance);
  EXPECT_NEAR(arm->GetPositionY(), 15.0f, kTolerance);
  EXPECT_NEAR(hand->GetPositionY(), 25.0f, kTolerance);

  // A mounted object's own move leaves its support alone.
  arm->SetPosition(Point2D(0.0f, 0.0f));
  EXPECT_EQ(support->GetPosition(), Point2D(5.0f, 5.0f));

  // Mounting or unmounting oneself does nothing.
  support->Mount(support.Get());
  support->UnMount(support.Get());
  EXPECT_EQ(support->GetMountsCount(), 1);
  EXPECT_FALSE(support->IsMounted());
  EXPECT_EQ(support->GetMount(0), arm.Get());
  // An index past the end of the rider list gives nullptr rather than failing.
  EXPECT_EQ(support->GetMount(1), nullptr);
}

TEST_F(FrameworkTest, RemountingLeavesTheOldSupportAndDeathLeavesNoStalePointer) {
  Core::SmartPointer<GameObject> first = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<GameObject> second = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<GameObject> rider = new ("Framework_test", __LINE__) GameObject();
  first->Mount(rider.Get());
  // Mounting on a new support removes the rider from the old support's list first, so the rider
  // has one support at a time.
  second->Mount(rider.Get());
  EXPECT_EQ(first->GetMountsCount(), 0);
  EXPECT_EQ(second->GetMountsCount(), 1);
  EXPECT_EQ(rider->GetMountSupport(), second.Get());
  // Mounting again on the same support lists it once.
  second->Mount(rider.Get());
  EXPECT_EQ(second->GetMountsCount(), 1);

  // The old support moving must not touch the rider (it would read freed
  // memory once the rider is gone).
  first->SetPosition(Point2D(50.0f, 0.0f));
  // The rider was never moved, so it still holds the default position.
  EXPECT_EQ(rider->GetPosition(), Point2D());

  // A rider that dies leaves its support's list.
  rider.Reset();
  EXPECT_EQ(second->GetMountsCount(), 0);
  // The support moves after its rider is gone; it must not reach the dead rider through its list.
  second->SetPosition(Point2D(1.0f, 1.0f));

  // A support that dies frees its riders.
  Core::SmartPointer<GameObject> other = new ("Framework_test", __LINE__) GameObject();
  second->Mount(other.Get());
  // Dropping the last hold on the support destroys it, and its rider must come out unmounted
  // rather than keep a pointer to it.
  second.Reset();
  EXPECT_FALSE(other->IsMounted());
}

// ---- Lifetime, release and copies ----

TEST_F(FrameworkTest, LifetimeDestroysOnlyOnceTheAgeExceedsIt) {
  Core::SmartPointer<LoggingObject> o = new ("Framework_test", __LINE__) LoggingObject("o");
  o->SetLifeTime(2.0f);
  o->FrameUpdate(1.0f);
  // After two frames of 1 s the age equals the lifetime of 2; an equal age is not enough to
  // request destruction.
  o->FrameUpdate(1.0f);
  EXPECT_FLOAT_EQ(o->GetAge(), 2.0f);
  EXPECT_FALSE(o->IsDestroyRequested());
  g_log.clear();
  // The third frame takes the age to 3, which is over 2; the object is marked for destruction that
  // frame and skips its own update and colour steps.
  o->FrameUpdate(1.0f);
  EXPECT_TRUE(o->IsDestroyRequested());
  EXPECT_TRUE(g_log.empty());  // neither Update nor ApplyColor that frame

  Core::SmartPointer<LoggingObject> forever = new ("Framework_test", __LINE__) LoggingObject("f");
  for (int i = 0; i < 5; ++i) forever->FrameUpdate(1.0f);
  // With no lifetime set, the age stays 0 however many frames run.
  EXPECT_EQ(forever->GetAge(), 0.0f);
  EXPECT_FALSE(forever->IsDestroyRequested());
}

TEST_F(FrameworkTest, CopyHasNewIdentityButSamePoseAndAppearance) {
  Core::SmartPointer<GameObject> support = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<GameObject> o = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<Layer> layer = new ("Framework_test", __LINE__) Layer(0.0f);
  o->SetName("ship");
  o->SetPosition(Point2D(3.0f, 4.0f));
  o->SetCenter(Point2D(1.0f, 1.0f));
  o->SetRotationAngle(30.0f);
  o->SetScale(2.0f, 2.0f);
  o->SetOpacity(0.5f);
  o->SetModulationColor(Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
  o->SetLifeTime(9.0f);
  o->FrameUpdate(1.5f);
  o->SetVisible(false);
  support->Mount(o.Get());
  // The layer only records the object as pending here; the clone is still expected to have no
  // layer.
  layer->AddGameObject(o.Get());

  // The copy takes pose, appearance, lifetime, age and visibility, but not the layer, the mounts,
  // the network owner or the scene node; those are the original's own links.
  Core::SmartPointer<GameObject> copy = o->Clone();
  EXPECT_NE(copy->GetID(), o->GetID());
  EXPECT_EQ(copy->GetName(), "ship");
  EXPECT_EQ(copy->GetPosition(), Point2D(3.0f, 4.0f));
  EXPECT_EQ(copy->GetCenter(), Point2D(1.0f, 1.0f));
  EXPECT_EQ(copy->GetRotationAngle(), 30.0f);
  EXPECT_EQ(copy->GetScale(), Vector2D(2.0f, 2.0f));
  EXPECT_EQ(copy->GetOpacity(), 0.5f);
  EXPECT_EQ(copy->GetModulationColor(), Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(copy->GetLifeTime(), 9.0f);
  EXPECT_EQ(copy->GetAge(), 1.5f);
  EXPECT_FALSE(copy->GetVisible());
  EXPECT_EQ(copy->GetLayer(), nullptr);
  EXPECT_FALSE(copy->IsMounted());
  EXPECT_EQ(copy->GetMountsCount(), 0);
  EXPECT_FALSE(copy->HasNetworkOwner());
  EXPECT_NE(copy->GetSceneNode(), o->GetSceneNode());
}

TEST_F(FrameworkTest, ReleasedObjectIsDestroyedAndRefusedByLayers) {
  Core::SmartPointer<GameObject> o = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<Layer> layer = new ("Framework_test", __LINE__) Layer(0.0f);
  o->Release();
  // A second Release must be harmless.
  o->Release();
  EXPECT_TRUE(o->IsDestroyed());
  EXPECT_TRUE(o->IsReleased());
  // A released object is refused outright, not queued, so the pending count stays 0.
  EXPECT_FALSE(layer->AddGameObject(o.Get()));
  EXPECT_EQ(layer->GetPendingAdditionsCount(), 0);
  EXPECT_FALSE(layer->AddGameObject(nullptr));
}

TEST_F(FrameworkTest, ReleaseDropsManagedObjectsThroughTheirCount) {
  // A managed object that something else still holds must survive the
  // holder's release (ASan reports a use after free otherwise).
  Core::SmartPointer<Core::Object> shared = new ("Framework_test", __LINE__) Core::Object();
  Core::SmartPointer<GameObject> o = new ("Framework_test", __LINE__) GameObject();
  o->AddManagedObject(shared.Get(), "shared");
  o->AddManagedObject(new ("Framework_test", __LINE__) Core::Object(), "owned");
  // The test's pointer is one hold and the managed list is the other, giving 2.
  EXPECT_EQ(shared->GetRefCount(), 2);
  o->Release();
  EXPECT_EQ(o->GetManagedObjectsCount(), 0);
  // The release must drop only the list's hold, leaving the test's pointer as the sole owner.
  EXPECT_EQ(shared->GetRefCount(), 1);

  Core::SmartPointer<Tandrel::Level> level = new ("Framework_test", __LINE__) Tandrel::Level();
  level->AddManagedObject(shared.Get(), "shared");
  // The level must also let go through the count and not free the shared object.
  level->Release();
  EXPECT_EQ(shared->GetRefCount(), 1);
}

TEST_F(FrameworkTest, ScriptNamesThatAreNotPlainFileNamesAreRefusedAloud) {
  Core::SmartPointer<GameObject> object = new ("Framework_test", __LINE__) GameObject();
  Core::SmartPointer<Tandrel::Level> level = new ("Framework_test", __LINE__) Tandrel::Level();
  Core::SmartPointer<Tandrel::PointEmitter> emitter = new ("Framework_test", __LINE__) Tandrel::PointEmitter();
  for (const char* name : {"../../evil.lua", "/tmp/evil.lua", "Scripts/evil.lua", "..", ""}) {
    SCOPED_TRACE(name);
    // The expected message quotes the refused name exactly as given.
    const std::string refusal = std::string("Refused resource name \"") + name + "\"";
    testing::internal::CaptureStderr();
    object->SetScript(name);
    object->RunScript();
    level->SetScript(name);
    level->RunScript();
    emitter->SetScript(name);
    emitter->RunScript();
    const std::string said = testing::internal::GetCapturedStderr();
    size_t count = 0;
    // Counts every occurrence of the refusal, searching again one character past each match, so
    // all three owners (object, level, emitter) must each report it once.
    for (size_t at = said.find(refusal); at != std::string::npos; at = said.find(refusal, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << said;
  }
  testing::internal::CaptureStderr();
  object->SetScript("player.lua");
  object->RunScript();
  // A bare file name is accepted without any refusal on stderr.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- Layers ----

class LayerTest : public FrameworkTest {
 protected:
  Core::SmartPointer<LoggingObject> Make(const char* name) {
    return Core::SmartPointer<LoggingObject>(new ("Framework_test", __LINE__) LoggingObject(name));
  }
  // Only objects that have joined through an update pass are listed here; pending additions are
  // not.
  std::vector<GameObject*> Current(const Layer& l) {
    std::vector<GameObject*> list;
    l.GetGameObjects(list);
    return list;
  }
  // Built anew with each test fixture, so every test starts with an empty layer at z order 0.
  Core::SmartPointer<Layer> layer = new ("Framework_test", __LINE__) Layer(0.0f);
};

TEST_F(LayerTest, ObjectsJoinAtTheNextPassAndStepInIdOrder) {
  auto a = Make("a");  // id 0
  auto b = Make("b");  // id 1
  // b is added before a, so insertion order and id order differ, which lets the next pass show
  // which order each phase uses.
  EXPECT_TRUE(layer->AddGameObject(b.Get()));
  EXPECT_TRUE(layer->AddGameObject(a.Get()));
  // An object already in a layer, even a pending one, is refused.
  EXPECT_FALSE(layer->AddGameObject(a.Get()));  // already in a layer

  // Found by name at once, but not yet current.
  std::vector<GameObject*> named;
  // The name lookup sees a pending object at once, while the current count stays 0 until the pass.
  layer->GetGameObjectsByName("a", named);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(layer->GetGameObjectsCount(), 0);
  EXPECT_TRUE(g_log.empty());

  layer->UpdatePass(0.1f);
  // Started in insertion order, stepped in id order.
  EXPECT_EQ(g_log, (std::vector<std::string>{"b.start", "a.start", "a.update", "a.color", "b.update", "b.color"}));
  EXPECT_EQ(Current(*layer), (std::vector<GameObject*>{a.Get(), b.Get()}));
  // Joining also puts the object's scene node under the layer's node.
  EXPECT_EQ(a->GetSceneNode()->GetParent(), layer->GetSceneNode());

  g_log.clear();
  layer->PostUpdatePass(0.1f);
  layer->PrePhysicsPass(0.1f);
  // The post-update and pre-physics passes walk objects in id order as well.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.post", "b.post", "a.prephysics", "b.prephysics"}));
}

TEST_F(LayerTest, RemovalDuringTheStepWaitsForTheNextPass) {
  auto a = Make("a");
  auto b = Make("b");
  layer->AddGameObject(a.Get());
  layer->AddGameObject(b.Get());
  layer->UpdatePass(0.1f);
  g_log.clear();

  // a destroys itself in its own step: b still steps, a still takes part in
  // the later passes of this frame.
  a->onUpdate = [](LoggingObject& self) { self.Destroy(); };
  layer->UpdatePass(0.1f);
  layer->PostUpdatePass(0.1f);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.update", "a.color", "b.update", "b.color", "a.post", "b.post"}));
  std::vector<GameObject*> named;
  layer->GetGameObjectsByName("a", named);
  EXPECT_TRUE(named.empty());  // gone from the names at once
  // Both objects are still current after the frame even though a has left the name lists.
  EXPECT_EQ(layer->GetGameObjectsCount(), 2);

  g_log.clear();
  a->onUpdate = nullptr;
  layer->UpdatePass(0.1f);
  // Removals run at the start of the pass, ending and releasing a before any object steps.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.end", "a.release", "b.update", "b.color"}));
  EXPECT_EQ(Current(*layer), (std::vector<GameObject*>{b.Get()}));
  EXPECT_TRUE(a->IsDestroyed());
  EXPECT_EQ(a->GetLayer(), nullptr);
  // The layer's hold is gone, so the count of 1 is the test's own pointer.
  EXPECT_EQ(a->GetRefCount(), 1);  // the layer let go
}

TEST_F(LayerTest, AdditionsDuringAPassJoinTheNextOneUnlessMadeByOnStart) {
  auto a = Make("a");
  auto late = Make("late");
  layer->AddGameObject(a.Get());
  layer->UpdatePass(0.1f);
  g_log.clear();

  // Added from a's step: starts and steps from the next pass on.
  static LoggingObject* s_late;
  // Statics, because the capture-less onUpdate lambda cannot capture these pointers.
  static Layer* s_layer;
  s_late = late.Get();
  s_layer = layer.Get();
  a->onUpdate = [](LoggingObject&) { s_layer->AddGameObject(s_late); };
  // The addition made during a's step is only queued; late neither starts nor steps in this pass.
  layer->UpdatePass(0.1f);
  a->onUpdate = nullptr;
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.update", "a.color"}));
  g_log.clear();
  layer->UpdatePass(0.1f);
  // Pending objects start before the steps, then late steps after a because its id 1 follows a's
  // 0.
  EXPECT_EQ(g_log, (std::vector<std::string>{"late.start", "a.update", "a.color", "late.update", "late.color"}));

  // Added from an OnStart of the addition loop: started in the same pass.
  auto parent = Make("parent");
  parent->spawnInto = layer.Get();
  parent->spawn = Make("child");
  // Ids here are a 0, late 1, parent 2 and child 3, which is the order of the steps expected
  // below.
  layer->AddGameObject(parent.Get());
  g_log.clear();
  layer->UpdatePass(0.1f);
  // The child is added while the addition loop is running, so it is started in that same loop and
  // steps in the same pass.
  EXPECT_EQ(g_log, (std::vector<std::string>{"parent.start", "child.start", "a.update", "a.color", "late.update",
                                             "late.color", "parent.update", "parent.color", "child.update",
                                             "child.color"}));
  parent->spawn.Reset();
}

TEST_F(LayerTest, RenamingMovesTheObjectBetweenNameListsUnlessItIsLeaving) {
  auto a = Make("a");
  layer->AddGameObject(a.Get());
  a->SetName("z");
  std::vector<GameObject*> list;
  layer->GetGameObjectsByName("a", list);
  EXPECT_TRUE(list.empty());
  layer->GetGameObjectsByName("z", list);
  EXPECT_EQ(list.size(), 1u);

  // An object waiting for removal does not come back under a new name.
  layer->UpdatePass(0.1f);
  // The object is marked for removal, which takes it off the name lists at once.
  a->Destroy();
  // Renaming a leaving object must not put it back into a name list.
  a->SetName("y");
  layer->GetGameObjectsByName("y", list);
  EXPECT_TRUE(list.empty());
  layer->UpdatePass(0.1f);
  EXPECT_EQ(layer->GetGameObjectsCount(), 0);
}

TEST_F(LayerTest, LevelPassesWalkLayersInOrderAndAnEarlierLayerCanAddToALaterOneThisFrame) {
  Core::SmartPointer<Tandrel::Level> level = new ("Framework_test", __LINE__) Tandrel::Level();
  Core::SmartPointer<Layer> second = new ("Framework_test", __LINE__) Layer(1.0f);
  level->AddLayer(layer.Get());
  level->AddLayer(second.Get());
  // Layers get indexes in the order they are added; asking for a third index gives nullptr.
  EXPECT_EQ(layer->GetIndex(), 0);
  EXPECT_EQ(second->GetIndex(), 1);
  EXPECT_EQ(level->GetLayer(2), nullptr);

  auto a = Make("a");
  auto b = Make("b");
  auto victim = Make("victim");
  layer->AddGameObject(a.Get());
  second->AddGameObject(victim.Get());
  level->UpdatePass(0.1f);
  g_log.clear();

  static LoggingObject* s_b;
  static LoggingObject* s_victim;
  static Layer* s_second;
  s_b = b.Get();
  s_victim = victim.Get();
  s_second = second.Get();
  // a's step in the first layer changes the second layer, whose pass has not run yet this frame.
  a->onUpdate = [](LoggingObject&) {
    s_second->AddGameObject(s_b);
    s_victim->Destroy();
  };
  level->UpdatePass(0.1f);
  // b starts and steps in the same frame; the victim is gone before the
  // second layer's steps.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.update", "a.color", "b.start", "victim.end", "victim.release",
                                             "b.update", "b.color"}));

  g_log.clear();
  // The victim was already ended and released during the frame, so only a and b get OnEnd.
  level->EndObjects();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.end", "b.end"}));
  g_log.clear();
  level->Release();
  // The second level release must not release the objects again, so each still logs once.
  level->Release();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.release", "b.release"}));
  EXPECT_EQ(level->GetLayersCount(), 0);
  EXPECT_TRUE(layer->IsReleased());
}

TEST_F(LayerTest, SavedLayerReadsBackWithItsObjectsAndMounts) {
  auto a = Make("a");
  auto b = Make("b");
  a->SetPosition(Point2D(1.0f, 2.0f));
  a->SetLifeTime(4.0f);
  b->SetRotationAngle(45.0f);
  // a rides on b; the saved stream must restore this link between the read-back objects, not the
  // originals.
  b->Mount(a.Get());
  layer->SetName("stage");
  layer->SetZOrder(3.0f);
  layer->AddGameObject(a.Get());
  layer->AddGameObject(b.Get());
  // The pass makes both objects current and adds 0.5 s to a's age, since a has a lifetime.
  layer->UpdatePass(0.5f);

  Core::MemoryFile out;
  out.WriteObject(layer.Get());
  ASSERT_TRUE(out.Good());

  Core::MemoryFile in(out.GetData(), out.GetSize());
  // ReadObject builds a new object from the bytes, and the cast checks that a layer came back.
  Core::SmartPointer<Layer> copy = dynamic_cast<Layer*>(in.ReadObject());
  ASSERT_TRUE(in.Good());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetName(), "stage");
  EXPECT_EQ(copy->GetZOrder(), 3.0f);
  std::vector<GameObject*> objects;
  copy->GetGameObjects(objects);
  ASSERT_EQ(objects.size(), 2u);
  // Read-back objects come in id order, so a (id 0) is first and b (id 1) second.
  GameObject* ra = objects[0];
  GameObject* rb = objects[1];
  EXPECT_EQ(ra->GetName(), "a");
  EXPECT_EQ(ra->GetID(), a->GetID());
  EXPECT_EQ(ra->GetPosition(), Point2D(1.0f, 2.0f));
  EXPECT_EQ(ra->GetAge(), 0.5f);
  EXPECT_EQ(ra->GetLayer(), copy.Get());
  EXPECT_EQ(ra->GetMountSupport(), rb);
  EXPECT_EQ(rb->GetMount(0), ra);
  EXPECT_EQ(rb->GetRotationAngle(), 45.0f);
  EXPECT_EQ(ra->GetSceneNode()->GetParent(), copy->GetSceneNode());
  std::vector<GameObject*> named;
  copy->GetGameObjectsByName("b", named);
  EXPECT_EQ(named, std::vector<GameObject*>{rb});

  // Every shorter stream fails cleanly.
  for (int32_t size = 0; size < out.GetSize(); size += 7) {
    // Tries prefixes of length 0, 7, 14 and so on below the full size; each must leave the stream
    // failed.
    Core::MemoryFile shortIn(out.GetData(), size);
    Core::SmartPointer<Core::Object> partial = shortIn.ReadObject();
    EXPECT_TRUE(shortIn.IsFailed()) << size;
  }
}

// ---- Network role queries ----

class RoleProbe : public Tandrel::KelNet {
 public:
  // Writes the base class's role fields directly, so each case can be set up without running a
  // network session.
  void Set(bool host, bool hosting, bool accepted, bool withPlayer) {
    host_ = host;
    hosting_ = hosting;
    accepted_ = accepted;
    // The local player is made host or client to match the host flag.
    localPlayer_ = withPlayer ? new ("Framework_test", __LINE__) Tandrel::KelPlayer("me", 1, true, host) : nullptr;
  }
};

// In the table, IsHost follows the host flag alone, while an active session needs both a local
// player and either host with hosting or client with accepted.
TEST(NetworkRoles, SessionIsActiveOnlyForAHostingHostOrAnAcceptedClient) {
  struct Case {
    const char* what;
    bool host, hosting, accepted, player;
    bool isHost, active;
  };
  const Case cases[] = {
      {"never started", false, false, false, false, false, false},
      {"host started, not hosting yet", true, false, false, true, true, false},
      {"client not yet accepted", false, false, false, true, false, false},
      {"hosting host", true, true, false, true, true, true},
      {"accepted client", false, false, true, true, false, true},
      {"hosting flag without a local player", true, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    RoleProbe net;
    net.Set(c.host, c.hosting, c.accepted, c.player);
    EXPECT_EQ(net.IsHost(), c.isHost) << c.what;
    EXPECT_EQ(net.IsSessionActive(), c.active) << c.what;
  }
  RoleProbe fresh;
  EXPECT_FALSE(fresh.IsHost());
  EXPECT_FALSE(fresh.IsSessionActive());
  // Shutdown reports false when there was no session to end.
  EXPECT_FALSE(fresh.Shutdown());  // nothing was active
}

}  // namespace
