/*
 * Line width state, defaulting to one pixel; Apply and Fetch pass it to the renderer's line setter
 * or getter, skipping a null renderer.
 */
#include "renderer/Renderer_LineState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

LineState::LineState() : width(1.0f) {}

LineState::~LineState() {}

LineState* LineState::Clone() { return new ("Renderer_LineState", __LINE__) LineState(*this); }

void LineState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetLine(*this);
}

void LineState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetLine(*this);
}

void LineState::Reset() { width = 1.0f; }

}  // namespace Renderer
