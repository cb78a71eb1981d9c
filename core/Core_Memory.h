// The small-object pool, its container allocator, the Core mutex that
// serialises every allocation route, and the memory-tracking hook.
//
// Design: a table of 4096 exact byte sizes; each size class keeps a free
// list threaded through the first word of its free elements and grows by
// 256 elements with one heap call. Blocks are never returned while the
// program runs. Requests of 4096 bytes and more go to the heap.
//
// The table lies inline in the one pool object, which is constant
// initialised (all zero) before any code runs: a request finds its class by
// indexing, and takes the head of its free list, with no first-use check
// and no pointer to follow first.
//
// Sanitizer builds (AddressSanitizer, ThreadSanitizer) hand each element to
// the system allocator instead, one allocation per element, and free it on
// release. A pooled block stays referenced until exit and is handed out
// again at once, so a sanitizer sees neither an element that leaks nor an
// overflow or a use after free inside the block; one allocation per element
// lets it see all three. The size classes still book their elements in
// whole blocks (BlockCount reads the same), and every route still reports
// to the tracking hook with its source file and line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_POOL_SYSTEM_ELEMENTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZV_POOL_SYSTEM_ELEMENTS 1
#endif
#endif

namespace Core {

class MemoryPool {
 public:
  static constexpr std::size_t kSizeClasses = 4096;
  static constexpr std::size_t kElementsPerBlock = 256;
#ifdef ZV_POOL_SYSTEM_ELEMENTS
  static constexpr bool kSystemElements = true;
#else
  static constexpr bool kSystemElements = false;
#endif

  // The one pool of the process.
  static MemoryPool& Instance() { return pool_; }

  // Not locked: callers hold the Core mutex (see CoreLock).
  void* Allocate(std::size_t size);
  void Free(void* p, std::size_t size);
  // Keeps an element that is never freed (that of a constructor which
  // threw) referenced by the pool until exit, as its block keeps it in a
  // pooled build.
  void Keep(void* p);
  // Frees every block; runs once at process exit.
  void ReleaseAll();

  // Inspection for tests and benchmarks.
  std::size_t BlockCount(std::size_t size) const;

 private:
  struct BlockNode {
    void* storage;
    BlockNode* next;
  };
  // A class whose element size is 0 has never been used.
  struct SizeClass {
    void* freeList;
    BlockNode* blocks;
    std::size_t elementSize;
    std::size_t elementsPerBlock;
#ifdef ZV_POOL_SYSTEM_ELEMENTS
    std::size_t live;    // elements handed out and not freed
    std::size_t booked;  // room in whole blocks, as the pool would hold
#endif
  };
  constexpr MemoryPool() = default;
  void StartClass(SizeClass& sc, std::size_t size);
  bool Grow(SizeClass& sc, std::size_t size);

  static MemoryPool pool_;
  SizeClass classes_[kSizeClasses] = {};
  BlockNode* kept_ = nullptr;  // system elements given to Keep
  bool released_ = false;      // by ReleaseAll: nothing more is pooled
};

// The Core mutex. While no mutex is installed (static initialisation, and
// after Core shut-down) locking does nothing. Never allocates.
void LockCoreMutex();
void UnlockCoreMutex();
// Installed and removed by Core::Initializer.
void* GetCoreMutex();
void SetCoreMutex(void* handle);

// Scoped Core mutex.
class CoreLock {
 public:
  CoreLock() { LockCoreMutex(); }
  ~CoreLock() { UnlockCoreMutex(); }
  CoreLock(const CoreLock&) = delete;
  CoreLock& operator=(const CoreLock&) = delete;
};

// The tracking hook: every route reports here. It does nothing; it is the
// one place a leak tracker would attach, and it must never allocate.
// (Inline and empty, so that the hot path pays nothing for it.)
inline void TrackAllocation(void*, bool, std::size_t, const char*, int) {}
inline void TrackRelease(void*, bool) {}

// Pool allocation under the Core mutex (throws std::bad_alloc).
void* PoolAllocate(std::size_t size, const char* file = nullptr, int line = -1);
void PoolFree(void* p, std::size_t size);

// Standard-container allocator over the pool.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(PoolAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { PoolFree(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const PoolAllocator<U>&) const noexcept { return false; }
};

}  // namespace Core

// The program-wide allocation operators with source file and line.
void* operator new(std::size_t size, const char* file, int line);
void* operator new[](std::size_t size, const char* file, int line);
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;
