// Colour dithering on or off.
#pragma once
#include "renderer/Renderer_State.h"

namespace Renderer {

// One public flag set directly by callers; Clone copies its current value and Reset sets it back
// to true.
class DitheringState : public State {
 public:
  DitheringState();
  ~DitheringState() override;

  DitheringState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kDithering; }

  bool enabled;
};

}  // namespace Renderer
