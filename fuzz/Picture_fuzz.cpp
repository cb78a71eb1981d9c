// Arbitrary bytes decoded as a picture file through the platform's decoder
// path: the header check, then the decoder. A decode either succeeds, and
// then the picture's size lies within the decoder's limits and its pixels
// are exactly width x height x 4 bytes; or it fails with a reason and an
// empty picture.
//
// A header may declare any size up to the limits (64 M pixels), which the
// decoder then allocates before it finds the data missing. That is
// correct, but costs a quarter of a second each; so that the short run in
// `make test` explores the decoders rather than the allocator, inputs whose
// PNG or BMP header declares more than 4 M pixels (but within the limits)
// are passed over. Sizes beyond the limits are still decoded, to be
// refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzInputFile.h"
#include "platform/PAL_Image.h"

using ZvFuzz::Check;

namespace {

constexpr int64_t kLargestTried = 4LL * 1024 * 1024;

uint32_t Big32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t Little32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The area a PNG or BMP header declares, or 0 (as a double: two 32-bit
// sides multiply past 64 bits).
double DeclaredArea(const uint8_t* data, size_t size) {
  if (size >= 24 && data[0] == 0x89 && data[1] == 'P') return double(Big32(data + 16)) * Big32(data + 20);
  if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
    return std::fabs(double(int32_t(Little32(data + 18)))) * std::fabs(double(int32_t(Little32(data + 22))));
  }
  return 0.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const double area = DeclaredArea(data, size);
  if (area > double(kLargestTried) && area <= double(PAL::kMaxImagePixels)) return 0;
  // Named as an image, although the decoder goes by the content.
  const std::string& path = ZvFuzz::WriteInput("input.png", data, size);
  if (path.empty()) return 0;

  PAL::DecodedImage image;
  image.width = 7;
  if (PAL::DecodeImage(path.c_str(), image)) {
    Check(PAL::GetImageError().empty());
    Check(PAL::IsImageSizeAllowed(image.width, image.height));
    Check(image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4u);
  } else {
    Check(!PAL::GetImageError().empty());
    Check(image.width == 0 && image.height == 0 && image.pixels.empty());
  }
  return 0;
}
