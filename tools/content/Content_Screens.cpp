// The screens around the play level: main menu, level select, loading,
// results, options, credits, splash logos and the tutorial pages.
//
// Highlight sprites are placed by the level content over their backgrounds;
// each caption below is given once in screen coordinates (origin at the
// window centre, y up) and drawn from that one place on both the background
// (dim) and the highlight (lit), so the two always line up.
#include "tools/content/Content_Registry.h"
#include "tools/content/Content_Ui.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Content {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Converts a screen caption to the coordinates of an 800 x 600 background.
Caption OnBackground(Caption c) {
  // Example: the Play caption at screen (-322, 77) lands at picture (78, 223) on the 800 x 600
  // background.
  c.x = ScreenX(c.x);
  c.y = ScreenY(c.y);
  return c;
}

// An item that has both a dim caption on a background and a lit highlight sprite. sx and sy are
// the sprite's centre in the same screen coordinates, and they are passed with the caption to
// InSprite when the highlight is painted. file is the resource path the highlight is registered
// under.
struct Entry {
  Caption caption;  // screen coordinates
  double sx, sy;    // highlight sprite centre
  const char* file;
};

void Backdrop(cairo_t* cr, double w, double h, uint32_t seed) { DrawSpaceBackdrop(cr, w, h, seed); }

// A small tunnel seen from its mouth, used as decoration.
void DrawTunnel(cairo_t* cr, double cx, double cy, double radius, bool square, double alpha) {
  // Fourteen rings, each 1.22 times smaller than the one before, so the innermost is about radius
  // / 13.3. Opacity is 0.8 / sqrt(z), clamped to 0.08..0.7: the mouth is held at 0.7 and the last
  // ring comes out near 0.22. Line width shrinks from 2.5 and stops at 0.8 from ring 6 on (z about
  // 3.3). The colour's mix weight 1 / z falls from 1 at the mouth.
  for (int i = 0; i < 14; ++i) {
    const double z = std::pow(1.22, i);
    const double r = radius / z;
    SetColour(cr, Mix(Palette::Violet, Palette::Cyan, 1.0 / z), alpha * std::clamp(0.8 / std::sqrt(z), 0.08, 0.7));
    cairo_set_line_width(cr, std::max(0.8, 2.5 / z));
    if (square)
      cairo_rectangle(cr, cx - r, cy - r, 2 * r, 2 * r);
    else
      cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_stroke(cr);
  }
  // A glow a quarter of the radius wide at the far end, fading from near white to transparent. Its
  // peak alpha is scaled by alpha like the rings.
  cairo_pattern_t* end = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius * 0.25);
  cairo_pattern_add_color_stop_rgba(end, 0, 0.9, 0.95, 1, 0.5 * alpha);
  cairo_pattern_add_color_stop_rgba(end, 1, 0, 0, 0, 0);
  cairo_set_source(cr, end);
  cairo_arc(cr, cx, cy, radius * 0.25, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(end);
}

// A platform seen obliquely (flattened), with its neon rim.
void DrawPlatformIcon(cairo_t* cr, double cx, double cy, double size, bool square, Rgb rim) {
  // The path is built under a 0.45 vertical scale to look oblique. The transform is restored
  // before stroking, and Cairo strokes with the transform current at stroke time, so the 3-unit
  // rim keeps an even width instead of being squashed with the shape.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1.0, 0.45);
  if (square)
    RoundedRect(cr, -size, -size, 2 * size, 2 * size, size * 0.1);
  else
    cairo_arc(cr, 0, 0, size, 0, 2 * kPi);
  cairo_restore(cr);
  SetColour(cr, {0.14, 0.14, 0.3}, 0.95);
  // fill_preserve keeps the flattened outline so that the rim strokes exactly the filled shape.
  cairo_fill_preserve(cr);
  SetColour(cr, rim);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
}

// A centred line of sans text. Its size starts at 17 and is then replaced by what FitSize returns
// for the width less 60, leaving room at both sides.
void Footer(cairo_t* cr, double w, double y, const std::string& text) {
  TextStyle s;
  s.face = Face::Sans;
  s.size = 17;
  s.colour = Mix(Palette::Dim, Palette::White, 0.3);
  s.size = FitSize(cr, text, s, w - 60);
  DrawText(cr, text, w / 2, y, s);
}

// The glow scales with the text: an 84-point title glows with radius 84 * 0.14 = 11.76.
void Title(cairo_t* cr, const std::string& text, double x, double y, double size, Align align, Rgb glow) {
  TextStyle s;
  s.size = size;
  s.align = align;
  s.glow = size * 0.14;
  s.glowColour = glow;
  s.glowStrength = 1.8;
  DrawText(cr, text, x, y, s);
}

// ------------------------------------------------------------- main menu

// Entries are left-aligned at x -350, as the highlight sprites are.
const Entry kMenu[] = {
    {{"Play", 36, Align::Left, -322, 77}, -226, 77, "Animations/Play_Button.png"},
    {{"How to Play", 36, Align::Left, -322, 16}, -118, 16, "Animations/HowToPlay_Button.png"},
    {{"Options", 36, Align::Left, -322, -44}, -187, -44, "Animations/Options_Button.png"},
    {{"Credits", 36, Align::Left, -322, -104}, -197, -104, "Animations/Credits_Button.png"},
    {{"Exit", 36, Align::Left, -322, -164}, -241, -164, "Animations/Exit_Button.png"},
};

// The decoration sits at screen (190, -10), which is picture (590, 310). The platforms and figure
// go through Neon, while the tunnel is drawn directly underneath.
void PaintMainMenu(cairo_t* cr, int, int, double w, double h) {
  Backdrop(cr, w, h, 21);
  // The figure falling towards a platform down a tunnel, on the right.
  const double tx = ScreenX(190), ty = ScreenY(-10);
  DrawTunnel(cr, tx, ty, 330, false, 1.0);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 8, 1.4, [&](cairo_t* c) {
    DrawPlatformIcon(c, tx, ty + 70, 120, false, Palette::Cyan);
    DrawPlatformIcon(c, tx + 20, ty + 8, 48, false, Palette::Magenta);
    DrawFigure(c, tx - 10, ty - 60, 90, 0.35);
  });
  Title(cr, "ZORVANE", ScreenX(-350), ScreenY(190), 84, Align::Left, Palette::Magenta);
  TextStyle sub;
  sub.face = Face::Sans;
  sub.size = 20;
  sub.align = Align::Left;
  sub.colour = Mix(Palette::Cyan, Palette::White, 0.4);
  DrawText(cr, "fall through the neon tunnel", ScreenX(-346), ScreenY(136), sub);
  // Menu rail.
  SetColour(cr, Palette::Cyan, 0.5);
  // The rail is 2 wide and 290 tall, running from screen y 100 down to -190, past the first entry
  // (77) and the last (-164).
  cairo_rectangle(cr, ScreenX(-362), ScreenY(100), 2, 290);
  cairo_fill(cr);
  // Each dim caption comes from the same Caption its highlight sprite uses, converted here with
  // OnBackground, so the two stay in register.
  for (const Entry& e : kMenu) DrawDimCaption(cr, OnBackground(e.caption));
  Footer(cr, w, ScreenY(-262), "Up / Down or W / S to choose       Space or Return to select");
}

// InSprite gets the screen caption and the sprite's screen centre, so the lit caption is laid out
// in the sprite's own picture for DrawHighlight.
void PaintMenuHighlight(cairo_t* cr, int frame, int frames, double w, double h, const Entry& e) {
  DrawHighlight(cr, w, h, InSprite(e.caption, e.sx, e.sy, w, h), frame, frames, Palette::Magenta);
}

// ------------------------------------------------------------ level select

// Mode names and colours, by mode index (style = mode % 2, endless = mode > 1).
const char* const kModeNames[4] = {"Rotating", "Sliding", "Rotating", "Sliding"};
// Indexed by mode 0 to 3, matching kModeNames.
const Rgb kModeColours[4] = {Palette::Cyan, Palette::Magenta, Palette::Green, Palette::Amber};

// Draws one mode card of the given size centred at (cx, cy). Odd modes use square tunnels and
// platforms, and modes 2 and 3 add an infinity sign and the "Endless " prefix. For example, mode 3
// gives a square, endless, amber card labelled "Endless Sliding".
void DrawModeThumb(cairo_t* cr, double cx, double cy, double size, int mode, bool selected) {
  const bool square = mode % 2 == 1, endless = mode > 1;
  const Rgb colour = kModeColours[mode];
  const double half = size / 2;
  RoundedRect(cr, cx - half, cy - half, size, size, size * 0.08);
  SetColour(cr, Palette::Night, 0.95);
  cairo_fill_preserve(cr);
  cairo_save(cr);
  // The tunnel's radius, 1.1 times half the card, is larger than the card, so it is clipped to the
  // card's rounded outline that fill_preserve left as the current path.
  cairo_clip(cr);
  DrawTunnel(cr, cx, cy - size * 0.06, half * 1.1, square, 0.9);
  cairo_restore(cr);
  // Platforms coming out of the tunnel, largest nearest.
  for (int i = 2; i >= 0; --i) {
    const double s = half * 0.5 / (1 + i * 0.9);
    DrawPlatformIcon(cr, cx + (square ? (i - 1) * size * 0.12 : 0), cy + size * 0.18 - i * size * 0.08, s, square,
                     colour);
  }
  DrawFigure(cr, cx, cy - size * 0.1, size * 0.28, 0.3);
  if (endless) {
    // An infinity sign in the top corner.
    cairo_save(cr);
    cairo_translate(cr, cx + half * 0.62, cy - half * 0.72);
    // The sign is designed 52 by 28 units and scaled by size / 180, so on a 168 card it is about
    // 48.5 wide. The transform is restored before stroking so the 3.5 line width is not scaled.
    cairo_scale(cr, size / 180.0, size / 180.0);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, 10, -14, 26, -14, 26, 0);
    cairo_curve_to(cr, 26, 14, 10, 14, 0, 0);
    cairo_curve_to(cr, -10, -14, -26, -14, -26, 0);
    cairo_curve_to(cr, -26, 14, -10, 14, 0, 0);
    cairo_restore(cr);
    SetColour(cr, colour);
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
  }
  TextStyle s;
  s.size = size * 0.11;
  s.colour = Palette::White;
  s.outline = 2;
  const std::string label = endless ? std::string("Endless ") + kModeNames[mode] : kModeNames[mode];
  // The label is shrunk to fit 90% of the card's width, which matters for the longer "Endless"
  // labels.
  s.size = FitSize(cr, label, s, size * 0.9);
  DrawText(cr, label, cx, cy + half * 0.80, s);
  // The frame is inset by 2 from the card. Selected cards get a white frame at full opacity and 4
  // wide instead of the mode colour.
  RoundedRect(cr, cx - half + 2, cy - half + 2, size - 4, size - 4, size * 0.08);
  SetColour(cr, selected ? Palette::White : colour, selected ? 1.0 : 0.8);
  cairo_set_line_width(cr, selected ? 4 : 3);
  cairo_stroke(cr);
}

// Strip of the four mode pictures; each lands under the selection frame at
// the window centre when the strip is slid to its mode's place.
void PaintLevelStrip(cairo_t* cr, int, int, double, double h) {
  const double centres[4] = {92, 291, 491, 691};
  // All four cards share the strip's vertical middle. At 168 wide and about 200 apart they leave
  // gaps of about 31, for example 291 - 92 - 168.
  for (int m = 0; m < 4; ++m) DrawModeThumb(cr, centres[m], h / 2, 168, m, false);
}

// The background leaves a window open for the strip (which lies behind it).
void PaintLevelSelectBG(cairo_t* cr, int, int, double w, double h) {
  Backdrop(cr, w, h, 31);
  const double top = ScreenY(86), bottom = ScreenY(-98);
  cairo_save(cr);
  // The CLEAR operator leaves a fully transparent band from screen y 86 to -98 (picture rows 214
  // to 398), through which the strip behind shows.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, 0, top, w, bottom - top);
  cairo_fill(cr);
  cairo_restore(cr);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 6, 1.4, [&](cairo_t* c) {
    SetColour(c, Palette::Cyan);
    // Two 2.5-thick lines hug the band from outside: one ends 0.5 above its top, the other starts
    // 0.5 below its bottom.
    cairo_rectangle(c, 0, top - 3, w, 2.5);
    cairo_rectangle(c, 0, bottom + 0.5, w, 2.5);
    cairo_fill(c);
    // Brackets around the selected picture.
    const double cx = ScreenX(0), cy = ScreenY(-5), half = 112, L = 30;
    SetColour(c, Palette::White);
    cairo_set_line_width(c, 4);
    for (int sx = -1; sx <= 1; sx += 2)
      for (int sy = -1; sy <= 1; sy += 2) {
        cairo_move_to(c, cx + sx * half, cy + sy * (half - L));
        cairo_line_to(c, cx + sx * half, cy + sy * half);
        cairo_line_to(c, cx + sx * (half - L), cy + sy * half);
      }
    cairo_stroke(c);
  });
  Title(cr, "LEVEL SELECT", w / 2, ScreenY(262), 30, Align::Centre, Palette::Violet);
  TextStyle label;
  label.size = 22;
  label.align = Align::Right;
  label.colour = Mix(Palette::Cyan, Palette::White, 0.5);
  DrawText(cr, "BEST", ScreenX(178), ScreenY(-163), label);
  DrawText(cr, "STARS", ScreenX(198), ScreenY(-213), label);
  Footer(cr, w, ScreenY(-272),
         "Left / Right or A / D: mode     Up / Down or W / S: level     Space or Return: play     Escape: back");
}

void PaintUpDownArrows(cairo_t* cr, int frame, int frames, double w, double h) {
  // bob goes through one full sine cycle over the strip. At a quarter of the way it is 3.5, and
  // both arrow tips move outwards to y 3.5 and h - 3.5.
  const double bob = 3.5 * std::sin(2 * kPi * frame / frames);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 3, 1.3, [&](cairo_t* c) {
    SetColour(c, Palette::Cyan);
    const double cx = w / 2;
    cairo_move_to(c, cx, 4 - bob + 3);
    cairo_line_to(c, cx + 16, 24 - bob + 3);
    cairo_line_to(c, cx - 16, 24 - bob + 3);
    cairo_close_path(c);
    cairo_move_to(c, cx, h - 4 + bob - 3);
    cairo_line_to(c, cx + 16, h - 24 + bob - 3);
    cairo_line_to(c, cx - 16, h - 24 + bob - 3);
    cairo_close_path(c);
    cairo_fill(c);
  });
}

// Labels that breathe over six frames.
void PaintPulsingLabel(cairo_t* cr, int frame, int frames, double w, double h, const std::string& text, Rgb glow) {
  // A raised cosine: 0 at frame 0 and 1 at the middle frame. Over it the glow grows from 4 to 8,
  // its strength from 1.0 to 2.2, and the colour's mix weight toward glow falls from 0.2 to 0.
  const double pulse = 0.5 - 0.5 * std::cos(2 * kPi * frame / frames);
  TextStyle s;
  s.size = 30;
  s.size = FitSize(cr, text, s, w - 14);
  s.glow = 4 + 4 * pulse;
  s.glowColour = glow;
  s.glowStrength = 1.0 + 1.2 * pulse;
  s.colour = Mix(Palette::White, glow, 0.2 * (1 - pulse));
  DrawText(cr, text, w / 2, h / 2, s);
}

// One frame per mode, 0 to 3. Modes 2 and 3 add a small ENDLESS tag near the top and set the mode
// name at 27 instead of 30, moved 9 down to make room.
void PaintModeIndicator(cairo_t* cr, int frame, int, double w, double h) {
  const Rgb colour = kModeColours[frame];
  RoundedRect(cr, 3, 3, w - 6, h - 6, 14);
  SetColour(cr, Palette::Night, 0.75);
  cairo_fill_preserve(cr);
  SetColour(cr, colour, 0.9);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  TextStyle s;
  s.size = 30;
  s.glow = 5;
  s.glowColour = colour;
  s.glowStrength = 1.4;
  if (frame > 1) {
    TextStyle tag;
    tag.size = 14;
    tag.colour = colour;
    DrawText(cr, "ENDLESS", w / 2, 17, tag);
    s.size = 27;
    DrawText(cr, kModeNames[frame], w / 2, h / 2 + 9, s);
  } else {
    DrawText(cr, kModeNames[frame], w / 2, h / 2, s);
  }
}

void PaintLevelIndicator(cairo_t* cr, int frame, int, double w, double h) {
  // Frame 0 reads "Endless" with a green glow; frame n reads "Level n" with a cyan glow.
  const std::string text = frame == 0 ? "Endless" : "Level " + std::to_string(frame);
  TextStyle s;
  s.size = 30;
  s.size = FitSize(cr, text, s, w - 16);
  s.glow = 5;
  s.glowColour = frame == 0 ? Palette::Green : Palette::Cyan;
  s.glowStrength = 1.5;
  DrawText(cr, text, w / 2, h / 2, s);
}

void PaintSelectedThumbnail(cairo_t* cr, int frame, int, double w, double h) {
  // The card fills the picture less 3 on each side and is drawn in its selected form.
  DrawModeThumb(cr, w / 2, h / 2, w - 6, frame, true);
}

// ------------------------------------------------------------- loading

void PaintLoading(cairo_t* cr, int, int, double w, double h) {
  // The corner radius is half the height, which gives a pill with fully round ends.
  RoundedRect(cr, 2, 2, w - 4, h - 4, (h - 4) / 2);
  SetColour(cr, Palette::Night, 0.92);
  cairo_fill_preserve(cr);
  SetColour(cr, Palette::Cyan);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  TextStyle s;
  s.size = 32;
  s.align = Align::Left;
  s.glow = 5;
  s.glowColour = Palette::Cyan;
  s.glowStrength = 1.4;
  DrawText(cr, "Loading", 92, h / 2, s);
  for (int i = 0; i < 3; ++i) {
    // Three dots 22 apart, starting at x 250, with opacity rising 0.5, 0.75, 1.0.
    cairo_arc(cr, 250 + i * 22, h / 2 + 8, 5, 0, 2 * kPi);
    SetColour(cr, Palette::Magenta, 0.5 + 0.25 * i);
    cairo_fill(cr);
  }
  // A small spinning-platform mark.
  cairo_arc(cr, 50, h / 2, 20, 0, 2 * kPi);
  SetColour(cr, Palette::Violet, 0.4);
  cairo_fill(cr);
  // A cyan arc of 1.3 turns of pi, from straight up round past the bottom, over a dim violet disc.
  cairo_arc(cr, 50, h / 2, 20, -kPi / 2, kPi * 0.8);
  SetColour(cr, Palette::Cyan);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
}

// ------------------------------------------------------------- results
//
// One picture serves a won level and an ended endless run, so the title
// says only what both are. The level content fixes where every sprite
// sits: score digits at y 6, the stars at y -53 (50 apart, scale 0.7), the
// total at y -108, the two choices at y -178 and -227. The panel is cut to
// those three rows, and each row reads label, leader, value.
//
// Both forms of a choice are shown at the same depth, so either may be
// drawn over the other: the plain form is see-through apart from its
// caption and thin rim, and the lit form alone carries a filled bar and
// pointers beyond the caption's ends, so the selection reads the same in
// either order.

const Caption kNextLevel{"Next Level", 32, Align::Centre, 2, -178};
const Caption kMainMenu{"Main Menu", 32, Align::Centre, 0, -227};

// Screen coordinates: a 600 by 192 panel whose top is at picture y 250. It covers the three rows
// from Score (6) down past Total (-108).
constexpr double kPanelLeft = -300, kPanelRight = 300, kPanelTop = 50, kPanelBottom = -142;
constexpr double kLabelX = -262;
// Rows: label, where the leader ends, the value's left edge.
struct ResultRow {
  const char* label;
  double y;
  double valueLeft;
  bool total;
};
constexpr ResultRow kRows[] = {
    {"Score", 6, 80, false},
    {"Stars", -53, 97, false},
    {"Total", -108, 35, true},
};
const Rgb kLabelColour = Mix(Palette::Amber, Palette::White, 0.5);

void PaintWinBG(cairo_t* cr, int, int, double w, double h) {
  Backdrop(cr, w, h, 41);
  DrawTunnel(cr, w / 2, h / 2, 520, false, 0.5);
  Title(cr, "RESULTS", w / 2, ScreenY(132), 58, Align::Centre, Palette::Amber);
  DrawPanel(cr, ScreenX(kPanelLeft), ScreenY(kPanelTop), kPanelRight - kPanelLeft, kPanelTop - kPanelBottom,
            Palette::Amber, 0.85);
  TextStyle label;
  label.size = 28;
  label.align = Align::Left;
  TextStyle note;
  note.face = Face::Sans;
  note.size = 15;
  note.align = Align::Right;
  note.colour = Palette::Dim;
  // Each row gets its label at x -262, then a dotted leader from 14 past the label's end to 14
  // before the value. For Score the leader stops at 80 - 14 = 66.
  for (const ResultRow& row : kRows) {
    label.colour = row.total ? Palette::Amber : kLabelColour;
    DrawText(cr, row.label, ScreenX(kLabelX), ScreenY(row.y), label);
    double leaderEnd = row.valueLeft - 14;
    // The Stars row is picked by its height. Its note is right-aligned to end where the leader
    // would have ended, and the leader is cut short by the note's width plus 12.
    if (row.y == kRows[1].y) {
      // What a star is worth, just before the stars.
      DrawText(cr, "+1000 each", ScreenX(leaderEnd), ScreenY(row.y), note);
      leaderEnd -= TextWidth(cr, "+1000 each", note.face, note.size) + 12;
    }
    const double from = kLabelX + TextWidth(cr, row.label, label.face, label.size) + 14;
    SetColour(cr, Palette::Dim, 0.55);
    for (double x = from; x <= leaderEnd; x += 9) {
      // Dots every 9 units, drawn 9 below the row height in screen units, which is 9 lower on the
      // picture.
      cairo_arc(cr, ScreenX(x), ScreenY(row.y - 9), 1.3, 0, 2 * kPi);
      cairo_fill(cr);
    }
  }
  // The rule above the total.
  SetColour(cr, Palette::Amber, 0.5);
  // Screen y -80 lies between Stars (-53) and Total (-108). The rule spans from x -262 to +262,
  // 524 wide.
  cairo_rectangle(cr, ScreenX(kLabelX), ScreenY(-80), 2 * -kLabelX, 1.5);
  cairo_fill(cr);
  Footer(cr, w, ScreenY(-274), "Up / Down or W / S to choose       Space or Return to confirm");
}

// The bar of a choice, inset so that the two choices keep a gap between
// them whatever their picture heights.
constexpr double kChoiceBarHeight = 40;

// The bar is 40 tall and vertically centred, with radius 20 for round ends. It is inset from the
// left and right by inset, and both choice forms pass 40.
void ChoiceBar(cairo_t* cr, double w, double h, double inset) {
  const double top = (h - kChoiceBarHeight) / 2;
  RoundedRect(cr, inset, top, w - 2 * inset, kChoiceBarHeight, kChoiceBarHeight / 2);
}

// Both forms of a choice share this size, alignment and outline; the lit form only replaces the
// colour with white.
TextStyle ChoiceCaption(const Caption& c) {
  TextStyle s;
  s.size = c.size;
  s.align = c.align;
  s.colour = Mix(Palette::Dim, Palette::White, 0.55);
  s.outline = 2.5;
  return s;
}

void PaintChoiceOff(cairo_t* cr, double w, double h, const Caption& screen, double sx, double sy) {
  // Only a 1.5-wide dim rim is stroked and the bar is never filled, so this form stays
  // see-through.
  ChoiceBar(cr, w, h, 40);
  SetColour(cr, Palette::Dim, 0.6);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  const Caption c = InSprite(screen, sx, sy, w, h);
  DrawText(cr, c.text, c.x, c.y, ChoiceCaption(c));
}

void PaintChoiceOn(cairo_t* cr, int frame, int frames, double w, double h, const Caption& screen, double sx,
                   double sy) {
  const double pulse = 0.5 - 0.5 * std::cos(2 * kPi * frame / frames);
  const Caption c = InSprite(screen, sx, sy, w, h);
  // A filled bar, brightest behind the caption.
  ChoiceBar(cr, w, h, 40);
  // A horizontal gradient across the bar between its insets: deep at both ends at 0.75 alpha,
  // amber in the middle, with alpha rising from 0.8 to 0.95 with the pulse.
  cairo_pattern_t* g = cairo_pattern_create_linear(40, 0, w - 40, 0);
  const Rgb deep = Mix(Palette::Amber, Palette::Magenta, 0.35);
  cairo_pattern_add_color_stop_rgba(g, 0, deep.r, deep.g, deep.b, 0.75);
  cairo_pattern_add_color_stop_rgba(g, 0.5, Palette::Amber.r, Palette::Amber.g, Palette::Amber.b, 0.8 + 0.15 * pulse);
  cairo_pattern_add_color_stop_rgba(g, 1, deep.r, deep.g, deep.b, 0.75);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 4, 1.2 + 0.6 * pulse, [&](cairo_t* n) {
    ChoiceBar(n, w, h, 40);
    SetColour(n, Mix(Palette::Amber, Palette::White, 0.6));
    cairo_set_line_width(n, 2.5);
    cairo_stroke(n);
    // Pointers at both ends of the bar, nudging inwards with the pulse.
    const double reach = 22 + 4 * pulse;
    for (int side = -1; side <= 1; side += 2) {
      // Example with w 400 and pulse 0: reach is 22, so the tips are at 62 and 338 and the backs
      // 16 further out at 46 and 354, inside the bar's ends at 40 and 360, pointing inwards. At
      // full pulse the tips move to 66 and 334.
      const double tip = w / 2 + side * (w / 2 - 40 - reach);
      const double back = tip + side * 16;
      cairo_move_to(n, back, c.y - 11);
      cairo_line_to(n, tip, c.y);
      cairo_line_to(n, back, c.y + 11);
      cairo_close_path(n);
      SetColour(n, Palette::White);
      cairo_fill(n);
    }
  });
  // The caption is drawn last so it sits over the filled bar and the pointers.
  TextStyle s = ChoiceCaption(c);
  s.colour = Palette::White;
  DrawText(cr, c.text, c.x, c.y, s);
}

// The results screen's stars: small enough within their cell that at the
// level's scale of 0.7 and 50 apart they stand clear of each other (a star
// of radius 30 in the cell is 42 across on screen), glow included.
void PaintResultStar(cairo_t* cr, int, int, double w, double h) {
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 5, 1.5, [&](cairo_t* c) {
    // The star is centred 2 below the middle. Its radial fill reaches 32, just past the outer
    // radius of 30, so the magenta edge stop falls at the tips.
    StarPath(c, w / 2, h / 2 + 2, 30, 13, 5, 0);
    cairo_pattern_t* g = cairo_pattern_create_radial(w / 2, h / 2, 1, w / 2, h / 2, 32);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgb(g, 0.45, 1.0, 0.85, 0.35);
    cairo_pattern_add_color_stop_rgb(g, 1, Palette::Magenta.r, Palette::Magenta.g, Palette::Magenta.b);
    cairo_set_source(c, g);
    cairo_fill_preserve(c);
    cairo_pattern_destroy(g);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(c, 2);
    SetColour(c, Palette::White, 0.9);
    cairo_stroke(c);
  });
}

// ------------------------------------------------------------- options

const Entry kOptions[] = {
    {{"Sound Effects", 34, Align::Left, -318, 104}, -157.5, 104, "Animations/SFX_Selected.png"},
    {{"Music", 34, Align::Left, -318, -43}, -121, -43, "Animations/BGM_Selected.png"},
    {{"Full Screen", 34, Align::Left, -318, -188}, -114.1, -188, "Animations/Fullscreen_Selected.png"},
};

// Draws in the current source colour, set by the caller. The body spans x - 0.5s to x + 0.15s.
// loud adds two sound arcs of radius 0.3s and 0.6s, each spanning plus and minus 0.8 radians about
// the right-hand direction.
void DrawSpeaker(cairo_t* cr, double x, double y, double s, bool loud) {
  cairo_move_to(cr, x - s * 0.5, y - s * 0.2);
  cairo_line_to(cr, x - s * 0.2, y - s * 0.2);
  cairo_line_to(cr, x + s * 0.15, y - s * 0.5);
  cairo_line_to(cr, x + s * 0.15, y + s * 0.5);
  cairo_line_to(cr, x - s * 0.2, y + s * 0.2);
  cairo_line_to(cr, x - s * 0.5, y + s * 0.2);
  cairo_close_path(cr);
  cairo_fill(cr);
  if (loud) {
    cairo_set_line_width(cr, 2);
    for (int i = 1; i <= 2; ++i) {
      cairo_arc(cr, x + s * 0.15, y, s * 0.3 * i, -0.8, 0.8);
      cairo_stroke(cr);
    }
  }
}

// Slider tracks run from x -175 (silent) to 235 (full) at the knobs' rows.
void PaintOptionBG(cairo_t* cr, int, int, double w, double h) {
  Backdrop(cr, w, h, 51);
  DrawTunnel(cr, ScreenX(260), ScreenY(180), 260, true, 0.5);
  Title(cr, "OPTIONS", ScreenX(-346), ScreenY(220), 56, Align::Left, Palette::Cyan);
  for (const Entry& e : kOptions) DrawDimCaption(cr, OnBackground(e.caption));
  // Tracks sit at screen y 30 (under Sound Effects) and -114 (under Music), from picture x 225 to
  // 635. The rounded bar reaches 8 past each end.
  for (double y : {30.0, -114.0}) {
    const double x0 = ScreenX(-175), x1 = ScreenX(235), yy = ScreenY(y);
    RoundedRect(cr, x0 - 8, yy - 5, x1 - x0 + 16, 10, 5);
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, 0, x1, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, Palette::Violet.r, Palette::Violet.g, Palette::Violet.b, 0.5);
    cairo_pattern_add_color_stop_rgba(g, 1, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b, 0.9);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Eleven ticks 41 apart (410 / 10). Those at 0, 5 and 10 (empty, half and full) are brighter
    // and 12 long instead of 7.
    for (int i = 0; i <= 10; ++i) {
      SetColour(cr, Palette::White, i % 5 == 0 ? 0.7 : 0.3);
      cairo_rectangle(cr, x0 + (x1 - x0) * i / 10 - 1, yy + 10, 2, i % 5 == 0 ? 12 : 7);
      cairo_fill(cr);
    }
    SetColour(cr, Palette::Dim);
    // A quiet speaker 36 left of the track and a loud one 30 right of it mark the silent and full
    // ends.
    DrawSpeaker(cr, x0 - 36, yy, 22, false);
    SetColour(cr, Palette::Cyan);
    DrawSpeaker(cr, x1 + 30, yy, 22, true);
  }
  Footer(cr, w, ScreenY(-262),
         "Up / Down or W / S: choose     Left / Right or A / D: adjust     Space or Return: switch     Escape: back");
}

void PaintSlider(cairo_t* cr, int frame, int frames, double w, double h) {
  const double pulse = 0.5 - 0.5 * std::cos(2 * kPi * frame / frames);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 5, 1.0 + pulse, [&](cairo_t* c) {
    RoundedRect(c, w / 2 - 13, h / 2 - 24, 26, 48, 12);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, h / 2 - 24, 0, h / 2 + 24);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 1, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b);
    cairo_set_source(c, g);
    cairo_fill_preserve(c);
    cairo_pattern_destroy(g);
    SetColour(c, Palette::Magenta);
    cairo_set_line_width(c, 2.5);
    cairo_stroke(c);
    for (int i = -1; i <= 1; ++i) {
      SetColour(c, Palette::Night, 0.6);
      cairo_rectangle(c, w / 2 - 6, h / 2 + i * 7 - 1, 12, 2);
      cairo_fill(c);
    }
  });
}

void PaintFullscreenIndicator(cairo_t* cr, int frame, int, double w, double h) {
  // Frame 0 is off and frame 1 on. Only the on frame gets the green rim, the check mark and the
  // stronger Neon value of 1.5 instead of 0.6.
  const bool on = frame == 1;
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 4, on ? 1.5 : 0.6, [&](cairo_t* c) {
    RoundedRect(c, 6, 6, w - 12, h - 12, 7);
    SetColour(c, Palette::Night, 0.8);
    cairo_fill_preserve(c);
    SetColour(c, on ? Palette::Green : Palette::Dim);
    cairo_set_line_width(c, 3);
    cairo_stroke(c);
    if (on) {
      cairo_move_to(c, 14, h / 2);
      cairo_line_to(c, w / 2 - 3, h - 15);
      cairo_line_to(c, w - 12, 13);
      cairo_set_line_width(c, 5);
      cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
      SetColour(c, Palette::Green);
      cairo_stroke(c);
    }
  });
}

// ------------------------------------------------------------- credits

void PaintCredits(cairo_t* cr, int, int, double w, double h) {
  Backdrop(cr, w, h, 61);
  DrawTunnel(cr, w / 2, h / 2, 560, false, 0.35);
  DrawPanel(cr, 60, 30, w - 120, h - 60, Palette::Violet, 0.85);
  Title(cr, "CREDITS", w / 2, 78, 48, Align::Centre, Palette::Violet);
  TextStyle head;
  head.size = 21;
  head.colour = Palette::Cyan;
  TextStyle line;
  line.face = Face::Sans;
  line.size = 17;
  line.colour = Palette::White;
  // Lines go down from y 130, 26 apart within a list, with larger gaps before each heading and
  // before the closing line.
  double y = 130;
  DrawText(cr, "Zorvane: a game and the engine under it, written in C++", w / 2, y, line);
  y += 42;
  DrawText(cr, "Built on these libraries", w / 2, y, head);
  y += 30;
  const char* const libs[] = {
      "SDL2 and SDL2_image: window, input and image decoding",
      "OpenGL and GLU (Mesa): drawing",
      "OpenAL Soft: sound",
      "libogg and libvorbis: Ogg Vorbis sound",
      "Lua 5.1: scripting",
  };
  for (const char* l : libs) {
    DrawText(cr, l, w / 2, y, line);
    y += 26;
  }
  y += 16;
  DrawText(cr, "Pictures, sounds and music made with", w / 2, y, head);
  y += 30;
  const char* const tools[] = {
      "Cairo: drawing",
      "FreeType: font rasterising",
      "libpng and zlib: picture files",
      "DejaVu Sans: the typeface",
  };
  for (const char* l : tools) {
    DrawText(cr, l, w / 2, y, line);
    y += 26;
  }
  y += 12;
  // The closing line is drawn dimmer than the lists above it.
  line.colour = Mix(Palette::Dim, Palette::White, 0.35);
  DrawText(cr, "Thanks to everyone who builds and shares these libraries.", w / 2, y, line);
  Footer(cr, w, h - 52, "Escape: back to the menu");
}

// ------------------------------------------------------------- splash

// The logos fade in over the splash screen's white backdrop.
void PaintCorvathSplash(cairo_t* cr, int, int, double w, double h) {
  // A logo in dark ink for the white backdrop: an emblem on the left, a word set at 76 from x 150,
  // and a spaced tag below it.
  const Rgb ink{0.09, 0.08, 0.22};
  // Emblem: a hexagon with a beak-like C.
  const double ex = 78, ey = h / 2, er = 52;
  cairo_new_path(cr);
  // Vertices at 30 degrees plus multiples of 60 put two of them straight up and down, so the
  // hexagon has pointed top and bottom and flat sides.
  for (int i = 0; i < 6; ++i) {
    const double a = kPi / 6 + i * kPi / 3;
    if (i == 0)
      cairo_move_to(cr, ex + er * std::cos(a), ey + er * std::sin(a));
    else
      cairo_line_to(cr, ex + er * std::cos(a), ey + er * std::sin(a));
  }
  cairo_close_path(cr);
  SetColour(cr, ink);
  cairo_fill(cr);
  // The arc runs from 0.25 to 1.75 pi, leaving a quarter-turn gap facing right, which makes the C
  // open to the right.
  cairo_arc(cr, ex, ey, er * 0.55, kPi * 0.25, kPi * 1.75);
  SetColour(cr, Palette::Magenta);
  cairo_set_line_width(cr, 11);
  cairo_stroke(cr);
  cairo_arc(cr, ex + er * 0.18, ey - er * 0.12, 5, 0, 2 * kPi);
  SetColour(cr, Palette::Cyan);
  cairo_fill(cr);
  TextStyle s;
  s.size = 76;
  s.align = Align::Left;
  s.colour = ink;
  DrawText(cr, "CORVATH", 150, h / 2 - 10, s);
  TextStyle tag;
  tag.face = Face::Sans;
  tag.size = 20;
  tag.align = Align::Left;
  tag.colour = Mix(ink, Palette::Magenta, 0.6);
  DrawText(cr, "G A M E S", 154, h / 2 + 46, tag);
  SetColour(cr, Palette::Magenta);
  // The rule starts at x 290, under the tag, and stops 20 before the right edge.
  cairo_rectangle(cr, 290, h / 2 + 44, w - 310, 3);
  cairo_fill(cr);
}

void PaintTandrelSplash(cairo_t* cr, int, int, double, double h) {
  const Rgb ink{0.05, 0.12, 0.20};
  // Emblem: three stacked bars forming a T.
  const double ex = 70, ey = h / 2;
  // A cyan crossbar on top, a dark stem below it, and a thin violet bar across the stem form the
  // emblem.
  RoundedRect(cr, ex - 44, ey - 40, 88, 20, 6);
  SetColour(cr, Palette::Cyan);
  cairo_fill(cr);
  RoundedRect(cr, ex - 12, ey - 14, 24, 58, 6);
  SetColour(cr, ink);
  cairo_fill(cr);
  RoundedRect(cr, ex - 30, ey + 4, 60, 8, 3);
  SetColour(cr, Palette::Violet);
  cairo_fill(cr);
  TextStyle s;
  s.size = 72;
  s.align = Align::Left;
  s.colour = ink;
  DrawText(cr, "TANDREL", 140, h / 2 - 8, s);
  TextStyle tag;
  tag.face = Face::Sans;
  tag.size = 19;
  tag.align = Align::Left;
  tag.colour = Mix(ink, Palette::Cyan, 0.5);
  DrawText(cr, "game framework", 144, h / 2 + 44, tag);
}

void PaintTeamSplash(cairo_t* cr, int, int, double w, double h) {
  // The title screen's tunnel is centred 40 below the middle. The platform and figure are drawn
  // through Neon in front of it, with the title and a line of text above.
  Backdrop(cr, w, h, 71);
  DrawTunnel(cr, w / 2, h / 2 + 40, 520, false, 0.9);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 10, 1.5, [&](cairo_t* c) {
    DrawPlatformIcon(c, w / 2, h / 2 + 150, 150, false, Palette::Cyan);
    DrawFigure(c, w / 2, h / 2 + 60, 110, -0.25);
  });
  Title(cr, "ZORVANE", w / 2, h / 2 - 140, 110, Align::Centre, Palette::Magenta);
  TextStyle s;
  s.face = Face::Sans;
  s.size = 24;
  s.colour = Mix(Palette::Cyan, Palette::White, 0.5);
  DrawText(cr, "made by the Zorvane team", w / 2, h / 2 - 62, s);
}

// ------------------------------------------------------------- tutorial

// The pages hang at (70, -3) of the play layer at depth 30, in front of the
// field, which the level camera shows 65 units to the right and a little
// larger: a page's centre lands near the window's centre and its picture is
// cut to stay inside the window. The side bar covers the window from
// x 266 on, which is picture x 628 and beyond: everything the page says
// stays left of it, on a panel in the picture's first 628 columns.
constexpr double kPageClear = 628;  // picture x where the side bar begins
// The panel is 608 wide, from x 10 to 618, leaving 10 clear before the side bar at 628. Text runs
// from x 38 to 594, and the page middle is 314.
constexpr double kPanelX = 10, kPanelY = 8, kPanelW = kPageClear - 20, kPanelH = 552;
constexpr double kTextLeft = kPanelX + 28, kTextRight = kPanelX + kPanelW - 24;
constexpr double kPageMiddle = kPanelX + kPanelW / 2;

// title sits at the top left, counter at the top right (for example "page 1 of 2"), and footer is
// the prompt along the panel's bottom.
struct Page {
  const char* title;
  const char* counter;
  const char* footer;
};

// The title and counter share the row at y 50, a rule at y 76 spans the text columns, and the
// footer is centred 26 above the panel's bottom, at y 534.
void PagePanel(cairo_t* cr, const Page& p) {
  DrawPanel(cr, kPanelX, kPanelY, kPanelW, kPanelH, Palette::Cyan, 0.93);
  Title(cr, p.title, kTextLeft, 50, 32, Align::Left, Palette::Cyan);
  TextStyle c;
  c.face = Face::Sans;
  c.size = 17;
  c.align = Align::Right;
  c.colour = Palette::Dim;
  DrawText(cr, p.counter, kTextRight, 50, c);
  SetColour(cr, Palette::Cyan, 0.4);
  cairo_rectangle(cr, kTextLeft, 76, kTextRight - kTextLeft, 1.5);
  cairo_fill(cr);
  TextStyle f;
  f.size = 20;
  f.colour = Palette::White;
  f.glow = 4;
  f.glowColour = Palette::Magenta;
  f.glowStrength = 1.0;
  DrawText(cr, p.footer, kPageMiddle, kPanelY + kPanelH - 26, f);
}

void BodyText(cairo_t* cr, const std::vector<std::string>& lines, double x, double y, double step = 25) {
  TextStyle s;
  s.face = Face::Sans;
  s.size = 17;
  s.align = Align::Left;
  s.colour = Palette::White;
  for (const std::string& l : lines) {
    // Each line is fitted from a fresh 17-point sans style to the room between x and kTextRight,
    // so one long, shrunk line does not make the lines after it smaller.
    s.size = FitSize(cr, l, TextStyle{Face::Sans, 17}, kTextRight - x);
    DrawText(cr, l, x, y, s);
    y += step;
  }
}

// A heading in the body of a page.
void Heading(cairo_t* cr, const std::string& text, double x, double y, Rgb colour = Palette::Cyan) {
  TextStyle h;
  h.size = 19;
  h.align = Align::Left;
  h.colour = colour;
  DrawText(cr, text, x, y, h);
}

// An inverted-T of k-square keys with 4-unit gaps, one above the middle of three, 3k + 8 wide. At
// k 38 that is 122, which is why "or" sits at +143 and the second cluster starts at +166.
void ArrowKeys(cairo_t* cr, double x, double y, double k) {
  DrawKeyCap(cr, x + k + 4, y, k, k, "\xE2\x86\x91");
  DrawKeyCap(cr, x, y + k + 4, k, k, "\xE2\x86\x90");
  DrawKeyCap(cr, x + k + 4, y + k + 4, k, k, "\xE2\x86\x93");
  DrawKeyCap(cr, x + 2 * k + 8, y + k + 4, k, k, "\xE2\x86\x92");
}

void WasdKeys(cairo_t* cr, double x, double y, double k) {
  DrawKeyCap(cr, x + k + 4, y, k, k, "W");
  DrawKeyCap(cr, x, y + k + 4, k, k, "A");
  DrawKeyCap(cr, x + k + 4, y + k + 4, k, k, "S");
  DrawKeyCap(cr, x + 2 * k + 8, y + k + 4, k, k, "D");
}

// A platform seen obliquely with a few landing points on it: the figure
// over one of them casts its shadow there and lands; over bare plate it
// casts none and falls through.
void DrawLandingPoints(cairo_t* cr, double cx, double cy, double size) {
  // flat matches DrawPlatformIcon's 0.45 vertical scale, so points given in units of size land on
  // its ellipse. For example (0.7, 0.25) is 73.5 right and about 11.8 down at size 105.
  const double flat = 0.45;
  DrawPlatformIcon(cr, cx, cy, size, false, Palette::Cyan);
  // Over a landing point: the shadow under the figure.
  const double lx = cx + 0.7 * size, ly = cy + 0.25 * size * flat;
  cairo_save(cr);
  cairo_translate(cr, lx, ly);
  cairo_scale(cr, 1.0, flat);
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, 22, 0, 2 * kPi);
  cairo_restore(cr);
  SetColour(cr, Palette::Night, 0.8);
  cairo_fill(cr);
  const double points[4][2] = {{0, 0}, {0, -0.62}, {-0.7, 0.25}, {0.7, 0.25}};
  for (const auto& p : points) {
    const double x = cx + p[0] * size, y = cy + p[1] * size * flat;
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 9, 0, 2 * kPi);
    SetColour(cr, Palette::Green, 0.35);
    cairo_fill_preserve(cr);
    SetColour(cr, Palette::Green);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
  }
  // The figure stands 56 above the shadowed landing point it is over.
  DrawFigure(cr, lx, ly - 56, 54, 0.15);
  // Over bare plate: no shadow, a cross.
  const double mx = cx - 0.32 * size, my = cy - 0.12 * size * flat;
  DrawFigure(cr, mx, my - 56, 54, -0.2, 0.55);
  cairo_new_path(cr);
  cairo_move_to(cr, mx - 9, my - 9);
  cairo_line_to(cr, mx + 9, my + 9);
  cairo_move_to(cr, mx + 9, my - 9);
  cairo_line_to(cr, mx - 9, my + 9);
  SetColour(cr, Palette::Red);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

// A platform rushing out of the tunnel with the figure still on it.
void DrawRidePast(cairo_t* cr, double cx, double cy) {
  // A small, dark red, flattened platform of radius 27 carries a figure, with three short speed
  // lines fanning out on each side.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1.0, 0.45);
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, 27, 0, 2 * kPi);
  cairo_restore(cr);
  SetColour(cr, {0.30, 0.08, 0.14}, 0.95);
  cairo_fill_preserve(cr);
  SetColour(cr, Palette::Red);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  DrawFigure(cr, cx, cy - 16, 30, 0.1);
  // Speed lines: coming at the viewer.
  for (int i = -1; i <= 1; ++i) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 31, cy + 8 + 5 * i);
    cairo_line_to(cr, cx - 40, cy + 11 + 9 * i);
    cairo_move_to(cr, cx + 31, cy + 8 + 5 * i);
    cairo_line_to(cr, cx + 40, cy + 11 + 9 * i);
    SetColour(cr, Palette::Red, 0.8);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
  }
}

// Frame 0 is page 1 and every other frame is page 2. Neon is given the area left of the side bar,
// kPageClear by 568.
void PaintTutorial1(cairo_t* cr, int frame, int, double, double) {
  if (frame == 0) {
    PagePanel(cr, {"HOW TO PLAY", "page 1 of 2", "Press Space for the next page"});
    BodyText(cr, {"You fall down a neon tunnel while platforms fly", "up towards you: land on each one as it arrives."},
             kTextLeft, 110);
    Heading(cr, "Steer", kTextLeft, 176);
    ArrowKeys(cr, kTextLeft, 196, 38);
    TextStyle o;
    o.face = Face::Sans;
    o.size = 18;
    o.colour = Palette::Dim;
    DrawText(cr, "or", kTextLeft + 143, 235, o);
    WasdKeys(cr, kTextLeft + 166, 196, 38);
    // The rule that decides every landing, with its picture.
    Neon(cr, static_cast<int>(kPageClear), 568, 5, 1.2,
         [&](cairo_t* c) { DrawLandingPoints(c, 470, 262, 105); });
    Heading(cr, "Only the landing points count", kTextLeft, 318, Palette::Green);
    BodyText(cr, {"A platform holds you only where it has a landing point.",
                  "Your shadow shows on the platform only while you are",
                  "over one: no shadow, no landing, and you fall past it.",
                  "A missed platform costs one point of health",
                  "the next time you land."},
             kTextLeft, 352);
  } else {
    PagePanel(cr, {"HOW TO PLAY", "page 2 of 2", "Press Space to start"});
    // An icon column at x 68 and a text column at x 116. Each icon's y is set near its text rows,
    // for example the heart at 126 beside text from 116.
    const double icon = kTextLeft + 30, text = kTextLeft + 78;
    Neon(cr, static_cast<int>(kPageClear), 568, 5, 1.3, [&](cairo_t* c) {
      HeartPath(c, icon, 126, 50);
      SetColour(c, Palette::Magenta);
      cairo_fill(c);
      DrawRidePast(c, icon, 214);
      DrawHourglass(c, icon, 306, 30, 50, 0.7, Palette::Cyan, Palette::Cyan);
      StarPath(c, icon, 386, 25, 11, 5, 0);
      SetColour(c, Palette::Amber);
      cairo_fill(c);
    });
    BodyText(cr, {"Five points of health: a missed platform costs one", "the next time you land."}, text, 116);
    Heading(cr, "Step off in time", text, 196, Palette::Red);
    BodyText(cr, {"Riding a platform past you ends the try:", "the level starts again."}, text, 226);
    BodyText(cr, {"Hourglasses fill your time power.", "Hold Space to slow time while it lasts."}, text, 296);
    BodyText(cr, {"Stars light up on the side bar.", "Each star adds 1000 to your total."}, text, 376);
    // The Esc cap is 64 by 36 at y 440. Its line of text is at 458, half the cap's height below
    // the cap's y, and starts 14 past its right edge.
    DrawKeyCap(cr, kTextLeft, 440, 64, 36, "Esc");
    BodyText(cr, {"pauses: Resume, Restart or Quit."}, kTextLeft + 78, 458);
  }
}

// Frame 0 shows the moving platforms and every other frame shows the final platform.
void PaintTutorial2(cairo_t* cr, int frame, int, double, double) {
  if (frame == 0) {
    PagePanel(cr, {"MOVING PLATFORMS", "page 1 of 2", "Press Space for the next page"});
    Neon(cr, static_cast<int>(kPageClear), 568, 6, 1.3, [&](cairo_t* c) {
      // A round platform with a turning arrow, a square one with a sliding arrow.
      DrawPlatformIcon(c, 170, 190, 85, false, Palette::Cyan);
      cairo_new_path(c);
      // A 110-radius arc from 1.1 to 1.8 pi curves over the round platform to mark turning. The
      // square one gets a straight line from 370 to 510 with a filled head at 510.
      cairo_arc(c, 170, 190, 110, kPi * 1.1, kPi * 1.8);
      SetColour(c, Palette::White);
      cairo_set_line_width(c, 4);
      cairo_stroke(c);
      DrawPlatformIcon(c, 440, 190, 75, true, Palette::Magenta);
      cairo_new_path(c);
      cairo_move_to(c, 370, 126);
      cairo_line_to(c, 510, 126);
      cairo_stroke(c);
      cairo_move_to(c, 510, 126);
      cairo_line_to(c, 496, 117);
      cairo_line_to(c, 496, 135);
      cairo_close_path(c);
      cairo_fill(c);
    });
    BodyText(cr, {"Round platforms turn, square platforms slide", "across the tunnel. Their landing points move with",
                  "them: keep your shadow on the platform as it goes.",
                  "You score for every moment you stand on one."},
             kTextLeft, 300);
    Heading(cr, "Step off in time", kTextLeft, 418, Palette::Red);
    BodyText(cr, {"Riding a platform past you ends the try."}, kTextLeft, 448);
    TextStyle h;
    h.size = 18;
    h.align = Align::Left;
    h.colour = Palette::Cyan;
    DrawText(cr, "Arrows or W A S D steer, as before.", kTextLeft, 488, h);
  } else {
    PagePanel(cr, {"THE FINAL PLATFORM", "page 2 of 2", "Press Space to start"});
    Neon(cr, static_cast<int>(kPageClear), 568, 9, 1.6, [&](cairo_t* c) {
      // The final platform is amber, with an amber star at its centre on the page's middle.
      DrawPlatformIcon(c, kPageMiddle, 190, 120, false, Palette::Amber);
      cairo_new_path(c);
      StarPath(c, kPageMiddle, 190, 32, 14, 5, 0);
      SetColour(c, Palette::Amber);
      cairo_fill(c);
    });
    BodyText(cr, {"The last platform of a level glows gold. Land on one",
                  "of its landing points to win: your score, your stars",
                  "and the total are shown, and the best result of each",
                  "level is kept. Missing it ends the try."},
             kTextLeft, 300);
    // Space (84 wide) and Return (96 wide) sit 10 apart, and the text starts 14 past Return's end
    // at kTextLeft + 204.
    DrawKeyCap(cr, kTextLeft, 418, 84, 38, "Space");
    DrawKeyCap(cr, kTextLeft + 94, 418, 96, 38, "Return");
    BodyText(cr, {"confirm in the menus."}, kTextLeft + 204, 437);
  }
}

}  // namespace

// Maps each screen picture's resource path to its painter. Highlight and choice painters are
// lambdas that copy their Entry or pass a Caption with its sprite centre, so one painter shape
// serves every item. Assigning to a path that is already in the map replaces its painter.
void AddScreenMakers(Registry& r) {
  r.painters["Animations/MainMenu.png"] = PaintMainMenu;
  for (const Entry& e : kMenu) {
    r.painters[e.file] = [e](cairo_t* cr, int f, int n, double w, double h) { PaintMenuHighlight(cr, f, n, w, h, e); };
  }
  r.painters["Animations/Level_Strip.png"] = PaintLevelStrip;
  r.painters["Animations/Level_Select_BG.png"] = PaintLevelSelectBG;
  r.painters["Animations/UpDown_Arrows.png"] = PaintUpDownArrows;
  r.painters["Animations/Select_Mode.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintPulsingLabel(cr, f, n, w, h, "Select Mode", Palette::Violet);
  };
  r.painters["Animations/Select_Level.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintPulsingLabel(cr, f, n, w, h, "Select Level", Palette::Violet);
  };
  r.painters["Animations/Mode_Indicator.png"] = PaintModeIndicator;
  r.painters["Animations/Level_Indicator.png"] = PaintLevelIndicator;
  r.painters["Animations/Selected_Thumbnail.png"] = PaintSelectedThumbnail;
  r.painters["Animations/LoadingScreen.png"] = PaintLoading;
  r.painters["Animations/Win_BG.png"] = PaintWinBG;
  r.painters["Animations/NextLevel_Off.png"] = [](cairo_t* cr, int, int, double w, double h) {
    // The sprite centre passed for each choice equals its caption's screen position: (2, -178) for
    // the next level and (0, -227) for the menu.
    PaintChoiceOff(cr, w, h, kNextLevel, 2, -178);
  };
  r.painters["Animations/MainMenu_Off.png"] = [](cairo_t* cr, int, int, double w, double h) {
    PaintChoiceOff(cr, w, h, kMainMenu, 0, -227);
  };
  r.painters["Animations/Nextlevel_On.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintChoiceOn(cr, f, n, w, h, kNextLevel, 2, -178);
  };
  r.painters["Animations/MainMenu_On.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintChoiceOn(cr, f, n, w, h, kMainMenu, 0, -227);
  };
  // The results screen's star, laid out for its spacing there.
  r.painters["Animations/Star.png"] = PaintResultStar;
  r.painters["Animations/OptionBG.png"] = PaintOptionBG;
  for (const Entry& e : kOptions) {
    r.painters[e.file] = [e](cairo_t* cr, int f, int n, double w, double h) {
      DrawHighlight(cr, w, h, InSprite(e.caption, e.sx, e.sy, w, h), f, n, Palette::Cyan);
    };
  }
  r.painters["Animations/Slider.png"] = PaintSlider;
  r.painters["Animations/Fullscreen_Indicator.png"] = PaintFullscreenIndicator;
  r.painters["Animations/Credits.png"] = PaintCredits;
  r.painters["Animations/Corvath_Splash.png"] = PaintCorvathSplash;
  r.painters["Animations/Tandrel_Splash.png"] = PaintTandrelSplash;
  r.painters["Animations/Team_Splash.png"] = PaintTeamSplash;
  r.painters["Animations/Tutorial1.png"] = PaintTutorial1;
  r.painters["Animations/Tutorial2.png"] = PaintTutorial2;
}

}  // namespace Content
