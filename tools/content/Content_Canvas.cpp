/*
 * Implements the drawing helpers over Cairo: colour mixing, fonts loaded once through FreeType
 * into shared module-level faces, text with optional glow and outline, an offscreen Layer with a
 * three-pass box blur, shape paths, picture pieces, strip painting and a seeded random generator.
 * LoadFonts must run before UseFace, TextWidth, FitSize or DrawText touch the faces, and
 * ReleaseFonts tears them down. A glow draws a callback into a Layer sized to the device-space box
 * of its target, blurs it and paints it back with alphas summing to the strength; Neon then draws
 * the same callback sharp on top. PaintStrip hands each cell, translated and clipped, to a frame
 * painter and returns a surface the caller owns.
 */
#include "tools/content/Content_Canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace Content {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The order must match the Face enum, because FontFile, LoadFonts and UseFace index this table and
// the arrays below by static_cast<int>(face).
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
};

// Set by LoadFonts and cleared by ReleaseFonts; each Cairo face wraps the FreeType face at the
// same index, so that FreeType face must outlive it.
FT_Library gLibrary = nullptr;
FT_Face gFaces[3] = {nullptr, nullptr, nullptr};
cairo_font_face_t* gCairoFaces[3] = {nullptr, nullptr, nullptr};

// Cap height of a face at size 1, used to centre captions on a line.
double gCapHeight[3] = {0.73, 0.73, 0.73};

}  // namespace

// Linear blend per channel: t 0 gives a, t 1 gives b, and t is not clamped. For example, red 0
// mixed with red 1 at t 0.25 gives red 0.25.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void SetColour(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

const char* FontFile(Face face) { return kFontFiles[static_cast<int>(face)]; }

// Stops at the first failure, returning false with error set. Faces opened before that stay
// loaded, and ReleaseFonts skips null entries, so it can follow a partial load.
bool LoadFonts(std::string* error) {
  if (FT_Init_FreeType(&gLibrary) != 0) {
    *error = "FreeType could not start";
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (FT_New_Face(gLibrary, kFontFiles[i], 0, &gFaces[i]) != 0) {
      *error = std::string("cannot open font ") + kFontFiles[i];
      return false;
    }
    gCairoFaces[i] = cairo_ft_font_face_create_for_ft_face(gFaces[i], FT_LOAD_NO_HINTING);
    const FT_Face f = gFaces[i];
    // Cap height from the glyph "H" in font units.
    if (FT_Set_Pixel_Sizes(f, 0, 1000) == 0 && FT_Load_Char(f, 'H', FT_LOAD_NO_HINTING) == 0) {
      // Metrics are 26.6 fixed point, so /64 gives pixels at size 1000 and /1000 gives the height
      // per unit size. For example, 46720 / 64 is 730 px, which gives 0.73. If setting the size or
      // loading the glyph fails, the default stays.
      gCapHeight[i] = static_cast<double>(f->glyph->metrics.height) / 64.0 / 1000.0;
    }
  }
  return true;
}

// Cairo faces go first, then Cairo's static data, then the FreeType faces and library, so no
// FreeType object is freed while something above it may still use it.
void ReleaseFonts() {
  for (int i = 0; i < 3; ++i) {
    if (gCairoFaces[i]) cairo_font_face_destroy(gCairoFaces[i]);
    gCairoFaces[i] = nullptr;
  }
  // Cairo may keep the FreeType faces referenced by its caches until it is
  // reset; reset it first so the faces are unused when they are freed.
  cairo_debug_reset_static_data();
  for (int i = 0; i < 3; ++i) {
    if (gFaces[i]) FT_Done_Face(gFaces[i]);
    gFaces[i] = nullptr;
  }
  if (gLibrary) FT_Done_FreeType(gLibrary);
  gLibrary = nullptr;
}

// Unhinted metrics and grey antialiasing make text width scale linearly with size. FitSize's
// proportional scaling relies on this.
void UseFace(cairo_t* cr, Face face, double size) {
  cairo_set_font_face(cr, gCairoFaces[static_cast<int>(face)]);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// save/restore keeps the face and size from leaking into cr. The result is the advance width, not
// the ink width, so trailing spaces count.
double TextWidth(cairo_t* cr, const std::string& text, Face face, double size) {
  cairo_save(cr);
  UseFace(cr, face, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_restore(cr);
  return ext.x_advance;
}

// Scales the size in proportion to the overflow, then floors it. For example, size 32 measuring
// 400 against a maxWidth of 300 gives floor(24) = 24. Text that already fits keeps style.size. The
// result never drops below 6, even if the text still overflows.
double FitSize(cairo_t* cr, const std::string& text, const TextStyle& style, double maxWidth) {
  double size = style.size;
  const double width = TextWidth(cr, text, style.face, size);
  if (width > maxWidth && width > 0) size = std::floor(size * maxWidth / width);
  return std::max(size, 6.0);
}

namespace {

// Device-space box of a user-space rectangle under cr's current matrix.
void DeviceBox(cairo_t* cr, double x, double y, double w, double h, int* dx, int* dy, int* dw, int* dh) {
  // All four corners are transformed because under rotation or skew any corner can be the extreme.
  // Floor and ceil make the box cover every partly touched pixel: x from 10.3 to 20.2 gives dx 10
  // and dw 11.
  double xs[4] = {x, x + w, x + w, x};
  double ys[4] = {y, y, y + h, y + h};
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  *dx = static_cast<int>(std::floor(minX));
  *dy = static_cast<int>(std::floor(minY));
  *dw = static_cast<int>(std::ceil(maxX)) - *dx;
  *dh = static_cast<int>(std::ceil(maxY)) - *dy;
}

// Draws `draw` into a layer covering the user rectangle grown by three glow
// radii, blurs it and paints it onto cr at the same place.
void GlowInBox(cairo_t* cr, double x, double y, double w, double h, double radius, double strength,
               const std::function<void(cairo_t*)>& draw) {
  // The margin of three radii plus two pixels leaves room for the blur's spread, so the glow is
  // not cut off at the layer's edge.
  if (radius <= 0 || strength <= 0) return;
  const double margin = radius * 3 + 2;
  int dx, dy, dw, dh;
  DeviceBox(cr, x - margin, y - margin, w + 2 * margin, h + 2 * margin, &dx, &dy, &dw, &dh);
  if (dw <= 0 || dh <= 0) return;
  Layer layer(dw, dh);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Shifting the translation by the box origin makes a user point land on the same pixel in the
  // layer as it would on cr, offset by (dx, dy).
  m.x0 -= dx;
  m.y0 -= dy;
  cairo_set_matrix(layer.Cr(), &m);
  draw(layer.Cr());
  // The flush lets Cairo's pending drawing reach the pixels before Blur reads them directly.
  cairo_surface_flush(layer.Surface());
  // Radius is in user units; scale it to device units.
  double rx = radius, ry = 0;
  cairo_user_to_device_distance(cr, &rx, &ry);
  // The radius becomes a device-space length, divided by 1.7 per box pass, with a minimum of 1.
  // Radius 10 at scale 1 gives 10 / 1.7 ≈ 5.9, which rounds to 6.
  layer.Blur(std::max(1, static_cast<int>(std::lround(std::hypot(rx, ry) / 1.7))));
  cairo_save(cr);
  // The identity matrix lets dx and dy, which are device pixels, place the layer directly.
  cairo_identity_matrix(cr);
  double remaining = strength;
  // A strength above 1 paints the layer again. For example, 2.5 paints at alpha 1, then 1, then
  // 0.5.
  while (remaining > 0) {
    cairo_set_source_surface(cr, layer.Surface(), dx, dy);
    cairo_paint_with_alpha(cr, std::min(1.0, remaining));
    remaining -= 1.0;
  }
  cairo_restore(cr);
}

}  // namespace

void DrawText(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& style) {
  cairo_save(cr);
  UseFace(cr, style.face, style.size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  double left = x;
  if (style.align == Align::Centre) left = x - ext.x_advance / 2;
  if (style.align == Align::Right) left = x - ext.x_advance;
  // Centres the capitals on y. With size 32 and cap height 0.73, the baseline is y + 11.68, so the
  // capitals span y ± 11.68.
  const double baseline = y + gCapHeight[static_cast<int>(style.face)] * style.size / 2;

  // The glow box is the ink extents. The glow copy is filled and also stroked at 6% of the size,
  // so it is bolder than the glyph.
  if (style.glow > 0) {
    GlowInBox(cr, left + ext.x_bearing, baseline + ext.y_bearing, ext.width, ext.height, style.glow,
              style.glowStrength, [&](cairo_t* g) {
                UseFace(g, style.face, style.size);
                SetColour(g, style.glowColour, style.alpha);
                cairo_move_to(g, left, baseline);
                cairo_text_path(g, text.c_str());
                cairo_fill_preserve(g);
                cairo_set_line_width(g, style.size * 0.06);
                cairo_stroke(g);
              });
  }
  // Stroked before the fill at twice the outline width: the fill covers the inner half, leaving
  // outline width visible outside the glyph.
  if (style.outline > 0) {
    cairo_move_to(cr, left, baseline);
    cairo_text_path(cr, text.c_str());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, style.outline * 2);
    SetColour(cr, Palette::Night, 0.85 * style.alpha);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, left, baseline);
  SetColour(cr, style.colour, style.alpha);
  cairo_show_text(cr, text.c_str());
  // Showing text leaves its end as the current point, which the saved
  // state does not cover: the next arc would be joined to it by a line.
  cairo_new_path(cr);
  cairo_restore(cr);
}

// A new ARGB32 image surface starts fully transparent. The Layer owns both the surface and its
// context, which is why copying is deleted.
Layer::Layer(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

Layer::~Layer() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

namespace {

// One box pass along a line of n pixels (4 premultiplied channels each),
// reading src with the given element step and writing dst contiguously.
// Outside the layer counts as transparent.
void BoxLine(const uint32_t* src, uint32_t* dst, int n, int step, int radius) {
  // Keeps a running sum over a window of 2r+1 pixels. It is primed with -r..r-1, then each step
  // adds i+r, writes the rounded mean and drops i-r. With r = 1, out[i] = (p[i-1] + p[i] + p[i+1]
  // + 1) / 3. Pixels past either end add nothing, so edges fade toward transparent. Premultiplied
  // channels can be averaged independently.
  const int window = 2 * radius + 1;
  uint32_t sum[4] = {0, 0, 0, 0};
  auto add = [&](int i, int sign) {
    if (i < 0 || i >= n) return;
    const uint32_t p = src[static_cast<size_t>(i) * step];
    for (int c = 0; c < 4; ++c) {
      const uint32_t v = (p >> (8 * c)) & 0xFF;
      // Only values added earlier are ever subtracted, so the unsigned sums never go below zero.
      sum[c] = sign > 0 ? sum[c] + v : sum[c] - v;
    }
  };
  for (int i = -radius; i < radius; ++i) add(i, 1);
  for (int i = 0; i < n; ++i) {
    add(i + radius, 1);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= ((sum[c] + window / 2) / window) << (8 * c);
    dst[i] = out;
    add(i - radius, -1);
  }
}

}  // namespace

void Layer::Blur(int radius) {
  if (radius < 1) return;
  cairo_surface_flush(surface_);
  uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
  const int stride = cairo_image_surface_get_stride(surface_) / 4;
  // The buffer is sized to the longer side so it serves both rows and columns. BoxLine writes into
  // it rather than in place because it reads pixels ahead of the one it writes.
  std::vector<uint32_t> line(static_cast<size_t>(std::max(width_, height_)));
  // Three box passes in each direction approximate a Gaussian. Each pass does all rows, then all
  // columns.
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height_; ++y) {
      uint32_t* row = data + static_cast<size_t>(y) * stride;
      BoxLine(row, line.data(), width_, 1, radius);
      std::copy(line.begin(), line.begin() + width_, row);
    }
    for (int x = 0; x < width_; ++x) {
      // The column pass walks down with a step of stride elements, starting at column x.
      BoxLine(data + x, line.data(), height_, stride, radius);
      for (int y = 0; y < height_; ++y) data[static_cast<size_t>(y) * stride + x] = line[static_cast<size_t>(y)];
    }
  }
  // Tells Cairo the pixels were changed outside its drawing calls.
  cairo_surface_mark_dirty(surface_);
}

// Draws the layer at the origin of dst's current user space. The operator and source are restored
// afterwards.
void Layer::PaintOnto(cairo_t* dst, double alpha, cairo_operator_t op) {
  cairo_surface_flush(surface_);
  cairo_save(dst);
  cairo_set_operator(dst, op);
  cairo_set_source_surface(dst, surface_, 0, 0);
  cairo_paint_with_alpha(dst, alpha);
  cairo_restore(dst);
}

// The glow box is the cell (0, 0, w, h), so only drawing within the cell plus the glow margin
// glows. The sharp pass runs under save/restore, so state the callback sets does not leak into cr.
void Neon(cairo_t* cr, int w, int h, double radius, double strength,
          const std::function<void(cairo_t*)>& draw) {
  GlowInBox(cr, 0, 0, w, h, radius, strength, draw);
  cairo_save(cr);
  draw(cr);
  cairo_restore(cr);
}

// r is clamped to half the smaller side, so an oversized r yields a capsule or a circle.
// new_sub_path keeps the path from joining any current point.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Builds 2 × points vertices, alternating outer and inner radius, pi/points apart. The first
// vertex is at angle - pi/2, which points straight up in y-down space when angle is 0. A
// five-point star has ten vertices 36° apart.
void StarPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double angle) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    const double r = (i % 2 == 0) ? outer : inner;
    const double a = angle - kPi / 2 + i * kPi / points;
    const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// Four mirrored Béziers run from the bottom tip at cy + 0.42s through the lobes to the top dip at
// cy - 0.26s and back.
void HeartPath(cairo_t* cr, double cx, double cy, double s) {
  cairo_new_sub_path(cr);
  cairo_move_to(cr, cx, cy + 0.42 * s);
  cairo_curve_to(cr, cx - 0.10 * s, cy + 0.30 * s, cx - 0.50 * s, cy + 0.10 * s, cx - 0.50 * s, cy - 0.16 * s);
  cairo_curve_to(cr, cx - 0.50 * s, cy - 0.40 * s, cx - 0.20 * s, cy - 0.50 * s, cx, cy - 0.26 * s);
  cairo_curve_to(cr, cx + 0.20 * s, cy - 0.50 * s, cx + 0.50 * s, cy - 0.40 * s, cx + 0.50 * s, cy - 0.16 * s);
  cairo_curve_to(cr, cx + 0.50 * s, cy + 0.10 * s, cx + 0.10 * s, cy + 0.30 * s, cx, cy + 0.42 * s);
  cairo_close_path(cr);
}

void DrawHourglass(cairo_t* cr, double cx, double cy, double w, double h, double sand, Rgb frame, Rgb glass) {
  const double top = cy - h / 2, bottom = cy + h / 2;
  const double capH = h * 0.08;
  const double bulbW = w * 0.42, neck = w * 0.06;
  const double innerTop = top + capH, innerBottom = bottom - capH;
  const double mid = cy;
  // The path is rebuilt for each fill, clip and stroke, because each of those consumes the current
  // path.
  auto bulbs = [&]() {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - bulbW, innerTop);
    cairo_line_to(cr, cx + bulbW, innerTop);
    cairo_curve_to(cr, cx + bulbW, mid - h * 0.12, cx + neck, mid - h * 0.06, cx + neck, mid);
    cairo_curve_to(cr, cx + neck, mid + h * 0.06, cx + bulbW, mid + h * 0.12, cx + bulbW, innerBottom);
    cairo_line_to(cr, cx - bulbW, innerBottom);
    cairo_curve_to(cr, cx - bulbW, mid + h * 0.12, cx - neck, mid + h * 0.06, cx - neck, mid);
    cairo_curve_to(cr, cx - neck, mid - h * 0.06, cx - bulbW, mid - h * 0.12, cx - bulbW, innerTop);
    cairo_close_path(cr);
  };
  // Glass.
  bulbs();
  SetColour(cr, glass, 0.28);
  cairo_fill(cr);
  // Sand: top bulb keeps `sand` of its height, the bottom gets a heap.
  cairo_save(cr);
  bulbs();
  cairo_clip(cr);
  SetColour(cr, Palette::Amber);
  const double topSpan = mid - innerTop;
  // Top sand rises from the neck by sand × 85% of the bulb's height. With topSpan 40 and sand 0.7,
  // sandTop = mid - 23.8. The clip trims the rectangle to the glass.
  const double sandTop = mid - topSpan * std::clamp(sand, 0.0, 1.0) * 0.85;
  cairo_rectangle(cr, cx - bulbW, sandTop, 2 * bulbW, mid - sandTop);
  cairo_fill(cr);
  // The heap grows as the top empties. Sand 0.7 gives a peak of 0.3 × 0.8 of the lower bulb's
  // height, with the sides at 55% of that.
  const double heap = (1.0 - std::clamp(sand, 0.0, 1.0)) * (innerBottom - mid) * 0.8;
  cairo_move_to(cr, cx - bulbW, innerBottom);
  cairo_line_to(cr, cx - bulbW, innerBottom - heap * 0.55);
  cairo_line_to(cr, cx, innerBottom - heap);
  cairo_line_to(cr, cx + bulbW, innerBottom - heap * 0.55);
  cairo_line_to(cr, cx + bulbW, innerBottom);
  cairo_close_path(cr);
  cairo_fill(cr);
  // The thread shows only while both bulbs hold sand. The extra pixel keeps it visible at small
  // widths.
  if (sand > 0.02 && sand < 0.98) {  // the falling thread
    cairo_rectangle(cr, cx - w * 0.012 - 0.5, mid, w * 0.024 + 1, innerBottom - mid);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  // Outline and caps.
  bulbs();
  SetColour(cr, glass, 0.95);
  cairo_set_line_width(cr, std::max(1.0, w * 0.05));
  cairo_stroke(cr);
  SetColour(cr, frame);
  RoundedRect(cr, cx - w / 2, top, w, capH, capH * 0.4);
  cairo_fill(cr);
  RoundedRect(cr, cx - w / 2, bottom - capH, w, capH, capH * 0.4);
  cairo_fill(cr);
  cairo_set_line_width(cr, std::max(1.0, w * 0.045));
  cairo_move_to(cr, cx - w * 0.44, top + capH);
  cairo_line_to(cr, cx - w * 0.44, bottom - capH);
  cairo_move_to(cr, cx + w * 0.44, top + capH);
  cairo_line_to(cr, cx + w * 0.44, bottom - capH);
  cairo_stroke(cr);
}

// All coordinates are multiples of s about the centre, after rotation by angle. alpha scales every
// colour.
void DrawFigure(cairo_t* cr, double cx, double cy, double s, double angle, double alpha) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Limbs spread like a skydiver, seen from above (head up the picture).
  auto limbs = [&](double width, Rgb colour, double a) {
    cairo_set_line_width(cr, width);
    SetColour(cr, colour, a * alpha);
    // arms
    cairo_move_to(cr, -0.30 * s, -0.30 * s);
    cairo_line_to(cr, -0.16 * s, -0.12 * s);
    cairo_line_to(cr, 0.16 * s, -0.12 * s);
    cairo_line_to(cr, 0.30 * s, -0.30 * s);
    // legs
    cairo_move_to(cr, -0.24 * s, 0.40 * s);
    cairo_line_to(cr, -0.08 * s, 0.14 * s);
    cairo_line_to(cr, 0.08 * s, 0.14 * s);
    cairo_line_to(cr, 0.24 * s, 0.40 * s);
    cairo_stroke(cr);
    // body
    cairo_move_to(cr, 0, -0.14 * s);
    cairo_line_to(cr, 0, 0.14 * s);
    // The body is a separate stroke because the line width applies per stroke. It is 1.7 times the
    // limb width.
    cairo_set_line_width(cr, width * 1.7);
    cairo_stroke(cr);
  };
  // A thick magenta pass under a thin white one leaves a magenta edge around white limbs.
  limbs(s * 0.13, Palette::Magenta, 1.0);
  limbs(s * 0.07, Palette::White, 1.0);
  // Head with a visor.
  cairo_arc(cr, 0, -0.30 * s, 0.12 * s, 0, 2 * kPi);
  SetColour(cr, Palette::Magenta, alpha);
  cairo_fill(cr);
  cairo_arc(cr, 0, -0.30 * s, 0.085 * s, 0, 2 * kPi);
  SetColour(cr, Palette::White, alpha);
  cairo_fill(cr);
  cairo_arc(cr, 0, -0.33 * s, 0.05 * s, kPi, 2 * kPi);
  SetColour(cr, Palette::Cyan, alpha);
  cairo_fill(cr);
  // Chest light.
  cairo_arc(cr, 0, -0.02 * s, 0.045 * s, 0, 2 * kPi);
  SetColour(cr, Palette::Cyan, alpha);
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawSpaceBackdrop(cairo_t* cr, double w, double h, uint32_t seed) {
  // The outer radius is half the diagonal, so the gradient reaches the corners.
  cairo_pattern_t* g = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, std::hypot(w, h) / 2);
  cairo_pattern_add_color_stop_rgb(g, 0.0, Palette::Indigo.r, Palette::Indigo.g, Palette::Indigo.b);
  cairo_pattern_add_color_stop_rgb(g, 0.55, Palette::Deep.r, Palette::Deep.g, Palette::Deep.b);
  cairo_pattern_add_color_stop_rgb(g, 1.0, Palette::Night.r * 0.6, Palette::Night.g * 0.6, Palette::Night.b * 0.6);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  Random rnd(seed);
  // Each seed gives the same stars. There is one star per 2500 square pixels, so 1280 × 720 gives
  // 368.
  for (int i = 0; i < static_cast<int>(w * h / 2500); ++i) {
    const double x = rnd.Range(0, w), y = rnd.Range(0, h);
    const double r = rnd.Range(0.4, 1.3);
    SetColour(cr, Mix(Palette::White, Palette::Cyan, rnd.Uniform()), rnd.Range(0.15, 0.6));
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

// The surface is columns × cellWidth by rows × cellHeight. For columns 4 and rows 3, frame 5 lands
// in col 1 and row 3 - 1 - 1 = 1. Each cell's save/translate/clip/restore keeps a painter inside
// its own cell.
cairo_surface_t* PaintStrip(const StripLayout& layout, const FramePainter& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, layout.columns * layout.cellWidth, layout.rows * layout.cellHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  for (int i = 0; i < layout.frames; ++i) {
    // Textures keep the picture's bottom row first and a sprite counts its
    // cell rows from there: frame 0 lies in the bottom-left cell.
    const int col = i % layout.columns, row = layout.rows - 1 - i / layout.columns;
    cairo_save(cr);
    cairo_translate(cr, col * layout.cellWidth, row * layout.cellHeight);
    cairo_rectangle(cr, 0, 0, layout.cellWidth, layout.cellHeight);
    cairo_clip(cr);
    paint(cr, i, layout.frames, layout.cellWidth, layout.cellHeight);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  // The context is destroyed and the surface flushed, so the returned pixels are complete. The
  // caller must destroy the surface.
  cairo_surface_flush(surface);
  return surface;
}

uint32_t Random::Next() {
  // xorshift32 over a scrambled seed: small, fast and the same everywhere.
  uint32_t x = state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  // Xorshift maps zero to zero forever, so a zero result reseeds the state with a fixed nonzero
  // value. The multiply changes only the returned value, not the state.
  state_ = x ? x : 0x6D2B79F5u;
  return x * 0x9E3779BBu;
}

// Keeps the top 24 bits and scales them by 2^-24, giving [0, 1) in 24-bit steps.
double Random::Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }

int Random::Int(int lo, int hi) {
  // Inclusive range: Int(1, 6) is 1 + floor(u × 6), which is 1 to 6.
  return lo + static_cast<int>(Uniform() * (hi - lo + 1));
}

}  // namespace Content
