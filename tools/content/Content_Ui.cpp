/*
 * Draws menu captions and small interface pieces with cairo. A dim caption goes on backgrounds,
 * and a highlight draws a pulsing lit bar, rims, a pointer and glowing text. DrawDimCaption and
 * DrawHighlight pass the same size, alignment and anchor to DrawText so the highlight lines up
 * with the dim entry under it. InSprite converts a screen anchor into the highlight sprite's own
 * coordinates. Key caps and panels are standalone gradient shapes.
 */
#include "tools/content/Content_Ui.h"

#include <algorithm>
#include <cmath>

namespace Content {

void DrawDimCaption(cairo_t* cr, const Caption& c) {
  TextStyle s;
  s.size = c.size;
  s.align = c.align;
  s.colour = Mix(Palette::Dim, Palette::White, 0.15);
  s.alpha = 0.9;
  DrawText(cr, c.text, c.x, c.y, s);
}

void DrawHighlight(cairo_t* cr, double w, double h, const Caption& c, int frame, int frames, Rgb accent) {
  // The pulse runs from 0 to 1 along a cosine: with two frames, frame 0 gives 0 and frame 1 gives
  // 1. With one or zero frames it stays at 0.5 and nothing is divided by zero.
  const double pulse = frames > 1 ? 0.5 - 0.5 * std::cos(2 * 3.14159265358979 * frame / frames) : 0.5;
  // Lit bar: strongest behind the start of the caption, fading out.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
  const double a0 = 0.30 + 0.20 * pulse;
  // Left-aligned captions peak at the bar's left edge; any other alignment peaks at the middle of
  // the width.
  if (c.align == Align::Left) {
    cairo_pattern_add_color_stop_rgba(g, 0.0, accent.r, accent.g, accent.b, a0);
    cairo_pattern_add_color_stop_rgba(g, 1.0, accent.r, accent.g, accent.b, 0.0);
  } else {
    cairo_pattern_add_color_stop_rgba(g, 0.0, accent.r, accent.g, accent.b, 0.0);
    cairo_pattern_add_color_stop_rgba(g, 0.5, accent.r, accent.g, accent.b, a0);
    cairo_pattern_add_color_stop_rgba(g, 1.0, accent.r, accent.g, accent.b, 0.0);
  }
  // A radius of half the bar height makes both ends fully round.
  RoundedRect(cr, 2, 3, w - 4, h - 6, (h - 6) / 2);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Rims above and below the bar.
  cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, w, 0);
  if (c.align == Align::Left) {
    cairo_pattern_add_color_stop_rgba(rim, 0.0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(rim, 0.8, accent.r, accent.g, accent.b, 0.0);
  } else {
    cairo_pattern_add_color_stop_rgba(rim, 0.0, accent.r, accent.g, accent.b, 0.0);
    cairo_pattern_add_color_stop_rgba(rim, 0.5, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(rim, 1.0, accent.r, accent.g, accent.b, 0.0);
  }
  cairo_set_source(cr, rim);
  // Both 1.5-pixel rims go into one path and are filled in a single call.
  cairo_rectangle(cr, 6, 3, w - 12, 1.5);
  cairo_rectangle(cr, 6, h - 4.5, w - 12, 1.5);
  cairo_fill(cr);
  cairo_pattern_destroy(rim);
  // A pointer before a left-aligned caption.
  if (c.align == Align::Left && c.x > 16) {
    const double px = c.x - 14, py = c.y;
    cairo_move_to(cr, px - 8, py - 8);
    cairo_line_to(cr, px + 3, py);
    cairo_line_to(cr, px - 8, py + 8);
    cairo_close_path(cr);
    SetColour(cr, Palette::White, 0.75 + 0.25 * pulse);
    cairo_fill(cr);
  }
  TextStyle s;
  s.size = c.size;
  s.align = c.align;
  s.colour = Palette::White;
  s.glow = 5 + 3 * pulse;
  s.glowColour = accent;
  s.glowStrength = 1.4 + 0.8 * pulse;
  DrawText(cr, c.text, c.x, c.y, s);
}

Caption InSprite(const Caption& screen, double sx, double sy, double w, double h) {
  Caption c = screen;
  // Take a sprite at (100, 50) of size 200x40: its left edge is 0 and its top is 70. A screen
  // anchor (30, 60) becomes (30, 10), because y is flipped to point down.
  c.x = screen.x - (sx - w / 2);
  c.y = (sy + h / 2) - screen.y;
  return c;
}

void DrawKeyCap(cairo_t* cr, double x, double y, double w, double h, const std::string& label) {
  RoundedRect(cr, x, y, w, h, 7);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.22, 0.24, 0.42);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.10, 0.10, 0.24);
  cairo_set_source(cr, g);
  // The preserved path is reused for the cyan outline.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  SetColour(cr, Palette::Cyan, 0.9);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  TextStyle s;
  s.size = std::min(h * 0.45, 22.0);
  // The size starts at 45% of the cap height, capped at 22, then shrinks to fit with a 5-pixel
  // margin on each side.
  s.size = FitSize(cr, label, s, w - 10);
  DrawText(cr, label, x + w / 2, y + h / 2, s);
}

void DrawPanel(cairo_t* cr, double x, double y, double w, double h, Rgb rim, double alpha) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(g, 0, Palette::Indigo.r, Palette::Indigo.g, Palette::Indigo.b, alpha);
  cairo_pattern_add_color_stop_rgba(g, 1, Palette::Night.r, Palette::Night.g, Palette::Night.b, alpha);
  RoundedRect(cr, x, y, w, h, 18);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Two rims: a soft wide one and a sharp bright one.
  RoundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 17);
  SetColour(cr, rim, 0.35);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  // The path is built again because cairo_stroke consumes the previous one.
  RoundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 17);
  SetColour(cr, Mix(rim, Palette::White, 0.4), 0.95);
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
}

}  // namespace Content
