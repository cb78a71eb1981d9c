#include "platform/PAL_Heap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#if defined(ZV_SANITIZER_HEAP)
#include <sanitizer/allocator_interface.h>
#endif

namespace PAL {

namespace {

std::atomic<bool> g_policy{false};

}  // namespace

HeapPolicySettings ApplyHeapPolicy() {
  HeapPolicySettings taken;
#if defined(__GLIBC__) && !defined(ZV_SANITIZER_HEAP)
  // The values of the note in PAL_Heap.h. Each one set also stops the
  // C library from moving the thresholds as the program frees.
  taken.oneHeap = mallopt(M_ARENA_MAX, 1) == 1;
  taken.mappingThreshold = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
  taken.noTrim = mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
#endif
  g_policy = taken.Whole();
  return taken;
}

bool HasHeapPolicy() { return g_policy; }

void ReturnFreedPictureMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

MemoryRange ReserveHeapForPictures(size_t bytes) {
  MemoryRange range;
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  if (!g_policy) return range;
  // Blocks below the mapping threshold come from the heap's end, one after
  // another; freed, they stay in the heap (it is never trimmed by itself).
  constexpr size_t kBlock = size_t(16) << 20;
  constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
  std::vector<void*> blocks;
  blocks.reserve(bytes / kBlock + 1);
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (size_t got = 0; got < bytes; got += kBlock) {
    void* block = std::malloc(kBlock);
    if (!block) break;
    blocks.push_back(block);
    low = std::min(low, reinterpret_cast<uintptr_t>(block));
    high = std::max(high, reinterpret_cast<uintptr_t>(block) + kBlock);
  }
  const uintptr_t begin = (low + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = high & ~(kLargePage - 1);
  if (!blocks.empty() && end > begin) {
    // Only a hint: where it is refused, pages stay small.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    range.begin = begin;
    range.end = end;
  }
  for (void* block : blocks) std::free(block);
#else
  (void)bytes;
#endif
  return range;
}

bool PrefaultMemory(uintptr_t begin, size_t length) {
#if defined(MADV_POPULATE_WRITE)
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = begin & ~(page - 1);
  const uintptr_t last = (begin + length + page - 1) & ~(page - 1);
  return last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
  (void)begin;
  (void)length;
  return false;
#endif
}

size_t HeapBytesInUse() {
#if defined(ZV_SANITIZER_HEAP)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

}  // namespace PAL
