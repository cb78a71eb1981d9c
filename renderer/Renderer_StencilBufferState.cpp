/*
 * Stencil test state: the constructor and Reset set the same values, Clone copies the object, and
 * Apply and Fetch hand it whole to the renderer's stencil setter or getter, doing nothing for a
 * null renderer.
 */
#include "renderer/Renderer_StencilBufferState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

// Defaults pass every fragment and change nothing: compare always, all three operations keep,
// every mask bit set, test off.
StencilBufferState::StencilBufferState()
    : compare(kCompareAlways),
      failOperation(kStencilKeep),
      depthFailOperation(kStencilKeep),
      passOperation(kStencilKeep),
      reference(0),
      compareMask(0xFFFFFFFFu),
      writeMask(0xFFFFFFFFu),
      enabled(false) {}

StencilBufferState::~StencilBufferState() {}

StencilBufferState* StencilBufferState::Clone() {
  return new ("Renderer_StencilBufferState", __LINE__) StencilBufferState(*this);
}

void StencilBufferState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetStencilBuffer(*this);
}

void StencilBufferState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetStencilBuffer(*this);
}

void StencilBufferState::Reset() {
  compare = kCompareAlways;
  failOperation = kStencilKeep;
  depthFailOperation = kStencilKeep;
  passOperation = kStencilKeep;
  reference = 0;
  compareMask = 0xFFFFFFFFu;
  writeMask = 0xFFFFFFFFu;
  enabled = false;
}

}  // namespace Renderer
