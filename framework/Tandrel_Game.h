// Tandrel::Game: the application object of every game built on the
// framework. On top of the rendering application (window, renderer,
// keyboard, mouse, frame lock) it owns the level factory and the current
// level, the scene graph, the collision, physics and sound engines, the
// network object and the HUD, and it runs the frame.
//
// Design note: the frame.
// - Update measures the previous frame (ms, Core::GetTime) and hands its
//   length in seconds to UpdateFrame. A frame measured as exactly 0 ms runs
//   nothing; the frame that creates the first level runs nothing either.
// - UpdateFrame runs fixed steps: storage work; a requested level switch;
//   input; HUD; the game's pre-update hook; the level's update pass and
//   the post-update and pre-physics passes; physics; collision; the
//   post-collision hook; the physics post-collision step (contacts); the
//   network; the session list; transforms into the scene graph; the scene
//   update; clearing; the viewports; the HUD drawn last.
// - Level switches are only requested while a frame runs; the last request
//   of a frame is carried out at the start of the next frame, before input
//   is read. The switch resets the engines and the object-id counter and
//   restarts the frame clock, so its own cost is never counted as elapsed
//   time.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_RenderingApplication.h"
#include "framework/Tandrel_Replay.h"

struct lua_State;
class LuaScript;
class SoundEngine;

namespace Collision2D {
class CollisionActor;
class CollisionEngine;
}  // namespace Collision2D

namespace Physics2D {
class PhysicsEngine;
}

namespace Engine {
class SceneGraph;
}

namespace GUI {
class HUD;
}

namespace Tandrel {

class GameObject;
class KelBroadcast;
class KelNet;
class KelPlayer;
class Level;
class LevelFactory;
class NetMessage;

class Game : public Engine::RenderingApplication {
 public:
  // Pending storage operations (saved games and replays).
  enum StorageOperation : int32_t { kStorageNone = 0, kStorageSave = 1, kStorageLoad = 2, kStorageWriteReplay = 3, kStorageStartReplay = 4 };

  Game(LevelFactory* factory, const Engine::ApplicationSettings& settings, uint32_t startingLevel);
  ~Game() override;

  // ---- Core::Object ----
  LuaScript* GetScript() override;
  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  // ---- Application ----
  // The game's frame.
  void Update() override;
  // Ends the game: HUD, network, level, actors, engines, in that order.
  void Shutdown() override;

  // ---- Hooks (all empty here) ----
  // Once, after the first level was created and before its OnStart.
  virtual void OnGameStart();
  // At shut-down, between the level's OnEnd and its release.
  virtual void OnGameEnd();
  // Every frame after input, HUD and replay recording, before the level.
  virtual void OnPreUpdate(float dt);
  // Once per contact point; `other` is null for static shapes. The default
  // gives restitution 0.3 and friction 0.5; false drops the contact.
  virtual bool GetContactMaterial(GameObject* object, GameObject* other, float* restitution, float* friction);
  // Between the collision update and the physics post-collision step.
  virtual void OnPostCollision(float dt);
  virtual bool OnJoinRequest(KelPlayer* player);
  virtual void OnJoinReply(int32_t code);
  virtual void OnJoined();
  virtual void OnHosted();
  virtual void OnConnectionLost();
  virtual void OnPlayerAdded(KelPlayer* player);
  virtual void OnPlayerRemoved(KelPlayer* player);
  virtual void OnTextMessage(int32_t senderId, const Core::String& text);
  virtual void OnDataMessage(int32_t tag, int32_t size, const void* data, KelPlayer* sender);

  // ---- The single game ----
  static Game* GetInstance();
  // The same, held by a counted reference for the caller's duration.
  static Core::SmartPointer<Game> Get();

  Collision2D::CollisionEngine* GetCollisionEngine() const { return collisionEngine_; }
  Physics2D::PhysicsEngine* GetPhysicsEngine() const { return physicsEngine_.Get(); }
  SoundEngine* GetSoundEngine() const { return soundEngine_; }
  KelNet* GetNetworkEngine() const { return network_; }
  Engine::SceneGraph* GetSceneGraph() const { return sceneGraph_.Get(); }
  LevelFactory* GetLevelFactory() const { return factory_.Get(); }
  Level* GetCurrentLevel() const { return level_.Get(); }
  uint32_t GetCurrentLevelIndex() const { return currentLevel_; }
  uint32_t GetStartingLevelIndex() const { return startingLevel_; }
  uint32_t GetRequestedLevelIndex() const { return requestedLevel_; }
  bool IsLevelSwitchRequested() const { return switchRequested_; }
  uint32_t GetLevelsCount() const;
  int32_t GetResolutionWidth() const { return resolutionWidth_; }
  int32_t GetResolutionHeight() const { return resolutionHeight_; }
  // Milliseconds the previous frame took.
  double GetElapsedTime() const { return elapsedTime_; }

  // ---- Window and files ----
  void SetTitle(const Core::String& title);
  Core::String GetTitle();
  // Loads the icon file and sets it as the window's icon.
  void SetIcon(const Core::String& fileName);
  const Core::String& GetIcon() const { return iconFile_; }
  // The executable's folder, without a trailing separator.
  static Core::String GetDirectory();
  static Core::String GetExecutableName();
  // The file name without a final ".exe" (case-sensitive).
  static Core::String GetExecutableNameNoExtension();

  // Clamped to 0..10.
  void SetMasterVolume(float volume);
  float GetMasterVolume() const;

  // The game owns the actors; they are deleted at every level switch.
  void AddCollisionActor(Collision2D::CollisionActor* actor);
  // Deletes every actor (with its animations and frames); empties the list.
  void ClearCollisionActors();
  const std::vector<Collision2D::CollisionActor*>& GetCollisionActors() const { return collisionActors_; }

  // The game keeps one reference to the object until shut-down.
  void AddManagedObject(Core::Object* object, const Core::String& name);

  // ---- Level requests (carried out at the start of the next frame) ----
  void GoToLevel(uint32_t index);
  void GoToLevel(const Core::String& name);
  void GoToNextLevel();
  void GoToPreviousLevel();
  void GoToLastLevel();
  void GoToFirstLevel();
  void GoToStartingLevel();
  void RestartLevel();

  // The contact builder, installed as the physics engine's contact-list
  // callback with the game as its data.
  static void BuildContacts(Physics2D::PhysicsEngine* engine, void* game);

  // The network object's application callback.
  static bool OnNetworkEvent(NetMessage* message);

  // Ends the current level and resets the engines without building another
  // (before a saved game is read).
  void UnloadLevel();

  // ---- Saved games and replays (Tandrel_GameSaves.cpp) ----
  // Requests, carried out at the start of the next frame. Names are plain
  // file names in Saves/ beside the executable; any other name, and a
  // saved game asked for during a network session, is refused.
  void RequestSave(const Core::String& name);
  void RequestLoad(const Core::String& name);
  // Records the input of every frame from the next one on, over a saved
  // game "<name>_gameSaved" of that moment; ignored while playing.
  void ReplayRecordingStart(const Core::String& name);
  // Writes the frames to "<name>_replayData" at the next frame start.
  void ReplayRecordingStop();
  // Plays "<name>_replayData" over "<name>_gameSaved", keeping the game of
  // now as "gameSaved_OnReplayStart", which the end of the replay (or the
  // keyboard's interrupt key, or ReplayStop) brings back.
  void ReplayStart(const Core::String& name);
  void ReplayStop();
  bool IsRecording() const { return recording_; }
  bool IsPlaying() const { return playing_; }
  int32_t GetPendingStorage() const { return pendingStorage_; }
  const std::vector<ReplayFrame>& GetReplayFrames() const { return replayFrames_; }
  int32_t GetPlaybackIndex() const { return playbackIndex_; }
  // The files of Saves/ (not folders or special files); the saved games
  // (without replay files and their starting points); the replay names.
  static std::vector<Core::String> ListSaveFolder();
  static std::vector<Core::String> ListSavedGames();
  static std::vector<Core::String> ListReplays();

  // Writes the saved game to `path`, replacing the old file only with a
  // whole new one (PAL::ReplaceFileContents); false (old file kept) on
  // failure.
  bool SaveGame(const Core::String& path);
  // Reads a saved game from `path` as the frame's load step does: false,
  // with the running game left as it was, when it cannot be read whole,
  // fails any check or does not hang together.
  bool LoadGame(const Core::String& path);
  // The same from bytes in memory.
  bool LoadGame(const void* data, int32_t size);

  // The one-way contact flag of the contact builder.
  static void SetOneWayCollision(bool on);
  static bool GetOneWayCollision();

  // Sessions heard this frame whose network id is the game's own.
  const std::vector<KelBroadcast>& GetOnlineSessions() const { return onlineSessions_; }

 protected:
  // One counted frame, in the fixed order of the design note.
  void UpdateFrame(float dt);
  // The deferred level switch.
  void ChangeLevel();

 private:
  // Storage steps of the frame: saved games and replays.
  void WriteReplay();
  void ReadReplay();
  void DoStorageOperation();
  void PlayReplayFrame(float& dt);
  void RecordReplayFrame(float dt);
  // Loading, in Tandrel_GameSaves.cpp: the level unloaded but the input
  // kept; the check of what a load put in place; clearing away what a
  // failed load left.
  void UnloadForLoad();
  // Fills `objects` with the level's objects (layer order; current, then
  // arriving).
  bool CheckLoadedGame(Core::File& file, int32_t idCounter, std::vector<GameObject*>& objects) const;
  void DiscardLoad(Core::File& file);
  // Objects' OnEnd, the level's OnEnd and release, engine resets and actor
  // deletion: the part of a switch that UnloadLevel shares.
  void EndLevel(bool callGameEnd);
  // Frees the actors, factory and engines and lets go of the managed
  // objects: what Shutdown and the destructor both do.
  void ReleaseSubsystems();
  // Collision, physics and sound; keyboard and mouse.
  void ResetEngines();
  void ResetInput();
  void RebuildSessionList();
  void RequestLevel(uint32_t index);

  LuaScript* script_ = nullptr;
  std::vector<Core::SmartPointer<Core::Object>> managedObjects_;
  std::vector<Core::String> managedNames_;
  Core::SmartPointer<LevelFactory> factory_;
  std::vector<KelBroadcast> onlineSessions_;
  Core::SmartPointer<Engine::SceneGraph> sceneGraph_;
  Collision2D::CollisionEngine* collisionEngine_ = nullptr;
  Core::SmartPointer<Physics2D::PhysicsEngine> physicsEngine_;
  SoundEngine* soundEngine_ = nullptr;
  KelNet* network_ = nullptr;
  Core::SmartPointer<Level> level_;
  double lastFrameTime_ = 0.0;
  double elapsedTime_ = 0.0;
  int32_t resolutionWidth_ = 0;
  int32_t resolutionHeight_ = 0;
  uint32_t currentLevel_ = 0;
  uint32_t startingLevel_ = 0;
  uint32_t requestedLevel_ = 0;
  bool switchRequested_ = false;
  int32_t pendingStorage_ = kStorageNone;
  Core::String savePath_;
  Core::String loadPath_;
  std::vector<Collision2D::CollisionActor*> collisionActors_;
  bool recording_ = false;
  bool playing_ = false;
  std::vector<ReplayFrame> replayFrames_;
  Core::String replayPath_;
  int32_t playbackIndex_ = 0;
  GUI::HUD* hud_ = nullptr;
  Core::String iconFile_;
};

}  // namespace Tandrel
