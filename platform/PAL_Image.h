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

}  // namespace PAL
