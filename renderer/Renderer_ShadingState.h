// Smooth or flat shading.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

// One render state of the shading kind: a single model value, smooth (1) by default and flat for
// any other value, reaching OpenGL only through the renderer.
class ShadingState : public State {
 public:
  ShadingState();
  ~ShadingState() override;

  ShadingState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kShading; }

  int32_t model;  // ShadingModel
};

}  // namespace Renderer
