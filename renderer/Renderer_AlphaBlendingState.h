// Blending and its source and destination factors.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

class AlphaBlendingState : public State {
 public:
  AlphaBlendingState();
  ~AlphaBlendingState() override;

  AlphaBlendingState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kAlphaBlending; }

  int32_t source;       // BlendFactor
  int32_t destination;  // BlendFactor
  bool enabled;
};

}  // namespace Renderer
