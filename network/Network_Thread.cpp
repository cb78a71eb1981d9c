// The session's network thread: one cycle carries out the close, connect
// and queued-send requests, hands waiting frames to the queue and builds the
// poll set under the session lock, waits in one poll without it, then
// handles what poll reported under the lock again.
//
// What it reads is bounded: one chunk per readable stream per cycle, a few
// datagrams and accepts per socket per cycle. A stream's bytes are cut into
// frames only as fast as the queue takes them; a stream with a whole frame
// waiting is not read (its peer waits in TCP), and the thread waits for
// room on its wake handle, which dispatch signals, never by spinning.
// Waiting streams take their turns in rotation, a few frames each, so that
// the queue's room goes round. Connections the application has not admitted
// are kept, timed and made room among by the admission rule of the design
// note in Network_Engine.h. The poll waits no longer than the nearest
// deadline (a pending time-out, a refusal's linger), so a long poll time-out
// delays no close.
#include <algorithm>
#include <cmath>

#include "network/Network_Engine.h"

namespace Network {

using PAL::ThreadManager;

namespace {

constexpr int32_t kDatagramsPerCycle = 64;
constexpr int32_t kAcceptsPerCycle = 16;
// Frames one waiting stream hands to the queue in one turn.
constexpr int32_t kFramesPerTurn = 16;
// A close that waits for a caller to let go of its record is tried again
// this soon, whatever the poll time-out: the caller's own wake may have come
// while it still held the record.
constexpr int32_t kInUseRetryMs = 1;

uint32_t IPv4Of(const Kel_Address& a) {
  uint8_t ip[4];
  PAL::GetAddressIPv4(a.address, ip);
  return (uint32_t{ip[0]} << 24) | (uint32_t{ip[1]} << 16) | (uint32_t{ip[2]} << 8) | ip[3];
}

// Datagrams are counted against their sender, accepts and closes against
// the remote address; stream records number themselves from 1, below both
// bits.
uint64_t DatagramSource(const Kel_Address& from) {
  return (uint64_t{1} << 63) | (uint64_t{IPv4Of(from)} << 16) | from.GetPort();
}
uint64_t ConnectionSource(const Kel_Address& peer) { return (uint64_t{1} << 62) | IPv4Of(peer); }

}  // namespace

void Kel_Session::NetworkThread(PAL::Thread* thread) {
  static_cast<Kel_Session*>(thread->userData)->RunNetworkThread(thread);
}

void Kel_Session::PostThread(const Kel_Event& event, PAL::Thread* thread) {
  if (!queue_.Post(event, thread)) FreePacket(event.packet);
}

void Kel_Session::RunNetworkThread(PAL::Thread* thread) {
  Core::Timer cycle;
  cycle.Start();
  double carried = 0.0;
  std::vector<Kel_Socket*> targets;
  std::vector<PAL::PollEntry> entries;
  for (;;) {
    if (!ThreadManager::WriteLock(sessionLock_)) {
      if (!ThreadManager::Sleep(1, thread)) break;
      continue;
    }
    if (!PAL::Thread::KeepRunning(thread)) {
      ThreadManager::ReadWriteUnlock(sessionLock_);
      break;
    }
    cycles_.fetch_add(1);
    ProcessCloseRequests(thread);
    const size_t closesLeft = closeRequests_.size();
    ProcessConnectRequests(thread);
    ProcessSendRequests(thread);
    ExpirePendingConnections();
    const bool waitingForRoom = DeliverWaitingFrames(thread);

    targets.clear();
    entries.clear();
    for (std::list<Kel_Socket>* table : {&sockets_, &accepted_}) {
      for (Kel_Socket& r : *table) {
        if (r.closing || r.handle == PAL::kNoSocket) continue;
        if (r.broken) {
          RequestCloseLocked(&r, nullptr);
          continue;
        }
        PAL::PollEntry e;
        e.handle = r.handle;
        e.wantWrite = r.connecting || r.outgoingBytes.load() > 0;
        // A stream with a whole frame waiting is read once it has gone; a
        // refused one is not read at all.
        if (r.state & STATE_WATCHED) e.wantRead = !r.framesWaiting && !r.closeAfterSend;
        if (e.wantRead || e.wantWrite) {
          targets.push_back(&r);
          entries.push_back(e);
        }
      }
    }
    // Closes asked for while setting up this cycle (a deadline passed, a bad
    // frame, a broken send) are carried out at once rather than after the
    // poll; otherwise the poll waits until the nearest deadline at most.
    int32_t wait = closeRequests_.size() > closesLeft ? 0 : PollWait();
    if (closesLeft > 0 && (wait < 0 || wait > kInUseRetryMs)) wait = kInUseRetryMs;
    ThreadManager::ReadWriteUnlock(sessionLock_);

    if (entries.empty() && !waitingForRoom) {
      // Idle: a compensated pause of about the select time-out per cycle.
      if (cycle.GetElapsed() <= carried) {
        ThreadManager::Sleep(0, nullptr);
        continue;
      }
      cycle.Reset();
      cycle.Start();
      // The pause waits on the wake handle, so that a caller's request or a
      // stop ends it at once.
      if (wake_ != PAL::kNoSocket) {
        PAL::PollEntry e;
        e.handle = wake_;
        e.wantRead = true;
        if (PAL::SocketPoll(&e, 1, wait) > 0) {
          PAL::WakeClear(wake_);
          continue;
        }
      } else if (!ThreadManager::Sleep(wait, thread)) {
        continue;
      }
      carried = cycle.GetElapsed() - wait;
      cycle.Reset();
      cycle.Start();
      continue;
    }
    // Frames waiting for room: dispatch wakes the poll once it has made
    // some (the time-out still serves the requests).
    if (waitingForRoom) queue_.RequestWake();
    if (wake_ != PAL::kNoSocket) {
      PAL::PollEntry e;
      e.handle = wake_;
      e.wantRead = true;
      entries.push_back(e);
    }
    const int32_t ready = PAL::SocketPoll(entries.data(), static_cast<int32_t>(entries.size()), wait);
    if (wake_ != PAL::kNoSocket && entries.back().readable) PAL::WakeClear(wake_);
    if (ready <= 0) continue;

    if (!ThreadManager::WriteLock(sessionLock_)) continue;
    // Records stay alive: only this thread removes them.
    for (size_t i = 0; i < targets.size(); ++i) {
      Kel_Socket* r = targets[i];
      if (r->closing) continue;
      if (entries[i].writable) HandleWritable(r, thread);
      if (entries[i].readable && !r->closing) HandleReadable(r, thread);
    }
    ThreadManager::ReadWriteUnlock(sessionLock_);
  }
  ThreadEnded(true);
}

int32_t Kel_Session::PollWait() const {
  const int32_t timeout = pendingTimeoutMs_.load();
  bool any = false;
  double nearest = 0.0;
  for (const Kel_Socket& r : accepted_) {
    if (r.closing || (r.admitted && !r.closeAfterSend)) continue;
    const double due = r.closeAfterSend ? r.closeBy : r.acceptedAt + timeout;
    if (!any || due < nearest) nearest = due;
    any = true;
  }
  if (!any) return selectTimeout_;
  // Rounded up, so that the poll ends at the deadline or just after it and
  // the next cycle finds it passed.
  const double left = std::ceil(nearest - Core::GetTime());
  if (left <= 0.0) return 0;
  if (selectTimeout_ >= 0 && left >= selectTimeout_) return selectTimeout_;
  return static_cast<int32_t>(std::min<double>(left, INT32_MAX));
}

bool Kel_Session::AwaitsAnswer(const Kel_Socket& r) const {
  return r.accepted && !r.admitted && r.askedToJoin && joinRequestType_.load() >= 0;
}

bool Kel_Session::DeliverWaitingFrames(PAL::Thread* thread) {
  // Streams whose frames wait for the application's answer to a join
  // request do not wait for room: they are left out, or the thread would
  // wake for room that changes nothing for them.
  waiting_.clear();
  for (std::list<Kel_Socket>* table : {&sockets_, &accepted_})
    for (Kel_Socket& r : *table)
      if (r.framesWaiting && !r.closing && r.handle != PAL::kNoSocket && (r.state & STATE_WATCHED) && !AwaitsAnswer(r))
        waiting_.push_back(&r);
  if (waiting_.empty()) return false;
  // Turns go round, starting one further each cycle, until the queue takes
  // no more: a flooding stream gets its share of the room and no more.
  std::rotate(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(turn_++ % waiting_.size()),
              waiting_.end());
  for (bool moved = true; moved && !waiting_.empty();) {
    moved = false;
    for (Kel_Socket*& r : waiting_) {
      if (DeliverFrames(*r, kFramesPerTurn, thread) > 0) moved = true;
      if (!r->framesWaiting || r->closing || AwaitsAnswer(*r)) r = nullptr;
    }
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), nullptr), waiting_.end());
  }
  return !waiting_.empty();
}

int32_t Kel_Session::DeliverFrames(Kel_Socket& record, int32_t most, PAL::Thread* thread) {
  if (!ThreadManager::Lock(record.receiveMutex)) return 0;
  const int32_t joinType = joinRequestType_.load();
  const bool screened = record.accepted && !record.admitted && joinType >= 0;
  bool finished = false;
  int32_t posted = 0;
  // A stream that is no longer watched is the synchronous Receive's, and a
  // refused one says nothing more.
  const bool open = (record.state & STATE_WATCHED) && !record.closeAfterSend;
  // One join request at a time: the next frame waits until the first is
  // answered.
  while (open && posted < most && !(screened && record.askedToJoin)) {
    uint8_t* packet = record.heldPacket;
    record.heldPacket = nullptr;
    if (!packet) {
      const Kel_Stream_State::Head head = record.stream.Take(packet);
      if (head == Kel_Stream_State::Head::kNone) break;
      if (head == Kel_Stream_State::Head::kBroken) {
        finished = true;
        break;
      }
    }
    // Before it has joined, a connection has nothing to say but its join
    // request; anything else is a protocol error that ends it.
    if (screened && ReadFrameInt(packet) != joinType) {
      FreePacket(packet);
      finished = true;
      break;
    }
    Kel_Event event = MakeEvent(DataReceived, record.key, &record, record.remote, packet, false);
    event.source = record.source;
    if (!queue_.Post(event, thread)) {
      record.heldPacket = packet;
      break;
    }
    if (screened) record.askedToJoin = true;
    ++posted;
  }
  record.framesWaiting = record.heldPacket || record.stream.Peek() != Kel_Stream_State::Head::kNone;
  ThreadManager::Unlock(record.receiveMutex);
  if (finished) RequestCloseLocked(&record, nullptr);
  return posted;
}

void Kel_Session::ProcessCloseRequests(PAL::Thread* thread) {
  for (auto it = closeRequests_.begin(); it != closeRequests_.end();) {
    Kel_Event& request = *it;
    std::list<Kel_Socket>& table = request.flag ? accepted_ : sockets_;
    auto found = std::find_if(table.begin(), table.end(), [&](const Kel_Socket& r) { return &r == request.socket; });
    if (found == table.end()) {
      if (request.done) request.done->store(true);
      it = closeRequests_.erase(it);
      continue;
    }
    // A caller still works on it: the descriptor stays open until it is done,
    // so its number cannot be reused under that caller.
    if (found->useCount.load() > 0) {
      ++it;
      continue;
    }
    const Kel_Address endpoint = found->remote;
    const int32_t key = found->key;
    const bool accepted = found->accepted;
    RemoveRecordLocked(table, found);
    if (request.done) request.done->store(true);
    Kel_Event closed = MakeEvent(accepted ? AcceptedClosed : SocketClosed, key, nullptr, endpoint, nullptr, false);
    if (accepted) closed.source = ConnectionSource(endpoint);
    // Posted even while the thread is being stopped, as Shutdown's own
    // closes are: the record is gone, so Shutdown would not report it, and
    // the application must hear of every socket it was told of.
    queue_.Post(closed, thread, true);
    it = closeRequests_.erase(it);
  }
}

void Kel_Session::ProcessConnectRequests(PAL::Thread* thread) {
  for (auto it = connectRequests_.begin(); it != connectRequests_.end();) {
    Kel_Event& request = *it;
    Kel_Socket* record = FindOpenLocked(request.key);
    if (!record) {
      PostThread(MakeEvent(ConnectResult, request.key, nullptr, request.endpoint, nullptr, true), thread);
      it = connectRequests_.erase(it);
      continue;
    }
    if (!record->connecting) {
      if (record->connectFailed) {
        // The fresh socket can only replace the old one once no caller
        // works on it; until then the request waits.
        if (record->useCount.load() > 0) {
          ++it;
          continue;
        }
        record->Renew();
      }
      record->connecting = true;
      const PAL::SocketError e = record->handle == PAL::kNoSocket
                                     ? PAL::SocketError::kOther
                                     : PAL::SocketConnect(record->handle, request.endpoint.address);
      if (e != PAL::SocketError::kNone && e != PAL::SocketError::kInProgress && e != PAL::SocketError::kWouldBlock) {
        record->connecting = false;
        record->connectFailed = record->kind == SOCKET_STREAM;
        PostThread(MakeEvent(ConnectResult, record->key, nullptr, request.endpoint, nullptr, true), thread);
        it = connectRequests_.erase(it);
        continue;
      }
    }
    ++it;  // completed when poll reports the socket writable
  }
}

void Kel_Session::ProcessSendRequests(PAL::Thread* thread) {
  for (auto it = sendRequests_.begin(); it != sendRequests_.end();) {
    Kel_Event& request = *it;
    Kel_Socket* record = FindOpenLocked(request.key);
    Kel_Socket* target = nullptr;
    if (record && record->kind == SOCKET_STREAM && record->connecting) {
      ++it;  // waits for the connect
      continue;
    }
    bool ok = false;
    if (record && record->kind == SOCKET_DATAGRAM) {
      ok = record->SendRawTo(request.packet, request.packetLength, request.endpoint) == request.packetLength;
    } else if (record && record->kind == SOCKET_STREAM) {
      // Matched by key and peer: a stalled peer never takes another's send.
      // A send queued before its connection was refused still goes
      // there: it is most likely the refusal itself.
      if (record->connected)
        target = record->remote.IsSameEndpoint(request.endpoint) ? record : nullptr;
      else
        target = FindOpenAcceptedLocked(request.key, request.endpoint, request.flag);
      if (target) {
        const QueueResult r = QueuePacket(*target, request.packet, request.packetLength);
        ok = r == QueueResult::kQueued;
        if (!ok) RequestCloseLocked(target, nullptr);
        if (request.flag && target->sendsDue > 0) --target->sendsDue;
      }
    }
    PostThread(MakeEvent(SendResult, request.key, nullptr, request.endpoint, nullptr, !ok), thread);
    FreePacket(request.packet);
    it = sendRequests_.erase(it);
  }
}

void Kel_Session::ExpirePendingConnections() {
  const int32_t timeout = pendingTimeoutMs_.load();
  const double now = Core::GetTime();
  for (Kel_Socket& r : accepted_) {
    if (r.closing) continue;
    if (r.closeAfterSend) {
      if ((r.sendsDue == 0 && r.outgoingBytes.load() == 0) || now >= r.closeBy) RequestCloseLocked(&r, nullptr);
    } else if (!r.admitted && now - r.acceptedAt >= timeout) {
      RequestCloseLocked(&r, nullptr);
    }
  }
}

void Kel_Session::MakeRoomForNewcomer(const Kel_Address& peer) {
  // The admission rule and its reasons: the design note in Network_Engine.h.
  // Here, the pending connections are counted by address in accepting order,
  // each address noting the one it would give up.
  struct Holder {
    uint32_t address;
    int32_t count;
    Kel_Socket* oldest;  // the one to close: the oldest not waiting for an answer, if any
    int32_t oldestOrder;
  };
  // Each pending connection adds at most one address; the bound keeps them
  // to kMaxPendingConnections before the newcomer.
  Holder holders[kMaxPendingConnections + 1];
  int32_t addresses = 0;
  int32_t pending = 0;
  int32_t order = 0;
  for (Kel_Socket& r : accepted_) {  // in accepting order
    ++order;
    if (!IsPending(r)) continue;
    ++pending;
    const uint32_t address = IPv4Of(r.remote);
    Holder* h = std::find_if(holders, holders + addresses, [&](const Holder& x) { return x.address == address; });
    if (h == holders + addresses) {
      if (addresses == kMaxPendingConnections + 1) continue;
      *h = Holder{address, 0, &r, order};
      ++addresses;
    } else if (AwaitsAnswer(*h->oldest) && !AwaitsAnswer(r)) {
      h->oldest = &r;
      h->oldestOrder = order;
    }
    ++h->count;
  }
  const uint32_t own = IPv4Of(peer);
  const Holder* mine = std::find_if(holders, holders + addresses, [&](const Holder& x) { return x.address == own; });
  if (mine == holders + addresses) mine = nullptr;
  const Holder* from = nullptr;
  if (mine && mine->count >= kMaxPendingPerAddress) {
    from = mine;
  } else if (pending >= kMaxPendingConnections) {
    // The heaviest; among equals the newcomer's own address, else the one
    // whose oldest came first.
    for (const Holder* h = holders; h != holders + addresses; ++h) {
      if (!from || h->count > from->count ||
          (h->count == from->count && from != mine && (h == mine || h->oldestOrder < from->oldestOrder)))
        from = h;
    }
  }
  if (from) RequestCloseLocked(from->oldest, nullptr);
}

void Kel_Session::HandleWritable(Kel_Socket* record, PAL::Thread* thread) {
  if (record->connecting) {
    const PAL::SocketError e = PAL::SocketConnectResult(record->handle);
    if (e == PAL::SocketError::kInProgress) return;
    record->connecting = false;
    if (e == PAL::SocketError::kNone) {
      record->connected = true;
      for (auto it = connectRequests_.begin(); it != connectRequests_.end(); ++it) {
        if (it->key == record->key) {
          record->remote = it->endpoint;
          connectRequests_.erase(it);
          break;
        }
      }
      PostThread(MakeEvent(ConnectResult, record->key, record, record->remote, nullptr, false), thread);
    } else {
      record->connected = false;
      record->connectFailed = true;
      connectRequests_.remove_if([&](const Kel_Event& r) { return r.key == record->key; });
      PostThread(MakeEvent(ConnectResult, record->key, nullptr, record->remote, nullptr, true), thread);
    }
    return;
  }
  if (!ThreadManager::Lock(record->sendMutex)) return;
  const bool ok = FlushLocked(*record);
  ThreadManager::Unlock(record->sendMutex);
  if (!ok) RequestCloseLocked(record, nullptr);
}

void Kel_Session::HandleReadable(Kel_Socket* record, PAL::Thread* thread) {
  if (record->kind == SOCKET_STREAM && !record->connected && !record->accepted) {
    if (PAL::SocketIsListening(record->handle)) AcceptConnections(record, thread);
    return;
  }
  if (record->kind == SOCKET_STREAM) {
    // Unwatched since the poll began: the stream is the synchronous
    // Receive's now.
    if (!(record->state & STATE_WATCHED)) return;
    if (!ThreadManager::Lock(record->receiveMutex)) return;
    const bool finished = !record->framesWaiting && record->stream.Receive(record->handle);
    record->framesWaiting = record->heldPacket || record->stream.Peek() != Kel_Stream_State::Head::kNone;
    ThreadManager::Unlock(record->receiveMutex);
    if (finished) RequestCloseLocked(record, nullptr);
    else if (record->framesWaiting) DeliverFrames(*record, kFramesPerTurn, thread);
    return;
  }
  // Datagrams: a whole frame each, or nothing. Empty datagrams and the
  // port-unreachable reports of earlier sends are ignored on every key, so
  // no stranger can close a socket by sending nothing.
  if (!ThreadManager::Lock(record->receiveMutex)) return;
  if (!record->EnsureBuffer(kMaxDatagramSize, 0)) {
    ThreadManager::Unlock(record->receiveMutex);
    return;
  }
  std::vector<std::pair<uint8_t*, Kel_Address>> received;
  for (int32_t i = 0; i < kDatagramsPerCycle; ++i) {
    Kel_Address from;
    const int32_t n = PAL::SocketReceiveFrom(record->handle, record->receiveBuffer.data(), kMaxDatagramSize, from.address);
    if (n < 0) {
      if (PAL::GetLastSocketError() == PAL::SocketError::kWouldBlock) break;
      continue;
    }
    const uint8_t* frame = record->receiveBuffer.data();
    if (n < kFrameHeaderSize || ReadFrameInt(frame + 4) != n) continue;
    uint8_t* packet = MakePacket(ReadFrameInt(frame), frame + kFrameHeaderSize, n - kFrameHeaderSize);
    if (!packet) continue;
    from.UpdateText();
    received.emplace_back(packet, from);
  }
  ThreadManager::Unlock(record->receiveMutex);
  for (auto& [packet, from] : received) {
    Kel_Event event = MakeEvent(DataReceived, record->key, record, from, packet, false);
    event.source = DatagramSource(from);
    PostThread(event, thread);
  }
}

void Kel_Session::AcceptConnections(Kel_Socket* listener, PAL::Thread* thread) {
  for (int32_t i = 0; i < kAcceptsPerCycle; ++i) {
    Kel_Address peer;
    const PAL::SocketHandle h = PAL::SocketAccept(listener->handle, peer.address);
    if (h == PAL::kNoSocket) {
      const PAL::SocketError e = PAL::GetLastSocketError();
      if (e != PAL::SocketError::kWouldBlock && e != PAL::SocketError::kConnectionAborted)
        PostThread(MakeEvent(ConnectionAccepted, listener->key, nullptr, peer, nullptr, true), thread);
      return;
    }
    peer.UpdateText();
    // An address whose share of the queue is full (its accepts and closes
    // queued and its connections open: a peer reconnecting while dispatch
    // stalls), or a full connections' part, lets no further connection in
    // until room comes back (dispatch takes accepts and closes out, an open
    // connection's close is dispatched), and closes nothing to make room.
    if (!queue_.HasRoomForConnection(ConnectionSource(peer))) {
      PAL::SocketClose(h);
      continue;
    }
    MakeRoomForNewcomer(peer);
    Kel_Socket* record = nullptr;
    try {
      accepted_.emplace_back();
      record = &accepted_.back();
    } catch (const std::bad_alloc&) {
      PAL::SocketClose(h);
      PostThread(MakeEvent(ConnectionAccepted, listener->key, nullptr, peer, nullptr, true), thread);
      continue;
    }
    record->kind = SOCKET_STREAM;
    record->key = listener->key;
    record->state = listener->state.load();
    record->options = listener->options;
    record->local = listener->local;
    record->accepted = true;
    record->connected = true;
    record->handle = h;
    record->remote = peer;
    record->acceptedAt = Core::GetTime();
    record->source = ++lastSource_;
    record->receiveMutex = threadManager_->CreateMutex(PAL::kMutexNormal);
    record->sendMutex = threadManager_->CreateMutex(PAL::kMutexNormal);
    Kel_Event accepted = MakeEvent(ConnectionAccepted, listener->key, record, peer, nullptr, false);
    accepted.source = ConnectionSource(peer);
    if (!record->receiveMutex || !record->sendMutex) {
      threadManager_->DestroyMutex(record->receiveMutex);
      threadManager_->DestroyMutex(record->sendMutex);
      accepted_.pop_back();  // closes the socket
      accepted.socket = nullptr;
      accepted.flag = true;
      PostThread(accepted, thread);
      continue;
    }
    // Unannounced, a connection is not kept: nobody would hear of its close.
    if (!queue_.Post(accepted, thread)) RemoveRecordLocked(accepted_, std::prev(accepted_.end()));
  }
}

}  // namespace Network
