// Script methods of the game.
#include <algorithm>

#include "collision/Collision_Actor.h"
#include "collision/Collision_Engine.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_Engine.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;

// When argument 1 does not read as text the title stays as it is; setters here return 0, so the
// script gets no value back.
int SetTitle(Game& o, lua_State* L) {
  Core::String title;
  if (!Args::String(L, 1, title)) return 0;
  o.SetTitle(title);
  return 0;
}

int GetTitle(Game& o, lua_State* L) { return Results::String(L, o.GetTitle()); }

// Same pattern as SetTitle: the file name is passed on only when argument 1 reads as text.
int SetIcon(Game& o, lua_State* L) {
  Core::String file;
  if (!Args::String(L, 1, file)) return 0;
  o.SetIcon(file);
  return 0;
}

// Static queries on Game: the bound instance is ignored, so every game object reports the same
// directory and executable names.
int GetDirectory(Game&, lua_State* L) { return Results::String(L, Game::GetDirectory()); }
int GetExecutableName(Game&, lua_State* L) { return Results::String(L, Game::GetExecutableName()); }
int GetExecutableNameNoExtension(Game&, lua_State* L) {
  return Results::String(L, Game::GetExecutableNameNoExtension());
}

int GetCurrentLevel(Game& o, lua_State* L) { return Results::Object(L, o.GetCurrentLevel()); }

// A number requests that index (truncated); anything else that reads as
// text requests the level of that name.
int GoToLevel(Game& o, lua_State* L) {
  // The type check comes first, so a numeric string such as "2" takes the name branch, not the
  // index one; a negative number is dropped without any call.
  if (lua_type(L, 1) == LUA_TNUMBER) {
    int32_t index = 0;
    if (Args::Int(L, 1, index) && index >= 0) o.GoToLevel(static_cast<uint32_t>(index));
    return 0;
  }
  Core::String name;
  if (Args::String(L, 1, name)) o.GoToLevel(name);
  return 0;
}

// Saved games and replays: each request takes one name.
template <void (Game::*Request)(const Core::String&)>
int RequestByName(Game& o, lua_State* L) {
  Core::String name;
  // One helper serves Save, Load, ReplayRecordingStart and ReplayStart through the member pointer;
  // a non-text argument skips the call entirely.
  if (Args::String(L, 1, name)) (o.*Request)(name);
  return 0;
}

// The listings give no result when there is nothing to list.
int NameList(lua_State* L, const std::vector<Core::String>& names) {
  if (names.empty()) return 0;
  // The array part is sized up front and filled from key 1, where script arrays start: {"a", "b"}
  // becomes {[1]="a", [2]="b"}, left on the stack as the one result.
  lua_createtable(L, static_cast<int>(names.size()), 0);
  int key = 1;
  for (const Core::String& name : names) {
    lua_pushlstring(L, name.data(), name.size());
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

// Both listings are static on Game, so the bound instance is unused.
int GetSavedGames(Game&, lua_State* L) { return NameList(L, Game::ListSavedGames()); }
int GetReplayFiles(Game&, lua_State* L) { return NameList(L, Game::ListReplays()); }

int GetCollisionEngine(Game& o, lua_State* L) {
  Collision2D::CollisionEngine* engine = o.GetCollisionEngine();
  // No engine gives no result, which a script reads as nil; otherwise the engine pushes its own
  // script object and that one value is returned.
  if (!engine) return 0;
  engine->PushToScript(L);
  return 1;
}

int GetPhysicsEngine(Game& o, lua_State* L) { return Results::Object(L, o.GetPhysicsEngine()); }

int GetNetworkEngine(Game& o, lua_State* L) {
  KelNet* net = o.GetNetworkEngine();
  if (!net) return 0;
  net->PushToScript(L);
  return 1;
}

// The game deletes its actors at every level switch, so one actor is taken
// once only.
int AddCollisionAssets(Game& o, lua_State* L) {
  // Argument 1 must be a CollisionActor object; when this yields null the call does nothing.
  auto* actor = static_cast<Collision2D::CollisionActor*>(LuaToUserData(L, 1, "CollisionActor"));
  if (!actor) return 0;
  const std::vector<Collision2D::CollisionActor*>& actors = o.GetCollisionActors();
  // A linear search of the game's list, so a second call with the same actor adds nothing.
  if (std::find(actors.begin(), actors.end(), actor) == actors.end()) o.AddCollisionActor(actor);
  return 0;
}

int GetCollisionAssets(Game& o, lua_State* L) {
  const std::vector<Collision2D::CollisionActor*>& actors = o.GetCollisionActors();
  // Unlike NameList this always returns a table, empty when the game has no actors; each actor
  // pushes itself under keys 1..n.
  lua_createtable(L, static_cast<int>(actors.size()), 0);
  int key = 1;
  for (Collision2D::CollisionActor* actor : actors) {
    actor->PushToScript(L);
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

int NetworkShutdown(Game& o, lua_State* L) {
  KelNet* net = o.GetNetworkEngine();
  // False without a network engine; otherwise whatever Shutdown reports.
  return Results::Bool(L, net && net->Shutdown());
}

// The game's network: as a client that looks for sessions of its network
// id, or as the host of a session announced every 250 ms.
constexpr int32_t kDispatchBudgetMs = 5;
constexpr int32_t kDispatchIdleMs = 3;
// NetworkStart and HostNetworkGame both use these, so client and host start with the same dispatch
// timing, send rate and discovery port.
constexpr int32_t kSendRate = 60;
constexpr uint16_t kDiscoveryPort = 3000;

// No result: scripts ask IsNetworkGame and GetOnlineSessionsCount.
int NetworkStart(Game& o, lua_State* L) {
  KelNet* net = o.GetNetworkEngine();
  Core::String networkId;
  if (!net || !Args::String(L, 1, networkId)) return 0;
  // Reached only with an engine and a text id; a running session is shut down first, its result
  // ignored, so the client start replaces it.
  net->Shutdown();
  // Started as client (first argument false) with empty session name and password; the id is
  // applied only after a successful start.
  const bool started = net->Start(false, &Game::OnNetworkEvent, Core::String(), Core::String(), kDispatchBudgetMs,
                                  kDispatchIdleMs, kSendRate, kDiscoveryPort, 0);
  if (started) net->SetNetworkID(networkId);
  return 0;
}

int HostNetworkGame(Game& o, lua_State* L) {
  // Fewer than four arguments give no result at all, while a missing engine or a wrong argument
  // type gives false.
  if (!Args::Has(L, 4)) return 0;
  KelNet* net = o.GetNetworkEngine();
  Core::String sessionName, playerName, password;
  int32_t maxPlayers = 0;
  if (!net || !Args::String(L, 1, sessionName) || !Args::String(L, 2, playerName) || !Args::String(L, 3, password) ||
      !Args::Int(L, 4, maxPlayers))
    return Results::Bool(L, false);
  // Hosting takes over a running network object (from NetworkStart).
  if (!net->Shutdown()) return Results::Bool(L, false);
  // Start and HostSession are chained with &&, so hosting happens only on a started engine; 0.25f
  // is the 250 ms announcement interval.
  const bool hosted = net->Start(true, &Game::OnNetworkEvent, sessionName, password, kDispatchBudgetMs,
                                 kDispatchIdleMs, kSendRate, kDiscoveryPort, 0) &&
                      net->HostSession(playerName, maxPlayers, 1, 0.25f);
  return Results::Bool(L, hosted);
}

int JoinNetworkGame(Game& o, lua_State* L) {
  // Arguments are player name, a session object such as GetOnlineSession returns, and password;
  // fewer than three give no result.
  if (!Args::Has(L, 3)) return 0;
  KelNet* net = o.GetNetworkEngine();
  Core::String playerName, password;
  auto* session = static_cast<KelBroadcast*>(LuaToUserData(L, 2, "KelBroadcast"));
  if (!net || !session || !Args::String(L, 1, playerName) || !Args::String(L, 3, password))
    return Results::Bool(L, false);
  // The join targets the address stored in the session description.
  return Results::Bool(L, net->JoinSession(playerName, session->GetAddress(), password));
}

int IsNetworkGame(Game& o, lua_State* L) {
  KelNet* net = o.GetNetworkEngine();
  return Results::Bool(L, net && net->IsSessionActive());
}

int IsServer(Game& o, lua_State* L) {
  KelNet* net = o.GetNetworkEngine();
  return Results::Bool(L, net && net->IsHost());
}

int GetOnlineSessionsCount(Game& o, lua_State* L) {
  // The valid index range for GetOnlineSession is 0 to this count minus 1.
  return Results::Number(L, static_cast<double>(o.GetOnlineSessions().size()));
}

// A copy of the session's description, which belongs to the script side.
int GetOnlineSession(Game& o, lua_State* L) {
  int32_t index = 0;
  if (!Args::Int(L, 1, index)) return 0;
  const std::vector<KelBroadcast>& sessions = o.GetOnlineSessions();
  // Indices are 0-based: with three sessions, 0, 1 and 2 give a copy while 3 or -1 give nothing.
  if (index < 0 || static_cast<size_t>(index) >= sessions.size()) return 0;
  // The element is copied into a new allocation handed to PushCopyToScript, so the script's value
  // does not point into the game's session list.
  Core::PushCopyToScript(L, new ("Tandrel_GameScript", __LINE__) KelBroadcast(sessions[static_cast<size_t>(index)]));
  return 1;
}

int SetDesiredFrameRate(Game& o, lua_State* L) {
  // Read with lua_tonumber rather than as an integer, so a fractional rate such as 29.97 passes
  // through unchanged.
  if (!Args::IsNumber(L, 1)) return 0;
  o.SetFrameRate(lua_tonumber(L, 1));
  return 0;
}

// Get() turns the game's keyboard and mouse holders into the plain pointers Results::Object takes.
int GetKeyboard(Game& o, lua_State* L) { return Results::Object(L, o.GetKeyboard().Get()); }
int GetMouse(Game& o, lua_State* L) { return Results::Object(L, o.GetMouse().Get()); }

int ToggleFullScreen(Game& o, lua_State* L) {
  bool on = false;
  if (!Args::Bool(L, 1, on)) return 0;
  o.SetFullscreen(on);
  return 0;
}

// The setting is static on Game: the bound instance is ignored.
int SetOneWayCollision(Game&, lua_State* L) {
  bool on = false;
  if (!Args::Bool(L, 1, on)) return 0;
  Game::SetOneWayCollision(on);
  return 0;
}

}  // namespace

// Each string is the name a script calls; Bind entries route to the functions above with the game
// instance, while Get, Set and Call entries name Game members directly, and GetSoundEngine and
// GetSceneGraph map to EmptyScriptMethod.
std::vector<ScriptMethod> GetGameScriptMethods() {
  using G = Game;
  return {
      {"ObjectFunction", &ObjectFunctionMethod},
      {"SetTitle", &Bind<G, &SetTitle>},
      {"GetTitle", &Bind<G, &GetTitle>},
      {"SetIcon", &Bind<G, &SetIcon>},
      {"GetIcon", &Get<&G::GetIcon>},
      {"GetDirectory", &Bind<G, &GetDirectory>},
      {"GetExecutableName", &Bind<G, &GetExecutableName>},
      {"GetExecutableNameNoExtension", &Bind<G, &GetExecutableNameNoExtension>},
      {"GetCurrentLevel", &Bind<G, &GetCurrentLevel>},
      {"GetCurrentLevelIndex", &Get<&G::GetCurrentLevelIndex>},
      {"GetLevelsCount", &Get<&G::GetLevelsCount>},
      {"GoToLevel", &Bind<G, &GoToLevel>},
      {"GoToNextLevel", &Call<&G::GoToNextLevel>},
      {"GoToPreviousLevel", &Call<&G::GoToPreviousLevel>},
      {"GoToLastLevel", &Call<&G::GoToLastLevel>},
      {"GoToFirstLevel", &Call<&G::GoToFirstLevel>},
      {"GoToStartingLevel", &Call<&G::GoToStartingLevel>},
      {"RestartLevel", &Call<&G::RestartLevel>},
      {"Save", &Bind<G, &RequestByName<&G::RequestSave>>},
      {"Load", &Bind<G, &RequestByName<&G::RequestLoad>>},
      {"GetCollisionEngine", &Bind<G, &GetCollisionEngine>},
      {"GetPhysicsEngine", &Bind<G, &GetPhysicsEngine>},
      {"GetSoundEngine", &EmptyScriptMethod},
      {"GetNetworkEngine", &Bind<G, &GetNetworkEngine>},
      {"GetSceneGraph", &EmptyScriptMethod},
      {"SetMasterVolume", &Set<&G::SetMasterVolume>},
      {"GetMasterVolume", &Get<&G::GetMasterVolume>},
      {"GetResolutionWidth", &Get<&G::GetResolutionWidth>},
      {"GetResolutionHeight", &Get<&G::GetResolutionHeight>},
      {"AddCollisionAssets", &Bind<G, &AddCollisionAssets>},
      {"GetCollisionAssets", &Bind<G, &GetCollisionAssets>},
      {"NetworkStart", &Bind<G, &NetworkStart>},
      {"NetworkShutdown", &Bind<G, &NetworkShutdown>},
      {"HostNetworkGame", &Bind<G, &HostNetworkGame>},
      {"JoinNetworkGame", &Bind<G, &JoinNetworkGame>},
      {"IsNetworkGame", &Bind<G, &IsNetworkGame>},
      {"IsServer", &Bind<G, &IsServer>},
      {"GetOnlineSessionsCount", &Bind<G, &GetOnlineSessionsCount>},
      {"GetOnlineSession", &Bind<G, &GetOnlineSession>},
      {"ReplayRecordingStart", &Bind<G, &RequestByName<&G::ReplayRecordingStart>>},
      {"ReplayRecordingStop", &Call<&G::ReplayRecordingStop>},
      {"ReplayStart", &Bind<G, &RequestByName<&G::ReplayStart>>},
      {"ReplayStop", &Call<&G::ReplayStop>},
      {"SetDesiredFrameRate", &Bind<G, &SetDesiredFrameRate>},
      {"LockFrameRate", &Set<&G::SetFrameLock>},
      {"IsFrameRateLocked", &Get<&G::IsFrameLocked>},
      {"GetDesiredFrameRate", &Get<&G::GetFrameRate>},
      {"GetCurrentFrameRate", &Get<&G::GetActualFrameRate>},
      {"GetKeyboard", &Bind<G, &GetKeyboard>},
      {"GetMouse", &Bind<G, &GetMouse>},
      {"SetVSync", &Set<&G::SetVSync>},
      {"IsVSync", &Get<&G::GetVSync>},
      {"ToggleFullScreen", &Bind<G, &ToggleFullScreen>},
      {"IsFullScreen", &Get<&G::IsFullscreen>},
      {"AutoToggleFullScreen", &Call<&G::ToggleFullscreen>},
      {"Exit", &Call<&G::Quit>},
      {"GetReplayFiles", &Bind<G, &GetReplayFiles>},
      {"GetSavedGames", &Bind<G, &GetSavedGames>},
      {"SetOneWayCollision", &Bind<G, &SetOneWayCollision>},
      {"AddManagedObject", &Bind<G, &AddManagedObject<G>>},
  };
}

}  // namespace Tandrel
