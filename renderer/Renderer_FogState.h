// Fog: its equation, colour, range and density.
#pragma once
#include <cstdint>

#include "math/Math_Color.h"
#include "renderer/Renderer_State.h"

namespace Renderer {

class FogState : public State {
 public:
  FogState();
  ~FogState() override;

  FogState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kFog; }

  int32_t mode;       // FogMode
  Math::Color color;  // kept by Reset
  float start;
  float end;
  float density;
  bool enabled;
};

}  // namespace Renderer
