/*
 * Gives each light kind its defaults and flattens any light into the one LightRecord the renderer
 * uploads to a slot. MakeLightRecord starts from the default record, fills the fields of the
 * light's kind, then copies the shared colours and enabled flag.
 */
#include "renderer/Renderer_Light.h"

namespace Renderer {

namespace {
// One default record supplies the starting colours and direction, so new lights and empty slots
// begin alike.
const LightRecord kDefaultRecord;
}

Light::Light()
    : ambient(kDefaultRecord.ambient),
      diffuse(kDefaultRecord.diffuse),
      specular(kDefaultRecord.specular),
      enabled(false) {}
Light::~Light() {}
Light* Light::Clone() { return new ("Renderer_Light", __LINE__) Light(*this); }

DirectionalLight::DirectionalLight() : direction(kDefaultRecord.direction) {}
DirectionalLight::~DirectionalLight() {}
DirectionalLight* DirectionalLight::Clone() {
  return new ("Renderer_Light", __LINE__) DirectionalLight(*this);
}

PointLight::PointLight()
    : constantAttenuation(1.0f), linearAttenuation(0.0f), quadraticAttenuation(0.0f) {}
PointLight::~PointLight() {}
PointLight* PointLight::Clone() { return new ("Renderer_Light", __LINE__) PointLight(*this); }

// A cutoff of 180 degrees is OpenGL's value for no cone, so a default spot light shines in every
// direction.
SpotLight::SpotLight()
    : direction(kDefaultRecord.direction),
      exponent(0.0f),
      cutoff(180.0f),
      constantAttenuation(1.0f),
      linearAttenuation(0.0f),
      quadraticAttenuation(0.0f) {}
SpotLight::~SpotLight() {}
SpotLight* SpotLight::Clone() { return new ("Renderer_Light", __LINE__) SpotLight(*this); }

bool MakeLightRecord(const Light* light, LightRecord& record) {
  // Resetting first means a null light and an unknown kind both leave the disabled directional
  // default in `record`.
  record = LightRecord();
  if (!light) return true;
  // The first matching cast wins, so a subclass of DirectionalLight uploads as directional;
  // position and attenuation then stay at their defaults.
  if (auto* d = dynamic_cast<const DirectionalLight*>(light)) {
    record.kind = kLightDirectional;
    record.direction = d->direction;
  } else if (auto* p = dynamic_cast<const PointLight*>(light)) {
    record.kind = kLightPoint;
    record.position = p->position;
    record.constantAttenuation = p->constantAttenuation;
    record.linearAttenuation = p->linearAttenuation;
    record.quadraticAttenuation = p->quadraticAttenuation;
  } else if (auto* s = dynamic_cast<const SpotLight*>(light)) {
    record.kind = kLightSpot;
    record.position = s->position;
    record.direction = s->direction;
    record.exponent = s->exponent;
    record.cutoff = s->cutoff;
    record.constantAttenuation = s->constantAttenuation;
    record.linearAttenuation = s->linearAttenuation;
    record.quadraticAttenuation = s->quadraticAttenuation;
  } else {
    return false;
  }
  record.ambient = light->ambient;
  record.diffuse = light->diffuse;
  record.specular = light->specular;
  record.enabled = light->enabled;
  return true;
}

}  // namespace Renderer
