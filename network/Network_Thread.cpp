// The session's network thread: one cycle carries out the close, connect
// and queued-send requests and builds the poll set under the session lock,
// waits in one poll without it, then handles what poll reported under the
// lock again.
//
// What it reads is bounded: one chunk per readable stream per cycle, a few
// datagrams and accepts per socket per cycle, no stream reads while the
// event queue is full (the peers wait in TCP), at most
// kMaxPendingConnections connections that the application has not
// admitted, each closed when the pending time-out passes or when a newcomer
// needs its place.
#include <algorithm>

#include "network/Network_Engine.h"

namespace Network {

using PAL::ThreadManager;

namespace {

constexpr int32_t kDatagramsPerCycle = 64;
constexpr int32_t kAcceptsPerCycle = 16;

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
    ProcessCloseRequests(thread);
    ProcessConnectRequests(thread);
    ProcessSendRequests(thread);
    ExpirePendingConnections();

    targets.clear();
    entries.clear();
    const bool full = queue_.IsFull();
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
        if (r.state & STATE_WATCHED) {
          const bool stream = r.kind == SOCKET_STREAM && r.connected;
          e.wantRead = !stream || !full;
        }
        if (e.wantRead || e.wantWrite) {
          targets.push_back(&r);
          entries.push_back(e);
        }
      }
    }
    ThreadManager::ReadWriteUnlock(sessionLock_);

    if (entries.empty()) {
      // Idle: a compensated pause of about the select time-out per cycle.
      if (cycle.GetElapsed() <= carried) {
        ThreadManager::Sleep(0, nullptr);
        continue;
      }
      cycle.Reset();
      cycle.Start();
      if (!ThreadManager::Sleep(selectTimeout_, thread)) continue;
      carried = cycle.GetElapsed() - selectTimeout_;
      cycle.Reset();
      cycle.Start();
      continue;
    }
    const int32_t ready = PAL::SocketPoll(entries.data(), static_cast<int32_t>(entries.size()), selectTimeout_);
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
    PostThread(MakeEvent(accepted ? AcceptedClosed : SocketClosed, key, nullptr, endpoint, nullptr, false), thread);
    it = closeRequests_.erase(it);
  }
}

void Kel_Session::ProcessConnectRequests(PAL::Thread* thread) {
  for (auto it = connectRequests_.begin(); it != connectRequests_.end();) {
    Kel_Event& request = *it;
    Kel_Socket* record = FindLocked(request.key);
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
    Kel_Socket* record = FindLocked(request.key);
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
      if (record->connected)
        target = record->remote.IsSameEndpoint(request.endpoint) ? record : nullptr;
      else
        target = FindAcceptedConnection(request.key, request.endpoint);
      if (target) {
        const QueueResult r = QueuePacket(*target, request.packet, request.packetLength);
        ok = r == QueueResult::kQueued;
        if (!ok) RequestCloseLocked(target, nullptr);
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
  for (Kel_Socket& r : accepted_)
    if (!r.admitted && !r.closing && now - r.acceptedAt >= timeout) RequestCloseLocked(&r, nullptr);
}

void Kel_Session::MakeRoomForNewcomer() {
  // Turning the newcomer away would let a peer that keeps the slots full
  // (reopening each connection as it is closed) shut every player out; the
  // oldest unjoined connection has had the longest to join, so it goes.
  // Idle ones (no whole frame received yet) go first: a player asks to join
  // as soon as it is connected, and while a churning peer makes the slots
  // turn over faster than the application dispatches, a plain oldest-first
  // rule would close that player before its request is read.
  Kel_Socket* oldest = nullptr;
  Kel_Socket* oldestIdle = nullptr;
  int32_t pending = 0;
  for (Kel_Socket& r : accepted_) {  // in accepting order
    if (r.admitted || r.closing) continue;
    if (!oldest) oldest = &r;
    if (!oldestIdle && !r.spoke) oldestIdle = &r;
    ++pending;
  }
  if (pending >= kMaxPendingConnections) RequestCloseLocked(oldestIdle ? oldestIdle : oldest, nullptr);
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
    std::vector<uint8_t*> packets;
    if (!ThreadManager::Lock(record->receiveMutex)) return;
    const bool finished = record->stream.Read(record->handle, packets);
    ThreadManager::Unlock(record->receiveMutex);
    if (!packets.empty()) record->spoke = true;
    for (uint8_t* p : packets) PostThread(MakeEvent(DataReceived, record->key, record, record->remote, p, false), thread);
    if (finished) RequestCloseLocked(record, nullptr);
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
  for (auto& [packet, from] : received)
    PostThread(MakeEvent(DataReceived, record->key, record, from, packet, false), thread);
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
    MakeRoomForNewcomer();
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
    record->receiveMutex = threadManager_->CreateMutex(PAL::kMutexNormal);
    record->sendMutex = threadManager_->CreateMutex(PAL::kMutexNormal);
    if (!record->receiveMutex || !record->sendMutex) {
      threadManager_->DestroyMutex(record->receiveMutex);
      threadManager_->DestroyMutex(record->sendMutex);
      accepted_.pop_back();  // closes the socket
      PostThread(MakeEvent(ConnectionAccepted, listener->key, nullptr, peer, nullptr, true), thread);
      continue;
    }
    PostThread(MakeEvent(ConnectionAccepted, listener->key, record, peer, nullptr, false), thread);
  }
}

}  // namespace Network
