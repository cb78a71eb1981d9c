/*
 * Material state with two constructors and renderer forwarding; Apply and Fetch send or read the
 * whole object through the renderer's material calls and are no-ops on a null renderer.
 */
#include "renderer/Renderer_MaterialState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

Material::Material()
    : ambient(Math::Color(0.2f, 0.2f, 0.2f, 1.0f)),
      diffuse(Math::Color(0.8f, 0.8f, 0.8f, 1.0f)),
      specular(Math::Color(0.0f, 0.0f, 0.0f, 1.0f)),
      emission(Math::Color(0.0f, 0.0f, 0.0f, 1.0f)),
      shininess(0.0f) {}

Material::Material(const Math::Color& ambient_, const Math::Color& diffuse_,
                   const Math::Color& specular_, const Math::Color& emission_, float shininess_)
    : ambient(ambient_),
      diffuse(diffuse_),
      specular(specular_),
      emission(emission_),
      shininess(shininess_) {}

Material::~Material() {}

Material* Material::Clone() { return new ("Renderer_MaterialState", __LINE__) Material(*this); }

void Material::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetMaterial(*this);
}

void Material::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetMaterial(*this);
}

// With diffuse, specular and emission all black, a reset material under lighting reflects only
// ambient light, at 0.2 of its strength.
void Material::Reset() {
  ambient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);
  diffuse = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  specular = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  emission = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  shininess = 0.0f;
}

}  // namespace Renderer
