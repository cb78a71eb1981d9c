// Stencil test, its compare function and the three stencil operations.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

class StencilBufferState : public State {
 public:
  StencilBufferState();
  ~StencilBufferState() override;

  StencilBufferState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kStencilBuffer; }

  int32_t compare;             // CompareFunction
  int32_t failOperation;       // StencilOperation
  int32_t depthFailOperation;  // StencilOperation
  int32_t passOperation;       // StencilOperation
  int32_t reference;
  uint32_t compareMask;
  uint32_t writeMask;
  bool enabled;
};

}  // namespace Renderer
