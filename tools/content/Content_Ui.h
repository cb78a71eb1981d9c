// Menu captions shared by the screens: a background shows every entry dim,
// and a highlight sprite laid exactly over one entry shows it lit. Both draw
// the caption with the same face, size and anchor so the two line up.
#pragma once

#include "tools/content/Content_Canvas.h"

#include <string>

namespace Content {

struct Caption {
  std::string text;
  double size;
  Align align;
  double x, y;  // anchor within the picture (text vertically centred on y)
};

// Unselected entry, as printed on a background.
void DrawDimCaption(cairo_t* cr, const Caption& c);

// Selected entry: a lit bar behind the caption and the caption glowing. The
// two frames of a highlight strip pulse (frame 1 brighter).
void DrawHighlight(cairo_t* cr, double w, double h, const Caption& c, int frame, int frames, Rgb accent);

// A caption anchored in screen space (layer coordinates: origin at the
// window centre, y up) moved into a sprite centred at (sx, sy) of size w x h.
Caption InSprite(const Caption& screen, double sx, double sy, double w, double h);

// A small key cap with a label, as used on the help pages.
void DrawKeyCap(cairo_t* cr, double x, double y, double w, double h, const std::string& label);

// A dark glass panel with a neon rim.
void DrawPanel(cairo_t* cr, double x, double y, double w, double h, Rgb rim, double alpha = 0.88);

}  // namespace Content
