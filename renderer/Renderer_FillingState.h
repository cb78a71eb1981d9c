// How polygons are rasterised: points, outlines or filled.
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

class FillingState : public State {
 public:
  FillingState();
  ~FillingState() override;

  FillingState* Clone() override;
  void Apply(IRenderer* renderer) override;
  void Fetch(IRenderer* renderer) override;
  void Reset() override;
  StateKind GetKind() const override { return StateKind::kFilling; }

  int32_t mode;  // FillMode
};

}  // namespace Renderer
