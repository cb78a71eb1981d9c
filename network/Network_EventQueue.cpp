// Events and the session's event queue: posting from the network thread,
// dispatch on the owner's thread within a time budget (mode 0), on one
// dispatch thread (mode 1) or on one worker thread per event (mode 2).
//
// The queue mutex guards the list only: an event is taken out under it and
// handed to its handler after it is released, so a handler may call back
// into the session (send, close) while the network thread posts.
#include "core/Core_Memory.h"
#include "network/Network_Engine.h"

namespace Network {

using PAL::ThreadManager;

Kel_Event::Kel_Event(int32_t k, Kel_Session* s, Kel_Handler h, int32_t key_, Kel_Socket* sock,
                     const Kel_Address& ep, uint8_t* p, bool f)
    : handler(h), packet(p), kind(k), session(s), key(key_), socket(sock), endpoint(ep), flag(f) {
  if (packet) {
    packetLength = ReadFrameInt(packet + 4);
    packetType = ReadFrameInt(packet);
    payload = packet + kFrameHeaderSize;
    payloadLength = packetLength - kFrameHeaderSize;
  }
}

void DispatchEvent(Kel_Event* event) {
  if (!event) return;
  if (event->kind == DataReceived) {
    if (!event->handler || event->handler(event)) {
      FreePacket(event->packet);
      event->packet = nullptr;
      event->payload = nullptr;
      event->packetLength = 0;
      event->payloadLength = 0;
    }
    return;
  }
  if (event->handler) event->handler(event);
}

namespace {

// Accepts and closes of connections: they take the connections' part of
// the queue.
bool IsConnectionEvent(int32_t kind) { return kind == ConnectionAccepted || kind == AcceptedClosed; }

// Mode 2: one event handed to one worker thread.
struct WorkerRecord {
  Kel_Event event;
  Kel_Event_Queue::DispatchFunction dispatch = nullptr;
  Kel_Event_Queue* queue = nullptr;
};

}  // namespace

Kel_Event_Queue::Kel_Event_Queue() = default;

Kel_Event_Queue::~Kel_Event_Queue() {
  Stop();
  Destroy();
}

bool Kel_Event_Queue::Setup(DispatchFunction dispatch, bool threaded, int32_t maximumWorkers, int32_t threadPriority,
                            int32_t pollInterval) {
  if (!dispatch) return false;
  queueMutex_ = threadManager_.CreateMutex(PAL::kMutexNormal);
  stopMutex_ = threadManager_.CreateMutex(PAL::kMutexNormal);
  stopCondition_ = threadManager_.CreateCondition();
  auto undo = [this] {
    threadManager_.DestroyMutex(queueMutex_);
    threadManager_.DestroyMutex(stopMutex_);
    threadManager_.DestroyCondition(stopCondition_);
    queueMutex_ = stopMutex_ = stopCondition_ = nullptr;
    dispatch_ = nullptr;
  };
  if (!queueMutex_ || !stopMutex_ || !stopCondition_) {
    undo();
    return false;
  }
  dispatch_ = dispatch;
  pollInterval_ = pollInterval;
  stopped_ = false;
  if (!threaded) {
    mode_ = 0;
    return true;
  }
  maximumWorkers_ = maximumWorkers;
  dispatcherExited_ = false;
  dispatchThread_ = threadManager_.CreateThread(maximumWorkers > 0 ? &SpawnerThread : &DispatchThread, nullptr,
                                                this, threadPriority, false);
  if (!dispatchThread_) {
    undo();
    return false;
  }
  mode_ = maximumWorkers > 0 ? 2 : 1;
  return true;
}

bool Kel_Event_Queue::Post(const Kel_Event& event, PAL::Thread* postingThread, bool force) {
  if ((stopped_ && !force) || !queueMutex_) return false;
  if (!force && (!postingThread || !PAL::Thread::KeepRunning(postingThread))) return false;
  if (!ThreadManager::Lock(queueMutex_)) return false;
  bool posted = false;
  // Data and new connections can be refused for room; the other kinds are
  // bounded by the sockets that exist and must not be lost (a close of a
  // connection whose accept was queued still counts in its address's
  // share and in the connections' part). Data that finds no room stays with
  // its poster (a stream stops being read) or is dropped (datagrams); a
  // connection that finds none is closed unannounced. Data never counts the
  // connections' part against its own, so no number of reconnecting
  // addresses takes a member's room.
  const bool connection = IsConnectionEvent(event.kind);
  // An announced connection will close: room is kept for that event too.
  const bool opens = event.kind == ConnectionAccepted && !event.flag;
  bool room = true;
  if (event.kind == DataReceived)
    room = queuedCount_.load() - connectionEvents_ < kMaxQueuedEvents - kMaxQueuedConnectionEvents &&
           queuedBytes_.load() < kMaxQueuedBytes && ShareHasRoom(event.source, 1);
  else if (event.kind == ConnectionAccepted)
    room = ConnectionHasRoom(event.source, opens);
  if (room && (force || (!stopped_ && PAL::Thread::KeepRunning(postingThread)))) {
    Share* share = nullptr;
    try {
      if (event.source != 0) share = &shares_[event.source];
      events_.push_back(event);
      posted = true;
    } catch (const std::bad_alloc&) {
      if (share && share->events == 0 && share->open == 0) shares_.erase(event.source);
    }
    if (posted) {
      queuedCount_.fetch_add(1);
      queuedBytes_.fetch_add(event.packetLength);
      if (connection) ++connectionEvents_;
      if (share) {
        ++share->events;
        share->bytes += event.packetLength;
        if (opens) {
          ++share->open;
          ++connectionsOpen_;
        }
        if (event.kind == AcceptedClosed && share->open > 0) {
          --share->open;
          --connectionsOpen_;
        }
      }
    }
  }
  ThreadManager::Unlock(queueMutex_);
  return posted;
}

bool Kel_Event_Queue::ShareHasRoom(uint64_t source, int32_t events) const {
  if (source == 0) return true;
  const auto it = shares_.find(source);
  if (it == shares_.end()) return events <= kMaxQueuedEventsPerSource;
  return it->second.events + it->second.open + events <= kMaxQueuedEventsPerSource &&
         it->second.bytes < kMaxQueuedBytesPerSource;
}

bool Kel_Event_Queue::ConnectionHasRoom(uint64_t source, bool opens) const {
  const int32_t events = opens ? 2 : 1;
  return connectionEvents_ + connectionsOpen_ + events <= kMaxQueuedConnectionEvents && ShareHasRoom(source, events);
}

bool Kel_Event_Queue::HasRoomForConnection(uint64_t source) {
  if (!queueMutex_ || !ThreadManager::Lock(queueMutex_)) return false;
  const bool room = ConnectionHasRoom(source, true);
  ThreadManager::Unlock(queueMutex_);
  return room;
}

void Kel_Event_Queue::ForgetShare(const Kel_Event& event) {
  if (event.source == 0) return;
  const auto it = shares_.find(event.source);
  if (it == shares_.end()) return;
  it->second.bytes -= event.packetLength;
  if (--it->second.events <= 0 && it->second.open <= 0) shares_.erase(it);
}

void Kel_Event_Queue::NoteRemoved(const Kel_Event& event) {
  queuedCount_.fetch_sub(1);
  queuedBytes_.fetch_sub(event.packetLength);
  if (IsConnectionEvent(event.kind)) --connectionEvents_;
  ForgetShare(event);
  // Waking per event would cost the dispatcher a system call each; a batch
  // (or an empty queue) is room enough to be worth the network thread's turn.
  if (wakeAfter_ > 0 && (--wakeAfter_ == 0 || events_.empty())) {
    wakeAfter_ = 0;
    PAL::WakeSignal(wake_);
  }
}

void Kel_Event_Queue::SetWakeHandle(PAL::SocketHandle wake) {
  if (!queueMutex_ || !ThreadManager::Lock(queueMutex_)) return;
  wake_ = wake;
  wakeAfter_ = 0;
  ThreadManager::Unlock(queueMutex_);
}

void Kel_Event_Queue::Wake() {
  if (!queueMutex_ || !ThreadManager::Lock(queueMutex_)) return;
  if (wake_ != PAL::kNoSocket) PAL::WakeSignal(wake_);
  ThreadManager::Unlock(queueMutex_);
}

void Kel_Event_Queue::RequestWake() {
  if (!queueMutex_ || !ThreadManager::Lock(queueMutex_)) return;
  if (wake_ != PAL::kNoSocket) {
    // Emptied while the poster looked: there is room already.
    if (events_.empty()) PAL::WakeSignal(wake_);
    else wakeAfter_ = kWakeBatch;
  }
  ThreadManager::Unlock(queueMutex_);
}

bool Kel_Event_Queue::PopOldest(Kel_Event& event, int32_t* remaining, bool draining) {
  if (!queueMutex_ || !ThreadManager::Lock(queueMutex_)) return false;
  // Looked at under the mutex, where Stop sets it: a dispatcher that saw
  // the queue running a moment ago takes nothing posted after the stop.
  const bool any = !events_.empty() && (draining || !stopped_);
  if (any) {
    event = events_.front();
    events_.pop_front();
    NoteRemoved(event);
    if (remaining) *remaining = static_cast<int32_t>(events_.size());
  }
  ThreadManager::Unlock(queueMutex_);
  return any;
}

void Kel_Event_Queue::DispatchEvents(int32_t budgetMs, int32_t idleMs, int32_t& dispatched, int32_t& remaining) {
  budgetTimer_.Reset();
  budgetTimer_.Start();
  Core::Timer pause;
  pause.Start();
  double carried = 0.0;
  dispatched = 0;
  do {
    if (stopped_.load()) {
      remaining = queuedCount_.load();
      return;
    }
    Kel_Event event;
    if (queueMutex_ && PopOldest(event, &remaining)) {
      if (dispatch_) dispatch_(&event);
      ++dispatched;
    } else {
      if (budgetTimer_.GetElapsed() >= idleMs) return;
      // Compensated pause: after an overshooting sleep, only yield until
      // the overshoot has passed.
      if (pause.GetElapsed() <= carried) {
        ThreadManager::Sleep(0, nullptr);
      } else {
        pause.Reset();
        pause.Start();
        ThreadManager::Sleep(pollInterval_, nullptr);
        carried = pause.GetElapsed() - pollInterval_;
        pause.Reset();
        pause.Start();
      }
    }
  } while (budgetTimer_.GetElapsed() < budgetMs);
}

void Kel_Event_Queue::DispatcherEnded() {
  ThreadManager::Lock(stopMutex_);
  dispatcherExited_ = true;
  ThreadManager::Signal(stopCondition_, true);
  ThreadManager::Unlock(stopMutex_);
}

void Kel_Event_Queue::DispatchThread(PAL::Thread* thread) {
  auto* q = static_cast<Kel_Event_Queue*>(thread->userData);
  while (PAL::Thread::KeepRunning(thread)) {
    Kel_Event event;
    if (q->PopOldest(event, nullptr)) {
      q->dispatch_(&event);
    } else if (!ThreadManager::Sleep(q->pollInterval_ > 0 ? q->pollInterval_ : 1, thread)) {
      break;
    }
  }
  q->DispatcherEnded();
}

void Kel_Event_Queue::SpawnerThread(PAL::Thread* thread) {
  auto* q = static_cast<Kel_Event_Queue*>(thread->userData);
  while (PAL::Thread::KeepRunning(thread)) {
    WorkerRecord* worker = nullptr;
    if (ThreadManager::Lock(q->queueMutex_)) {
      if (!q->stopped_ && q->activeWorkers_ < q->maximumWorkers_ && !q->events_.empty()) {
        try {
          worker = new ("Network_EventQueue", __LINE__) WorkerRecord();
          worker->event = q->events_.front();
          worker->dispatch = q->dispatch_;
          worker->queue = q;
          q->events_.pop_front();
          q->NoteRemoved(worker->event);
          ++q->activeWorkers_;
        } catch (const std::bad_alloc&) {
          worker = nullptr;
        }
      }
      ThreadManager::Unlock(q->queueMutex_);
    }
    if (worker) {
      if (!q->threadManager_.CreateThread(&WorkerThread, &WorkerExit, worker, 0, true)) {
        // No thread: the event is dispatched here rather than lost.
        worker->dispatch(&worker->event);
        ThreadManager::Lock(q->queueMutex_);
        --q->activeWorkers_;
        ThreadManager::Unlock(q->queueMutex_);
        delete worker;
      }
    } else if (!ThreadManager::Sleep(q->pollInterval_ > 0 ? q->pollInterval_ : 1, thread)) {
      break;
    }
  }
  q->DispatcherEnded();
}

void Kel_Event_Queue::WorkerThread(PAL::Thread* thread) {
  auto* worker = static_cast<WorkerRecord*>(thread->userData);
  if (worker && worker->dispatch) worker->dispatch(&worker->event);
}

void Kel_Event_Queue::WorkerExit(PAL::Thread* thread) {
  auto* worker = static_cast<WorkerRecord*>(thread->userData);
  if (!worker) return;
  Kel_Event_Queue* q = worker->queue;
  ThreadManager::Lock(q->queueMutex_);
  --q->activeWorkers_;
  ThreadManager::Unlock(q->queueMutex_);
  delete worker;
  thread->userData = nullptr;
}

void Kel_Event_Queue::Stop() {
  // Stopped, the queue takes no event but a forced close, and no dispatcher
  // takes one out (PopOldest): what is left goes through Drain, in the order
  // its session keeps.
  if (!stopped_ && queueMutex_) {
    ThreadManager::Lock(queueMutex_);
    stopped_ = true;
    ThreadManager::Unlock(queueMutex_);
  }
  if (dispatchThread_) {
    threadManager_.RequestStop(dispatchThread_, false);
    // Wait for the dispatcher's own "ended" mark: a wake-up alone proves
    // nothing.
    ThreadManager::Lock(stopMutex_);
    while (!dispatcherExited_) ThreadManager::Wait(stopCondition_, stopMutex_);
    ThreadManager::Unlock(stopMutex_);
    // Workers still running finish their one event.
    for (int i = 0; i < ThreadManager::kWaitLimit; ++i) {
      ThreadManager::Lock(queueMutex_);
      const int32_t active = activeWorkers_;
      ThreadManager::Unlock(queueMutex_);
      if (active <= 0) break;
      ThreadManager::Sleep(1, nullptr);
    }
  }
  dispatchThread_ = nullptr;
}

void Kel_Event_Queue::Drain() {
  Kel_Event event;
  try {
    while (PopOldest(event, nullptr, true)) {
      if (dispatch_) dispatch_(&event);
      else FreePacket(event.packet);
    }
  } catch (...) {
    // Nothing else would ever take them, and a new run must not find them.
    while (PopOldest(event, nullptr, true)) FreePacket(event.packet);
    ForgetConnections();
    throw;
  }
  ForgetConnections();
}

void Kel_Event_Queue::ForgetConnections() {
  // The connections that were open are gone with the session's sockets.
  if (queueMutex_ && ThreadManager::Lock(queueMutex_)) {
    shares_.clear();
    connectionsOpen_ = 0;
    ThreadManager::Unlock(queueMutex_);
  }
}

void Kel_Event_Queue::Destroy() {
  for (Kel_Event& e : events_) FreePacket(e.packet);
  events_.clear();
  shares_.clear();
  connectionEvents_ = 0;
  connectionsOpen_ = 0;
  queuedCount_ = 0;
  queuedBytes_ = 0;
  wake_ = PAL::kNoSocket;
  wakeAfter_ = 0;
  threadManager_.DestroyMutex(queueMutex_);
  threadManager_.DestroyMutex(stopMutex_);
  threadManager_.DestroyCondition(stopCondition_);
  queueMutex_ = stopMutex_ = stopCondition_ = nullptr;
}

}  // namespace Network
