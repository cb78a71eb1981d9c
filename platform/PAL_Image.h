// Image decoding: PNG, BMP and JPG files into 32-bit pixels.
//
// Port contract:
// - DecodeImage recognises the file by its content, not by its name, and
//   delivers non-premultiplied 8-bit R, G, B, A bytes per pixel, rows from
//   the top of the picture downwards, rows tightly packed (4 × width bytes).
//   Images without alpha come out with A = 255.
// - A file that cannot be opened, is not one of the three formats, is
//   truncated or corrupt, or declares a size above kMaxImageSide per side or
//   kMaxImagePixels in all, gives false and leaves `image` empty; the size is
//   checked from the file's header before the decoder allocates the picture.
// - Any thread, several at once (pictures are prepared on worker threads
//   ahead of their loads); GetImageError tells the calling thread's last
//   failure. Nothing needs starting or stopping by the caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PAL {

constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // R, G, B, A; top row first
};

bool DecodeImage(const char* path, DecodedImage& image);
// Why the calling thread's last DecodeImage that failed did (the file
// cannot be opened and why, not one of the three formats, a size beyond the
// limits, or the decoder's own complaint); empty after a success.
const std::string& GetImageError();

// Whether a width and height lie within the decoder's limits (both > 0).
bool IsImageSizeAllowed(int64_t width, int64_t height);

// The size a PNG, BMP or JPG file declares in its header, read without
// decoding; false (sizes untouched) for anything else or a size beyond the
// limits.
bool ReadImageSize(const char* path, int32_t& width, int32_t& height);

// Hands back to the system the memory that pictures let go of (decoded
// pixels, textures' storage): the C library otherwise keeps freed blocks
// resident for reuse, and a screen left behind would weigh on the next.
//
// Until then freed blocks are kept on purpose. From the program's start
// (before any thread runs) the C library keeps one heap for every thread,
// takes every block below 32 MB from it, and never trims it by itself:
// each page of fresh memory costs a fault on its first touch, which a
// level's load would otherwise pay again for every picture it decodes and
// every texture it makes, and threads that decode pictures would each keep
// a heap of freed blocks of their own that no trim reaches. A level switch
// ends with this call.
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
// lies in is returned (empty where there is no such heap).
MemoryRange ReserveHeapForPictures(size_t bytes);

// Faults in the pages of [begin, begin + length) now, as a first write
// would, without writing anything: whoever uses them later finds them
// resident, and the calling thread has paid for fresh memory (the system
// zeroing it) instead. Any thread, memory in use or free alike; false where
// the system cannot do it.
bool PrefaultMemory(uintptr_t begin, size_t length);

// Bytes the C library's allocator has handed out and not had back (0 where
// it cannot tell): how tests see that pictures let go of are really gone.
size_t HeapBytesInUse();

}  // namespace PAL
