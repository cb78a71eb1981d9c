// The network object over loopback with further processes (zv_netpeer):
// discovery and join, refusals, texts relayed through the host, a
// replicated object after a client's level switch, peers that leave or
// die, and hostile senders against the host.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Core_Initializer.h"
#include "tests/NetGamePeer.h"
#include "tests/NetworkSupport.h"

namespace {

using ZvNet::PeerProcess;
using ZvNetGame::GamePeer;

class NetworkGameTest : public ::testing::Test {
 protected:
  void SetUp() override { port = ZvNet::FreeUdpPort(); }

  bool StartHost(const char* password = "", int32_t maxPlayers = 4) {
    if (!me.net.Start(true, &GamePeer::Callback, "sess", password, 5, 1, 60, static_cast<uint16_t>(port), 0) ||
        !me.net.HostSession("hostp", maxPlayers, 3, 0.25f)) {
      return false;
    }
    hostId = me.net.GetLocalPlayer()->GetPlayerID();
    return true;
  }
  // Player ids come from a counter of this process that is never reset:
  // the host's own player took the next one, and the n-th player to join
  // takes the n-th after it, whatever tests ran here before.
  int32_t Id(int32_t joined) const { return hostId + joined; }
  std::string IdText(int32_t joined) const { return std::to_string(Id(joined)); }

  // Runs frames here while waiting for the peer's line that starts with
  // `prefix`; the lines passed on the way are kept in `seen`.
  bool Await(PeerProcess& peer, const std::string& prefix, std::vector<std::string>* seen = nullptr,
             double deadlineMs = 8000) {
    const double start = Core::GetTime();
    std::string line;
    while (Core::GetTime() - start < deadlineMs) {
      me.FrameReal();
      while (peer.ReadLine(line, 1)) {
        if (seen) seen->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
      }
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
  // Runs frames here until the host closes the raw connection; the bytes it
  // sent on the way are kept in `got`.
  bool FramesUntilClosed(ZvNet::RawSocket& tcp, std::vector<uint8_t>* got = nullptr, double deadlineMs = 8000) {
    PAL::SocketSetNonBlocking(tcp.Handle(), true);
    return FramesUntil(
        [&] {
          uint8_t buf[256];
          for (;;) {
            const int32_t n = PAL::SocketReceive(tcp.Handle(), buf, sizeof buf);
            if (n > 0 && got) got->insert(got->end(), buf, buf + n);
            if (n > 0) continue;
            return n == 0 || PAL::GetLastSocketError() != PAL::SocketError::kWouldBlock;
          }
        },
        deadlineMs);
  }
  std::unique_ptr<PeerProcess> Client(const std::string& name, const std::string& password = "-") {
    auto peer = std::make_unique<PeerProcess>(std::vector<std::string>{"game"});
    if (!peer->Started()) return nullptr;
    peer->Send("client " + std::to_string(port));
    if (!Await(*peer, "client ok")) return nullptr;
    peer->Send("join " + name + " " + password);
    return peer;
  }

  Core::Initializer core;
  GamePeer me;
  int32_t port = 0;
  int32_t hostId = 1;
};

TEST_F(NetworkGameTest, AHostAndTwoClientsJoinChatReplicateAndLeave) {
  ASSERT_TRUE(StartHost());
  EXPECT_EQ(me.log, (std::vector<std::string>{"hosted", "added " + IdText(0) + " hostp"}));
  EXPECT_TRUE(me.net.IsSessionActive());
  EXPECT_TRUE(me.net.IsHost());

  auto alice = Client("alice");
  ASSERT_TRUE(alice);
  std::vector<std::string> seen;
  ASSERT_TRUE(Await(*alice, "join ok", &seen));
  // The client's own player first (id 0), the reply, the host's player,
  // then the session joined.
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 2), (std::vector<std::string>{"added 0 alice", "reply " + IdText(1)}));
  EXPECT_EQ(seen.back(), "join ok");
  EXPECT_EQ(seen[seen.size() - 2], "joined");
  if (std::find(seen.begin(), seen.end(), "added " + IdText(0) + " hostp") == seen.end()) {
    ASSERT_TRUE(Await(*alice, "added " + IdText(0) + " hostp"));  // the player list may follow the reply
  }
  EXPECT_EQ(me.Count("request alice"), 1u);
  ASSERT_TRUE(FramesUntil([&] { return me.Count("added " + IdText(1) + " alice") == 1; }));

  auto bob = Client("bob");
  ASSERT_TRUE(bob);
  ASSERT_TRUE(Await(*bob, "join ok"));
  ASSERT_TRUE(Await(*alice, "added " + IdText(2) + " bob"));
  alice->Send("players");
  ASSERT_TRUE(Await(*alice, "players " + IdText(0) + "," + IdText(1) + "," + IdText(2)));

  // A text with local notice: once at its sender, relayed to the others.
  bob->Send("text 1 1 hello all");
  seen.clear();
  ASSERT_TRUE(Await(*bob, "sent", &seen));
  ASSERT_TRUE(Await(*alice, "text " + IdText(2) + " hello all"));
  ASSERT_TRUE(FramesUntil([&] { return me.Count("text " + IdText(2) + " hello all") == 1; }));
  bob->Send("players");
  ASSERT_TRUE(Await(*bob, "players", &seen));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "text " + IdText(2) + " hello all"), 1);

  // A replicated object reaches a client after its level switch.
  me.SwitchLevel("two");
  Tandrel::GameObject* ship = me.Spawn(10.0f, 20.0f);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(me.net.GetReplicatedCount(), 1);
  const double start = Core::GetTime();
  bool follows = false;
  std::string line;
  while (!follows && Core::GetTime() - start < 8000) {
    alice->Send("objects");
    follows = Await(*alice, "objects 1 10,20", nullptr, 200);
  }
  EXPECT_TRUE(follows);
  alice->Send("level");
  ASSERT_TRUE(Await(*alice, "level two"));

  // Leaving: the others hear of it.
  alice->Send("shutdown");
  ASSERT_TRUE(Await(*alice, "down"));
  ASSERT_TRUE(FramesUntil([&] { return me.Count("removed " + IdText(1) + " alice") == 1; }));
  ASSERT_TRUE(Await(*bob, "removed " + IdText(1) + " alice"));
  alice->Send("quit");
  EXPECT_EQ(alice->Finish(), 0);

  // The host going ends the link of the last client.
  me.net.Shutdown();
  EXPECT_EQ(me.log.back(), "lost");
  EXPECT_FALSE(me.net.IsSessionActive());
  ASSERT_TRUE(Await(*bob, "lost"));
  bob->Send("quit");
  EXPECT_EQ(bob->Finish(), 0);
}

// A join request of a raw peer: the password, then a player record.
std::vector<uint8_t> JoinRequest(const std::string& password, const char* name) {
  std::vector<uint8_t> join(password.begin(), password.end());
  join.push_back(0);
  const auto record = Tandrel::KelPlayer(name, false, false, Network::Kel_Address()).MakeRecord();
  join.insert(join.end(), record.begin(), record.end());
  return ZvNet::Frame(Tandrel::kMsgJoinRequest, join);
}

TEST_F(NetworkGameTest, WrongPasswordAndAFullSessionAreRefused) {
  ASSERT_TRUE(StartHost("secret", 2));
  // A refused join is answered, and then its connection is closed (long
  // before the time-out of connections that have not joined).
  me.net.GetSession()->SetPendingConnectionTimeout(60000);
  const auto refused = [&](const std::string& password, int32_t code) {
    ZvNet::RawSocket tcp(PAL::kSocketStream);
    std::vector<uint8_t> got;
    ASSERT_TRUE(tcp.Connect(me.net.GetHostAddress()));
    ASSERT_TRUE(tcp.SendAll(JoinRequest(password, "eve")));
    ASSERT_TRUE(FramesUntilClosed(tcp, &got)) << password;
    ASSERT_EQ(got.size(), 12u) << password;
    EXPECT_EQ(Network::ReadFrameInt(got.data()), Tandrel::kMsgJoinReply);
    EXPECT_EQ(Network::ReadFrameInt(got.data() + 8), code) << password;
  };
  refused("wrong", Tandrel::kJoinWrongPassword);
  auto alice = Client("alice", "wrong");
  ASSERT_TRUE(alice);
  std::vector<std::string> seen;
  ASSERT_TRUE(Await(*alice, "join fail", &seen));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "reply -2"), seen.end());
  // The refused player goes when the closed link is reported.
  ASSERT_TRUE(Await(*alice, "removed 0 alice"));
  alice->Send("join alice secret");
  ASSERT_TRUE(Await(*alice, "join ok"));

  auto bob = Client("bob", "secret");
  ASSERT_TRUE(bob);
  seen.clear();
  ASSERT_TRUE(Await(*bob, "join fail", &seen));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "reply -1"), seen.end());
  refused("secret", Tandrel::kJoinFull);
  me.net.Shutdown();
}

TEST_F(NetworkGameTest, DiscoveryListsTheHostAndForgetsItAfterItStops) {
  ASSERT_TRUE(me.net.Start(false, &GamePeer::Callback, "", "", 5, 1, 60, static_cast<uint16_t>(port), 0));
  PeerProcess host({"game"});
  ASSERT_TRUE(host.Started());
  host.Send("host lobby hp - 3 " + std::to_string(port));
  ASSERT_TRUE(Await(host, "host ok"));
  ASSERT_TRUE(FramesUntil([&] { return !me.net.GetSessions().empty(); }));
  const Tandrel::KelBroadcast heard = me.net.GetSessions()[0];
  EXPECT_EQ(heard.GetHostName(), "lobby");
  EXPECT_EQ(heard.GetMaxPlayers(), 3);
  EXPECT_EQ(heard.GetPlayersNumber(), 1);
  EXPECT_FALSE(heard.IsPasswordProtected());
  EXPECT_EQ(heard.GetAddress().text, "127.0.0.1");
  // Heard again and again: still one entry.
  for (int i = 0; i < 100; ++i) me.FrameReal();
  EXPECT_EQ(me.net.GetSessions().size(), 1u);

  host.Send("shutdown");
  const double down = Core::GetTime();
  ASSERT_TRUE(FramesUntil([&] { return me.net.GetSessions().empty(); }));
  const double gone = Core::GetTime() - down;
  // Its last announcement left at most one interval before the end.
  EXPECT_GE(gone, 250.0);
  EXPECT_LE(gone, 1000.0);
  // The client never joined: it heard nothing of the end.
  EXPECT_TRUE(me.log.empty()) << (me.log.empty() ? "" : me.log[0]);
}

TEST_F(NetworkGameTest, AClientThatDiesIsRemovedAndAClientsHostThatDiesEndsItsLink) {
  ASSERT_TRUE(StartHost());
  auto alice = Client("alice");
  ASSERT_TRUE(alice);
  ASSERT_TRUE(Await(*alice, "join ok"));
  alice->Kill();
  ASSERT_TRUE(FramesUntil([&] { return me.Count("removed " + IdText(1) + " alice") == 1; }));
  EXPECT_EQ(me.net.GetPlayers().size(), 1u);
  me.net.Shutdown();

  // Now this process is the client and the host dies.
  me.log.clear();
  ASSERT_TRUE(me.net.Start(false, &GamePeer::Callback, "", "", 5, 1, 60, static_cast<uint16_t>(port), 0));
  auto host = std::make_unique<PeerProcess>(std::vector<std::string>{"game"});
  host->Send("host s hp - 4 " + std::to_string(port));
  ASSERT_TRUE(Await(*host, "host ok"));
  ASSERT_TRUE(FramesUntil([&] { return !me.net.GetSessions().empty(); }));
  ASSERT_TRUE(me.net.JoinSession("me", me.net.GetSessions()[0].GetAddress(), ""));
  EXPECT_TRUE(me.net.IsSessionActive());
  host->Kill();
  ASSERT_TRUE(FramesUntil([&] { return me.Count("lost") == 1; }));
  EXPECT_FALSE(me.net.IsSessionActive());
  EXPECT_GE(me.Count("removed"), 1u);
  // Discovery is open again: a new host is heard.
  auto again = std::make_unique<PeerProcess>(std::vector<std::string>{"game"});
  again->Send("host s2 hp - 4 " + std::to_string(port));
  ASSERT_TRUE(Await(*again, "host ok"));
  ASSERT_TRUE(FramesUntil([&] {
    for (const auto& s : me.net.GetSessions())
      if (s.GetHostName() == "s2") return true;
    return false;
  }));
}

// ---- A hostile peer against the host ----

std::vector<uint8_t> Message(int32_t type, const std::vector<uint8_t>& payload) { return ZvNet::Frame(type, payload); }

std::vector<uint8_t> Ints(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values) {
    uint8_t b[4];
    Network::WriteFrameInt(b, v);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

TEST_F(NetworkGameTest, AHostilePeerChangesNothingAndHonestPlayGoesOn) {
  ASSERT_TRUE(StartHost());
  auto alice = Client("alice");
  ASSERT_TRUE(alice);
  ASSERT_TRUE(Await(*alice, "join ok"));
  me.SwitchLevel("two");
  ASSERT_NE(me.Spawn(1.0f, 2.0f), nullptr);
  const Network::Kel_Address hostAddress = me.net.GetHostAddress();

  ZvNet::RawSocket udp(PAL::kSocketDatagram);
  auto sendUdp = [&](const std::vector<uint8_t>& bytes) {
    PAL::SocketSendTo(udp.Handle(), bytes.data(), static_cast<int32_t>(bytes.size()), hostAddress.address);
  };
  // A join by datagram is not a join.
  const std::vector<uint8_t> join = JoinRequest("", "mallory");
  sendUdp(join);
  // Spoofed input for alice with a key index of 9999, by datagram.
  auto keys = Ints({Id(1)});
  std::vector<uint8_t> entry(12, 1);
  Network::WriteFrameInt(entry.data() + 8, 9999);
  keys.insert(keys.end(), entry.begin(), entry.end());
  sendUdp(Message(Tandrel::kMsgKeyboardState, keys));

  // Before it has joined, a connection has nothing to say but its join
  // request: any other message (here an object's removal, spoofed input,
  // short, lying and unterminated payloads) ends the connection at once.
  std::vector<std::vector<uint8_t>> unjoined = {Message(Tandrel::kMsgRemoveObject, Ints({1, 1})),
                                                Message(Tandrel::kMsgKeyboardState, keys),
                                                Message(Tandrel::kMsgData, Ints({Id(1), 1, 7, 1000000}))};
  for (int32_t type : {5, 6, 8, 10, 11, 14, 15, 16, 18})
    for (const auto& payload : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2}, Ints({2, 1, 0x41414141})})
      unjoined.push_back(Message(type, payload));
  for (const auto& bytes : unjoined) {
    ZvNet::RawSocket tcp(PAL::kSocketStream);
    ASSERT_TRUE(tcp.Connect(hostAddress));
    ASSERT_TRUE(tcp.SendAll(bytes));
    EXPECT_TRUE(tcp.ClosedByPeer()) << Network::ReadFrameInt(bytes.data());
  }
  // A join request that cannot be read is a protocol error that ends its
  // connection unanswered, whatever follows it (and long before the
  // time-out of connections that have not joined).
  me.net.GetSession()->SetPendingConnectionTimeout(60000);
  for (const auto& payload : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2}, Ints({2, 1, 0x41414141})}) {
    ZvNet::RawSocket tcp(PAL::kSocketStream);
    ASSERT_TRUE(tcp.Connect(hostAddress));
    std::vector<uint8_t> bytes = Message(Tandrel::kMsgJoinRequest, payload);
    bytes.insert(bytes.end(), join.begin(), join.end());
    ASSERT_TRUE(tcp.SendAll(bytes));
    std::vector<uint8_t> got;
    EXPECT_TRUE(FramesUntilClosed(tcp, &got)) << payload.size();
    EXPECT_TRUE(got.empty()) << payload.size();
  }
  EXPECT_EQ(me.net.GetPlayers().size(), 2u);
  EXPECT_EQ(me.net.GetReplicatedCount(), 1);

  // A real join over a connection is one join, once.
  ZvNet::RawSocket tcp(PAL::kSocketStream);
  ASSERT_TRUE(tcp.Connect(hostAddress));
  ASSERT_TRUE(tcp.SendAll(join));  // the record refused by datagram, now by stream
  ASSERT_TRUE(tcp.SendAll(join));
  ASSERT_TRUE(FramesUntil([&] { return me.Count("added") == 3; }));
  // Joined, mallory names alice as the sender of every message, and sends
  // short and lying payloads: none of it counts.
  for (int32_t type : {5, 6, 10, 11, 14, 15, 16, 18}) {
    ASSERT_TRUE(tcp.SendAll(Message(type, {})));
    ASSERT_TRUE(tcp.SendAll(Message(type, {1, 2})));
    ASSERT_TRUE(tcp.SendAll(Message(type, Ints({Id(1), 1, 0x41414141}))));
  }
  ASSERT_TRUE(tcp.SendAll(Message(Tandrel::kMsgKeyboardState, keys)));
  ASSERT_TRUE(tcp.SendAll(Message(Tandrel::kMsgData, Ints({Id(1), 1, 7, 1000000}))));  // size past the payload
  for (int i = 0; i < 200; ++i) me.FrameReal();
  EXPECT_EQ(me.Count("request mallory"), 1u);
  EXPECT_EQ(me.net.GetPlayers().size(), 3u);
  EXPECT_EQ(me.net.GetReplicatedCount(), 1);
  EXPECT_EQ(me.Count("text"), 0u);
  EXPECT_EQ(me.Count("data"), 0u);
  Tandrel::KelPlayer* a = me.net.FindPlayerByID(Id(1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->GetKeyboard(), nullptr);
  EXPECT_FALSE(a->GetKeyboard()->AnyKey());
  // Its address is its connection's, whatever its record said.
  Tandrel::KelPlayer* m = me.net.FindPlayerByName("mallory");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetAddress().text, "127.0.0.1");
  EXPECT_NE(m->GetAddress().GetPort(), 0);

  // Honest play goes on.
  alice->Send("text 1 0 still here");
  ASSERT_TRUE(FramesUntil([&] { return me.Count("text " + IdText(1) + " still here") == 1; }));
}

TEST_F(NetworkGameTest, AClientIgnoresSpoofedLevelSwitchesAndLinkEnds) {
  ASSERT_TRUE(me.net.Start(false, &GamePeer::Callback, "", "", 5, 1, 60, static_cast<uint16_t>(port), 0));
  PeerProcess host({"game"});
  host.Send("host s hp - 4 " + std::to_string(port));
  ASSERT_TRUE(Await(host, "host ok"));
  ASSERT_TRUE(FramesUntil([&] { return !me.net.GetSessions().empty(); }));
  ASSERT_TRUE(me.net.JoinSession("me", me.net.GetSessions()[0].GetAddress(), ""));
  Network::Kel_Address mine;
  ASSERT_TRUE(me.net.GetSession()->GetLocalAddress(5, mine));

  ZvNet::RawSocket udp(PAL::kSocketDatagram);
  auto spoof = [&](int32_t type, const std::vector<uint8_t>& payload) {
    const auto bytes = ZvNet::Frame(type, payload);
    PAL::SocketSendTo(udp.Handle(), bytes.data(), static_cast<int32_t>(bytes.size()), mine.address);
  };
  spoof(Tandrel::kMsgLevelName, {'e', 'v', 'i', 'l', 0});
  Tandrel::KelPlayer fakeHost("hp", 1, false, true);
  spoof(Tandrel::kMsgPlayerRemoved, fakeHost.MakeRecord());
  spoof(Tandrel::kMsgJoinReply, Ints({-1}));
  spoof(Tandrel::kMsgPlayerAdded, Tandrel::KelPlayer("ghost", 40, false, false).MakeRecord());
  spoof(Tandrel::kMsgPing, Ints({1}));
  for (int i = 0; i < 100; ++i) me.FrameReal();
  EXPECT_EQ(me.world.switchRequests, 0);
  EXPECT_TRUE(me.net.IsSessionActive());
  EXPECT_EQ(me.Count("lost"), 0u);
  EXPECT_EQ(me.net.FindPlayerByID(40), nullptr);
  EXPECT_NE(me.net.FindPlayerByID(1), nullptr);
  // The real host's end still counts.
  host.Send("shutdown");
  ASSERT_TRUE(FramesUntil([&] { return me.Count("lost") == 1; }));
}

// ---- Records without a session ----

TEST(NetworkRecords, GroupsKeepOneMemberPerIdInIdOrder) {
  Core::Initializer core;
  Core::SmartPointer<Tandrel::KelGroup> g = new ("NetworkGame_test", __LINE__) Tandrel::KelGroup("g", nullptr);
  for (int32_t id : {5, 2, 9}) EXPECT_TRUE(g->AddPlayer(new ("NetworkGame_test", __LINE__) Tandrel::KelPlayer("p", id, false, false)));
  // A refused player is not taken: its one holder is here.
  Core::SmartPointer<Tandrel::KelPlayer> refused = new ("NetworkGame_test", __LINE__) Tandrel::KelPlayer("q", 5, false, false);
  EXPECT_FALSE(g->AddPlayer(refused.Get()));
  std::vector<int32_t> ids;
  for (Tandrel::KelPlayer* p : g->GetPlayers()) ids.push_back(p->GetPlayerID());
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 5, 9}));
  EXPECT_EQ(g->GetSize(), 3u);  // the script size is the member count
  EXPECT_TRUE(g->RemovePlayer(Core::String("p")));  // the first in id order
  EXPECT_EQ(g->FindPlayerByID(2), nullptr);
  EXPECT_FALSE(g->RemovePlayer(77));
}

TEST(NetworkRecords, AllPlayersIsGroupOneOfEveryNetworkObjectOfTheProcess) {
  Core::Initializer core;
  for (int round = 0; round < 2; ++round) {
    Tandrel::KelNet net;
    EXPECT_EQ(net.GetAllPlayers()->GetID(), 1) << round;
    Core::SmartPointer<Tandrel::KelGroup> other = new ("NetworkGame_test", __LINE__) Tandrel::KelGroup("g", nullptr);
    EXPECT_GT(other->GetID(), 1) << round;
  }
}

TEST(NetworkRecords, AnnouncementAndPlayerRecordLayouts) {
  Core::Initializer core;
  Network::Kel_Address host("127.0.0.1", 4000);
  const std::vector<uint8_t> a = Tandrel::MakeAnnouncement(host, 4, 2, false, "abcde", "xy");
  ASSERT_EQ(a.size(), 38u);
  EXPECT_EQ(std::memcmp(a.data(), host.address.bytes, 16), 0);
  EXPECT_EQ(Network::ReadFrameInt(a.data() + 16), 4);
  EXPECT_EQ(Network::ReadFrameInt(a.data() + 20), 2);
  EXPECT_EQ(a[24], 0);
  EXPECT_EQ(Network::ReadFrameInt(a.data() + 25), 6);  // odd offset
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 29)), "abcde");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 35)), "xy");
  Tandrel::KelBroadcast heard;
  Tandrel::NetPayloadReader r(a.data(), static_cast<int32_t>(a.size()));
  ASSERT_TRUE(heard.ReadAnnouncement(r));
  EXPECT_EQ(heard.GetHostName(), "abcde");
  EXPECT_EQ(heard.GetNetworkIDString(), "xy");
  EXPECT_EQ(heard.GetAddress().text, "127.0.0.1");
  // Cut anywhere, or with a negative or oversized name size: refused.
  for (size_t n = 0; n < a.size(); ++n) {
    Tandrel::NetPayloadReader cut(a.data(), static_cast<int32_t>(n));
    EXPECT_FALSE(Tandrel::KelBroadcast().ReadAnnouncement(cut)) << n;
  }
  for (int32_t bad : {-1, 0, 100}) {
    std::vector<uint8_t> b = a;
    Network::WriteFrameInt(b.data() + 25, bad);
    Tandrel::NetPayloadReader br(b.data(), static_cast<int32_t>(b.size()));
    EXPECT_FALSE(Tandrel::KelBroadcast().ReadAnnouncement(br)) << bad;
  }

  Tandrel::KelPlayer p("alice", 3, false, true);
  p.SetAddress(host);
  const std::vector<uint8_t> record = p.MakeRecord();
  ASSERT_EQ(record.size(), 22u + 5u);
  EXPECT_EQ(record[4], 1);
  Tandrel::KelPlayer back;
  Tandrel::NetPayloadReader rr(record.data(), static_cast<int32_t>(record.size()));
  ASSERT_TRUE(back.ReadRecord(rr));
  EXPECT_EQ(back.GetPlayerID(), 3);
  EXPECT_TRUE(back.IsHost());
  EXPECT_FALSE(back.IsLocal());
  EXPECT_EQ(back.GetName(), "alice");
  EXPECT_TRUE(back.GetAddress().IsSameEndpoint(host));
  EXPECT_EQ(back.GetAddress().text, "127.0.0.1");
  std::vector<uint8_t> unterminated(record.begin(), record.end() - 1);
  Tandrel::NetPayloadReader ur(unterminated.data(), static_cast<int32_t>(unterminated.size()));
  EXPECT_FALSE(back.ReadRecord(ur));
}

TEST(NetworkRecords, GameObjectRecordsRoundTripAndTheFirstSyncPlacesExactly) {
  Core::Initializer core;
  Core::SmartPointer<Tandrel::GameObject> a = new ("NetworkGame_test", __LINE__) Tandrel::GameObject();
  a->SetName("ship");
  a->SetPosition(Math::Point2D(3.0f, 4.0f));
  a->SetRotationAngle(30.0f);
  a->SetScale(2.0f, 0.5f);
  a->SetModulationColor(Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
  a->SetLifeTime(9.0f);
  a->SetZOrder(0.25f);
  a->SetVisible(false);
  a->SetNetworkOwnerRecord(new ("NetworkGame_test", __LINE__) Tandrel::NetObjectID(2, 7));
  Core::MemoryFile full;
  a->NetworkSave(full);
  Core::SmartPointer<Tandrel::GameObject> b = new ("NetworkGame_test", __LINE__) Tandrel::GameObject();
  Core::MemoryFile in(full.GetData(), full.GetSize());
  b->NetworkLoad(in);
  EXPECT_FALSE(in.IsFailed());
  EXPECT_EQ(in.GetRemaining(), 0);
  EXPECT_EQ(b->GetName(), "ship");
  EXPECT_EQ(b->GetScale(), Math::Vector2D(2.0f, 0.5f));
  EXPECT_EQ(b->GetModulationColor(), Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(b->GetLifeTime(), 9.0f);
  EXPECT_FALSE(b->GetVisible());
  ASSERT_TRUE(b->HasNetworkOwner());
  EXPECT_EQ(b->GetNetworkOwnerRecord()->GetOwnerPlayerID(), 2);
  EXPECT_EQ(b->GetNetworkOwnerRecord()->GetObjectNumber(), 7);

  // The first sync record places the replica exactly.
  a->SetPosition(Math::Point2D(10.0f, -5.0f));
  a->SetRotationAngle(45.0f);
  Core::MemoryFile sync;
  a->NetworkSyncSend(sync);
  Core::MemoryFile syncIn(sync.GetData(), sync.GetSize());
  b->NetworkSyncReceive(syncIn);
  EXPECT_EQ(syncIn.GetRemaining(), 0);
  EXPECT_EQ(b->GetPosition(), Math::Point2D(10.0f, -5.0f));
  EXPECT_EQ(b->GetRotationAngle(), 45.0f);

  // A truncated record changes nothing.
  Core::SmartPointer<Tandrel::GameObject> c = new ("NetworkGame_test", __LINE__) Tandrel::GameObject();
  c->SetName("keep");
  for (int32_t n = 0; n < full.GetSize(); n += 5) {
    Core::MemoryFile cut(full.GetData(), n);
    c->NetworkLoad(cut);
    EXPECT_EQ(c->GetName(), "keep") << n;
    EXPECT_FALSE(c->HasNetworkOwner());
  }
}

}  // namespace
