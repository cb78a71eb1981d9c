// Bitmap fonts: a glyph-metrics file (<name>.fbf) and a glyph picture
// (<name>.png), and the cache that keeps one font per name for the run.
//
// Design note: the glyph file.
//   uint32 n | n UTF-16 units of face name (skipped) | 8 × int32 metrics |
//   96 × { uint16 code, 5 × int32, float32, 2 × int32 } for 32..127
// all little-endian, so a whole file is 3300 + 2n bytes. The file is read
// whole and taken only when its length is exactly that; any other file
// (short, long, a face-name length that does not fit) leaves every metric
// and glyph at zero and says so on stderr. So does a file whose glyph
// fields or layout metrics lie beyond the largest picture side in either
// direction (or below 0 for box sizes and the cell size), or whose left
// offset is not a finite number in that range: the layout then never
// meets a value that could overflow. A glyph's place in the file, not its
// stored code, decides the character it serves.
//
// The picture holds the glyphs in 10 columns of square cells of the cell
// size (metric 4), left to right and top to bottom from the top-left
// corner; texture coordinates run upwards from the picture's bottom.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/Core_Memory.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_Mesh.h"
#include "renderer/Renderer_ITexture.h"

namespace Engine {

// One glyph record of the file (g1 .. g8 in file order).
struct Glyph {
  uint16_t code = 0;      // as stored; not used to find the glyph
  int32_t width = 0;      // g1: box width
  int32_t advance = 0;    // g2: pen advance (the space's is the space width)
  int32_t height = 0;     // g3: box height
  int32_t value4 = 0;     // g4, g5: read, not used
  int32_t value5 = 0;
  float leftOffset = 0;   // g6: used by the GUI's string drawing
  int32_t spacing = 0;    // g7: added before a glyph that does not start a line
  int32_t offsetY = 0;    // g8: vertical offset of the box
};

// The texture corners of a glyph's cell: bottom-left, bottom-right,
// top-right, top-left.
struct GlyphTexCoords {
  TexCoord corners[4];
};

class BitmapFont : public Core::Object {
 public:
  static constexpr int32_t kFirstCharacter = 32;
  static constexpr int32_t kLastCharacter = 127;
  static constexpr int32_t kGlyphCount = 96;
  static constexpr int32_t kMetricCount = 8;
  static constexpr int32_t kColumns = 10;
  // Bytes of a glyph file with an empty face name; each face-name unit
  // adds 2.
  static constexpr int64_t kGlyphFileBaseSize = 3300;

  // Loads <name>.png (through the texture cache, with mipmaps) and
  // <name>.fbf. The empty name stands for the default font beside the
  // executable.
  explicit BitmapFont(const Core::String& name);
  BitmapFont(const BitmapFont&) = delete;
  BitmapFont& operator=(const BitmapFont&) = delete;
  ~BitmapFont() override;

  const char* GetClassName() const override { return "Engine::BitmapFont"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Characters outside 32..127 give the space's record.
  Glyph GetGlyph(int32_t character) const;
  // Clamped as GetGlyph.
  GlyphTexCoords GetGlyphTexCoords(int32_t character) const;
  // Metric 7.
  float GetLineHeight() const { return static_cast<float>(metrics_[6]); }
  int32_t GetCellSize() const { return metrics_[3]; }
  // Metric m1..m8 as index 0..7; 0 outside.
  int32_t GetMetric(int32_t index) const;
  bool HasMetrics() const { return hasMetrics_; }
  Core::SmartPointer<Renderer::ITexture> GetTexture() const { return texture_; }
  // The name after the default substitution.
  const Core::String& GetName() const { return name_; }

  // Width and height of the box around the laid-out text; (0, 0) for the
  // empty text.
  void MeasureText(std::string_view text, float& width, float& height) const;

  // The default font's name: the executable's folder and
  // Resources/Fonts/DefaultFont/DefaultFont.
  static Core::String GetDefaultFontName();
  // Parses a whole glyph file. False (outputs zeroed, the reason in `why`
  // when given) unless the length is exactly 3300 + 2n and every value lies
  // within its bounds.
  static bool ParseGlyphFile(const uint8_t* data, size_t size, int32_t metrics[kMetricCount],
                             Glyph glyphs[kGlyphCount], std::string* why = nullptr);

 private:
  void ReadGlyphFile(const Core::String& path);
  void ComputeTexCoords();

  Glyph glyphs_[kGlyphCount];
  GlyphTexCoords texCoords_[kGlyphCount] = {};
  Core::String name_;
  int32_t metrics_[kMetricCount] = {};
  Core::SmartPointer<Renderer::ITexture> texture_;
  bool hasMetrics_ = false;
};

// One font per name (exact, case-sensitive), kept for the run. The
// rendering application owns the cache and publishes it.
class FontCache {
 public:
  FontCache();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The cached font of that name, else a new one cached under the name as
  // passed (the empty name is its own key).
  Core::SmartPointer<BitmapFont> GetFont(const Core::String& name);
  // Releases every cached font.
  void Clear();
  size_t GetCount() const { return fonts_.size(); }

  // The published cache, or null outside a rendering application.
  static FontCache* GetInstance();
  static void SetInstance(FontCache* cache);

 private:
  using Entry = std::pair<const Core::String, Core::SmartPointer<BitmapFont>>;
  std::map<Core::String, Core::SmartPointer<BitmapFont>, std::less<Core::String>, Core::PoolAllocator<Entry>> fonts_;
};

// The published cache's font of that name; without a cache, a font loaded
// for the caller alone.
Core::SmartPointer<BitmapFont> GetFont(const Core::String& name);

}  // namespace Engine
