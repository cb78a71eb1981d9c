// Screen-space overlays the render queue draws after the world: the
// abstract screen object (what the queue asks of an overlay) and the
// textured quad used for images and viewport backgrounds. Fonts
// (Engine_BitmapFont.h), text and the GUI's string quads build on these.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "engine/Engine_Mesh.h"
#include "math/Math_Color.h"
#include "math/Math_Matrix4x4.h"
#include "math/Math_Vector3D.h"
#include "renderer/Renderer_Effect.h"
#include "renderer/Renderer_ITexture.h"

namespace Engine {

class ScreenObject : public Core::Object {
 public:
  ~ScreenObject() override = default;

  virtual bool IsString() const = 0;
  virtual Core::SmartPointer<Renderer::Effect> GetEffect() const = 0;
  virtual Core::SmartPointer<Renderer::ITexture> GetTexture() const = 0;
  virtual Math::Matrix4x4 GetWorldMatrix() const = 0;
  virtual Math::Matrix4x4 GetTextureMatrix() const = 0;
  // Four corners and their texture coordinates.
  virtual const Math::Vector3D* GetCorners() const = 0;
  virtual const TexCoord* GetTexCoords() const = 0;
  virtual Math::Color GetColor() const = 0;
  virtual const uint16_t* GetIndices() const = 0;
  virtual int32_t GetIndexCount() const = 0;
  virtual float GetZOrder() const = 0;
  virtual void Reset() = 0;
  virtual bool IsVisible() const = 0;
  virtual bool HasEffect() const = 0;
  virtual void PreDraw() = 0;
  virtual int32_t GetPrimitiveType() const = 0;
};

// A textured quad: two triangles over four corners. Its owner writes the
// fields directly.
class TextRenderContext : public ScreenObject {
 public:
  TextRenderContext() { Reset(); }
  TextRenderContext(const TextRenderContext& other) = default;
  TextRenderContext& operator=(const TextRenderContext& other) = default;
  ~TextRenderContext() override = default;

  const char* GetClassName() const override { return "Engine::TextRenderContext"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  bool IsString() const override { return false; }
  Core::SmartPointer<Renderer::Effect> GetEffect() const override { return effect; }
  Core::SmartPointer<Renderer::ITexture> GetTexture() const override { return texture; }
  Math::Matrix4x4 GetWorldMatrix() const override { return worldMatrix; }
  Math::Matrix4x4 GetTextureMatrix() const override { return textureMatrix; }
  const Math::Vector3D* GetCorners() const override { return corners; }
  const TexCoord* GetTexCoords() const override { return texCoords; }
  Math::Color GetColor() const override { return color; }
  const uint16_t* GetIndices() const override { return indices; }
  int32_t GetIndexCount() const override { return 6; }
  float GetZOrder() const override { return zOrder; }
  // Every field back to its default; effect and texture released.
  void Reset() override;
  bool IsVisible() const override { return visible != 0; }
  bool HasEffect() const override { return effect.Get() != nullptr; }
  void PreDraw() override {}
  int32_t GetPrimitiveType() const override { return primitiveType; }

  Core::SmartPointer<Renderer::Effect> effect;
  Core::SmartPointer<Renderer::ITexture> texture;
  Math::Matrix4x4 worldMatrix;
  Math::Matrix4x4 textureMatrix;
  Math::Vector3D corners[4];
  TexCoord texCoords[4];
  Math::Color color;
  uint16_t indices[6];
  float zOrder;
  uint8_t visible;
  int32_t primitiveType;
};

}  // namespace Engine
