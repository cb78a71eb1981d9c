// The OpenGL renderer's drawing half: client arrays, the stored primitive
// type and the draw calls that use it, vertex and index buffer slots,
// rectangles, line stipple and the raster-command queue.
//
// All arrays are client memory handed to OpenGL by pointer, tightly packed;
// nothing is copied, and Draw and DrawRange make exactly one OpenGL draw
// call.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "renderer/Internal_OGLRenderer.h"
#include "renderer/Renderer_EntryPoints.h"

namespace Renderer {

namespace {

// The OpenGL mode of a primitive type; false for "none" and unknown types.
bool PrimitiveMode(int32_t type, GLenum* mode) {
  switch (type) {
    case kPrimitivePoints: *mode = GL_POINTS; return true;
    case kPrimitiveLines: *mode = GL_LINES; return true;
    case kPrimitiveLineStrip: *mode = GL_LINE_STRIP; return true;
    case kPrimitiveTriangles: *mode = GL_TRIANGLES; return true;
    case kPrimitiveTriangleStrip: *mode = GL_TRIANGLE_STRIP; return true;
    case kPrimitiveTriangleFan: *mode = GL_TRIANGLE_FAN; return true;
    default: return false;
  }
}

// Vertices (or indices) that `primitives` primitives of `type` take.
int32_t ElementsFor(int32_t type, int32_t primitives) {
  switch (type) {
    case kPrimitiveLines: return 2 * primitives;
    case kPrimitiveLineStrip: return primitives + 1;
    case kPrimitiveTriangles: return 3 * primitives;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan: return primitives + 2;
    default: return primitives;
  }
}

void EnableClientArray(GLenum array, bool on) {
  if (on) {
    glEnableClientState(array);
  } else {
    glDisableClientState(array);
  }
}

}  // namespace

// ---- Arrays ----

void OGLRenderer::SetVertexArray(const float* vertices) {
  vertexArray_ = vertices;
  EnableClientArray(GL_VERTEX_ARRAY, vertices != nullptr);
  if (vertices) glVertexPointer(3, GL_FLOAT, 0, vertices);
}

void OGLRenderer::SetNormalArray(const float* normals) {
  normalArray_ = normals;
  EnableClientArray(GL_NORMAL_ARRAY, normals != nullptr);
  if (normals) glNormalPointer(GL_FLOAT, 0, normals);
}

void OGLRenderer::SetColorArray(const float* colors) {
  colorArray_ = colors;
  EnableClientArray(GL_COLOR_ARRAY, colors != nullptr);
  if (colors) glColorPointer(4, GL_FLOAT, 0, colors);
}

void OGLRenderer::SetSecondaryColorArray(const float* colors) {
  secondaryColorArray_ = colors;
  // Without the extension's entry point the array is only stored.
  if (!g_entryPoints.glSecondaryColorPointerEXT) return;
  EnableClientArray(GL_SECONDARY_COLOR_ARRAY, colors != nullptr);
  // Tightly packed three-float colours.
  if (colors) g_entryPoints.glSecondaryColorPointerEXT(3, GL_FLOAT, 0, colors);
}

void OGLRenderer::SetTexCoordArray(int32_t unit, const float* coordinates) {
  texCoordArray_ = coordinates;
  if (multitexture_ && unit >= 0 && unit < kTextureSlots) {
    g_entryPoints.glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
  }
  EnableClientArray(GL_TEXTURE_COORD_ARRAY, coordinates != nullptr);
  if (coordinates) glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
}

void OGLRenderer::SetIndexArray32(const uint32_t* indices) {
  indexArray_ = indices;
  indices16_ = false;
}

void OGLRenderer::SetIndexArray16(const uint16_t* indices) {
  indexArray_ = indices;
  indices16_ = true;
}

// ---- Draw calls ----

void OGLRenderer::DrawElements(uint32_t mode, int32_t first, int32_t count) {
  if (indexArray_) {
    size_t indexSize = indices16_ ? 2u : 4u;
    const char* start =
        static_cast<const char*>(indexArray_) + static_cast<size_t>(first) * indexSize;
    glDrawElements(mode, count, indices16_ ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, start);
  } else {
    glDrawArrays(mode, first, count);
  }
}

void OGLRenderer::Draw(int32_t count) {
  drawCount_ = count;
  drawFirst_ = 0;
  GLenum mode;
  if (vertexArray_ && drawCount_ > 0 && PrimitiveMode(primitiveType_, &mode)) {
    DrawElements(mode, 0, drawCount_);
  }
  drawCount_ = 0;
  drawFirst_ = 0;
  drawLast_ = 0;
}

void OGLRenderer::DrawRange(int32_t first, int32_t last) {
  drawFirst_ = first;
  drawLast_ = last;
  drawCount_ = last - first + 1;
  GLenum mode;
  // A negative start would point before the caller's arrays.
  if (vertexArray_ && drawCount_ > 0 && drawFirst_ >= 0 && PrimitiveMode(primitiveType_, &mode)) {
    DrawElements(mode, drawFirst_, drawCount_);
  }
  drawCount_ = 0;
  drawFirst_ = 0;
  drawLast_ = 0;
}

void OGLRenderer::DrawArrays(int32_t type, int32_t firstVertex, int32_t primitiveCount) {
  GLenum mode;
  if (primitiveCount <= 0 || !PrimitiveMode(type, &mode)) return;
  glDrawArrays(mode, firstVertex, ElementsFor(type, primitiveCount));
}

void OGLRenderer::DrawIndexed(int32_t type, int32_t firstIndex, int32_t primitiveCount) {
  GLenum mode;
  if (!indexBuffer_ || firstIndex < 0 || primitiveCount <= 0 || !PrimitiveMode(type, &mode)) {
    return;
  }
  bool wide = indexBuffer_->Is32Bit();
  const char* start = static_cast<const char*>(indexBuffer_->GetData()) +
                      static_cast<size_t>(firstIndex) * (wide ? 4u : 2u);
  glDrawElements(mode, ElementsFor(type, primitiveCount),
                 wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, start);
}

void OGLRenderer::DrawRect(float x1, float y1, float x2, float y2) { glRectf(x1, y1, x2, y2); }

// ---- Buffers ----

void OGLRenderer::SetVertexBuffer(int32_t stream, IVertexBuffer* buffer) {
  if (stream < 0 || stream >= kVertexStreams) return;
  Core::SmartPointer<IVertexBuffer>& slot = vertexBuffers_[stream];
  if (slot) slot->Unbind();
  slot = buffer;
  if (buffer) buffer->Bind();
}

void OGLRenderer::SetIndexBuffer(IIndexBuffer* buffer) {
  if (indexBuffer_) indexBuffer_->Unbind();
  indexBuffer_ = buffer;
  if (buffer) buffer->Bind();
}

// ---- Line stipple ----

void OGLRenderer::SetLineStipple(bool on) {
  lineStipple_ = on;
  if (on) {
    glEnable(GL_LINE_STIPPLE);
  } else {
    glDisable(GL_LINE_STIPPLE);
  }
}

void OGLRenderer::SetLineStipplePattern(uint16_t pattern) {
  lineStipplePattern_ = pattern;
  glLineStipple(lineStippleFactor_, lineStipplePattern_);
}

void OGLRenderer::SetLineStippleFactor(int32_t factor) {
  lineStippleFactor_ = factor;
  glLineStipple(lineStippleFactor_, lineStipplePattern_);
}

// ---- Raster commands ----

void OGLRenderer::DrawSurface(const SurfaceDrawRecord& record) {
  rasterCommands_.emplace_back(new ("Internal_OGLRenderer", __LINE__) DrawSurfaceCommand(record));
}

void OGLRenderer::FlushRasterCommands() {
  if (rasterCommands_.empty()) return;

  // One unit is one pixel, the origin at the viewport's bottom left.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0.0, viewport_.width, 0.0, viewport_.height);

  // Surfaces go over everything drawn before them.
  DepthBufferState saved;
  GetDepthBuffer(saved);
  DepthBufferState off;
  off.compare = kCompareLess;
  off.testEnabled = false;
  off.writeEnabled = false;
  SetDepthBuffer(off);

  for (const auto& command : rasterCommands_) command->Execute(*this);

  SetDepthBuffer(saved);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  rasterCommands_.clear();
}

void OGLRenderer::DrawPixels(Surface* surface, int32_t x, int32_t y, int32_t sourceX,
                             int32_t sourceY, int32_t width, int32_t height, bool flipX,
                             bool flipY) {
  // A negative source corner would read before the surface's pixels.
  if (!surface || sourceX < 0 || sourceY < 0) return;

  // The source rectangle, cut to the surface.
  width = std::min(width, surface->GetWidth() - sourceX);
  height = std::min(height, surface->GetHeight() - sourceY);

  // The destination, cut to the viewport edge by edge.
  int32_t left = std::max(x, 0);
  int32_t bottom = std::max(y, 0);
  int32_t right = std::min(x + width, viewport_.width);
  int32_t top = std::min(y + height, viewport_.height);
  if (right <= left || top <= bottom) return;

  int32_t drawnWidth = right - left;
  int32_t drawnHeight = top - bottom;
  // Columns and rows cut away left of and below the viewport come out of
  // the source too.
  if (bottom == 0) sourceY += bottom - y;
  if (left == 0) sourceX += left - x;

  // A scaled picture (full screen on a screen of another size) scales the
  // pixels drawn into it too.
  GLfloat zoomX = (flipX ? -1.0f : 1.0f) * PictureScale();
  GLfloat zoomY = (flipY ? -1.0f : 1.0f) * PictureScale();
  GLint rasterX = flipX ? right : left;
  GLint rasterY = flipY ? top : bottom;

  GLint alignment, rowLength, skipPixels, skipRows;
  GLfloat savedZoomX, savedZoomY;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
  glGetFloatv(GL_ZOOM_X, &savedZoomX);
  glGetFloatv(GL_ZOOM_Y, &savedZoomY);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->GetWidth());
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, sourceX);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, sourceY);
  glPixelZoom(zoomX, zoomY);
  glRasterPos2i(rasterX, rasterY);
  glDrawPixels(drawnWidth, drawnHeight, GL_RGBA, GL_UNSIGNED_BYTE, surface->GetPixels());

  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
  glPixelZoom(savedZoomX, savedZoomY);
  glRasterPos2i(0, 0);
}

}  // namespace Renderer
