// The socket engine on loopback: endpoints and keys, framing on the wire,
// reassembly of split and coalesced reads, the event queue and its
// dispatch modes, session shut-down, discovery broadcasts, peers that stop
// reading or send garbage, floods of connections and of frames that the
// queue holds back without loss, churning connections that must not shut
// out players, refusals, closes that keep their time under a minute-long
// poll, blocking receives that a close or a shut-down ends, and a second
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/Core_Initializer.h"
#include "tests/NetworkSupport.h"

namespace {

using namespace Network;
using ZvNet::CloseWithReset;
using ZvNet::Collector;
using ZvNet::CollectorFor;
using ZvNet::Frame;
using ZvNet::Handler;
using ZvNet::Loopback;
using ZvNet::Pattern;
using ZvNet::PumpBoth;
using ZvNet::PumpUntil;
using ZvNet::RawSocket;
using ZvNet::Seen;

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PAL::IsSocketTestMode());
    for (int i = 0; i < 4; ++i) CollectorFor(i).Clear();
    manager.StartNetwork();
  }
  Kel_Session* Create(Kel_Handler handler, bool threaded = false, int32_t workers = 0) {
    return manager.CreateSession("test", "", false, handler, 0, threaded, workers, 0, 1);
  }
  // A hosting session on 127.0.0.1 with a system-chosen port.
  Kel_Session* CreateHost(Kel_Address& address, Kel_Handler handler = &Handler<0>) {
    Kel_Session* host = Create(handler);
    if (!host || !host->StartHosting(Loopback(0), 8)) return nullptr;
    host->GetLocalAddress(KEY_LISTENER, address);
    return host;
  }
  // A client connected on key 3 (non-blocking, watched).
  Kel_Session* CreateClient(const Kel_Address& host, Kel_Handler handler, int n) {
    Kel_Session* client = Create(handler);
    if (!client) return nullptr;
    if (!client->OpenSocket(3, SOCKET_STREAM, Kel_Address(), STATE_WATCHED, OPT_NONBLOCKING) ||
        !client->Connect(3, host))
      return nullptr;
    const bool ok = PumpUntil(client, [&] { return CollectorFor(n).Count(ConnectResult) > 0; });
    if (!ok || CollectorFor(n).OfKind(ConnectResult)[0].flag) return nullptr;
    return client;
  }

  Core::Initializer core;
  Kel_Network_Manager manager;
};

// ---- Endpoints and keys ----

TEST(NetworkAddress, MakeAddressTakesTheWholePortRangeAndResolvesLoopback) {
  struct Case {
    const char* host;
    int32_t port;
    uint16_t wantPort;
    const char* wantIp;
    const char* wantText;
  } cases[] = {
      {nullptr, 3000, 3000, "0.0.0.0", ""},
      {nullptr, 0, 0, "0.0.0.0", ""},
      {nullptr, 40000, 40000, "0.0.0.0", ""},  // the upper half of the range works
      {nullptr, 65535, 65535, "0.0.0.0", ""},
      {nullptr, 70000, 0, "0.0.0.0", ""},
      {nullptr, -5, 0, "0.0.0.0", ""},
      {"10.0.0.7", 5, 5, "10.0.0.7", "10.0.0.7"},
      {"localhost", 7, 7, "127.0.0.1", "localhost"},
      {"no-such-host.invalid", 9, 9, "0.0.0.0", "no-such-host.invalid"},
  };
  for (const Case& c : cases) {
    Kel_Address a;
    MakeAddress(c.host, c.port, a);
    uint8_t ip[4];
    PAL::GetAddressIPv4(a.address, ip);
    EXPECT_EQ(a.GetPort(), c.wantPort) << c.port;
    EXPECT_EQ(PAL::FormatIPv4(ip), c.wantIp) << (c.host ? c.host : "null");
    EXPECT_EQ(a.text, c.wantText);
    EXPECT_EQ(a.address.bytes[0], 2);  // family, int16 little-endian
    EXPECT_EQ(a.address.bytes[1], 0);
  }
  Kel_Address a("127.0.0.1", 40000), b("127.0.0.1", 40000), c("127.0.0.2", 40000);
  b.text = "other";
  EXPECT_TRUE(a.IsSameEndpoint(b));
  EXPECT_FALSE(a.IsSameEndpoint(c));
}

TEST(NetworkAddress, TestModeRefusesEveryDestinationOutsideLoopback) {
  ASSERT_TRUE(PAL::IsSocketTestMode());
  EXPECT_FALSE(PAL::SetSocketTestMode("10.0.0.1"));  // only a loopback address may stand for the host
  EXPECT_TRUE(PAL::IsSocketTestMode());
  for (const char* ok : {"127.0.0.1", "127.255.255.255", "127.0.0.255"})
    EXPECT_TRUE(PAL::IsAllowedDestination(Kel_Address(ok, 1).address)) << ok;
  for (const char* bad : {"10.0.0.7", "192.168.1.255", "255.255.255.255", "0.0.0.0", "8.8.8.8"})
    EXPECT_FALSE(PAL::IsAllowedDestination(Kel_Address(bad, 1).address)) << bad;
  // The broadcast rule keeps a loopback base on loopback.
  EXPECT_EQ(Kel_Session::BroadcastAddress(Kel_Address("127.0.0.1", 0), 3000, 3).text, "127.255.255.255");
  EXPECT_EQ(Kel_Session::BroadcastAddress(Kel_Address("192.168.1.20", 0), 3000, 1).text, "192.168.1.255");
  EXPECT_EQ(Kel_Session::BroadcastAddress(Kel_Address("192.168.1.20", 0), 3000, 2).text, "192.168.255.255");
  EXPECT_EQ(Kel_Session::BroadcastAddress(Kel_Address("192.168.1.20", 0), 3000, 3).text, "192.255.255.255");
  EXPECT_EQ(Kel_Session::BroadcastAddress(Kel_Address("192.168.1.20", 0), 3000, 4).text, "255.255.255.255");
  EXPECT_EQ(Kel_Session::BroadcastAddress(Kel_Address("192.168.1.20", 0), 3000, 0).GetPort(), 3000);
}

TEST_F(NetworkTest, SessionReportsCreationAtOnceAndUsesTheTestAddress) {
  Kel_Session* s = Create(&Handler<0>);
  ASSERT_NE(s, nullptr);
  auto seen = CollectorFor(0).Snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, SessionCreated);
  EXPECT_EQ(seen[0].key, -1);
  EXPECT_EQ(s->GetLocalIPText(), "127.0.0.1");
  EXPECT_FALSE(manager.StartNetwork());  // once only
}

TEST_F(NetworkTest, KeysOpenOnceAndAreFreeAgainAsSoonAsACloseIsRequested) {
  Kel_Session* s = Create(&Handler<0>);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->OpenSocket(7, SOCKET_DATAGRAM, Loopback(0), 0, 0), nullptr);
  EXPECT_EQ(s->OpenSocket(7, SOCKET_DATAGRAM, Loopback(0), 0, 0), nullptr);
  EXPECT_EQ(CollectorFor(0).Count(SocketOpened), 1u);
  Kel_Address bound;
  ASSERT_TRUE(s->GetLocalAddress(7, bound));
  EXPECT_NE(bound.GetPort(), 0);  // the port the system chose
  ASSERT_TRUE(s->CloseSocket(7, false));
  EXPECT_NE(s->OpenSocket(7, SOCKET_DATAGRAM, Loopback(0), 0, OPT_BROADCAST | OPT_REUSEADDR | OPT_NONBLOCKING | OPT_LINGER),
            nullptr);
  EXPECT_TRUE(s->CloseSocket(7, true));  // returns once the record is gone
  EXPECT_FALSE(s->CloseSocket(7, false));
  EXPECT_TRUE(PumpUntil(s, [] { return CollectorFor(0).Count(SocketClosed) == 2; }));
  // A bind that fails leaves the key free and reports the closed key.
  RawSocket taken(PAL::kSocketStream);
  ASSERT_TRUE(PAL::SocketBind(taken.Handle(), Loopback(0).address));
  PAL::SocketAddress takenAddress;
  PAL::SocketGetLocalAddress(taken.Handle(), takenAddress);
  Kel_Address clash;
  clash.address = takenAddress;
  EXPECT_EQ(s->OpenSocket(8, SOCKET_STREAM, clash, 0, 0), nullptr);
  EXPECT_TRUE(PumpUntil(s, [] { return CollectorFor(0).Count(SocketClosed) == 3; }));
  EXPECT_NE(s->OpenSocket(8, SOCKET_STREAM, Loopback(0), 0, 0), nullptr);
}

TEST_F(NetworkTest, HostingIsExclusiveUntilStopped) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->StartHosting(Loopback(0), 4));
  EXPECT_TRUE(host->StopHosting(true));
  EXPECT_TRUE(host->StartHosting(Loopback(0), 4));
}

// ---- Framing ----

TEST_F(NetworkTest, SendPutsExactlyHeaderAndPayloadOnTheWire) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  RawSocket peer(PAL::kSocketStream);
  ASSERT_TRUE(peer.Connect(address));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 1; }));
  const Kel_Address client = CollectorFor(0).OfKind(ConnectionAccepted)[0].endpoint;
  EXPECT_EQ(client.text, "127.0.0.1");

  const uint8_t data[5] = {1, 2, 3, 4, 5};
  int32_t sent = 0;
  ASSERT_TRUE(host->Send(KEY_LISTENER, 12, data, 5, client, &sent));
  EXPECT_EQ(sent, 13);
  ASSERT_TRUE(host->Send(KEY_LISTENER, 7, nullptr, 0, client, &sent));
  EXPECT_EQ(sent, 8);
  std::vector<uint8_t> wire;
  ASSERT_TRUE(peer.ReadExactly(wire, 21));
  const std::vector<uint8_t> want = {12, 0, 0, 0, 13, 0, 0, 0, 1, 2, 3, 4, 5, 7, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(wire, want);
  // Nothing more follows.
  PAL::PollEntry e;
  e.handle = peer.Handle();
  e.wantRead = true;
  EXPECT_EQ(PAL::SocketPoll(&e, 1, 20), 0);
  // A send to a peer that is not connected fails and sends nothing.
  EXPECT_FALSE(host->Send(KEY_LISTENER, 1, data, 5, Loopback(1)));
}

TEST(NetworkStream, CutsSplitAndCoalescedFramesAndRejectsBadLengths) {
  const std::vector<uint8_t> a = Frame(1, Pattern(5, 1)), b = Frame(2, {}), c = Frame(3, Pattern(3000, 7));
  std::vector<uint8_t> all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  // Splits: everything at once, byte by byte, header cut 5 + 3, odd chunks.
  const std::vector<std::vector<size_t>> splits = {{all.size()}, std::vector<size_t>(all.size(), 1), {5, 3, 5, 3, 2, all.size()},
                                                   {13, 1, 1, 2000, all.size()}};
  for (const auto& split : splits) {
    Kel_Stream_State state;
    std::vector<uint8_t*> packets;
    size_t at = 0;
    for (size_t step : split) {
      const size_t n = std::min(step, all.size() - at);
      ASSERT_TRUE(state.Append(all.data() + at, static_cast<int32_t>(n), packets));
      at += n;
      if (at == all.size()) break;
    }
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(packets[0], packets[0] + a.size()), a);
    EXPECT_EQ(std::vector<uint8_t>(packets[1], packets[1] + b.size()), b);
    EXPECT_EQ(std::vector<uint8_t>(packets[2], packets[2] + c.size()), c);
    EXPECT_EQ(state.GetBufferedBytes(), 0);
    for (uint8_t* p : packets) FreePacket(p);
  }
  // Lengths below 8 or past the limit break the stream, after the good
  // frames before them were delivered.
  for (int32_t bad : {0, 7, -8, kMaxFrameLength + 1, INT32_MAX}) {
    std::vector<uint8_t> bytes = a;
    std::vector<uint8_t> header(8);
    WriteFrameInt(header.data(), 5);
    WriteFrameInt(header.data() + 4, bad);
    bytes.insert(bytes.end(), header.begin(), header.end());
    Kel_Stream_State state;
    std::vector<uint8_t*> packets;
    EXPECT_FALSE(state.Append(bytes.data(), static_cast<int32_t>(bytes.size()), packets)) << bad;
    EXPECT_EQ(packets.size(), 1u);
    EXPECT_FALSE(state.Append(a.data(), static_cast<int32_t>(a.size()), packets));  // stays broken
    for (uint8_t* p : packets) FreePacket(p);
  }
}

TEST_F(NetworkTest, TwoEndpointsExchangeFramesOfManySizesInOrder) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  Kel_Session* client = CreateClient(address, &Handler<1>, 1);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 1; }));
  const Kel_Address peer = CollectorFor(0).OfKind(ConnectionAccepted)[0].endpoint;
  EXPECT_EQ(CollectorFor(0).OfKind(ConnectionAccepted)[0].key, KEY_LISTENER);
  Kel_Address clientLocal;
  ASSERT_TRUE(client->GetLocalAddress(3, clientLocal));
  EXPECT_TRUE(peer.IsSameEndpoint(clientLocal));

  const std::vector<int32_t> sizes = {0, 1, 5, 8, 1000, 65535, 65536, 300000, kMaxFrameLength - kFrameHeaderSize};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto payload = Pattern(static_cast<size_t>(sizes[i]), static_cast<uint8_t>(i));
    ASSERT_TRUE(client->Send(3, 100 + static_cast<int32_t>(i), payload.data(), sizes[i], address));
    ASSERT_TRUE(host->Send(KEY_LISTENER, 200 + static_cast<int32_t>(i), payload.data(), sizes[i], peer));
  }
  ASSERT_TRUE(PumpBoth(host, client, [&] {
    return CollectorFor(0).Count(DataReceived) == sizes.size() && CollectorFor(1).Count(DataReceived) == sizes.size();
  }));
  const auto atHost = CollectorFor(0).OfKind(DataReceived);
  const auto atClient = CollectorFor(1).OfKind(DataReceived);
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto payload = Pattern(static_cast<size_t>(sizes[i]), static_cast<uint8_t>(i));
    EXPECT_EQ(atHost[i].type, 100 + static_cast<int32_t>(i));
    EXPECT_EQ(atHost[i].key, KEY_LISTENER);
    EXPECT_TRUE(atHost[i].endpoint.IsSameEndpoint(peer));
    EXPECT_EQ(atHost[i].payload, payload) << sizes[i];
    EXPECT_EQ(atClient[i].type, 200 + static_cast<int32_t>(i));
    EXPECT_EQ(atClient[i].key, 3);
    EXPECT_EQ(atClient[i].payload, payload) << sizes[i];
  }
  // A frame past the limit is refused before anything goes.
  std::vector<uint8_t> huge(kMaxFrameLength);
  EXPECT_FALSE(client->Send(3, 1, huge.data(), kMaxFrameLength - kFrameHeaderSize + 1, address));
}

TEST_F(NetworkTest, SplitAndCoalescedReadsFromARawPeerBecomeWholeEvents) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  RawSocket peer(PAL::kSocketStream);
  ASSERT_TRUE(peer.Connect(address));
  const auto a = Frame(1, Pattern(10, 1)), b = Frame(2, Pattern(20, 2)), c = Frame(3, Pattern(5000, 3));
  std::vector<uint8_t> two = a;
  two.insert(two.end(), b.begin(), b.end());
  ASSERT_TRUE(peer.SendAll(two));  // two frames in one write
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(DataReceived) == 2; }));
  // One frame over three writes, its header cut 5 + 3.
  ASSERT_TRUE(peer.SendAll(std::vector<uint8_t>(c.begin(), c.begin() + 5)));
  PumpUntil(host, [] { return false; }, 20);
  ASSERT_TRUE(peer.SendAll(std::vector<uint8_t>(c.begin() + 5, c.begin() + 8)));
  PumpUntil(host, [] { return false; }, 20);
  EXPECT_EQ(CollectorFor(0).Count(DataReceived), 2u);
  ASSERT_TRUE(peer.SendAll(std::vector<uint8_t>(c.begin() + 8, c.end())));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(DataReceived) == 3; }));
  const auto data = CollectorFor(0).OfKind(DataReceived);
  EXPECT_EQ(data[0].payload, Pattern(10, 1));
  EXPECT_EQ(data[1].payload, Pattern(20, 2));
  EXPECT_EQ(data[2].type, 3);
  EXPECT_EQ(data[2].payload, Pattern(5000, 3));
  // The peer closing cleanly ends the connection.
  peer.Close();
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(AcceptedClosed) == 1; }));
  EXPECT_EQ(CollectorFor(0).OfKind(AcceptedClosed)[0].key, KEY_LISTENER);
  EXPECT_EQ(host->GetAcceptedConnectionCount(), 0);
}

TEST_F(NetworkTest, AReusedDescriptorStartsWithoutTheOldConnectionsBytes) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  const auto whole = Frame(9, Pattern(100, 9));
  for (int round = 0; round < 3; ++round) {
    RawSocket peer(PAL::kSocketStream);
    ASSERT_TRUE(peer.Connect(address));
    // Half a frame, then gone.
    ASSERT_TRUE(peer.SendAll(std::vector<uint8_t>(whole.begin(), whole.begin() + 50)));
    PumpUntil(host, [] { return false; }, 20);
    peer.Close();
    ASSERT_TRUE(PumpUntil(host, [&] { return CollectorFor(0).Count(AcceptedClosed) == static_cast<size_t>(round + 1); }));
  }
  RawSocket fresh(PAL::kSocketStream);
  ASSERT_TRUE(fresh.Connect(address));
  ASSERT_TRUE(fresh.SendAll(whole));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(DataReceived) == 1; }));
  EXPECT_EQ(CollectorFor(0).OfKind(DataReceived)[0].payload, Pattern(100, 9));
}

TEST_F(NetworkTest, SynchronousReceiveReturnsWholeFramesAndLeavesTheRestToTheThread) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  Kel_Session* client = Create(&Handler<1>);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(client->OpenSocket(3, SOCKET_STREAM, Kel_Address(), 0, 0), nullptr);  // blocking, not watched
  ASSERT_TRUE(client->Connect(3, address));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 1; }));
  const Kel_Address peer = CollectorFor(0).OfKind(ConnectionAccepted)[0].endpoint;

  Kel_Event_List list;
  EXPECT_FALSE(client->Receive(3, list, 30));  // nothing yet: times out
  // A reply, a frame behind it, and half of a third.
  const auto third = Pattern(4000, 3);
  ASSERT_TRUE(host->Send(KEY_LISTENER, 2, "\x05\0\0\0", 4, peer));
  ASSERT_TRUE(host->Send(KEY_LISTENER, 3, "abc", 4, peer));
  PumpUntil(host, [] { return false; }, 30);
  ASSERT_TRUE(client->Receive(3, list, 2000));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().packetType, 2);
  EXPECT_EQ(ReadFrameInt(list.front().payload), 5);
  EXPECT_EQ(list.back().packetType, 3);
  Kel_Session::DispatchEventList(list);
  Kel_Session::FreeEventList(list);
  EXPECT_EQ(CollectorFor(1).Count(DataReceived), 2u);
  // Handed to the network thread, the key keeps receiving.
  ASSERT_TRUE(client->SetSocketState(3, STATE_WATCHED));
  EXPECT_FALSE(client->Receive(3, list));  // watched keys are the thread's
  ASSERT_TRUE(host->Send(KEY_LISTENER, 4, third.data(), 4000, peer));
  ASSERT_TRUE(PumpUntil(client, [] { return CollectorFor(1).Count(DataReceived) == 3; }));
  EXPECT_EQ(CollectorFor(1).OfKind(DataReceived)[2].payload, third);
}

TEST_F(NetworkTest, DatagramsCarryOneWholeFrameWithTheirSender) {
  Kel_Session* a = Create(&Handler<0>);
  Kel_Session* b = Create(&Handler<1>);
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->OpenSocket(4, SOCKET_DATAGRAM, Loopback(0), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
  ASSERT_NE(b->OpenSocket(5, SOCKET_DATAGRAM, Loopback(0), 0, OPT_NONBLOCKING), nullptr);
  Kel_Address at, from;
  a->GetLocalAddress(4, at);
  b->GetLocalAddress(5, from);
  ASSERT_TRUE(b->Send(5, 17, "ping", 5, at));
  ASSERT_TRUE(b->Send(5, 18, nullptr, 0, at));
  ASSERT_TRUE(PumpUntil(a, [] { return CollectorFor(0).Count(DataReceived) == 2; }));
  const auto got = CollectorFor(0).OfKind(DataReceived);
  EXPECT_EQ(got[0].type, 17);
  EXPECT_EQ(got[0].key, 4);
  EXPECT_EQ(std::string(got[0].payload.begin(), got[0].payload.end()), std::string("ping", 5));
  EXPECT_TRUE(got[0].endpoint.IsSameEndpoint(from));
  EXPECT_EQ(got[0].endpoint.text, "127.0.0.1");
  EXPECT_EQ(got[1].type, 18);
  EXPECT_TRUE(got[1].payload.empty());
  // The synchronous form on an unwatched key: one event per datagram.
  ASSERT_TRUE(a->Send(4, 1, "x", 1, from));
  ASSERT_TRUE(a->Send(4, 2, "y", 1, from));
  PumpUntil(a, [] { return false; }, 20);
  Kel_Event_List list;
  ASSERT_TRUE(b->Receive(5, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.back().packetType, 2);
  Kel_Session::FreeEventList(list);
}

// ---- Connecting and queued sends ----

TEST_F(NetworkTest, ConnectToAClosedPortFailsAndTheSocketConnectsLater) {
  Kel_Session* s = Create(&Handler<0>);
  ASSERT_NE(s, nullptr);
  RawSocket unused(PAL::kSocketStream);
  PAL::SocketBind(unused.Handle(), Loopback(0).address);
  PAL::SocketAddress closedAddress;
  PAL::SocketGetLocalAddress(unused.Handle(), closedAddress);  // bound, never listening
  Kel_Address closed;
  closed.address = closedAddress;
  ASSERT_NE(s->OpenSocket(3, SOCKET_STREAM, Kel_Address(), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
  // One request at a time: a second one while the first is pending is
  // refused. A slowed or loaded run can see the network thread fail the
  // first between the two calls; then both are answered and the pair goes
  // again (a bounded number of times).
  size_t results = 0;
  bool refused = false;
  for (int attempt = 0; attempt < 20 && !refused; ++attempt) {
    ASSERT_TRUE(s->Connect(3, closed));
    refused = !s->Connect(3, closed);
    results += refused ? 1 : 2;
    ASSERT_TRUE(PumpUntil(s, [&] { return CollectorFor(0).Count(ConnectResult) == results; }));
  }
  EXPECT_TRUE(refused);
  for (const Seen& failed : CollectorFor(0).OfKind(ConnectResult)) EXPECT_TRUE(failed.flag);

  Kel_Address address;
  Kel_Session* host = manager.CreateSession("h", "", false, &Handler<1>, 0, false, 0, 0, 1);
  ASSERT_TRUE(host && host->StartHosting(Loopback(0), 4));
  host->GetLocalAddress(KEY_LISTENER, address);
  ASSERT_TRUE(s->Connect(3, address));
  ASSERT_TRUE(PumpUntil(s, [&] { return CollectorFor(0).Count(ConnectResult) == results + 1; }));
  const Seen ok = CollectorFor(0).OfKind(ConnectResult).back();
  EXPECT_FALSE(ok.flag);
  EXPECT_TRUE(ok.endpoint.IsSameEndpoint(address));
}

TEST_F(NetworkTest, QueuedSendsAreMatchedByKeyAndPeer) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  RawSocket p1(PAL::kSocketStream), p2(PAL::kSocketStream);
  ASSERT_TRUE(p1.Connect(address) && p2.Connect(address));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 2; }));
  const auto accepted = CollectorFor(0).OfKind(ConnectionAccepted);
  ASSERT_TRUE(host->SetSocketState(KEY_LISTENER, STATE_WATCHED | STATE_QUEUED_SEND));
  // Requests in the order p2, p1, stranger: each goes to its own peer.
  ASSERT_TRUE(host->Send(KEY_LISTENER, 2, "two", 3, accepted[1].endpoint));
  ASSERT_TRUE(host->Send(KEY_LISTENER, 1, "one", 3, accepted[0].endpoint));
  ASSERT_TRUE(host->Send(KEY_LISTENER, 3, "nobody", 6, Loopback(1)));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(SendResult) == 3; }));
  const auto results = CollectorFor(0).OfKind(SendResult);
  EXPECT_FALSE(results[0].flag);
  EXPECT_FALSE(results[1].flag);
  EXPECT_TRUE(results[2].flag);
  std::vector<uint8_t> w1, w2;
  ASSERT_TRUE(p1.ReadExactly(w1, 11));
  ASSERT_TRUE(p2.ReadExactly(w2, 11));
  EXPECT_EQ(w1[0], 1);
  EXPECT_EQ(w2[0], 2);
}

// ---- Event queue ----

TEST_F(NetworkTest, DispatchKeepsOrderRespectsTheBudgetAndLetsHandlersKeepPackets) {
  Kel_Session* s = Create(&Handler<0>);
  ASSERT_NE(s, nullptr);
  CollectorFor(0).Clear();
  int32_t dispatched = -1, remaining = 77;
  const double start = Core::GetTime();
  s->DispatchEvents(5, 3, dispatched, remaining);
  const double took = Core::GetTime() - start;
  EXPECT_EQ(dispatched, 0);
  EXPECT_EQ(remaining, 77);  // written only when something was dispatched
  EXPECT_GE(took, 2.9);

  Kel_Event_Queue& q = s->GetEventQueue();
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(q.Post(Kel_Event(DataReceived, s, &Handler<0>, i, nullptr, Kel_Address(), MakePacket(i, "x", 1), false),
                       nullptr, true));
  s->DispatchEvents(0, 0, dispatched, remaining);
  EXPECT_EQ(dispatched, 1);  // (0, 0) still makes one pass
  EXPECT_EQ(remaining, 9);
  s->DispatchEvents(500, 3, dispatched, remaining);  // a budget no loaded machine runs out of
  EXPECT_EQ(dispatched, 9);
  EXPECT_EQ(remaining, 0);
  const auto seen = CollectorFor(0).OfKind(DataReceived);
  ASSERT_EQ(seen.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[i].type, i);

  // A handler that keeps the packet owns it.
  static uint8_t* kept = nullptr;
  Kel_Event e(DataReceived, s, [](Kel_Event* ev) { kept = ev->packet; return false; }, 1, nullptr, Kel_Address(),
              MakePacket(5, "abc", 3), false);
  DispatchEvent(&e);
  EXPECT_EQ(e.packet, kept);
  EXPECT_EQ(e.payloadLength, 3);
  FreePacket(kept);
  Kel_Event freed(DataReceived, s, nullptr, 1, nullptr, Kel_Address(), MakePacket(5, "abc", 3), false);
  DispatchEvent(&freed);
  EXPECT_EQ(freed.packet, nullptr);
  EXPECT_EQ(freed.payloadLength, 0);
}

TEST_F(NetworkTest, HandlersMaySendAndCloseWhileTheThreadPosts) {
  // A handler that answers every frame and closes after the fifth: it runs
  // with no queue lock held, so the network thread keeps posting meanwhile.
  static Kel_Session* s_host = nullptr;
  static std::atomic<int> s_answers{0};
  s_answers = 0;
  Kel_Handler answer = [](Kel_Event* e) {
    if (e->kind == DataReceived) {
      e->session->Send(KEY_LISTENER, e->packetType, e->payload, e->payloadLength, e->endpoint);
      if (++s_answers == 5) e->session->CloseAcceptedConnection(KEY_LISTENER, e->endpoint, false);
    }
    CollectorFor(0).Add(*e);
    return true;
  };
  s_host = manager.CreateSession("h", "", false, answer, 0, false, 0, 0, 1);
  ASSERT_TRUE(s_host && s_host->StartHosting(Loopback(0), 4));
  Kel_Address address;
  s_host->GetLocalAddress(KEY_LISTENER, address);
  Kel_Session* client = CreateClient(address, &Handler<1>, 1);
  ASSERT_NE(client, nullptr);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(client->Send(3, i, "q", 1, address));
  ASSERT_TRUE(PumpBoth(s_host, client, [] {
    return CollectorFor(1).Count(SocketClosed) == 1 && CollectorFor(0).Count(AcceptedClosed) == 1;
  }));
  EXPECT_EQ(CollectorFor(1).Count(DataReceived), 5u);
  EXPECT_EQ(CollectorFor(0).Count(AcceptedClosed), 1u);
}

TEST_F(NetworkTest, ThreadedDispatchDeliversOnItsOwnThreads) {
  static std::atomic<int> s_count{0};
  static std::atomic<bool> s_offMain{true};
  static std::thread::id s_main;
  s_main = std::this_thread::get_id();
  for (int32_t workers : {0, 3}) {
    s_count = 0;
    Kel_Handler h = [](Kel_Event* e) {
      if (e->kind == DataReceived) {
        if (std::this_thread::get_id() == s_main) s_offMain = false;
        ++s_count;
      }
      return true;
    };
    Kel_Session* s = manager.CreateSession("t", "", false, h, 0, true, workers, 1, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->OpenSocket(4, SOCKET_DATAGRAM, Loopback(0), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
    Kel_Address at;
    s->GetLocalAddress(4, at);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(s->Send(4, i, "d", 1, at));
    const double start = Core::GetTime();
    while (s_count < 20 && Core::GetTime() - start < 5000) PAL::ThreadManager::Sleep(1, nullptr);
    EXPECT_EQ(s_count.load(), 20) << workers;
    EXPECT_TRUE(manager.DestroySession(s));
  }
  EXPECT_TRUE(s_offMain.load());
}

// ---- Shut-down ----

// Whether the session's network thread settles in its poll: no cycle for
// `stillMs`, within the deadline. A thread merely slow to finish its cycle
// may pass for settled; that only makes a check of a wake weaker.
bool Settles(Kel_Session* s, double stillMs = 50, double deadlineMs = 3000) {
  const double start = Core::GetTime();
  double stillSince = start;
  for (uint64_t last = s->GetNetworkCycleCount(); Core::GetTime() - start < deadlineMs;) {
    PAL::ThreadManager::Sleep(1, nullptr);
    const uint64_t now = s->GetNetworkCycleCount();
    if (now != last) stillSince = Core::GetTime();
    else if (Core::GetTime() - stillSince >= stillMs) return true;
    last = now;
  }
  return false;
}

// A listener whose queue of connections not yet accepted is full: the
// system drops a further connect's request, so that connect waits for its
// retries (minutes in all). Connects are made until one does not go
// through; false when none stops.
bool FillAcceptQueue(RawSocket& listener, Kel_Address& at, std::vector<std::unique_ptr<RawSocket>>& clients) {
  if (!listener.Listen(0, at)) return false;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<RawSocket>(PAL::kSocketStream));
    const PAL::SocketHandle h = clients.back()->Handle();
    PAL::SocketSetNonBlocking(h, true);
    PAL::SocketConnect(h, at.address);
    PAL::PollEntry e;
    e.handle = h;
    e.wantWrite = true;
    if (PAL::SocketPoll(&e, 1, 300) == 0) return true;
  }
  return false;
}

TEST_F(NetworkTest, ShutdownClosesEverythingInOrderAndEndsWithSessionShutDown) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->OpenSocket(4, SOCKET_DATAGRAM, Loopback(0), STATE_WATCHED, 0), nullptr);
  RawSocket peer(PAL::kSocketStream);
  ASSERT_TRUE(peer.Connect(address));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 1; }));
  const Kel_Address client = CollectorFor(0).OfKind(ConnectionAccepted)[0].endpoint;
  ASSERT_TRUE(peer.SendAll(Frame(1, Pattern(3, 1))));  // queued, not yet dispatched
  ASSERT_TRUE(PumpUntil(nullptr, [&] { return host->GetEventQueue().GetQueuedCount() == 1; }));
  CollectorFor(0).Clear();
  ASSERT_TRUE(host->Shutdown());
  const auto seen = CollectorFor(0).Snapshot();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].kind, DataReceived);
  EXPECT_EQ(seen[1].kind, SocketClosed);
  EXPECT_EQ(seen[1].key, KEY_LISTENER);
  EXPECT_EQ(seen[2].kind, SocketClosed);
  EXPECT_EQ(seen[2].key, 4);
  EXPECT_EQ(seen[3].kind, AcceptedClosed);
  EXPECT_EQ(seen[3].key, KEY_LISTENER);
  EXPECT_TRUE(seen[3].endpoint.IsSameEndpoint(client));
  EXPECT_EQ(seen[4].kind, SessionShutDown);
  EXPECT_EQ(seen[4].key, -1);
  CollectorFor(0).Clear();
  EXPECT_FALSE(host->Shutdown());
  EXPECT_TRUE(CollectorFor(0).Snapshot().empty());
  EXPECT_FALSE(manager.DestroySession(host));
  EXPECT_FALSE(manager.DestroySession(nullptr));
}

TEST_F(NetworkTest, CallsOnAnotherThreadFailOnceShutdownBeginsAndNeverTouchWhatItFrees) {
  // A caller on another thread goes on calling while the session shuts
  // down. Every call from the start of Shutdown on fails as on a key that is
  // not open; none takes a record Shutdown frees, nor the session's locks
  // (the sanitizer trees see any such use), and none opens a socket that
  // would outlive the closes. The events stay whole: one SocketClosed per
  // socket, SessionShutDown last and nothing after it. A few rounds each,
  // since the window between two steps of a shut-down is narrow.
  constexpr int32_t kKey = 10;
  constexpr int32_t kOpenedKey = 11;
  constexpr int kRounds = 3;
  constexpr int kCalls = 20;  // on either side of the shut-down, at least
  enum class Call { kReceive, kSend, kConnect, kOpen, kOpenAndWait };
  const struct {
    const char* name;
    Call call;
  } cases[] = {
      {"Receive", Call::kReceive},
      {"Send", Call::kSend},
      {"Connect", Call::kConnect},
      {"OpenSocket and CloseSocket", Call::kOpen},
      {"OpenSocket and a CloseSocket that waits for the close", Call::kOpenAndWait},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
      CollectorFor(0).Clear();
      Kel_Session* s = Create(&Handler<0>);
      ASSERT_NE(s, nullptr);
      ASSERT_NE(s->OpenSocket(kKey, SOCKET_DATAGRAM, Loopback(0), 0, 0), nullptr);
      Kel_Address at;
      ASSERT_TRUE(s->GetLocalAddress(kKey, at));
      RawSocket peer(PAL::kSocketDatagram);
      ASSERT_TRUE(PAL::SocketBind(peer.Handle(), Loopback(0).address));
      const Kel_Address peerAddress = Loopback(peer.LocalPort());
      const auto frame = Frame(1, Pattern(4, 1));
      const auto call = [&] {
        switch (c.call) {
          case Call::kReceive: {
            // Something to receive, from the peer, before each call.
            PAL::SocketSendTo(peer.Handle(), frame.data(), static_cast<int32_t>(frame.size()), at.address);
            Kel_Event_List list;
            const bool received = s->Receive(kKey, list, 0);
            Kel_Session::FreeEventList(list);
            return received;
          }
          case Call::kSend: return s->Send(kKey, 1, frame.data(), 4, peerAddress);
          case Call::kConnect: return s->Connect(kKey, peerAddress);
          case Call::kOpen:
          case Call::kOpenAndWait: {
            const bool opened = s->OpenSocket(kOpenedKey, SOCKET_DATAGRAM, Loopback(0), 0, 0) != nullptr;
            s->CloseSocket(kOpenedKey, c.call == Call::kOpenAndWait);
            return opened;
          }
        }
        return false;
      };
      std::atomic<bool> shutDown{false}, stop{false};
      std::atomic<int> before{0}, after{0}, succeededAfter{0};
      std::thread caller([&] {
        const double start = Core::GetTime();
        while (!stop && Core::GetTime() - start < 10000) {
          const bool late = shutDown.load();
          const bool succeeded = call();
          if (!late) {
            if (succeeded) ++before;
          } else {
            ++after;
            if (succeeded) ++succeededAfter;
          }
        }
      });
      EXPECT_TRUE(PumpUntil(s, [&] { return before.load() >= kCalls; }));
      EXPECT_TRUE(s->Shutdown());
      shutDown = true;
      EXPECT_TRUE(PumpUntil(nullptr, [&] { return after.load() >= kCalls; }));
      stop = true;
      caller.join();
      EXPECT_EQ(succeededAfter.load(), 0) << "calls made after the shut-down that succeeded";

      const auto seen = CollectorFor(0).Snapshot();
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back().kind, SessionShutDown) << "an event came after SessionShutDown";
      EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& e) { return e.kind == SessionShutDown; }), 1);
      const auto count = [&](int32_t kind, int32_t key) {
        return std::count_if(seen.begin(), seen.end(), [&](const Seen& e) { return e.kind == kind && e.key == key; });
      };
      EXPECT_EQ(count(SocketClosed, kKey), 1);
      EXPECT_EQ(count(SocketOpened, kOpenedKey), count(SocketClosed, kOpenedKey));
    }
  }
}

// Runs the calls at once, each on a thread of its own, and waits for every
// one to return. A call still waiting at the deadline is deadlocked, and no
// thread can end it: the test fails and the process ends there rather than
// hang.
void AllReturnWithin(const std::vector<std::function<void()>>& calls, double deadlineMs, const std::string& what) {
  std::atomic<bool> go{false};
  std::atomic<size_t> returned{0};
  std::vector<std::thread> threads;
  for (const auto& call : calls)
    threads.emplace_back([&go, &returned, &call] {
      while (!go.load()) std::this_thread::yield();
      call();
      ++returned;
    });
  go = true;
  if (!PumpUntil(nullptr, [&] { return returned.load() == calls.size(); }, deadlineMs)) {
    ADD_FAILURE() << what << ": " << calls.size() - returned.load() << " of " << calls.size()
                  << " calls still wait after " << deadlineMs << " ms, deadlocked";
    std::fflush(stdout);
    std::_Exit(1);
  }
  for (std::thread& t : threads) t.join();
}

TEST_F(NetworkTest, ASocketOpenedHandlerMayShutItsSessionDownOrWaitForItsCloseWhileTheSessionShutsDown) {
  // SocketOpened's handler runs with no lock held, on the thread that opens
  // the socket, and may close, wait for a close and shut the session down;
  // Shutdown waits for another thread's handler only once it has let go of
  // every wait of the session's own. The handler shuts its own session down
  // (also while StartBroadcast opens its socket), closes its socket and
  // waits for the close (also through StopHosting) while another thread
  // shuts the session down, or leaves by an exception. Every call returns
  // within moments; the events stay whole: SocketOpened before its
  // SocketClosed, which no other thread hands over while SocketOpened's
  // handler runs, even one that dispatches once its Shutdown has returned,
  // and SessionShutDown once and last. A later Shutdown has nothing left to
  // do. The races run over enough rounds to meet their narrow windows.
  constexpr double kInTimeMs = 10000;
  constexpr int32_t kKey = 10;
  enum class Open { kSocket, kBroadcast, kHosting };
  enum class Act { kShutDown, kCloseAndWait, kThrow };
  struct Case {
    const char* name;
    Open open;
    Act act;
    bool shutDownMeanwhile;  // by another thread; else afterwards, unless the handler did
    int rounds;
  };
  const Case cases[] = {
      {"shuts its own session down", Open::kSocket, Act::kShutDown, false, 3},
      {"shuts its own session down as a broadcast starts", Open::kBroadcast, Act::kShutDown, false, 3},
      {"closes its socket and waits while another thread shuts down", Open::kSocket, Act::kCloseAndWait, true, 300},
      {"stops hosting and waits while another thread shuts down", Open::kHosting, Act::kCloseAndWait, true, 100},
      {"leaves by an exception while another thread shuts down", Open::kSocket, Act::kThrow, true, 100},
      {"leaves by an exception, and the session shuts down afterwards", Open::kSocket, Act::kThrow, false, 3},
  };
  static std::atomic<Act> s_act{Act::kShutDown};
  static std::atomic<bool> s_openedDone{false}, s_closedTooSoon{false}, s_shutDownLate{false};
  static thread_local bool t_inOpened = false;
  const Kel_Handler handler = [](Kel_Event* e) {
    // Only this round's socket closes, and only once it was opened.
    if (e->kind == SocketClosed && !s_openedDone.load() && !t_inOpened) s_closedTooSoon = true;
    CollectorFor(0).Add(*e);
    if (e->kind != SocketOpened) return true;
    struct Done {
      ~Done() {
        t_inOpened = false;
        s_openedDone = true;
      }
    } done;
    t_inOpened = true;
    switch (s_act.load()) {
      case Act::kShutDown:
        // As ever, it hands SessionShutDown over before it returns.
        if (!e->session->Shutdown() || CollectorFor(0).Count(SessionShutDown) != 1) s_shutDownLate = true;
        break;
      case Act::kCloseAndWait: e->session->CloseSocket(e->key, true); break;
      case Act::kThrow: throw std::runtime_error("the handler gave up");
    }
    return true;
  };
  for (const Case& c : cases) {
    const int32_t key = c.open == Open::kSocket ? kKey : c.open == Open::kBroadcast ? KEY_BROADCAST : KEY_LISTENER;
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
      const std::string what = c.name;
      CollectorFor(0).Clear();
      s_act = c.act;
      s_openedDone = false;
      s_closedTooSoon = false;
      s_shutDownLate = false;
      Kel_Session* s = Create(handler);
      ASSERT_NE(s, nullptr);
      std::atomic<bool> openReturned{false};
      bool opened = false, threw = false;
      std::vector<std::function<void()>> calls;
      calls.push_back([&] {
        try {
          switch (c.open) {
            case Open::kSocket: opened = s->OpenSocket(kKey, SOCKET_DATAGRAM, Loopback(0), 0, 0) != nullptr; break;
            case Open::kBroadcast: opened = s->StartBroadcast(ZvNet::FreeUdpPort(), 3, 250, 0, "hi", 3, 0); break;
            case Open::kHosting: opened = s->StartHosting(Loopback(0), 4); break;
          }
        } catch (const std::runtime_error&) {
          threw = true;
        }
        openReturned = true;
      });
      if (c.shutDownMeanwhile) {
        calls.push_back([&] {
          EXPECT_TRUE(s->Shutdown());
          // The application dispatches on, as in its next frames.
          PumpUntil(s, [&] { return openReturned.load(); }, kInTimeMs);
        });
      }
      AllReturnWithin(calls, kInTimeMs, what);
      if (c.act == Act::kShutDown) {
        EXPECT_FALSE(opened) << "the socket went with the session: no record is handed back";
        EXPECT_FALSE(s->IsInitialised());
        EXPECT_FALSE(s_shutDownLate.load()) << "the handler's Shutdown returned before SessionShutDown";
      }
      if (c.act == Act::kThrow && !c.shutDownMeanwhile) {
        EXPECT_TRUE(threw);
        AllReturnWithin({[&] { EXPECT_TRUE(s->Shutdown()); }}, kInTimeMs, what + ", the shut-down after it");
      }
      EXPECT_FALSE(s->Shutdown());

      const auto seen = CollectorFor(0).Snapshot();
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back().kind, SessionShutDown) << "an event came after SessionShutDown";
      EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& e) { return e.kind == SessionShutDown; }), 1);
      const auto first = [&](int32_t kind) {
        return std::find_if(seen.begin(), seen.end(), [&](const Seen& e) { return e.kind == kind && e.key == key; });
      };
      const auto count = [&](int32_t kind) {
        return std::count_if(seen.begin(), seen.end(), [&](const Seen& e) { return e.kind == kind && e.key == key; });
      };
      EXPECT_EQ(count(SocketOpened), count(SocketClosed));
      EXPECT_LE(count(SocketOpened), 1);
      if (!c.shutDownMeanwhile) {
        EXPECT_EQ(count(SocketOpened), 1);
      }
      EXPECT_TRUE(first(SocketOpened) <= first(SocketClosed)) << "SocketClosed came before SocketOpened";
      EXPECT_FALSE(s_closedTooSoon.load()) << "SocketClosed was handed over while SocketOpened's handler ran";
      manager.DestroyAllSessions();
    }
  }
}

TEST_F(NetworkTest, ShutdownWaitsForAnotherThreadsSocketOpenedHandlerAndHandsEverythingOverOnItsOwnThread) {
  // Another thread's SocketOpened handler runs as Shutdown begins, with the
  // application's other sockets open, under each dispatch mode (direct with
  // a thread pumping the queue, threaded, workers). Shutdown returns only
  // after that handler, and before it returns it has handed every close and
  // SessionShutDown over, once each and on its own thread; the key's
  // SocketClosed never goes while its SocketOpened handler runs. Then the
  // session is destroyed at once (the handler with more or less work left),
  // or started again with another handler, which sees nothing of the old
  // run; a start tried by the handler meanwhile is refused and changes
  // nothing; a SocketClosed handler that throws ends Shutdown with its
  // exception, and the session starts again.
  constexpr double kInTimeMs = 10000;
  static constexpr int32_t kKey = 10;
  static constexpr int32_t kOtherKeys[] = {20, 21};
  enum class Mode { kDirect, kThreaded, kWorkers };
  enum class Then { kNothing, kDestroy, kInitAfter, kInitMeanwhile, kCloseThrows };
  const struct {
    const char* name;
    Then then;
  } cases[] = {
      {"shut down", Then::kNothing},
      {"destroyed", Then::kDestroy},
      {"started again with another handler", Then::kInitAfter},
      {"started again by the handler while it shuts down", Then::kInitMeanwhile},
      {"shut down with a SocketClosed handler that throws", Then::kCloseThrows},
  };
  const struct {
    const char* name;
    Mode mode;
  } modes[] = {{"direct", Mode::kDirect}, {"threaded", Mode::kThreaded}, {"workers", Mode::kWorkers}};
  constexpr int32_t kWorkMs[] = {0, 1, 3, 0, 1, 3};  // left in the handler once Shutdown has begun

  static std::atomic<Then> s_then{Then::kNothing};
  static std::atomic<std::thread::id> s_shutter{};
  static std::atomic<int32_t> s_work{0};
  static std::atomic<bool> s_inOpened{false}, s_openedDone{false}, s_closedTooSoon{false};
  static std::atomic<int> s_initMeanwhile{-1};  // what the handler's Init returned; -1 when it made none
  const Kel_Handler handler = [](Kel_Event* e) {
    if (e->kind == SocketClosed && e->key == kKey && !s_openedDone.load()) s_closedTooSoon = true;
    CollectorFor(0).Add(*e);
    if (e->kind == SocketClosed && s_then.load() == Then::kCloseThrows && std::this_thread::get_id() == s_shutter.load())
      throw std::runtime_error("the handler gave up");
    if (e->kind != SocketOpened || e->key != kKey) return true;
    struct Done {
      ~Done() { s_openedDone = true; }
    } done;
    s_inOpened = true;
    const double start = Core::GetTime();
    while (e->session->IsInitialised() && Core::GetTime() - start < kInTimeMs) std::this_thread::yield();
    if (s_then.load() == Then::kInitMeanwhile)
      s_initMeanwhile = e->session->Init("again", "", false, &Handler<1>, 0, false, 0, 0, 1) ? 1 : 0;
    const double until = Core::GetTime() + s_work.load();
    while (Core::GetTime() < until) std::this_thread::yield();
    return true;
  };

  for (const auto& c : cases) {
    for (const auto& m : modes) {
      const bool threaded = m.mode != Mode::kDirect;
      const int32_t workers = m.mode == Mode::kWorkers ? 3 : 0;
      // A round fails alone: the table goes on.
      const auto round = [&](int32_t work) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << m.name << ", " << work << " ms left");
        const std::string what = std::string(c.name) + ", " + m.name;
        CollectorFor(0).Clear();
        CollectorFor(1).Clear();
        s_then = c.then;
        s_shutter = std::thread::id();
        s_work = work;
        s_inOpened = s_openedDone = s_closedTooSoon = false;
        s_initMeanwhile = -1;
        Kel_Session* s = Create(handler, threaded, workers);
        ASSERT_NE(s, nullptr);
        for (int32_t key : kOtherKeys) ASSERT_NE(s->OpenSocket(key, SOCKET_DATAGRAM, Loopback(0), STATE_WATCHED, 0), nullptr);

        bool opened = true, openThrew = false, result = false, shutdownThrew = false, initAfter = false;
        bool openedDoneAtReturn = false;
        size_t oldSeenAtReturn = 0;
        std::thread::id shutter;
        std::atomic<bool> stopPumping{false}, pumpEnded{false};
        std::vector<std::function<void()>> calls;
        calls.push_back([&] {
          try {
            opened = s->OpenSocket(kKey, SOCKET_DATAGRAM, Loopback(0), 0, 0) != nullptr;
          } catch (...) {
            openThrew = true;
          }
        });
        calls.push_back([&] {
          shutter = std::this_thread::get_id();
          s_shutter = shutter;
          PumpUntil(nullptr, [] { return s_inOpened.load(); }, kInTimeMs);
          try {
            result = c.then == Then::kDestroy ? manager.DestroySession(s) : s->Shutdown();
          } catch (const std::runtime_error&) {
            shutdownThrew = true;
          }
          openedDoneAtReturn = s_openedDone.load();
          oldSeenAtReturn = CollectorFor(0).Snapshot().size();
          stopPumping = true;
          if (c.then == Then::kInitAfter || c.then == Then::kCloseThrows) {
            // The application's pumping has stopped, as it would before a start.
            PumpUntil(nullptr, [&] { return pumpEnded.load(); }, kInTimeMs);
            initAfter = s->Init("again", "", false, &Handler<1>, 0, threaded, workers, 0, 1);
          }
        });
        if (m.mode == Mode::kDirect && c.then != Then::kDestroy) {
          calls.push_back([&] {
            while (!stopPumping.load()) s->DispatchEvents(2, 1);
            pumpEnded = true;
          });
        } else {
          pumpEnded = true;
        }
        AllReturnWithin(calls, kInTimeMs, what);

        EXPECT_FALSE(openThrew);
        EXPECT_FALSE(opened) << "the socket went with the session: no record is handed back";
        EXPECT_TRUE(openedDoneAtReturn) << "Shutdown returned before the other thread's SocketOpened handler";
        EXPECT_FALSE(s_closedTooSoon.load()) << "SocketClosed was handed over while SocketOpened's handler ran";
        const auto old = CollectorFor(0).Snapshot();
        EXPECT_EQ(old.size(), oldSeenAtReturn) << "the old handler was handed events after Shutdown returned";
        std::vector<Seen> closes, downs;
        for (const Seen& e : old) {
          if (e.kind == SocketClosed) closes.push_back(e);
          if (e.kind == SessionShutDown) downs.push_back(e);
        }
        for (const Seen& e : closes) EXPECT_EQ(e.thread, shutter) << "SocketClosed of key " << e.key << " went elsewhere";
        if (c.then == Then::kCloseThrows) {
          EXPECT_TRUE(shutdownThrew) << "the handler's exception did not come out of Shutdown";
          ASSERT_EQ(closes.size(), 1u) << "the hand-over went on after the exception";
          EXPECT_EQ(old.back().kind, SocketClosed);
          EXPECT_TRUE(downs.empty());
        } else {
          EXPECT_TRUE(result);
          EXPECT_FALSE(shutdownThrew);
          EXPECT_EQ(closes.size(), std::size(kOtherKeys) + 1);
          ASSERT_EQ(downs.size(), 1u);
          EXPECT_EQ(downs[0].thread, shutter) << "SessionShutDown went to another thread";
          EXPECT_EQ(old.back().kind, SessionShutDown) << "an event came after SessionShutDown";
        }
        if (c.then == Then::kInitMeanwhile) {
          EXPECT_EQ(s_initMeanwhile.load(), 0) << "a start while the session shut down was not refused";
          EXPECT_TRUE(CollectorFor(1).Snapshot().empty()) << "the refused start's handler was handed events";
        }
        if (c.then == Then::kInitAfter || c.then == Then::kCloseThrows) {
          EXPECT_TRUE(initAfter) << "the start right after the shut-down failed";
          EXPECT_TRUE(s->Shutdown());
          const auto fresh = CollectorFor(1).Snapshot();
          ASSERT_EQ(fresh.size(), 2u) << "the new handler saw something of the old run";
          EXPECT_EQ(fresh[0].kind, SessionCreated);
          EXPECT_EQ(fresh[1].kind, SessionShutDown);
          EXPECT_EQ(CollectorFor(0).Snapshot().size(), oldSeenAtReturn) << "the old handler saw the new run";
        }
        if (c.then != Then::kDestroy) {
          EXPECT_FALSE(s->Shutdown());
        }
      };
      for (const int32_t work : kWorkMs) {
        round(work);
        manager.DestroyAllSessions();
      }
    }
  }
}

// Takes and closes every connection waiting in a listener's queue, without
// waiting; the peers' addresses.
std::vector<Kel_Address> TakeConnections(RawSocket& listener) {
  std::vector<Kel_Address> from;
  PAL::SocketSetNonBlocking(listener.Handle(), true);
  for (Kel_Address peer;;) {
    const PAL::SocketHandle h = PAL::SocketAccept(listener.Handle(), peer.address);
    if (h == PAL::kNoSocket) break;
    PAL::SocketClose(h);
    from.push_back(peer);
  }
  return from;
}

TEST_F(NetworkTest, ASessionStartedAgainCarriesOutNoCloseConnectOrSendOfItsLastRun) {
  // Shutdown leaves none of its run's requests behind: a connect under way
  // towards a listener whose queue is full, a queued send waiting behind it,
  // or the close that a send on another thread asks for when it fails (its
  // peer reset the connection) while Shutdown waits for it to let go of its
  // record. The session is then started again and opens the same key: the
  // new run hears nothing of the old requests, and the old peer gets no
  // connection from it. A new connect on another key shows that the new
  // run's thread has gone past anything left.
  constexpr double kInTimeMs = 10000;
  constexpr int32_t kKey = 10;
  constexpr int32_t kOtherKey = 11;
  enum class Left { kConnect, kQueuedSend, kFailedSendsClose };
  const struct {
    const char* name;
    Left left;
  } cases[] = {
      {"a connect under way", Left::kConnect},
      {"a queued send waiting for its connect", Left::kQueuedSend},
      {"the close of a send that failed while Shutdown waited for it", Left::kFailedSendsClose},
  };
  const auto payload = Pattern(21, 5);  // a 29-byte frame
  Kel_Session* s = nullptr;
  // A few more of the network thread's cycles, its events dispatched.
  const auto passCycles = [&s] {
    const uint64_t from = s->GetNetworkCycleCount();
    return PumpUntil(s, [&] { return s->GetNetworkCycleCount() > from + 3; });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollectorFor(0).Clear();
    CollectorFor(1).Clear();
    s = Create(&Handler<0>);
    ASSERT_NE(s, nullptr);
    RawSocket oldPeer(PAL::kSocketStream);
    std::vector<std::unique_ptr<RawSocket>> queued;
    Kel_Address at;
    if (c.left == Left::kFailedSendsClose) {
      // Another thread's send holds the key's record while Shutdown begins:
      // it is held up on the record's send mutex, which the test holds, and
      // so is a send on a second key whose close a third thread waits for.
      // That close is let go once Shutdown has ended every close waited for
      // and waits for the records; the peer then resets the connection and
      // the first send goes on, fails, and asks for its close.
      ASSERT_TRUE(oldPeer.Listen(4, at));
      Kel_Socket* stream = s->OpenSocket(kKey, SOCKET_STREAM, Kel_Address(), 0, 0);
      Kel_Socket* other = s->OpenSocket(kOtherKey, SOCKET_DATAGRAM, Loopback(0), 0, 0);
      ASSERT_TRUE(stream && other);
      ASSERT_TRUE(s->Connect(kKey, at));
      Kel_Address from;
      const PAL::SocketHandle accepted = PAL::SocketAccept(oldPeer.Handle(), from.address);
      ASSERT_NE(accepted, PAL::kNoSocket);
      ASSERT_TRUE(PAL::ThreadManager::Lock(stream->sendMutex));
      ASSERT_TRUE(PAL::ThreadManager::Lock(other->sendMutex));
      std::atomic<bool> sent{true}, closeReturned{false};
      bool shutDown = false;
      std::thread sender([&] { sent = s->Send(kKey, 1, payload.data(), 21, at); });
      std::thread otherSender([&] { s->Send(kOtherKey, 1, payload.data(), 21, at); });
      EXPECT_TRUE(PumpUntil(nullptr, [&] { return stream->useCount.load() > 0 && other->useCount.load() > 0; }));
      std::thread closer([&] {
        s->CloseSocket(kOtherKey, true);
        closeReturned = true;
      });
      EXPECT_TRUE(PumpUntil(nullptr, [&] { return s->GetRequestCount() == 1; }))
          << "the close did not wait for the record";
      std::thread shutter([&] { shutDown = s->Shutdown(); });
      EXPECT_TRUE(PumpUntil(nullptr, [&] { return closeReturned.load(); }, kInTimeMs));
      CloseWithReset(accepted);
      PAL::PollEntry reset;
      reset.handle = stream->handle;
      reset.wantRead = true;
      EXPECT_EQ(PAL::SocketPoll(&reset, 1, static_cast<int32_t>(kInTimeMs)), 1) << "the reset did not arrive";
      PAL::ThreadManager::Unlock(stream->sendMutex);
      sender.join();
      PAL::ThreadManager::Unlock(other->sendMutex);
      for (std::thread* t : {&otherSender, &closer, &shutter}) t->join();
      EXPECT_FALSE(sent.load()) << "the send on a reset connection did not fail";
      EXPECT_TRUE(shutDown);
    } else {
      if (!FillAcceptQueue(oldPeer, at, queued)) GTEST_SKIP() << "no listener's queue fills up here";
      const bool queuedSend = c.left == Left::kQueuedSend;
      ASSERT_NE(s->OpenSocket(kKey, SOCKET_STREAM, Kel_Address(), STATE_WATCHED | (queuedSend ? STATE_QUEUED_SEND : 0),
                              OPT_NONBLOCKING),
                nullptr);
      ASSERT_TRUE(s->Connect(kKey, at));
      if (queuedSend) {
        ASSERT_TRUE(s->Send(kKey, 1, payload.data(), 21, at));
      }
      // The thread has started the connect, and the send waits for it.
      ASSERT_TRUE(passCycles());
      ASSERT_EQ(CollectorFor(0).Count(ConnectResult), 0u) << "the full listener took the connect";
      ASSERT_TRUE(s->Shutdown());
      // The old peer makes room: what its queue holds is taken and closed.
      queued.clear();
      TakeConnections(oldPeer);
    }
    EXPECT_EQ(s->GetRequestCount(), 0u) << "Shutdown left requests of its run";

    // The next run opens the same key, and connects another to a second
    // listener: by its ConnectResult the thread has gone past what was left.
    ASSERT_TRUE(s->Init("again", "", false, &Handler<1>, 0, false, 0, 0, 1));
    ASSERT_NE(s->OpenSocket(kKey, SOCKET_STREAM, Kel_Address(), STATE_WATCHED | STATE_QUEUED_SEND, OPT_NONBLOCKING),
              nullptr);
    RawSocket otherPeer(PAL::kSocketStream);
    Kel_Address otherAt;
    ASSERT_TRUE(otherPeer.Listen(4, otherAt));
    ASSERT_NE(s->OpenSocket(kOtherKey, SOCKET_STREAM, Kel_Address(), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
    ASSERT_TRUE(s->Connect(kOtherKey, otherAt));
    ASSERT_TRUE(PumpUntil(s, [] {
      for (const Seen& e : CollectorFor(1).OfKind(ConnectResult))
        if (e.key == kOtherKey) return true;
      return false;
    }));
    EXPECT_TRUE(passCycles());
    for (const Seen& e : CollectorFor(1).Snapshot()) {
      const bool own =
          e.kind == SessionCreated || e.kind == SocketOpened || (e.kind == ConnectResult && e.key == kOtherKey);
      EXPECT_TRUE(own) << "the new run saw an event of kind " << e.kind << " on key " << e.key;
    }
    // Nothing reached the old peer from the new run's socket (bound by
    // the system only when it connects).
    Kel_Address mine;
    ASSERT_TRUE(s->GetLocalAddress(kKey, mine));
    for (const Kel_Address& from : TakeConnections(oldPeer))
      EXPECT_FALSE(from.IsSameEndpoint(mine)) << "the new run's socket connected to the old peer";
    const auto oldSeen = CollectorFor(0).Snapshot();
    ASSERT_FALSE(oldSeen.empty());
    EXPECT_EQ(oldSeen.back().kind, SessionShutDown) << "the old run's handler saw the new run";
    EXPECT_TRUE(manager.DestroySession(s));
  }
}

// ---- Discovery ----

TEST_F(NetworkTest, BroadcastReachesEveryLoopbackListenerAtItsIntervalAndStopsWithTheSession) {
  const int32_t port = ZvNet::FreeUdpPort();
  Kel_Session* l1 = Create(&Handler<1>);
  Kel_Session* l2 = Create(&Handler<2>);
  ASSERT_TRUE(l1 && l2);
  ASSERT_TRUE(l1->ListenForSessions(port));
  ASSERT_TRUE(l2->ListenForSessions(port));  // reuse address: both hear it
  Kel_Session* host = Create(&Handler<0>);
  ASSERT_NE(host, nullptr);
  const double start = Core::GetTime();
  ASSERT_TRUE(host->StartBroadcast(port, 3, 250, 0, "hello", 6, 0));
  EXPECT_FALSE(host->StartBroadcast(port, 3, 250, 0, "other", 6, 0));
  std::vector<double> arrivals;
  ASSERT_TRUE(PumpUntil(l1, [&] {
    l2->DispatchEvents(1, 0);
    while (arrivals.size() < CollectorFor(1).Count(DataReceived)) arrivals.push_back(Core::GetTime() - start);
    return arrivals.size() >= 3;
  }));
  // The first leaves at once, then one every 250 ms: the wait for the first
  // is shorter than one interval as measured on the same (maybe loaded)
  // machine, and intervals are never shorter than asked.
  EXPECT_GT(arrivals[2] - arrivals[0], 350.0);
  EXPECT_LT(arrivals[0], (arrivals[2] - arrivals[0]) / 2);
  EXPECT_GE(CollectorFor(2).Count(DataReceived), 1u);
  const Seen first = CollectorFor(1).OfKind(DataReceived)[0];
  EXPECT_EQ(first.key, KEY_DISCOVERY);
  EXPECT_EQ(first.type, 0);
  EXPECT_EQ(std::string(first.payload.begin(), first.payload.end()), std::string("hello", 6));
  // New data, longer then shorter; the type stays.
  ASSERT_TRUE(host->UpdateBroadcastData("a longer text", 14));
  ASSERT_TRUE(PumpUntil(l1, [] {
    const auto d = CollectorFor(1).OfKind(DataReceived);
    return d.back().payload.size() == 14;
  }));
  ASSERT_TRUE(host->UpdateBroadcastData("ab", 3));
  ASSERT_TRUE(PumpUntil(l1, [] {
    const auto d = CollectorFor(1).OfKind(DataReceived);
    return d.back().payload.size() == 3 && d.back().type == 0;
  }));
  ASSERT_TRUE(manager.DestroySession(host));
  // What the broadcast sent before it stopped lies in the listener's socket
  // ahead of a marker broadcast after it: once the marker is heard, nothing
  // more of the session's can come, however slowly the listener reads.
  RawSocket marker(PAL::kSocketDatagram);
  ASSERT_TRUE(PAL::SocketSetOption(marker.Handle(), PAL::SocketOption::kBroadcast, 1));
  Kel_Address everyone;
  MakeAddress("127.255.255.255", port, everyone);
  const std::vector<uint8_t> end = Frame(0, {'e', 'n', 'd', 0});
  ASSERT_EQ(PAL::SocketSendTo(marker.Handle(), end.data(), static_cast<int32_t>(end.size()), everyone.address),
            static_cast<int32_t>(end.size()));
  ASSERT_TRUE(PumpUntil(l1, [] { return CollectorFor(1).OfKind(DataReceived).back().payload.size() == 4; }));
  const size_t heard = CollectorFor(1).Count(DataReceived);
  PumpUntil(l1, [] { return false; }, 400);
  EXPECT_EQ(CollectorFor(1).Count(DataReceived), heard);
  Kel_Session* idle = Create(&Handler<3>);
  EXPECT_FALSE(idle->UpdateBroadcastData("x", 1));
}

// ---- Hostile and stalled peers ----

TEST_F(NetworkTest, APeerThatStopsReadingIsClosedAndDoesNotStallTheOthers) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  RawSocket stalled(PAL::kSocketStream);  // never reads
  ASSERT_TRUE(stalled.Connect(address));
  Kel_Session* reader = CreateClient(address, &Handler<1>, 1);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 2; }));
  const auto accepted = CollectorFor(0).OfKind(ConnectionAccepted);
  Kel_Address readerLocal;
  reader->GetLocalAddress(3, readerLocal);
  const Kel_Address stalledPeer = accepted[0].endpoint.IsSameEndpoint(readerLocal) ? accepted[1].endpoint : accepted[0].endpoint;
  for (const Seen& a : accepted) host->AdmitAcceptedConnection(KEY_LISTENER, a.endpoint);

  const auto big = Pattern(512 * 1024, 5);
  int sentToReader = 0;
  bool stalledRefused = false;
  const double start = Core::GetTime();
  for (int i = 0; i < 64 && !stalledRefused; ++i) {
    stalledRefused = !host->Send(KEY_LISTENER, 1, big.data(), static_cast<int32_t>(big.size()), stalledPeer);
    if (host->Send(KEY_LISTENER, 2, "tick", 4, readerLocal)) ++sentToReader;
    reader->DispatchEvents(1, 0);
  }
  EXPECT_LT(Core::GetTime() - start, 3000.0);  // no send ever blocked
  EXPECT_TRUE(stalledRefused);
  ASSERT_TRUE(PumpBoth(host, reader, [&] {
    return CollectorFor(1).Count(DataReceived) == static_cast<size_t>(sentToReader) && CollectorFor(0).Count(AcceptedClosed) == 1;
  }));
  EXPECT_TRUE(CollectorFor(0).OfKind(AcceptedClosed)[0].endpoint.IsSameEndpoint(stalledPeer));
  EXPECT_TRUE(host->Send(KEY_LISTENER, 3, "still", 5, readerLocal));
}

TEST_F(NetworkTest, BadFrameLengthsCloseOnlyTheirOwnConnection) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  Kel_Session* honest = CreateClient(address, &Handler<1>, 1);
  ASSERT_NE(honest, nullptr);
  for (int32_t bad : {0, 4, 7, -1, kMaxFrameLength + 1, 0x7FFFFFFF}) {
    RawSocket hostile(PAL::kSocketStream);
    ASSERT_TRUE(hostile.Connect(address));
    std::vector<uint8_t> header(8);
    WriteFrameInt(header.data(), 1);
    WriteFrameInt(header.data() + 4, bad);
    ASSERT_TRUE(hostile.SendAll(header));
    std::vector<uint8_t> ignored;
    EXPECT_FALSE(hostile.ReadExactly(ignored, 1, 3000)) << bad;  // closed by the host
  }
  ASSERT_TRUE(honest->Send(3, 42, "ok", 2, address));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(DataReceived) == 1; }));
  EXPECT_EQ(CollectorFor(0).OfKind(DataReceived)[0].type, 42);
}

TEST_F(NetworkTest, ShortEmptyAndMislabelledDatagramsAreIgnoredOnEveryKey) {
  Kel_Session* s = Create(&Handler<0>);
  ASSERT_NE(s, nullptr);
  const int32_t port = ZvNet::FreeUdpPort();
  ASSERT_TRUE(s->ListenForSessions(port));
  ASSERT_NE(s->OpenSocket(4, SOCKET_DATAGRAM, Loopback(0), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
  ASSERT_NE(s->OpenSocket(5, SOCKET_DATAGRAM, Loopback(0), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
  Kel_Address k4, k5;
  s->GetLocalAddress(4, k4);
  s->GetLocalAddress(5, k5);
  const Kel_Address k1 = Loopback(port);
  // Key 5 also gets a port-unreachable report: it sends to a dead port.
  RawSocket dead(PAL::kSocketDatagram);
  PAL::SocketBind(dead.Handle(), Loopback(0).address);
  PAL::SocketAddress deadAddress;
  PAL::SocketGetLocalAddress(dead.Handle(), deadAddress);
  dead.Close();
  Kel_Address deadPeer;
  deadPeer.address = deadAddress;
  s->Send(5, 1, "x", 1, deadPeer);

  RawSocket hostile(PAL::kSocketDatagram);
  auto good = Frame(6, Pattern(4, 6));
  auto lying = good;
  WriteFrameInt(lying.data() + 4, 100);  // claims more than arrived
  auto longer = good;
  longer.push_back(0);  // more than its field says
  for (const Kel_Address* to : std::vector<const Kel_Address*>{&k1, &k4, &k5}) {
    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3}, lying, longer}) {
      PAL::SocketSendTo(hostile.Handle(), bytes.data(), static_cast<int32_t>(bytes.size()), to->address);
    }
    PAL::SocketSendTo(hostile.Handle(), good.data(), static_cast<int32_t>(good.size()), to->address);
  }
  ASSERT_TRUE(PumpUntil(s, [] { return CollectorFor(0).Count(DataReceived) == 3; }));
  PumpUntil(s, [] { return false; }, 30);
  EXPECT_EQ(CollectorFor(0).Count(DataReceived), 3u);
  EXPECT_EQ(CollectorFor(0).Count(SocketClosed), 0u);
  for (const Seen& d : CollectorFor(0).OfKind(DataReceived)) EXPECT_EQ(d.payload, Pattern(4, 6));
}

// A raw connection from a loopback address, connected before it returns.
std::unique_ptr<RawSocket> ConnectFrom(const char* ip, const Kel_Address& to) {
  auto s = std::make_unique<RawSocket>(PAL::kSocketStream);
  if (!s->BindTo(ip) || !s->Connect(to)) return nullptr;
  return s;
}

TEST_F(NetworkTest, AFloodOfConnectionsThatNeverJoinStaysBoundedAndTimesOut) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  // None leaves by time while the bound is watched: on a loaded machine the
  // host may take a while to accept the whole flood.
  host->SetPendingConnectionTimeout(60000);
  // From ten addresses, so that the bound of all of them is reached and not
  // only that of one address.
  const auto floodFrom = [&](std::vector<std::unique_ptr<RawSocket>>& flood, int count) {
    for (int i = 0; i < count; ++i) {
      flood.push_back(std::make_unique<RawSocket>(PAL::kSocketStream));
      flood.back()->BindTo(("127.0.0." + std::to_string(2 + i % 10)).c_str());
      PAL::SocketSetNonBlocking(flood.back()->Handle(), true);
      PAL::SocketConnect(flood.back()->Handle(), address.address);
    }
  };
  std::vector<std::unique_ptr<RawSocket>> flood;
  floodFrom(flood, 100);
  // The whole bound fills, and never more, while the rest of the flood is
  // taken in and turned over.
  int32_t most = 0;
  const auto watch = [&] {
    most = std::max(most, host->GetAcceptedConnectionCount());
    return most >= kMaxPendingConnections;
  };
  EXPECT_TRUE(PumpUntil(host, watch));
  PumpUntil(host, [&] {
    watch();
    return false;
  }, 100);
  EXPECT_EQ(most, kMaxPendingConnections);
  // Every pending one goes after the time-out...
  host->SetPendingConnectionTimeout(200);
  ASSERT_TRUE(PumpUntil(host, [&] { return host->GetAcceptedConnectionCount() == 0; }));
  flood.clear();
  // ...while an admitted one stays through the next flood.
  Kel_Session* member = CreateClient(address, &Handler<1>, 1);
  ASSERT_NE(member, nullptr);
  Kel_Address memberLocal;
  member->GetLocalAddress(3, memberLocal);
  ASSERT_TRUE(PumpUntil(host, [&] { return host->AdmitAcceptedConnection(KEY_LISTENER, memberLocal); }));
  floodFrom(flood, 40);
  ASSERT_TRUE(PumpUntil(host, [&] { return host->GetAcceptedConnectionCount() > 1; }));
  ASSERT_TRUE(PumpUntil(host, [&] { return host->GetAcceptedConnectionCount() == 1; }));
  ASSERT_TRUE(member->Send(3, 5, "hi", 2, address));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(DataReceived) == 1; }));
}

// The largest a TCP buffer of this system grows to, for receiving (rmem) or
// sending (wmem).
int64_t TcpBufferMax(const char* which) {
  std::ifstream in(std::string("/proc/sys/net/ipv4/tcp_") + which);
  int64_t least = 0, normal = 0, most = 0;
  if (!(in >> least >> normal >> most)) return 64 << 20;
  return most;
}

// A host that answers join requests as a game on a password does: the
// request holds the password text. One without its terminator cannot be
// read and ends its connection; a wrong password is refused, and the
// connection closed once the refusal has gone; the right one is admitted
// and welcomed.
constexpr int32_t kJoinType = 70;
constexpr int32_t kWelcomeType = 71;
constexpr int32_t kRefusalType = 73;
constexpr int32_t kJunkType = 9;
const std::vector<uint8_t> kPassword = {'s', 'e', 's', 'a', 'm', 'e', 0};
const std::vector<uint8_t> kWrongPassword = {'o', 'p', 'e', 'n', 0};
// The refusal: its payload size (a large one, in frames of the largest
// size, outlasts a peer that does not read), when it was made, and how many
// of its sends were refused.
int32_t g_refusalBytes = 0;
double g_refusedAt = 0.0;
int32_t g_refusalSendsFailed = 0;
constexpr int32_t kLargestPayload = kMaxFrameLength - kFrameHeaderSize;
bool AdmittingHandler(Kel_Event* e) {
  CollectorFor(0).Add(*e);
  if (e->kind != DataReceived || e->key != KEY_LISTENER || e->packetType != kJoinType) return true;
  Kel_Session* s = e->session;
  const uint8_t* begin = e->payload;
  const uint8_t* end = begin + e->payloadLength;
  if (std::find(begin, end, 0) == end) {
    s->CloseAcceptedConnection(KEY_LISTENER, e->endpoint, false);
  } else if (!std::equal(begin, end, kPassword.begin(), kPassword.end())) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min(g_refusalBytes, kLargestPayload)));
    int32_t left = g_refusalBytes;
    do {
      const int32_t n = std::min(left, kLargestPayload);
      if (!s->Send(KEY_LISTENER, kRefusalType, zeros.data(), n, e->endpoint)) ++g_refusalSendsFailed;
      left -= n;
    } while (left > 0);
    g_refusedAt = Core::GetTime();
    s->CloseAcceptedConnectionAfterSend(KEY_LISTENER, e->endpoint);
  } else if (s->AdmitAcceptedConnection(KEY_LISTENER, e->endpoint)) {
    s->Send(KEY_LISTENER, kWelcomeType, nullptr, 0, e->endpoint);
  }
  return true;
}

// Raw connections to a host from chosen loopback addresses, each opened
// once the host has announced the one before, and what the host's
// collector saw of them.
class Arrivals {
 public:
  Arrivals(Kel_Session* host, const Kel_Address& address) : host_(host), address_(address) {}
  RawSocket* Open(const char* ip) {
    const size_t want = CollectorFor(0).Count(ConnectionAccepted) + 1;
    peers_.push_back(ConnectFrom(ip, address_));
    if (!peers_.back() || !PumpUntil(host_, [&] { return CollectorFor(0).Count(ConnectionAccepted) == want; }))
      return nullptr;
    return peers_.back().get();
  }
  // Asks to join on `r` (or on a new one from `ip`) and waits until the
  // request is handed over.
  bool Ask(RawSocket* r) {
    return r && r->SendAll(Frame(kJoinType, {})) && PumpUntil(host_, [&] { return From(r) == 1; });
  }
  RawSocket* Ask(const char* ip) {
    RawSocket* r = Open(ip);
    return Ask(r) ? r : nullptr;
  }
  bool WaitClosed(size_t count) {
    return PumpUntil(host_, [&] { return CollectorFor(0).Count(AcceptedClosed) == count; });
  }
  // The last connection closed, by address and port, as Named gives one.
  std::string LastClosed() const {
    const auto closed = CollectorFor(0).OfKind(AcceptedClosed);
    return closed.empty() ? std::string() : Named(closed.back().endpoint);
  }
  static std::string Named(const RawSocket* r) { return Named(r->LocalAddress()); }
  // The frames handed over from one of them.
  size_t From(const RawSocket* r) const {
    size_t n = 0;
    const Kel_Address at = r->LocalAddress();
    for (const Seen& d : CollectorFor(0).OfKind(DataReceived)) n += d.endpoint.IsSameEndpoint(at);
    return n;
  }

 private:
  static std::string Named(const Kel_Address& a) {
    Kel_Address named = a;
    named.UpdateText();
    return named.text + ":" + std::to_string(named.GetPort());
  }
  Kel_Session* host_;
  Kel_Address address_;
  std::vector<std::unique_ptr<RawSocket>> peers_;
};

TEST_F(NetworkTest, BeforeJoiningAConnectionSendsOnlyJoinRequestsOneAtATimeAndHoldsNoPlaceByThem) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);  // collects, never answers
  ASSERT_NE(host, nullptr);
  host->SetJoinRequestType(kJoinType);
  host->SetPendingConnectionTimeout(60000);  // only newcomers close them here
  Arrivals arrivals(host, address);
  // One address fills its share; its first connection asks to join.
  std::vector<RawSocket*> two;
  for (int i = 0; i < kMaxPendingPerAddress; ++i) {
    two.push_back(arrivals.Open("127.0.0.2"));
    ASSERT_NE(two.back(), nullptr);
  }
  ASSERT_TRUE(arrivals.Ask(two[0]));
  // Its next connection takes the place of its oldest that does not wait
  // for an answer.
  two.push_back(arrivals.Open("127.0.0.2"));
  ASSERT_NE(two.back(), nullptr);
  ASSERT_TRUE(arrivals.WaitClosed(1));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(two[1]));
  EXPECT_TRUE(two[1]->ClosedByPeer());
  // Anything but a join request before joining ends the connection, and
  // reaches nobody.
  ASSERT_TRUE(two[2]->SendAll(Frame(kJunkType, Pattern(3, 1))));
  ASSERT_TRUE(arrivals.WaitClosed(2));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(two[2]));
  EXPECT_EQ(arrivals.From(two[2]), 0u);
  // Join requests go one at a time: the second, sent with the first, waits
  // for the answer to it...
  const std::vector<uint8_t> once = Frame(kJoinType, {});
  std::vector<uint8_t> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  ASSERT_TRUE(two[3]->SendAll(twice));
  ASSERT_TRUE(PumpUntil(host, [&] { return arrivals.From(two[3]) >= 1; }));
  // The network thread has run a few cycles more, and what it queued
  // meanwhile has been dispatched.
  const uint64_t cycles = host->GetNetworkCycleCount();
  ASSERT_TRUE(PumpUntil(host, [&] {
    return host->GetNetworkCycleCount() >= cycles + 3 && host->GetEventQueue().GetQueuedCount() == 0;
  }));
  EXPECT_EQ(arrivals.From(two[3]), 1u);
  // ...which admits it. Admitted, it no longer counts: its address takes two
  // more before a newcomer takes a place of its own again.
  ASSERT_TRUE(host->AdmitAcceptedConnection(KEY_LISTENER, two[3]->LocalAddress()));
  ASSERT_TRUE(PumpUntil(host, [&] { return arrivals.From(two[3]) == 2; }));
  for (int i = 0; i < 3; ++i) {
    two.push_back(arrivals.Open("127.0.0.2"));
    ASSERT_NE(two.back(), nullptr);
  }
  ASSERT_TRUE(arrivals.WaitClosed(3));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(two[4]));
  // Asking buys no place: once every pending connection of the address
  // waits for an answer, its newcomer takes the place of the oldest all the
  // same.
  for (size_t i = 5; i < two.size(); ++i) ASSERT_TRUE(arrivals.Ask(two[i])) << i;
  ASSERT_NE(arrivals.Open("127.0.0.2"), nullptr);
  ASSERT_TRUE(arrivals.WaitClosed(4));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(two[0]));
}

TEST_F(NetworkTest, APlayersOnlyConnectionIsNotTakenForNewcomersFromAddressesThatHoldMore) {
  // Every hostile connection asks to join and waits for an answer that does
  // not come (a host busy elsewhere); the players' requests are not read yet.
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  host->SetJoinRequestType(kJoinType);
  host->SetPendingConnectionTimeout(60000);
  Arrivals arrivals(host, address);
  RawSocket* player = arrivals.Open("127.0.0.1");
  ASSERT_NE(player, nullptr);
  // Four addresses fill their shares. The last newcomer finds the bound of
  // all reached and takes the oldest of those that hold the most.
  const char* hostileIps[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  std::vector<std::vector<RawSocket*>> hostile(4);
  for (size_t a = 0; a < 4; ++a) {
    for (int i = 0; i < kMaxPendingPerAddress; ++i) {
      hostile[a].push_back(arrivals.Ask(hostileIps[a]));
      ASSERT_NE(hostile[a].back(), nullptr) << hostileIps[a] << " " << i;
    }
  }
  ASSERT_TRUE(arrivals.WaitClosed(1));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(hostile[0][0]));
  // A second player from the first one's address: again the oldest of
  // those that hold the most.
  RawSocket* second = arrivals.Open("127.0.0.1");
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(arrivals.WaitClosed(2));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(hostile[1][0]));
  // A newcomer from an address at its share takes its own oldest; one from
  // a fifth address the oldest of those that hold the most.
  ASSERT_NE(arrivals.Open("127.0.0.5"), nullptr);
  ASSERT_TRUE(arrivals.WaitClosed(3));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(hostile[3][0]));
  ASSERT_NE(arrivals.Open("127.0.0.6"), nullptr);
  ASSERT_TRUE(arrivals.WaitClosed(4));
  EXPECT_EQ(arrivals.LastClosed(), Arrivals::Named(hostile[2][0]));
  // The players' connections stayed through it all, and their requests are
  // read now.
  ASSERT_TRUE(player->SendAll(Frame(kJoinType, {})));
  ASSERT_TRUE(second->SendAll(Frame(kJoinType, {})));
  ASSERT_TRUE(PumpUntil(host, [&] { return arrivals.From(player) == 1 && arrivals.From(second) == 1; }));
  EXPECT_EQ(CollectorFor(0).Count(AcceptedClosed), 4u);
}

// A peer that asks to join with a wrong password, then the right one in
// the same breath: the second request is never read.
bool AskWrongThenRight(RawSocket& peer) {
  std::vector<uint8_t> both = Frame(kJoinType, kWrongPassword);
  const std::vector<uint8_t> right = Frame(kJoinType, kPassword);
  both.insert(both.end(), right.begin(), right.end());
  return peer.SendAll(both);
}

TEST_F(NetworkTest, ARefusalReachesItsPeerWholeBeforeTheCloseOrTheLingerEndsItIfItsPeerDoesNotRead) {
  // The pending time-out is far off, so only the refusal closes the
  // connection. Sent at once or queued for the network thread, the refusal
  // goes whole before the close to a peer that reads. A peer that does not
  // read (its receive window kept small) is sent as much as a connection may
  // hold queued, more than the system's buffers take and never more than
  // the queue's bound: only the linger can close it.
  struct Case {
    const char* name;
    bool queued;
    bool reads;
  };
  const Case cases[] = {
      {"sent at once, read", false, true},
      {"queued, read", true, true},
      {"sent at once, not read", false, false},
      {"queued, not read", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectorFor(0).Clear();
    g_refusalSendsFailed = 0;
    g_refusalBytes = c.reads ? kLargestPayload + 1000 : kMaxOutgoingBytes / kMaxFrameLength * kLargestPayload;
    const size_t frames = static_cast<size_t>((g_refusalBytes + kLargestPayload - 1) / kLargestPayload);
    Kel_Address address;
    Kel_Session* host = CreateHost(address, &AdmittingHandler);
    ASSERT_NE(host, nullptr);
    host->SetJoinRequestType(kJoinType);
    host->SetPendingConnectionTimeout(60000);
    if (c.queued) {
      ASSERT_TRUE(host->SetSocketState(KEY_LISTENER, STATE_WATCHED | STATE_QUEUED_SEND));
    }
    RawSocket peer(PAL::kSocketStream);
    if (!c.reads) {
      ASSERT_TRUE(peer.ShrinkReceiveBuffer());
    }
    ASSERT_TRUE(peer.Connect(address));
    ASSERT_TRUE(AskWrongThenRight(peer));
    std::vector<uint8_t> got;
    bool ended = false;
    ASSERT_TRUE(PumpUntil(host, [&] {
      if (c.reads && !ended) ended = !peer.ReadArrived(got);
      return CollectorFor(0).Count(AcceptedClosed) == 1;
    }));
    const double closedAt = Core::GetTime();
    EXPECT_EQ(CollectorFor(0).Count(DataReceived), 1u);
    EXPECT_EQ(host->GetAcceptedConnectionCount(), 0);
    // Every send of the refusal was taken and, queued, made.
    EXPECT_EQ(g_refusalSendsFailed, 0);
    if (c.queued) {
      const auto results = CollectorFor(0).OfKind(SendResult);
      EXPECT_EQ(results.size(), frames);
      for (const Seen& r : results) EXPECT_FALSE(r.flag);
    }
    if (c.reads) {
      // All of it, then the end.
      for (int i = 0; i < 500 && !ended; ++i) ended = !peer.ReadArrived(got, 10);
      EXPECT_TRUE(ended);
      ASSERT_EQ(got.size(), frames * kFrameHeaderSize + static_cast<size_t>(g_refusalBytes));
      EXPECT_EQ(ReadFrameInt(got.data()), kRefusalType);
      EXPECT_EQ(ReadFrameInt(got.data() + kMaxFrameLength), kRefusalType);
    } else {
      // The linger closed it, not a queue that overflowed.
      EXPECT_GE(closedAt - g_refusedAt, kRefusedLingerMs);
    }
    EXPECT_TRUE(manager.DestroySession(host));
  }
  g_refusalBytes = 0;
}

// A hostile peer on a thread of its own: from `ip` it holds `count`
// connections to the host, each of which sends `greeting` (maybe nothing)
// once connected, and opens a fresh one whenever the host closes one. It
// first opens them one at a time, so that none waits out the system's retry
// of a connect that met a full queue. Bounded in time whatever happens to
// the test.
class ChurningPeer {
 public:
  ChurningPeer(const Kel_Address& host, const char* ip, size_t count, std::vector<uint8_t> greeting)
      : host_(host), ip_(ip), greeting_(std::move(greeting)), peers_(count) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ChurningPeer() {
    stop_ = true;
    thread_.join();
    for (Peer& p : peers_) PAL::SocketClose(p.handle);
  }
  // Every connection has been opened once.
  bool Holding() const { return holding_.load(); }
  int32_t Reopened() const { return reopened_.load(); }

 private:
  struct Peer {
    PAL::SocketHandle handle = PAL::kNoSocket;
    bool connecting = false;
    bool settled = false;  // connected or reopened since it was first opened
  };
  void Open(Peer& p) {
    p.handle = PAL::SocketOpen(PAL::kSocketStream);
    Kel_Address from;
    MakeAddress(ip_, 0, from);
    PAL::SocketBind(p.handle, from.address);
    PAL::SocketSetNonBlocking(p.handle, true);
    p.connecting = PAL::SocketConnect(p.handle, host_.address) != PAL::SocketError::kNone;
    if (!p.connecting) Greet(p);
  }
  void Greet(Peer& p) {
    if (!greeting_.empty()) PAL::SocketSend(p.handle, greeting_.data(), static_cast<int32_t>(greeting_.size()));
  }
  void Run() {
    std::vector<PAL::PollEntry> entries(peers_.size());
    size_t opened = 0;
    const double start = Core::GetTime();
    while (!stop_ && Core::GetTime() - start < 60000) {
      const bool waiting = opened > 0 && !peers_[opened - 1].settled;
      if (opened < peers_.size() && !waiting) Open(peers_[opened++]);
      if (opened == peers_.size() && !waiting) holding_ = true;
      for (size_t i = 0; i < opened; ++i) {
        entries[i] = PAL::PollEntry();
        entries[i].handle = peers_[i].handle;
        entries[i].wantRead = !peers_[i].connecting;
        entries[i].wantWrite = peers_[i].connecting;
      }
      if (PAL::SocketPoll(entries.data(), static_cast<int32_t>(opened), 5) <= 0) continue;
      for (size_t i = 0; i < opened; ++i) {
        Peer& p = peers_[i];
        if (p.connecting && entries[i].writable && !entries[i].failed) {
          p.connecting = false;
          p.settled = true;
          Greet(p);
          continue;
        }
        if (!entries[i].readable && !entries[i].failed) continue;
        uint8_t byte;
        if (!entries[i].failed && PAL::SocketReceive(p.handle, &byte, 1) < 0 &&
            PAL::GetLastSocketError() == PAL::SocketError::kWouldBlock)
          continue;
        PAL::SocketClose(p.handle);
        Open(p);
        p.settled = true;
        ++reopened_;
      }
    }
  }

  const Kel_Address host_;
  const char* ip_;
  const std::vector<uint8_t> greeting_;
  std::vector<Peer> peers_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> holding_{false};
  std::atomic<int32_t> reopened_{0};
  std::thread thread_;
};

// Connects and asks to join at once, as a player does, then waits for the
// welcome while the host's events are dispatched; false when the host
// closes the connection first or the wait passes `deadlineMs`.
bool JoinWithin(Kel_Session* host, const Kel_Address& address, RawSocket& client, double deadlineMs) {
  const double start = Core::GetTime();
  const auto waitFor = [&](bool write) {
    PAL::PollEntry e;
    e.handle = client.Handle();
    e.wantRead = !write;
    e.wantWrite = write;
    while (Core::GetTime() - start < deadlineMs) {
      if (PAL::SocketPoll(&e, 1, 0) > 0) return !e.failed || !write;
      host->DispatchEvents(1, 0);
    }
    return false;
  };
  PAL::SocketSetNonBlocking(client.Handle(), true);
  PAL::SocketConnect(client.Handle(), address.address);
  if (!waitFor(true) || !client.SendAll(Frame(kJoinType, kPassword))) return false;
  std::vector<uint8_t> reply;
  while (reply.size() < 8) {
    if (!waitFor(false)) return false;
    uint8_t bytes[8];
    const int32_t n = PAL::SocketReceive(client.Handle(), bytes, 8 - static_cast<int32_t>(reply.size()));
    if (n == 0 || (n < 0 && PAL::GetLastSocketError() != PAL::SocketError::kWouldBlock)) return false;
    if (n > 0) reply.insert(reply.end(), bytes, bytes + n);
  }
  return ReadFrameInt(reply.data()) == kWelcomeType;
}

TEST_F(NetworkTest, ConnectionsChurnedFromOtherAddressesCannotShutOutJoiningPlayers) {
  // Hostile peers hold connections and reopen each one the host closes:
  // from one address, idle or speaking one frame that is no join request;
  // from five addresses (more than all pending places), each asking to join
  // with a request that cannot be read or with a wrong password.
  struct Case {
    const char* name;
    int addresses;
    size_t each;
    std::vector<uint8_t> greeting;
  };
  const Case cases[] = {
      {"idle", 1, 200, {}},
      {"speaking", 1, 200, Frame(kJunkType, {})},
      {"empty join requests", 5, kMaxPendingPerAddress, Frame(kJoinType, {})},
      {"wrong passwords", 5, kMaxPendingPerAddress, Frame(kJoinType, kWrongPassword)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectorFor(0).Clear();
    Kel_Address address;
    Kel_Session* host = CreateHost(address, &AdmittingHandler);
    ASSERT_NE(host, nullptr);
    host->SetJoinRequestType(kJoinType);
    {
      static const char* const kIps[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
      std::vector<std::unique_ptr<ChurningPeer>> holders;
      for (int a = 0; a < c.addresses; ++a)
        holders.push_back(std::make_unique<ChurningPeer>(address, kIps[a], c.each, c.greeting));
      const auto reopened = [&] {
        int32_t n = 0;
        for (const auto& h : holders) n += h->Reopened();
        return n;
      };
      ASSERT_TRUE(PumpUntil(host, [&] {
        for (const auto& h : holders)
          if (!h->Holding()) return false;
        return reopened() > 0;
      }));

      // Players from another address join, each within two seconds.
      std::vector<std::unique_ptr<RawSocket>> members;
      for (int attempt = 0; attempt < 10; ++attempt) {
        auto client = std::make_unique<RawSocket>(PAL::kSocketStream);
        if (JoinWithin(host, address, *client, 2000)) members.push_back(std::move(client));
      }
      EXPECT_EQ(members.size(), 10u);
      // The churn goes on, the holders' connections closed and reported,
      // never more of them at once than their addresses' shares or the
      // bound of all; the members' stay, neither closed nor sent anything.
      const size_t closedBefore = CollectorFor(0).Count(AcceptedClosed);
      const int32_t reopenedBefore = reopened();
      int32_t most = 0;
      ASSERT_TRUE(PumpUntil(host, [&] {
        most = std::max(most, host->GetAcceptedConnectionCount());
        return CollectorFor(0).Count(AcceptedClosed) > closedBefore + 100 && reopened() > reopenedBefore + 100;
      }));
      EXPECT_LE(most, static_cast<int32_t>(members.size()) +
                          std::min(kMaxPendingConnections, c.addresses * kMaxPendingPerAddress));
      for (const auto& m : members) {
        PAL::PollEntry e;
        e.handle = m->Handle();
        e.wantRead = true;
        EXPECT_EQ(PAL::SocketPoll(&e, 1, 0), 0);
      }
      // Nothing but join requests reached the application.
      for (const Seen& d : CollectorFor(0).OfKind(DataReceived)) EXPECT_EQ(d.type, kJoinType);
    }
    EXPECT_TRUE(manager.DestroySession(host));
  }
}

TEST_F(NetworkTest, ClosesComeInTimeWhateverThePollTimeOut) {
  // The session's poll waits up to a minute, and once a connection is in,
  // nothing here wakes it: only the nearest deadline (a pending time-out, a
  // refusal's linger) can end its wait in time, and a close that the thread
  // or a caller asks for must not wait for the poll either. In time is well
  // within the minute, however loaded the machine.
  constexpr int32_t kMinutePoll = 60000;
  constexpr double kInTimeMs = 10000;
  enum class Kind { kPendingTimeOut, kRefusalRead, kRefusalNotRead, kMemberNotReading, kOpenFails };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {
      {"a pending time-out shortened meanwhile", Kind::kPendingTimeOut},
      {"a refusal that is read", Kind::kRefusalRead},
      {"a refusal that is not read", Kind::kRefusalNotRead},
      {"a member sent more than it reads", Kind::kMemberNotReading},
      {"a socket that fails to open", Kind::kOpenFails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectorFor(0).Clear();
    g_refusalSendsFailed = 0;
    g_refusalBytes = c.kind == Kind::kRefusalNotRead ? kMaxOutgoingBytes / kMaxFrameLength * kLargestPayload : 0;
    Kel_Session* host = manager.CreateSession("t", "", false, &AdmittingHandler, 0, false, 0, 0, kMinutePoll);
    ASSERT_TRUE(host && host->StartHosting(Loopback(0), 8));
    Kel_Address address;
    host->GetLocalAddress(KEY_LISTENER, address);
    host->SetJoinRequestType(kJoinType);
    host->SetPendingConnectionTimeout(60000);
    RawSocket peer(PAL::kSocketStream);
    if (c.kind == Kind::kRefusalNotRead) {
      ASSERT_TRUE(peer.ShrinkReceiveBuffer());
    }
    if (c.kind == Kind::kMemberNotReading) {
      ASSERT_TRUE(JoinWithin(host, address, peer, 2000));
      // Each send finds the thread waiting in its poll, the last one too,
      // which its queue cannot take: that one asks for the close.
      const auto big = Pattern(static_cast<size_t>(kLargestPayload), 5);
      bool refused = false;
      for (int i = 0; i < 64 && !refused; ++i) {
        ASSERT_TRUE(Settles(host));
        refused = !host->Send(KEY_LISTENER, 1, big.data(), kLargestPayload, Loopback(peer.LocalPort()));
      }
      ASSERT_TRUE(refused);
    } else if (c.kind == Kind::kOpenFails) {
      // Its bind fails: the half-made record goes through the thread.
      ASSERT_TRUE(PAL::SocketBind(peer.Handle(), Loopback(0).address));
      Kel_Address taken;
      PAL::SocketGetLocalAddress(peer.Handle(), taken.address);
      ASSERT_TRUE(Settles(host));
      EXPECT_EQ(host->OpenSocket(8, SOCKET_STREAM, taken, 0, 0), nullptr);
    } else {
      ASSERT_TRUE(peer.Connect(address));
      if (c.kind == Kind::kPendingTimeOut) {
        ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 1; }));
        // Shortened while the thread waits for the old deadline.
        host->SetPendingConnectionTimeout(300);
      } else {
        ASSERT_TRUE(AskWrongThenRight(peer));
      }
    }
    const int32_t closedKind = c.kind == Kind::kOpenFails ? SocketClosed : AcceptedClosed;
    ASSERT_TRUE(PumpUntil(host, [&] { return CollectorFor(0).Count(closedKind) == 1; }, kInTimeMs));
    if (c.kind == Kind::kRefusalRead) {
      std::vector<uint8_t> refusal;
      ASSERT_TRUE(peer.ReadExactly(refusal, kFrameHeaderSize));
      EXPECT_EQ(ReadFrameInt(refusal.data()), kRefusalType);
      EXPECT_TRUE(peer.ClosedByPeer());
    } else if (c.kind == Kind::kRefusalNotRead) {
      EXPECT_EQ(g_refusalSendsFailed, 0);
      EXPECT_GE(Core::GetTime() - g_refusedAt, kRefusedLingerMs);
    }
    EXPECT_TRUE(manager.DestroySession(host));
  }
  g_refusalBytes = 0;
}

TEST_F(NetworkTest, ABlockingReceiveOrConnectGivesUpOnACloseOfItsKeyOrTheShutDownAndTheCloseFollows) {
  // A blocking synchronous receive whose peer stays silent, or a blocking
  // connect to a listener whose queue is full, holds its record, and a
  // close waits for it to let go. A close of its key or the session's
  // shut-down, asked for from another thread, must end it with false, and
  // the close must then be carried out: neither waits for the peer, nor for
  // the system's connect time-out, nor for the session's minute-long poll,
  // in which its thread waits when the close comes. In time is well within
  // the minute, however loaded the machine. A call that does not give up is
  // ended after that by its peer (a frame, or a listener that is gone by
  // the connect's next retry), so that the failure does not hang the test.
  constexpr int32_t kMinutePoll = 60000;
  constexpr double kInTimeMs = 10000;
  constexpr int32_t kKey = 10;
  enum class Form { kStream, kDatagram, kConnect };
  enum class End { kClose, kCloseAndWait, kShutdown };
  struct Case {
    const char* name;
    Form form;
    End end;
  };
  const Case cases[] = {
      {"a stream closed", Form::kStream, End::kClose},
      {"a stream closed by a caller who waits for the close", Form::kStream, End::kCloseAndWait},
      {"a stream whose session shuts down", Form::kStream, End::kShutdown},
      {"a datagram socket closed", Form::kDatagram, End::kClose},
      {"a datagram socket whose session shuts down", Form::kDatagram, End::kShutdown},
      {"a connect closed", Form::kConnect, End::kClose},
      {"a connect closed by a caller who waits for the close", Form::kConnect, End::kCloseAndWait},
      {"a connect whose session shuts down", Form::kConnect, End::kShutdown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectorFor(0).Clear();
    Kel_Session* s = manager.CreateSession("t", "", false, &Handler<0>, 0, false, 0, 0, kMinutePoll);
    ASSERT_NE(s, nullptr);
    // The silent peer: the far end of the stream, a datagram socket, or a
    // listener that takes no more connections.
    RawSocket listener(PAL::kSocketStream);
    RawSocket peer(PAL::kSocketDatagram);
    std::vector<std::unique_ptr<RawSocket>> queued;
    PAL::SocketHandle accepted = PAL::kNoSocket;
    Kel_Address at, from;
    if (c.form == Form::kConnect) {
      if (!FillAcceptQueue(listener, at, queued)) GTEST_SKIP() << "no listener's queue fills up here";
      ASSERT_NE(s->OpenSocket(kKey, SOCKET_STREAM, Kel_Address(), 0, 0), nullptr);
    } else if (c.form == Form::kStream) {
      ASSERT_TRUE(listener.Listen(4, at));
      ASSERT_NE(s->OpenSocket(kKey, SOCKET_STREAM, Kel_Address(), 0, 0), nullptr);
      ASSERT_TRUE(s->Connect(kKey, at));
      accepted = PAL::SocketAccept(listener.Handle(), from.address);
      ASSERT_NE(accepted, PAL::kNoSocket);
    } else {
      ASSERT_NE(s->OpenSocket(kKey, SOCKET_DATAGRAM, Loopback(0), 0, 0), nullptr);
      ASSERT_TRUE(s->GetLocalAddress(kKey, at));
    }
    const auto speak = [&] {
      const auto frame = Frame(1, Pattern(4, 1));
      if (c.form == Form::kConnect) {
        listener.Close();  // the connect's next retry is refused
      } else if (c.form == Form::kStream) {
        PAL::SocketSend(accepted, frame.data(), static_cast<int32_t>(frame.size()));
      } else {
        PAL::SocketSendTo(peer.Handle(), frame.data(), static_cast<int32_t>(frame.size()), at.address);
      }
    };

    std::atomic<bool> receiving{false}, returned{false}, ended{false};
    bool received = true;
    std::thread receiver([&] {
      Kel_Event_List list;
      receiving = true;
      received = c.form == Form::kConnect ? s->Connect(kKey, at) : s->Receive(kKey, list, -1);
      Kel_Session::FreeEventList(list);
      returned = true;
    });
    // The call has had time to wait, and the thread waits in its poll.
    EXPECT_TRUE(PumpUntil(nullptr, [&] { return receiving.load(); }));
    EXPECT_TRUE(Settles(s));
    std::thread ender([&] {
      switch (c.end) {
        case End::kClose: EXPECT_TRUE(s->CloseSocket(kKey, false)); break;
        case End::kCloseAndWait: EXPECT_TRUE(s->CloseSocket(kKey, true)); break;
        case End::kShutdown: EXPECT_TRUE(s->Shutdown()); break;
      }
      ended = true;
    });
    const bool gaveUp = PumpUntil(nullptr, [&] { return returned.load() && ended.load(); }, kInTimeMs);
    EXPECT_TRUE(gaveUp) << "the call " << (returned ? "returned" : "still waits") << "; the "
                        << (c.end == End::kShutdown ? "shut-down " : "close ") << (ended ? "returned" : "still waits");
    if (!gaveUp) speak();
    receiver.join();
    ender.join();
    EXPECT_FALSE(received);
    // Carried out, and reported: a shut-down has handed its events over.
    const auto closed = [&] {
      for (const Seen& e : CollectorFor(0).OfKind(SocketClosed))
        if (e.key == kKey) return true;
      return false;
    };
    EXPECT_TRUE(PumpUntil(c.end == End::kShutdown ? nullptr : s, closed, kInTimeMs));
    if (accepted != PAL::kNoSocket) PAL::SocketClose(accepted);
    if (c.end != End::kShutdown) {
      EXPECT_TRUE(manager.DestroySession(s));
    }
  }
}

TEST_F(NetworkTest, ASecondBlockingConnectOnAKeyWhoseConnectIsUnderWayFailsAtOnce) {
  // Two blocking connects on one key, from two threads, towards a listener
  // whose queue is full. As the system's connect does, the one that comes
  // second fails at once; the other waits until the listener, gone by its
  // next retry, refuses it, and reports that refusal as its own failure:
  // it is no other call's success, and the key is left unconnected. On a
  // failure both calls are ended by a close of the key.
  constexpr double kInTimeMs = 10000;
  constexpr int32_t kKey = 10;
  RawSocket listener(PAL::kSocketStream);
  std::vector<std::unique_ptr<RawSocket>> queued;
  Kel_Address at;
  if (!FillAcceptQueue(listener, at, queued)) GTEST_SKIP() << "no listener's queue fills up here";
  Kel_Session* s = Create(&Handler<0>);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->OpenSocket(kKey, SOCKET_STREAM, Kel_Address(), 0, 0), nullptr);
  std::atomic<int> returned{0};
  std::atomic<bool> connected[2] = {{true}, {true}};
  std::thread callers[2];
  for (int i = 0; i < 2; ++i)
    callers[i] = std::thread([&, i] {
      connected[i] = s->Connect(kKey, at);
      ++returned;
    });
  EXPECT_TRUE(PumpUntil(nullptr, [&] { return returned.load() > 0; }, kInTimeMs)) << "both connects still wait";
  EXPECT_EQ(returned.load(), 1) << "the first connect did not wait";
  listener.Close();  // the waiting connect's next retry is refused
  const bool refused = PumpUntil(nullptr, [&] { return returned.load() == 2; }, kInTimeMs);
  EXPECT_TRUE(refused) << "the refused connect still waits";
  if (!refused) s->CloseSocket(kKey, false);
  for (std::thread& t : callers) t.join();
  EXPECT_FALSE(connected[0].load());
  EXPECT_FALSE(connected[1].load());
  Kel_Address remote;
  if (refused) {
    ASSERT_TRUE(s->GetRemoteAddress(kKey, remote));
    EXPECT_FALSE(remote.IsSameEndpoint(at)) << "a refused key was marked connected";
  }
  EXPECT_TRUE(manager.DestroySession(s));
}

// Sends numbered frames of `frameSize` bytes on its own thread as fast as
// the connection takes them: {type, length, int32 number, zeros}, numbered
// from 0. Bounded in time whatever happens to the test.
class Flooder {
 public:
  Flooder(PAL::SocketHandle handle, int32_t type, int32_t frameSize)
      : handle_(handle), type_(type), frameSize_(frameSize) {
    PAL::SocketSetNonBlocking(handle_, true);
    thread_ = std::thread([this] { Run(); });
  }
  ~Flooder() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Frames handed over whole.
  int32_t Sent() const { return sent_.load(); }
  // When the connection last took a byte.
  double LastProgress() const { return lastProgress_.load(); }

 private:
  void Run() {
    constexpr int32_t kBatch = 1024;
    std::vector<uint8_t> batch(static_cast<size_t>(kBatch) * static_cast<size_t>(frameSize_), 0);
    int32_t next = 0;  // number of the batch's first frame
    size_t at = batch.size();
    const double start = Core::GetTime();
    lastProgress_ = start;
    while (!stop_ && Core::GetTime() - start < 30000) {
      if (at == batch.size()) {
        for (int32_t i = 0; i < kBatch; ++i) {
          uint8_t* f = batch.data() + static_cast<size_t>(i) * static_cast<size_t>(frameSize_);
          WriteFrameInt(f, type_);
          WriteFrameInt(f + 4, frameSize_);
          WriteFrameInt(f + 8, next + i);
        }
        at = 0;
      }
      const int32_t n = PAL::SocketSend(handle_, batch.data() + at, static_cast<int32_t>(batch.size() - at));
      if (n > 0) {
        at += static_cast<size_t>(n);
        sent_ = next + static_cast<int32_t>(at / static_cast<size_t>(frameSize_));
        if (at == batch.size()) next += kBatch;
        lastProgress_ = Core::GetTime();
      } else if (n < 0 && PAL::GetLastSocketError() == PAL::SocketError::kWouldBlock) {
        PAL::PollEntry e;
        e.handle = handle_;
        e.wantWrite = true;
        PAL::SocketPoll(&e, 1, 5);
      } else {
        break;
      }
    }
  }

  PAL::SocketHandle handle_;
  int32_t type_;
  int32_t frameSize_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int32_t> sent_{0};
  std::atomic<double> lastProgress_{0.0};
};

// What the flood tests' host saw of the numbered frames, by sender port:
// how many of the flooder's arrived and whether in order, and every number
// of the paced sender's.
constexpr int32_t kNumberedType = 72;
struct NumberedLog {
  uint16_t flooder = 0;
  uint16_t paced = 0;
  int32_t flooded = 0;
  bool inOrder = true;
  std::vector<int32_t> pacedSeen;
};
NumberedLog g_numbered;
void NoteNumbered(const Kel_Event& e) {
  const int32_t number = ReadFrameInt(e.payload);
  const uint16_t port = e.endpoint.GetPort();
  if (port == g_numbered.flooder) {
    g_numbered.inOrder = g_numbered.inOrder && number == g_numbered.flooded;
    ++g_numbered.flooded;
  } else if (port == g_numbered.paced) {
    g_numbered.pacedSeen.push_back(number);
  }
}
bool FloodHostHandler(Kel_Event* e) {
  if (e->kind == DataReceived && e->packetType == kNumberedType && e->payloadLength >= 4) {
    NoteNumbered(*e);
    return true;
  }
  return AdmittingHandler(e);
}

TEST_F(NetworkTest, AFloodingMemberSlowsOnlyItselfWhileOthersTalkAndJoin) {
  g_numbered = NumberedLog();
  Kel_Address address;
  Kel_Session* host = CreateHost(address, &FloodHostHandler);
  ASSERT_NE(host, nullptr);
  host->SetJoinRequestType(kJoinType);
  RawSocket flooding(PAL::kSocketStream), paced(PAL::kSocketStream);
  ASSERT_TRUE(JoinWithin(host, address, flooding, 2000));
  ASSERT_TRUE(JoinWithin(host, address, paced, 2000));
  g_numbered.flooder = flooding.LocalPort();
  g_numbered.paced = paced.LocalPort();

  Flooder flooder(flooding.Handle(), kNumberedType, 64);
  ASSERT_TRUE(PumpUntil(host, [&] { return g_numbered.flooded > 4 * kMaxQueuedEventsPerSource; }));
  // The other member's texts, one after the other as each arrives: all of
  // them, in order.
  for (int32_t i = 0; i < 200; ++i) {
    std::vector<uint8_t> number(8, 0);
    WriteFrameInt(number.data(), i);
    ASSERT_TRUE(paced.SendAll(Frame(kNumberedType, number)));
    ASSERT_TRUE(PumpUntil(host, [&] { return g_numbered.pacedSeen.size() == static_cast<size_t>(i) + 1; }, 2000)) << i;
  }
  std::vector<int32_t> want(200);
  for (int32_t i = 0; i < 200; ++i) want[static_cast<size_t>(i)] = i;
  EXPECT_EQ(g_numbered.pacedSeen, want);
  // Players join meanwhile, each within two seconds.
  int joined = 0;
  std::vector<std::unique_ptr<RawSocket>> players;
  for (int attempt = 0; attempt < 10; ++attempt) {
    players.push_back(std::make_unique<RawSocket>(PAL::kSocketStream));
    if (JoinWithin(host, address, *players.back(), 2000)) ++joined;
  }
  EXPECT_EQ(joined, 10);
  // The flood itself lost nothing either.
  flooder.Stop();
  ASSERT_TRUE(PumpUntil(host, [&] { return g_numbered.flooded == flooder.Sent(); }));
  EXPECT_TRUE(g_numbered.inOrder);
}

TEST_F(NetworkTest, AStreamThatOutrunsDispatchWaitsInTcpWithoutLossOrSpinning) {
  // On the host's accepted connection and on a client's link to its host:
  // nobody dispatches while a peer sends as fast as it can. The session's
  // poll time-out is a minute: while the stream waits for room, only the
  // wake that dispatch gives can end a wait within the test.
  constexpr int32_t kMinutePoll = 60000;
  for (const bool clientLink : {false, true}) {
    SCOPED_TRACE(clientLink ? "client link" : "accepted connection");
    g_numbered = NumberedLog();
    Kel_Session* session = manager.CreateSession("t", "", false, &FloodHostHandler, 0, false, 0, 0, kMinutePoll);
    ASSERT_NE(session, nullptr);
    RawSocket listener(PAL::kSocketStream);
    std::unique_ptr<RawSocket> sender;
    PAL::SocketHandle senderHandle = PAL::kNoSocket;
    if (clientLink) {
      Kel_Address at;
      ASSERT_TRUE(listener.Listen(4, at));
      ASSERT_NE(session->OpenSocket(3, SOCKET_STREAM, Kel_Address(), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
      ASSERT_TRUE(session->Connect(3, at));
      ASSERT_TRUE(PumpUntil(session, [] { return CollectorFor(0).Count(ConnectResult) > 0; }));
      Kel_Address peer;
      senderHandle = PAL::SocketAccept(listener.Handle(), peer.address);
      ASSERT_NE(senderHandle, PAL::kNoSocket);
      g_numbered.flooder = at.GetPort();  // the link's events carry the host's endpoint
    } else {
      ASSERT_TRUE(session->StartHosting(Loopback(0), 8));
      Kel_Address at;
      session->GetLocalAddress(KEY_LISTENER, at);
      sender = std::make_unique<RawSocket>(PAL::kSocketStream);
      ASSERT_TRUE(sender->Connect(at));
      ASSERT_TRUE(PumpUntil(session, [] { return CollectorFor(0).Count(ConnectionAccepted) == 1; }));
      ASSERT_TRUE(session->AdmitAcceptedConnection(KEY_LISTENER, CollectorFor(0).OfKind(ConnectionAccepted)[0].endpoint));
      senderHandle = sender->Handle();
      g_numbered.flooder = sender->LocalPort();
    }
    const int32_t queuedBefore = session->GetEventQueue().GetQueuedCount();

    // The sender stops when TCP stops taking its bytes: the session reads no
    // more than its share of the queue and what it holds, so the rest waits
    // in the system's buffers. Meanwhile the network thread waits rather than
    // runs: a cycle or two to settle, however long the stillness lasts.
    constexpr int32_t kFrameSize = 512;
    Flooder flooder(senderHandle, kNumberedType, kFrameSize);
    double stillSince = Core::GetTime();
    uint64_t cyclesThen = session->GetNetworkCycleCount();
    double last = flooder.LastProgress();
    const double start = Core::GetTime();
    double stillFor = 0.0;
    uint64_t stillCycles = 0;
    while (Core::GetTime() - start < 10000) {
      if (flooder.LastProgress() != last) {
        last = flooder.LastProgress();
        stillSince = Core::GetTime();
        cyclesThen = session->GetNetworkCycleCount();
      }
      stillFor = Core::GetTime() - stillSince;
      stillCycles = session->GetNetworkCycleCount() - cyclesThen;
      if (stillFor >= 300.0) break;
      PAL::ThreadManager::Sleep(1, nullptr);
    }
    ASSERT_GE(stillFor, 300.0) << "the sender was never held back";
    EXPECT_LE(stillCycles, 3u);
    EXPECT_LE(session->GetEventQueue().GetQueuedCount() - queuedBefore, kMaxQueuedEventsPerSource);
    flooder.Stop();
    const int64_t sentBytes = static_cast<int64_t>(flooder.Sent()) * kFrameSize;
    EXPECT_LE(sentBytes, TcpBufferMax("rmem") + TcpBufferMax("wmem") + kMaxFrameLength +
                             Kel_Stream_State::kReadChunk + kMaxQueuedBytesPerSource);
    if (clientLink) {
      // Unwatched now, the link is read by the synchronous Receive: the
      // frame held back for room comes first, right after what was queued.
      ASSERT_TRUE(session->SetSocketState(3, 0));
      Kel_Event_List list;
      ASSERT_TRUE(session->Receive(3, list));
      while (session->GetEventQueue().GetQueuedCount() > 0) session->DispatchEvents(5, 0);
      Kel_Session::DispatchEventList(list);
      Kel_Session::FreeEventList(list);
      EXPECT_TRUE(g_numbered.inOrder);
      ASSERT_TRUE(session->SetSocketState(3, STATE_WATCHED));
    }
    // Dispatched, everything arrives, in order: each wait for room ends
    // with dispatch's wake, never with the poll's time-out.
    ASSERT_TRUE(PumpUntil(session, [&] { return g_numbered.flooded == flooder.Sent(); }, 20000));
    EXPECT_TRUE(g_numbered.inOrder);
    if (clientLink) PAL::SocketClose(senderHandle);
    EXPECT_TRUE(manager.DestroySession(session));
    CollectorFor(0).Clear();
  }
}

// The most the session's queue holds, from `most` on: the session's thread
// may still be reading what its sockets hold (a loaded machine runs it
// late), so the queue is watched, bounded, until it holds `full` or has
// stood still for 100 ms.
int32_t MostQueued(Kel_Session* s, int32_t most, int32_t full) {
  const double start = Core::GetTime();
  double stillSince = start;
  for (int32_t last = -1; most < full && Core::GetTime() - start < 5000;) {
    const int32_t count = s->GetEventQueue().GetQueuedCount();
    most = std::max(most, count);
    if (count != last) stillSince = Core::GetTime();
    if (Core::GetTime() - stillSince >= 100.0 && most > 100) break;
    last = count;
    PAL::ThreadManager::Sleep(1, nullptr);
  }
  return most;
}

TEST_F(NetworkTest, TheEventQueueStaysBoundedWhileNobodyDispatches) {
  Kel_Session* s = Create(&Handler<0>);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->OpenSocket(4, SOCKET_DATAGRAM, Loopback(0), STATE_WATCHED, OPT_NONBLOCKING), nullptr);
  Kel_Address at;
  s->GetLocalAddress(4, at);
  // From many senders: each has only its share of the queue.
  std::vector<std::unique_ptr<RawSocket>> senders;
  for (int i = 0; i < 2 * kMaxQueuedEvents / kMaxQueuedEventsPerSource; ++i)
    senders.push_back(std::make_unique<RawSocket>(PAL::kSocketDatagram));
  RawSocket& flood = *senders[0];
  const auto frame = Frame(1, Pattern(16, 1));
  int32_t most = 0;
  for (int i = 0; i < kMaxQueuedEvents * 2; ++i) {
    PAL::SocketSendTo(senders[static_cast<size_t>(i) % senders.size()]->Handle(), frame.data(),
                      static_cast<int32_t>(frame.size()), at.address);
    if (i % 256 == 0) PAL::ThreadManager::Sleep(1, nullptr);
    most = std::max(most, s->GetEventQueue().GetQueuedCount());
  }
  most = MostQueued(s, most, kMaxQueuedEvents);
  EXPECT_LE(most, kMaxQueuedEvents);
  EXPECT_GT(most, 100);
  // Drained, the socket works on.
  s->DispatchEvents(2000, 0);
  CollectorFor(0).Clear();
  PAL::SocketSendTo(flood.Handle(), frame.data(), static_cast<int32_t>(frame.size()), at.address);
  EXPECT_TRUE(PumpUntil(s, [] { return CollectorFor(0).Count(DataReceived) >= 1; }));
}

TEST_F(NetworkTest, ConnectionsReopenedWhileNobodyDispatchesLeaveAMembersMessageRoom) {
  // Peers connect and hang up, again and again, while the host dispatches
  // nothing (a level load), each address as often as its accepts and closes
  // fill its share. One address fills only that; twenty, more than the
  // connections' part of the queue holds, fill only that part. Then their
  // connections are closed at accept, and a member's message finds room.
  struct Case {
    const char* name;
    int addresses;
    int32_t bound;
  };
  const Case cases[] = {
      {"one address", 1, kMaxQueuedEventsPerSource},
      {"twenty addresses", 20, kMaxQueuedConnectionEvents},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectorFor(0).Clear();
    g_numbered = NumberedLog();
    Kel_Address address;
    Kel_Session* host = CreateHost(address, &FloodHostHandler);
    ASSERT_NE(host, nullptr);
    host->SetJoinRequestType(kJoinType);
    RawSocket member(PAL::kSocketStream);
    ASSERT_TRUE(JoinWithin(host, address, member, 2000));
    g_numbered.paced = member.LocalPort();
    while (host->GetEventQueue().GetQueuedCount() > 0) host->DispatchEvents(5, 0);

    for (int i = 0; i < kMaxQueuedEventsPerSource / 2; ++i) {
      for (int a = 0; a < c.addresses; ++a) {
        const std::string ip = "127.0.0." + std::to_string(2 + a);
        ASSERT_NE(ConnectFrom(ip.c_str(), address), nullptr) << ip << " " << i;
      }
    }
    const int32_t most = MostQueued(host, 0, kMaxQueuedEvents);
    EXPECT_LE(most, c.bound);
    EXPECT_GT(most, c.bound / 2);
    // Still nobody dispatches: the member's message is queued all the same.
    const int32_t queued = host->GetEventQueue().GetQueuedCount();
    std::vector<uint8_t> number(4, 0);
    ASSERT_TRUE(member.SendAll(Frame(kNumberedType, number)));
    EXPECT_TRUE(PumpUntil(nullptr, [&] { return host->GetEventQueue().GetQueuedCount() > queued; }));
    ASSERT_TRUE(PumpUntil(host, [] { return g_numbered.pacedSeen.size() == 1; }));
    // Once dispatch has made room, the addresses are welcome again.
    host->DispatchEvents(2000, 0);
    RawSocket again(PAL::kSocketStream);
    ASSERT_TRUE(again.BindTo("127.0.0.2"));
    EXPECT_TRUE(JoinWithin(host, address, again, 2000));
    EXPECT_TRUE(manager.DestroySession(host));
  }
}

// ---- A second process ----

TEST_F(NetworkTest, APeerProcessEchoesFramesOfManySizes) {
  Kel_Address address;
  Kel_Session* host = CreateHost(address);
  ASSERT_NE(host, nullptr);
  ZvNet::PeerProcess peer({"echo", std::to_string(address.GetPort())});
  ASSERT_TRUE(peer.Started());
  ASSERT_TRUE(peer.WaitFor("connected"));
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(ConnectionAccepted) == 1; }));
  const Kel_Address client = CollectorFor(0).OfKind(ConnectionAccepted)[0].endpoint;
  const std::vector<int32_t> sizes = {0, 3, 4096, 70000, 500000};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto payload = Pattern(static_cast<size_t>(sizes[i]), static_cast<uint8_t>(i + 3));
    ASSERT_TRUE(host->Send(KEY_LISTENER, static_cast<int32_t>(i), payload.data(), sizes[i], client));
  }
  ASSERT_TRUE(PumpUntil(host, [&] { return CollectorFor(0).Count(DataReceived) == sizes.size(); }));
  const auto echoes = CollectorFor(0).OfKind(DataReceived);
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(echoes[i].type, 1000 + static_cast<int32_t>(i));
    EXPECT_EQ(echoes[i].payload, Pattern(static_cast<size_t>(sizes[i]), static_cast<uint8_t>(i + 3)));
  }
  ASSERT_TRUE(host->Send(KEY_LISTENER, 999, nullptr, 0, client));
  ASSERT_TRUE(peer.WaitFor("bye"));
  EXPECT_EQ(peer.Finish(), 0);
  ASSERT_TRUE(PumpUntil(host, [] { return CollectorFor(0).Count(AcceptedClosed) == 1; }));
}

}  // namespace
