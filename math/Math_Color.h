// RGBA colour, 0 to 1 per channel.
#pragma once

namespace Core {
class File;
}

namespace Math {

class Color {
 public:
  // Opaque black, the engine's "no colour given" (viewports, scripts).
  Color() : R(0.0f), G(0.0f), B(0.0f), A(1.0f) {}
  Color(float r, float g, float b, float a = 1.0f) : R(r), G(g), B(b), A(a) {}

  bool operator==(const Color& o) const { return R == o.R && G == o.G && B == o.B && A == o.A; }
  bool operator!=(const Color& o) const { return !(*this == o); }

  float R;
  float G;
  float B;
  float A;
};

// R, G, B, A, 4 bytes each.
void WriteColor(Core::File& file, const Color& c);
void ReadColor(Core::File& file, Color& c);

}  // namespace Math
