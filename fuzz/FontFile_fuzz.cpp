// Arbitrary bytes read as a bitmap font's glyph file, the way a font loads
// it: from "<name>.fbf" beside a picture that is not there. A file either
// loads whole, and then every value lies within the bounds the loader
// promises and any text measures to a finite, non-negative box; or it
// gives no metrics at all: every metric and glyph zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Engine_BitmapFont.h"
#include "fuzz/FuzzInputFile.h"
#include "platform/PAL_Image.h"
#include "renderer/Renderer_Texture.h"

using ZvFuzz::Check;

namespace {

constexpr int32_t kExtent = PAL::kMaxImageSide;

bool Within(int32_t value, int32_t least) { return value >= least && value <= kExtent; }

void CheckMeasure(const Engine::BitmapFont& font, std::string_view text) {
  float width = -1.0f, height = -1.0f;
  font.MeasureText(text, width, height);
  Check(std::isfinite(width) && std::isfinite(height) && width >= 0.0f && height >= 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // The picture of this name never exists; only the glyph file is read.
  const std::string& path = ZvFuzz::WriteInput("input.fbf", data, size);
  if (path.empty()) return 0;
  const std::string name = path.substr(0, path.size() - 4);
  // Held, so that the texture cache keeps the placeholder picture instead
  // of making it again for every input.
  static const Core::SmartPointer<Renderer::ITexture> picture = Renderer::LoadTexture(name + ".png", true);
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
