// Depth offset of filled polygons (glPolygonOffset).
#pragma once
#include "renderer/Renderer_State.h"

namespace Renderer {

class TriangleOffsetState : public State {
 public:
  TriangleOffsetState();
  ~TriangleOffsetState() override;

  TriangleOffsetState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  // Technique sorts and removes duplicates from its restore set by this kind.
  StateKind GetKind() const override { return StateKind::kTriangleOffset; }

  // Zero, zero and off after construction or Reset.
  float factor;
  float units;
  bool enabled;
};

}  // namespace Renderer
