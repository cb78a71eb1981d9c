// Thread manager over POSIX threads.
//
// Design: threads stay joinable, and a thread never frees its own record or
// touches its manager when it ends. Its last act is to mark its record
// finished under one process-wide lock (statically initialised, never
// destroyed). Whichever manager holds the record then joins the thread and
// frees the record the next time it looks (CreateThread, StopAll,
// GetThreadCount, destruction). A manager being destroyed requests a stop,
// waits at most the wait limit in 1 ms steps, reaps what ended and hands the
// rest to the orphan manager. The orphan is destroyed last: it waits once
// more, then detaches whatever still runs; only such a detached thread frees
// its own record.
//
// Lock order: a manager's own mutex, then the orphan's own mutex, then the
// hand-over lock, then the Core mutex (a leaf: taken by every allocation).
// Lock and Unlock take nothing but the handle's own mutex; LockPlain and
// UnlockPlain (the Core mutex's hot path) not even its holder record.
#include "platform/PAL_ThreadManager.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <list>
#include <new>
#include <type_traits>

#include "core/Core_Memory.h"
#include "core/Core_Time.h"

namespace PAL {

struct Thread::Impl {
  pthread_t handle{};
  ThreadRoutine run = nullptr;
  ThreadRoutine exit = nullptr;
  // Read by KeepRunning and Sleep without a lock; the manager only ever
  // changes to the orphan manager (or to none once the orphan is gone).
  std::atomic<ThreadManager*> manager{nullptr};
  std::atomic<bool> stopRequested{false};
  std::atomic<int32_t> exitCode{0};
  // Set under the hand-over lock.
  std::atomic<bool> finished{false};
  bool detached = false;
};

namespace {

// One allocation per thread: the public part and its state.
struct ThreadRecord : Thread {
  Thread::Impl state;
  ThreadRecord() { impl = &state; }
};

// The handle given out is the address of the pthread object, which is the
// first member of its list element.
struct MutexEntry {
  pthread_mutex_t mutex{};
  std::atomic<pthread_t> owner{pthread_t{}};
  int32_t depth = 0;  // guarded by the mutex itself
};
struct ReadWriteEntry {
  pthread_rwlock_t lock{};
  std::atomic<pthread_t> writer{pthread_t{}};
};
struct ConditionEntry {
  pthread_cond_t cond{};
};
static_assert(std::is_standard_layout<MutexEntry>::value, "handle must be the entry's address");
static_assert(std::is_standard_layout<ReadWriteEntry>::value, "handle must be the entry's address");
static_assert(std::is_standard_layout<ConditionEntry>::value, "handle must be the entry's address");

pthread_mutex_t g_handover = PTHREAD_MUTEX_INITIALIZER;

struct HandoverLock {
  HandoverLock() { pthread_mutex_lock(&g_handover); }
  ~HandoverLock() { pthread_mutex_unlock(&g_handover); }
  HandoverLock(const HandoverLock&) = delete;
  HandoverLock& operator=(const HandoverLock&) = delete;
};

std::atomic<ThreadManager*> g_orphan{nullptr};

pthread_once_t g_priorityOnce = PTHREAD_ONCE_INIT;
PriorityTable g_priorities{};

void FillPriorityTable() {
  const int policy = 0;  // SCHED_OTHER
  int lo = sched_get_priority_min(policy);
  int hi = sched_get_priority_max(policy);
  if (lo < 0 || hi < lo) lo = hi = 0;
  PriorityTable& t = g_priorities;
  t.minimum = lo;
  t.maximum = hi;
  t.middle = (lo + hi) / 2;
  t.low = t.minimum + (t.middle - t.minimum) / 2;
  t.high = t.middle + (t.maximum - t.middle) / 2;
}

// Sleeps ms milliseconds, resuming after signals; 0 or less yields.
void SleepMilliseconds(int32_t ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  timespec rem{};
  while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
}

bool HeldByCaller(const std::atomic<pthread_t>& owner) {
  return pthread_equal(owner.load(std::memory_order_relaxed), pthread_self()) != 0;
}

MutexEntry* AsMutex(void* handle) { return static_cast<MutexEntry*>(handle); }
ReadWriteEntry* AsReadWrite(void* handle) { return static_cast<ReadWriteEntry*>(handle); }
ConditionEntry* AsCondition(void* handle) { return static_cast<ConditionEntry*>(handle); }

// Called by the thread that has just taken the mutex.
void NoteLocked(MutexEntry* e) {
  if (HeldByCaller(e->owner)) {
    ++e->depth;  // recursive kind
  } else {
    e->owner.store(pthread_self(), std::memory_order_relaxed);
    e->depth = 1;
  }
}

bool LockEntry(MutexEntry* e) {
  if (!e || pthread_mutex_lock(&e->mutex) != 0) return false;
  NoteLocked(e);
  return true;
}

bool UnlockEntry(MutexEntry* e) {
  if (!e || !HeldByCaller(e->owner)) return false;
  if (--e->depth == 0) e->owner.store(pthread_t{}, std::memory_order_relaxed);
  if (pthread_mutex_unlock(&e->mutex) != 0) {
    if (e->depth++ == 0) e->owner.store(pthread_self(), std::memory_order_relaxed);
    return false;
  }
  return true;
}

// Try-lock, unlock, destroy; a mutex the caller holds is released first and
// one held by another thread is left as it is. True when destroyed.
bool DestroyMutexEntry(MutexEntry* e) {
  if (HeldByCaller(e->owner)) {
    while (HeldByCaller(e->owner))
      if (!UnlockEntry(e)) return false;
  } else {
    if (pthread_mutex_trylock(&e->mutex) != 0) return false;
    pthread_mutex_unlock(&e->mutex);
  }
  return pthread_mutex_destroy(&e->mutex) == 0;
}

bool DestroyReadWriteEntry(ReadWriteEntry* e) {
  if (HeldByCaller(e->writer)) {
    e->writer.store(pthread_t{}, std::memory_order_relaxed);
  } else if (pthread_rwlock_trywrlock(&e->lock) != 0) {
    return false;  // held by someone: never release it for them
  }
  pthread_rwlock_unlock(&e->lock);
  return pthread_rwlock_destroy(&e->lock) == 0;
}

bool DestroyConditionEntry(ConditionEntry* e) {
  pthread_cond_broadcast(&e->cond);
  return pthread_cond_destroy(&e->cond) == 0;
}

// Objects still in use by another thread when their manager goes are kept
// here for the rest of the process rather than freed under that thread.
std::list<MutexEntry>* g_keptMutexes = nullptr;
std::list<ReadWriteEntry>* g_keptReadWriteLocks = nullptr;
std::list<ConditionEntry>* g_keptConditions = nullptr;

template <class Entry>
void KeepAlive(std::list<Entry>*& kept, std::list<Entry>& from, typename std::list<Entry>::iterator it) {
  HandoverLock lock;
  if (!kept) kept = new std::list<Entry>();
  kept->splice(kept->end(), from, it);
}

template <class Entry>
typename std::list<Entry>::iterator Find(std::list<Entry>& list, void* handle) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (static_cast<void*>(&*it) == handle) return it;
  return list.end();
}

void* ThreadEntry(void* arg) {
  auto* thread = static_cast<Thread*>(arg);
  Thread::Impl& s = *thread->impl;
  if (s.run) s.run(thread);
  if (s.exit) s.exit(thread);
  // SDL keeps per-thread storage (its last error, set by the picture
  // decoder among others) and frees it by itself only for threads of its
  // own.
  SDL_TLSCleanup();
  bool ownsItself;
  {
    HandoverLock lock;
    s.finished.store(true, std::memory_order_release);
    ownsItself = s.detached;
  }
  // Only a thread nobody will join frees its record; otherwise the joiner
  // does, after this thread has fully ended.
  if (ownsItself) delete static_cast<ThreadRecord*>(thread);
  return nullptr;
}

void JoinAndFree(std::list<Thread*>& ended) {
  for (Thread* t : ended) {
    pthread_join(t->impl->handle, nullptr);
    delete static_cast<ThreadRecord*>(t);
  }
  ended.clear();
}

}  // namespace

struct ThreadManager::Impl {
  pthread_t creator{};
  std::list<Thread*> threads;
  std::list<MutexEntry> mutexes;
  std::list<ReadWriteEntry> readWriteLocks;
  std::list<ConditionEntry> conditions;
  MutexEntry* own = nullptr;  // kind 0, also in `mutexes`
  std::atomic<bool> shuttingDown{false};
  int32_t waitLimit = kWaitLimit;
  bool isOrphan = false;

  void* NewMutex(int32_t kind) {
    int type;
    switch (kind) {
      case kMutexNormal: type = PTHREAD_MUTEX_NORMAL; break;
      case kMutexRecursive: type = PTHREAD_MUTEX_RECURSIVE; break;
      case kMutexErrorCheck: type = PTHREAD_MUTEX_ERRORCHECK; break;
      default: return nullptr;
    }
    try {
      mutexes.emplace_back();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    MutexEntry& e = mutexes.back();
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
      mutexes.pop_back();
      return nullptr;
    }
    if (pthread_mutexattr_settype(&attr, type) != 0 || pthread_mutex_init(&e.mutex, &attr) != 0) {
      pthread_mutexattr_destroy(&attr);
      mutexes.pop_back();
      return nullptr;
    }
    if (pthread_mutexattr_destroy(&attr) != 0) {
      pthread_mutex_destroy(&e.mutex);
      mutexes.pop_back();
      return nullptr;
    }
    return &e;
  }

  // Moves the records of threads that ended into `ended`. Caller holds own.
  void CollectEnded(std::list<Thread*>& ended) {
    for (auto it = threads.begin(); it != threads.end();) {
      auto next = std::next(it);
      if ((*it)->impl->finished.load(std::memory_order_acquire)) ended.splice(ended.end(), threads, it);
      it = next;
    }
  }

  void Reap() {
    std::list<Thread*> ended;
    if (!LockEntry(own)) return;
    CollectEnded(ended);
    UnlockEntry(own);
    JoinAndFree(ended);
  }

  bool AnyRunning() {
    if (!LockEntry(own)) return false;
    bool running = false;
    for (Thread* t : threads)
      if (!t->impl->finished.load(std::memory_order_acquire)) running = true;
    UnlockEntry(own);
    return running;
  }

  // Lets go of threads nobody will wait for any more: those that ended are
  // joined, the others are detached and free their own records.
  static void DetachAll(std::list<Thread*>& list) {
    std::list<Thread*> ended;
    {
      HandoverLock lock;
      for (auto it = list.begin(); it != list.end();) {
        auto next = std::next(it);
        Thread::Impl& s = *(*it)->impl;
        if (s.finished.load(std::memory_order_acquire)) {
          ended.splice(ended.end(), list, it);
        } else {
          s.detached = true;
          s.manager.store(nullptr);
          pthread_detach(s.handle);
        }
        it = next;
      }
      list.clear();  // the detached records belong to their threads now
    }
    JoinAndFree(ended);
  }

  // Hands still-running threads to the orphan manager, which joins them
  // when they end.
  static void HandToOrphan(std::list<Thread*>& list) {
    ThreadManager* orphan = g_orphan.load();
    if (!orphan || !LockEntry(orphan->impl_->own)) {
      DetachAll(list);
      return;
    }
    Impl& o = *orphan->impl_;
    for (Thread* t : list) t->impl->manager.store(orphan);
    o.threads.splice(o.threads.end(), list);
    // Adoption is also when the orphan reaps those it adopted before.
    std::list<Thread*> ended;
    o.CollectEnded(ended);
    UnlockEntry(o.own);
    JoinAndFree(ended);
  }

  static void MarkOrphan(ThreadManager& manager) {
    manager.impl_->isOrphan = true;
    g_orphan.store(&manager);
  }
};

const PriorityTable& GetPriorityTable() {
  pthread_once(&g_priorityOnce, FillPriorityTable);
  return g_priorities;
}

// ---------------------------------------------------------------------------
// Thread

int32_t Thread::GetExitCode() const { return impl ? impl->exitCode.load() : 0; }

bool Thread::KeepRunning(Thread* thread) {
  if (!thread) return false;
  Impl& s = *thread->impl;
  if (!s.stopRequested.load() && s.manager.load()) return true;
  s.exitCode.store(-1);
  return false;
}

// ---------------------------------------------------------------------------
// Construction and destruction

ThreadManager::ThreadManager() : impl_(new Impl) {
  impl_->creator = pthread_self();
  impl_->own = static_cast<MutexEntry*>(impl_->NewMutex(kMutexNormal));
  pthread_once(&g_priorityOnce, FillPriorityTable);
}

ThreadManager::~ThreadManager() {
  Impl& m = *impl_;
  if (m.isOrphan) g_orphan.store(nullptr);  // from now on leftovers are detached
  m.shuttingDown.store(true);
  StopAll(false);

  // Destroy what is left; what another thread still holds is kept alive.
  for (auto it = m.conditions.begin(); it != m.conditions.end();) {
    auto next = std::next(it);
    if (!DestroyConditionEntry(&*it)) KeepAlive(g_keptConditions, m.conditions, it);
    it = next;
  }
  for (auto it = m.readWriteLocks.begin(); it != m.readWriteLocks.end();) {
    auto next = std::next(it);
    if (!DestroyReadWriteEntry(&*it)) KeepAlive(g_keptReadWriteLocks, m.readWriteLocks, it);
    it = next;
  }
  // A process that exits from inside the run (a failed checked call) still
  // has the Core mutex installed; every later allocation locks it, so it
  // stays as it is for the rest of the process.
  void* coreMutex = Core::GetCoreMutex();
  for (auto it = m.mutexes.begin(); it != m.mutexes.end();) {
    auto next = std::next(it);
    if (&*it == coreMutex)
      KeepAlive(g_keptMutexes, m.mutexes, it);
    else if (&*it != m.own && !DestroyMutexEntry(&*it))
      KeepAlive(g_keptMutexes, m.mutexes, it);
    it = next;
  }
  if (m.own) DestroyMutexEntry(m.own);
  delete impl_;
}

// ---------------------------------------------------------------------------
// Threads

Thread* ThreadManager::CreateThread(ThreadRoutine run, ThreadRoutine exit, void* userData, int32_t priority,
                                    bool inheritScheduling) {
  Impl& m = *impl_;
  m.Reap();

  ThreadRecord* record;
  try {
    record = new ("PAL_ThreadManager", __LINE__) ThreadRecord();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete record;
    return nullptr;
  }
  sched_param param{};
  param.sched_priority = priority;
  if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE) != 0 ||
      pthread_attr_setschedparam(&attr, &param) != 0 ||
      pthread_attr_setinheritsched(&attr, inheritScheduling ? PTHREAD_INHERIT_SCHED : PTHREAD_EXPLICIT_SCHED) != 0) {
    pthread_attr_destroy(&attr);
    delete record;
    return nullptr;
  }

  record->state.run = run;
  record->state.exit = exit;
  record->userData = userData;
  record->state.manager.store(this);

  if (!LockEntry(m.own)) {
    pthread_attr_destroy(&attr);
    delete record;
    return nullptr;
  }
  bool listed = false;
  try {
    m.threads.push_back(record);
    listed = true;
  } catch (const std::bad_alloc&) {
  }

  int rc = -1;
  if (listed) {
    // The new thread inherits this mask: terminal and termination signals
    // are for the main thread.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    rc = pthread_create(&record->state.handle, &attr, ThreadEntry, record);
    if (rc == EPERM && !inheritScheduling) {
      // Without the privilege to choose the scheduling, run as the creator does.
      pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
      rc = pthread_create(&record->state.handle, &attr, ThreadEntry, record);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (rc != 0) m.threads.pop_back();
  }
  pthread_attr_destroy(&attr);
  UnlockEntry(m.own);
  if (rc != 0) {
    delete record;
    return nullptr;
  }
  return record;
}

void ThreadManager::RequestStop(Thread* thread, bool lowerPriority) {
  if (!thread) return;
  Impl& m = *impl_;
  if (!LockEntry(m.own)) return;
  // Only a record this manager still holds is touched: any other may be gone.
  for (Thread* t : m.threads) {
    if (t != thread) continue;
    t->impl->stopRequested.store(true);
    if (lowerPriority) pthread_setschedprio(t->impl->handle, GetPriorityTable().minimum);  // may lack the right
    break;
  }
  UnlockEntry(m.own);
}

void ThreadManager::StopAll(bool lowerPriority) {
  Impl& m = *impl_;
  if (!LockEntry(m.own)) return;
  for (Thread* t : m.threads) {
    t->impl->stopRequested.store(true);
    if (lowerPriority) pthread_setschedprio(t->impl->handle, GetPriorityTable().minimum);
  }
  UnlockEntry(m.own);

  if (m.shuttingDown.load())
    for (int32_t step = 0; step < m.waitLimit && m.AnyRunning(); ++step) SleepMilliseconds(1);

  std::list<Thread*> ended, leftovers;
  if (!LockEntry(m.own)) return;
  m.CollectEnded(ended);
  if (!m.isOrphan || m.shuttingDown.load()) leftovers.splice(leftovers.end(), m.threads);
  UnlockEntry(m.own);
  JoinAndFree(ended);

  if (leftovers.empty()) return;
  if (m.isOrphan)
    Impl::DetachAll(leftovers);
  else
    Impl::HandToOrphan(leftovers);
}

int32_t ThreadManager::GetThreadCount() {
  Impl& m = *impl_;
  m.Reap();
  if (!LockEntry(m.own)) return 0;
  auto count = static_cast<int32_t>(m.threads.size());
  UnlockEntry(m.own);
  return count;
}

bool ThreadManager::Sleep(int32_t milliseconds, Thread* thread) {
  if (!thread || milliseconds == 0) {
    SleepMilliseconds(milliseconds);
    return true;
  }
  Thread::Impl& s = *thread->impl;
  Core::Timer timer;
  timer.Start();
  for (;;) {
    if (s.stopRequested.load() || !s.manager.load()) {
      s.exitCode.store(-1);
      return false;
    }
    SleepMilliseconds(1);
    if (timer.GetElapsed() >= milliseconds) return true;
  }
}

// ---------------------------------------------------------------------------
// Mutexes

void* ThreadManager::CreateMutex(int32_t kind) {
  Impl& m = *impl_;
  if (!LockEntry(m.own)) return nullptr;
  void* handle = m.NewMutex(kind);
  UnlockEntry(m.own);
  return handle;
}

bool ThreadManager::DestroyMutex(void* mutex) {
  if (!mutex) return false;
  Impl& m = *impl_;
  if (mutex == m.own || !LockEntry(m.own)) return false;
  bool destroyed = false;
  auto it = Find(m.mutexes, mutex);
  if (it != m.mutexes.end() && DestroyMutexEntry(&*it)) {
    m.mutexes.erase(it);
    destroyed = true;
  }
  UnlockEntry(m.own);
  return destroyed;
}

bool ThreadManager::Lock(void* mutex) { return LockEntry(AsMutex(mutex)); }

bool ThreadManager::Unlock(void* mutex) { return UnlockEntry(AsMutex(mutex)); }

// No holder record: the Core mutex is locked on every allocation, and
// these two calls are all its hold costs.
void ThreadManager::LockPlain(void* mutex) {
  if (mutex) pthread_mutex_lock(&AsMutex(mutex)->mutex);
}

void ThreadManager::UnlockPlain(void* mutex) {
  if (mutex) pthread_mutex_unlock(&AsMutex(mutex)->mutex);
}

bool ThreadManager::TryLock(void* mutex) {
  MutexEntry* e = AsMutex(mutex);
  if (!e || pthread_mutex_trylock(&e->mutex) != 0) return false;
  NoteLocked(e);
  return true;
}

// ---------------------------------------------------------------------------
// Read-write locks

void* ThreadManager::CreateReadWriteLock() {
  Impl& m = *impl_;
  if (!LockEntry(m.own)) return nullptr;
  void* handle = nullptr;
  try {
    m.readWriteLocks.emplace_back();
    if (pthread_rwlock_init(&m.readWriteLocks.back().lock, nullptr) == 0)
      handle = &m.readWriteLocks.back();
    else
      m.readWriteLocks.pop_back();
  } catch (const std::bad_alloc&) {
  }
  UnlockEntry(m.own);
  return handle;
}

bool ThreadManager::DestroyReadWriteLock(void* lock) {
  if (!lock) return false;
  Impl& m = *impl_;
  if (!LockEntry(m.own)) return false;
  bool destroyed = false;
  auto it = Find(m.readWriteLocks, lock);
  if (it != m.readWriteLocks.end() && DestroyReadWriteEntry(&*it)) {
    m.readWriteLocks.erase(it);
    destroyed = true;
  }
  UnlockEntry(m.own);
  return destroyed;
}

bool ThreadManager::ReadLock(void* lock) {
  return lock && pthread_rwlock_rdlock(&AsReadWrite(lock)->lock) == 0;
}

bool ThreadManager::WriteLock(void* lock) {
  ReadWriteEntry* e = AsReadWrite(lock);
  if (!e || pthread_rwlock_wrlock(&e->lock) != 0) return false;
  e->writer.store(pthread_self(), std::memory_order_relaxed);
  return true;
}

bool ThreadManager::TryWriteLock(void* lock) {
  ReadWriteEntry* e = AsReadWrite(lock);
  if (!e || pthread_rwlock_trywrlock(&e->lock) != 0) return false;
  e->writer.store(pthread_self(), std::memory_order_relaxed);
  return true;
}

bool ThreadManager::ReadWriteUnlock(void* lock) {
  ReadWriteEntry* e = AsReadWrite(lock);
  if (!e) return false;
  // While a writer holds it there are no readers: only that writer may
  // release it.
  pthread_t writer = e->writer.load(std::memory_order_relaxed);
  if (!pthread_equal(writer, pthread_t{})) {
    if (!pthread_equal(writer, pthread_self())) return false;
    e->writer.store(pthread_t{}, std::memory_order_relaxed);
  }
  return pthread_rwlock_unlock(&e->lock) == 0;
}

// ---------------------------------------------------------------------------
// Condition variables

void* ThreadManager::CreateCondition() {
  Impl& m = *impl_;
  if (!LockEntry(m.own)) return nullptr;
  void* handle = nullptr;
  try {
    m.conditions.emplace_back();
    if (pthread_cond_init(&m.conditions.back().cond, nullptr) == 0)
      handle = &m.conditions.back();
    else
      m.conditions.pop_back();
  } catch (const std::bad_alloc&) {
  }
  UnlockEntry(m.own);
  return handle;
}

bool ThreadManager::DestroyCondition(void* condition) {
  if (!condition) return false;
  Impl& m = *impl_;
  if (!LockEntry(m.own)) return false;
  bool destroyed = false;
  auto it = Find(m.conditions, condition);
  if (it != m.conditions.end() && DestroyConditionEntry(&*it)) {
    m.conditions.erase(it);
    destroyed = true;
  }
  UnlockEntry(m.own);
  return destroyed;
}

bool ThreadManager::Signal(void* condition, bool broadcast) {
  ConditionEntry* e = AsCondition(condition);
  if (!e) return false;
  return (broadcast ? pthread_cond_broadcast(&e->cond) : pthread_cond_signal(&e->cond)) == 0;
}

bool ThreadManager::Wait(void* condition, void* mutex) {
  ConditionEntry* c = AsCondition(condition);
  MutexEntry* e = AsMutex(mutex);
  // Waiting releases the mutex, so the caller must hold it.
  if (!c || !e || !HeldByCaller(e->owner)) return false;
  int32_t depth = e->depth;
  e->depth = 0;
  e->owner.store(pthread_t{}, std::memory_order_relaxed);
  int rc = pthread_cond_wait(&c->cond, &e->mutex);
  e->owner.store(pthread_self(), std::memory_order_relaxed);
  e->depth = depth;
  return rc == 0;
}

// ---------------------------------------------------------------------------
// Processors

int32_t GetProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

// ---------------------------------------------------------------------------
// The process-wide managers

ThreadManager& GetOrphanThreadManager() {
  static ThreadManager* const orphan = [] {
    static ThreadManager manager;
    ThreadManager::Impl::MarkOrphan(manager);
    return &manager;
  }();
  return *orphan;
}

ThreadManager& GetGlobalThreadManager() {
  // The orphan is made first so that it is destroyed last.
  static ThreadManager* const global = [] {
    GetOrphanThreadManager();
    static ThreadManager manager;
    return &manager;
  }();
  return *global;
}

}  // namespace PAL
