/*
 * Saves a colour as four floats, R to A, and loads it back, keeping the old colour if reading
 * fails.
 */
#include "math/Math_Color.h"

#include "core/Core_File.h"

namespace Math {

void WriteColor(Core::File& file, const Color& c) {
  const float f[4] = {c.R, c.G, c.B, c.A};
  file.WriteFloats(f, 4);
}

void ReadColor(Core::File& file, Color& c) {
  float f[4];
  if (file.ReadFloats(f, 4)) c = Color(f[0], f[1], f[2], f[3]);
}

}  // namespace Math
