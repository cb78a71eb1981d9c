// The manager, session start and shut-down, sockets by key, framed sends
// and the synchronous receive, and the discovery broadcast.
#include <algorithm>
#include <cstring>

#include "core/Core_Memory.h"
#include "network/Network_Engine.h"

namespace Network {

using PAL::ThreadManager;

namespace {

// Scoped session lock.
class ReadGuard {
 public:
  explicit ReadGuard(void* lock) : lock_(ThreadManager::ReadLock(lock) ? lock : nullptr) {}
  ~ReadGuard() {
    if (lock_) ThreadManager::ReadWriteUnlock(lock_);
  }
  bool Held() const { return lock_ != nullptr; }

 private:
  void* lock_;
};

class WriteGuard {
 public:
  explicit WriteGuard(void* lock) : lock_(ThreadManager::WriteLock(lock) ? lock : nullptr) {}
  ~WriteGuard() {
    if (lock_) ThreadManager::ReadWriteUnlock(lock_);
  }
  bool Held() const { return lock_ != nullptr; }

 private:
  void* lock_;
};

// Holds a record's use count for the scope.
class Use {
 public:
  explicit Use(Kel_Socket* record) : record_(record) {
    if (record_) record_->Acquire();
  }
  ~Use() {
    if (record_) record_->Release();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  Kel_Socket* record_;
};

class MutexGuard {
 public:
  explicit MutexGuard(void* mutex) : mutex_(ThreadManager::Lock(mutex) ? mutex : nullptr) {}
  ~MutexGuard() {
    if (mutex_) ThreadManager::Unlock(mutex_);
  }
  bool Held() const { return mutex_ != nullptr; }

 private:
  void* mutex_;
};

// An OpenSocket call whose SocketOpened handler runs on this thread, in a
// chain, innermost first: a handler may open another socket. `counted`:
// still in its session's count of openings being announced; a Shutdown on
// this thread takes it out (the handler has had its event) and the call
// then leaves the session alone.
struct Opening {
  const Kel_Session* session;
  Opening* outer;
  bool counted;
};
thread_local Opening* t_openings = nullptr;

}  // namespace

// A blocking receive or connect while it may wait: the records it works
// on, whether it must give up, and the wake handle that cuts its poll short
// (none when none could be made: it then looks at `ended` every few
// milliseconds). Registered with the session from before it waits until it
// has let go of the receive mutex, so that the session lock is never taken
// under it.
struct Kel_Session::CallWaiter {
  CallWaiter(Kel_Session& owner, const Kel_Socket* read, const std::vector<Kel_Socket*>* accepted = nullptr)
      : session(owner), record(read), connections(accepted) {}
  ~CallWaiter() { session.UnregisterWait(*this); }
  CallWaiter(const CallWaiter&) = delete;
  CallWaiter& operator=(const CallWaiter&) = delete;
  bool WorksOn(const Kel_Socket* r) const {
    return r == record || (connections && std::find(connections->begin(), connections->end(), r) != connections->end());
  }

  Kel_Session& session;
  const Kel_Socket* record;
  const std::vector<Kel_Socket*>* connections;  // a listener's, or null
  PAL::SocketHandle wake = PAL::kNoSocket;
  std::atomic<bool> ended{false};
  bool registered = false;
};

// ---- Manager ----

Kel_Network_Manager::~Kel_Network_Manager() { DestroyAllSessions(); }

bool Kel_Network_Manager::StartNetwork() {
  // POSIX sockets need no library start; sends never raise SIGPIPE.
  if (started_) return false;
  started_ = true;
  return true;
}

Kel_Session* Kel_Network_Manager::CreateSession(const std::string& name, const std::string& password,
                                                bool hasPassword, Kel_Handler handler, int32_t threadPriority,
                                                bool threadedDispatch, int32_t maximumWorkers, int32_t pollInterval,
                                                int32_t selectTimeout) {
  Kel_Session* session = new ("Network_Session", __LINE__) Kel_Session();
  if (!session->Init(name, password, hasPassword, handler, threadPriority, threadedDispatch, maximumWorkers,
                     pollInterval, selectTimeout)) {
    delete session;
    return nullptr;
  }
  sessions_.push_back(session);
  return session;
}

bool Kel_Network_Manager::DestroySession(Kel_Session* session) {
  if (!session) return false;
  auto it = std::find(sessions_.begin(), sessions_.end(), session);
  if (it == sessions_.end()) return false;
  if (!session->Shutdown()) return false;
  sessions_.erase(it);
  delete session;
  return true;
}

void Kel_Network_Manager::DestroyAllSessions() {
  while (!sessions_.empty()) {
    Kel_Session* session = sessions_.front();
    sessions_.pop_front();
    session->Shutdown();
    delete session;
  }
}

// ---- Session life ----

Kel_Session::Kel_Session() = default;

Kel_Session::~Kel_Session() {
  Shutdown();
  DropRequestsLocked();
  accepted_.clear();
  sockets_.clear();
  PAL::ThreadManager& threads = queue_.GetThreadManager();
  threads.DestroyReadWriteLock(sessionLock_);
  threads.DestroyMutex(sessionMutex_);
  threads.DestroyCondition(sessionCondition_);
  sessionLock_ = sessionMutex_ = sessionCondition_ = nullptr;
  queue_.Stop();
  queue_.Destroy();
}

bool Kel_Session::ResolveLocalHost() {
  uint8_t ip[4];
  if (!PAL::GetLocalHostIPv4(ip)) return false;
  localAddress_ = Kel_Address();
  PAL::SetAddressIPv4(localAddress_.address, ip);
  localIPText_ = PAL::FormatIPv4(ip);
  return true;
}

Kel_Event Kel_Session::MakeEvent(int32_t kind, int32_t key, Kel_Socket* socket, const Kel_Address& endpoint,
                                 uint8_t* packet, bool flag) const {
  return Kel_Event(kind, const_cast<Kel_Session*>(this), handler_, key, socket, endpoint, packet, flag);
}

bool Kel_Session::Init(const std::string& name, const std::string& password, bool hasPassword, Kel_Handler handler,
                       int32_t threadPriority, bool threadedDispatch, int32_t maximumWorkers, int32_t pollInterval,
                       int32_t selectTimeout) {
  // Refused, while the session runs or a Shutdown is still under way, before
  // anything is touched: that Shutdown may be waiting for the very handler
  // that calls this.
  Life down = Life::kDown;
  if (!life_.compare_exchange_strong(down, Life::kStarting)) return false;
  if (!ResolveLocalHost()) {
    life_ = Life::kDown;
    return false;
  }
  threadManager_ = &queue_.GetThreadManager();
  if (!queue_.Setup(&DispatchEvent, threadedDispatch, maximumWorkers, threadPriority, pollInterval)) {
    threadManager_ = nullptr;
    life_ = Life::kDown;
    return false;
  }
  // The locks are left to the destructor, which destroys them with the
  // session in any case.
  auto undo = [this] {
    queue_.SetWakeHandle(PAL::kNoSocket);
    if (wake_ != PAL::kNoSocket) PAL::SocketClose(wake_);
    wake_ = PAL::kNoSocket;
    queue_.Stop();
    queue_.Destroy();
    threadManager_ = nullptr;
    life_ = Life::kDown;
  };
  // A session initialised again after a shut-down keeps the locks it had.
  if (!sessionLock_) sessionLock_ = threadManager_->CreateReadWriteLock();
  if (!sessionMutex_) sessionMutex_ = threadManager_->CreateMutex(PAL::kMutexNormal);
  if (!sessionCondition_) sessionCondition_ = threadManager_->CreateCondition();
  if (!sessionLock_ || !sessionMutex_ || !sessionCondition_) {
    undo();
    return false;
  }
  // Everything the thread reads is in place before it starts.
  handler_ = handler;
  name_ = name;
  password_ = password;
  selectTimeout_ = selectTimeout;
  hasPassword_ = hasPassword;
  networkExited_ = false;
  shuttingDown_ = false;
  // Without a wake handle the thread still finds room at its next time-out.
  wake_ = PAL::WakeOpen();
  queue_.SetWakeHandle(wake_);
  networkThread_ = threadManager_->CreateThread(&NetworkThread, nullptr, this, threadPriority, false);
  if (!networkThread_) {
    undo();
    return false;
  }
  networkRunning_ = true;
  life_ = Life::kUp;
  Kel_Event created = MakeEvent(SessionCreated, -1, nullptr, Kel_Address(), nullptr, false);
  DispatchEvent(&created);
  return true;
}

void Kel_Session::ThreadEnded(bool network) {
  ThreadManager::Lock(sessionMutex_);
  if (network) networkExited_ = true;
  else broadcastExited_ = true;
  ThreadManager::Signal(sessionCondition_, true);
  ThreadManager::Unlock(sessionMutex_);
}

bool Kel_Session::Shutdown() {
  Life up = Life::kUp;
  if (!life_.compare_exchange_strong(up, Life::kEnding)) return false;
  {
    // From here on no caller's search finds a record, no socket opens and a
    // blocking call gives up: the records must go.
    WriteGuard lock(sessionLock_);
    shuttingDown_ = true;
    EndWaitsLocked(nullptr);
  }
  // Ask both threads to stop, then wait for each one's own "exited" mark.
  if (broadcastThread_) threadManager_->RequestStop(broadcastThread_, false);
  threadManager_->RequestStop(networkThread_, false);
  WakeNetworkThread();
  ThreadManager::Lock(sessionMutex_);
  while (!networkExited_ || !broadcastExited_) ThreadManager::Wait(sessionCondition_, sessionMutex_);
  ThreadManager::Unlock(sessionMutex_);
  broadcastThread_ = nullptr;
  networkThread_ = nullptr;
  queue_.SetWakeHandle(PAL::kNoSocket);
  if (wake_ != PAL::kNoSocket) PAL::SocketClose(wake_);
  wake_ = PAL::kNoSocket;
  if (broadcastData_) {
    threadManager_->DestroyMutex(broadcastData_->mutex);
    broadcastData_->Release();
    broadcastData_ = nullptr;
  }
  {
    // Every wait of the session's own ends here, before Shutdown waits for
    // any handler (the design note's waits): a close waited for is done,
    // and the session stops running. Only then may a waiter stop looking.
    // Its flag lives on its stack, so the request forgets it here; the
    // request itself goes with the records. No close asked for from now on
    // is waited for: no caller finds a record.
    WriteGuard lock(sessionLock_);
    for (Kel_Event& e : closeRequests_) {
      if (e.done) e.done->store(true);
      e.done = nullptr;
    }
    networkRunning_ = false;
    // A SocketOpened handler on this thread that shuts its session down has
    // had its event: its opening is done, and its OpenSocket does not touch
    // the session again.
    for (Opening* o = t_openings; o; o = o->outer) {
      if (o->session == this && o->counted) {
        o->counted = false;
        announcing_.fetch_sub(1);
      }
    }
  }
  hosting_ = false;
  // From here DispatchEvents hands nothing over and the dispatch thread has
  // ended: every event left, and every close posted below, goes on this
  // thread.
  queue_.Stop();

  // Records go once no caller holds them and no other thread's SocketOpened
  // handler runs, so that no socket's SocketClosed goes before its
  // SocketOpened. Callers let go within moments (told to give up, or
  // working without blocking), a handler once it returns; neither can take
  // a new record or open a socket. The look and the removal are one hold of
  // the lock. The requests go with the records: a holder may still have
  // asked for one (a failed send's close), and a run started again must
  // not carry out a close, connect or send of this one. Nothing asks for
  // one afterwards: no call finds a record, and the thread has ended.
  for (;; ThreadManager::Sleep(1, nullptr)) {
    WriteGuard lock(sessionLock_);
    if (AnyRecordHeldLocked() || announcing_.load() > 0) continue;
    for (auto* table : {&sockets_, &accepted_}) {
      const bool isAccepted = table == &accepted_;
      while (!table->empty()) {
        Kel_Socket& record = table->front();
        const Kel_Address endpoint = record.remote;
        const int32_t key = record.key;
        RemoveRecordLocked(*table, table->begin());
        queue_.Post(MakeEvent(isAccepted ? AcceptedClosed : SocketClosed, key, nullptr, endpoint, nullptr, false),
                    nullptr, true);
      }
    }
    DropRequestsLocked();
    break;
  }
  Kel_Event down = MakeEvent(SessionShutDown, -1, nullptr, Kel_Address(), nullptr, false);
  try {
    queue_.Drain();
  } catch (...) {
    // A handler that throws ends the hand-over; the queue has let go of
    // what was left, and the session is down.
    life_ = Life::kDown;
    throw;
  }
  // The session is down before its last event: SessionShutDown's handler
  // may start it again.
  life_ = Life::kDown;
  DispatchEvent(&down);
  return true;
}

bool Kel_Session::EndAnnouncement(bool counted) {
  // Shut down by its own handler: the session is not touched again.
  if (!counted) return false;
  // A Shutdown that began meanwhile is waiting for this count: it cannot
  // have ended, nor a new run begun.
  const bool running = IsInitialised();
  // The last touch: once the count is down, that Shutdown goes on and the
  // session may be destroyed.
  announcing_.fetch_sub(1);
  return running;
}

void Kel_Session::DropRequestsLocked() {
  for (Kel_Event_List* list : {&closeRequests_, &connectRequests_, &sendRequests_}) {
    for (Kel_Event& e : *list) FreePacket(e.packet);
    list->clear();
  }
}

size_t Kel_Session::GetRequestCount() {
  ReadGuard lock(sessionLock_);
  return lock.Held() ? closeRequests_.size() + connectRequests_.size() + sendRequests_.size() : 0;
}

void Kel_Session::RemoveRecordLocked(std::list<Kel_Socket>& table, std::list<Kel_Socket>::iterator it) {
  Kel_Socket& record = *it;
  if (record.handle != PAL::kNoSocket) {
    PAL::SocketClose(record.handle);
    record.handle = PAL::kNoSocket;
    record.kind = -1;
  }
  threadManager_->DestroyMutex(record.receiveMutex);
  threadManager_->DestroyMutex(record.sendMutex);
  table.erase(it);
}

// ---- Sockets by key ----

bool Kel_Session::AnyRecordHeldLocked() const {
  for (const auto* table : {&sockets_, &accepted_})
    for (const Kel_Socket& record : *table)
      if (record.useCount.load() > 0) return true;
  return false;
}

Kel_Socket* Kel_Session::FindOpenLocked(int32_t key) {
  for (Kel_Socket& record : sockets_)
    if (record.key == key && !record.closing) return &record;
  return nullptr;
}

Kel_Socket* Kel_Session::FindAcceptedConnection(int32_t key, const Kel_Address& peer, bool refusedToo) {
  return shuttingDown_ ? nullptr : FindOpenAcceptedLocked(key, peer, refusedToo);
}

Kel_Socket* Kel_Session::FindOpenAcceptedLocked(int32_t key, const Kel_Address& peer, bool refusedToo) {
  for (Kel_Socket& record : accepted_)
    if (record.key == key && !record.closing && (refusedToo || !record.closeAfterSend) &&
        record.remote.IsSameEndpoint(peer))
      return &record;
  return nullptr;
}

Kel_Socket* Kel_Session::OpenSocket(int32_t key, int32_t socketKind, const Kel_Address& endpoint, int32_t stateWord,
                                    int32_t optionBits) {
  if (!IsInitialised()) return nullptr;
  Kel_Socket* record = nullptr;
  {
    WriteGuard lock(sessionLock_);
    // A socket opened once Shutdown has begun would outlive the session's
    // closes.
    if (!lock.Held() || shuttingDown_ || FindLocked(key)) return nullptr;
    try {
      sockets_.emplace_back();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    record = &sockets_.back();
    record->key = key;
    record->source = ++lastSource_;
    bool ok = record->Create(socketKind, endpoint, optionBits);
    if (ok) {
      record->receiveMutex = threadManager_->CreateMutex(PAL::kMutexNormal);
      record->sendMutex = threadManager_->CreateMutex(PAL::kMutexNormal);
      ok = record->receiveMutex && record->sendMutex;
    }
    if (ok) {
      // The bound endpoint (with the port the system chose) stays readable
      // through GetLocalAddress; the state and options are as given.
      record->state = stateWord;
      record->options = optionBits;
      ok = record->ApplyOptions();
    }
    if (!ok) {
      // The half-made record goes through the thread, like any close: the
      // key is free at once and SocketClosed follows.
      RequestCloseLocked(record, nullptr);
      record = nullptr;
    } else {
      announcing_.fetch_add(1);
    }
  }
  // A close is carried out, and a watched socket polled, from the thread's
  // next cycle on.
  WakeNetworkThread();
  if (!record) return nullptr;
  // SocketOpened goes to the handler with no lock held. Until the handler
  // returns, however it returns, a shut-down on another thread removes no
  // record: this socket's SocketClosed must come after.
  Opening mine{this, t_openings, true};
  t_openings = &mine;
  Kel_Event opened = MakeEvent(SocketOpened, key, nullptr, Kel_Address(), nullptr, false);
  try {
    DispatchEvent(&opened);
  } catch (...) {
    t_openings = mine.outer;
    EndAnnouncement(mine.counted);
    throw;
  }
  t_openings = mine.outer;
  // A record that the shut-down removed meanwhile is not handed back.
  return EndAnnouncement(mine.counted) ? record : nullptr;
}

void Kel_Session::RequestCloseLocked(Kel_Socket* record, std::atomic<bool>* done) {
  record->closing = true;
  Kel_Event request = MakeEvent(CloseRequest, record->key, record, record->accepted ? record->remote : Kel_Address(),
                                nullptr, record->accepted);
  request.handler = nullptr;
  request.done = done;
  closeRequests_.push_back(request);
  // The thread carries the close out once no caller holds the record: a
  // receive or a connect waiting on it must not wait for a peer that may
  // never answer.
  EndWaitsLocked(record);
}

void Kel_Session::WakeNetworkThread() {
  // Through the queue, which forgets the handle before Shutdown closes it:
  // a caller racing the end never signals a descriptor number reused since.
  queue_.Wake();
}

void Kel_Session::WaitDone(std::atomic<bool>& done) {
  // The thread sets the flag when the record is gone, or Shutdown once the
  // thread has ended; the session stops running only after that.
  while (!done.load() && networkRunning_.load()) ThreadManager::Sleep(1, nullptr);
}

bool Kel_Session::CloseSocket(int32_t key, bool wait) {
  std::atomic<bool> done{false};
  {
    WriteGuard lock(sessionLock_);
    if (!lock.Held()) return false;
    Kel_Socket* record = FindLocked(key);
    if (!record) return false;
    RequestCloseLocked(record, wait ? &done : nullptr);
  }
  WakeNetworkThread();
  if (wait) WaitDone(done);
  return true;
}

bool Kel_Session::CloseAcceptedConnection(int32_t key, const Kel_Address& peer, bool wait) {
  std::atomic<bool> done{false};
  {
    WriteGuard lock(sessionLock_);
    if (!lock.Held()) return false;
    Kel_Socket* record = FindAcceptedConnection(key, peer);
    if (!record) return false;
    RequestCloseLocked(record, wait ? &done : nullptr);
  }
  WakeNetworkThread();
  if (wait) WaitDone(done);
  return true;
}

bool Kel_Session::CloseAcceptedConnectionAfterSend(int32_t key, const Kel_Address& peer) {
  {
    WriteGuard lock(sessionLock_);
    Kel_Socket* record = lock.Held() ? FindAcceptedConnection(key, peer) : nullptr;
    if (!record) return false;
    // The thread closes it once its outgoing queue is empty and the sends
    // queued for it so far have gone there; a peer that does not read
    // cannot keep it open past the linger. Sends queued from now on find
    // it no more.
    record->closeAfterSend = true;
    record->closeBy = Core::GetTime() + kRefusedLingerMs;
    for (Kel_Event& request : sendRequests_) {
      if (request.key == key && !request.flag && request.endpoint.IsSameEndpoint(peer)) {
        request.flag = true;
        ++record->sendsDue;
      }
    }
  }
  WakeNetworkThread();
  return true;
}

bool Kel_Session::Connect(int32_t key, const Kel_Address& endpoint) {
  Kel_Socket* record = nullptr;
  {
    ReadGuard lock(sessionLock_);
    if (!lock.Held() || !(record = FindLocked(key))) return false;
    record->Acquire();
  }
  Use use(record);
  record->Release();  // `use` holds it from here
  if (record->options & OPT_NONBLOCKING) {
    WriteGuard lock(sessionLock_);
    if (!lock.Held() || shuttingDown_) return false;
    for (const Kel_Event& e : connectRequests_)
      if (e.key == key) return false;
    connectRequests_.push_back(MakeEvent(ConnectRequest, key, nullptr, endpoint, nullptr, false));
    WakeNetworkThread();
    return true;
  }
  if (record->handle == PAL::kNoSocket) return false;
  bool connected = false;
  {
    CallWaiter waiter(*this, record);
    {
      // One blocking connect at a time: another fails at once, as the
      // system's connect does, rather than wait on the same socket and take
      // the first one's answer (read once, then cleared) for its own.
      WriteGuard lock(sessionLock_);
      if (!lock.Held() || record->connectWaiting || !RegisterWaitLocked(waiter)) return false;
      record->connectWaiting = true;
    }
    connected = ConnectWaiting(*record, endpoint, waiter);
  }
  WriteGuard lock(sessionLock_);
  record->connectWaiting = false;
  if (connected) {
    record->connected = true;
    record->remote = endpoint;
  }
  return connected;
}

bool Kel_Session::ConnectWaiting(Kel_Socket& record, const Kel_Address& endpoint, CallWaiter& waiter) {
  // A connect that blocked in the system would hold its record until the
  // peer answered or the system gave up (minutes, towards a listener whose
  // queue is full), with no way for a close to end it. So it is started
  // without blocking and waited for in a poll that the close's wake cuts
  // short; the socket blocks again afterwards, whatever the outcome.
  if (!PAL::SocketSetNonBlocking(record.handle, true)) return false;
  PAL::SocketError e = PAL::SocketConnect(record.handle, endpoint.address);
  if (e == PAL::SocketError::kInProgress || e == PAL::SocketError::kWouldBlock) {
    e = WaitReady(record, true, -1, Core::GetTime(), waiter) ? PAL::SocketConnectResult(record.handle)
                                                             : PAL::SocketError::kOther;
  }
  PAL::SocketSetNonBlocking(record.handle, false);
  return e == PAL::SocketError::kNone;
}

bool Kel_Session::Listen(int32_t key, int32_t backlog) {
  {
    ReadGuard lock(sessionLock_);
    Kel_Socket* record = lock.Held() ? FindLocked(key) : nullptr;
    if (!record || !PAL::SocketListen(record->handle, backlog)) return false;
  }
  WakeNetworkThread();
  return true;
}

bool Kel_Session::GetLocalAddress(int32_t key, Kel_Address& out) {
  ReadGuard lock(sessionLock_);
  Kel_Socket* record = lock.Held() ? FindLocked(key) : nullptr;
  if (!record) return false;
  // The refreshed endpoint is the system's; two readers write the same.
  Kel_Address local;
  if (record->handle != PAL::kNoSocket && PAL::SocketGetLocalAddress(record->handle, local.address)) {
    local.UpdateText();
    out = local;
  } else {
    out = record->local;
  }
  return true;
}

bool Kel_Session::GetRemoteAddress(int32_t key, Kel_Address& out) {
  ReadGuard lock(sessionLock_);
  Kel_Socket* record = lock.Held() ? FindLocked(key) : nullptr;
  if (!record) return false;
  out = record->remote;
  return true;
}

bool Kel_Session::SetSocketState(int32_t key, int32_t stateWord) {
  {
    ReadGuard lock(sessionLock_);
    Kel_Socket* record = lock.Held() ? FindLocked(key) : nullptr;
    if (!record) return false;
    record->state = stateWord;
  }
  WakeNetworkThread();
  return true;
}

void Kel_Session::SetPendingConnectionTimeout(int32_t milliseconds) {
  pendingTimeoutMs_.store(milliseconds);
  // The thread's poll may be waiting for a deadline reckoned from the old one.
  WakeNetworkThread();
}

bool Kel_Session::AdmitAcceptedConnection(int32_t key, const Kel_Address& peer) {
  {
    WriteGuard lock(sessionLock_);
    Kel_Socket* record = lock.Held() ? FindAcceptedConnection(key, peer) : nullptr;
    if (!record) return false;
    record->admitted = true;
  }
  // What it sent after its join request waited for this answer.
  WakeNetworkThread();
  return true;
}

int32_t Kel_Session::GetAcceptedConnectionCount() {
  ReadGuard lock(sessionLock_);
  if (!lock.Held()) return 0;
  // One being closed is no longer a connection to anyone: no search finds it.
  return static_cast<int32_t>(std::count_if(accepted_.begin(), accepted_.end(),
                                            [](const Kel_Socket& r) { return !r.closing && !r.closeAfterSend; }));
}

bool Kel_Session::ListenForSessions(int32_t port) {
  Kel_Address any;
  MakeAddress(nullptr, port, any);
  return OpenSocket(KEY_DISCOVERY, SOCKET_DATAGRAM, any, STATE_WATCHED, OPT_BROADCAST | OPT_REUSEADDR | OPT_NONBLOCKING) !=
         nullptr;
}

bool Kel_Session::StopListeningForSessions(bool wait) { return CloseSocket(KEY_DISCOVERY, wait); }

bool Kel_Session::StartHosting(const Kel_Address& endpoint, int32_t backlog) {
  if (hosting_) return false;
  if (!OpenSocket(KEY_LISTENER, SOCKET_STREAM, endpoint, STATE_WATCHED, OPT_NONBLOCKING)) return false;
  // The system's queue in front of accept drops a connect that finds it
  // full, and the dropped peer retries only a second or more later, before
  // the engine could make room for it among the connections that never join.
  // Callers size their backlog by players; the queue is kept deeper.
  if (!Listen(KEY_LISTENER, std::max(backlog, kMinListenBacklog))) {
    CloseSocket(KEY_LISTENER, false);
    return false;
  }
  hosting_ = true;
  return true;
}

bool Kel_Session::StopHosting(bool wait) {
  const bool closed = CloseSocket(KEY_LISTENER, wait);
  if (closed) hosting_ = false;
  return closed;
}

// ---- Sending ----

Kel_Session::QueueResult Kel_Session::QueuePacket(Kel_Socket& record, const uint8_t* packet, int32_t length) {
  MutexGuard guard(record.sendMutex);
  if (!guard.Held() || record.handle == PAL::kNoSocket || record.broken) return QueueResult::kFailed;
  const size_t pending = record.outgoing.size() - record.outgoingSent;
  if (pending + static_cast<size_t>(length) > static_cast<size_t>(kMaxOutgoingBytes)) return QueueResult::kOverflow;
  if (record.outgoingSent > 0 && record.outgoingSent * 2 >= record.outgoing.size()) {
    record.outgoing.erase(record.outgoing.begin(), record.outgoing.begin() + static_cast<std::ptrdiff_t>(record.outgoingSent));
    record.outgoingSent = 0;
  }
  try {
    record.outgoing.insert(record.outgoing.end(), packet, packet + length);
  } catch (const std::bad_alloc&) {
    return QueueResult::kFailed;
  }
  // Frames go in order: only the queue's head is ever written.
  if (!FlushLocked(record)) return QueueResult::kFailed;
  return QueueResult::kQueued;
}

Kel_Session::QueueResult Kel_Session::QueueFrame(Kel_Socket& record, int32_t type, const void* data, int32_t length) {
  uint8_t header[kFrameHeaderSize];
  WriteFrameInt(header, type);
  WriteFrameInt(header + 4, length + kFrameHeaderSize);
  MutexGuard guard(record.sendMutex);
  if (!guard.Held() || record.handle == PAL::kNoSocket || record.broken) return QueueResult::kFailed;
  const size_t pending = record.outgoing.size() - record.outgoingSent;
  if (pending + static_cast<size_t>(length) + kFrameHeaderSize > static_cast<size_t>(kMaxOutgoingBytes))
    return QueueResult::kOverflow;
  if (record.outgoingSent > 0 && record.outgoingSent * 2 >= record.outgoing.size()) {
    record.outgoing.erase(record.outgoing.begin(), record.outgoing.begin() + static_cast<std::ptrdiff_t>(record.outgoingSent));
    record.outgoingSent = 0;
  }
  try {
    record.outgoing.insert(record.outgoing.end(), header, header + kFrameHeaderSize);
    if (length > 0) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      record.outgoing.insert(record.outgoing.end(), bytes, bytes + length);
    }
  } catch (const std::bad_alloc&) {
    record.outgoing.resize(record.outgoingSent + pending);  // no part of the frame stays
    return QueueResult::kFailed;
  }
  if (!FlushLocked(record)) return QueueResult::kFailed;
  return QueueResult::kQueued;
}

bool Kel_Session::FlushLocked(Kel_Socket& record) {
  while (record.outgoingSent < record.outgoing.size()) {
    const size_t left = record.outgoing.size() - record.outgoingSent;
    const int32_t chunk = static_cast<int32_t>(std::min<size_t>(left, 1 << 20));
    const int32_t n = PAL::SocketSend(record.handle, record.outgoing.data() + record.outgoingSent, chunk);
    if (n > 0) {
      record.outgoingSent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && PAL::GetLastSocketError() == PAL::SocketError::kWouldBlock) break;
    record.broken = true;
    break;
  }
  if (record.outgoingSent == record.outgoing.size()) {
    record.outgoing.clear();
    record.outgoingSent = 0;
  }
  record.outgoingBytes = static_cast<int32_t>(record.outgoing.size() - record.outgoingSent);
  return !record.broken;
}

bool Kel_Session::SendOnStream(Kel_Socket& record, int32_t type, const void* data, int32_t length) {
  const QueueResult r = QueueFrame(record, type, data, length);
  if (r == QueueResult::kQueued) {
    // What the system did not take yet goes as soon as poll finds room.
    if (record.outgoingBytes.load() > 0) WakeNetworkThread();
    return true;
  }
  // A peer that does not read, or a connection that failed, is closed: its
  // stream can no longer carry whole frames.
  {
    WriteGuard lock(sessionLock_);
    if (lock.Held() && !record.closing) RequestCloseLocked(&record, nullptr);
  }
  WakeNetworkThread();
  return false;
}

bool Kel_Session::Send(int32_t key, int32_t type, const void* data, int32_t length, const Kel_Address& endpoint,
                       int32_t* sent) {
  if (length < 0 || length > kMaxFrameLength - kFrameHeaderSize || (length > 0 && !data)) return false;
  Kel_Socket* record = nullptr;
  bool connected = false;
  Kel_Address remote;
  {
    ReadGuard lock(sessionLock_);
    if (!lock.Held() || !(record = FindLocked(key))) return false;
    record->Acquire();
    connected = record->connected;
    remote = record->remote;
  }
  Use use(record);
  record->Release();

  if (record->state & STATE_QUEUED_SEND) {
    uint8_t* packet = MakePacket(type, data, length);
    if (!packet) return false;
    WriteGuard lock(sessionLock_);
    if (!lock.Held() || shuttingDown_) {
      FreePacket(packet);
      return false;
    }
    try {
      sendRequests_.push_back(MakeEvent(SendRequest, key, nullptr, endpoint, packet, false));
    } catch (const std::bad_alloc&) {
      FreePacket(packet);
      return false;
    }
    WakeNetworkThread();
    return true;
  }

  bool ok = false;
  if (record->kind == SOCKET_STREAM && connected) {
    if (!endpoint.IsSameEndpoint(remote)) return false;
    ok = SendOnStream(*record, type, data, length);
  } else if (record->kind == SOCKET_STREAM) {
    // A listener: the accepted connection of that peer.
    Kel_Socket* connection = nullptr;
    {
      ReadGuard lock(sessionLock_);
      if (!lock.Held() || !(connection = FindAcceptedConnection(key, endpoint))) return false;
      connection->Acquire();
    }
    Use held(connection);
    connection->Release();
    ok = SendOnStream(*connection, type, data, length);
  } else if (record->kind == SOCKET_DATAGRAM) {
    MutexGuard guard(record->sendMutex);
    if (!guard.Held() || !record->EnsureBuffer(length + kFrameHeaderSize, 1)) return false;
    uint8_t* frame = record->sendBuffer.data();
    WriteFrameInt(frame, type);
    WriteFrameInt(frame + 4, length + kFrameHeaderSize);
    if (length > 0) std::memcpy(frame + kFrameHeaderSize, data, static_cast<size_t>(length));
    ok = record->SendRawTo(frame, length + kFrameHeaderSize, endpoint) == length + kFrameHeaderSize;
  }
  if (ok && sent) *sent = length + kFrameHeaderSize;
  return ok;
}

// ---- Synchronous receive ----

void Kel_Session::AddDataEvent(Kel_Event_List& list, int32_t key, Kel_Socket* record, const Kel_Address& from,
                               uint8_t* packet) {
  try {
    list.push_back(MakeEvent(DataReceived, key, record, from, packet, false));
  } catch (const std::bad_alloc&) {
    FreePacket(packet);
  }
}

bool Kel_Session::RegisterWaitLocked(CallWaiter& waiter) {
  // Looked at under the same lock as a close marks its record: a close
  // asked for before this is seen here, one asked for after it finds the
  // call registered.
  if (shuttingDown_ || waiter.record->closing) return false;
  try {
    waiters_.push_back(&waiter);
  } catch (const std::bad_alloc&) {
    return false;
  }
  waiter.wake = PAL::WakeOpen();
  waiter.registered = true;
  return true;
}

bool Kel_Session::RegisterWait(CallWaiter& waiter) {
  WriteGuard lock(sessionLock_);
  return lock.Held() && RegisterWaitLocked(waiter);
}

void Kel_Session::UnregisterWait(CallWaiter& waiter) {
  if (!waiter.registered) return;
  {
    WriteGuard lock(sessionLock_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), &waiter), waiters_.end());
  }
  // Signalled only under the lock while registered: never once closed.
  if (waiter.wake != PAL::kNoSocket) PAL::SocketClose(waiter.wake);
  waiter.wake = PAL::kNoSocket;
  waiter.registered = false;
}

void Kel_Session::EndWaitsLocked(const Kel_Socket* record) {
  for (CallWaiter* waiter : waiters_) {
    if (record && !waiter->WorksOn(record)) continue;
    waiter->ended.store(true);
    if (waiter->wake != PAL::kNoSocket) PAL::WakeSignal(waiter->wake);
  }
}

bool Kel_Session::WaitReady(Kel_Socket& record, bool write, int32_t timeoutMs, double start, CallWaiter& waiter) {
  // The wake cuts the poll short when the call must give up; without one,
  // the poll looks at the mark every few milliseconds.
  const bool woken = waiter.wake != PAL::kNoSocket;
  for (;;) {
    if (waiter.ended.load()) return false;
    int32_t wait = woken ? -1 : 10;
    if (timeoutMs >= 0) {
      const double left = timeoutMs - (Core::GetTime() - start);
      if (left <= 0) return false;
      const int32_t rest = static_cast<int32_t>(std::min<double>(left + 1, INT32_MAX));
      wait = woken ? rest : std::min(wait, rest);
    }
    PAL::PollEntry entries[2];
    entries[0].handle = record.handle;
    entries[0].wantRead = !write;
    entries[0].wantWrite = write;
    entries[1].handle = waiter.wake;
    entries[1].wantRead = true;
    const int32_t n = PAL::SocketPoll(entries, woken ? 2 : 1, wait);
    if (n < 0) return false;
    if (write ? entries[0].writable : entries[0].readable) return true;
  }
}

bool Kel_Session::Receive(int32_t key, Kel_Event_List& list, int32_t timeoutMs) {
  Kel_Socket* record = nullptr;
  {
    ReadGuard lock(sessionLock_);
    if (!lock.Held() || !(record = FindLocked(key))) return false;
    record->Acquire();
  }
  Use use(record);
  record->Release();
  if (record->state & STATE_WATCHED) return false;
  const bool nonBlocking = (record->options & OPT_NONBLOCKING) != 0;
  const double start = Core::GetTime();

  // A blocking receive registers before it takes the receive mutex: the
  // session lock is never taken under that.
  if (record->kind == SOCKET_STREAM && record->connected) {
    CallWaiter waiter(*this, record);
    if (!nonBlocking && !RegisterWait(waiter)) return false;
    MutexGuard guard(record->receiveMutex);
    if (!guard.Held()) return false;
    if (TakeHeldFrames(*record, key, list)) return true;
    // Whole frames only; a partial frame stays in the record's reassembly
    // and is completed by the network thread once the key is watched.
    for (;;) {
      std::vector<uint8_t*> packets;
      const bool finished = record->stream.Read(record->handle, packets);
      for (uint8_t* p : packets) AddDataEvent(list, key, record, record->remote, p);
      if (!packets.empty()) return true;
      if (finished) return false;
      if (nonBlocking || !WaitReady(*record, false, timeoutMs, start, waiter)) return false;
    }
  }

  if (record->kind == SOCKET_STREAM) {
    // A listener: every accepted connection of the key that is not being
    // closed (one that is would wait for this receive to let go).
    std::vector<Kel_Socket*> connections;
    struct ReleaseAll {
      std::vector<Kel_Socket*>& list;
      ~ReleaseAll() {
        for (Kel_Socket* c : list) c->Release();
      }
    } releaseAll{connections};
    CallWaiter waiter(*this, record, &connections);
    {
      WriteGuard lock(sessionLock_);
      if (!lock.Held() || shuttingDown_) return false;
      for (Kel_Socket& c : accepted_)
        if (c.key == key && !c.closing) {
          c.Acquire();
          connections.push_back(&c);
        }
      if (connections.empty() || (!nonBlocking && !RegisterWaitLocked(waiter))) return false;
    }
    for (;;) {
      bool delivered = false;
      for (Kel_Socket* c : connections) {
        MutexGuard guard(c->receiveMutex);
        if (!guard.Held()) return false;
        if (TakeHeldFrames(*c, key, list)) {
          delivered = true;
          continue;
        }
        std::vector<uint8_t*> packets;
        const bool finished = c->stream.Read(c->handle, packets);
        for (uint8_t* p : packets) AddDataEvent(list, key, c, c->remote, p);
        delivered = delivered || !packets.empty();
        if (finished) return false;
      }
      if (delivered) return true;
      if (nonBlocking || waiter.ended.load() || (timeoutMs >= 0 && Core::GetTime() - start >= timeoutMs)) return false;
      ThreadManager::Sleep(1, nullptr);
    }
  }

  // Datagrams: every one waiting, each with its sender.
  CallWaiter waiter(*this, record);
  if (!nonBlocking && !RegisterWait(waiter)) return false;
  MutexGuard guard(record->receiveMutex);
  if (!guard.Held() || !record->EnsureBuffer(kMaxDatagramSize, 0)) return false;
  bool any = false;
  for (;;) {
    Kel_Address from;
    const int32_t n = PAL::SocketReceiveFrom(record->handle, record->receiveBuffer.data(), kMaxDatagramSize, from.address);
    if (n < 0 && PAL::GetLastSocketError() == PAL::SocketError::kWouldBlock) {
      if (any || nonBlocking || !WaitReady(*record, false, timeoutMs, start, waiter)) return any;
      continue;
    }
    if (n < 0) return any;
    // A datagram is one whole frame or nothing.
    if (n >= kFrameHeaderSize && ReadFrameInt(record->receiveBuffer.data() + 4) == n) {
      if (uint8_t* packet = MakePacket(ReadFrameInt(record->receiveBuffer.data()),
                                       record->receiveBuffer.data() + kFrameHeaderSize, n - kFrameHeaderSize)) {
        from.UpdateText();
        AddDataEvent(list, key, record, from, packet);
        any = true;
      }
    }
  }
}

bool Kel_Session::TakeHeldFrames(Kel_Socket& record, int32_t key, Kel_Event_List& list) {
  // The frame the network thread held back for room came before anything
  // still in the reassembly or the socket, so it goes first, with the whole
  // frames held behind it and without a wait for more. A bad frame among
  // them is reported by the next read.
  if (!record.heldPacket) return false;
  AddDataEvent(list, key, &record, record.remote, record.heldPacket);
  record.heldPacket = nullptr;
  std::vector<uint8_t*> packets;
  record.stream.Cut(packets);
  for (uint8_t* p : packets) AddDataEvent(list, key, &record, record.remote, p);
  return true;
}

void Kel_Session::DispatchEventList(Kel_Event_List& list) {
  for (Kel_Event& e : list) DispatchEvent(&e);
}

void Kel_Session::FreeEventList(Kel_Event_List& list) {
  for (Kel_Event& e : list) FreePacket(e.packet);
  list.clear();
}

void Kel_Session::DispatchEvents(int32_t budgetMs, int32_t idleMs, int32_t& dispatched, int32_t& remaining) {
  queue_.DispatchEvents(budgetMs, idleMs, dispatched, remaining);
}

void Kel_Session::DispatchEvents(int32_t budgetMs, int32_t idleMs) {
  int32_t dispatched = 0, remaining = 0;
  queue_.DispatchEvents(budgetMs, idleMs, dispatched, remaining);
}

// ---- Discovery broadcast ----

Kel_Address Kel_Session::BroadcastAddress(const Kel_Address& local, int32_t port, int32_t scope) {
  Kel_Address to = local;
  uint8_t ip[4];
  PAL::GetAddressIPv4(to.address, ip);
  switch (scope) {
    case 1: ip[3] = 255; break;
    case 2: ip[2] = ip[3] = 255; break;
    case 3: ip[1] = ip[2] = ip[3] = 255; break;
    default: ip[0] = ip[1] = ip[2] = ip[3] = 255; break;
  }
  PAL::SetAddressIPv4(to.address, ip);
  to.address.bytes[0] = 2;
  to.address.bytes[1] = 0;
  PAL::SetAddressPort(to.address, port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0);
  to.UpdateText();
  return to;
}

bool Kel_Session::StartBroadcast(int32_t port, int32_t scope, int32_t intervalMs, int32_t packetType,
                                 const void* payload, int32_t payloadLength, int32_t threadPriority) {
  if (!IsInitialised() || broadcastThread_) return false;
  if (payloadLength < 0 || payloadLength > kMaxDatagramSize - kFrameHeaderSize || (payloadLength > 0 && !payload))
    return false;
  Kel_Socket* record = OpenSocket(KEY_BROADCAST, SOCKET_DATAGRAM, Kel_Address(), 0,
                                  OPT_BROADCAST | OPT_REUSEADDR | OPT_NONBLOCKING);
  if (!record) return false;
  Kel_Broadcast_Data* data = nullptr;
  try {
    data = new ("Network_Session", __LINE__) Kel_Broadcast_Data();
    data->packet.resize(static_cast<size_t>(payloadLength) + kFrameHeaderSize);
  } catch (const std::bad_alloc&) {
    delete data;
    CloseSocket(KEY_BROADCAST, false);
    return false;
  }
  data->AddRef();
  WriteFrameInt(data->packet.data(), packetType);
  WriteFrameInt(data->packet.data() + 4, payloadLength + kFrameHeaderSize);
  if (payloadLength > 0) std::memcpy(data->packet.data() + kFrameHeaderSize, payload, static_cast<size_t>(payloadLength));
  {
    WriteGuard lock(sessionLock_);
    record->remote = BroadcastAddress(localAddress_, port, scope);
    // The thread works on the record outside the lock: its use count keeps
    // the descriptor open until the thread has ended.
    record->Acquire();
  }
  data->socket = record;
  data->session = this;
  data->interval = intervalMs;
  data->mutex = threadManager_->CreateMutex(PAL::kMutexNormal);
  if (data->mutex) {
    ThreadManager::Lock(sessionMutex_);
    broadcastExited_ = false;
    ThreadManager::Unlock(sessionMutex_);
    broadcastThread_ = threadManager_->CreateThread(&BroadcastThread, nullptr, data, threadPriority, false);
  }
  if (!broadcastThread_) {
    ThreadManager::Lock(sessionMutex_);
    broadcastExited_ = true;
    ThreadManager::Unlock(sessionMutex_);
    record->Release();
    CloseSocket(KEY_BROADCAST, false);
    threadManager_->DestroyMutex(data->mutex);
    data->Release();
    return false;
  }
  broadcastData_ = data;
  return true;
}

void Kel_Session::BroadcastThread(PAL::Thread* thread) {
  auto* data = static_cast<Kel_Broadcast_Data*>(thread->userData);
  Kel_Session* session = data->session;
  Kel_Socket* record = data->socket;
  for (;;) {
    if (ThreadManager::Lock(data->mutex)) {
      if (!PAL::Thread::KeepRunning(thread)) {
        ThreadManager::Unlock(data->mutex);
        break;
      }
      if (!data->packet.empty())
        record->SendRawTo(data->packet.data(), static_cast<int32_t>(data->packet.size()), record->remote);
      ThreadManager::Unlock(data->mutex);
    }
    // An interval of 0 is kept at 1 ms: the thread never spins.
    if (!ThreadManager::Sleep(data->interval > 0 ? data->interval : 1, thread)) break;
  }
  // The session frees the data once it has seen this thread's end.
  record->Release();
  session->ThreadEnded(false);
}

bool Kel_Session::UpdateBroadcastData(const void* payload, int32_t payloadLength) {
  if (!broadcastThread_ || payloadLength < 0 || payloadLength > kMaxDatagramSize - kFrameHeaderSize ||
      (payloadLength > 0 && !payload))
    return false;
  Kel_Broadcast_Data* data = broadcastData_;
  if (!data || !ThreadManager::Lock(data->mutex)) return false;
  bool ok = true;
  try {
    data->packet.resize(static_cast<size_t>(payloadLength) + kFrameHeaderSize);
    WriteFrameInt(data->packet.data() + 4, payloadLength + kFrameHeaderSize);
    if (payloadLength > 0)
      std::memcpy(data->packet.data() + kFrameHeaderSize, payload, static_cast<size_t>(payloadLength));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  ThreadManager::Unlock(data->mutex);
  return ok;
}

}  // namespace Network
