// Point size in pixels.
#pragma once
#include "renderer/Renderer_State.h"

namespace Renderer {

class PointState : public State {
 public:
  PointState();
  ~PointState() override;

  PointState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  // The kind Pass::AddState compares, so adding a second point state to a pass replaces the first.
  StateKind GetKind() const override { return StateKind::kPoint; }

  float size;
};

}  // namespace Renderer
