// Surface reflectance for lighting, sent for front and back faces.
#pragma once
#include "math/Math_Color.h"
#include "renderer/Renderer_State.h"

namespace Renderer {

class Material : public State {
 public:
  // The renderer's starting material: grey diffuse, no specular or emission.
  Material();
  Material(const Math::Color& ambient, const Math::Color& diffuse, const Math::Color& specular,
           const Math::Color& emission, float shininess);
  ~Material() override;

  Material* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  // Reset gives a black diffuse colour, not the starting grey.
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kMaterial; }

  Math::Color ambient;
  Math::Color diffuse;
  Math::Color specular;
  Math::Color emission;
  float shininess;
};

}  // namespace Renderer
