// Saved games and input replays of Tandrel::Game.
//
// Design note.
// - Requests only note what to do. The frame carries them out at its start,
//   before input is read: writing a replay, reading one, then the save or
//   load (UpdateFrame steps 1 to 4); playback replaces the frame's input
//   after the input update, recording keeps it after the HUD update.
// - Files live in Saves/ beside the executable, named through the one rule
//   of PAL_Files: names from scripts and players must be plain file names.
//   Saved games and replays are made in memory and handed whole to
//   PAL::ReplaceFileContents, which replaces the old file only when the
//   new one is on disk whole: a failed or interrupted write never costs
//   the previous file.
// - Loading is a transaction. The file is read whole into memory first; a
//   file that cannot be opened changes nothing. Then the running game is
//   saved into memory, the level unloaded and the file's game read through
//   the object streams' checks (lengths, counts, ids, classes, truncation).
//   What was read must then hang together: every game object belongs to
//   exactly one layer of the level that came with it and is not released,
//   ids are unique and below the id counter, mounts agree on both sides and
//   form no ring, name lists name only their layer's objects, viewports and
//   the sound listener show cameras of the level. Only then do the title,
//   the counters, the physics engine and the random generator's state take
//   effect and keyboard and mouse start over. When anything fails, what the
//   read left is released and the game is read back from memory, keyboard
//   and mouse untouched: the game goes on from where it was (its level's
//   end hooks have run, and its sounds start again).
// - After the physics engine, a saved game holds what a running game
//   carries from one frame into the next beyond the engine's own record:
//   the contacts waiting for the next physics step, and the random
//   generator's state. A loaded game, and so a replay, goes on exactly as
//   the saved one would have.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "audio/Sound_Engine.h"
#include "collision/Collision_Actor.h"
#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "core/Core_Time.h"
#include "engine/Engine_SceneGraph.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "gui/Gui_HUD.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_Engine.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {

// The largest saved game or replay read into memory.
constexpr int64_t kMaxFileBytes = 256 * 1024 * 1024;

// Names of the files a replay uses.
const char* const kReplayStartSave = "gameSaved_OnReplayStart";
const char* const kStartingPointSuffix = "_gameSaved";
const char* const kReplayDataSuffix = "_replayData";

// Reads the whole file; false when it cannot be opened or read, is too
// large, or its size cannot be told (nothing bounds what it may hold).
bool ReadWholeFile(const Core::String& path, std::vector<uint8_t>& bytes) {
  Core::DiskFile file(path, Core::DiskFile::kRead);
  if (file.Failed()) return false;
  const int64_t size = file.GetRemaining();
  if (size < 0) {
    std::fprintf(stderr, "The size of \"%s\" cannot be told, so it is not read as a saved game or replay.\n",
                 path.c_str());
    return false;
  }
  if (size > kMaxFileBytes) {
    std::fprintf(stderr, "\"%s\" is too large to be a saved game or replay; it is not read.\n", path.c_str());
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  return size == 0 || file.Read(bytes.data(), static_cast<int32_t>(size));
}

// The folder part of a path, without the final '/'.
std::string FolderOf(const Core::String& path) {
  const std::string text = path.ToStdString();
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

// Puts the bytes of a finished record in place of the file at `path` as
// one step (making Saves/ first when it is missing). False, with the
// reason in `error`, when the record failed or the file could not be
// replaced; the old file is kept then.
bool WriteWholeFile(const Core::String& path, const Core::MemoryFile& record, std::string& error) {
  if (!record.Good()) {
    error = "its record could not be made";
    return false;
  }
  PAL::CreateFolder(FolderOf(path));
  return PAL::ReplaceFileContents(path.ToStdString(), record.GetData(), static_cast<size_t>(record.GetSize()),
                                  &error);
}

bool EndsWithUpper(const Core::String& name, const char* suffix) {
  Core::String upper = name;
  upper.ToUpper();
  Core::String wanted(suffix);
  wanted.ToUpper();
  return upper.EndsWith(wanted);
}

// Every support chain ends: following supports from any object never
// comes back to it.
bool MountsFormNoRing(const std::vector<GameObject*>& objects) {
  enum State : uint8_t { kOpen, kWalking, kDone };
  std::unordered_map<const GameObject*, State> state;
  for (const GameObject* object : objects) state[object] = kOpen;
  for (const GameObject* start : objects) {
    std::vector<const GameObject*> walked;
    const GameObject* at = start;
    while (at && state[at] == kOpen) {
      state[at] = kWalking;
      walked.push_back(at);
      at = at->GetMountSupport();
    }
    if (at && state[at] == kWalking) return false;
    for (const GameObject* object : walked) state[object] = kDone;
  }
  return true;
}

}  // namespace

// ---- The saved-game record ----

void Game::Save(Core::File& file) {
  GUI::HUD* hud = GUI::HUD::GetInstance();
  // Without a HUD the record would lack its part: nothing is written.
  if (!hud) {
    file.SetFailed();
    return;
  }
  file.WriteCount(collisionActors_.size());
  for (const Collision2D::CollisionActor* actor : collisionActors_) actor->Save(file);
  collisionEngine_->Save(file);
  file.WriteObject(level_.Get());
  file.WriteDouble(elapsedTime_);
  file.WriteInt32(resolutionWidth_);
  file.WriteInt32(resolutionHeight_);
  file.WriteUInt32(currentLevel_);
  file.WriteUInt32(startingLevel_);
  file.WriteUInt32(requestedLevel_);
  file.WriteBool(switchRequested_);
  file.WriteBool(GetOneWayCollision());
  file.WriteBool(recording_);
  hud->Save(file);
  file.WriteString(GetTitle());
  Camera::SaveActiveListener(file);
  file.WriteInt32(GameObject::GetObjectIdCounter());
  file.WriteInt32(physicsEngine_->GetContactListUpdate() == &BuildContacts ? 1 : 0);
  file.WriteInt32(physicsEngine_->GetContactListUpdateData() == this ? 1 : 0);
  file.WriteObject(physicsEngine_.Get());
  Core::WriteObjectVector(file, physicsEngine_->GetContacts());
  file.WriteUInt32(Core::GetRandomState());
}

void Game::Load(Core::File& file) {
  GUI::HUD* hud = GUI::HUD::GetInstance();
  if (!hud) {
    file.SetFailed();
    return;
  }
  // Each actor record holds at least its animation count.
  int32_t actors = 0;
  if (!file.ReadCount(actors, 4)) return;
  for (int32_t i = 0; i < actors; ++i) {
    auto* actor = new ("Tandrel_Game", __LINE__) Collision2D::CollisionActor();
    collisionActors_.push_back(actor);
    if (!actor->Load(file)) return;
  }
  if (!collisionEngine_->Load(file)) return;
  Level* level = file.ReadObjectAs<Level>();
  if (file.IsFailed()) return;
  if (!level) {
    file.SetFailed();
    return;
  }
  level_ = level;

  double elapsed = 0.0;
  int32_t width = 0, height = 0;
  uint32_t current = 0, starting = 0, requested = 0;
  bool switchRequested = false, oneWay = false, recording = false;
  file.ReadDouble(elapsed);
  file.ReadInt32(width);
  file.ReadInt32(height);
  file.ReadUInt32(current);
  file.ReadUInt32(starting);
  file.ReadUInt32(requested);
  file.ReadBool(switchRequested);
  file.ReadBool(oneWay);
  file.ReadBool(recording);
  if (file.IsFailed()) return;
  hud->Load(file);
  Core::String title;
  file.ReadString(title);
  Camera::LoadActiveListener(file);
  int32_t idCounter = 0, builderInstalled = 0, gameIsData = 0;
  file.ReadInt32(idCounter);
  file.ReadInt32(builderInstalled);
  file.ReadInt32(gameIsData);
  Core::SmartPointer<Physics2D::PhysicsEngine> physics = file.ReadObjectAs<Physics2D::PhysicsEngine>();
  std::vector<Core::SmartPointer<Physics2D::Contact>> contacts;
  Core::ReadObjectVector(file, contacts);
  uint32_t randomState = 0;
  file.ReadUInt32(randomState);
  if (file.IsFailed()) return;

  // Values no running game can have mean a damaged file.
  const uint32_t count = GetLevelsCount();
  const bool indicesGood = current < count && starting < count && (!switchRequested || requested < count);
  std::vector<GameObject*> objects;
  if (!physics || !std::isfinite(elapsed) || elapsed < 0.0 || !indicesGood ||
      !CheckLoadedGame(file, idCounter, objects) || !physics->RestoreContacts(contacts)) {
    file.SetFailed();
    return;
  }

  elapsedTime_ = elapsed;
  resolutionWidth_ = width;
  resolutionHeight_ = height;
  currentLevel_ = current;
  startingLevel_ = starting;
  requestedLevel_ = requested;
  switchRequested_ = switchRequested;
  SetOneWayCollision(oneWay);
  recording_ = recording;
  SetTitle(title);
  GameObject::SetObjectIdCounter(idCounter);

  physicsEngine_ = physics;
  physicsEngine_->SetContactListUpdate(builderInstalled == 1 ? &BuildContacts : nullptr);
  physicsEngine_->SetContactListUpdateData(gameIsData == 1 ? this : nullptr);

  // Bodies and collision objects find their game objects again: for each
  // body, the last object of the level (layer order, id order) that names
  // it; a collision object that no sprite claimed goes to the object that
  // names it.
  std::unordered_map<int32_t, GameObject*> owners;
  for (GameObject* object : objects) {
    if (object->GetPhysicsId() != 0) owners[object->GetPhysicsId()] = object;
    if (Collision2D::MainCollisionObject* shape = collisionEngine_->GetObject(object->GetCollisionId())) {
      if (!shape->GetUserData()) shape->SetUserData(object);
    }
  }
  const auto& bodies = physicsEngine_->GetRigidBodies();
  std::vector<Physics2D::RigidBody*> list;
  for (size_t slot = 0; slot < bodies.size(); ++slot) {
    Physics2D::RigidBody* body = bodies[slot].Get();
    if (!body) continue;
    list.push_back(body);
    const auto owner = owners.find(static_cast<int32_t>(slot) + 1);
    if (owner != owners.end()) body->SetCallbackData(owner->second);
  }
  GameObject::BindRigidBodyCallbacks(list);
  Core::SeedRandom(randomState);
}

bool Game::CheckLoadedGame(Core::File& file, int32_t idCounter, std::vector<GameObject*>& objects) const {
  const Level* level = level_.Get();
  if (!level || level->IsReleased()) return false;
  std::unordered_set<const Layer*> layers;
  std::unordered_set<const GameObject*> seen;
  for (int32_t i = 0; i < level->GetLayersCount(); ++i) {
    const Layer* layer = level->GetLayer(i);
    if (!layer || layer->IsReleased() || !layers.insert(layer).second) return false;
    if (!layer->CheckLoadedObjects(objects, seen)) return false;
  }
  std::unordered_set<int32_t> ids;
  for (const GameObject* object : objects) {
    const int32_t id = object->GetID();
    if (id < 0 || id >= idCounter || !ids.insert(id).second) return false;
    const GameObject* support = object->GetMountSupport();
    if (support) {
      if (!seen.count(support)) return false;
      int32_t listed = 0;
      for (int32_t m = 0; m < support->GetMountsCount(); ++m) listed += support->GetMount(m) == object ? 1 : 0;
      if (listed != 1) return false;
    }
    for (int32_t m = 0; m < object->GetMountsCount(); ++m) {
      const GameObject* mounted = object->GetMount(m);
      if (!seen.count(mounted) || mounted->GetMountSupport() != object) return false;
    }
  }
  if (!MountsFormNoRing(objects)) return false;
  for (int32_t i = 0; i < level->GetViewportsCount(); ++i) {
    const Viewport* viewport = level->GetViewport(i);
    if (!viewport || (viewport->GetCamera() && !seen.count(viewport->GetCamera()))) return false;
  }
  const Camera* listener = Camera::GetActiveListener();
  if (listener && !seen.count(listener)) return false;
  // Nothing the file made may live outside the level: raw pointers between
  // objects are safe only among objects the level keeps.
  for (Core::Object* object : file.GetReadObjects()) {
    const auto* gameObject = dynamic_cast<const GameObject*>(object);
    if (gameObject && !seen.count(gameObject)) return false;
  }
  return true;
}

void Game::DiscardLoad(Core::File& file) {
  // Held while they are released: releasing one may drop another's last
  // reference elsewhere.
  std::vector<Core::SmartPointer<Core::Object>> read;
  for (Core::Object* object : file.GetReadObjects()) read.emplace_back(object);
  if (level_) {
    level_->Release();
    level_.Reset();
  }
  for (auto& object : read) {
    if (auto* level = dynamic_cast<Level*>(object.Get())) level->Release();
  }
  for (auto& object : read) {
    if (auto* layer = dynamic_cast<Layer*>(object.Get())) layer->Release();
  }
  // Objects take themselves out of each other, the listener and the
  // engines while every one of them is still alive.
  for (auto& object : read) {
    if (auto* gameObject = dynamic_cast<GameObject*>(object.Get())) gameObject->Release();
  }
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) hud->Reset();
  sceneGraph_->RemoveAllChildren();
  ResetEngines();
  ClearCollisionActors();
  GameObject::ResetObjectIds();
}

// ---- Loading and saving files ----

bool Game::SaveGame(const Core::String& path) {
  if (path.empty()) return false;
  Core::MemoryFile record;
  Save(record);
  std::string error;
  if (!WriteWholeFile(path, record, error)) {
    std::fprintf(stderr, "The game could not be saved to \"%s\": %s; any earlier file there is kept.\n",
                 path.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool Game::LoadGame(const Core::String& path) {
  std::vector<uint8_t> bytes;
  if (path.empty() || !ReadWholeFile(path, bytes)) return false;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  if (LoadGame(bytes.data(), static_cast<int32_t>(bytes.size()))) return true;
  std::fprintf(stderr, "\"%s\" is not a saved game this game can read; the game goes on as it was.\n", path.c_str());
  return false;
}

bool Game::LoadGame(const void* data, int32_t size) {
  if (!data && size > 0) return false;
  // What the game is now, to come back to; nothing is touched when that
  // cannot be kept.
  Core::MemoryFile backup;
  const bool hadLevel = level_.Get() != nullptr;
  if (hadLevel) Save(backup);
  if (!backup.Good()) return false;

  UnloadForLoad();
  bool loaded = false;
  {
    Core::MemoryFile file(data, size);
    Load(file);
    // A saved game is one record: bytes after it mean a damaged file.
    loaded = file.Good() && file.GetRemaining() == 0;
    if (!loaded) DiscardLoad(file);
  }  // the objects of a failed read go here, before the old game returns
  if (loaded) {
    ResetInput();
    lastFrameTime_ = Core::GetTime();
    return true;
  }

  if (hadLevel) {
    Core::MemoryFile again(backup.GetData(), backup.GetSize());
    Load(again);
    if (again.IsFailed() || again.GetRemaining() != 0) {
      // Not expected: the game's own record did not read back.
      std::fprintf(stderr, "The running game could not be restored after a failed load.\n");
      DiscardLoad(again);
    }
  }
  lastFrameTime_ = Core::GetTime();
  return false;
}

// ---- Requests ----

void Game::RequestSave(const Core::String& name) {
  if (network_->IsSessionActive()) return;
  const std::string path = PAL::SavePath(name.ToStdString());
  if (path.empty()) return;
  pendingStorage_ = kStorageSave;
  savePath_ = Core::String(path);
}

void Game::RequestLoad(const Core::String& name) {
  if (network_->IsSessionActive()) return;
  const std::string path = PAL::SavePath(name.ToStdString());
  if (path.empty()) return;
  pendingStorage_ = kStorageLoad;
  loadPath_ = Core::String(path);
}

void Game::ReplayRecordingStart(const Core::String& name) {
  if (playing_ || PAL::SavePath(name.ToStdString()).empty()) return;
  recording_ = true;
  replayFrames_.clear();
  replayPath_ = name;
  RequestSave(name + kStartingPointSuffix);
}

void Game::ReplayRecordingStop() {
  if (!recording_ || playing_) return;
  recording_ = false;
  const std::string path = PAL::SavePath(replayPath_.ToStdString() + kReplayDataSuffix);
  if (network_->IsSessionActive() || path.empty()) return;
  pendingStorage_ = kStorageWriteReplay;
  replayPath_ = Core::String(path);
}

void Game::ReplayStart(const Core::String& name) {
  if (PAL::SavePath(name.ToStdString()).empty()) return;
  playing_ = true;
  replayFrames_.clear();
  RequestSave(kReplayStartSave);
  RequestLoad(name + kStartingPointSuffix);
  if (!network_->IsSessionActive()) {
    pendingStorage_ = kStorageStartReplay;
    replayPath_ = Core::String(PAL::SavePath(name.ToStdString() + kReplayDataSuffix));
  }
  playbackIndex_ = 0;
}

void Game::ReplayStop() {
  if (!playing_) return;
  playing_ = false;
  RequestLoad(kReplayStartSave);
}

// ---- Listings ----

std::vector<Core::String> Game::ListSaveFolder() {
  const std::string folder = PAL::SaveFolder();
  std::vector<std::string> entries;
  PAL::ListDirectory(folder.c_str(), entries);
  std::sort(entries.begin(), entries.end());
  std::vector<Core::String> files;
  for (const std::string& entry : entries) {
    const std::string path = folder + "/" + entry;
    if (PAL::IsDirectory(path.c_str()) || PAL::IsSystemFile(path.c_str())) continue;
    // What an interrupted save left is not a file of the game.
    if (PAL::IsUnfinishedReplacement(entry)) continue;
    files.push_back(Core::String(entry));
  }
  return files;
}

std::vector<Core::String> Game::ListSavedGames() {
  std::vector<Core::String> games;
  for (const Core::String& name : ListSaveFolder()) {
    if (!EndsWithUpper(name, kStartingPointSuffix) && !EndsWithUpper(name, kReplayDataSuffix)) games.push_back(name);
  }
  return games;
}

std::vector<Core::String> Game::ListReplays() {
  std::vector<Core::String> replays;
  const size_t suffix = std::char_traits<char>::length(kReplayDataSuffix);
  for (const Core::String& name : ListSaveFolder()) {
    if (EndsWithUpper(name, kReplayDataSuffix)) replays.push_back(Core::String(name.substr(0, name.size() - suffix)));
  }
  return replays;
}

// ---- Frame steps ----

void Game::WriteReplay() {
  if (replayPath_.empty()) return;
  Core::MemoryFile record;
  WriteReplayFile(record, replayFrames_);
  std::string error;
  if (!WriteWholeFile(replayPath_, record, error)) {
    std::fprintf(stderr, "The replay could not be written to \"%s\": %s; any earlier file there is kept.\n",
                 replayPath_.c_str(), error.c_str());
  }
}

void Game::ReadReplay() {
  std::vector<uint8_t> bytes;
  std::vector<ReplayFrame> frames;
  bool read = false;
  if (!replayPath_.empty() && ReadWholeFile(replayPath_, bytes) && bytes.size() <= static_cast<size_t>(INT32_MAX)) {
    Core::MemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
    read = ReadReplayFile(file, frames) && file.GetRemaining() == 0;
    if (!read) std::fprintf(stderr, "\"%s\" is not a replay this game can play.\n", replayPath_.c_str());
  }
  if (!read) {
    pendingStorage_ = kStorageNone;
    playing_ = false;
    return;
  }
  replayFrames_.swap(frames);
}

void Game::DoStorageOperation() {
  switch (pendingStorage_) {
    case kStorageSave:
      SaveGame(savePath_);
      savePath_.clear();
      break;
    case kStorageLoad:
      LoadGame(loadPath_);
      loadPath_.clear();
      break;
    case kStorageStartReplay:
      SaveGame(savePath_);
      savePath_.clear();
      if (LoadGame(loadPath_)) {
        recording_ = false;
      } else {
        playing_ = false;
      }
      loadPath_.clear();
      break;
    default: break;
  }
}

void Game::PlayReplayFrame(float& dt) {
  Input::Keyboard* keyboard = GetKeyboard().Get();
  if (keyboard->IsTriggered(keyboard->GetInterruptKey())) {
    playing_ = false;
    RequestLoad(kReplayStartSave);
    keyboard->Reset();
    keyboard->EndReleaseWait();
    return;
  }
  // A replay of no frames (or one whose reading was refused) ends at once.
  if (playbackIndex_ < 0 || static_cast<size_t>(playbackIndex_) >= replayFrames_.size()) {
    ReplayStop();
    return;
  }
  const ReplayFrame& frame = replayFrames_[static_cast<size_t>(playbackIndex_)];
  if (frame.keyboardPresent) {
    keyboard->ApplyChanges(frame.keyCodes, frame.keyStates);
  } else {
    keyboard->Reset();
    keyboard->EndReleaseWait();
  }
  if (frame.mousePresent) {
    GetMouse()->ApplyChanges(frame.mouse, frame.buttonCodes, frame.buttonStates);
  } else {
    GetMouse()->ApplyChanges(frame.mouse, Input::KeyCodeList(), Input::KeyStateList());
  }
  dt = frame.elapsed;
  if (static_cast<size_t>(++playbackIndex_) == replayFrames_.size()) ReplayStop();
}

void Game::RecordReplayFrame(float dt) {
  ReplayFrame frame;
  frame.keyboardPresent = GetKeyboard()->GetChanges(frame.keyCodes, frame.keyStates);
  frame.mousePresent = GetMouse()->GetChanges(frame.mouse, frame.buttonCodes, frame.buttonStates);
  if (!frame.keyboardPresent) {
    frame.keyCodes.clear();
    frame.keyStates.clear();
  }
  if (!frame.mousePresent) {
    frame.buttonCodes.clear();
    frame.buttonStates.clear();
  }
  frame.elapsed = dt;
  replayFrames_.push_back(std::move(frame));
}

}  // namespace Tandrel
