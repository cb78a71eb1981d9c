/*
 * Point size state, one pixel by default; Apply and Fetch hand it to the renderer's point setter
 * or getter and do nothing without a renderer.
 */
#include "renderer/Renderer_PointState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

PointState::PointState() : size(1.0f) {}

PointState::~PointState() {}

PointState* PointState::Clone() { return new ("Renderer_PointState", __LINE__) PointState(*this); }

void PointState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetPoint(*this);
}

void PointState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetPoint(*this);
}

void PointState::Reset() { size = 1.0f; }

}  // namespace Renderer
