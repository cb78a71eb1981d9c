// Pooled memory, the Core mutex and the program-wide allocation operators.
#include "core/Core_Memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ZV_POOL_SYSTEM_ELEMENTS
#include <sanitizer/allocator_interface.h>
#endif

#include "core/Core_Base.h"
#include "core/Core_System.h"

namespace Core {

[[noreturn]] void ThrowBadAlloc();

namespace {
// The Core mutex handle and its two operations (from the system services).
// Written only by Core::Initializer on the main thread before any other
// thread exists, and after they are gone.
void* g_coreMutex = nullptr;
void (*g_lock)(void*) = nullptr;
void (*g_unlock)(void*) = nullptr;

// The standard bad-allocation exception, with the engine's own text.
struct BadAllocation : std::bad_alloc {
  const char* what() const noexcept override { return "bad allocation"; }
};
void ReleasePoolAtExit() { MemoryPool::Instance().ReleaseAll(); }
}  // namespace

[[noreturn]] void ThrowBadAlloc() { throw BadAllocation(); }

void* GetCoreMutex() { return g_coreMutex; }
void SetCoreMutex(void* handle) {
  const SystemServices* system = GetSystemServices();
  if (handle && !system) return;  // nothing could lock it
  if (handle) {
    g_lock = system->lock;
    g_unlock = system->unlock;
  }
  g_coreMutex = handle;
}

// Every allocation takes this lock: a bare lock and unlock, with none of
// the holder bookkeeping that the thread manager's Lock keeps.
void LockCoreMutex() {
  if (void* m = g_coreMutex) g_lock(m);
}
void UnlockCoreMutex() {
  if (void* m = g_coreMutex) g_unlock(m);
}

// ---------------------------------------------------------------------------
// MemoryPool

MemoryPool MemoryPool::pool_;

void MemoryPool::StartClass(SizeClass& sc, std::size_t size) {
  // The first class of the process also books the release at exit, once
  // every static object has given back what it held.
  static const bool releaseBooked = (std::atexit(ReleasePoolAtExit), true);
  (void)releaseBooked;
  // Elements hold a free-list link while free, so they are at least one
  // pointer wide (the 4-byte minimum of a 32-bit build, widened here).
  sc.elementSize = size < sizeof(void*) ? sizeof(void*) : size;
  sc.elementsPerBlock = kElementsPerBlock;
}

#ifndef ZV_POOL_SYSTEM_ELEMENTS

bool MemoryPool::Grow(SizeClass& sc, std::size_t size) {
  if (sc.elementSize == 0) StartClass(sc, size);
  auto* node = static_cast<BlockNode*>(std::malloc(sizeof(BlockNode)));
  if (!node) return false;
  auto* storage = static_cast<unsigned char*>(std::malloc(sc.elementSize * sc.elementsPerBlock));
  if (!storage) {
    std::free(node);
    return false;
  }
  node->storage = storage;
  node->next = sc.blocks;
  sc.blocks = node;
  // Thread the free list through the block in address order.
  for (std::size_t i = 0; i + 1 < sc.elementsPerBlock; ++i) {
    void* next = storage + (i + 1) * sc.elementSize;
    std::memcpy(storage + i * sc.elementSize, &next, sizeof next);
  }
  void* last = nullptr;
  std::memcpy(storage + (sc.elementsPerBlock - 1) * sc.elementSize, &last, sizeof last);
  sc.freeList = storage;
  return true;
}

void* MemoryPool::Allocate(std::size_t size) {
  if (size >= kSizeClasses) return std::malloc(size);
  SizeClass& sc = classes_[size];
  void* p = sc.freeList;
  if (!p) {
    if (released_ || !Grow(sc, size)) return nullptr;  // after the release at exit nothing comes from here
    p = sc.freeList;
  }
  void* next;
  std::memcpy(&next, p, sizeof next);
  sc.freeList = next;
  return p;
}

void MemoryPool::Free(void* p, std::size_t size) {
  if (!p) return;
  if (size >= kSizeClasses) {
    std::free(p);
    return;
  }
  SizeClass& sc = classes_[size];
  if (sc.elementSize == 0 || released_) return;  // not ours (or already released)
  std::memcpy(p, &sc.freeList, sizeof(void*));
  sc.freeList = p;
}

// Its block holds it.
void MemoryPool::Keep(void*) {}

void MemoryPool::ReleaseAll() {
  if (released_) return;
  released_ = true;
  for (SizeClass& sc : classes_) {
    for (BlockNode* n = sc.blocks; n;) {
      BlockNode* next = n->next;
      std::free(n->storage);
      std::free(n);
      n = next;
    }
    sc = SizeClass{};
  }
}

std::size_t MemoryPool::BlockCount(std::size_t size) const {
  if (size >= kSizeClasses) return 0;
  std::size_t n = 0;
  for (BlockNode* b = classes_[size].blocks; b; b = b->next) ++n;
  return n;
}

#else  // ZV_POOL_SYSTEM_ELEMENTS

namespace {
// A release whose size is not the one its element was allocated with would
// put the element on another class's free list in a pooled build: said and
// stopped here, where the system allocator knows each element's size.
void CheckReleasedSize(void* p, std::size_t size) {
  if (!__sanitizer_get_ownership(p)) return;
  const std::size_t allocated = __sanitizer_get_allocated_size(p);
  if (allocated == (size ? size : 1)) return;
  std::fprintf(stderr, "Pool release of %p with size %zu: the element was allocated with %zu bytes\n", p, size,
               allocated);
  std::abort();
}
}  // namespace

void* MemoryPool::Allocate(std::size_t size) {
  if (size >= kSizeClasses) return std::malloc(size);
  SizeClass& sc = classes_[size];
  if (released_) return nullptr;  // as in a pooled build
  if (sc.elementSize == 0) StartClass(sc, size);
  // Exactly the bytes asked for, so that a sanitizer sees the first byte
  // past them (at least one byte: each element is distinct).
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  if (sc.live == sc.booked) sc.booked += sc.elementsPerBlock;
  ++sc.live;
  return p;
}

void MemoryPool::Free(void* p, std::size_t size) {
  if (!p) return;
  CheckReleasedSize(p, size);
  if (size >= kSizeClasses) {
    std::free(p);
    return;
  }
  SizeClass& sc = classes_[size];
  if (sc.elementSize == 0) return;  // not ours
  std::free(p);
  if (sc.live > 0) --sc.live;
}

void MemoryPool::Keep(void* p) {
  if (!p || released_) return;
  auto* node = static_cast<BlockNode*>(std::malloc(sizeof(BlockNode)));
  if (!node) return;
  node->storage = p;
  node->next = kept_;
  kept_ = node;
}

// Each element is freed by its owner; only the kept ones are the pool's.
void MemoryPool::ReleaseAll() {
  if (released_) return;
  released_ = true;
  for (BlockNode* n = kept_; n;) {
    BlockNode* next = n->next;
    std::free(n->storage);
    std::free(n);
    n = next;
  }
  kept_ = nullptr;
}

std::size_t MemoryPool::BlockCount(std::size_t size) const {
  if (size >= kSizeClasses) return 0;
  return classes_[size].booked / kElementsPerBlock;
}

#endif  // ZV_POOL_SYSTEM_ELEMENTS

// ---------------------------------------------------------------------------
// Locked pool routes

void* PoolAllocate(std::size_t size, const char* file, int line) {
  void* p;
  {
    CoreLock lock;
    p = MemoryPool::Instance().Allocate(size);
    if (p) TrackAllocation(p, false, size, file ? file : "unknown", line);
  }
  if (!p) ThrowBadAlloc();
  return p;
}

void PoolFree(void* p, std::size_t size) {
  if (!p) return;
  CoreLock lock;
  TrackRelease(p, false);
  MemoryPool::Instance().Free(p, size);
}

// ---------------------------------------------------------------------------
// Core::Base class-level operators

void* Base::operator new(std::size_t size) { return PoolAllocate(size, "unknown", -1); }
void* Base::operator new(std::size_t size, const char* file, int line) { return PoolAllocate(size, file, line); }
void Base::operator delete(void* p, std::size_t size) { PoolFree(p, size); }
void Base::operator delete(void* p, const char*, int) {
  // The throwing constructor's block stays allocated, as the design says.
  CoreLock lock;
  MemoryPool::Instance().Keep(p);
}

}  // namespace Core

// ---------------------------------------------------------------------------
// Program-wide operators. They replace the defaults for every C++ library in
// the process (GoogleTest, Mesa's LLVM threads), so they must be thread-safe
// and must never allocate while holding the Core mutex.
// Without ZV_GLOBAL_OPERATORS (the race-detector build, whose runtime owns
// the replaceable operators) only the tagged forms exist, passing straight
// through to the library's plain allocation.

#ifdef ZV_GLOBAL_OPERATORS
namespace {
void* HeapAllocate(std::size_t size, bool array, const char* file, int line) {
  void* p;
  {
    Core::CoreLock lock;
    p = std::malloc(size ? size : 1);
    if (p) Core::TrackAllocation(p, array, size, file, line);
  }
  if (!p) Core::ThrowBadAlloc();
  return p;
}
void HeapFree(void* p, bool array) noexcept {
  if (!p) return;
  Core::CoreLock lock;
  Core::TrackRelease(p, array);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return HeapAllocate(size, false, "unknown", -1); }
void* operator new[](std::size_t size) { return HeapAllocate(size, true, "unknown", -1); }
void* operator new(std::size_t size, const char* file, int line) { return HeapAllocate(size, false, file, line); }
void* operator new[](std::size_t size, const char* file, int line) { return HeapAllocate(size, true, file, line); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return HeapAllocate(size, false, "unknown", -1);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return HeapAllocate(size, true, "unknown", -1);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { HeapFree(p, false); }
void operator delete[](void* p) noexcept { HeapFree(p, true); }
void operator delete(void* p, std::size_t) noexcept { HeapFree(p, false); }
void operator delete[](void* p, std::size_t) noexcept { HeapFree(p, true); }
void operator delete(void* p, const std::nothrow_t&) noexcept { HeapFree(p, false); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { HeapFree(p, true); }
void operator delete(void* p, const char*, int) noexcept { HeapFree(p, false); }
void operator delete[](void* p, const char*, int) noexcept { HeapFree(p, true); }
#else
void* operator new(std::size_t size, const char*, int) { return ::operator new(size); }
void* operator new[](std::size_t size, const char*, int) { return ::operator new[](size); }
void operator delete(void* p, const char*, int) noexcept { ::operator delete(p); }
void operator delete[](void* p, const char*, int) noexcept { ::operator delete[](p); }
#endif
