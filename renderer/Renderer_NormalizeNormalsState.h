// Whether OpenGL rescales normals to unit length.
#pragma once
#include "renderer/Renderer_State.h"

namespace Renderer {

class NormalizeNormalsState : public State {
 public:
  NormalizeNormalsState();
  ~NormalizeNormalsState() override;

  NormalizeNormalsState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  // The kind Pass::AddState compares, so a pass holds at most one of these.
  StateKind GetKind() const override { return StateKind::kNormalizeNormals; }

  // Matters when the world matrix scales, since the modelview sent is view x world.
  bool enabled;
};

}  // namespace Renderer
