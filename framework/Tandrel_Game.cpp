/*
 * Runs the game's application object. The constructor builds the HUD, the scene graph, the
 * collision, physics, sound and network engines, and installs the contact builder. Update measures
 * each frame and passes its seconds to UpdateFrame, which runs storage work, a pending level
 * switch, input, the level passes, physics, collision, network and drawing in a fixed order. The
 * GoTo calls only record a level request; ChangeLevel carries it out at the next frame start by
 * ending the old level and resetting engines, input, actors and object ids before the factory
 * builds the new level. Shutdown and the destructor share ReleaseSubsystems, and static callbacks
 * reach the game through a file-level pointer.
 */
#include "framework/Tandrel_Game.h"

#include <algorithm>
#include <cstring>

#include "audio/Sound_Engine.h"
#include "collision/Collision_Actor.h"
#include "collision/Collision_Engine.h"
#include "core/Core_Time.h"
#include "engine/Engine_SceneGraph.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_LevelFactory.h"
#include "framework/Tandrel_NetworkWorld.h"
#include "gui/Gui_HUD.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_Engine.h"
#include "renderer/Renderer_ITexture.h"
#include "renderer/Renderer_Texture.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {
// Set by the constructor and cleared by the destructor only while it still points at that game.
// GetInstance, Get and the static OnNetworkEvent read it because they receive no game argument.
Game* g_instance = nullptr;
// One flag for the whole program, written by SetOneWayCollision and read by GetOneWayCollision; it
// keeps its last value until set again.
bool g_oneWayCollision = false;
// What the network object needs of the game; it reads the current game.
GameNetworkWorld g_networkWorld;

// The network message that a client sends after each level switch: its own
// player id, so that the host knows it follows.
constexpr int32_t kMessageLevelJoined = 16;
}  // namespace

// Game::BuildContacts, the contact builder, is in Tandrel_ContactBuilder.cpp.

// ---- Construction ----

Game::Game(LevelFactory* factory, const Engine::ApplicationSettings& settings, uint32_t startingLevel)
    : Engine::RenderingApplication(settings) {
  hud_ = new ("Tandrel_Game", __LINE__) GUI::HUD();
  g_instance = this;
  factory_ = factory;
  // The clock starts here. Update's first call still uses elapsedTime_, which is 0, so that call
  // runs no frame.
  lastFrameTime_ = Core::GetTime();
  elapsedTime_ = 0.0;
  sceneGraph_ = new ("Tandrel_Game", __LINE__) Engine::SceneGraph(GetRenderer().Get());

  // factory_ must already be set, because GetLevelsCount reads it and gives 0 without a factory.
  // An out-of-range start falls back to 0: startingLevel 5 with 3 levels gives 0, and so does any
  // start with no levels.
  const uint32_t count = GetLevelsCount();
  startingLevel_ = startingLevel < count ? startingLevel : 0;
  currentLevel_ = startingLevel_;

  collisionEngine_ = new ("Tandrel_Game", __LINE__) Collision2D::CollisionEngine();
  physicsEngine_ = new ("Tandrel_Game", __LINE__) Physics2D::PhysicsEngine();
  // The physics engine calls BuildContacts with this game as the data pointer while it builds its
  // contact list.
  physicsEngine_->SetContactListUpdate(&BuildContacts);
  physicsEngine_->SetContactListUpdateData(this);

  // Without a sound device the engine stays silent and usable.
  soundEngine_ = new ("Tandrel_Game", __LINE__) SoundEngine();
  soundEngine_->Initialize(-1, 30);
  soundEngine_->SetDistanceModel(2);

  network_ = new ("Tandrel_Game", __LINE__) KelNet();
  network_->SetWorld(&g_networkWorld);

  requestedLevel_ = 0;
  switchRequested_ = false;
  resolutionWidth_ = settings.width;
  resolutionHeight_ = settings.height;
  pendingStorage_ = kStorageNone;
  recording_ = false;
  playing_ = false;
  playbackIndex_ = 0;
}

Game::~Game() {
  // Whatever Shutdown did not free (it may never have run).
  if (level_) {
    level_->Release();
    level_.Reset();
  }
  ReleaseSubsystems();
  sceneGraph_.Reset();
  delete hud_;
  hud_ = nullptr;
  if (g_instance == this) g_instance = nullptr;
}

// ---- Core::Object ----

LuaScript* Game::GetScript() { return script_; }

void Game::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Game"); }

// Game::Save and Game::Load, the saved-game record, are in
// Tandrel_GameSaves.cpp with the rest of saved games and replays.

// ---- The frame ----

void Game::Update() {
  // Only the first call gets here. OnGameStart runs after the level is created and before the
  // level's OnStart, and the clock restarts so the creation time is not measured as frame time.
  if (!level_) {
    level_ = factory_ ? factory_->CreateLevel(currentLevel_) : nullptr;
    OnGameStart();
    if (level_) level_->OnStart();
    lastFrameTime_ = Core::GetTime();
  }
  // elapsedTime_ is in milliseconds, so 16.7 gives dt 0.0167 s. A 0 ms measure, as on the very
  // first call, skips the frame, but the measure below still restarts.
  const float dt = static_cast<float>(elapsedTime_ / 1000.0);
  if (dt != 0.0f) UpdateFrame(dt);
  const double now = Core::GetTime();
  elapsedTime_ = now - lastFrameTime_;
  lastFrameTime_ = now;
}

void Game::UpdateFrame(float dt) {
  // Storage requests live for one frame.
  if (pendingStorage_ == kStorageWriteReplay) WriteReplay();
  if (pendingStorage_ == kStorageStartReplay) ReadReplay();
  // The pending request is cleared after this step whether or not it was acted on, so a request
  // never carries past one frame.
  DoStorageOperation();
  pendingStorage_ = kStorageNone;

  // A switch requested during the previous frame runs here, before input is read, so the new level
  // sees this frame's input.
  if (switchRequested_) ChangeLevel();

  // While a replay plays, the live mouse is not read and recording is skipped. PlayReplayFrame
  // takes dt by reference, so it can change the dt that the rest of this frame uses.
  if (!playing_) GetMouse()->Update();
  GetKeyboard()->Update();
  if (playing_) PlayReplayFrame(dt);
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) hud->Update(dt);
  if (recording_ && !playing_) RecordReplayFrame(dt);
  OnPreUpdate(dt);

  // Held for the frame: nothing may drop the level while its passes run.
  Core::SmartPointer<Level> level = level_;
  if (level) {
    level->UpdatePass(dt);
    level->PostUpdatePass(dt);
    level->PrePhysicsPass(dt);
  }

  // Physics integrates first, then collision produces its results, then the hook may inspect them.
  // The post-collision step comes last and builds contacts from those results through
  // BuildContacts.
  physicsEngine_->Update(dt);
  collisionEngine_->Update(dt);
  OnPostCollision(dt);
  physicsEngine_->PostCollisionUpdate(dt);

  network_->UpdatePlayerKeyboards(dt);
  network_->Update(dt);
  RebuildSessionList();

  if (level) level->TransformPass();
  sceneGraph_->UpdateScene(dt);
  if (level && level->GetClearBackBuffer()) sceneGraph_->ClearScreen(level->GetClearColor());
  if (level) level->ViewportPass(dt);
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) hud->Render();
}

// The list is emptied first and refilled only with sessions whose network id string equals the
// game's own, so it holds just what GetSessions reports this frame.
void Game::RebuildSessionList() {
  onlineSessions_.clear();
  for (const KelBroadcast& session : network_->GetSessions()) {
    if (session.GetNetworkIDString() == network_->GetNetworkID()) onlineSessions_.push_back(session);
  }
}

// ---- Level switching ----

void Game::EndLevel(bool callGameEnd) {
  if (!level_) return;
  level_->EndObjects();
  level_->OnEnd();
  if (callGameEnd) OnGameEnd();
  level_->Release();
  level_.Reset();
}

void Game::ResetEngines() {
  collisionEngine_->Clear();
  physicsEngine_->Reset();
  soundEngine_->ReleaseAll();
}

void Game::ResetInput() {
  GetKeyboard()->Reset();
  GetMouse()->Reset();
}

void Game::ClearCollisionActors() {
  for (Collision2D::CollisionActor* actor : collisionActors_) Collision2D::DeleteCollisionActor(actor);
  collisionActors_.clear();
}

void Game::ChangeLevel() {
  // The old level's pictures stay loaded until the new level has taken
  // what it shares of them: a restart reloads nothing.
  Renderer::TextureHold pictures;
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) hud->Reset();
  EndLevel(false);
  ResetEngines();
  ResetInput();
  ClearCollisionActors();
  // The index changes only after the old level has ended, so that level ends while currentLevel_
  // still names it.
  currentLevel_ = requestedLevel_;
  if (factory_) factory_->ResetLevelData();
  if (network_->IsSessionActive()) network_->ClearNamedObjectList();
  // Reset before CreateLevel so the new level's objects are numbered from 0.
  GameObject::ResetObjectIds();
  level_ = factory_ ? factory_->CreateLevel(currentLevel_) : nullptr;
  // What was prefetched for this build and not taken by it is not needed.
  Renderer::EndTexturePrefetch();
  if (level_) level_->OnStart();
  switchRequested_ = false;
  // Only a client in a session reports. The id goes out as 4 bytes, low byte first: id 258 is sent
  // as 2, 1, 0, 0.
  if (network_->IsSessionActive() && !network_->IsHost()) {
    if (KelPlayer* player = network_->GetLocalPlayer()) {
      const int32_t id = player->GetPlayerID();
      uint8_t bytes[4];
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
      network_->SendToGroup(kMessageLevelJoined, bytes, sizeof bytes, nullptr, true);
    }
  }
  // The switch itself is not elapsed time.
  lastFrameTime_ = Core::GetTime();
}

void Game::UnloadLevel() {
  UnloadForLoad();
  ResetInput();
}

// Works like ChangeLevel but builds no level, keeps the input and leaves the network's named
// objects alone. The clock restarts so the unload is not counted as frame time.
void Game::UnloadForLoad() {
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) hud->Reset();
  EndLevel(false);
  ResetEngines();
  ClearCollisionActors();
  if (factory_) factory_->ResetLevelData();
  GameObject::ResetObjectIds();
  switchRequested_ = false;
  lastFrameTime_ = Core::GetTime();
}

uint32_t Game::GetLevelsCount() const { return factory_ ? factory_->GetLevelsCount() : 0; }

void Game::RequestLevel(uint32_t index) {
  requestedLevel_ = index;
  switchRequested_ = true;
}

void Game::GoToLevel(uint32_t index) {
  if (index < GetLevelsCount()) RequestLevel(index);
}

void Game::GoToLevel(const Core::String& name) {
  uint32_t index = 0;
  if (factory_ && factory_->GetLevelIndex(name, index) && index < GetLevelsCount()) RequestLevel(index);
}

void Game::GoToNextLevel() {
  if (currentLevel_ + 1 < GetLevelsCount()) RequestLevel(currentLevel_ + 1);
}

void Game::GoToPreviousLevel() {
  // The currentLevel_ != 0 test keeps currentLevel_ - 1 from wrapping to 4294967295.
  if (currentLevel_ != 0 && currentLevel_ - 1 < GetLevelsCount()) RequestLevel(currentLevel_ - 1);
}

void Game::GoToLastLevel() {
  const uint32_t count = GetLevelsCount();
  // In unsigned arithmetic, count 0 makes count - 1 wrap to 4294967295, which is not below 0, so
  // an empty factory requests nothing; count 4 requests level 3.
  if (count - 1 < count) RequestLevel(count - 1);
}

void Game::GoToFirstLevel() {
  if (GetLevelsCount() != 0) RequestLevel(0);
}

void Game::GoToStartingLevel() {
  if (startingLevel_ < GetLevelsCount()) RequestLevel(startingLevel_);
}

void Game::RestartLevel() {
  if (currentLevel_ < GetLevelsCount()) RequestLevel(currentLevel_);
}

// ---- Shut-down ----

void Game::Shutdown() {
  // The HUD goes first. EndLevel(true) runs OnGameEnd between the level's OnEnd and its release.
  // ReleaseSubsystems then nulls or resets everything it frees, so the destructor's later pass
  // finds only empty members.
  delete hud_;
  hud_ = nullptr;
  network_->Shutdown();
  EndLevel(true);
  ReleaseSubsystems();
}

void Game::ReleaseSubsystems() {
  ClearCollisionActors();
  factory_.Reset();
  delete network_;
  network_ = nullptr;
  delete soundEngine_;
  soundEngine_ = nullptr;
  physicsEngine_.Reset();
  delete collisionEngine_;
  collisionEngine_ = nullptr;
  // Released through their counts: a holder elsewhere keeps them alive.
  managedObjects_.clear();
  managedNames_.clear();
  replayFrames_.clear();
}

// ---- Hooks ----

void Game::OnGameStart() {}
void Game::OnGameEnd() {}
void Game::OnPreUpdate(float) {}

bool Game::GetContactMaterial(GameObject*, GameObject*, float* restitution, float* friction) {
  if (restitution) *restitution = 0.3f;
  if (friction) *friction = 0.5f;
  return true;
}

void Game::OnPostCollision(float) {}
bool Game::OnJoinRequest(KelPlayer*) { return true; }
void Game::OnJoinReply(int32_t) {}
void Game::OnJoined() {}
void Game::OnHosted() {}
void Game::OnConnectionLost() {}
void Game::OnPlayerAdded(KelPlayer*) {}
void Game::OnPlayerRemoved(KelPlayer*) {}
void Game::OnTextMessage(int32_t, const Core::String&) {}
void Game::OnDataMessage(int32_t, int32_t, const void*, KelPlayer*) {}

bool Game::OnNetworkEvent(NetMessage* message) {
  // A static callback, so it reaches the game through g_instance. With no game or no message it
  // answers false; otherwise it answers true, except for a join request, whose answer is the
  // hook's.
  Game* game = g_instance;
  if (!game || !message) return false;
  switch (message->GetKind()) {
    case NetMessage::kHosted: game->OnHosted(); break;
    case NetMessage::kJoined: game->OnJoined(); break;
    case NetMessage::kJoinRequest: {
      auto* m = dynamic_cast<NetPlayerMessage*>(message);
      return game->OnJoinRequest(m ? m->GetPlayer() : nullptr);
    }
    case NetMessage::kJoinReply: {
      int32_t code = 0;
      auto* m = dynamic_cast<NetDataMessage*>(message);
      // The code is read only when at least 4 bytes arrived, low byte first; shorter or missing
      // data leaves it at 0. A positive code reaches the hook as 0, and zero or negative codes
      // pass unchanged.
      if (m && m->GetData() && m->GetDataSize() >= 4) {
        const auto* b = static_cast<const uint8_t*>(m->GetData());
        code = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
      }
      // A new player id means accepted: the hook sees 0.
      game->OnJoinReply(code > 0 ? 0 : code);
      break;
    }
    case NetMessage::kPlayerAdded:
    case NetMessage::kPlayerRemoved: {
      auto* m = dynamic_cast<NetPlayerMessage*>(message);
      KelPlayer* player = m ? m->GetPlayer() : nullptr;
      if (message->GetKind() == NetMessage::kPlayerAdded) {
        game->OnPlayerAdded(player);
      } else {
        game->OnPlayerRemoved(player);
      }
      break;
    }
    case NetMessage::kText: {
      if (auto* m = dynamic_cast<NetTextMessage*>(message)) {
        game->OnTextMessage(m->GetSender() ? m->GetSender()->GetPlayerID() : 0, m->GetText());
      }
      break;
    }
    case NetMessage::kData: {
      if (auto* m = dynamic_cast<NetDataMessage*>(message)) {
        game->OnDataMessage(m->GetTag(), m->GetDataSize(), m->GetData(), m->GetSender());
      }
      break;
    }
    case NetMessage::kConnectionLost: {
      KelNet* net = game->network_;
      // Only a client drops the replicated network objects before the hook and listens for
      // sessions again after it. A host just runs the hook.
      const bool client = net && !net->IsHost();
      if (client) net->RemoveAllNetworkObjects();
      game->OnConnectionLost();
      if (client) net->ListenForSessions();
      break;
    }
    default: break;
  }
  return true;
}

// ---- Instance and accessors ----

Game* Game::GetInstance() { return g_instance; }

// Holds null while no game exists.
Core::SmartPointer<Game> Game::Get() { return Core::SmartPointer<Game>(g_instance); }

void Game::SetTitle(const Core::String& title) { GetWindow()->SetTitle(title.c_str()); }

Core::String Game::GetTitle() { return Core::String(GetWindow()->GetTitle()); }

void Game::SetIcon(const Core::String& fileName) {
  iconFile_ = fileName;
  GetWindow()->SetIcon(fileName.c_str());
}

Core::String Game::GetDirectory() { return Core::String(PAL::GetExecutableDirectory()); }

Core::String Game::GetExecutableName() { return Core::String(PAL::GetExecutableName()); }

Core::String Game::GetExecutableNameNoExtension() {
  Core::String name = GetExecutableName();
  // "game.exe" becomes "game"; a name without that ending comes back unchanged.
  if (name.EndsWith(".exe")) name.erase(name.size() - 4);
  return name;
}

void Game::SetMasterVolume(float volume) {
  // 12 becomes 10 and -1 becomes 0; without a sound engine the clamped value is not stored
  // anywhere.
  volume = std::min(std::max(volume, 0.0f), 10.0f);
  if (soundEngine_) soundEngine_->SetMasterVolume(volume);
}

float Game::GetMasterVolume() const { return soundEngine_ ? soundEngine_->GetMasterVolume() : 0.0f; }

void Game::AddCollisionActor(Collision2D::CollisionActor* actor) {
  // Null actors are ignored. Added actors are deleted by ClearCollisionActors at the next switch,
  // unload or shut-down.
  if (actor) collisionActors_.push_back(actor);
}

void Game::AddManagedObject(Core::Object* object, const Core::String& name) {
  // The two lists stay parallel: entry i of managedNames_ names entry i of managedObjects_.
  managedObjects_.emplace_back(object);
  managedNames_.push_back(name);
}

void Game::SetOneWayCollision(bool on) { g_oneWayCollision = on; }
bool Game::GetOneWayCollision() { return g_oneWayCollision; }

}  // namespace Tandrel
