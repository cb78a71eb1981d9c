// The GUI's rectangles, in window pixels with the origin at the window's
// bottom-left corner and y up (the mouse's convention).
//
// NRectangle is (left, bottom, width, height); TRectangle adds a texture
// corner for each of its four corners (0 bottom-left, 1 bottom-right,
// 2 top-right, 3 top-left). Every textured quad the GUI draws is a
// TRectangle clipped against a plain rectangle before it reaches a render
// context: the texture is cut in the same proportion as the quad, so a
// clipped quad shows the same texels at the same screen places.
//
// Nothing normalises a size: width and height may be zero or negative. A
// rectangle is valid only from 1 × 1 on, so an overlap thinner than a
// pixel counts as empty.
#pragma once
#include <cstdint>

#include "math/Math_Vector2D.h"

struct lua_State;
class LuaScript;

namespace Core {
class File;
}

namespace GUI {

// A control's or a skin image's size.
struct Size {
  Size() = default;
  Size(float width, float height) : Width(width), Height(height) {}
  float Width = 0.0f;
  float Height = 0.0f;
};

class NRectangle {
 public:
  NRectangle() = default;
  NRectangle(float left, float bottom, float width, float height)
      : left(left), bottom(bottom), width(width), height(height) {}
  NRectangle(const NRectangle&) = default;
  NRectangle& operator=(const NRectangle&) = default;
  virtual ~NRectangle() = default;

  virtual LuaScript* GetScript() { return nullptr; }
  // Hands the rectangle itself to the script (it must outlive that use).
  virtual void PushToScript(lua_State* state);

  void SetPosition(const Math::Vector2D& p) {
    left = p.x;
    bottom = p.y;
  }
  Math::Vector2D GetPosition() const { return Math::Vector2D(left, bottom); }

  float GetLeftValue() const { return left; }
  float GetBottomValue() const { return bottom; }
  float GetWidthValue() const { return width; }
  float GetHeightValue() const { return height; }
  void SetLeftValue(float v) { left = v; }
  void SetBottomValue(float v) { bottom = v; }
  void SetWidthValue(float v) { width = v; }
  void SetHeightValue(float v) { height = v; }

  // Rounded to float.
  float GetRight() const { return left + width; }
  float GetTop() const { return bottom + height; }

  // Every edge belongs to the rectangle.
  bool IsInside(float x, float y) const { return left <= x && x <= GetRight() && bottom <= y && y <= GetTop(); }
  // At least 1 × 1.
  bool IsValid() const { return width >= 1.0f && height >= 1.0f; }

  float left = 0.0f;
  float bottom = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class TRectangle : public NRectangle {
 public:
  // The whole texture, upright.
  TRectangle() { ResetTexCoords(); }
  TRectangle(float left, float bottom, float width, float height) : NRectangle(left, bottom, width, height) {
    ResetTexCoords();
  }
  explicit TRectangle(const NRectangle& r) : NRectangle(r.left, r.bottom, r.width, r.height) { ResetTexCoords(); }

  // Index 0 to 3; the caller keeps to that range.
  void SetTexCoord(int32_t index, const Math::Vector2D& uv) { texCoords[index] = uv; }
  const Math::Vector2D& GetTexCoord(int32_t index) const { return texCoords[index]; }
  void ResetTexCoords();

  Math::Vector2D texCoords[4];
};

// True when any of the four fields differ (exact comparison).
bool NotEqualNRectangle(const NRectangle& a, const NRectangle& b);

// out := the overlap of a and b (written in every case, so a disjoint pair
// leaves a zero or negative size); returns whether it is valid.
bool IntersectRectangles(NRectangle& out, const NRectangle& a, const NRectangle& b);

// Clips a textured quad: out := its overlap with `clip`, texture corners cut
// in proportion. False (out untouched) when the overlap is not valid.
bool ClipTexturedRectangle(TRectangle& out, const TRectangle& t, const NRectangle& clip);

// left, bottom, width, height: 4 floats.
void WriteNRectangle(Core::File& file, const NRectangle& r);
// Reads into `r` only when all four arrived.
void ReadNRectangle(Core::File& file, NRectangle& r);
// The four fields, then u and v of corners 0 to 3: 12 floats.
void WriteTRectangle(Core::File& file, const TRectangle& r);
void ReadTRectangle(Core::File& file, TRectangle& r);

}  // namespace GUI
