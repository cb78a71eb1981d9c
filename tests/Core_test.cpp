// Object model and pooled memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <new>
#include <thread>
#include <vector>

#include "core/Core_Initializer.h"
#include "core/Core_Memory.h"
#include "core/Core_Object.h"
#include "tests/ClockChecks.h"

namespace {

using Core::MemoryPool;

// Sizes nothing else in the process asks for, so block counts are ours.
constexpr std::size_t kOddSize = 3001;

TEST(MemoryPool, ZeroBytesGiveDistinctElements) {
  Core::CoreLock lock;
  MemoryPool& pool = MemoryPool::Instance();
  void* a = pool.Allocate(0);
  void* b = pool.Allocate(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  pool.Free(b, 0);
  pool.Free(a, 0);
}

TEST(MemoryPool, LastFreedIsFirstReused) {
  if (MemoryPool::kSystemElements) GTEST_SKIP() << "sanitizer builds give each element its own allocation";
  Core::CoreLock lock;
  MemoryPool& pool = MemoryPool::Instance();
  void* a = pool.Allocate(40);
  void* b = pool.Allocate(40);
  pool.Free(a, 40);
  pool.Free(b, 40);
  EXPECT_EQ(pool.Allocate(40), b);
  EXPECT_EQ(pool.Allocate(40), a);
  pool.Free(a, 40);
  pool.Free(b, 40);
}

TEST(MemoryPool, SizeClassGrowsByWholeBlocksAndNeverShrinks) {
  Core::CoreLock lock;
  MemoryPool& pool = MemoryPool::Instance();
  ASSERT_EQ(pool.BlockCount(kOddSize), 0u);
  std::vector<void*> got;
  for (std::size_t i = 0; i < MemoryPool::kElementsPerBlock; ++i) got.push_back(pool.Allocate(kOddSize));
  EXPECT_EQ(pool.BlockCount(kOddSize), 1u);
  // Elements of one block are laid out in address order, each its own slot
  // (sanitizer builds book the same blocks but allocate element by element).
  if (!MemoryPool::kSystemElements) {
    for (std::size_t i = 1; i < got.size(); ++i)
      EXPECT_EQ(static_cast<char*>(got[i]) - static_cast<char*>(got[i - 1]), static_cast<std::ptrdiff_t>(kOddSize));
  }
  got.push_back(pool.Allocate(kOddSize));  // the 257th
  EXPECT_EQ(pool.BlockCount(kOddSize), 2u);
  for (void* p : got) pool.Free(p, kOddSize);
  EXPECT_EQ(pool.BlockCount(kOddSize), 2u);
}

TEST(MemoryPool, LargeRequestsGoToTheHeap) {
  Core::CoreLock lock;
  MemoryPool& pool = MemoryPool::Instance();
  void* small = pool.Allocate(4095);
  EXPECT_EQ(pool.BlockCount(4095), 1u);
  void* big = pool.Allocate(4096);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(pool.BlockCount(4096), 0u);  // no size class for it
  static_cast<char*>(big)[4095] = 1;     // the whole block is usable
  pool.Free(big, 4096);                  // back to the heap (ASan checks the pairing)
  pool.Free(small, 4095);
}

TEST(MemoryPool, ContainersOverThePoolAllocator) {
  std::vector<int, Core::PoolAllocator<int>> v;
  for (int i = 0; i < 5000; ++i) v.push_back(i);  // crosses into heap-sized buffers
  EXPECT_EQ(v[4999], 4999);
  std::map<int, int, std::less<int>, Core::PoolAllocator<std::pair<const int, int>>> m;
  for (int i = 0; i < 300; ++i) m[i] = i * 2;
  EXPECT_EQ(m[299], 598);
}

TEST(MemoryPool, AllocationIsSerialisedAcrossThreads) {
  Core::Initializer core;  // installs the Core mutex
  ASSERT_NE(Core::GetCoreMutex(), nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 20000; ++i) {
        void* p = Core::PoolAllocate(24 + (i % 3) * 8);
        Core::PoolFree(p, 24 + (i % 3) * 8);
        delete new int(i);
      }
    });
  }
  for (auto& th : threads) th.join();
}

// --- Object model -----------------------------------------------------------

struct Tracked : Core::Object {
  explicit Tracked(int* d) : destroyed(d) {}
  ~Tracked() override { ++*destroyed; }
  uint32_t GetSize() const override { return sizeof(Tracked); }
  int* destroyed;
  char payload[37] = {};
};

TEST(SmartPointer, LastReleaseDestroysExactlyOnce) {
  int destroyed = 0;
  {
    Core::SmartPointer<Tracked> a(new ("Core_test", __LINE__) Tracked(&destroyed));
    EXPECT_EQ(a->GetRefCount(), 1);
    {
      Core::SmartPointer<Tracked> b = a;
      Core::SmartPointer<Tracked> c;
      c = b;
      EXPECT_EQ(a->GetRefCount(), 3);
    }
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(SmartPointer, SelfAssignmentKeepsTheOnlyReference) {
  int destroyed = 0;
  Core::SmartPointer<Tracked> a(new ("Core_test", __LINE__) Tracked(&destroyed));
  Core::SmartPointer<Tracked>& alias = a;
  a = alias;
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(a->GetRefCount(), 1);
  Tracked* raw = a.Get();
  a = raw;  // same object by raw pointer
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(a->GetRefCount(), 1);
  Core::SmartPointer<Tracked> b(raw);
  a = b;  // another pointer holding the same object
  EXPECT_EQ(raw->GetRefCount(), 2);
}

TEST(SmartPointer, ReassignmentReleasesTheOldObject) {
  int first = 0, second = 0;
  Core::SmartPointer<Tracked> p(new ("Core_test", __LINE__) Tracked(&first));
  p = new ("Core_test", __LINE__) Tracked(&second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  p.Reset();
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(p);
}

TEST(SmartPointer, DeletingDestructorReturnsTheBlockToItsSizeClass) {
  if (MemoryPool::kSystemElements) GTEST_SKIP() << "sanitizer builds give each element its own allocation";
  int destroyed = 0;
  Tracked* first = new ("Core_test", __LINE__) Tracked(&destroyed);
  { Core::SmartPointer<Tracked> p(first); }
  // The block went back to the free list of sizeof(Tracked) and is the
  // next one handed out for that size.
  Tracked* again = new ("Core_test", __LINE__) Tracked(&destroyed);
  EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(first));
  Core::SmartPointer<Tracked> hold(again);
}

TEST(Object, UnheldObjectStaysAliveAndCloneIsFresh) {
  const int32_t live = Core::g_liveObjectCount;
  Core::Object* o = new ("Core_test", __LINE__) Core::Object();
  EXPECT_EQ(o->GetRefCount(), 0);
  EXPECT_EQ(Core::g_liveObjectCount, live + 1);
  Core::SmartPointer<Core::Object> holder(o);
  holder->AddRef();  // pretend another holder
  Core::SmartPointer<Core::Object> copy(o->Clone());
  EXPECT_NE(copy.Get(), o);
  EXPECT_EQ(copy->GetRefCount(), 1);
  EXPECT_STREQ(copy->GetClassName(), "Object");
  EXPECT_EQ(copy->GetSize(), sizeof(Core::Object));
  o->Release();
}

TEST(Object, CopyConstructionStartsAtZeroReferences) {
  Core::SmartPointer<Core::Object> a(new ("Core_test", __LINE__) Core::Object());
  Core::Object copy(*a);
  EXPECT_EQ(copy.GetRefCount(), 0);
}

struct Throws : Core::Base {
  Throws() { throw 7; }
  int x;
};

TEST(Object, ThrowingConstructorAfterPooledNewPropagates) {
  EXPECT_THROW((void)new ("Core_test", __LINE__) Throws(), int);
}

TEST(Allocation, ExhaustionThrowsBadAlloc) {
  EXPECT_THROW((void)Core::PoolAllocate(static_cast<std::size_t>(-1) / 2), std::bad_alloc);
  try {
    (void)Core::PoolAllocate(static_cast<std::size_t>(-1) / 2);
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
  // The Core mutex was released on the way out: allocation still works.
  Core::Initializer core;
  EXPECT_THROW((void)Core::PoolAllocate(static_cast<std::size_t>(-1) / 2), std::bad_alloc);
  delete new int(3);
}

// The system-library suppressions used by the sanitizer runs must leave a
// leak of ours reported: a block from the engine's own allocation route,
// dropped, fails the child process with LeakSanitizer's exit code.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_TEST_LEAK_CHECK 1
#endif
#endif

#ifdef ZV_TEST_LEAK_CHECK
[[gnu::noinline]] void DropABlockOfOurs() {
  char* block = new ("Core_test", __LINE__) char[12345];
  block[0] = 1;
}

// An engine object of a size nothing else has, so that a report of its
// size is its own.
struct Planted : Core::Object {
  uint32_t GetSize() const override { return sizeof(Planted); }
  char payload[1001] = {};
};
[[gnu::noinline]] void DropAPooledObject() {
  Planted* planted = new ("Core_test", __LINE__) Planted();
  planted->payload[0] = 1;
}

// A pooled element of 24 bytes, touched one byte past its end or after its
// release: inside a pooled block both land on a neighbour, unseen.
[[gnu::noinline]] void WritePastAPooledElement() {
  volatile char* element = static_cast<char*>(Core::PoolAllocate(24));
  element[24] = 1;
}
[[gnu::noinline]] void WriteToAReleasedPooledElement() {
  volatile char* element = static_cast<char*>(Core::PoolAllocate(24));
  Core::PoolFree(const_cast<char*>(element), 24);
  element[8] = 1;
}
#endif

// A block from the global route and an engine object from the pool (in
// the sanitizer build a dropped one is a leak of its own) are both
// reported at exit.
TEST(LeakCheckDeathTest, LeaksOfOursAreReportedWithTheSuppressionsInPlace) {
#ifndef ZV_TEST_LEAK_CHECK
  GTEST_SKIP() << "needs the AddressSanitizer build";
#else
  // Stacks and registers are not scanned, so no stale copy of the pointer
  // hides the block; the child reads these options when it starts.
  const std::string options = std::string("suppressions=") + ZV_SOURCE_DIR +
                              "/tests/lsan.supp:use_stacks=0:use_registers=0:exitcode=23";
  setenv("LSAN_OPTIONS", options.c_str(), 1);
  const struct {
    void (*drop)();
    std::string report;
  } cases[] = {
      {DropABlockOfOurs, "Direct leak of 12345 byte"},
      {DropAPooledObject, "Direct leak of " + std::to_string(sizeof(Planted)) + " byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EXIT(
        {
          c.drop();
          std::exit(0);
        },
        ::testing::ExitedWithCode(23), c.report);
  }
#endif
}

TEST(PoolDeathTest, OverflowsAndUsesAfterReleaseOfPooledElementsAreCaught) {
#ifndef ZV_TEST_LEAK_CHECK
  GTEST_SKIP() << "needs the AddressSanitizer build";
#else
  const struct {
    void (*fault)();
    const char* report;
  } cases[] = {
      {WritePastAPooledElement, "heap-buffer-overflow"},
      {WriteToAReleasedPooledElement, "heap-use-after-free"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_DEATH(c.fault(), c.report);
  }
#endif
}

TEST(Initializer, OnlyTheOutermostActs) {
  ASSERT_EQ(Core::Initializer::NestingCount(), 0);
  ASSERT_EQ(Core::GetCoreMutex(), nullptr);
  {
    Core::Initializer outer;
    void* mutex = Core::GetCoreMutex();
    ASSERT_NE(mutex, nullptr);
    {
      Core::Initializer inner;
      EXPECT_EQ(Core::GetCoreMutex(), mutex);
      EXPECT_EQ(Core::Initializer::NestingCount(), 2);
    }
    EXPECT_EQ(Core::GetCoreMutex(), mutex);
    delete new int(1);  // allocation under the mutex does not deadlock
  }
  EXPECT_EQ(Core::GetCoreMutex(), nullptr);
}

// --- Clock and timer --------------------------------------------------------

TEST(Timer, StartResetAndElapsed) { ClockChecks::TimerLifecycle(3.0); }

TEST(Clock, IsMonotonic) { ClockChecks::ClockIsMonotonic(); }

}  // namespace
