// The playing field: the tunnel, its lights and glow, the falling figure,
// the platforms (round for the rotating style, square for the sliding
// style) and their break-up, the pick-ups and the particle texture.
//
// The game draws an object at pseudo-depth z at scale 1/z around the window
// centre, so the tunnel's rings are drawn at radius R/z for evenly spread z:
// the same rule, which makes the platforms appear to come out of the tunnel.
#include "tools/content/Content_Registry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace Content {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Platform sizes: a round platform has radius 240 (the rotating style keeps
// the figure within 213 = 240 - 27 of the centre); a square one reaches 290
// (the sliding style keeps it within 280).
constexpr double kRoundRadius = 240;
constexpr double kSquareHalf = 288;

void Polygon(cairo_t* cr, const std::vector<std::pair<double, double>>& pts) {
  cairo_new_sub_path(cr);
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i == 0)
      cairo_move_to(cr, pts[i].first, pts[i].second);
    else
      cairo_line_to(cr, pts[i].first, pts[i].second);
  }
  cairo_close_path(cr);
}

// ---------------------------------------------------------------- tunnel

void PaintBackground(cairo_t* cr, int frame, int, double w, double h) {
  DrawSpaceBackdrop(cr, w, h, 11);
  const double cx = w / 2, cy = h / 2;
  const bool square = frame == 1;
  // Walls: rings from near (z 0.75) to far (z 24), brighter when near.
  for (int i = 0; i < 26; ++i) {
    const double z = 0.75 * std::pow(1.15, i);
    const double r = 420 / z;
    const double a = std::clamp(0.55 / std::sqrt(z), 0.05, 0.5);
    SetColour(cr, Mix(Palette::Violet, Palette::Cyan, std::clamp(1.0 / z, 0.0, 1.0)), a);
    cairo_set_line_width(cr, std::max(0.8, 3.0 / z));
    if (square)
      cairo_rectangle(cr, cx - r, cy - r, 2 * r, 2 * r);
    else
      cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_stroke(cr);
  }
  // Ribs running into the depth.
  const int ribs = square ? 8 : 16;
  for (int i = 0; i < ribs; ++i) {
    double dx, dy;
    if (square) {
      // Corners and wall middles of the square tunnel.
      const double a = i * kPi / 4;
      const double c = std::cos(a), s = std::sin(a);
      const double m = std::max(std::fabs(c), std::fabs(s));
      dx = c / m;
      dy = s / m;
    } else {
      dx = std::cos(2 * kPi * i / ribs);
      dy = std::sin(2 * kPi * i / ribs);
    }
    cairo_pattern_t* g = cairo_pattern_create_linear(cx, cy, cx + dx * 560, cy + dy * 560);
    cairo_pattern_add_color_stop_rgba(g, 0, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0.0);
    cairo_pattern_add_color_stop_rgba(g, 1, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0.35);
    cairo_set_source(cr, g);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, cx + dx * 18, cy + dy * 18);
    cairo_line_to(cr, cx + dx * 560, cy + dy * 560);
    cairo_stroke(cr);
    cairo_pattern_destroy(g);
  }
  // The far end: a faint light where the tunnel vanishes.
  cairo_pattern_t* end = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 70);
  cairo_pattern_add_color_stop_rgba(end, 0, 0.85, 0.95, 1.0, 0.55);
  cairo_pattern_add_color_stop_rgba(end, 0.4, Palette::Violet.r, Palette::Violet.g, Palette::Violet.b, 0.25);
  cairo_pattern_add_color_stop_rgba(end, 1, 0, 0, 0, 0);
  cairo_set_source(cr, end);
  cairo_paint(cr);
  cairo_pattern_destroy(end);
  // Vignette.
  cairo_pattern_t* v = cairo_pattern_create_radial(cx, cy, 200, cx, cy, 520);
  cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.55);
  cairo_set_source(cr, v);
  cairo_paint(cr);
  cairo_pattern_destroy(v);
}

// The round tunnel's glow: a ring at the platforms' near edge that breathes,
// and three arcs that turn a third of a circle over the nine frames (so the
// last frame leads back to the first).
void PaintGlow(cairo_t* cr, int frame, int frames, double w, double h) {
  const double t = static_cast<double>(frame) / frames;
  const double breath = 0.5 - 0.5 * std::cos(2 * kPi * t);
  const double cx = w / 2, cy = h / 2;
  cairo_pattern_t* ring = cairo_pattern_create_radial(cx, cy, 200, cx, cy, 300);
  cairo_pattern_add_color_stop_rgba(ring, 0, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0);
  cairo_pattern_add_color_stop_rgba(ring, 0.45, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b,
                                    0.20 + 0.18 * breath);
  cairo_pattern_add_color_stop_rgba(ring, 0.6, Palette::Violet.r, Palette::Violet.g, Palette::Violet.b,
                                    0.12 + 0.1 * breath);
  cairo_pattern_add_color_stop_rgba(ring, 1, Palette::Violet.r, Palette::Violet.g, Palette::Violet.b, 0);
  cairo_set_source(cr, ring);
  cairo_paint(cr);
  cairo_pattern_destroy(ring);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 10, 1.2, [&](cairo_t* c) {
    const double base = 2 * kPi / 3 * t;
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
      const double a = base + i * 2 * kPi / 3;
      SetColour(c, Palette::Cyan, 0.55 + 0.3 * breath);
      cairo_set_line_width(c, 4);
      cairo_arc(c, cx, cy, 262, a, a + 0.9);
      cairo_stroke(c);
      SetColour(c, Palette::Magenta, 0.45 + 0.3 * breath);
      cairo_set_line_width(c, 2.5);
      cairo_arc(c, cx, cy, 276, a + kPi / 3, a + kPi / 3 + 0.5);
      cairo_stroke(c);
    }
  });
}

// A fan of light along one wall of the square tunnel (the cell's left edge
// is the tunnel's centre); bands of light run out towards the viewer, one
// band spacing per loop so the strip repeats seamlessly.
void PaintTunnelLight(cairo_t* cr, int frame, int frames, double w, double h) {
  const double t = static_cast<double>(frame) / frames;
  const double cy = h / 2;
  auto wedgeY = [&](double x) { return (h / 2) * (x / w); };  // half height of the fan at x
  cairo_save(cr);
  Polygon(cr, {{0, cy}, {w, 0}, {w, h}});
  cairo_clip(cr);
  // A faint wash, brighter towards the viewer.
  cairo_pattern_t* wash = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgba(wash, 0, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0.0);
  cairo_pattern_add_color_stop_rgba(wash, 1, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0.10);
  cairo_set_source(cr, wash);
  cairo_paint(cr);
  cairo_pattern_destroy(wash);
  const int bands = 5;
  const double zFar = 14.0;
  for (int k = 0; k < bands; ++k) {
    const double phase = (k + t) / bands;            // 0 far .. 1 near
    const double z1 = std::pow(zFar, 1.0 - phase);   // near edge of the band
    const double z2 = z1 * 1.25;                      // far edge
    const double x1 = w / z1, x2 = w / z2;
    const double a = 0.15 + 0.6 * phase;
    cairo_pattern_t* g = cairo_pattern_create_linear(x2, 0, x1, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0);
    cairo_pattern_add_color_stop_rgba(g, 0.7, 0.8, 1.0, 1.0, a);
    cairo_pattern_add_color_stop_rgba(g, 1, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, a * 0.4);
    cairo_set_source(cr, g);
    Polygon(cr, {{x2, cy - wedgeY(x2)}, {x1, cy - wedgeY(x1)}, {x1, cy + wedgeY(x1)}, {x2, cy + wedgeY(x2)}});
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
  cairo_restore(cr);
  // The two edges of the wall, lit.
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 5, 1.0, [&](cairo_t* c) {
    cairo_pattern_t* e = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(e, 0, Palette::Violet.r, Palette::Violet.g, Palette::Violet.b, 0.1);
    cairo_pattern_add_color_stop_rgba(e, 1, Palette::Magenta.r, Palette::Magenta.g, Palette::Magenta.b, 0.85);
    cairo_set_source(c, e);
    cairo_set_line_width(c, 2.5);
    cairo_move_to(c, 2, cy);
    cairo_line_to(c, w - 1, 2);
    cairo_move_to(c, 2, cy);
    cairo_line_to(c, w - 1, h - 2);
    cairo_stroke(c);
    cairo_pattern_destroy(e);
  });
}

// Marks the figure's depth: the outline a platform would have there.
void PaintLevelCue(cairo_t* cr, int frame, int, double w, double h) {
  const double cx = w / 2, cy = h / 2;
  const double dashes[] = {18, 12};
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 4, 1.0, [&](cairo_t* c) {
    cairo_set_dash(c, dashes, 2, 0);
    cairo_set_line_width(c, 3);
    SetColour(c, Palette::Cyan, 0.75);
    if (frame == 0)
      cairo_arc(c, cx, cy, kRoundRadius, 0, 2 * kPi);
    else
      cairo_rectangle(c, cx - kSquareHalf, cy - kSquareHalf, 2 * kSquareHalf, 2 * kSquareHalf);
    cairo_stroke(c);
    cairo_set_dash(c, nullptr, 0, 0);
    SetColour(c, Palette::White, 0.8);
    cairo_set_line_width(c, 3);
    for (int i = 0; i < 4; ++i) {
      const double a = i * kPi / 2;
      const double r = frame == 0 ? kRoundRadius : kSquareHalf;
      cairo_move_to(c, cx + std::cos(a) * (r - 14), cy + std::sin(a) * (r - 14));
      cairo_line_to(c, cx + std::cos(a) * (r + 10), cy + std::sin(a) * (r + 10));
    }
    cairo_stroke(c);
  });
}

void PaintDamagedFrame(cairo_t* cr, int, int, double w, double h) {
  const double cx = w / 2, cy = h / 2;
  cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 180, cx, cy, 520);
  cairo_pattern_add_color_stop_rgba(g, 0, Palette::Red.r, Palette::Red.g, Palette::Red.b, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.6, Palette::Red.r, Palette::Red.g, Palette::Red.b, 0.35);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.6, 0.0, 0.1, 0.85);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // Cracks in the corners.
  Random rnd(77);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  for (int corner = 0; corner < 4; ++corner) {
    const double sx = corner % 2 ? w : 0, sy = corner / 2 ? h : 0;
    const double dx = corner % 2 ? -1 : 1, dy = corner / 2 ? -1 : 1;
    for (int k = 0; k < 3; ++k) {
      double x = sx, y = sy;
      cairo_move_to(cr, x, y);
      for (int s = 0; s < 6; ++s) {
        x += dx * rnd.Range(10, 30);
        y += dy * rnd.Range(5, 25);
        cairo_line_to(cr, x, y);
      }
      SetColour(cr, {1.0, 0.7, 0.75}, 0.55);
      cairo_stroke(cr);
    }
  }
}

void PaintShadow(cairo_t* cr, int, int, double w, double h) {
  cairo_pattern_t* g = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
  cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0.05, 0.75);
  cairo_pattern_add_color_stop_rgba(g, 0.55, 0, 0, 0.05, 0.45);
  cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0.05, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

void PaintParticle(cairo_t* cr, int, int, double w, double h) {
  cairo_pattern_t* g = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(g, 0.25, 1, 1, 1, 0.8);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

// ---------------------------------------------------------------- figure

// A full tumble over the twelve frames.
void PaintPlayer(cairo_t* cr, int frame, int frames, double w, double h) {
  const double angle = 2 * kPi * frame / frames;
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 4, 1.3, [&](cairo_t* c) {
    DrawFigure(c, w / 2, h / 2, w * 0.86, angle);
  });
}

// The figure comes apart into sparks that fly off and fade; the last frame
// holds only the last faint sparks.
void PaintDisintegrate(cairo_t* cr, int frame, int frames, double w, double h) {
  const double t = static_cast<double>(frame) / (frames - 1);
  const double cx = w / 2, cy = h / 2;
  // The figure, at the player's scale (64 pixels of a 64 cell), fading.
  if (t < 0.75) {
    Neon(cr, static_cast<int>(w), static_cast<int>(h), 4, 1.2 * (1 - t), [&](cairo_t* c) {
      DrawFigure(c, cx, cy, 55 * (1 + 0.25 * t), 0.6 * t, 1 - t / 0.75);
    });
  }
  Random rnd(4242);
  for (int i = 0; i < 90; ++i) {
    const double a = rnd.Range(0, 2 * kPi);
    const double speed = rnd.Range(20, 62);
    const double start = rnd.Range(0, 24);
    const double r = start + speed * t;
    const double size = rnd.Range(1.2, 3.2) * (1 - 0.6 * t);
    const double alpha = std::clamp((1 - t) * 1.2 - rnd.Range(0, 0.2), 0.12, 1.0);
    const Rgb col = rnd.Uniform() < 0.5 ? Palette::Magenta : (rnd.Uniform() < 0.5 ? Palette::Cyan : Palette::White);
    if (t == 0 && start > 20) continue;
    SetColour(cr, col, alpha * std::min(1.0, 0.3 + 2.5 * t));
    cairo_arc(cr, cx + std::cos(a) * r, cy + std::sin(a) * r, size, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

// ---------------------------------------------------------------- items

// Both pick-ups spin about their upright axis through a full turn.
void PaintTimeItem(cairo_t* cr, int frame, int frames, double w, double h) {
  const double t = static_cast<double>(frame) / frames;
  const double squeeze = std::cos(2 * kPi * t);
  cairo_pattern_t* halo = cairo_pattern_create_radial(w / 2, h / 2, 10, w / 2, h / 2, w / 2);
  cairo_pattern_add_color_stop_rgba(halo, 0, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0.35);
  cairo_pattern_add_color_stop_rgba(halo, 1, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0);
  cairo_set_source(cr, halo);
  cairo_paint(cr);
  cairo_pattern_destroy(halo);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 6, 1.3, [&](cairo_t* c) {
    cairo_save(c);
    cairo_translate(c, w / 2, h / 2);
    cairo_scale(c, std::max(0.08, std::fabs(squeeze)), 1.0);
    DrawHourglass(c, 0, 0, 64, 96, 0.7, Palette::Cyan, squeeze >= 0 ? Palette::Cyan : Palette::Violet);
    cairo_restore(c);
  });
}

void PaintStarItem(cairo_t* cr, int frame, int frames, double w, double h) {
  const double t = static_cast<double>(frame) / frames;
  const double squeeze = std::cos(2 * kPi * t);
  cairo_pattern_t* halo = cairo_pattern_create_radial(w / 2, h / 2, 10, w / 2, h / 2, w / 2);
  cairo_pattern_add_color_stop_rgba(halo, 0, Palette::Amber.r, Palette::Amber.g, Palette::Amber.b, 0.35);
  cairo_pattern_add_color_stop_rgba(halo, 1, Palette::Amber.r, Palette::Amber.g, Palette::Amber.b, 0);
  cairo_set_source(cr, halo);
  cairo_paint(cr);
  cairo_pattern_destroy(halo);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 7, 1.4, [&](cairo_t* c) {
    cairo_save(c);
    cairo_translate(c, w / 2, h / 2);
    cairo_scale(c, std::max(0.08, std::fabs(squeeze)), 1.0);
    StarPath(c, 0, 4, 50, 21, 5, 0);
    const Rgb face = squeeze >= 0 ? Palette::Amber : Mix(Palette::Amber, Palette::Magenta, 0.4);
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 2, 0, 0, 52);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgb(g, 1, face.r, face.g, face.b);
    cairo_set_source(c, g);
    cairo_fill_preserve(c);
    cairo_pattern_destroy(g);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    SetColour(c, Palette::White);
    cairo_set_line_width(c, 3);
    cairo_stroke(c);
    cairo_restore(c);
  });
  // Sparkles that wink around it.
  for (int i = 0; i < 4; ++i) {
    const double a = 2 * kPi * (i / 4.0 + t);
    const double s = 4 + 3 * std::sin(2 * kPi * (2 * t + i * 0.25));
    const double x = w / 2 + std::cos(a) * 54, y = h / 2 + std::sin(a) * 54;
    StarPath(cr, x, y, s + 2, 1.5, 4, 0);
    SetColour(cr, Palette::White, 0.85);
    cairo_fill(cr);
  }
}

void PaintLargeHourglass(cairo_t* cr, int, int, double w, double h) {
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 5, 1.3, [&](cairo_t* c) {
    DrawHourglass(c, w / 2, h / 2, w * 0.8, h * 0.86, 0.7, Palette::Cyan, Palette::Cyan);
  });
}

// ---------------------------------------------------------------- landing marks
//
// A landing counts only within the reach of a platform type's landing
// points, so the platform pictures draw exactly those points and nothing
// else in the mark colour. The points come from the game's own platform-
// type table, read here word by word as the game reads it, so a picture
// cannot drift from the rule: a picture marks the points of the types that
// show it, and the tool refuses a table in which two types showing one
// picture land on different points (one picture cannot teach both). A
// picture that no type shows (the plain plates of platforms further off)
// marks nothing.

using Point = std::pair<double, double>;  // platform coordinates, y up

// The platform sprite's six animations, by index.
constexpr const char* kPlatformPictures[6] = {
    "Animations/Lined_Plat.png", "Animations/Square_Lined.png", "Animations/Platform.png",
    "Animations/Square_Platform.png", "Animations/Final_Circle.png", "Animations/Final_Square.png"};

struct MarkType {
  int animation = 0;
  std::vector<Point> points;
};

// The few words that matter here; the rest (and their numbers) are skipped
// as the game skips unknown words. An index out of range skips the entry.
bool ReadMarkTypes(const std::string& path, std::vector<MarkType>* types, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the platform-type table " + path;
    return false;
  }
  std::string word;
  auto index = [&](size_t* i) {
    long v;
    if (!(in >> v)) {
      in.clear();
      return false;
    }
    if (v < 0 || static_cast<size_t>(v) >= types->size()) return false;
    *i = static_cast<size_t>(v);
    return true;
  };
  while (in >> word) {
    size_t i = 0;
    if (word == "addplatform") {
      types->emplace_back();
    } else if (word == "setanimation" && index(&i)) {
      int a;
      if (in >> a) (*types)[i].animation = a;
      else in.clear();
    } else if (word == "addcolpoint" && index(&i)) {
      double x, y;
      if (in >> x >> y) (*types)[i].points.push_back({x, y});
      else in.clear();
    }
  }
  return true;
}

bool SamePoints(std::vector<Point> a, std::vector<Point> b) {
  auto order = [](std::vector<Point>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  order(a);
  order(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::hypot(a[i].first - b[i].first, a[i].second - b[i].second) > 0.5) return false;
  return true;
}

// The marks of each picture, by animation index.
bool MarksByPicture(const std::string& path, std::array<std::vector<Point>, 6>* marks, std::string* error) {
  std::vector<MarkType> types;
  if (!ReadMarkTypes(path, &types, error)) return false;
  std::array<int, 6> shownBy;
  shownBy.fill(-1);
  for (size_t t = 0; t < types.size(); ++t) {
    const int a = types[t].animation;
    if (a < 0 || a >= 6) {
      *error = "platform type " + std::to_string(t) + " shows no platform picture (animation " + std::to_string(a) + ")";
      return false;
    }
    if (shownBy[a] < 0) {
      shownBy[a] = static_cast<int>(t);
      (*marks)[a] = types[t].points;
    } else if (!SamePoints((*marks)[a], types[t].points)) {
      *error = "platform types " + std::to_string(shownBy[a]) + " and " + std::to_string(t) + " show " +
               kPlatformPictures[a] + " but land on different points";
      return false;
    }
  }
  return true;
}

// The reach of a landing point (the figure's radius): a landing counts
// within it.
constexpr double kLandingReach = 27;
// Nothing else on a platform picture is drawn in this colour.
constexpr Rgb kMarkColour = Palette::Green;

// Each landing point: its reach as a faint disc inside a ring, and a solid
// dot of the mark colour on the point itself.
void DrawLandingMarks(cairo_t* cr, double cx, double cy, const std::vector<Point>& points, double w, double h) {
  for (const Point& p : points) {
    cairo_arc(cr, cx + p.first, cy - p.second, kLandingReach, 0, 2 * kPi);
    SetColour(cr, Palette::Night, 0.55);
    cairo_fill(cr);
  }
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 5, 1.4, [&](cairo_t* c) {
    for (const Point& p : points) {
      const double x = cx + p.first, y = cy - p.second;
      cairo_new_sub_path(c);
      cairo_arc(c, x, y, kLandingReach - 1.5, 0, 2 * kPi);
      SetColour(c, kMarkColour, 0.8);
      cairo_set_line_width(c, 3);
      cairo_stroke(c);
      cairo_arc(c, x, y, 8, 0, 2 * kPi);
      SetColour(c, kMarkColour);
      cairo_fill(c);
    }
  });
}

// ---------------------------------------------------------------- platforms

enum class Shape { Round, Square };

void PlatformOutline(cairo_t* cr, Shape shape, double cx, double cy, double size) {
  if (shape == Shape::Round) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, size, 0, 2 * kPi);
  } else {
    RoundedRect(cr, cx - size, cy - size, 2 * size, 2 * size, size * 0.08);
  }
}

// The plate itself: dark metal with rings, markers on the rim so that the
// turning of a rotating platform shows, and a neon rim in `rim`.
void DrawPlate(cairo_t* cr, Shape shape, double cx, double cy, double size, Rgb rim, bool lined, double angle) {
  // Body.
  PlatformOutline(cr, shape, cx, cy, size);
  cairo_pattern_t* body = cairo_pattern_create_radial(cx - size * 0.3, cy - size * 0.3, size * 0.1, cx, cy, size * 1.2);
  cairo_pattern_add_color_stop_rgba(body, 0, 0.26, 0.27, 0.42, 0.96);
  cairo_pattern_add_color_stop_rgba(body, 0.7, 0.11, 0.11, 0.24, 0.96);
  cairo_pattern_add_color_stop_rgba(body, 1, 0.05, 0.05, 0.13, 0.96);
  cairo_set_source(cr, body);
  cairo_fill(cr);
  cairo_pattern_destroy(body);
  cairo_save(cr);
  PlatformOutline(cr, shape, cx, cy, size);
  cairo_clip(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  if (lined) {
    // Warning stripes across the whole plate.
    for (double x = -size * 1.5; x < size * 1.5; x += 46) {
      Polygon(cr, {{x, -size * 1.5}, {x + 20, -size * 1.5}, {x + 20 + size * 0.8, size * 1.5}, {x + size * 0.8, size * 1.5}});
      SetColour(cr, rim, 0.22);
      cairo_fill(cr);
    }
  }
  // Rings or inset squares.
  for (int i = 1; i <= 3; ++i) {
    const double s = size * (0.25 * i);
    SetColour(cr, Palette::Cyan, 0.16);
    cairo_set_line_width(cr, 2);
    PlatformOutline(cr, shape, 0, 0, s);
    cairo_stroke(cr);
  }
  // Three faint seams, so that the turning of a rotating plate shows. They
  // lie between any landing marks and are drawn in no mark's colour: the
  // plate itself marks nowhere to land.
  SetColour(cr, Palette::White, 0.12);
  cairo_set_line_width(cr, 3);
  for (int i = 0; i < 3; ++i) {
    const double a = kPi / 12 + i * 2 * kPi / 3;
    cairo_move_to(cr, std::cos(a) * size * 0.3, std::sin(a) * size * 0.3);
    cairo_line_to(cr, std::cos(a) * size * 0.92, std::sin(a) * size * 0.92);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void DrawPlateRim(cairo_t* cr, Shape shape, double cx, double cy, double size, Rgb rim) {
  PlatformOutline(cr, shape, cx, cy, size - 3);
  SetColour(cr, rim);
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  PlatformOutline(cr, shape, cx, cy, size - 3);
  SetColour(cr, Palette::White, 0.8);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void PaintPlatform(cairo_t* cr, double w, double h, Shape shape, bool lined, const std::vector<Point>& marks) {
  const double size = shape == Shape::Round ? kRoundRadius : kSquareHalf;
  const Rgb rim = lined ? Palette::Magenta : Palette::Cyan;
  DrawPlate(cr, shape, w / 2, h / 2, size, rim, lined, 0);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 7, 1.5,
       [&](cairo_t* c) { DrawPlateRim(c, shape, w / 2, h / 2, size, rim); });
  DrawLandingMarks(cr, w / 2, h / 2, marks, w, h);
}

// The final platform: gold, with rays that turn one ray spacing over the
// strip and a shimmer running over the plate.
void PaintFinal(cairo_t* cr, int frame, int frames, double w, double h, Shape shape, const std::vector<Point>& marks) {
  const double t = static_cast<double>(frame) / frames;
  const double size = shape == Shape::Round ? kRoundRadius : kSquareHalf;
  const double cx = w / 2, cy = h / 2;
  DrawPlate(cr, shape, cx, cy, size, Palette::Amber, false, 0);
  cairo_save(cr);
  PlatformOutline(cr, shape, cx, cy, size);
  cairo_clip(cr);
  const int rays = 8;
  for (int i = 0; i < rays; ++i) {
    const double a = 2 * kPi * (i + t) / rays;
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, size * 1.5, a - 0.12, a + 0.12);
    cairo_close_path(cr);
    SetColour(cr, Palette::Amber, 0.22);
    cairo_fill(cr);
  }
  // Shimmer: a bright diagonal band sweeping across once per loop.
  const double pos = -size * 1.6 + t * size * 3.2;
  cairo_pattern_t* g = cairo_pattern_create_linear(cx + pos - 60, cy + pos - 60, cx + pos + 60, cy + pos + 60);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 0.95, 0.8, 0.45);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
  const double breath = 0.5 - 0.5 * std::cos(2 * kPi * t);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 9, 1.4 + breath, [&](cairo_t* c) {
    DrawPlateRim(c, shape, cx, cy, size, Palette::Amber);
    StarPath(c, cx, cy + 4, size * 0.2, size * 0.085, 5, 0);
    SetColour(c, Palette::Amber);
    cairo_fill(c);
  });
  DrawLandingMarks(cr, cx, cy, marks, w, h);
}

// A platform breaking into shards that drift apart, turn and fade. The
// shards are the plate itself, cut along the given polygons.
struct Shard {
  std::vector<std::pair<double, double>> poly;  // relative to the plate centre
  double cx, cy;                                // shard centre
  double spin;
};

void PaintBreakup(cairo_t* cr, int frame, int frames, double w, double h, Shape shape, uint32_t seed) {
  const double t = static_cast<double>(frame) / (frames - 1);
  const double size = shape == Shape::Round ? kRoundRadius : kSquareHalf;
  Random rnd(seed);
  std::vector<Shard> shards;
  if (shape == Shape::Round) {
    const int sectors = 9;
    const double rings[] = {0, size * 0.45, size};
    for (int ring = 0; ring < 2; ++ring) {
      for (int s = 0; s < sectors; ++s) {
        const double a0 = 2 * kPi * s / sectors + ring * 0.35, a1 = 2 * kPi * (s + 1) / sectors + ring * 0.35;
        Shard sh;
        const double r0 = rings[ring], r1 = rings[ring + 1];
        for (int k = 0; k <= 6; ++k) {
          const double a = a0 + (a1 - a0) * k / 6;
          sh.poly.push_back({std::cos(a) * r1, std::sin(a) * r1});
        }
        for (int k = 6; k >= 0; --k) {
          const double a = a0 + (a1 - a0) * k / 6;
          sh.poly.push_back({std::cos(a) * r0, std::sin(a) * r0});
        }
        const double am = (a0 + a1) / 2, rm = (r0 + r1) / 2;
        sh.cx = std::cos(am) * rm;
        sh.cy = std::sin(am) * rm;
        sh.spin = rnd.Range(-1.2, 1.2);
        shards.push_back(sh);
      }
    }
  } else {
    const int n = 4;
    const double step = 2 * size / n;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        Shard sh;
        const double x0 = -size + i * step, y0 = -size + j * step;
        sh.poly = {{x0, y0}, {x0 + step, y0}, {x0 + step, y0 + step}, {x0, y0 + step}};
        sh.cx = x0 + step / 2;
        sh.cy = y0 + step / 2;
        sh.spin = rnd.Range(-1.2, 1.2);
        shards.push_back(sh);
      }
    }
  }
  // Render the whole plate once, then cut shards out of it.
  Layer plate(static_cast<int>(w), static_cast<int>(h));
  DrawPlate(plate.Cr(), shape, w / 2, h / 2, size, Palette::Cyan, false, 0);
  DrawPlateRim(plate.Cr(), shape, w / 2, h / 2, size, Palette::Cyan);
  cairo_surface_flush(plate.Surface());
  const double spread = (shape == Shape::Round ? 0.55 : 0.35) * std::pow(t, 1.1);
  // The last frame keeps faint shards: the remnant is still seen leaving.
  const double alpha = std::clamp(1.0 - std::pow(t, 1.6), 0.12, 1.0);
  for (const Shard& sh : shards) {
    const double len = std::hypot(sh.cx, sh.cy) + 1;
    const double dx = sh.cx / len * size * spread + sh.cx * spread * 0.4;
    const double dy = sh.cy / len * size * spread + sh.cy * spread * 0.4;
    cairo_save(cr);
    cairo_translate(cr, w / 2 + sh.cx + dx, h / 2 + sh.cy + dy);
    cairo_rotate(cr, sh.spin * t);
    cairo_scale(cr, 1 - 0.25 * t, 1 - 0.25 * t);
    cairo_translate(cr, -(w / 2 + sh.cx), -(h / 2 + sh.cy));
    cairo_translate(cr, w / 2, h / 2);
    Polygon(cr, sh.poly);
    cairo_translate(cr, -w / 2, -h / 2);
    cairo_clip_preserve(cr);
    cairo_set_source_surface(cr, plate.Surface(), 0, 0);
    cairo_paint_with_alpha(cr, alpha);
    // Hot cracks along the cut edges.
    SetColour(cr, Mix(Palette::Cyan, Palette::White, 0.5), alpha * (0.4 + 0.6 * (1 - t)));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

}  // namespace

void AddFieldMakers(Registry& r) {
  r.painters["Animations/Background_Sprite.png"] = PaintBackground;
  r.painters["Animations/Glow_Sprite.png"] = PaintGlow;
  r.painters["Animations/Tunnel_Light.png"] = PaintTunnelLight;
  r.painters["Animations/Level_Cue_Sprite.png"] = PaintLevelCue;
  r.painters["Animations/DamagedFrame.png"] = PaintDamagedFrame;
  r.painters["Animations/Shadow.png"] = PaintShadow;
  r.painters["ParticleSystems/Particle_Texture.png"] = PaintParticle;
  r.painters["Animations/Player_Sprite.png"] = PaintPlayer;
  r.painters["Animations/Player_Disintegrate.png"] = PaintDisintegrate;
  r.painters["Animations/Time_Item.png"] = PaintTimeItem;
  r.painters["Animations/Star_Item.png"] = PaintStarItem;
  r.painters["Animations/Large_Hourglass.png"] = PaintLargeHourglass;
  std::array<std::vector<Point>, 6> marks;
  std::string error;
  if (!MarksByPicture(ZV_PLATFORM_TYPES, &marks, &error)) {
    r.errors.push_back(error);
    return;
  }
  // By animation index: the plain plates of platforms further off, the
  // plates of the next platform to land on, the final platforms.
  for (int a = 0; a < 4; ++a) {
    const Shape shape = a % 2 ? Shape::Square : Shape::Round;
    const bool lined = a < 2;
    r.painters[kPlatformPictures[a]] = [shape, lined, m = marks[a]](cairo_t* cr, int, int, double w, double h) {
      PaintPlatform(cr, w, h, shape, lined, m);
    };
  }
  for (int a = 4; a < 6; ++a) {
    const Shape shape = a % 2 ? Shape::Square : Shape::Round;
    r.painters[kPlatformPictures[a]] = [shape, m = marks[a]](cairo_t* cr, int f, int n, double w, double h) {
      PaintFinal(cr, f, n, w, h, shape, m);
    };
  }
  r.painters["Animations/Destroyed_Sprite.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintBreakup(cr, f, n, w, h, Shape::Round, 901);
  };
  r.painters["Animations/Square_Des.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintBreakup(cr, f, n, w, h, Shape::Square, 902);
  };
}

}  // namespace Content
