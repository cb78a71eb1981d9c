// Thread manager: stop and join, orphaned threads, locks, interruptible sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/Core_Initializer.h"
#include "core/Core_Memory.h"
#include "platform/PAL_ThreadManager.h"

namespace {

using PAL::Thread;
using PAL::ThreadManager;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Polls until the condition holds; false after 5 s.
template <class Pred>
bool WaitFor(Pred pred) {
  const auto start = Clock::now();
  while (!pred()) {
    if (MsSince(start) > 5000.0) return false;
    ThreadManager::Sleep(1, nullptr);
  }
  return true;
}

// A body run on a manager thread, with flags the test can watch. It must
// outlive its thread: every test waits for `ended` before it goes.
struct Worker {
  std::function<void(Thread*)> body;
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  std::atomic<int> exitCalls{0};
  Thread* thread = nullptr;

  explicit Worker(std::function<void(Thread*)> b) : body(std::move(b)) {}

  bool Start(ThreadManager& tm, int32_t priority = 0, bool inherit = true) {
    thread = tm.CreateThread(&Run, &Exit, this, priority, inherit);
    return thread != nullptr;
  }
  bool WaitStarted() { return WaitFor([this] { return started.load(); }); }
  bool WaitEnded() { return WaitFor([this] { return ended.load(); }); }

  static void Run(Thread* t) {
    auto* w = static_cast<Worker*>(t->userData);
    w->started = true;
    w->body(t);
  }
  static void Exit(Thread* t) {
    auto* w = static_cast<Worker*>(t->userData);
    w->exitCalls++;
    w->ended = true;
  }
};

// ---------------------------------------------------------------------------
// Sleep and stop

TEST(ThreadSleep, WithoutThreadOrZeroMillisecondsReturnsTrue) {
  EXPECT_TRUE(ThreadManager::Sleep(0, nullptr));
  const auto start = Clock::now();
  EXPECT_TRUE(ThreadManager::Sleep(3, nullptr));
  EXPECT_GE(MsSince(start), 3.0);
}

TEST(ThreadSleep, StopRequestedMidSleepEndsItEarly) {
  ThreadManager tm;
  std::atomic<bool> slept{true}, zeroSleep{false};
  Worker w([&](Thread* t) {
    slept = ThreadManager::Sleep(10000, t);
    // A 0 ms sleep is a plain yield, stop or not.
    zeroSleep = ThreadManager::Sleep(0, t);
  });
  // Explicit scheduling at the middle priority, as the sound engine starts.
  ASSERT_TRUE(w.Start(tm, PAL::GetPriorityTable().middle, false));
  ASSERT_TRUE(w.WaitStarted());
  ThreadManager::Sleep(10, nullptr);
  const auto stopAt = Clock::now();
  tm.RequestStop(w.thread, true);
  ASSERT_TRUE(w.WaitEnded());
  EXPECT_LT(MsSince(stopAt), 5000.0);
  EXPECT_FALSE(slept);
  EXPECT_TRUE(zeroSleep);
  EXPECT_EQ(w.thread->GetExitCode(), -1);
  EXPECT_EQ(w.exitCalls, 1);
}

TEST(ThreadSleep, ThreadThatEndsByItselfKeepsExitCodeZeroAndIsReaped) {
  ThreadManager tm;
  std::atomic<bool> slept{false}, keepRunning{false};
  Worker w([&](Thread* t) {
    keepRunning = Thread::KeepRunning(t);
    slept = ThreadManager::Sleep(5, t);
  });
  ASSERT_TRUE(w.Start(tm));
  ASSERT_TRUE(w.WaitEnded());
  EXPECT_TRUE(keepRunning);
  EXPECT_TRUE(slept);
  EXPECT_EQ(w.thread->GetExitCode(), 0);
  EXPECT_TRUE(WaitFor([&] { return tm.GetThreadCount() == 0; }));
}

// A thread that ignores its stop outlives its manager: the destructor waits
// its bounded time, the orphan manager adopts the thread and joins it when it
// ends, and a mutex the thread still holds is neither released for it nor
// freed under it.
TEST(ThreadStop, ManagerDestroyedWhileThreadIgnoresStop) {
  ThreadManager& orphan = PAL::GetOrphanThreadManager();
  const int32_t before = orphan.GetThreadCount();
  auto tm = std::make_unique<ThreadManager>();
  void* held = tm->CreateMutex(PAL::kMutexNormal);
  ASSERT_NE(held, nullptr);

  std::atomic<bool> release{false}, keepRunning{true}, unlocked{false};
  Worker w([&](Thread* t) {
    ThreadManager::Lock(held);
    while (!release) ThreadManager::Sleep(1, nullptr);
    keepRunning = Thread::KeepRunning(t);
    // Handles act on their own; the manager that made it is gone by now.
    unlocked = ThreadManager::Unlock(held);
  });
  ASSERT_TRUE(w.Start(*tm));
  ASSERT_TRUE(w.WaitStarted());

  const auto start = Clock::now();
  tm.reset();
  EXPECT_GE(MsSince(start), 499.0);
  EXPECT_EQ(orphan.GetThreadCount(), before + 1);

  release = true;
  ASSERT_TRUE(w.WaitEnded());
  EXPECT_FALSE(keepRunning);
  EXPECT_TRUE(unlocked);
  EXPECT_EQ(w.thread->GetExitCode(), -1);
  EXPECT_TRUE(WaitFor([&] { return orphan.GetThreadCount() == before; }));
}

TEST(ThreadStop, ManyThreadsStopByRequestStopAllAndDestruction) {
  ThreadManager& orphan = PAL::GetOrphanThreadManager();
  const int32_t orphanBefore = orphan.GetThreadCount();
  constexpr int kCount = 48;
  auto loop = [](Thread* t) {
    while (Thread::KeepRunning(t)) ThreadManager::Sleep(50, t);
  };
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < 2 * kCount; ++i) workers.push_back(std::make_unique<Worker>(loop));

  auto tm = std::make_unique<ThreadManager>();
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(workers[i]->Start(*tm));
  EXPECT_EQ(tm->GetThreadCount(), kCount);
  for (int i = 0; i < kCount; i += 2) tm->RequestStop(workers[i]->thread, false);
  EXPECT_TRUE(WaitFor([&] { return tm->GetThreadCount() == kCount / 2; }));

  // StopAll outside destruction does not wait: what still runs goes to the
  // orphan manager, which reaps it once it ends.
  tm->StopAll(false);
  EXPECT_EQ(tm->GetThreadCount(), 0);
  // Destruction stops the rest; cooperative threads end within its wait.
  for (int i = kCount; i < 2 * kCount; ++i) ASSERT_TRUE(workers[i]->Start(*tm));
  tm.reset();

  for (auto& w : workers) {
    ASSERT_TRUE(w->WaitEnded());
    EXPECT_EQ(w->exitCalls, 1);
  }
  EXPECT_TRUE(WaitFor([&] { return orphan.GetThreadCount() == orphanBefore; }));
}

// At exit the global manager hands a thread that never stops to the orphan
// manager, which is destroyed last and lets it go: the process still ends
// cleanly rather than hanging on it or freeing what it uses.
TEST(ThreadStopDeathTest, ProcessExitsWithAThreadThatNeverStops) {
  EXPECT_EXIT(
      {
        static Worker stubborn([](Thread* t) {
          for (;;) {
            Thread::KeepRunning(t);  // reads its record to the very end
            ThreadManager::Sleep(1, nullptr);
          }
        });
        if (!stubborn.Start(PAL::GetGlobalThreadManager()) || !stubborn.WaitStarted()) std::exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A failed checked call exits from inside the run, with the Core mutex still
// installed: every allocation and release up to the very end still locks it.
TEST(ThreadStopDeathTest, ProcessExitsWithTheCoreMutexInstalled) {
  EXPECT_EXIT(
      {
        new Core::Initializer();  // never destroyed, as on that path
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Worker threads allocate through the program-wide operators and the pool,
// which take the Core mutex: a lock or unlock that misreads who holds it
// deadlocks or races. (The race-detector build keeps the library's
// operators, so there the pool alone takes the mutex.)
TEST(ThreadStop, WorkersAllocateUnderTheCoreMutex) {
  Core::Initializer core;
  ThreadManager tm;
  std::atomic<long> total{0};
  auto churn = [&](Thread* t) {
    while (Thread::KeepRunning(t)) {
      std::vector<std::unique_ptr<int>> v;
      for (int i = 0; i < 64; ++i) v.push_back(std::make_unique<int>(i));
      for (std::size_t size = 8; size < 72; ++size) Core::PoolFree(Core::PoolAllocate(size), size);
      total += static_cast<long>(v.size());
    }
  };
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < 8; ++i) {
    workers.push_back(std::make_unique<Worker>(churn));
    ASSERT_TRUE(workers.back()->Start(tm));
  }
  EXPECT_TRUE(WaitFor([&] { return total.load() > 100000; }));
  tm.StopAll(false);
  for (auto& w : workers) ASSERT_TRUE(w->WaitEnded());
}

// ---------------------------------------------------------------------------
// Handles

TEST(ThreadHandles, NullHandlesAreRefused) {
  ThreadManager tm;
  void* m = tm.CreateMutex(PAL::kMutexNormal);
  void* c = tm.CreateCondition();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(c, nullptr);
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"Lock", [&] { return tm.Lock(nullptr); }},
      {"Unlock", [&] { return tm.Unlock(nullptr); }},
      {"TryLock", [&] { return tm.TryLock(nullptr); }},
      {"DestroyMutex", [&] { return tm.DestroyMutex(nullptr); }},
      {"ReadLock", [&] { return tm.ReadLock(nullptr); }},
      {"WriteLock", [&] { return tm.WriteLock(nullptr); }},
      {"TryWriteLock", [&] { return tm.TryWriteLock(nullptr); }},
      {"ReadWriteUnlock", [&] { return tm.ReadWriteUnlock(nullptr); }},
      {"DestroyReadWriteLock", [&] { return tm.DestroyReadWriteLock(nullptr); }},
      {"Signal", [&] { return tm.Signal(nullptr, true); }},
      {"DestroyCondition", [&] { return tm.DestroyCondition(nullptr); }},
      {"Wait without condition", [&] { return tm.Wait(nullptr, m); }},
      {"Wait without mutex", [&] { return tm.Wait(c, nullptr); }},
      {"KeepRunning", [] { return Thread::KeepRunning(nullptr); }},
  };
  for (const auto& call : calls) EXPECT_FALSE(call.second()) << call.first;
  tm.RequestStop(nullptr, true);  // nothing to do, nothing to crash
}

TEST(ThreadMutex, DestroyingAMutexTheCallerHoldsReleasesAndDestroysIt) {
  ThreadManager tm;
  for (int32_t kind : {PAL::kMutexNormal, PAL::kMutexRecursive, PAL::kMutexErrorCheck}) {
    void* m = tm.CreateMutex(kind);
    ASSERT_NE(m, nullptr) << kind;
    ASSERT_TRUE(tm.Lock(m)) << kind;
    if (kind == PAL::kMutexRecursive) {
      ASSERT_TRUE(tm.Lock(m));
    }
    EXPECT_TRUE(tm.DestroyMutex(m)) << kind;
    EXPECT_FALSE(tm.DestroyMutex(m)) << "a second destroy must not touch freed memory, kind " << kind;
  }
  ThreadManager other;
  void* foreign = other.CreateMutex(PAL::kMutexNormal);
  EXPECT_FALSE(tm.DestroyMutex(foreign));
  EXPECT_TRUE(other.DestroyMutex(foreign));
}

TEST(ThreadMutex, MutexHeldByAnotherThreadIsNeverReleasedForIt) {
  ThreadManager tm;
  void* m = tm.CreateMutex(PAL::kMutexNormal);
  ASSERT_NE(m, nullptr);
  std::atomic<bool> locked{false}, release{false}, unlocked{false};
  Worker w([&](Thread*) {
    locked = tm.Lock(m);
    while (!release) ThreadManager::Sleep(1, nullptr);
    unlocked = tm.Unlock(m);
  });
  ASSERT_TRUE(w.Start(tm));
  ASSERT_TRUE(WaitFor([&] { return locked.load(); }));

  EXPECT_FALSE(tm.Unlock(m));
  EXPECT_FALSE(tm.DestroyMutex(m));
  EXPECT_FALSE(tm.TryLock(m)) << "still held by the worker";

  release = true;
  ASSERT_TRUE(w.WaitEnded());
  EXPECT_TRUE(unlocked);
  EXPECT_TRUE(tm.DestroyMutex(m));
}

TEST(ThreadReadWriteLock, ReadersShareWritersExclude) {
  ThreadManager tm;
  void* rw = tm.CreateReadWriteLock();
  ASSERT_NE(rw, nullptr);

  ASSERT_TRUE(tm.ReadLock(rw));
  std::atomic<bool> secondReader{false}, writerWhileRead{true};
  Worker readers([&](Thread*) {
    secondReader = tm.ReadLock(rw);
    writerWhileRead = tm.TryWriteLock(rw);
    if (secondReader) tm.ReadWriteUnlock(rw);
  });
  ASSERT_TRUE(readers.Start(tm));
  ASSERT_TRUE(readers.WaitEnded());
  EXPECT_TRUE(secondReader);
  EXPECT_FALSE(writerWhileRead);
  ASSERT_TRUE(tm.ReadWriteUnlock(rw));

  ASSERT_TRUE(tm.WriteLock(rw));
  std::atomic<bool> tryWrite{true}, unlockOthers{true}, destroyOthers{true};
  Worker other([&](Thread*) {
    tryWrite = tm.TryWriteLock(rw);
    unlockOthers = tm.ReadWriteUnlock(rw);
    destroyOthers = tm.DestroyReadWriteLock(rw);
  });
  ASSERT_TRUE(other.Start(tm));
  ASSERT_TRUE(other.WaitEnded());
  EXPECT_FALSE(tryWrite);
  EXPECT_FALSE(unlockOthers) << "a writer's lock is released only by that writer";
  EXPECT_FALSE(destroyOthers);
  // The writer itself may destroy it: it is released first.
  EXPECT_TRUE(tm.DestroyReadWriteLock(rw));
  EXPECT_FALSE(tm.DestroyReadWriteLock(rw));
}

TEST(ThreadCondition, BroadcastWakesEveryWaiter) {
  ThreadManager tm;
  void* m = tm.CreateMutex(PAL::kMutexNormal);
  void* c = tm.CreateCondition();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(c, nullptr);
  bool ready = false;  // guarded by m
  std::atomic<int> waiting{0}, woken{0}, clean{0};
  auto waiter = [&](Thread*) {
    tm.Lock(m);
    waiting++;
    bool ok = true;
    while (!ready) ok = tm.Wait(c, m) && ok;
    woken++;
    // The waiter holds the mutex again after the wait, so it may unlock it.
    if (ok && tm.Unlock(m)) clean++;
  };
  Worker a(waiter), b(waiter);
  ASSERT_TRUE(a.Start(tm));
  ASSERT_TRUE(b.Start(tm));
  ASSERT_TRUE(WaitFor([&] { return waiting.load() == 2; }));

  ASSERT_TRUE(tm.Lock(m));
  ready = true;
  EXPECT_TRUE(tm.Signal(c, true));
  ASSERT_TRUE(tm.Unlock(m));
  ASSERT_TRUE(a.WaitEnded());
  ASSERT_TRUE(b.WaitEnded());
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(clean, 2);

  // Waiting releases the mutex, so a caller who does not hold it is refused.
  EXPECT_FALSE(tm.Wait(c, m));
  EXPECT_TRUE(tm.DestroyCondition(c));
  EXPECT_FALSE(tm.DestroyCondition(c));
}

TEST(ThreadCondition, SignalWakesOneWaiter) {
  ThreadManager tm;
  void* m = tm.CreateMutex(PAL::kMutexNormal);
  void* c = tm.CreateCondition();
  int tokens = 0;  // guarded by m
  std::atomic<bool> waiting{false};
  Worker w([&](Thread*) {
    tm.Lock(m);
    waiting = true;
    while (tokens == 0) tm.Wait(c, m);
    --tokens;
    tm.Unlock(m);
  });
  ASSERT_TRUE(w.Start(tm));
  ASSERT_TRUE(WaitFor([&] { return waiting.load(); }));
  tm.Lock(m);
  ++tokens;
  EXPECT_TRUE(tm.Signal(c, false));
  tm.Unlock(m);
  ASSERT_TRUE(w.WaitEnded());
  EXPECT_EQ(tokens, 0);
}

}  // namespace
