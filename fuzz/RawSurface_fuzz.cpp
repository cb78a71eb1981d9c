// libFuzzer target: the raw surface file reader over arbitrary bytes. A
// file whose width, height and length agree is read exactly; anything else
// becomes the 256 × 256 placeholder. Nothing may read or write out of
// bounds, and no size is trusted before it is checked against the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "fuzz/FuzzInputFile.h"
#include "renderer/Renderer_Surface.h"

using ZvFuzz::Check;

namespace {

int32_t Int32At(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Named so that it is not taken for an image.
  const std::string& path = ZvFuzz::WriteInput("input.raw", data, size);
  if (path.empty()) return 0;

  Core::SmartPointer<Renderer::Surface> surface(new ("RawSurface_fuzz", __LINE__) Renderer::Surface(path));
  const int64_t w = surface->GetWidth(), h = surface->GetHeight();
  const bool matches = size >= 16 && Int32At(data + 4) > 0 && Int32At(data + 8) > 0 &&
                       static_cast<__int128>(size) == 16 + static_cast<__int128>(Int32At(data + 4)) * Int32At(data + 8) * 4;
  if (matches && w == Int32At(data + 4) && h == Int32At(data + 8)) {
    // Read exactly: header values kept, pixels are the file's bytes.
    Check(surface->GetFormat() == Int32At(data));
    Check(surface->GetPitch() == Int32At(data + 12));
    Check(std::memcmp(surface->GetPixels(), data + 16, size - 16) == 0);
  } else {
    // Anything else is the placeholder.
    Check(w == 256 && h == 256 && surface->GetPitch() == 1024 && surface->GetFormat() == 0);
    Check(surface->GetPixels()[(3 * 256 + 5) * 4] == 6);
  }
  return 0;
}
