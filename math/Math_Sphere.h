// Bounding sphere held by the scene graph's meshes.
#pragma once

#include "math/Math_Vector3D.h"

namespace Math {

class Sphere {
 public:
  Sphere() : radius(1.0f) {}
  Sphere(const Vector3D& centre_, float radius_) : centre(centre_), radius(radius_) {}

  Vector3D centre;
  float radius;
};

}  // namespace Math
