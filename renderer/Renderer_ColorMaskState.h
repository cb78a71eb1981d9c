// Which colour channels drawing writes.
#pragma once
#include "renderer/Renderer_State.h"

namespace Renderer {

// Four independent flags, one per channel; a channel whose flag is false keeps its framebuffer
// value when drawing.
class ColorMaskState : public State {
 public:
  ColorMaskState();
  ~ColorMaskState() override;

  ColorMaskState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kColorMask; }

  bool red;
  bool green;
  bool blue;
  bool alpha;
};

}  // namespace Renderer
