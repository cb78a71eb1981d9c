// The current vertex colour. The renderer keeps only the colour, not an object of this kind.
#pragma once
#include "math/Math_Color.h"
#include "renderer/Renderer_State.h"

namespace Renderer {

class CurrentColorState : public State {
 public:
  CurrentColorState();
  ~CurrentColorState() override;

  CurrentColorState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kCurrentColor; }

  Math::Color color;
};

}  // namespace Renderer
