/*
 * Puts a TextRenderContext back to its empty state: no effect or texture, identity matrices,
 * zeroed corners, opaque black, visible.
 */
#include "engine/Engine_ScreenObject.h"

namespace Engine {

void TextRenderContext::Reset() {
  effect.Reset();
  texture.Reset();
  worldMatrix.SetIdentity();
  textureMatrix.SetIdentity();
  for (auto& corner : corners) corner = Math::Vector3D();
  for (auto& uv : texCoords) uv = TexCoord{0.0f, 0.0f};
  color = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  // Two triangles that share the diagonal from corner 0 to corner 2.
  static const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) indices[i] = kQuad[i];
  zOrder = 0.0f;
  visible = 1;
  primitiveType = Renderer::kPrimitiveTriangles;
}

}  // namespace Engine
