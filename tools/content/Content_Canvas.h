// Drawing helpers of the content tool: colours, fonts, glowing shapes and
// text over Cairo, and the strip layout (one cell per animation frame).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Content {

struct Rgb {
  double r, g, b;
};

// The palette shared by every picture: a dark tunnel lit by neon.
namespace Palette {
constexpr Rgb Night{0.027, 0.027, 0.078};
constexpr Rgb Indigo{0.075, 0.063, 0.227};
constexpr Rgb Deep{0.043, 0.039, 0.133};
constexpr Rgb Cyan{0.133, 0.902, 1.0};
constexpr Rgb Magenta{1.0, 0.235, 0.780};
constexpr Rgb Violet{0.541, 0.361, 1.0};
constexpr Rgb Amber{1.0, 0.784, 0.227};
constexpr Rgb Green{0.239, 1.0, 0.604};
constexpr Rgb Red{1.0, 0.231, 0.361};
constexpr Rgb White{0.949, 0.965, 1.0};
constexpr Rgb Dim{0.435, 0.482, 0.690};
}  // namespace Palette

Rgb Mix(Rgb a, Rgb b, double t);
void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0);

// Fonts are DejaVu faces loaded through FreeType (never looked up through
// fontconfig), so the output does not depend on the machine's font set.
enum class Face { Sans, SansBold, Mono };
bool LoadFonts(std::string* error);
void ReleaseFonts();
const char* FontFile(Face face);
void UseFace(cairo_t* cr, Face face, double size);

enum class Align { Left, Centre, Right };

// Text whose box is (x, y) anchored by align horizontally and centred
// vertically on y (by the font's cap height, so captions sit level).
struct TextStyle {
  Face face = Face::SansBold;
  double size = 32;
  Align align = Align::Centre;
  Rgb colour = Palette::White;
  double alpha = 1.0;
  double glow = 0;         // glow radius in pixels, 0 for none
  Rgb glowColour = Palette::Cyan;
  double glowStrength = 1.0;
  double outline = 0;      // dark outline width
};
void DrawText(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& style);
// Largest size not above style.size at which text fits in maxWidth.
double FitSize(cairo_t* cr, const std::string& text, const TextStyle& style, double maxWidth);
double TextWidth(cairo_t* cr, const std::string& text, Face face, double size);

// An offscreen ARGB layer of the size of a cell: shapes drawn into it can be
// blurred into a glow and composited onto the cell.
class Layer {
 public:
  Layer(int width, int height);
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  cairo_t* Cr() { return cr_; }
  cairo_surface_t* Surface() { return surface_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Three box passes (a close Gaussian) of the given radius on every channel.
  void Blur(int radius);
  void PaintOnto(cairo_t* dst, double alpha = 1.0, cairo_operator_t op = CAIRO_OPERATOR_OVER);

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Draws `draw` twice onto cr: once blurred by radius (the glow, painted at
// strength), then sharp on top. w and h are the cell size.
void Neon(cairo_t* cr, int w, int h, double radius, double strength,
          const std::function<void(cairo_t*)>& draw);

// Shapes.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void StarPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double angle);
void HeartPath(cairo_t* cr, double cx, double cy, double size);
// An hourglass of the given box, sand filled by the share `sand` (0..1) in
// the top bulb and the rest at the bottom.
void DrawHourglass(cairo_t* cr, double cx, double cy, double w, double h, double sand, Rgb frame, Rgb glass);
// The falling figure seen from above, arms and legs spread, turned by angle.
void DrawFigure(cairo_t* cr, double cx, double cy, double size, double angle, double alpha = 1.0);

// A vertical gradient backdrop of the tunnel, with faint stars.
void DrawSpaceBackdrop(cairo_t* cr, double w, double h, uint32_t seed);

// A picture made of animation frames laid out in a grid of cells.
struct StripLayout {
  std::string path;
  int columns, rows, cellWidth, cellHeight, frames;
};

using FramePainter = std::function<void(cairo_t* cr, int frame, int frames, double w, double h)>;

// Paints every frame into its cell (clipped to it) and returns the surface.
// Frame i lies in column i % columns and row i / columns counted from the
// bottom of the picture, where the engine's sprites look for it.
cairo_surface_t* PaintStrip(const StripLayout& layout, const FramePainter& paint);

// Deterministic pseudo-random numbers (fixed seeds give the same content on
// every run and every machine).
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next();
  double Uniform();                      // [0, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Int(int lo, int hi);               // [lo, hi]

 private:
  uint32_t state_;
};

}  // namespace Content
