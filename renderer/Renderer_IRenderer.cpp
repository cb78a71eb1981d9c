/*
 * Builds a settings record from the current display mode and defines the interfaces' out-of-line
 * destructors.
 */
#include "renderer/Renderer_IRenderer.h"

#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_Buffers.h"
#include "renderer/Renderer_ITexture.h"

namespace Renderer {

RendererSettings::RendererSettings(int32_t width_, int32_t height_)
    : width(width_), height(height_) {
  // Only refresh rate and colour depth come from the current mode; samples, depth and stencil bits
  // keep their defaults.
  DisplayModeRecord current = DisplayModes::GetCurrentDisplayMode();
  refreshRate = current.refreshRate;
  colorBits = current.colorBits;
}

// The interfaces' destructors live here, beside the renderer's own.
IRenderer::~IRenderer() {}
ITexture::~ITexture() {}
IVertexBuffer::~IVertexBuffer() {}
IIndexBuffer::~IIndexBuffer() {}

}  // namespace Renderer
