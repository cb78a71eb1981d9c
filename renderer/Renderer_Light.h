// Lights the renderer can upload to its eight OpenGL light slots, and the
// flat record it turns each into before sending it.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "math/Math_Color.h"
#include "math/Math_Vector3D.h"

namespace Renderer {

class Light : public Core::Object {
 public:
  Light();
  ~Light() override;
  Light* Clone() override;

  Math::Color ambient;
  Math::Color diffuse;
  Math::Color specular;
  bool enabled;
};

// Light from infinitely far away along `direction`.
class DirectionalLight : public Light {
 public:
  DirectionalLight();
  ~DirectionalLight() override;
  DirectionalLight* Clone() override;

  Math::Vector3D direction;
};

class PointLight : public Light {
 public:
  PointLight();
  ~PointLight() override;
  PointLight* Clone() override;

  Math::Vector3D position;
  float constantAttenuation;
  float linearAttenuation;
  float quadraticAttenuation;
};

// A cone of light: `cutoff` is the half angle in degrees.
class SpotLight : public Light {
 public:
  SpotLight();
  ~SpotLight() override;
  SpotLight* Clone() override;

  Math::Vector3D position;
  Math::Vector3D direction;
  float exponent;
  float cutoff;
  float constantAttenuation;
  float linearAttenuation;
  float quadraticAttenuation;
};

enum LightKind : int32_t { kLightPoint = 0, kLightSpot = 1, kLightDirectional = 2 };

// What one light slot receives. The default is the disabled directional
// light that an empty slot uploads.
struct LightRecord {
  int32_t kind = kLightDirectional;
  Math::Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  Math::Color diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  Math::Color specular{1.0f, 1.0f, 1.0f, 1.0f};
  Math::Vector3D position{0.0f, 0.0f, 0.0f};
  Math::Vector3D direction{0.0f, 0.0f, -1.0f};
  float exponent = 0.0f;
  float cutoff = 180.0f;
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;
  bool enabled = false;
};

// The record for a light; false for a light of none of the three kinds.
// A null light gives the default record.
bool MakeLightRecord(const Light* light, LightRecord& record);

}  // namespace Renderer
