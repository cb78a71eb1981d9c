// The engine's only way to create threads and synchronisation objects.
//
// Port contract (POSIX threads here):
// - Threads are cooperative: a body loops while Thread::KeepRunning() is
//   true and waits with Sleep(ms, thread), which returns false within about
//   1 ms of a stop request.
// - Threads stay joinable. A stop is a request; a manager being destroyed
//   then waits at most the wait limit (500 steps of 1 ms) and joins every
//   thread that ended; a thread still running is handed to the orphan
//   manager, which joins it when it ends. No thread ever unlocks a mutex it
//   does not hold, and no thread touches a manager that is gone.
// - Every handle is opaque; every operation on a null handle returns false.
// - Lock and Unlock never allocate: they guard the allocator itself.
// - A mutex (and a read-write lock held for writing) remembers the thread
//   that holds it: Unlock from any other thread, and destroying it while
//   another thread holds it, return false and leave it alone.
// - A mutex or read-write lock still held by another thread (or a condition
//   that cannot be destroyed) when its manager goes is kept, never freed
//   under that thread; so is the Core mutex while it is installed.
// - A Thread record stays valid until its manager reaps it, which happens
//   only after the thread ended, in CreateThread, StopAll, GetThreadCount
//   and the destructor. Worker threads block SIGINT and SIGTERM, which are
//   meant for the main thread.
#pragma once
#include <cstdint>

namespace PAL {

class ThreadManager;

// pthread mutex kinds, as the mutex constructor takes them.
enum MutexKind : int32_t { kMutexNormal = 0, kMutexRecursive = 1, kMutexErrorCheck = 2 };

struct Thread;
using ThreadRoutine = void (*)(Thread* thread);

// Priority levels filled once from the scheduler's range.
struct PriorityTable {
  int32_t minimum, low, middle, high, maximum;
};
const PriorityTable& GetPriorityTable();

struct Thread {
  // Public for the routines: what the creator handed over.
  void* userData = nullptr;
  // 0, or -1 once the thread has noticed a stop request.
  int32_t GetExitCode() const;
  // True while no stop was requested and the thread still has a manager.
  static bool KeepRunning(Thread* thread);

  struct Impl;
  Impl* impl = nullptr;
};

class ThreadManager {
 public:
  ThreadManager();
  virtual ~ThreadManager();
  ThreadManager(const ThreadManager&) = delete;
  ThreadManager& operator=(const ThreadManager&) = delete;

  Thread* CreateThread(ThreadRoutine run, ThreadRoutine exit, void* userData, int32_t priority,
                       bool inheritScheduling);
  void RequestStop(Thread* thread, bool lowerPriority);
  void StopAll(bool lowerPriority);
  // Reaps threads that ended, then counts those this manager still holds.
  int32_t GetThreadCount();

  // With a null thread or 0 ms: a plain sleep (0 ms yields), then true.
  // With a thread: sleeps in 1 ms steps; false as soon as a stop is seen.
  static bool Sleep(int32_t milliseconds, Thread* thread);

  // Creation and destruction go through the manager that owns the object.
  // Locking and waiting act on the handle alone (static): the Core mutex is
  // still locked by allocations that run after the global manager is gone.
  void* CreateMutex(int32_t kind);
  bool DestroyMutex(void* mutex);
  static bool Lock(void* mutex);
  static bool Unlock(void* mutex);
  static bool TryLock(void* mutex);
  // The allocator's hot path: a bare lock and unlock of a normal mutex,
  // keeping no holder record. A hold taken with LockPlain is released with
  // UnlockPlain by the same thread, never mixed with Lock and Unlock.
  static void LockPlain(void* mutex);
  static void UnlockPlain(void* mutex);

  void* CreateReadWriteLock();
  bool DestroyReadWriteLock(void* lock);
  static bool ReadLock(void* lock);
  static bool WriteLock(void* lock);
  static bool TryWriteLock(void* lock);
  static bool ReadWriteUnlock(void* lock);

  void* CreateCondition();
  bool DestroyCondition(void* condition);
  static bool Signal(void* condition, bool broadcast);
  static bool Wait(void* condition, void* mutex);

  static constexpr int32_t kWaitLimit = 500;

  struct Impl;

 private:
  Impl* impl_;
};

// The processors this process may run on (at least 1): the affinity mask
// when the system gives one, else the processors online.
int32_t GetProcessorCount();

// The process-wide managers. The global one owns the Core mutex; the orphan
// manager adopts threads still running when their manager is destroyed and
// outlives every other manager.
ThreadManager& GetGlobalThreadManager();
ThreadManager& GetOrphanThreadManager();

}  // namespace PAL
