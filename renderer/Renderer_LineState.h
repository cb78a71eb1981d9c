// Line width in pixels.
#pragma once
#include "renderer/Renderer_State.h"

namespace Renderer {

class LineState : public State {
 public:
  LineState();
  ~LineState() override;

  LineState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  // The kind Pass::AddState compares, so adding a second line state to a pass replaces the first.
  StateKind GetKind() const override { return StateKind::kLine; }

  float width;
};

}  // namespace Renderer
