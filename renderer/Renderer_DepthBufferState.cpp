/*
 * Depth settings that default to a less-than test with both testing and writes on. Apply and Fetch
 * exchange the whole object with a renderer unless it is null, and Reset restores the constructor
 * values.
 */
#include "renderer/Renderer_DepthBufferState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

DepthBufferState::DepthBufferState()
    : compare(kCompareLess), testEnabled(true), writeEnabled(true) {}

DepthBufferState::~DepthBufferState() {}

DepthBufferState* DepthBufferState::Clone() {
  return new ("Renderer_DepthBufferState", __LINE__) DepthBufferState(*this);
}

void DepthBufferState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetDepthBuffer(*this);
}

void DepthBufferState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetDepthBuffer(*this);
}

void DepthBufferState::Reset() {
  compare = kCompareLess;
  testEnabled = true;
  writeEnabled = true;
}

}  // namespace Renderer
