// Four floats: a homogeneous vector, or any four-float renderer value.
#pragma once

namespace Math {

class Vector4D {
 public:
  Vector4D() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
  Vector4D(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  float x;
  float y;
  float z;
  float w;
};

}  // namespace Math
