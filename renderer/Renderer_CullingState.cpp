/*
 * Face culling, on and culling back faces by default and after Reset. Apply and Fetch exchange the
 * whole state with a renderer and ignore a null one.
 */
#include "renderer/Renderer_CullingState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

CullingState::CullingState() : face(kCullBack), enabled(true) {}

CullingState::~CullingState() {}

CullingState* CullingState::Clone() {
  return new ("Renderer_CullingState", __LINE__) CullingState(*this);
}

void CullingState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetCulling(*this);
}

void CullingState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetCulling(*this);
}

void CullingState::Reset() {
  face = kCullBack;
  enabled = true;
}

}  // namespace Renderer
