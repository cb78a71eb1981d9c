// The network object's and the heard sessions' method tables through a
// real interpreter, over loopback: the host here with a script holding its
// network object, a client in a second process (zv_netpeer) and a raw
// connection that joins as a player and then misbehaves.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/LuaEval.h"
#include "core/Core_Initializer.h"
#include "script/Lua_ScriptEngine.h"
#include "tests/NetGamePeer.h"
#include "tests/NetworkSupport.h"

namespace {

using ZvNet::PeerProcess;
using ZvNetGame::GamePeer;

std::vector<uint8_t> Ints(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values) {
    uint8_t b[4];
    Network::WriteFrameInt(b, v);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

class NetworkScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = ZvNet::FreeUdpPort();
    ASSERT_TRUE(Script::OpenInterpreter());
    L = GetMasterLuaState();
    me.net.PushToScript(L);
    lua_setglobal(L, "net");
  }
  void TearDown() override { Script::CloseInterpreter(); }

  // The chunk's first result through tostring (or "error: ...").
  std::string Eval(const std::string& chunk) {
    return TestLua::Eval(L, chunk);
  }

  bool Await(PeerProcess& peer, const std::string& prefix, double deadlineMs = 8000) {
    const double start = Core::GetTime();
    std::string line;
    while (Core::GetTime() - start < deadlineMs) {
      me.FrameReal();
      while (peer.ReadLine(line, 1))
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }
  bool FramesUntil(const std::function<bool()>& done, double deadlineMs = 8000) {
    const double start = Core::GetTime();
    while (!done()) {
      if (Core::GetTime() - start > deadlineMs) return false;
      me.FrameReal();
    }
    return true;
  }

  Core::Initializer core;
  GamePeer me;
  int32_t port = 0;
  lua_State* L = nullptr;
};

TEST_F(NetworkScriptTest, TheHostsScriptSeesItsSessionAndSendsTexts) {
  // Before any session: nobody, and nothing goes out.
  EXPECT_EQ(Eval("return net:GetBroadcastTimeOut()"), "0.5");
  EXPECT_EQ(Eval("return net:GetSessionPlayers()"), "nil");
  EXPECT_EQ(Eval("return net:GetSessionPlayersNumber()"), "0");
  EXPECT_EQ(Eval("return net:GetLocalPlayer()"), "nil");
  EXPECT_EQ(Eval("return net:SendTextMessage(true, 'early')"), "false");

  ASSERT_TRUE(me.net.Start(true, &GamePeer::Callback, "sess", "", 5, 1, 60, static_cast<uint16_t>(port), 0) &&
              me.net.HostSession("hostp", 4, 3, 0.25f));
  PeerProcess alice({"game"});
  ASSERT_TRUE(alice.Started());
  alice.Send("client " + std::to_string(port));
  ASSERT_TRUE(Await(alice, "client ok"));
  alice.Send("join alice -");
  ASSERT_TRUE(Await(alice, "join ok"));
  ASSERT_TRUE(FramesUntil([&] { return me.Count("added 2 alice") == 1; }));

  // Players and groups, by id and by name.
  const struct {
    const char* chunk;
    const char* expected;
  } reads[] = {
      {"return net:GetSessionPlayersNumber()", "2"},
      {"local p = net:GetSessionPlayers() return #p .. p[1]:GetName() .. p[2]:GetName()", "2hostpalice"},
      {"return net:GetLocalPlayer():IsHost()", "true"},
      {"return net:QueryPlayer(2):GetName()", "alice"},
      {"return net:QueryPlayer('alice'):GetID()", "2"},
      {"return net:QueryPlayer(9)", "nil"},
      {"return select('#', net:QueryPlayer({}))", "0"},
      {"return net:QueryGroup(1):GetName() .. net:QueryGroup('All_Players'):GetSize()", "All_Players2"},
      {"return net:QueryGroup(1, net:QueryPlayer(2)):GetID()", "1"},
      {"return select('#', net:QueryGroup(1, 'not a player'))", "0"},
      {"return net:QueryGroup('none')", "nil"},
      {"return net:DestroyGroup(net:QueryGroup(1))", "false"},  // the session's own group stays
      {"return select('#', net:DestroyGroup(7))", "0"},
      {"return select('#', net:SendDataMessage(true, 1, 'x'))", "0"},
  };
  for (const auto& r : reads) EXPECT_EQ(Eval(r.chunk), r.expected) << r.chunk;

  // Texts: to everyone, with a local notice, to one player, to a group.
  // Each reaches the client once; a call with one argument sends nothing.
  EXPECT_EQ(Eval("return select('#', net:SendTextMessage(true))"), "0");
  EXPECT_EQ(Eval("return net:SendTextMessage(true, 'to all')"), "true");
  ASSERT_TRUE(Await(alice, "text 1 to all"));
  EXPECT_EQ(Eval("return net:SendTextMessage(true, 'with me', true)"), "true");
  ASSERT_TRUE(Await(alice, "text 1 with me"));
  EXPECT_EQ(Eval("return net:SendTextMessageToPlayer(true, 'psst', net:QueryPlayer(2))"), "true");
  ASSERT_TRUE(Await(alice, "text 1 psst"));
  EXPECT_EQ(Eval("return select('#', net:SendTextMessageToPlayer(true, 'psst', net))"), "0");
  EXPECT_EQ(me.Count("text 1 to all"), 0u);
  EXPECT_EQ(me.Count("text 1 with me"), 1u);
  EXPECT_EQ(me.Count("text 1 psst"), 0u);

  // A group the script fills and registers, then destroys.
  Core::SmartPointer<Tandrel::KelGroup> team = new ("NetworkScript_test", __LINE__) Tandrel::KelGroup("team", nullptr);
  team->PushToScript(L);
  lua_setglobal(L, "team");
  EXPECT_EQ(Eval("team:AddPlayer(net:QueryPlayer(2)) return net:CreateGroup(team)"), "true");
  EXPECT_EQ(Eval("return net:QueryGroup('team'):GetSize()"), "1");
  EXPECT_EQ(Eval("return net:SendTextMessage(true, 'team only', team, true)"), "true");
  ASSERT_TRUE(Await(alice, "text 1 team only"));
  EXPECT_EQ(me.Count("text 1 team only"), 1u);

  // A player on a raw connection tries to destroy the session's group and
  // the host's: neither is its own, and both stay.
  ZvNet::RawSocket raw(PAL::kSocketStream);
  ASSERT_TRUE(raw.Connect(me.net.GetHostAddress()));
  std::vector<uint8_t> join = {0};
  const auto record = Tandrel::KelPlayer("mallory", false, false, Network::Kel_Address()).MakeRecord();
  join.insert(join.end(), record.begin(), record.end());
  ASSERT_TRUE(raw.SendAll(ZvNet::Frame(Tandrel::kMsgJoinRequest, join)));
  ASSERT_TRUE(FramesUntil([&] { return me.Count("added 3 mallory") == 1; }));
  ASSERT_TRUE(raw.SendAll(ZvNet::Frame(Tandrel::kMsgDestroyGroup, Ints({3, 1}))));
  ASSERT_TRUE(raw.SendAll(ZvNet::Frame(Tandrel::kMsgDestroyGroup, Ints({3, team->GetID()}))));
  for (int i = 0; i < 50; ++i) me.FrameReal();
  EXPECT_EQ(Eval("return net:QueryGroup(1):GetSize() .. net:QueryGroup('team'):GetSize()"), "31");

  EXPECT_EQ(Eval("return net:DestroyGroup(team)"), "true");
  EXPECT_EQ(Eval("return net:QueryGroup('team')"), "nil");

  // Named templates and the objects a player controls.
  Core::SmartPointer<Tandrel::GameObject> rock = new ("NetworkScript_test", __LINE__) Tandrel::GameObject();
  rock->PushToScript(L);
  lua_setglobal(L, "rock");
  EXPECT_EQ(Eval("return net:AddBaseNetObject(rock, 'ship')"), "false");  // the peer's template has that name
  EXPECT_EQ(Eval("return net:AddBaseNetObject(rock, 'rock')"), "true");
  EXPECT_EQ(Eval("return select('#', net:AddBaseNetObject(net, 'x'))"), "0");
  EXPECT_EQ(rock->GetNetworkName(), "rock");
  // The host's own object stays when a client's are removed.
  ASSERT_NE(me.Spawn(1.0f, 2.0f), nullptr);
  me.Frame(0.01f);
  ASSERT_EQ(me.Objects(1).size(), 1u);
  EXPECT_EQ(Eval("return select('#', net:RemoveNetObjectsControlledBy(net:QueryPlayer(2)))"), "0");
  EXPECT_EQ(Eval("return select('#', net:RemoveNetObjectsControlledBy(rock))"), "0");
  me.Frame(0.01f);
  EXPECT_EQ(me.Objects(1).size(), 1u);
  EXPECT_EQ(me.net.GetReplicatedCount(), 1);

  alice.Send("quit");
  EXPECT_EQ(alice.Finish(), 0);
}

TEST_F(NetworkScriptTest, AHeardSessionReachesAScriptAsItsOwnCopy) {
  ASSERT_TRUE(me.net.Start(false, &GamePeer::Callback, "", "", 5, 1, 60, static_cast<uint16_t>(port), 0));
  PeerProcess host({"game"});
  ASSERT_TRUE(host.Started());
  host.Send("host lobby hp secret 3 " + std::to_string(port));
  ASSERT_TRUE(Await(host, "host ok"));
  ASSERT_TRUE(FramesUntil([&] { return !me.net.GetSessions().empty(); }));
  Core::PushCopyToScript(L, new ("NetworkScript_test", __LINE__) Tandrel::KelBroadcast(me.net.GetSessions()[0]));
  lua_setglobal(L, "s");
  const char* describe =
      "return s:GetHostName() .. ' ' .. s:GetNetworkID() .. '|' .. s:GetSessionMaxPlayers() .. ' ' .. "
      "s:GetSessionPlayersNumber() .. ' ' .. tostring(s:IsPasswordProtected())";
  EXPECT_EQ(Eval(describe), "lobby |3 1 true");

  // The host goes and its entry expires; the script's copy stays whole
  // until the collector frees it.
  host.Send("shutdown");
  ASSERT_TRUE(FramesUntil([&] { return me.net.GetSessions().empty(); }));
  EXPECT_EQ(Eval(describe), "lobby |3 1 true");
  EXPECT_EQ(Eval("s = nil collectgarbage() return s"), "nil");
  host.Send("quit");
  EXPECT_EQ(host.Finish(), 0);
}

}  // namespace
