// Script method tables of the network layer: players and groups (member
// tables of Core::Objects), and the network object and the heard sessions,
// plain classes whose pair tables are handed to the interpreter here.
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "network/Tandrel_Network.h"
#include "script/Lua_Classes.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;

// Each of these pushes one value read from the player or group and returns the count Results
// reports.
int PlayerName(KelPlayer& p, lua_State* L) { return Results::String(L, p.GetName()); }
int PlayerIsLocal(KelPlayer& p, lua_State* L) { return Results::Bool(L, p.IsLocal()); }
int PlayerIsHost(KelPlayer& p, lua_State* L) { return Results::Bool(L, p.IsHost()); }
int PlayerID(KelPlayer& p, lua_State* L) { return Results::Number(L, p.GetPlayerID()); }
int PlayerPingTime(KelPlayer& p, lua_State* L) { return Results::Number(L, p.GetPingTime()); }

int GroupName(KelGroup& g, lua_State* L) { return Results::String(L, g.GetName()); }
int GroupID(KelGroup& g, lua_State* L) { return Results::Number(L, g.GetID()); }
// There is no nil fallback, so a group without an owner may give the script no value.
int GroupOwner(KelGroup& g, lua_State* L) { return Results::Object(L, g.GetOwner()); }
int GroupSize(KelGroup& g, lua_State* L) { return Results::Number(L, g.GetSize()); }

int GroupAddPlayer(KelGroup& g, lua_State* L) {
  KelPlayer* player = Args::ObjectAs<KelPlayer>(L, 1);
  if (!player) return 0;
  // An argument that is not a player gives no value; otherwise the script gets the group's own
  // success flag.
  return Results::Bool(L, g.AddPlayer(player));
}

// A player id (number) or a name (string).
int GroupRemovePlayer(KelGroup& g, lua_State* L) {
  int32_t id = 0;
  Core::String name;
  // The type is checked before reading, so the string "7" removes a player named "7", not id 7.
  // Any other type gives no value.
  if (lua_type(L, 1) == LUA_TNUMBER && Args::Int(L, 1, id)) return Results::Bool(L, g.RemovePlayer(id));
  if (lua_type(L, 1) == LUA_TSTRING && Args::String(L, 1, name)) return Results::Bool(L, g.RemovePlayer(name));
  return 0;
}

int GroupQueryPlayer(KelGroup& g, lua_State* L) {
  int32_t id = 0;
  Core::String name;
  // Uses the same number-or-string rule as RemovePlayer, with no nil fallback when no player
  // matches.
  if (lua_type(L, 1) == LUA_TNUMBER && Args::Int(L, 1, id)) return Results::Object(L, g.FindPlayerByID(id));
  if (lua_type(L, 1) == LUA_TSTRING && Args::String(L, 1, name)) return Results::Object(L, g.FindPlayerByName(name));
  return 0;
}

// ---- The network object ----

// A player id (number) or a name (string) of "All_Players"; nil when there
// is no such member.
int NetQueryPlayer(KelNet& n, lua_State* L) {
  int32_t id = 0;
  Core::String name;
  KelPlayer* player = nullptr;
  if (lua_type(L, 1) == LUA_TNUMBER && Args::Int(L, 1, id)) {
    player = n.FindPlayerByID(id);
  } else if (lua_type(L, 1) == LUA_TSTRING && Args::String(L, 1, name)) {
    player = n.FindPlayerByName(name);
  } else {
    return 0;
  }
  if (Results::Object(L, player) == 0) lua_pushnil(L);
  return 1;
}

// A group id or name, seen by the owner given second (else the local
// player); nil when there is none.
int NetQueryGroup(KelNet& n, lua_State* L) {
  // A missing owner is passed as null. A second argument that is given but is not a player rejects
  // the call instead of falling back.
  KelPlayer* owner = Args::Present(L, 2) ? Args::ObjectAs<KelPlayer>(L, 2) : nullptr;
  if (Args::Present(L, 2) && !owner) return 0;
  int32_t id = 0;
  Core::String name;
  KelGroup* group = nullptr;
  if (lua_type(L, 1) == LUA_TNUMBER && Args::Int(L, 1, id)) {
    group = n.FindGroupByID(id, owner);
  } else if (lua_type(L, 1) == LUA_TSTRING && Args::String(L, 1, name)) {
    group = n.FindGroupByName(name, owner);
  } else {
    return 0;
  }
  if (Results::Object(L, group) == 0) lua_pushnil(L);
  return 1;
}

int NetAddBaseNetObject(KelNet& n, lua_State* L) {
  GameObject* object = Args::ObjectAs<GameObject>(L, 1);
  Core::String name;
  // Both the object and the name must be valid, or the script gets no value.
  if (!object || !Args::String(L, 2, name)) return 0;
  return Results::Bool(L, n.AddNamedObject(object, name));
}

int NetRemoveNetObjectsControlledBy(KelNet& n, lua_State* L) {
  if (KelPlayer* player = Args::ObjectAs<KelPlayer>(L, 1)) n.RemoveNetObjectsControlledBy(player);
  return 0;
}

int NetCreateGroup(KelNet& n, lua_State* L) {
  KelGroup* group = Args::ObjectAs<KelGroup>(L, 1);
  return group ? Results::Bool(L, n.CreateGroup(group)) : 0;
}

int NetDestroyGroup(KelNet& n, lua_State* L) {
  KelGroup* group = Args::ObjectAs<KelGroup>(L, 1);
  return group ? Results::Bool(L, n.DestroyGroup(group)) : 0;
}

// (reliable, text), (reliable, text, notify) or (reliable, text, group,
// notify).
int NetSendTextMessage(KelNet& n, lua_State* L) {
  bool reliable = false, notify = false;
  Core::String text;
  // At least the reliable flag and the text are required. With a fourth argument, the third must
  // be a group and the fourth a boolean: (true, "hi", grp, false) goes to the group, while (true,
  // "hi", false) goes to everyone.
  if (!Args::Has(L, 2) || !Args::Bool(L, 1, reliable) || !Args::String(L, 2, text)) return 0;
  if (Args::Has(L, 4)) {
    KelGroup* group = Args::ObjectAs<KelGroup>(L, 3);
    if (!group || !Args::Bool(L, 4, notify)) return 0;
    return Results::Bool(L, n.SendTextMessageToGroup(reliable, text, group, notify));
  }
  // In the three-argument form, a notify value that does not read as a boolean is not an error;
  // notify starts as false.
  if (Args::Has(L, 3)) Args::Bool(L, 3, notify);
  return Results::Bool(L, n.SendTextMessage(reliable, text, notify));
}

// (reliable, text, player [, notify]).
int NetSendTextMessageToPlayer(KelNet& n, lua_State* L) {
  bool reliable = false, notify = false;
  Core::String text;
  // The call is rejected unless the reliable flag, the text and a player at position 3 all read;
  // notify is optional.
  KelPlayer* player = Args::ObjectAs<KelPlayer>(L, 3);
  if (!Args::Bool(L, 1, reliable) || !Args::String(L, 2, text) || !player) return 0;
  if (Args::Has(L, 4)) Args::Bool(L, 4, notify);
  return Results::Bool(L, n.SendTextMessageToPlayer(reliable, text, player, notify));
}

// No operation sends a data message.
int NetNothing(KelNet&, lua_State*) { return 0; }

// Every member of "All_Players" in member order; nil for none.
int NetSessionPlayers(KelNet& n, lua_State* L) {
  // An empty player list returns nil instead of an empty list.
  const std::vector<KelPlayer*> players = n.GetPlayers();
  if (players.empty()) {
    lua_pushnil(L);
    return 1;
  }
  return Results::ObjectList(L, players);
}

// The player count is pushed as a double, since it is returned as a number.
int NetSessionPlayersNumber(KelNet& n, lua_State* L) { return Results::Number(L, static_cast<double>(n.GetPlayers().size())); }

int NetLocalPlayer(KelNet& n, lua_State* L) {
  // Pushes nil when there is no local player, so the result count is always 1.
  if (Results::Object(L, n.GetLocalPlayer()) == 0) lua_pushnil(L);
  return 1;
}

int NetBroadcastTimeOut(KelNet& n, lua_State* L) { return Results::Number(L, n.GetBroadcastTimeOut()); }

struct NetMethod {
  const char* name;
  int (*function)(KelNet& self, lua_State* state);
};

// Both data-message names map to NetNothing, so calling them returns no value; the table ends with
// a null name and function.
const NetMethod kKelNetMethods[] = {
    {"AddBaseNetObject", NetAddBaseNetObject},
    {"RemoveNetObjectsControlledBy", NetRemoveNetObjectsControlledBy},
    {"CreateGroup", NetCreateGroup},
    {"DestroyGroup", NetDestroyGroup},
    {"SendTextMessage", NetSendTextMessage},
    {"SendTextMessageToPlayer", NetSendTextMessageToPlayer},
    {"SendDataMessage", NetNothing},
    {"SendDataMessageToPlayer", NetNothing},
    {"QueryPlayer", NetQueryPlayer},
    {"QueryGroup", NetQueryGroup},
    {"GetSessionPlayers", NetSessionPlayers},
    {"GetSessionPlayersNumber", NetSessionPlayersNumber},
    {"GetLocalPlayer", NetLocalPlayer},
    {"GetBroadcastTimeOut", NetBroadcastTimeOut},
    {nullptr, nullptr},
};

// ---- A heard session ----

int SessionNetworkID(KelBroadcast& b, lua_State* L) { return Results::String(L, b.GetNetworkIDString()); }
int SessionHostName(KelBroadcast& b, lua_State* L) { return Results::String(L, b.GetHostName()); }
int SessionMaxPlayers(KelBroadcast& b, lua_State* L) { return Results::Number(L, b.GetMaxPlayers()); }
int SessionPlayersNumber(KelBroadcast& b, lua_State* L) { return Results::Number(L, b.GetPlayersNumber()); }
int SessionPassword(KelBroadcast& b, lua_State* L) { return Results::Bool(L, b.IsPasswordProtected()); }

struct SessionMethod {
  const char* name;
  int (*function)(KelBroadcast& self, lua_State* state);
};

const SessionMethod kKelBroadcastMethods[] = {
    {"GetNetworkID", SessionNetworkID},
    {"GetHostName", SessionHostName},
    {"GetSessionMaxPlayers", SessionMaxPlayers},
    {"GetSessionPlayersNumber", SessionPlayersNumber},
    {"IsPasswordProtected", SessionPassword},
    {nullptr, nullptr},
};

}  // namespace

// The network object and heard sessions are registered from their pair tables under the names
// "KelNet" and "KelBroadcast". Players and groups instead use the ScriptMethod lists below.
void RegisterNetworkScriptClasses(lua_State* state) {
  Script::RegisterEntries<KelNet, NetMethod>(state, "KelNet", kKelNetMethods);
  Script::RegisterEntries<KelBroadcast, SessionMethod>(state, "KelBroadcast", kKelBroadcastMethods);
}

// Every player operation only reads, going through the handlers above.
std::vector<ScriptMethod> GetKelPlayerScriptMethods() {
  using P = KelPlayer;
  return {
      {"GetName", &Bind<P, &PlayerName>},         {"IsLocal", &Bind<P, &PlayerIsLocal>},
      {"IsHost", &Bind<P, &PlayerIsHost>},        {"GetID", &Bind<P, &PlayerID>},
      {"GetPingTime", &Bind<P, &PlayerPingTime>},
  };
}

// The group table mixes readers with AddPlayer and RemovePlayer, which change the group's
// membership.
std::vector<ScriptMethod> GetKelGroupScriptMethods() {
  using G = KelGroup;
  return {
      {"GetName", &Bind<G, &GroupName>},           {"GetID", &Bind<G, &GroupID>},
      {"GetOwner", &Bind<G, &GroupOwner>},         {"AddPlayer", &Bind<G, &GroupAddPlayer>},
      {"RemovePlayer", &Bind<G, &GroupRemovePlayer>}, {"QueryPlayer", &Bind<G, &GroupQueryPlayer>},
      {"GetSize", &Bind<G, &GroupSize>},
  };
}

}  // namespace Tandrel
