/*
 * Per-channel write mask, with all four channels writable by default and after Reset. Apply hands
 * the mask to the renderer and Fetch fills it from the renderer, both doing nothing for a null
 * renderer.
 */
#include "renderer/Renderer_ColorMaskState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

ColorMaskState::ColorMaskState() : red(true), green(true), blue(true), alpha(true) {}

ColorMaskState::~ColorMaskState() {}

ColorMaskState* ColorMaskState::Clone() {
  return new ("Renderer_ColorMaskState", __LINE__) ColorMaskState(*this);
}

void ColorMaskState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetColorMask(*this);
}

void ColorMaskState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetColorMask(*this);
}

void ColorMaskState::Reset() {
  red = true;
  green = true;
  blue = true;
  alpha = true;
}

}  // namespace Renderer
