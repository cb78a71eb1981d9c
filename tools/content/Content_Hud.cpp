// The play level's HUD: side bar, score, stars, health, time power, the
// ability notice and the pause overlay.
#include "tools/content/Content_Registry.h"
#include "tools/content/Content_Ui.h"

#include <cmath>
#include <string>

namespace Content {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The side bar spans x 266..400 of the window; the HUD pieces lie on it,
// each picture cut so that it stays on the bar (and so in the window) at
// the place and scale the level content gives it.
void PaintSidebar(cairo_t* cr, int, int, double w, double h) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgba(g, 0, Palette::Indigo.r, Palette::Indigo.g, Palette::Indigo.b, 0.92);
  cairo_pattern_add_color_stop_rgba(g, 1, Palette::Night.r, Palette::Night.g, Palette::Night.b, 0.97);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Fine scan lines.
  for (int y = 0; y < h; y += 4) {
    SetColour(cr, Palette::Cyan, 0.035);
    cairo_rectangle(cr, 0, y, w, 1);
    cairo_fill(cr);
  }
  // Down-pointing chevrons in the free middle band: the fall.
  for (int i = 0; i < 4; ++i) {
    const double y = 345 + i * 24;
    cairo_move_to(cr, w / 2 - 22, y);
    cairo_line_to(cr, w / 2, y + 12);
    cairo_line_to(cr, w / 2 + 22, y);
    SetColour(cr, Palette::Cyan, 0.10 + 0.06 * i);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  // Separator above the score block and the glowing inner edge.
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 6, 1.5, [&](cairo_t* c) {
    SetColour(c, Palette::Cyan);
    cairo_rectangle(c, 0, 0, 3, h);
    cairo_fill(c);
    SetColour(c, Palette::Magenta, 0.9);
    cairo_rectangle(c, 14, 452, w - 28, 2);
    cairo_fill(c);
  });
}

// Waits with its centre 40 units above the window's top edge and slides
// down 80: no taller than 80, so that none of it shows while it waits.
void PaintAbilityNotification(cairo_t* cr, int, int, double w, double h) {
  DrawPanel(cr, 4, 4, w - 8, h - 8, Palette::Green, 0.9);
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 5, 1.2, [&](cairo_t* c) {
    DrawHourglass(c, 46, h / 2, h * 0.42, h * 0.72, 0.85, Palette::Green, Palette::Cyan);
  });
  TextStyle title;
  title.size = 24;
  title.align = Align::Left;
  title.glow = 5;
  title.glowColour = Palette::Green;
  title.glowStrength = 1.3;
  title.size = FitSize(cr, "TIME SLOW READY", title, w - 84 - 18);
  DrawText(cr, "TIME SLOW READY", 84, h * 0.37, title);
  TextStyle hint;
  hint.face = Face::Sans;
  hint.size = 16;
  hint.align = Align::Left;
  hint.colour = Mix(Palette::White, Palette::Green, 0.3);
  DrawText(cr, "Hold Space to slow time", 86, h * 0.71, hint);
}

void PaintDigits(cairo_t* cr, int frame, double w, double h, Rgb glow) {
  TextStyle s;
  s.face = Face::SansBold;
  s.size = 40;
  s.glow = 4;
  s.glowColour = glow;
  s.glowStrength = 1.6;
  s.colour = Mix(Palette::White, glow, 0.25);
  DrawText(cr, std::to_string(frame), w / 2, h / 2, s);
}

void PaintStar(cairo_t* cr, double w, double h, Rgb core, Rgb rim) {
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 9, 1.6, [&](cairo_t* c) {
    StarPath(c, w / 2, h / 2 + 4, w * 0.40, w * 0.17, 5, 0);
    cairo_pattern_t* g = cairo_pattern_create_radial(w / 2, h / 2, 2, w / 2, h / 2, w * 0.42);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgb(g, 0.45, core.r, core.g, core.b);
    cairo_pattern_add_color_stop_rgb(g, 1, rim.r, rim.g, rim.b);
    cairo_set_source(c, g);
    cairo_fill_preserve(c);
    cairo_pattern_destroy(g);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(c, 3);
    SetColour(c, Palette::White, 0.9);
    cairo_stroke(c);
  });
}

void PaintHealthSymbol(cairo_t* cr, int, int, double w, double h) {
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 9, 1.5, [&](cairo_t* c) {
    HeartPath(c, w / 2, h / 2 + 2, w * 0.78);
    cairo_pattern_t* g = cairo_pattern_create_radial(w * 0.4, h * 0.38, 2, w / 2, h / 2, w * 0.45);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 0.75, 0.85);
    cairo_pattern_add_color_stop_rgb(g, 0.5, Palette::Magenta.r, Palette::Magenta.g, Palette::Magenta.b);
    cairo_pattern_add_color_stop_rgb(g, 1, Palette::Red.r * 0.7, Palette::Red.g * 0.5, Palette::Red.b * 0.6);
    cairo_set_source(c, g);
    cairo_fill_preserve(c);
    cairo_pattern_destroy(g);
    SetColour(c, Palette::White, 0.9);
    cairo_set_line_width(c, 3);
    cairo_stroke(c);
    // A pulse line across the heart.
    cairo_move_to(c, w * 0.22, h * 0.50);
    cairo_line_to(c, w * 0.40, h * 0.50);
    cairo_line_to(c, w * 0.46, h * 0.36);
    cairo_line_to(c, w * 0.54, h * 0.64);
    cairo_line_to(c, w * 0.60, h * 0.50);
    cairo_line_to(c, w * 0.78, h * 0.50);
    cairo_set_line_width(c, 4);
    SetColour(c, Palette::White);
    cairo_stroke(c);
  });
}

// Five segments, frame k lights k of them; the colour warns as health drops.
void PaintHealthMeter(cairo_t* cr, int frame, int, double w, double h) {
  static const Rgb kLevel[6] = {Palette::Red, Palette::Red, {1.0, 0.50, 0.20}, Palette::Amber, {0.70, 1.0, 0.30},
                                Palette::Green};
  const Rgb lit = kLevel[frame];
  const double margin = 26, gap = 14;
  const double segW = (w - 2 * margin - 4 * gap) / 5, segH = h * 0.52;
  const double y = (h - segH) / 2;
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 7, frame > 0 ? 1.4 : 0.0, [&](cairo_t* c) {
    for (int i = 0; i < 5; ++i) {
      const double x = margin + i * (segW + gap);
      RoundedRect(c, x, y, segW, segH, 10);
      if (i < frame) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + segH);
        cairo_pattern_add_color_stop_rgb(g, 0, Mix(lit, Palette::White, 0.55).r, Mix(lit, Palette::White, 0.55).g,
                                          Mix(lit, Palette::White, 0.55).b);
        cairo_pattern_add_color_stop_rgb(g, 1, lit.r * 0.75, lit.g * 0.75, lit.b * 0.75);
        cairo_set_source(c, g);
        cairo_fill_preserve(c);
        cairo_pattern_destroy(g);
        SetColour(c, Palette::White, 0.9);
      } else {
        SetColour(c, Palette::Night, 0.6);
        cairo_fill_preserve(c);
        SetColour(c, Palette::Dim, 0.8);
      }
      cairo_set_line_width(c, 3);
      cairo_stroke(c);
    }
  });
}

void PaintScoreTitle(cairo_t* cr, int, int, double w, double h) {
  TextStyle s;
  s.size = 30;
  s.glow = 5;
  s.glowColour = Palette::Cyan;
  s.glowStrength = 1.5;
  s.size = FitSize(cr, "SCORE", s, w - 16);
  DrawText(cr, "SCORE", w / 2, h / 2, s);
}

// The bar is scaled about the middle of its picture and turned a quarter
// up about a point 90 units left of it, so the picture's middle lands at
// y 75 of the window and, at full power, its right half reaches up the
// frame from just above the time symbol. Only that half is painted: the
// left half would hang over the symbols and below the frame. A fuller
// power grows the bar upwards from its foot.
constexpr double kPowerBarFoot = 183;  // picture x where the bar begins

void PaintPowerFill(cairo_t* cr, int, int, double fullW, double h) {
  cairo_save(cr);
  cairo_translate(cr, kPowerBarFoot, 0);
  const double w = fullW - kPowerBarFoot;
  RoundedRect(cr, 3, 4, w - 6, h - 8, (h - 8) / 2);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, Palette::Cyan.r, Palette::Cyan.g, Palette::Cyan.b);
  cairo_pattern_add_color_stop_rgb(g, 0.55, Palette::Green.r, Palette::Green.g, Palette::Green.b);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.9, 1.0, 0.6);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Gloss and tick marks every quarter (one hourglass fills half the bar).
  RoundedRect(cr, 10, 7, w - 20, (h - 8) * 0.32, 4);
  SetColour(cr, Palette::White, 0.45);
  cairo_fill(cr);
  for (int i = 1; i < 4; ++i) {
    SetColour(cr, Palette::Night, 0.35);
    cairo_rectangle(cr, w * i / 4.0 - 1, 6, 2, h - 12);
    cairo_fill(cr);
  }
  RoundedRect(cr, 3, 4, w - 6, h - 8, (h - 8) / 2);
  SetColour(cr, Palette::White, 0.85);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void PaintTimeSymbol(cairo_t* cr, int, int, double w, double h) {
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 3, 1.2, [&](cairo_t* c) {
    DrawHourglass(c, w / 2, h / 2, w * 0.86, h * 0.84, 0.6, Palette::Cyan, Palette::Cyan);
  });
}

// A frame around the power bar (left column) and the health meter (right),
// with the time and health symbols below them. The frame spans window
// x 268..398 and y -19..281; in its picture the bars reach from y 9 to
// 221 and the symbols lie below y 224.
void PaintHealthFrame(cairo_t* cr, int, int, double w, double h) {
  Neon(cr, static_cast<int>(w), static_cast<int>(h), 6, 1.4, [&](cairo_t* c) {
    RoundedRect(c, 8, 8, w - 16, h - 16, 16);
    SetColour(c, Palette::Cyan);
    cairo_set_line_width(c, 3);
    cairo_stroke(c);
    // Between the two bars, and above the symbols.
    cairo_move_to(c, 62, 18);
    cairo_line_to(c, 62, 216);
    cairo_move_to(c, 18, 224);
    cairo_line_to(c, w - 18, 224);
    SetColour(c, Palette::Violet, 0.8);
    cairo_set_line_width(c, 2);
    cairo_stroke(c);
    // Corner brackets.
    SetColour(c, Palette::Magenta);
    cairo_set_line_width(c, 4);
    const double L = 22;
    cairo_move_to(c, 4, 4 + L);
    cairo_line_to(c, 4, 4);
    cairo_line_to(c, 4 + L, 4);
    cairo_move_to(c, w - 4 - L, 4);
    cairo_line_to(c, w - 4, 4);
    cairo_line_to(c, w - 4, 4 + L);
    cairo_move_to(c, 4, h - 4 - L);
    cairo_line_to(c, 4, h - 4);
    cairo_line_to(c, 4 + L, h - 4);
    cairo_move_to(c, w - 4 - L, h - 4);
    cairo_line_to(c, w - 4, h - 4);
    cairo_line_to(c, w - 4, h - 4 - L);
    cairo_stroke(c);
  });
}

void PaintBlank(cairo_t* cr, int, int, double w, double h) {
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
}

// The pause panel carries every choice dim; the button sprites light the
// selected one on top. Captions are centred on the buttons' positions.
const Caption kPauseResume{"Resume", 36, Align::Centre, 0, 0};
const Caption kPauseRestart{"Restart", 36, Align::Centre, -1, -77};
const Caption kPauseQuit{"Quit", 36, Align::Centre, 0, -152};

void PaintPauseBG(cairo_t* cr, int, int, double w, double h) {
  DrawPanel(cr, 6, 6, w - 12, h - 12, Palette::Magenta, 0.92);
  for (const Caption* c : {&kPauseResume, &kPauseRestart, &kPauseQuit}) {
    Caption local = *c;
    local.x = c->x + w / 2;
    local.y = h / 2 - c->y;
    DrawDimCaption(cr, local);
  }
  TextStyle hint;
  hint.face = Face::Sans;
  hint.size = 16;
  hint.colour = Palette::Dim;
  const std::string text = "Up/Down or W/S: choose     Space/Return: confirm     Escape: resume";
  hint.size = FitSize(cr, text, hint, w - 60);
  DrawText(cr, text, w / 2, h - 34, hint);
}

void PaintPauseButton(cairo_t* cr, int frame, int frames, double w, double h, const Caption& screen) {
  Caption c = screen;
  c.x = w / 2;
  c.y = h / 2;
  DrawHighlight(cr, w, h, c, frame, frames, Palette::Magenta);
}

// The title of the pause panel with a glow that breathes and a light that
// runs across the letters.
void PaintPauseGlow(cairo_t* cr, int frame, int frames, double w, double h) {
  const double t = static_cast<double>(frame) / frames;
  const double breath = 0.5 - 0.5 * std::cos(2 * kPi * t);
  TextStyle s;
  s.size = 64;
  s.glow = 10 + 8 * breath;
  s.glowColour = Palette::Magenta;
  s.glowStrength = 1.2 + 1.2 * breath;
  DrawText(cr, "PAUSED", w / 2, h / 2, s);
  // Sweep: a bright band clipped to the letters.
  cairo_save(cr);
  UseFace(cr, Face::SansBold, 64);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, "PAUSED", &ext);
  const double left = w / 2 - ext.x_advance / 2;
  cairo_move_to(cr, left, h / 2 + 0.73 * 64 / 2);
  cairo_text_path(cr, "PAUSED");
  cairo_clip(cr);
  const double bandX = left - 60 + (ext.x_advance + 120) * t;
  cairo_pattern_t* g = cairo_pattern_create_linear(bandX - 40, 0, bandX + 40, 0);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.5, Palette::Cyan.r, 1, 1, 0.9);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
  // Underline that grows and shrinks with the breath.
  const double half = 150 + 40 * breath;
  cairo_pattern_t* u = cairo_pattern_create_linear(w / 2 - half, 0, w / 2 + half, 0);
  cairo_pattern_add_color_stop_rgba(u, 0, Palette::Magenta.r, Palette::Magenta.g, Palette::Magenta.b, 0);
  cairo_pattern_add_color_stop_rgba(u, 0.5, 1, 1, 1, 0.9);
  cairo_pattern_add_color_stop_rgba(u, 1, Palette::Magenta.r, Palette::Magenta.g, Palette::Magenta.b, 0);
  cairo_set_source(cr, u);
  cairo_rectangle(cr, w / 2 - half, h / 2 + 44, 2 * half, 3);
  cairo_fill(cr);
  cairo_pattern_destroy(u);
}

}  // namespace

void AddHudMakers(Registry& r) {
  r.painters["Animations/Sidebar.png"] = PaintSidebar;
  r.painters["Animations/AbilityNotification.png"] = PaintAbilityNotification;
  r.painters["Animations/Blue_Digits.png"] = [](cairo_t* cr, int f, int, double w, double h) {
    PaintDigits(cr, f, w, h, Palette::Cyan);
  };
  r.painters["Animations/Yellow_Digits.png"] = [](cairo_t* cr, int f, int, double w, double h) {
    PaintDigits(cr, f, w, h, Palette::Amber);
  };
  r.painters["Animations/StarSprite.png"] = [](cairo_t* cr, int, int, double w, double h) {
    PaintStar(cr, w, h, Palette::Amber, {1.0, 0.5, 0.1});
  };
  r.painters["Animations/HealthSymbol.png"] = PaintHealthSymbol;
  r.painters["Animations/HealthMeter.png"] = PaintHealthMeter;
  r.painters["Animations/ScoreTitle.png"] = PaintScoreTitle;
  r.painters["Animations/PowerFill.png"] = PaintPowerFill;
  r.painters["Animations/TimeSymbol.png"] = PaintTimeSymbol;
  r.painters["Animations/HealthFrame.png"] = PaintHealthFrame;
  r.painters["Animations/blank.png"] = PaintBlank;
  r.painters["Animations/PauseBG.png"] = PaintPauseBG;
  r.painters["Animations/Pause_Glow.png"] = PaintPauseGlow;
  r.painters["Animations/ResumeBtn.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintPauseButton(cr, f, n, w, h, kPauseResume);
  };
  r.painters["Animations/RestartBtn.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintPauseButton(cr, f, n, w, h, kPauseRestart);
  };
  r.painters["Animations/QuitBtn.png"] = [](cairo_t* cr, int f, int n, double w, double h) {
    PaintPauseButton(cr, f, n, w, h, kPauseQuit);
  };
}

}  // namespace Content
