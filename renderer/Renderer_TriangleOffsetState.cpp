/*
 * Polygon-offset state: the constructor and Reset both give zero factor, zero units and off. Clone
 * copies, and Apply and Fetch hand the fields to the renderer, skipping a null one.
 */
#include "renderer/Renderer_TriangleOffsetState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

TriangleOffsetState::TriangleOffsetState() : factor(0.0f), units(0.0f), enabled(false) {}

TriangleOffsetState::~TriangleOffsetState() {}

TriangleOffsetState* TriangleOffsetState::Clone() {
  return new ("Renderer_TriangleOffsetState", __LINE__) TriangleOffsetState(*this);
}

void TriangleOffsetState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetTriangleOffset(*this);
}

void TriangleOffsetState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetTriangleOffset(*this);
}

void TriangleOffsetState::Reset() {
  factor = 0.0f;
  units = 0.0f;
  enabled = false;
}

}  // namespace Renderer
