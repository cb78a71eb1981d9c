// Alpha test against a reference value.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

// Fields are public and set directly by callers; Apply sends them to the renderer and Fetch
// overwrites them from it.
class AlphaTestingState : public State {
 public:
  AlphaTestingState();
  ~AlphaTestingState() override;

  AlphaTestingState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kAlphaTesting; }

  // CompareFunctionToGL maps values outside its table to GL_NEVER.
  int32_t compare;  // CompareFunction
  float reference;
  bool enabled;
};

}  // namespace Renderer
