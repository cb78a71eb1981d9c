// Lighting on or off, the global ambient light and the local-viewer model.
#pragma once
#include "math/Math_Color.h"
#include "renderer/Renderer_State.h"

namespace Renderer {

class LightingState : public State {
 public:
  LightingState();
  ~LightingState() override;

  LightingState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kLighting; }

  Math::Color globalAmbient;
  bool localViewer;
  bool enabled;
};

}  // namespace Renderer
