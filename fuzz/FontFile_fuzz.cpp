// Arbitrary bytes read as a bitmap font's glyph file, the way a font loads
// it: from "<name>.fbf" beside its "<name>.png". A file either
// loads whole, and then every value lies within the bounds the loader
// promises and any text measures to a finite, non-negative box; or it
// gives no metrics at all: every metric and glyph zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Engine_BitmapFont.h"
#include "fuzz/FuzzInputFile.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_Image.h"

using ZvFuzz::Check;

namespace {

constexpr int32_t kExtent = PAL::kMaxImageSide;

const uint8_t kOnePixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
    0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0x0f, 0x04, 0x00, 0x09, 0xfb, 0x03,
    0xfd, 0xfb, 0x5e, 0x6b, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

bool Within(int32_t value, int32_t least) { return value >= least && value <= kExtent; }

void CheckMeasure(const Engine::BitmapFont& font, std::string_view text) {
  float width = -1.0f, height = -1.0f;
  font.MeasureText(text, width, height);
  Check(std::isfinite(width) && std::isfinite(height) && width >= 0.0f && height >= 0.0f);
}

}  // namespace

// Nearly every input is a glyph file the font refuses: the line it says
// for each would make up the whole log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PAL::SetFileReportsQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // The picture of this name never exists; only the glyph file is read.
  const std::string& path = ZvFuzz::WriteInput("input.fbf", data, size);
  if (path.empty()) return 0;
  const std::string name = path.substr(0, path.size() - 4);
  // Without a renderer there is no texture cache: a missing picture would
  // be made anew as the 256 x 256 placeholder for every input, which would
  // cost more than all the rest. A picture of one pixel loads cheaply.
  static const bool pictureWritten = [&] {
    static const std::string picture = name + ".png";
    std::FILE* f = std::fopen(picture.c_str(), "wb");
    if (!f) return false;
    std::fwrite(kOnePixelPng, 1, sizeof kOnePixelPng, f);
    std::fclose(f);
    // Runs before the input file's own clean-up, which removes the folder.
    std::atexit([] { std::remove(picture.c_str()); });
    return true;
  }();
  (void)pictureWritten;
  Core::SmartPointer<Engine::BitmapFont> font(new ("FontFile_fuzz", __LINE__) Engine::BitmapFont(Core::String(name.c_str())));

  if (font->HasMetrics()) {
    Check(size >= Engine::BitmapFont::kGlyphFileBaseSize);
    Check(Within(font->GetMetric(1), -kExtent) && Within(font->GetCellSize(), 0) &&
          Within(font->GetMetric(5), -kExtent) && Within(font->GetMetric(6), -kExtent));
    for (int32_t c = Engine::BitmapFont::kFirstCharacter; c <= Engine::BitmapFont::kLastCharacter; ++c) {
      const Engine::Glyph g = font->GetGlyph(c);
      Check(Within(g.width, 0) && Within(g.height, 0) && Within(g.advance, -kExtent) &&
            Within(g.spacing, -kExtent) && Within(g.offsetY, -kExtent) && Within(g.value4, -kExtent) &&
            Within(g.value5, -kExtent));
      Check(std::fabs(g.leftOffset) <= static_cast<float>(kExtent));
    }
  } else {
    for (int32_t m = 0; m < Engine::BitmapFont::kMetricCount; ++m) Check(font->GetMetric(m) == 0);
    for (int32_t c = Engine::BitmapFont::kFirstCharacter; c <= Engine::BitmapFont::kLastCharacter; ++c) {
      const Engine::Glyph g = font->GetGlyph(c);
      Check(g.width == 0 && g.advance == 0 && g.height == 0 && g.spacing == 0 && g.offsetY == 0 && g.code == 0);
    }
  }
  // Every character, then the file's own tail as text (any byte values),
  // on a few lines.
  std::string every;
  for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
  CheckMeasure(*font, every);
  const size_t tail = size < 512 ? size : 512;
  CheckMeasure(*font, std::string_view(reinterpret_cast<const char*>(data) + size - tail, tail));
  CheckMeasure(*font, "\r\t ~\n\x7f\xff");
  return 0;
}
