// Face culling and the face culled.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

class CullingState : public State {
 public:
  CullingState();
  ~CullingState() override;

  CullingState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kCulling; }

  // CullFaceToGL maps kCullBack to GL_BACK and every other value to GL_FRONT.
  int32_t face;  // CullFace
  // False turns culling off so both faces draw, as the CullingOff preset sets.
  bool enabled;
};

}  // namespace Renderer
