// The process heap as the engine's picture loading sees it: the program's
// heap policy, the heap reserved ahead of a level's textures, and the
// memory handed back after a level switch.
//
// Design note: the heap policy.
// - A level's load makes a few hundred MB of fresh memory (decoded
//   pictures, their mip levels, the textures' storage where the OpenGL
//   driver keeps it in this process, as Mesa's software rasterisers do).
//   Every page of fresh memory costs a fault and the system zeroing it on
//   its first touch, a real share of the load.
// - Under the C library's defaults each thread that decodes pictures gets
//   a heap of its own, blocks above a threshold (which moves as the program
//   frees) are mapped and unmapped one by one, and the heap is trimmed as
//   soon as its top is free: the load pays for fresh memory again and again.
// - The game's policy: one heap for every thread, every block below 32 MB
//   taken from it, no trim by itself (ReturnFreedPictureMemory trims after
//   a level switch). Freed blocks then serve the next picture, whatever
//   thread decodes it, and heap reserved for textures stays reserved.
// - It is the program's choice, not the engine's: the game's main (and the
//   benchmarks', which measure what the game does) applies it first thing,
//   before any thread runs, by ApplyHeapPolicy. No static of the engine
//   sets it: tests and tools run under the C library's defaults, where the
//   engine works the same, only its loads fault in more.
#pragma once
#include <cstddef>
#include <cstdint>

// Defined where a sanitizer's allocator takes the C library's place: the
// C library's heap settings and figures are not the program's there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZV_SANITIZER_HEAP 1
#endif
#endif

namespace PAL {

// Which settings of the policy the C library took. There is no reading a
// setting back, nor putting a default back once replaced (setting any
// threshold stops the library moving it), so a refused setting cannot be
// undone by restoring the others: the program is told which took instead.
struct HeapPolicySettings {
  bool oneHeap = false;           // every thread allocates from one heap
  bool mappingThreshold = false;  // blocks below 32 MB come from the heap
  bool noTrim = false;            // the heap is not trimmed by itself
  bool Whole() const { return oneHeap && mappingThreshold && noTrim; }
};

// Sets the policy above: tries every setting, whatever became of the
// others. Call once, at the program's start, before any other thread
// exists. Where the C library has no such settings (a sanitizer's
// allocator takes its place, for instance) none takes and the defaults
// stand.
HeapPolicySettings ApplyHeapPolicy();
// True once ApplyHeapPolicy ran and every setting took: only then does
// the heap behave as the note above says (a heap reserved for textures
// stays reserved, for one). A policy taken in part counts as none.
bool HasHeapPolicy();

// Hands back to the system the memory that pictures let go of (decoded
// pixels, textures' storage). Under the policy freed blocks are kept on
// purpose until then; a level switch ends with this call, so that a screen
// entered after a play level does not carry the play level's memory.
void ReturnFreedPictureMemory();

// A span of addresses, whole pages.
struct MemoryRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// Readies `bytes` of the heap for the pictures about to be made: the heap
// grows by that much now, marked for large pages where the system gives
// them on request, so that first touches fault once per 2 MB instead of
// once per 4 KB page. Nothing is touched here; the memory stays free for
// whatever comes next (until ReturnFreedPictureMemory), and the span it
// lies in is returned. Empty without the heap policy: there the blocks
// would be mapped apart or trimmed at once, and nothing would stay.
MemoryRange ReserveHeapForPictures(size_t bytes);

// Faults in the pages of [begin, begin + length) now, as a first write
// would, without writing anything: whoever uses them later finds them
// resident, and the calling thread has paid for fresh memory (the system
// zeroing it) instead. Any thread, memory in use or free alike; false where
// the system cannot do it.
bool PrefaultMemory(uintptr_t begin, size_t length);

// Bytes the allocator has handed out and not had back, whichever allocator
// the program runs on (the C library's, or a sanitizer's that takes its
// place); 0 where it cannot tell. How tests see that pictures let go of
// are really gone.
size_t HeapBytesInUse();

}  // namespace PAL
