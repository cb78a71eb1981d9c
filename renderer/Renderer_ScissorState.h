// Scissor test and its rectangle in window pixels.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

class ScissorState : public State {
 public:
  ScissorState();
  ~ScissorState() override;

  ScissorState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kScissor; }

  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  bool enabled;
};

}  // namespace Renderer
