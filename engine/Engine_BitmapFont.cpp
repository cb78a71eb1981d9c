/*
 * Loads a bitmap font from a picture (name + ".png") and a binary glyph file (name + ".fbf"),
 * checks each metric and glyph value against bounds, works out where each glyph's cell lies in the
 * picture, and measures text with those metrics. The constructor loads the texture, then reads the
 * glyph file, then computes texture coordinates, because the coordinates need both the picture
 * width and the cell-size metric. A glyph file that fails its checks zeroes every metric and glyph
 * and is reported rather than thrown. FontCache shares one font per name through reference-counted
 * pointers.
 */
#include "engine/Engine_BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/PAL_Files.h"
#include "platform/PAL_Image.h"
#include "renderer/Renderer_Texture.h"

namespace Engine {

namespace {

FontCache* g_fontCache = nullptr;

// Far above any real glyph file; a file this long is not read at all.
constexpr long kMaxGlyphFileSize = 1L << 20;

// No glyph, cell or line can be larger than the largest picture the image
// decoder takes, so a value beyond that in either direction marks a
// damaged file. Sizes (box width and height, cell size) cannot be negative;
// offsets, bearings, advances and spacings can.
constexpr int32_t kMaxGlyphExtent = PAL::kMaxImageSide;

// One range rule for a metric: metrics[index] must lie in least..kMaxGlyphExtent, and what names
// it in the failure text.
struct MetricBound {
  int32_t index;
  int32_t least;
  const char* what;
};
// The metrics the layout and the picture grid use.
constexpr MetricBound kMetricBounds[] = {
    {1, -kMaxGlyphExtent, "baseline offset (metric 2)"},
    {3, 0, "cell size (metric 4)"},
    {5, -kMaxGlyphExtent, "ascent (metric 6)"},
    {6, -kMaxGlyphExtent, "line height (metric 7)"},
};

// The same rule for an int32 field of Glyph, chosen by member pointer so that one loop checks all
// seven fields.
struct GlyphBound {
  int32_t Glyph::*field;
  int32_t least;
  const char* what;
};
constexpr GlyphBound kGlyphBounds[] = {
    {&Glyph::width, 0, "width"},
    {&Glyph::advance, -kMaxGlyphExtent, "advance"},
    {&Glyph::height, 0, "height"},
    {&Glyph::value4, -kMaxGlyphExtent, "fourth value"},
    {&Glyph::value5, -kMaxGlyphExtent, "fifth value"},
    {&Glyph::spacing, -kMaxGlyphExtent, "spacing"},
    {&Glyph::offsetY, -kMaxGlyphExtent, "vertical offset"},
};

// Little-endian whatever the host order; p must point at four readable bytes.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// memcpy reinterprets the stored bits as a float without breaking aliasing rules.
float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Characters outside the font's range fall back to glyph 0, so lookups never index past the
// arrays.
int32_t GlyphIndex(int32_t character) {
  if (character < BitmapFont::kFirstCharacter || character > BitmapFont::kLastCharacter) return 0;
  return character - BitmapFont::kFirstCharacter;
}

// A rectangle of the layout: x, y, width, height.
struct Box {
  float x, y, w, h;
};

// The smallest box holding both. Example: {0,0,2,2} and {3,1,1,4} give right 4 and bottom 5, so
// {0,0,4,5}.
Box Merge(const Box& a, const Box& b) {
  const float left = std::min(a.x, b.x);
  const float top = std::min(a.y, b.y);
  const float right = std::max(a.x + a.w, b.x + b.w);
  const float bottom = std::max(a.y + a.h, b.y + b.h);
  return Box{left, top, right - left, bottom - top};
}

}  // namespace

// ---- BitmapFont ----

BitmapFont::BitmapFont(const Core::String& name) : name_(name.empty() ? GetDefaultFontName() : name) {
  // Loaded first, because ComputeTexCoords needs the picture's width.
  texture_ = Renderer::LoadTexture((name_ + ".png").c_str(), true);
  ReadGlyphFile(name_ + ".fbf");
  ComputeTexCoords();
}

BitmapFont::~BitmapFont() = default;

Core::String BitmapFont::GetDefaultFontName() {
  return Core::String(PAL::ResourcePath("Fonts/DefaultFont", "DefaultFont"));
}

bool BitmapFont::ParseGlyphFile(const uint8_t* data, size_t size, int32_t metrics[kMetricCount],
                                Glyph glyphs[kGlyphCount], std::string* why) {
  auto fail = [&](const std::string& reason) {
    for (int32_t i = 0; i < kMetricCount; ++i) metrics[i] = 0;
    for (int32_t i = 0; i < kGlyphCount; ++i) glyphs[i] = Glyph();
    if (why) *why = reason;
    return false;
  };
  if (why) why->clear();
  // The face-name length is read only when four bytes exist; otherwise it is 0 and the size test
  // rejects the data.
  const uint64_t nameUnits = data && size >= 4 ? U32(data) : 0;
  if (!data || size < 4 ||
      static_cast<uint64_t>(size) != static_cast<uint64_t>(kGlyphFileBaseSize) + 2u * nameUnits) {
    return fail("it is not 3300 bytes plus twice its face-name length");
  }

  // Skips the length word and the name. The metric block follows, then kGlyphCount records of 34
  // bytes each (a 2-byte code and eight 4-byte values).
  const uint8_t* p = data + 4 + 2u * nameUnits;
  for (int32_t i = 0; i < kMetricCount; ++i, p += 4) metrics[i] = I32(p);
  for (const MetricBound& bound : kMetricBounds) {
    const int32_t value = metrics[bound.index];
    // One value out of range rejects the whole file, and fail zeroes every output so that no
    // half-filled font is left.
    if (value < bound.least || value > kMaxGlyphExtent) {
      return fail(std::string("its ") + bound.what + " (" + std::to_string(value) + ") lies outside " +
                  std::to_string(bound.least) + ".." + std::to_string(kMaxGlyphExtent));
    }
  }
  for (int32_t i = 0; i < kGlyphCount; ++i) {
    Glyph& g = glyphs[i];
    g.code = U16(p);
    p += 2;
    g.width = I32(p);
    g.advance = I32(p + 4);
    g.height = I32(p + 8);
    g.value4 = I32(p + 12);
    g.value5 = I32(p + 16);
    g.leftOffset = F32(p + 20);
    g.spacing = I32(p + 24);
    g.offsetY = I32(p + 28);
    p += 32;
    for (const GlyphBound& bound : kGlyphBounds) {
      const int32_t value = g.*bound.field;
      if (value < bound.least || value > kMaxGlyphExtent) {
        return fail(std::string("the ") + bound.what + " of glyph " + std::to_string(kFirstCharacter + i) + " (" +
                    std::to_string(value) + ") lies outside " + std::to_string(bound.least) + ".." +
                    std::to_string(kMaxGlyphExtent));
      }
    }
    // Written this way round so that NaN fails too.
    if (!(std::fabs(g.leftOffset) <= static_cast<float>(kMaxGlyphExtent))) {
      return fail("the left offset of glyph " + std::to_string(kFirstCharacter + i) + " is not a number within " +
                  std::to_string(kMaxGlyphExtent) + " of 0");
    }
  }
  return true;
}

void BitmapFont::ReadGlyphFile(const Core::String& path) {
  PAL::FileOpenError error;
  std::FILE* f = PAL::OpenFileForReading(path.c_str(), &error);
  if (!f) {
    PAL::ReportUnloadableFile(path.ToStdString(), error.reason + "; the font has no metrics");
    return;
  }
  std::vector<uint8_t> bytes;
  bool tooLong = false;
  // The size comes from ftell after seeking to the end. A failed seek or an empty file leaves
  // bytes empty, which the parser rejects as too short.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    // An oversized file is refused before any buffer is allocated.
    if (size > kMaxGlyphFileSize) {
      tooLong = true;
    } else if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<size_t>(size));
      // A short read shrinks the buffer to what arrived, so the exact-size test in ParseGlyphFile
      // then fails.
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
  }
  std::fclose(f);
  // ParseGlyphFile clears and rewrites why whenever it runs, so this text survives only when
  // tooLong skips the parse.
  std::string why = "it is longer than any glyph file";
  hasMetrics_ = !tooLong && ParseGlyphFile(bytes.data(), bytes.size(), metrics_, glyphs_, &why);
  if (!hasMetrics_) {
    PAL::ReportFileProblem("Glyph file \"%s\" does not load: %s; the font has no metrics.", path.c_str(),
                           why.c_str());
  }
}

void BitmapFont::ComputeTexCoords() {
  const int32_t width = texture_ ? texture_->GetWidth() : 0;
  // Without a picture (or a cell size) there are no cells to point at.
  if (width <= 0) {
    for (GlyphTexCoords& t : texCoords_) t = GlyphTexCoords();
    return;
  }
  const float w = static_cast<float>(width);
  // The side of one square cell in pixels, metric 4.
  const float s = static_cast<float>(metrics_[3]);
  for (int32_t i = 0; i < kGlyphCount; ++i) {
    // Glyph i sits in column i % kColumns and row i / kColumns, counted from the top, while v runs
    // upward from the picture's bottom.
    const float c = static_cast<float>(i % kColumns);
    const float r = static_cast<float>(i / kColumns);
    const float u0 = c * s / w;
    const float u1 = (c + 1.0f) * s / w;
    // The picture's height is taken to be its width (square pictures).
    const float vBottom = (w - (r + 1.0f) * s) / w;
    const float vTop = (w - r * s) / w;
    // Corners run bottom-left, bottom-right, top-right, top-left.
    texCoords_[i].corners[0] = TexCoord{u0, vBottom};
    texCoords_[i].corners[1] = TexCoord{u1, vBottom};
    texCoords_[i].corners[2] = TexCoord{u1, vTop};
    texCoords_[i].corners[3] = TexCoord{u0, vTop};
  }
}

Glyph BitmapFont::GetGlyph(int32_t character) const { return glyphs_[GlyphIndex(character)]; }

GlyphTexCoords BitmapFont::GetGlyphTexCoords(int32_t character) const { return texCoords_[GlyphIndex(character)]; }

int32_t BitmapFont::GetMetric(int32_t index) const {
  // Any index outside 0..kMetricCount − 1 reads as 0.
  return index >= 0 && index < kMetricCount ? metrics_[index] : 0;
}

void BitmapFont::MeasureText(std::string_view text, float& width, float& height) const {
  width = 0.0f;
  height = 0.0f;
  if (text.empty()) return;
  // Metric 2 (baseline offset) and metric 6 (ascent) place boxes vertically against the pen.
  const float m2 = static_cast<float>(metrics_[1]);
  const float m6 = static_cast<float>(metrics_[5]);
  const float lineHeight = static_cast<float>(metrics_[6]);
  const float spaceWidth = static_cast<float>(GetGlyph(' ').advance);
  const float tabWidth = 4.0f * spaceWidth;
  float penX = 0.0f;
  // The pen starts at x 0, y equal to the cell size, metric 4.
  float penY = static_cast<float>(metrics_[3]);
  Box extent{0.0f, 0.0f, 0.0f, 0.0f};

  for (size_t i = 0; i < text.size(); ++i) {
    // Going through signed char makes bytes above 127 negative before GlyphIndex's range check.
    const int32_t c = static_cast<signed char>(text[i]);
    Box box;
    // A carriage return only moves the pen back to x 0 and adds no box.
    if (c == '\r') {
      penX = 0.0f;
      continue;
    }
    if (c == '\n') {
      // A line feed does not return the pen.
      box = Box{penX, penY, 1.0f, lineHeight};
      penY += lineHeight;
    } else {
      const Glyph glyph = GetGlyph(c);
      // Spacing goes before every character except at x 0, so the first glyph of a line gets none.
      if (penX != 0.0f) penX += static_cast<float>(glyph.spacing);
      if (c == ' ') {
        // Spaces and tabs add a box one unit high at row penY − m2, so they widen the extent
        // without adding height.
        box = Box{penX, penY - m2, spaceWidth, 1.0f};
        penX += spaceWidth;
      } else if (c == '\t') {
        box = Box{penX, penY - m2, tabWidth, 1.0f};
        penX += tabWidth;
      } else {
        // A glyph's top is the pen's y less ascent and baseline offset, moved by its own vertical
        // offset.
        box = Box{penX, penY - (m6 + m2) + static_cast<float>(glyph.offsetY), static_cast<float>(glyph.width),
                  static_cast<float>(glyph.height)};
        // Computed in 64 bits, so extreme values cannot overflow before the float conversion. The
        // next character adds its own spacing, so the step between two glyphs is this advance,
        // minus this spacing, plus the next spacing.
        penX += static_cast<float>(static_cast<int64_t>(glyph.advance) - glyph.spacing);
      }
    }
    // The first box seeds the extent, so the origin counts only when the first byte is a carriage
    // return, which leaves the zero box in place.
    if (i == 0) extent = box;
    extent = Merge(extent, box);
  }
  // Only the size is returned; the extent's top-left corner is dropped.
  width = extent.w;
  height = extent.h;
}

// ---- FontCache ----

FontCache::FontCache() = default;

// Clear drops the cache's references first, and the global is cleared only if it still points at
// this cache.
FontCache::~FontCache() {
  Clear();
  if (g_fontCache == this) g_fontCache = nullptr;
}

Core::SmartPointer<BitmapFont> FontCache::GetFont(const Core::String& name) {
  auto found = fonts_.find(name);
  if (found != fonts_.end()) return found->second;
  // On a miss the font is built, loading its texture and glyph file, and fonts_ keeps one
  // reference, so the font lives until Clear even after callers drop theirs.
  Core::SmartPointer<BitmapFont> font(new ("Engine_BitmapFont", __LINE__) BitmapFont(name));
  fonts_.emplace(name, font);
  return font;
}

void FontCache::Clear() { fonts_.clear(); }

FontCache* FontCache::GetInstance() { return g_fontCache; }

// Stores the raw pointer only; nothing here deletes the cache.
void FontCache::SetInstance(FontCache* cache) { g_fontCache = cache; }

Core::SmartPointer<BitmapFont> GetFont(const Core::String& name) {
  if (FontCache* cache = FontCache::GetInstance()) return cache->GetFont(name);
  // Without an installed cache, each call builds and loads a fresh font.
  return Core::SmartPointer<BitmapFont>(new ("Engine_BitmapFont", __LINE__) BitmapFont(name));
}

}  // namespace Engine
