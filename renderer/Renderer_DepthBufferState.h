// Depth test, depth writes and the depth compare function.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

class DepthBufferState : public State {
 public:
  DepthBufferState();
  ~DepthBufferState() override;

  DepthBufferState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kDepthBuffer; }

  int32_t compare;  // CompareFunction
  bool testEnabled;
  bool writeEnabled;
};

}  // namespace Renderer
