/*
 * Adapts the framework's game objects, current level and input devices to the network layer's
 * object-only interface. Every object method first downcasts the Core::Object with dynamic_cast.
 * For an object that is not a GameObject, getters return null, -1, an empty string or "released",
 * and setters do nothing. The four record methods bracket the object's own call: the network
 * stream is set to the file first and reset to null afterwards. Level and input queries go through
 * the Game singleton and yield null or empty when no game instance exists.
 */
#include "framework/Tandrel_NetworkWorld.h"

#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"

namespace Tandrel {

namespace {

// Sets the object's network stream around one record operation.
template <class Op>
void WithStream(Core::Object* object, Core::File& file, Op op) {
  // A non-game object is skipped entirely: no stream is set and the operation never runs.
  auto* o = dynamic_cast<GameObject*>(object);
  if (!o) return;
  o->SetNetworkStream(&file);
  op(*o);
  // The stream is reset once the call returns, so the object keeps no stream between records.
  o->SetNetworkStream(nullptr);
}

}  // namespace

GameObject* GameNetworkWorld::AsGameObject(Core::Object* object) { return dynamic_cast<GameObject*>(object); }
Core::Object* GameNetworkWorld::AsObject(GameObject* object) { return object; }

Core::Object* GameNetworkWorld::CloneObject(Core::Object* object) {
  GameObject* o = AsGameObject(object);
  return o ? o->Clone() : nullptr;
}

bool GameNetworkWorld::IsReleased(Core::Object* object) {
  GameObject* o = AsGameObject(object);
  // An object that cannot be seen as a GameObject counts as released, so the network layer treats
  // it as gone.
  return !o || o->IsReleased();
}

int32_t GameNetworkWorld::GetLayerIndex(Core::Object* object) {
  GameObject* o = AsGameObject(object);
  // -1 stands both for a non-game object and for one that sits in no layer.
  return o && o->GetLayer() ? o->GetLayer()->GetIndex() : -1;
}

Core::String GameNetworkWorld::GetNetworkName(Core::Object* object) {
  GameObject* o = AsGameObject(object);
  return o ? o->GetNetworkName() : Core::String();
}

void GameNetworkWorld::SetNetworkName(Core::Object* object, const Core::String& name) {
  if (GameObject* o = AsGameObject(object)) o->SetNetworkName(name);
}

NetObjectID* GameNetworkWorld::GetNetworkIdentity(Core::Object* object) {
  GameObject* o = AsGameObject(object);
  return o ? o->GetNetworkOwnerRecord() : nullptr;
}

void GameNetworkWorld::SetNetworkIdentity(Core::Object* object, NetObjectID* identity) {
  if (GameObject* o = AsGameObject(object)) o->SetNetworkOwnerRecord(identity);
}

void GameNetworkWorld::NetworkSave(Core::Object* object, Core::File& file) {
  WithStream(object, file, [&](GameObject& o) { o.NetworkSave(file); });
}

void GameNetworkWorld::NetworkLoad(Core::Object* object, Core::File& file) {
  WithStream(object, file, [&](GameObject& o) { o.NetworkLoad(file); });
}

void GameNetworkWorld::NetworkSyncSend(Core::Object* object, Core::File& file) {
  WithStream(object, file, [&](GameObject& o) { o.NetworkSyncSend(file); });
}

void GameNetworkWorld::NetworkSyncReceive(Core::Object* object, Core::File& file) {
  WithStream(object, file, [&](GameObject& o) { o.NetworkSyncReceive(file); });
}

bool GameNetworkWorld::InsertIntoLayer(int32_t layerIndex, Core::Object* object) {
  GameObject* o = AsGameObject(object);
  Level* level = GetCurrentLevel();
  Layer* layer = level ? level->GetLayer(layerIndex) : nullptr;
  // A layer the current level does not have takes nothing.
  if (!o || !layer || o->GetLayer()) return false;
  layer->InsertGameObject(o);
  return true;
}

void GameNetworkWorld::EraseFromLayer(Core::Object* object) {
  GameObject* o = AsGameObject(object);
  // Like RemoveFromLayer, this does nothing for an object that is outside any layer; the two
  // differ only in which Layer method they call.
  if (o && o->GetLayer()) o->GetLayer()->EraseGameObject(o);
}

void GameNetworkWorld::RemoveFromLayer(Core::Object* object) {
  GameObject* o = AsGameObject(object);
  if (o && o->GetLayer()) o->GetLayer()->RemoveGameObject(o);
}

Level* GameNetworkWorld::GetCurrentLevel() {
  Game* game = Game::GetInstance();
  // Returns null when there is no game instance, so every level query below falls back to null or
  // an empty name.
  return game ? game->GetCurrentLevel() : nullptr;
}

Core::String GameNetworkWorld::GetCurrentLevelName() {
  Level* level = GetCurrentLevel();
  return level ? level->GetName() : Core::String();
}

void GameNetworkWorld::GoToLevel(const Core::String& name) {
  if (Game* game = Game::GetInstance()) game->GoToLevel(name);
}

Input::Keyboard* GameNetworkWorld::GetKeyboard() {
  Game* game = Game::GetInstance();
  // Returns the raw pointer taken from the game's keyboard handle, or null when there is no game.
  return game ? game->GetKeyboard().Get() : nullptr;
}

Input::Mouse* GameNetworkWorld::GetMouse() {
  Game* game = Game::GetInstance();
  return game ? game->GetMouse().Get() : nullptr;
}

}  // namespace Tandrel
