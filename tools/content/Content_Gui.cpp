// GUI content: the three default skins (region files and textures), the
// white and grey pictures, the drop-down overlays, the arrow cursor, the
// default bitmap font and the window icon.
#include "tools/content/Content_Output.h"
#include "tools/content/Content_Registry.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Content {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ------------------------------------------------------------------ skins

// One region of a skin, in texture pixels with y measured from the
// texture's bottom row (the renderer puts the bottom row at v = 0).
struct Region {
  float x, y, width, height, innerLeft, innerRight, innerBottom, innerTop;
};

std::vector<uint8_t> SkinFile(const std::vector<Region>& regions) {
  std::vector<uint8_t> out;
  PutI32(out, static_cast<int32_t>(regions.size()));
  for (const Region& r : regions)
    for (float v : {r.x, r.y, r.width, r.height, r.innerLeft, r.innerRight, r.innerBottom, r.innerTop})
      PutF32(out, v);
  return out;
}

// Top-left corner of a region in picture coordinates (y down).
void RegionBox(const Region& r, double textureHeight, double* x, double* y) {
  *x = r.x;
  *y = textureHeight - r.y - r.height;
}

// Form skin: drawn in light greys, since the form tints it with its colour.
// Regions: 0 caption, 1 left border, 2 right border, 3 bottom border,
// 4 close button (normal, focused, disabled), 5 pressed, 6 hover.
const std::vector<Region> kFormRegions = {
    {0, 96, 64, 32, 10, 54, 6, 26},  {64, 96, 8, 32, 0, 8, 4, 28}, {72, 96, 8, 32, 0, 8, 4, 28},
    {0, 84, 64, 8, 8, 56, 0, 8},     {0, 56, 20, 20, 5, 15, 5, 15}, {24, 56, 20, 20, 5, 15, 5, 15},
    {48, 56, 20, 20, 5, 15, 5, 15},
};

void PaintFormSkin(cairo_t* cr, int, int, double, double h) {
  double x, y;
  // Caption: rounded top, soft gradient and a shine line.
  RegionBox(kFormRegions[0], h, &x, &y);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, 64, 32);
  cairo_clip(cr);
  RoundedRect(cr, x, y, 64, 44, 8);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + 32);
  cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.62, 0.62, 0.66);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_rectangle(cr, x + 6, y + 3, 52, 1.5);
  cairo_fill(cr);
  cairo_restore(cr);
  // Side borders: a bar with a lighter inner edge.
  for (int k = 1; k <= 2; ++k) {
    RegionBox(kFormRegions[k], h, &x, &y);
    cairo_set_source_rgb(cr, 0.62, 0.62, 0.66);
    cairo_rectangle(cr, x, y, 8, 32);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.9);
    cairo_rectangle(cr, k == 1 ? x + 6 : x, y, 2, 32);
    cairo_fill(cr);
  }
  // Bottom border: rounded bottom corners.
  RegionBox(kFormRegions[3], h, &x, &y);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, 64, 8);
  cairo_clip(cr);
  RoundedRect(cr, x, y - 12, 64, 20, 7);
  cairo_set_source_rgb(cr, 0.62, 0.62, 0.66);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.9);
  cairo_rectangle(cr, x + 8, y, 48, 2);
  cairo_fill(cr);
  cairo_restore(cr);
  // Close buttons.
  const double shades[3] = {0.80, 0.55, 1.0};
  for (int k = 4; k <= 6; ++k) {
    RegionBox(kFormRegions[k], h, &x, &y);
    const double s = shades[k - 4];
    RoundedRect(cr, x + 1, y + 1, 18, 18, 4);
    cairo_set_source_rgb(cr, s, s * 0.96, s * 0.96);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const double o = k == 5 ? 1 : 0;
    cairo_move_to(cr, x + 6 + o, y + 6 + o);
    cairo_line_to(cr, x + 14 + o, y + 14 + o);
    cairo_move_to(cr, x + 14 + o, y + 6 + o);
    cairo_line_to(cr, x + 6 + o, y + 14 + o);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.2);
    cairo_stroke(cr);
  }
}

// Button skin regions: 0 normal, 1 pressed, 2 hover, 3 focused, 4 disabled.
const std::vector<Region> kButtonRegions = {
    {0, 96, 64, 32, 8, 56, 8, 24},  {64, 96, 64, 32, 8, 56, 8, 24}, {0, 64, 64, 32, 8, 56, 8, 24},
    {64, 64, 64, 32, 8, 56, 8, 24}, {0, 32, 64, 32, 8, 56, 8, 24},
};

void PaintButtonSkin(cairo_t* cr, int, int, double, double h) {
  struct Look {
    Rgb top, bottom, rim;
    double rimWidth;
  };
  const Look looks[5] = {
      {{0.20, 0.20, 0.42}, {0.09, 0.09, 0.22}, Palette::Cyan, 1.5},
      {{0.07, 0.07, 0.18}, {0.16, 0.16, 0.36}, Palette::Cyan, 2.0},
      {{0.28, 0.28, 0.55}, {0.13, 0.13, 0.30}, {0.7, 1.0, 1.0}, 2.0},
      {{0.22, 0.18, 0.42}, {0.10, 0.08, 0.22}, Palette::Magenta, 2.5},
      {{0.25, 0.25, 0.28}, {0.17, 0.17, 0.19}, {0.45, 0.45, 0.5}, 1.0},
  };
  for (int k = 0; k < 5; ++k) {
    double x, y;
    RegionBox(kButtonRegions[k], h, &x, &y);
    const Look& l = looks[k];
    RoundedRect(cr, x + 1, y + 1, 62, 30, 7);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + 32);
    cairo_pattern_add_color_stop_rgb(g, 0, l.top.r, l.top.g, l.top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, l.bottom.r, l.bottom.g, l.bottom.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    SetColour(cr, l.rim);
    cairo_set_line_width(cr, l.rimWidth);
    cairo_stroke(cr);
  }
}

// Radio button: ten 13 x 13 regions without borders (drawn at their size);
// unchecked 0..4 and checked 5..9 for focused, normal, disabled, hover,
// pressed.
std::vector<Region> RadioRegions() {
  std::vector<Region> r;
  for (int k = 0; k < 10; ++k) {
    const float x = static_cast<float>((k % 4) * 16);
    const float yDown = static_cast<float>((k / 4) * 16);
    r.push_back({x, 64 - yDown - 13, 13, 13, 0, 13, 0, 13});
  }
  return r;
}

void PaintRadioSkin(cairo_t* cr, int, int, double, double h) {
  const std::vector<Region> regions = RadioRegions();
  const Rgb rims[5] = {Palette::Magenta, Palette::Cyan, {0.45, 0.45, 0.5}, {0.75, 1.0, 1.0}, Palette::Cyan};
  for (int k = 0; k < 10; ++k) {
    double x, y;
    RegionBox(regions[static_cast<size_t>(k)], h, &x, &y);
    const int look = k % 5;
    const bool checked = k >= 5;
    const double cx = x + 6.5, cy = y + 6.5;
    cairo_arc(cr, cx, cy, 5.6, 0, 2 * kPi);
    SetColour(cr, look == 4 ? Rgb{0.05, 0.05, 0.14} : Rgb{0.13, 0.13, 0.3});
    cairo_fill_preserve(cr);
    SetColour(cr, rims[look]);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    if (checked) {
      cairo_arc(cr, cx, cy, 2.8, 0, 2 * kPi);
      SetColour(cr, look == 2 ? Rgb{0.5, 0.5, 0.55} : Palette::White);
      cairo_fill(cr);
    }
  }
}

void PaintFlat(cairo_t* cr, double grey, double w, double h) {
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
}

void PaintComboDown(cairo_t* cr, double w, double h, bool enabled) {
  cairo_move_to(cr, 3, 5);
  cairo_line_to(cr, w - 3, 5);
  cairo_line_to(cr, w / 2, h - 4);
  cairo_close_path(cr);
  if (enabled)
    cairo_set_source_rgb(cr, 0.95, 0.97, 1.0);
  else
    cairo_set_source_rgba(cr, 0.55, 0.55, 0.6, 0.8);
  cairo_fill(cr);
}

// Arrow pointer with its tip at the top-left pixel (the GUI's hot spot).
void PaintArrowCursor(cairo_t* cr, int, int, double, double) {
  auto arrow = [&]() {
    cairo_new_path(cr);
    cairo_move_to(cr, 1, 1);
    cairo_line_to(cr, 1, 24);
    cairo_line_to(cr, 7, 18.5);
    cairo_line_to(cr, 11, 28);
    cairo_line_to(cr, 15, 26.5);
    cairo_line_to(cr, 11, 17.5);
    cairo_line_to(cr, 18.5, 17.5);
    cairo_close_path(cr);
  };
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  arrow();
  cairo_set_source_rgba(cr, 0.05, 0.05, 0.15, 1);
  cairo_set_line_width(cr, 2.4);
  cairo_stroke(cr);
  arrow();
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 16, 26);
  cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(g, 1, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// ------------------------------------------------------------------ font

// The default bitmap font: DejaVu Sans at 18 pixels, one 24-pixel cell per
// character 32..127, ten cells to a row (so the picture is square).
//
// Metrics header (the engine uses m2, m4, m6, m7):
//   m1 pixel size, m2 descent, m3 ascent + descent, m4 cell size,
//   m6 ascent, m7 line height, m5 cells per row, m8 glyph count.
// Glyph record: g1 box width, g2 advance, g3 box height, g4 left bearing,
//   g5 top bearing, g6 where the pen sits inside the cell (the cell is drawn
//   that far left of the pen), g7 extra spacing (0), g8 distance from the
//   ascent line down to the top of the box.
constexpr int kFontPixels = 18;
constexpr int kCell = 24;
constexpr int kPenInCell = 2;
const char kFaceName[] = "DejaVu Sans";

struct Glyph {
  int code, width, advance, height, bearingX, bearingY, ink;
};

struct BitmapFont {
  int ascent = 0, descent = 0, lineHeight = 0;
  std::array<Glyph, 96> glyphs{};
  std::vector<uint8_t> coverage;  // 240 x 240 alpha
  bool ok = false;
  std::string error;
};

const BitmapFont& Font() {
  static BitmapFont font = [] {
    BitmapFont f;
    const int side = kCell * 10;
    f.coverage.assign(static_cast<size_t>(side) * side, 0);
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0) {
      f.error = "FreeType could not start";
      return f;
    }
    if (FT_New_Face(lib, FontFile(Face::Sans), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, kFontPixels) != 0) {
      f.error = std::string("cannot load ") + FontFile(Face::Sans);
      FT_Done_FreeType(lib);
      return f;
    }
    f.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    f.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    f.lineHeight = static_cast<int>((face->size->metrics.height + 32) >> 6);
    const int baseline = kCell - f.descent;  // row of the baseline inside a cell
    int spaceAdvance = 5;
    for (int i = 0; i < 96; ++i) {
      const int code = 32 + i;
      Glyph g{code, 0, 0, 0, 0, 0, 0};
      if (code != 127 && FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot s = face->glyph;
        g.advance = static_cast<int>((s->advance.x + 32) >> 6);
        g.width = static_cast<int>(s->bitmap.width);
        g.height = static_cast<int>(s->bitmap.rows);
        g.bearingX = s->bitmap_left;
        g.bearingY = s->bitmap_top;
        const int cellX = (i % 10) * kCell, cellY = (i / 10) * kCell;
        for (int row = 0; row < g.height; ++row) {
          for (int col = 0; col < g.width; ++col) {
            const int x = kPenInCell + g.bearingX + col, y = baseline - g.bearingY + row;
            if (x < 0 || y < 0 || x >= kCell || y >= kCell) continue;  // never for DejaVu at this size
            const uint8_t v = s->bitmap.buffer[row * s->bitmap.pitch + col];
            f.coverage[static_cast<size_t>(cellY + y) * side + cellX + x] = v;
            if (v) g.ink = 1;
          }
        }
      }
      if (code == 32) spaceAdvance = g.advance;
      if (code == 127) g.advance = spaceAdvance;  // DEL has no picture; it spaces like a space
      f.glyphs[static_cast<size_t>(i)] = g;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    f.ok = true;
    return f;
  }();
  return font;
}

void PaintFont(cairo_t* cr, int, int, double, double) {
  const BitmapFont& f = Font();
  if (!f.ok) {
    std::fprintf(stderr, "zorvane_content: %s\n", f.error.c_str());
    std::exit(1);
  }
  const int side = kCell * 10;
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  uint8_t* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  for (int y = 0; y < side; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < side; ++x) {
      const uint32_t a = f.coverage[static_cast<size_t>(y) * side + x];
      row[x] = (a << 24) | (a << 16) | (a << 8) | a;  // white, premultiplied
    }
  }
  cairo_surface_mark_dirty(target);
}

std::vector<uint8_t> MakeFontFile() {
  const BitmapFont& f = Font();
  if (!f.ok) {
    std::fprintf(stderr, "zorvane_content: %s\n", f.error.c_str());
    std::exit(1);
  }
  std::vector<uint8_t> out;
  const uint32_t n = sizeof kFaceName - 1;
  PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) PutU16(out, static_cast<uint16_t>(kFaceName[i]));
  for (int32_t m : {kFontPixels, f.descent, f.ascent + f.descent, kCell, 10, f.ascent, f.lineHeight, 96})
    PutI32(out, m);
  for (const Glyph& g : f.glyphs) {
    PutU16(out, static_cast<uint16_t>(g.code));
    PutI32(out, g.width);
    PutI32(out, g.advance);
    PutI32(out, g.height);
    PutI32(out, g.bearingX);
    PutI32(out, g.bearingY);
    PutF32(out, static_cast<float>(kPenInCell));
    PutI32(out, 0);
    PutI32(out, f.ascent - g.bearingY);
  }
  return out;
}

// ------------------------------------------------------------------ icon

constexpr int kIconSize = 64;

void PaintIcon(cairo_t* cr, double s) {
  RoundedRect(cr, 2, 2, s - 4, s - 4, s * 0.2);
  cairo_pattern_t* g = cairo_pattern_create_radial(s / 2, s / 2, 2, s / 2, s / 2, s * 0.7);
  cairo_pattern_add_color_stop_rgb(g, 0, Palette::Indigo.r * 1.6, Palette::Indigo.g * 1.6, Palette::Indigo.b * 1.6);
  cairo_pattern_add_color_stop_rgb(g, 1, Palette::Night.r, Palette::Night.g, Palette::Night.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  for (int i = 0; i < 4; ++i) {
    const double r = s * 0.40 / std::pow(1.5, i);
    cairo_arc(cr, s / 2, s / 2, r, 0, 2 * kPi);
    SetColour(cr, i == 0 ? Palette::Cyan : Palette::Violet, 0.9 - 0.18 * i);
    cairo_set_line_width(cr, i == 0 ? 3.2 : 1.6);
    cairo_stroke(cr);
  }
  // A bold Z across the tunnel.
  cairo_move_to(cr, s * 0.30, s * 0.30);
  cairo_line_to(cr, s * 0.70, s * 0.30);
  cairo_line_to(cr, s * 0.30, s * 0.70);
  cairo_line_to(cr, s * 0.70, s * 0.70);
  cairo_set_line_width(cr, s * 0.11);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  SetColour(cr, Palette::Magenta);
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, s * 0.045);
  SetColour(cr, Palette::White);
  cairo_stroke(cr);
}

// One 32-bit entry stored as a bitmap (XOR picture bottom-up with alpha,
// then the 1-bit AND mask), the form every icon reader accepts.
std::vector<uint8_t> IconFile() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIconSize, kIconSize);
  cairo_t* cr = cairo_create(surface);
  PaintIcon(cr, kIconSize);
  cairo_destroy(cr);
  const std::vector<uint8_t> rgba = ToRgba(surface);
  cairo_surface_destroy(surface);

  const uint32_t maskStride = ((kIconSize + 31) / 32) * 4;
  const uint32_t pixelBytes = kIconSize * kIconSize * 4;
  const uint32_t imageBytes = 40 + pixelBytes + maskStride * kIconSize;
  std::vector<uint8_t> out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // icon
  PutU16(out, 1);  // one entry
  out.push_back(static_cast<uint8_t>(kIconSize));
  out.push_back(static_cast<uint8_t>(kIconSize));
  out.push_back(0);  // no palette
  out.push_back(0);
  PutU16(out, 1);   // planes
  PutU16(out, 32);  // bits per pixel
  PutU32(out, imageBytes);
  PutU32(out, 22);  // offset of the bitmap
  // BITMAPINFOHEADER; the height counts both the picture and the mask.
  PutU32(out, 40);
  PutI32(out, kIconSize);
  PutI32(out, kIconSize * 2);
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, 0);  // uncompressed
  PutU32(out, pixelBytes + maskStride * kIconSize);
  PutI32(out, 0);
  PutI32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  for (int y = kIconSize - 1; y >= 0; --y) {
    for (int x = 0; x < kIconSize; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * kIconSize + x) * 4];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      out.push_back(p[3]);
    }
  }
  for (int y = kIconSize - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < kIconSize; ++x)
      if (rgba[(static_cast<size_t>(y) * kIconSize + x) * 4 + 3] == 0)
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

void AddGuiMakers(Registry& r) {
  r.blobs["Skins/DefaultFormSkin/DefaultFormSkin.gui"] = [] { return SkinFile(kFormRegions); };
  r.painters["Skins/DefaultFormSkin/DefaultFormSkin.png"] = PaintFormSkin;
  r.blobs["Skins/DefaultButtonSkin/DefaultButtonSkin.gui"] = [] { return SkinFile(kButtonRegions); };
  r.painters["Skins/DefaultButtonSkin/DefaultButtonSkin.png"] = PaintButtonSkin;
  r.blobs["Skins/DefaultRadioButtonSkin/DefaultRadioButtonSkin.gui"] = [] { return SkinFile(RadioRegions()); };
  r.painters["Skins/DefaultRadioButtonSkin/DefaultRadioButtonSkin.png"] = PaintRadioSkin;
  r.painters["Skins/White.png"] = [](cairo_t* cr, int, int, double w, double h) { PaintFlat(cr, 1.0, w, h); };
  r.painters["Skins/Gray.png"] = [](cairo_t* cr, int, int, double w, double h) { PaintFlat(cr, 0.5, w, h); };
  r.painters["Skins/Overlays/ComboDown.png"] = [](cairo_t* cr, int, int, double w, double h) {
    PaintComboDown(cr, w, h, true);
  };
  r.painters["Skins/Overlays/ComboDownDisabled.png"] = [](cairo_t* cr, int, int, double w, double h) {
    PaintComboDown(cr, w, h, false);
  };
  r.painters["Cursors/Arrow.png"] = PaintArrowCursor;
  r.painters["Fonts/DefaultFont/DefaultFont.png"] = PaintFont;
  r.blobs["Fonts/DefaultFont/DefaultFont.fbf"] = MakeFontFile;
  r.blobs["GameIcon/GameIcon.ico"] = IconFile;
}

}  // namespace Content
