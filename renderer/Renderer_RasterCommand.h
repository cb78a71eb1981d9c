// Commands queued for the renderer's raster pass: run in queue order at
// Present, after the frame's geometry and before the swap, in a pixel
// space with the origin at the viewport's bottom left.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_Surface.h"

namespace Renderer {

class OGLRenderer;

class RasterCommand : public Core::Object {
 public:
  ~RasterCommand() override;
  virtual void Execute(OGLRenderer& renderer) = 0;
};

// Draws a rectangle of a surface pixel for pixel.
class DrawSurfaceCommand : public RasterCommand {
 public:
  explicit DrawSurfaceCommand(const SurfaceDrawRecord& record);
  ~DrawSurfaceCommand() override;
  void Execute(OGLRenderer& renderer) override;

 private:
  Core::SmartPointer<Surface> surface_;
  int32_t destinationX_;
  int32_t destinationY_;
  int32_t sourceX_;
  int32_t sourceY_;
  int32_t width_;
  int32_t height_;
  bool flipHorizontal_;
  bool flipVertical_;
};

}  // namespace Renderer
