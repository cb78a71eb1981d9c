/*
 * Turns a queued surface draw into a command holding the surface and its rectangle, which Execute
 * passes unchanged to the OpenGL renderer's pixel draw.
 */
#include "renderer/Renderer_RasterCommand.h"

#include "renderer/Internal_OGLRenderer.h"

namespace Renderer {

RasterCommand::~RasterCommand() {}

// Copying the record's smart pointer gives the command its own reference to the surface until
// Present runs the queue.
DrawSurfaceCommand::DrawSurfaceCommand(const SurfaceDrawRecord& record)
    : surface_(record.surface),
      destinationX_(record.destinationX),
      destinationY_(record.destinationY),
      sourceX_(record.sourceX),
      sourceY_(record.sourceY),
      width_(record.width),
      height_(record.height),
      flipHorizontal_(record.flipHorizontal),
      flipVertical_(record.flipVertical) {}

DrawSurfaceCommand::~DrawSurfaceCommand() {}

void DrawSurfaceCommand::Execute(OGLRenderer& renderer) {
  renderer.DrawPixels(surface_.Get(), destinationX_, destinationY_, sourceX_, sourceY_, width_,
                      height_, flipHorizontal_, flipVertical_);
}

}  // namespace Renderer
