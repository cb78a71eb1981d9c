// Script method tables of the network layer's players and groups.
#include "framework/Tandrel_ScriptWrappers.h"
#include "network/Tandrel_Network.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;

int PlayerName(KelPlayer& p, lua_State* L) { return Results::String(L, p.GetName()); }
int PlayerIsLocal(KelPlayer& p, lua_State* L) { return Results::Bool(L, p.IsLocal()); }
int PlayerIsHost(KelPlayer& p, lua_State* L) { return Results::Bool(L, p.IsHost()); }
int PlayerID(KelPlayer& p, lua_State* L) { return Results::Number(L, p.GetPlayerID()); }
int PlayerPingTime(KelPlayer& p, lua_State* L) { return Results::Number(L, p.GetPingTime()); }

int GroupName(KelGroup& g, lua_State* L) { return Results::String(L, g.GetName()); }
int GroupID(KelGroup& g, lua_State* L) { return Results::Number(L, g.GetID()); }
int GroupOwner(KelGroup& g, lua_State* L) { return Results::Object(L, g.GetOwner()); }
int GroupSize(KelGroup& g, lua_State* L) { return Results::Number(L, g.GetSize()); }

int GroupAddPlayer(KelGroup& g, lua_State* L) {
  KelPlayer* player = Args::ObjectAs<KelPlayer>(L, 1);
  if (!player) return 0;
  return Results::Bool(L, g.AddPlayer(player));
}

// A player id (number) or a name (string).
int GroupRemovePlayer(KelGroup& g, lua_State* L) {
  int32_t id = 0;
  Core::String name;
  if (lua_type(L, 1) == LUA_TNUMBER && Args::Int(L, 1, id)) return Results::Bool(L, g.RemovePlayer(id));
  if (lua_type(L, 1) == LUA_TSTRING && Args::String(L, 1, name)) return Results::Bool(L, g.RemovePlayer(name));
  return 0;
}

int GroupQueryPlayer(KelGroup& g, lua_State* L) {
  int32_t id = 0;
  Core::String name;
  if (lua_type(L, 1) == LUA_TNUMBER && Args::Int(L, 1, id)) return Results::Object(L, g.FindPlayerByID(id));
  if (lua_type(L, 1) == LUA_TSTRING && Args::String(L, 1, name)) return Results::Object(L, g.FindPlayerByName(name));
  return 0;
}

}  // namespace

std::vector<ScriptMethod> GetKelPlayerScriptMethods() {
  using P = KelPlayer;
  return {
      {"GetName", &Bind<P, &PlayerName>},         {"IsLocal", &Bind<P, &PlayerIsLocal>},
      {"IsHost", &Bind<P, &PlayerIsHost>},        {"GetID", &Bind<P, &PlayerID>},
      {"GetPingTime", &Bind<P, &PlayerPingTime>},
  };
}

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
