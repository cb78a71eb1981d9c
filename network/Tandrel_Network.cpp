// The network object: start and shut-down, the per-frame update, sending,
// hosting, discovery and joining, players and groups, texts, replicated
// objects, level, input and pings, and the routing of received messages.
#include "network/Tandrel_Network.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Core_Time.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"

namespace Tandrel {

using Network::Kel_Address;
using Network::Kel_Event;

namespace {

// Process-wide: the active network object and the host's counters, which
// start at 1 and are never reset.
KelNet* g_active = nullptr;
// Pre-incremented at each use, so the player who hosts first takes id 1 and the first player to
// join takes 2. An id is spent even when its join is refused later.
int32_t g_playerIds = 0;
// Numbers the objects that AddNetworkObject registers. Together with the owner's player id, the
// number identifies a replicated object on every peer.
int32_t g_objectNumbers = 0;

// Socket keys given to the session. Discovery receives announcements, the listener and link are
// the host's and client's stream sockets, and the two datagram keys carry unreliable traffic.
// Reliable sends use a stream key and the others use a datagram key.
constexpr int32_t kKeyDiscovery = 1;
constexpr int32_t kKeyListener = 2;
constexpr int32_t kKeyLink = 3;
constexpr int32_t kKeyHostDatagram = 4;
constexpr int32_t kKeyClientDatagram = 5;
// Key states travel as whole entries of this many bytes. A 24-byte payload is two entries, and a
// 26-byte payload is rejected.
constexpr int32_t kKeyStateSize = 12;
// A mouse payload must be exactly this size after its player id, or it is dropped.
constexpr int32_t kMouseSnapshotSize = 28;

// Each integer goes on the wire as the four bytes WriteFrameInt produces. That is why a payload of
// two integers is the fixed 8 bytes used by the group and object removal messages.
void PutInt(std::vector<uint8_t>& out, int32_t value) {
  uint8_t b[4];
  Network::WriteFrameInt(b, value);
  out.insert(out.end(), b, b + 4);
}

// Text goes out as its bytes plus a zero terminator, so an empty text is one zero byte.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

NetMessage::~NetMessage() = default;

// ---- Life ----

KelNet::KelNet() {
  // The network engine is started before any session can be created in Start.
  manager_.StartNetwork();
  // The group has no owner, so FindGroupByID and FindGroupByName match it whatever owner they are
  // asked for.
  allPlayers_ = new ("Tandrel_Network", __LINE__) KelGroup("All_Players", nullptr);
  // Every peer names "All_Players" as group 1 on the wire. The process's
  // group counter is never reset, so a network object made after an
  // earlier one would number its own otherwise, and a client's texts and
  // data to everyone would find no group here; the counter is past 1
  // already, so no other group of this object can take it.
  allPlayers_->SetID(1);
  groups_.push_back(allPlayers_);
}

// Destroying every session first lets their handlers finish while the lists still exist. The
// global is cleared only if it still names this object, so another object can then Start.
KelNet::~KelNet() {
  Core::ForgetScriptObject(this);
  manager_.DestroyAllSessions();
  session_ = nullptr;
  groups_.clear();
  if (g_active == this) g_active = nullptr;
  replicated_.clear();
  named_.clear();
  localPlayer_.Reset();
  allPlayers_.Reset();
}

KelNet* KelNet::GetActive() { return g_active; }

void KelNet::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelNet"); }

// A host counts as in session once it is hosting, and a client once its join was accepted. Both
// also need a local player.
bool KelNet::IsSessionActive() const {
  if (!localPlayer_) return false;
  return host_ ? hosting_ : accepted_;
}

// Only one object per process can be active, because the static event handlers find their object
// through the global. The global is taken before the session is made, and each failure path gives
// it back.
bool KelNet::Start(bool asHost, NetworkCallback callback, const Core::String& name, const Core::String& password,
                   int32_t dispatchBudget, int32_t dispatchIdle, int32_t sendRate, uint16_t discoveryPort,
                   uint16_t hostPort) {
  if (g_active) return false;
  g_active = this;
  if (!asHost) {
    // A client session starts by listening for host announcements on the discovery port.
    // JoinSession later opens its own sockets.
    session_ = manager_.CreateSession(name.ToStdString(), "", false, &HandleClientEvent, 0, false, 0, 0, 1);
    if (!session_) {
      g_active = nullptr;
      return false;
    }
    discoveryPort_ = discoveryPort;
    callback_ = callback;
    hostPort_ = hostPort;
    if (!session_->ListenForSessions(discoveryPort_)) {
      manager_.DestroySession(session_);
      session_ = nullptr;
      g_active = nullptr;
      return false;
    }
    dispatchBudget_ = dispatchBudget;
    dispatchIdle_ = dispatchIdle;
    host_ = false;
  } else {
    // The session is password-protected only when the password is non-empty. OnJoinRequest checks
    // the password only in that case.
    session_ = manager_.CreateSession(name.ToStdString(), password.ToStdString(), !password.empty(), &HandleHostEvent, 0, false, 0, 0, 1);
    if (!session_) {
      g_active = nullptr;
      return false;
    }
    // A connection has nothing to send before it has joined but its join
    // request: the engine closes one that sends anything else, and hands
    // over one request at a time, each answered below.
    session_->SetJoinRequestType(kMsgJoinRequest);
    callback_ = callback;
    dispatchIdle_ = dispatchIdle;
    host_ = true;
    discoveryPort_ = discoveryPort;
    hostPort_ = hostPort;
    dispatchBudget_ = dispatchBudget;
  }
  // A send rate of 0 is treated as 1 so the tick length stays finite. For example, a rate of 20
  // gives a tick of 0.05 seconds.
  sendRate_ = sendRate == 0 ? 1u : static_cast<uint32_t>(sendRate);
  tick_ = 1.0f / static_cast<float>(sendRate_);
  tickTime_ = 0.0f;
  return true;
}

// Returns false when no network object is active at all. Only the replicated and named lists are
// cleared here; groups and sessions remembered from discovery stay.
bool KelNet::Shutdown() {
  if (!g_active) return false;
  named_.clear();
  replicated_.clear();
  // The session's shut-down delivers the closed sockets to the handlers
  // while this object is still the active one: the link or the hosting
  // ends as usual.
  if (session_) manager_.DestroySession(session_);
  session_ = nullptr;
  g_active = nullptr;
  // The flags are cleared only after the session is destroyed, so handlers run during its
  // shut-down still see the old state.
  host_ = hosting_ = accepted_ = joining_ = false;
  localPlayer_.Reset();
  return true;
}

// Only the active object with a session does any work, so an object whose Start failed is inert.
void KelNet::Update(float dt) {
  if (g_active != this || !session_) return;
  tickTime_ += dt;
  secondTime_ += dt;
  AgeSessions(dt);
  // Fires at most once per call. The surplus carried over is capped at this frame's dt so a stall
  // cannot queue a burst. For example, with a tick of 0.05 and a dt of 0.2, the surplus starts at
  // 0.2, drops to 0.15 after firing, and is capped back to 0.2 on later frames.
  auto countTick = [&] {
    if (tick_ > tickTime_) return false;
    ++sendsThisSecond_;
    tickTime_ -= tick_;
    if (tickTime_ > dt) tickTime_ = dt;
    return true;
  };
  if (host_) {
    // Pings are stamped before dispatch, so answers read during this dispatch are timed against
    // this frame's sends.
    SendPings();
    RefreshAnnouncement();
    session_->DispatchEvents(dispatchBudget_, dispatchIdle_);
    // The dispatch runs handlers and the application callback, which may end hosting or shut this
    // object down. Level name and syncs are sent only if it survived.
    if (g_active == this && session_ && countTick()) {
      SendLevelName();
      SendSyncs();
    }
  } else {
    // A client sends input on its tick only once accepted, before reading what the host sent.
    if (countTick() && localPlayer_ && accepted_) SendInput();
    if (session_) session_->DispatchEvents(dispatchBudget_, dispatchIdle_);
  }
  // sendsLastSecond_ is never 0: a second with no sends is reported as 1.
  if (secondTime_ >= 1.0f) {
    sendsLastSecond_ = sendsThisSecond_ == 0 ? 1 : sendsThisSecond_;
    sendsThisSecond_ = 0;
    secondTime_ -= 1.0f;
    if (secondTime_ > dt) secondTime_ = dt;
  }
}

// ---- Application messages ----

bool KelNet::Deliver(NetMessage* message) {
  // The smart pointer takes the newly made message, so it lives through the callback. Without a
  // callback the result is false, which OnJoinRequest treats as a refusal.
  Core::SmartPointer<NetMessage> hold(message);
  return callback_ ? callback_(message) : false;
}

void KelNet::DeliverSession(int32_t kind) {
  // Session messages carry hostAddress_: the host's listener address when hosting, the address
  // joined when a client.
  if (callback_) Deliver(new ("Tandrel_Network", __LINE__) NetSessionMessage(kind, hostAddress_));
}

void KelNet::DeliverPlayer(int32_t kind, KelPlayer* player) {
  if (callback_) Deliver(new ("Tandrel_Network", __LINE__) NetPlayerMessage(kind, player));
}

// ---- Sending ----

bool KelNet::SendTo(int32_t key, int32_t type, const void* data, uint32_t size, const Kel_Address& to) {
  // Payloads that would not fit a frame after its header are refused here, before reaching the
  // session.
  if (!session_ || size > static_cast<uint32_t>(Network::kMaxFrameLength - Network::kFrameHeaderSize)) return false;
  return session_->Send(key, type, data, static_cast<int32_t>(size), to);
}

// A null group means all players. The host sends to each remote member and returns true only if
// every send succeeded, so an empty group yields true. A client always sends to the host; the
// group id inside the payload tells the host where to relay.
bool KelNet::SendToGroup(int32_t type, const void* data, uint32_t size, KelGroup* group, bool reliable) {
  if (g_active != this) return false;
  if (host_) {
    if (!hosting_) return false;
    bool all = true;
    for (KelPlayer* member : (group ? group : allPlayers_.Get())->GetPlayers()) {
      if (member->IsLocal()) continue;
      if (!SendTo(reliable ? kKeyListener : kKeyHostDatagram, type, data, size, member->GetAddress())) all = false;
    }
    return all;
  }
  if (!accepted_) return false;
  return SendTo(reliable ? kKeyLink : kKeyClientDatagram, type, data, size, hostAddress_);
}

// On a client the player is not the destination: everything goes to the host, which relays.
bool KelNet::SendToPlayer(int32_t type, const void* data, uint32_t size, KelPlayer* player, bool reliable) {
  if (g_active != this) return false;
  if (host_) {
    if (!hosting_ || !player) return false;
    return SendTo(reliable ? kKeyListener : kKeyHostDatagram, type, data, size, player->GetAddress());
  }
  if (!accepted_) return false;
  return SendTo(reliable ? kKeyLink : kKeyClientDatagram, type, data, size, hostAddress_);
}

// The buffer only grows. Growing refills it with zeros, and callers write their bytes after this
// call.
void KelNet::EnsureSendBuffer(uint32_t size) {
  if (sendBuffer_.size() < size) sendBuffer_.assign(size, 0);
}

// ---- Hosting and discovery ----

bool KelNet::HostSession(const Core::String& playerName, int32_t maxPlayers, int32_t scope, float interval) {
  // Each step undoes the earlier ones if it fails: hosting, then a datagram socket on the
  // listener's own address, then the broadcast. The announcement starts with a count of 1, the
  // host alone. The interval is in seconds and becomes milliseconds, so 0.25 becomes 250.
  if (g_active != this || !host_ || hosting_ || !session_) return false;
  Kel_Address listen;
  Network::MakeAddress(session_->GetLocalIPText().c_str(), hostPort_, listen);
  if (!session_->StartHosting(listen, maxPlayers)) return false;
  maxPlayers_ = maxPlayers;
  // The listener's actual address becomes the host address. The datagram socket binds to it, so a
  // client sees both kinds of traffic from one endpoint.
  session_->GetLocalAddress(kKeyListener, hostAddress_);
  if (!session_->OpenSocket(kKeyHostDatagram, Network::SOCKET_DATAGRAM, hostAddress_, Network::STATE_WATCHED,
                            Network::OPT_NONBLOCKING)) {
    session_->StopHosting(true);
    return false;
  }
  interval_ = interval;
  scope_ = scope;
  const std::vector<uint8_t> announcement =
      MakeAnnouncement(hostAddress_, maxPlayers_, 1, session_->HasPassword(), session_->GetName(), networkId_);
  const int32_t intervalMs = static_cast<int32_t>(std::lround(interval * 1000.0f));
  if (!session_->StartBroadcast(discoveryPort_, scope, intervalMs, kMsgAnnouncement, announcement.data(),
                                static_cast<int32_t>(announcement.size()), 0)) {
    session_->CloseSocket(kKeyHostDatagram, true);
    session_->StopHosting(true);
    return false;
  }
  // kHosted reaches the callback before hosting_ is set and before the local player exists.
  DeliverSession(NetMessage::kHosted);
  hosting_ = true;
  localPlayer_ = new ("Tandrel_Network", __LINE__) KelPlayer(playerName, true, true, hostAddress_);
  localPlayer_->SetPlayerID(++g_playerIds);
  AddPlayer(localPlayer_.Get());
  return true;
}

// Called on every host Update so the broadcast carries the current player count.
bool KelNet::RefreshAnnouncement() {
  if (g_active != this || !hosting_ || !session_ || !localPlayer_) return false;
  const std::vector<uint8_t> announcement =
      MakeAnnouncement(localPlayer_->GetAddress(), maxPlayers_, static_cast<int32_t>(allPlayers_->GetSize()),
                       session_->HasPassword(), session_->GetName(), networkId_);
  session_->UpdateBroadcastData(announcement.data(), static_cast<int32_t>(announcement.size()));
  return true;
}

bool KelNet::ListenForSessions() {
  if (g_active != this || !session_) return false;
  return session_->ListenForSessions(discoveryPort_);
}

// Each discovered session ages by dt. It is dropped once its age reaches sessionTimeOut_ unless a
// newer announcement replaced it first.
void KelNet::AgeSessions(float dt) {
  for (KelBroadcast& s : sessions_) s.SetAge(s.GetAge() + dt);
  sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                 [this](const KelBroadcast& s) { return s.GetAge() >= sessionTimeOut_; }),
                  sessions_.end());
}

// Sessions are keyed by endpoint, so repeated announcements from one host keep one entry holding
// the latest data heard.
void KelNet::AddOrUpdateSession(const KelBroadcast& session) {
  for (KelBroadcast& s : sessions_) {
    if (s.GetAddress().IsSameEndpoint(session.GetAddress())) {
      s = session;
      return;
    }
  }
  sessions_.push_back(session);
}

// ---- Joining ----

bool KelNet::JoinSession(const Core::String& playerName, const Kel_Address& host, const Core::String& password) {
  // Blocks for up to kJoinTimeoutMs waiting for the host's reply. Only one join can be in
  // progress, since the link and client datagram keys are fixed.
  if (g_active != this || host_ || accepted_ || !session_) return false;
  if (!session_->OpenSocket(kKeyLink, Network::SOCKET_STREAM, Kel_Address(), 0, 0)) return false;
  if (!session_->Connect(kKeyLink, host)) {
    session_->CloseSocket(kKeyLink, false);
    return false;
  }
  Kel_Address local;
  session_->GetLocalAddress(kKeyLink, local);
  // The datagram socket shares the link's local address, so the host can reach it at the player's
  // address.
  if (!session_->OpenSocket(kKeyClientDatagram, Network::SOCKET_DATAGRAM, local, Network::STATE_WATCHED,
                            Network::OPT_NONBLOCKING)) {
    session_->CloseSocket(kKeyLink, false);
    return false;
  }
  localPlayer_ = new ("Tandrel_Network", __LINE__) KelPlayer(playerName, true, false, local);
  AddPlayer(localPlayer_.Get());
  // Undoes everything JoinSession set up: the local player, then both sockets, so a later join can
  // open the keys again.
  auto fail = [&] {
    if (localPlayer_) {
      allPlayers_->RemovePlayer(localPlayer_->GetPlayerID());
      localPlayer_.Reset();
    }
    // A failed join frees its datagram key too, so that a retry can open it.
    session_->CloseSocket(kKeyClientDatagram, false);
    session_->CloseSocket(kKeyLink, false);
    return false;
  };
  // Layout: the zero-terminated password, then the player's record. OnJoinRequest reads them in
  // this order.
  std::vector<uint8_t> request;
  PutText(request, password.ToStdString());
  const std::vector<uint8_t> record = localPlayer_->MakeRecord();
  request.insert(request.end(), record.begin(), record.end());
  if (!session_->Send(kKeyLink, kMsgJoinRequest, request.data(), static_cast<int32_t>(request.size()), host))
    return fail();
  // The host answers within the join time-out or the join fails.
  Network::Kel_Event_List events;
  // joining_ is true only while this call waits, and OnClientData accepts a join reply only then.
  // Dispatching the received events runs OnJoinReply, which sets accepted_.
  joining_ = true;
  const bool received = session_->Receive(kKeyLink, events, kJoinTimeoutMs);
  if (received) Network::Kel_Session::DispatchEventList(events);
  Network::Kel_Session::FreeEventList(events);
  joining_ = false;
  if (!received) return fail();
  if (!accepted_) {
    // Refused: the local player goes when the closed link is reported.
    session_->CloseSocket(kKeyClientDatagram, false);
    session_->CloseSocket(kKeyLink, false);
    return false;
  }
  // From now on the link's traffic arrives through the regular dispatch in Update.
  session_->SetSocketState(kKeyLink, Network::STATE_WATCHED);
  // The local player's id came with the reply: its place in the order too.
  Core::SmartPointer<KelPlayer> self = localPlayer_;
  // The entry added before the reply had no id from the host. It is removed under 0 and under the
  // new id, then added back, so the group finds it by the id the host gave.
  allPlayers_->RemovePlayer(0);
  allPlayers_->RemovePlayer(self->GetPlayerID());
  allPlayers_->AddPlayer(self.Get());
  hostAddress_ = host;
  DeliverSession(NetMessage::kJoined);
  return true;
}

// ---- Players ----

bool KelNet::AddPlayer(KelPlayer* player) {
  if (g_active != this || !player) return false;
  Core::SmartPointer<KelPlayer> hold(player);
  if (hosting_) {
    player->MakeRemoteDevices();
    const std::vector<uint8_t> record = player->MakeRecord();
    for (KelPlayer* member : allPlayers_->GetPlayers())
      if (!member->IsLocal())
        SendTo(kKeyListener, kMsgPlayerAdded, record.data(), static_cast<uint32_t>(record.size()), member->GetAddress());
  } else if (player->IsHost() && session_) {
    Kel_Address remote;
    if (session_->GetRemoteAddress(kKeyLink, remote)) player->SetAddress(remote);
  }
  allPlayers_->AddPlayer(player);
  DeliverPlayer(NetMessage::kPlayerAdded, player);
  return true;
}

// Closes both client sockets and reports the loss. The whole player list is dropped, since it
// mirrored the host's.
void KelNet::EndLink() {
  accepted_ = false;
  if (session_) {
    session_->CloseSocket(kKeyLink, false);
    session_->CloseSocket(kKeyClientDatagram, false);
  }
  DeliverSession(NetMessage::kConnectionLost);
  allPlayers_->Clear();
  localPlayer_.Reset();
}

void KelNet::EndHosting() {
  hosting_ = false;
  if (session_) {
    session_->CloseSocket(kKeyHostDatagram, false);
    session_->StopHosting(false);
  }
  DeliverSession(NetMessage::kConnectionLost);
  allPlayers_->Clear();
  localPlayer_.Reset();
}

// The callback hears of the removal while the player is still listed. Removing the local player on
// a client ends the link. Removing the host's player ends hosting on the host or the link on a
// client.
bool KelNet::RemovePlayer(KelPlayer* player) {
  if (g_active != this || !player) return false;
  Core::SmartPointer<KelPlayer> hold(player);
  DeliverPlayer(NetMessage::kPlayerRemoved, player);
  allPlayers_->RemovePlayer(player->GetPlayerID());
  if (hosting_) {
    const std::vector<uint8_t> record = player->MakeRecord();
    for (KelPlayer* member : allPlayers_->GetPlayers())
      if (!member->IsLocal())
        SendTo(kKeyListener, kMsgPlayerRemoved, record.data(), static_cast<uint32_t>(record.size()),
               member->GetAddress());
  }
  if (player->IsLocal()) {
    if (accepted_) EndLink();
    localPlayer_.Reset();
  }
  if (player->IsHost()) {
    if (accepted_) EndLink();
    if (hosting_) EndHosting();
  }
  return true;
}

// The joiner receives each current member as a separate player-added message on its own
// connection, one record per send.
bool KelNet::SendPlayerList(KelPlayer* player) {
  if (g_active != this || !hosting_ || !player) return false;
  for (KelPlayer* member : allPlayers_->GetPlayers()) {
    const std::vector<uint8_t> record = member->MakeRecord();
    SendTo(kKeyListener, kMsgPlayerAdded, record.data(), static_cast<uint32_t>(record.size()), player->GetAddress());
  }
  return true;
}

KelPlayer* KelNet::FindPlayerByID(int32_t playerId) const { return allPlayers_->FindPlayerByID(playerId); }
KelPlayer* KelNet::FindPlayerByName(const Core::String& name) const { return allPlayers_->FindPlayerByName(name); }
std::vector<KelPlayer*> KelNet::GetPlayers() const { return allPlayers_->GetPlayers(); }

// ---- Groups ----

KelGroup* KelNet::FindGroupByID(int32_t id, KelPlayer* owner) const {
  if (!owner) owner = localPlayer_.Get();
  for (const auto& g : groups_)
    if (g->GetID() == id && (!g->GetOwner() || g->GetOwner() == owner)) return g.Get();
  return nullptr;
}

KelGroup* KelNet::FindGroupByName(const Core::String& name, KelPlayer* owner) const {
  if (!owner) owner = localPlayer_.Get();
  for (const auto& g : groups_)
    if (g->GetName() == name && (!g->GetOwner() || g->GetOwner() == owner)) return g.Get();
  return nullptr;
}

// On the host a group is only stored. A client stamps itself as owner, refuses an empty group, and
// stores the group only if the creation message reached the host. Layout: sender id, group id,
// zero-terminated name, then one four-byte id per member.
bool KelNet::CreateGroup(KelGroup* group) {
  if (!localPlayer_ || !group) return false;
  if (host_) {
    if (!hosting_) return false;
    groups_.emplace_back(group);
    return true;
  }
  if (!accepted_) return false;
  group->SetOwner(localPlayer_.Get());
  if (group->GetSize() == 0) return false;
  std::vector<uint8_t> message;
  PutInt(message, localPlayer_->GetPlayerID());
  PutInt(message, group->GetID());
  PutText(message, group->GetName().ToStdString());
  for (KelPlayer* member : group->GetPlayers()) PutInt(message, member->GetPlayerID());
  if (!SendToGroup(kMsgCreateGroup, message.data(), static_cast<uint32_t>(message.size()), nullptr, true)) return false;
  groups_.emplace_back(group);
  return true;
}

// "All_Players" belongs to the session and is never destroyed.
bool KelNet::DestroyGroup(KelGroup* group) {
  if (!localPlayer_ || !group || group == allPlayers_.Get()) return false;
  Core::SmartPointer<KelGroup> hold(group);
  // Removes every stored pointer to this group; hold keeps it alive until the call ends.
  auto drop = [&] {
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                                 [&](const Core::SmartPointer<KelGroup>& g) { return g.Get() == group; }),
                  groups_.end());
  };
  if (host_) {
    if (!hosting_) return false;
    drop();
    return true;
  }
  if (!accepted_) return false;
  std::vector<uint8_t> message;
  PutInt(message, localPlayer_->GetPlayerID());
  PutInt(message, group->GetID());
  // Eight bytes: the sender id and the group id. OnDestroyGroup reads them and accepts only the
  // owner's request.
  if (!SendToGroup(kMsgDestroyGroup, message.data(), 8, nullptr, true)) return false;
  drop();
  return true;
}

// ---- Texts ----

bool KelNet::SendTextMessage(bool reliable, const Core::String& text, bool notifyLocal) {
  // Goes to "All_Players", which every peer numbers 1.
  return SendTextMessageToGroup(reliable, text, allPlayers_.Get(), notifyLocal);
}

bool KelNet::SendTextMessageToGroup(bool reliable, const Core::String& text, KelGroup* group, bool notifyLocal) {
  if (!localPlayer_ || !group) return false;
  std::vector<uint8_t> message;
  // Layout: sender id, group id, then zero-terminated text. The host reads the sender through
  // SenderOf before relaying.
  PutInt(message, localPlayer_->GetPlayerID());
  PutInt(message, group->GetID());
  PutText(message, text.ToStdString());
  const bool ok = SendToGroup(kMsgText, message.data(), static_cast<uint32_t>(message.size()), group, reliable);
  // The local copy is delivered only after a successful send, so a failed send never shows a text
  // that nobody else got.
  if (ok && notifyLocal && callback_)
    Deliver(new ("Tandrel_Network", __LINE__) NetTextMessage(text, localPlayer_.Get()));
  return ok;
}

bool KelNet::SendTextMessageToPlayer(bool reliable, const Core::String& text, KelPlayer* player, bool notifyLocal) {
  if (!localPlayer_ || !player) return false;
  std::vector<uint8_t> message;
  PutInt(message, localPlayer_->GetPlayerID());
  // The addressee field carries the player's id in the place a group id goes.
  PutInt(message, player->GetPlayerID());
  PutText(message, text.ToStdString());
  const bool ok = SendToPlayer(kMsgText, message.data(), static_cast<uint32_t>(message.size()), player, reliable);
  if (ok && notifyLocal && callback_)
    Deliver(new ("Tandrel_Network", __LINE__) NetTextMessage(text, localPlayer_.Get()));
  return ok;
}

// ---- Replicated objects ----

bool KelNet::AddNamedObject(GameObject* object, const Core::String& name) {
  if (!object || !world_) return false;
  Core::Object* o = world_->AsObject(object);
  for (const auto& n : named_)
    if (world_->GetNetworkName(n.Get()) == name) return false;
  world_->SetNetworkName(o, name);
  named_.emplace_back(o);
  return true;
}

GameObject* KelNet::FindNamedObject(const Core::String& networkName) const {
  if (!world_) return nullptr;
  for (const auto& n : named_)
    if (world_->GetNetworkName(n.Get()) == networkName) return world_->AsGameObject(n.Get());
  return nullptr;
}

void KelNet::ClearNamedObjectList() { named_.clear(); }

// Only the host registers objects, and a tracked object is never registered twice. The identity
// uses the given owner's id, or the host's own when none is given, with the next process-wide
// number. The creation message uses the layout ReadReplica reads, and the object is tracked even
// if a send fails.
bool KelNet::AddNetworkObject(GameObject* object, int32_t layerIndex, KelPlayer* owner) {
  if (!localPlayer_ || !IsSessionActive() || !object || !world_) return false;
  Core::Object* o = world_->AsObject(object);
  for (const auto& r : replicated_)
    if (r.Get() == o) return false;
  if (!host_) return false;
  Core::SmartPointer<NetObjectID> identity = new ("Tandrel_Network", __LINE__)
      NetObjectID(owner ? owner->GetPlayerID() : localPlayer_->GetPlayerID(), ++g_objectNumbers);
  identity->SetAssignedHere();
  world_->SetNetworkIdentity(o, identity.Get());
  NetworkFile file(world_);
  file.WriteInt32(layerIndex);
  Core::WriteLengthPrefixedString(file, world_->GetNetworkName(o).ToStdString());
  world_->NetworkSave(o, file);
  SendToGroup(kMsgCreateObject, file.GetData(), static_cast<uint32_t>(file.GetSize()), nullptr, true);
  replicated_.emplace_back(o);
  return true;
}

// The removal is sent in every case. A client gets false because only the host forgets the object,
// once the message comes back. The host drops the object from tracking here but does not take it
// out of its layer.
bool KelNet::RemoveNetworkObject(GameObject* object) {
  if (!localPlayer_ || !IsSessionActive() || !object || !world_) return false;
  Core::Object* o = world_->AsObject(object);
  NetObjectID* identity = world_->GetNetworkIdentity(o);
  if (!identity) return false;
  std::vector<uint8_t> message;
  PutInt(message, identity->GetOwnerPlayerID());
  PutInt(message, identity->GetObjectNumber());
  SendToGroup(kMsgRemoveObject, message.data(), 8, nullptr, true);
  if (!host_) return false;
  ForgetNetworkObject(o);
  return true;
}

void KelNet::RemoveAllNetworkObjects() {
  // Every tracked object is erased from its layer before the list is emptied.
  if (world_)
    for (const auto& r : replicated_) world_->EraseFromLayer(r.Get());
  replicated_.clear();
}

// Matching objects are gathered first, so the world's removal calls do not run while replicated_
// is being walked. They stay in the tracked list.
void KelNet::RemoveNetObjectsControlledBy(KelPlayer* player) {
  if (!player || !world_) return;
  std::vector<Core::SmartPointer<Core::Object>> owned;
  for (const auto& r : replicated_) {
    NetObjectID* id = world_->GetNetworkIdentity(r.Get());
    if (id && id->GetOwnerPlayerID() == player->GetPlayerID()) owned.push_back(r);
  }
  for (const auto& o : owned) world_->RemoveFromLayer(o.Get());
}

// An object the world has released no longer matches, even while still tracked.
GameObject* KelNet::FindNetworkObject(int32_t owner, int32_t number) const {
  if (!world_) return nullptr;
  for (const auto& r : replicated_) {
    NetObjectID* id = world_->GetNetworkIdentity(r.Get());
    if (id && id->GetOwnerPlayerID() == owner && id->GetObjectNumber() == number && !world_->IsReleased(r.Get()))
      return world_->AsGameObject(r.Get());
  }
  return nullptr;
}

bool KelNet::TrackNetworkObject(Core::Object* object) {
  // Tracking is possible only in a session with a local player, so clones read before that are not
  // tracked.
  if (!object || !localPlayer_ || !(hosting_ || accepted_)) return false;
  replicated_.emplace_back(object);
  return true;
}

bool KelNet::ForgetNetworkObject(Core::Object* object) {
  if (!object || !localPlayer_ || !(hosting_ || accepted_)) return false;
  replicated_.erase(std::remove_if(replicated_.begin(), replicated_.end(),
                                   [&](const Core::SmartPointer<Core::Object>& r) { return r.Get() == object; }),
                    replicated_.end());
  return true;
}

// Layout: the count, then per object its layer index, length-prefixed name and saved state. Each
// record is the same as a creation message, and OnWorldSnapshot reads them in a loop. Nothing is
// sent when no object is tracked.
void KelNet::SendWorldSnapshot(KelPlayer* player) {
  if (!player || replicated_.empty() || !world_ || !session_) return;
  NetworkFile file(world_);
  file.WriteInt32(static_cast<int32_t>(replicated_.size()));
  for (const auto& r : replicated_) {
    file.WriteInt32(world_->GetLayerIndex(r.Get()));
    Core::WriteLengthPrefixedString(file, world_->GetNetworkName(r.Get()).ToStdString());
    world_->NetworkSave(r.Get(), file);
  }
  SendTo(kKeyListener, kMsgWorldSnapshot, file.GetData(), static_cast<uint32_t>(file.GetSize()), player->GetAddress());
}

void KelNet::SendSyncs() {
  if (!world_) return;
  // Looping over a copy lets the list change while sends are in progress. Each object goes as its
  // own unreliable message: total count, owner id, object number, then sync data.
  const std::vector<Core::SmartPointer<Core::Object>> objects = replicated_;
  for (const auto& r : objects) {
    NetObjectID* id = world_->GetNetworkIdentity(r.Get());
    if (!id) continue;
    NetworkFile file(world_);
    file.WriteInt32(static_cast<int32_t>(objects.size()));
    file.WriteInt32(id->GetOwnerPlayerID());
    file.WriteInt32(id->GetObjectNumber());
    world_->NetworkSyncSend(r.Get(), file);
    SendToGroup(kMsgObjectSync, file.GetData(), static_cast<uint32_t>(file.GetSize()), nullptr, false);
  }
}

// Returns false only when the stream cannot be read further. A clone the layer refuses still
// returns true because its record was consumed, but it is not tracked. The clone takes the
// template's network name.
bool KelNet::ReadReplica(NetworkFile& file) {
  int32_t layerIndex = 0;
  std::string name;
  file.ReadInt32(layerIndex);
  Core::ReadLengthPrefixedString(file, name);
  if (file.IsFailed()) return false;
  // The records carry no length: after an unknown template nothing that
  // follows can be found again.
  GameObject* templateObject = FindNamedObject(name);
  if (!templateObject) return false;
  Core::Object* source = world_->AsObject(templateObject);
  Core::SmartPointer<Core::Object> clone = world_->CloneObject(source);
  if (!clone) return false;
  world_->NetworkLoad(clone.Get(), file);
  if (file.IsFailed()) return false;
  world_->SetNetworkName(clone.Get(), world_->GetNetworkName(source));
  if (world_->InsertIntoLayer(layerIndex, clone.Get())) TrackNetworkObject(clone.Get());
  return true;
}

// ---- Level, input and ping ----

void KelNet::SendLevelName() {
  if (!world_) return;
  std::vector<uint8_t> message;
  PutText(message, world_->GetCurrentLevelName().ToStdString());
  SendToGroup(kMsgLevelName, message.data(), static_cast<uint32_t>(message.size()), nullptr, false);
}

// Key states are sent only while a key is down, and the mouse snapshot goes on every tick. Both
// payloads start with the local player's id, which the host checks against the sender's endpoint.
void KelNet::SendInput() {
  if (!world_ || !localPlayer_) return;
  if (Input::Keyboard* keyboard = world_->GetKeyboard(); keyboard && keyboard->AnyKey()) {
    const void* data = nullptr;
    int32_t size = 0;
    keyboard->ExportKeyStates(data, size);
    if (data && size > 0) {
      std::vector<uint8_t> message;
      PutInt(message, localPlayer_->GetPlayerID());
      message.insert(message.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
      SendToGroup(kMsgKeyboardState, message.data(), static_cast<uint32_t>(message.size()), nullptr, false);
    }
  }
  if (Input::Mouse* mouse = world_->GetMouse()) {
    const void* data = nullptr;
    int32_t size = 0;
    mouse->ExportSnapshot(data, size);
    if (data && size > 0) {
      std::vector<uint8_t> message;
      PutInt(message, localPlayer_->GetPlayerID());
      message.insert(message.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
      SendToGroup(kMsgMouseState, message.data(), static_cast<uint32_t>(message.size()), nullptr, false);
    }
  }
}

// Clears every member's keyboard except the host's own. The dt is unused.
void KelNet::UpdatePlayerKeyboards(float) {
  for (KelPlayer* member : allPlayers_->GetPlayers()) {
    Input::Keyboard* keyboard = member->GetKeyboard();
    if (!keyboard || (host_ && member->IsLocal())) continue;
    keyboard->Reset();
  }
}

// pings_ is rebuilt on every host Update. An answer is timed against the most recent send to that
// player, and a player with no entry is given 0. The payload is the host's player id.
void KelNet::SendPings() {
  pings_.clear();
  if (!localPlayer_ || !hosting_) return;
  EnsureSendBuffer(4);
  Network::WriteFrameInt(sendBuffer_.data(), localPlayer_->GetPlayerID());
  for (KelPlayer* member : allPlayers_->GetPlayers()) {
    if (member->IsLocal()) continue;
    pings_.push_back({member->GetPlayerID(), Core::GetTime()});
    SendTo(kKeyHostDatagram, kMsgPing, sendBuffer_.data(), 4, member->GetAddress());
  }
}

// The client answers with its own id over the datagram socket. The host uses SenderOf to tie the
// answer to its endpoint.
void KelNet::AnswerPing() {
  if (!localPlayer_) return;
  EnsureSendBuffer(4);
  Network::WriteFrameInt(sendBuffer_.data(), localPlayer_->GetPlayerID());
  SendTo(kKeyClientDatagram, kMsgPingAnswer, sendBuffer_.data(), 4, hostAddress_);
}

// For example, a ping sent at 10.000 and answered at 10.045 gives the player a ping time of 0.045.
void KelNet::SetPingTime(int32_t playerId, double now) {
  KelPlayer* player = FindPlayerByID(playerId);
  if (!player) return;
  for (const PingEntry& p : pings_) {
    if (p.playerId == playerId) {
      player->SetPingTime(now - p.sendTime);
      return;
    }
  }
  player->SetPingTime(0.0);
}

// ---- Routing ----

bool KelNet::HandleHostEvent(Kel_Event* e) {
  KelNet* net = g_active;
  if (!net || !e) return false;
  switch (e->kind) {
    case Network::DataReceived: net->OnHostData(*e); break;
    case Network::SocketClosed:
      if (e->key == kKeyListener && net->localPlayer_) net->RemovePlayer(net->localPlayer_.Get());
      break;
    case Network::AcceptedClosed:
      if (KelPlayer* player = net->allPlayers_->FindPlayerByAddress(e->endpoint)) net->RemovePlayer(player);
      break;
    default: break;
  }
  return true;
}

// The link closing removes the local player, which ends the link and clears the player list.
bool KelNet::HandleClientEvent(Kel_Event* e) {
  KelNet* net = g_active;
  if (!net || !e) return false;
  switch (e->kind) {
    case Network::DataReceived: net->OnClientData(*e); break;
    case Network::SocketClosed:
      if (e->key == kKeyLink && net->localPlayer_) net->RemovePlayer(net->localPlayer_.Get());
      break;
    default: break;
  }
  return true;
}

// Consumes the first four bytes as a player id. Returns null for an unknown id, the local player,
// or a message that did not come from that player's own endpoint.
KelPlayer* KelNet::SenderOf(NetPayloadReader& reader, const Kel_Address& peer) {
  int32_t id = 0;
  if (!reader.ReadInt32(id)) return nullptr;
  KelPlayer* player = allPlayers_->FindPlayerByID(id);
  // A message naming a player counts only from that player's own endpoint.
  if (!player || player->IsLocal() || !player->GetAddress().IsSameEndpoint(peer)) return nullptr;
  return player;
}

// Join, group, object removal and level-entered messages are taken only over the listener's
// streams. Texts, data, input and ping answers may also come as datagrams.
void KelNet::OnHostData(Kel_Event& e) {
  if (!hosting_) return;
  NetPayloadReader r(e.payload, e.payloadLength);
  const bool tcp = e.key == kKeyListener;
  const bool udp = e.key == kKeyHostDatagram;
  switch (e.packetType) {
    case kMsgJoinRequest:
      if (tcp) OnJoinRequest(r, e.endpoint);
      break;
    case kMsgCreateGroup:
      if (tcp) OnCreateGroup(r, e.endpoint);
      break;
    case kMsgDestroyGroup:
      if (tcp) OnDestroyGroup(r, e.endpoint);
      break;
    case kMsgRemoveObject:
      // Only a joined player, over its own connection.
      if (tcp && allPlayers_->FindPlayerByAddress(e.endpoint)) OnRemoveObject(r, true);
      break;
    case kMsgText:
      if (tcp || udp) OnText(r, e.endpoint, true);
      break;
    case kMsgData:
      if (tcp || udp) OnData(r, e.endpoint, true);
      break;
    case kMsgKeyboardState:
      if (tcp || udp) OnKeyboardState(r, e.endpoint);
      break;
    case kMsgMouseState:
      if (tcp || udp) OnMouseState(r, e.endpoint);
      break;
    case kMsgLevelEntered:
      if (tcp) OnLevelEntered(r, e.endpoint);
      break;
    case kMsgPingAnswer:
      if (tcp || udp) OnPingAnswer(r, e.endpoint);
      break;
    default: break;
  }
}

// The link carries only the host's traffic, so a stream message is from the host by construction.
void KelNet::OnClientData(Kel_Event& e) {
  NetPayloadReader r(e.payload, e.payloadLength);
  const bool link = e.key == kKeyLink;
  // Datagrams count only from the host's own endpoint.
  const bool fromHost = link || (e.key == kKeyClientDatagram && accepted_ && e.endpoint.IsSameEndpoint(hostAddress_));
  switch (e.packetType) {
    case kMsgAnnouncement:
      if (e.key == kKeyDiscovery) OnAnnouncement(r);
      break;
    case kMsgJoinReply:
      if (link && joining_) OnJoinReply(r);
      break;
    case kMsgPlayerAdded:
      if (link && accepted_) OnPlayerAdded(r);
      break;
    case kMsgPlayerRemoved:
      if (link && accepted_) OnPlayerRemoved(r);
      break;
    case kMsgCreateObject:
      if (link && accepted_) OnCreateObject(e);
      break;
    case kMsgRemoveObject:
      if (link && accepted_) OnRemoveObject(r, false);
      break;
    case kMsgObjectSync:
      if (fromHost && accepted_) OnObjectSync(e);
      break;
    case kMsgText:
      if (fromHost && accepted_) OnText(r, e.endpoint, false);
      break;
    case kMsgData:
      if (fromHost && accepted_) OnData(r, e.endpoint, false);
      break;
    case kMsgLevelName:
      if (fromHost && accepted_) OnLevelName(r);
      break;
    case kMsgWorldSnapshot:
      if (link && accepted_) OnWorldSnapshot(e);
      break;
    case kMsgPing:
      if (fromHost && accepted_) AnswerPing();
      break;
    default: break;
  }
}

// Announcements are ignored once joined, so the discovered list no longer changes.
void KelNet::OnAnnouncement(NetPayloadReader& r) {
  if (accepted_) return;
  KelBroadcast heard;
  if (heard.ReadAnnouncement(r)) AddOrUpdateSession(heard);
}

// Checks run in order: room, password, free id, then the application's consent. Each refusal sends
// a negative code and the connection closes after it.
void KelNet::OnJoinRequest(NetPayloadReader& r, const Kel_Address& peer) {
  // One join per connection: a peer that already has a player is ignored.
  if (allPlayers_->FindPlayerByAddress(peer)) return;
  std::string password;
  Core::SmartPointer<KelPlayer> player = new ("Tandrel_Network", __LINE__) KelPlayer();
  // A request that cannot be read is a protocol error: the connection ends.
  if (!r.ReadText(password) || !player->ReadRecord(r)) {
    session_->CloseAcceptedConnection(kKeyListener, peer, false);
    return;
  }
  // The player is reached at its connection's address, whatever its record says.
  player->SetAddress(peer);
  player->SetLocal(false);
  // A refused connection has nothing more to do here: it goes once its
  // refusal has been sent, and holds no place meanwhile.
  auto reply = [&](int32_t code) {
    uint8_t b[4];
    Network::WriteFrameInt(b, code);
    const bool sent = session_->Send(kKeyListener, kMsgJoinReply, b, 4, peer);
    if (code < 0) session_->CloseAcceptedConnectionAfterSend(kKeyListener, peer);
    return sent;
  };
  // The count includes the host's own player, so with maxPlayers 4 and four present, the next
  // request is full.
  if (static_cast<int32_t>(allPlayers_->GetSize()) >= maxPlayers_) {
    reply(kJoinFull);
    return;
  }
  if (session_->HasPassword() && password != session_->GetPassword()) {
    reply(kJoinWrongPassword);
    return;
  }
  player->SetPlayerID(++g_playerIds);
  if (allPlayers_->FindPlayerByID(player->GetPlayerID())) {
    reply(kJoinIdTaken);
    return;
  }
  // Without a callback nobody can accept the player.
  const bool accepted = callback_ && Deliver(new ("Tandrel_Network", __LINE__)
                                                 NetPlayerMessage(NetMessage::kJoinRequest, player.Get()));
  // The callback may have ended hosting or shut down, and then no reply is sent.
  if (g_active != this || !hosting_) return;
  if (!accepted) {
    reply(kJoinRefused);
    return;
  }
  // Admitted before the reply leaves: the player may answer it at once, and
  // what a connection sends before it is admitted must be a join request.
  if (!session_->AdmitAcceptedConnection(kKeyListener, peer) || !reply(player->GetPlayerID())) return;
  // The list is sent before AddPlayer, so the joiner learns the current members first. Everyone
  // else then hears of the joiner.
  SendPlayerList(player.Get());
  AddPlayer(player.Get());
}

// The callback gets the raw four-byte code, whatever its value. A negative code is a refusal;
// anything else becomes the local player's id.
void KelNet::OnJoinReply(NetPayloadReader& r) {
  const uint8_t* data = r.GetCursor();
  int32_t code = 0;
  if (!r.ReadInt32(code)) return;
  if (callback_) Deliver(new ("Tandrel_Network", __LINE__) NetDataMessage(NetMessage::kJoinReply, 0, 4, data, nullptr));
  if (code < 0 || !localPlayer_) return;
  accepted_ = true;
  // Discovery stops once the join is accepted.
  session_->StopListeningForSessions(false);
  localPlayer_->SetPlayerID(code);
}

// A record whose id is already listed is ignored, so a repeated announcement of one player changes
// nothing.
void KelNet::OnPlayerAdded(NetPayloadReader& r) {
  Core::SmartPointer<KelPlayer> player = new ("Tandrel_Network", __LINE__) KelPlayer();
  if (!player->ReadRecord(r)) return;
  player->SetLocal(false);
  if (allPlayers_->FindPlayerByID(player->GetPlayerID())) return;
  AddPlayer(player.Get());
}

// The record is read into a temporary player, and only its id is used.
void KelNet::OnPlayerRemoved(NetPayloadReader& r) {
  KelPlayer record;
  if (!record.ReadRecord(r)) return;
  // It stands for the member with that id.
  if (KelPlayer* member = allPlayers_->FindPlayerByID(record.GetPlayerID())) RemovePlayer(member);
}

// After the name, the rest must be whole four-byte member ids. Unknown ids are skipped, so a group
// may end up with fewer members than were sent. The host's CreateGroup then stores it under the
// sender as owner.
void KelNet::OnCreateGroup(NetPayloadReader& r, const Kel_Address& peer) {
  KelPlayer* sender = SenderOf(r, peer);
  int32_t groupId = 0;
  std::string name;
  if (!sender || !r.ReadInt32(groupId) || !r.ReadText(name) || r.GetRemaining() % 4 != 0) return;
  Core::SmartPointer<KelGroup> group = new ("Tandrel_Network", __LINE__) KelGroup(name, sender);
  group->SetID(groupId);
  int32_t id = 0;
  while (r.GetRemaining() >= 4 && r.ReadInt32(id))
    if (KelPlayer* member = allPlayers_->FindPlayerByID(id)) group->AddPlayer(member);
  CreateGroup(group.Get());
}

void KelNet::OnDestroyGroup(NetPayloadReader& r, const Kel_Address& peer) {
  KelPlayer* sender = SenderOf(r, peer);
  int32_t groupId = 0;
  if (!sender || !r.ReadInt32(groupId)) return;
  // Only the group's owner destroys it: the host's own groups are not a
  // client's to take away.
  KelGroup* group = FindGroupByID(groupId, sender);
  if (group && group->GetOwner() == sender) DestroyGroup(group);
}

// The payload is captured before reading, so the host relays the sender's original bytes. Relayed
// texts go reliably to the group's remote members, and the host shows one only if its own player
// is in the group. A text claiming to be from the host itself is dropped.
void KelNet::OnText(NetPayloadReader& r, const Kel_Address& peer, bool relay) {
  const uint8_t* payload = r.GetCursor();
  const int32_t size = r.GetRemaining();
  int32_t senderId = 0, addressee = 0;
  std::string text;
  if (relay) {
    KelPlayer* sender = SenderOf(r, peer);
    if (!sender || sender->IsHost() || !r.ReadInt32(addressee) || !r.ReadText(text)) return;
    KelGroup* group = FindGroupByID(addressee, sender);
    if (!group) return;
    Core::SmartPointer<KelPlayer> hold(sender);
    SendToGroup(kMsgText, payload, static_cast<uint32_t>(size), group, true);
    if (localPlayer_ && group->HasPlayer(localPlayer_.Get()) && callback_)
      Deliver(new ("Tandrel_Network", __LINE__) NetTextMessage(text, sender));
    return;
  }
  // On a client the sender comes from the id in the payload; OnClientData already required the
  // message to come from the host.
  if (!r.ReadInt32(senderId) || !r.ReadInt32(addressee) || !r.ReadText(text)) return;
  KelPlayer* sender = allPlayers_->FindPlayerByID(senderId);
  if (!sender || sender->IsLocal() || !callback_) return;
  Core::SmartPointer<KelPlayer> hold(sender);
  Deliver(new ("Tandrel_Network", __LINE__) NetTextMessage(text, sender));
}

// Layout: sender id, group id, tag, byte length, then the bytes. A length of 6 needs six bytes to
// follow, and anything after them is ignored. The host relays the original payload and delivers
// locally only when its player is in the group.
void KelNet::OnData(NetPayloadReader& r, const Kel_Address& peer, bool relay) {
  const uint8_t* payload = r.GetCursor();
  const int32_t size = r.GetRemaining();
  KelPlayer* sender = nullptr;
  int32_t senderId = 0, groupId = 0, tag = 0, length = 0;
  if (relay) {
    sender = SenderOf(r, peer);
    if (!sender || sender->IsHost()) return;
  } else {
    if (!r.ReadInt32(senderId)) return;
    sender = allPlayers_->FindPlayerByID(senderId);
    if (!sender || sender->IsLocal()) return;
  }
  const uint8_t* data = nullptr;
  // The stated size must be what the payload holds.
  if (!r.ReadInt32(groupId) || !r.ReadInt32(tag) || !r.ReadInt32(length) || length < 0 || !r.ReadBytes(data, length))
    return;
  Core::SmartPointer<KelPlayer> hold(sender);
  if (relay) {
    KelGroup* group = FindGroupByID(groupId, sender);
    if (!group) return;
    SendToGroup(kMsgData, payload, static_cast<uint32_t>(size), group, true);
    if (!localPlayer_ || !group->HasPlayer(localPlayer_.Get())) return;
  }
  if (callback_)
    Deliver(new ("Tandrel_Network", __LINE__)
                NetDataMessage(NetMessage::kData, tag, length, length > 0 ? data : nullptr, sender));
}

// Only the host relays a removal, and only after removing the object itself. The 8 bytes forwarded
// are the owner id and number read here.
void KelNet::OnRemoveObject(NetPayloadReader& r, bool relay) {
  const uint8_t* payload = r.GetCursor();
  int32_t owner = 0, number = 0;
  if (!r.ReadInt32(owner) || !r.ReadInt32(number) || !world_) return;
  GameObject* found = FindNetworkObject(owner, number);
  if (!found) return;
  Core::SmartPointer<Core::Object> object = world_->AsObject(found);
  world_->EraseFromLayer(object.Get());
  ForgetNetworkObject(object.Get());
  if (relay) SendToGroup(kMsgRemoveObject, payload, 8, nullptr, true);
}

// Syncs are ignored until the local player has its world. The count field is read only to reach
// the owner and number.
void KelNet::OnObjectSync(const Kel_Event& e) {
  if (!world_ || !localPlayer_ || !localPlayer_->HasWorld()) return;
  NetworkFile file(world_, e.payload, e.payloadLength);
  int32_t count = 0, owner = 0, number = 0;
  file.ReadInt32(count);
  file.ReadInt32(owner);
  file.ReadInt32(number);
  if (file.IsFailed()) return;
  if (GameObject* found = FindNetworkObject(owner, number)) world_->NetworkSyncReceive(world_->AsObject(found), file);
}

// Creation messages before the world snapshot are ignored, so objects come either from the
// snapshot or after it.
void KelNet::OnCreateObject(const Kel_Event& e) {
  if (!world_ || !localPlayer_ || !localPlayer_->HasWorld()) return;
  NetworkFile file(world_, e.payload, e.payloadLength);
  ReadReplica(file);
}

// The tracked list is emptied first; objects already in layers are not erased. The world counts as
// received even when the count cannot be read.
void KelNet::OnWorldSnapshot(const Kel_Event& e) {
  if (!world_ || !localPlayer_) return;
  replicated_.clear();
  NetworkFile file(world_, e.payload, e.payloadLength);
  int32_t count = 0;
  // Each record takes at least its layer index and name length.
  if (file.ReadCount(count, 8)) {
    for (int32_t i = 0; i < count; ++i)
      if (!ReadReplica(file)) break;  // the rest cannot be found again
  }
  localPlayer_->SetWorldReceived(true);
}

void KelNet::OnLevelName(NetPayloadReader& r) {
  std::string name;
  if (!r.ReadText(name) || !world_) return;
  // The level changes only when the name differs, so the repeated sends each tick do nothing once
  // the client is there.
  if (world_->GetCurrentLevelName().ToStdString() != name) world_->GoToLevel(Core::String(name));
}

void KelNet::OnKeyboardState(NetPayloadReader& r, const Kel_Address& peer) {
  KelPlayer* sender = SenderOf(r, peer);
  // Whole key-state entries only.
  if (!sender || r.GetRemaining() % kKeyStateSize != 0) return;
  const uint8_t* entries = nullptr;
  const int32_t size = r.GetRemaining();
  if (!r.ReadBytes(entries, size)) return;
  if (Input::Keyboard* keyboard = sender->GetKeyboard()) keyboard->ImportKeyStates(entries, size);
}

void KelNet::OnMouseState(NetPayloadReader& r, const Kel_Address& peer) {
  KelPlayer* sender = SenderOf(r, peer);
  if (!sender || r.GetRemaining() != kMouseSnapshotSize) return;
  const uint8_t* snapshot = nullptr;
  if (!r.ReadBytes(snapshot, kMouseSnapshotSize)) return;
  if (Input::Mouse* mouse = sender->GetMouse()) mouse->ImportSnapshot(snapshot, kMouseSnapshotSize);
}

// A client entering a level asks the host, which answers with a world snapshot on that client's
// connection.
void KelNet::OnLevelEntered(NetPayloadReader& r, const Kel_Address& peer) {
  if (KelPlayer* sender = SenderOf(r, peer)) SendWorldSnapshot(sender);
}

void KelNet::OnPingAnswer(NetPayloadReader& r, const Kel_Address& peer) {
  // The round trip is measured from the latest SendPings stamp for that player.
  if (KelPlayer* sender = SenderOf(r, peer)) SetPingTime(sender->GetPlayerID(), Core::GetTime());
}

}  // namespace Tandrel
