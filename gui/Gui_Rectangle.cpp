/*
 * Implements rectangle overlap, clipping of a textured quad and fixed-length float records.
 * ClipTexturedRectangle builds on IntersectRectangles and moves each texture corner in proportion
 * to how far its screen edge moved.
 */
#include "gui/Gui_Rectangle.h"

#include <algorithm>

#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace GUI {

void NRectangle::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "NRectangle"); }

void TRectangle::ResetTexCoords() {
  // Corners follow the header's order, counterclockwise from bottom-left, covering texture space 0
  // to 1.
  texCoords[0] = Math::Vector2D(0.0f, 0.0f);
  texCoords[1] = Math::Vector2D(1.0f, 0.0f);
  texCoords[2] = Math::Vector2D(1.0f, 1.0f);
  texCoords[3] = Math::Vector2D(0.0f, 1.0f);
}

bool NotEqualNRectangle(const NRectangle& a, const NRectangle& b) {
  return a.left != b.left || a.bottom != b.bottom || a.width != b.width || a.height != b.height;
}

bool IntersectRectangles(NRectangle& out, const NRectangle& a, const NRectangle& b) {
  const float left = std::max(a.left, b.left);
  const float bottom = std::max(a.bottom, b.bottom);
  const float right = std::min(a.GetRight(), b.GetRight());
  const float top = std::min(a.GetTop(), b.GetTop());
  out.left = left;
  out.bottom = bottom;
  out.width = right - left;
  out.height = top - bottom;
  // Example: a (0,0,10,10) and b (5,5,10,10) give (5,5,5,5), which is valid. If b starts at x 10.5
  // instead, the width becomes -0.5 and the result is false.
  return out.IsValid();
}

bool ClipTexturedRectangle(TRectangle& out, const TRectangle& t, const NRectangle& clip) {
  NRectangle o;
  if (!IntersectRectangles(o, t, clip)) return false;
  const Math::Vector2D* c = t.texCoords;
  // The horizontal texture span comes from corners 0 and 1 and the vertical span from corners 0
  // and 3; both spans are applied to all four corners.
  const float du = c[1].x - c[0].x;
  const float dv = c[3].y - c[0].y;
  // The overlap is valid, so t is at least one pixel in each direction.
  const float sl = (o.left - t.left) / t.width;
  const float sb = (o.bottom - t.bottom) / t.height;
  const float sr = (t.GetRight() - o.GetRight()) / t.width;
  const float st = (t.GetTop() - o.GetTop()) / t.height;
  TRectangle r(o);
  // Example: t (0,0,100,50) with the default texture clipped by (25,0,100,50) gives o (25,0,75,50)
  // and sl 0.25, so corner 0 gets u 0.25 while corner 1 keeps u 1.
  r.texCoords[0] = Math::Vector2D(c[0].x + sl * du, c[0].y + sb * dv);
  r.texCoords[1] = Math::Vector2D(c[1].x - sr * du, c[1].y + sb * dv);
  r.texCoords[2] = Math::Vector2D(c[2].x - sr * du, c[2].y - st * dv);
  r.texCoords[3] = Math::Vector2D(c[3].x + sl * du, c[3].y - st * dv);
  out = r;
  return true;
}

void WriteNRectangle(Core::File& file, const NRectangle& r) {
  const float v[4] = {r.left, r.bottom, r.width, r.height};
  file.WriteFloats(v, 4);
}

void ReadNRectangle(Core::File& file, NRectangle& r) {
  float v[4];
  // On a failed read r is left exactly as it was.
  if (!file.ReadFloats(v, 4)) return;
  r.left = v[0];
  r.bottom = v[1];
  r.width = v[2];
  r.height = v[3];
}

void WriteTRectangle(Core::File& file, const TRectangle& r) {
  const float v[12] = {r.left,           r.bottom,         r.width,          r.height,
                       r.texCoords[0].x, r.texCoords[0].y, r.texCoords[1].x, r.texCoords[1].y,
                       r.texCoords[2].x, r.texCoords[2].y, r.texCoords[3].x, r.texCoords[3].y};
  file.WriteFloats(v, 12);
}

void ReadTRectangle(Core::File& file, TRectangle& r) {
  float v[12];
  if (!file.ReadFloats(v, 12)) return;
  r.left = v[0];
  r.bottom = v[1];
  r.width = v[2];
  r.height = v[3];
  // Floats 4 onward are u,v pairs for corners 0 to 3: corner k is at 4+2k and 5+2k.
  for (int k = 0; k < 4; ++k) r.texCoords[k] = Math::Vector2D(v[4 + 2 * k], v[5 + 2 * k]);
}

}  // namespace GUI
