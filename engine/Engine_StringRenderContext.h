// Engine::StringRenderContext: the screen object that carries one laid-out
// string for the overlay pass: triangles in window pixels (four vertices,
// four texture corners and six 16-bit indices per glyph), one colour, an
// effect, a texture (the font's glyph sheet) and a depth. Where
// TextRenderContext is one fixed quad, this one grows with its text; its
// owner refills it only when the text or its look changes and queues it
// every frame.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/Engine_ScreenObject.h"

namespace Engine {

class StringRenderContext : public ScreenObject {
 public:
  StringRenderContext();
  ~StringRenderContext() override;

  const char* GetClassName() const override { return "Engine::StringRenderContext"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  bool IsString() const override { return true; }
  Core::SmartPointer<Renderer::Effect> GetEffect() const override { return effect_; }
  Core::SmartPointer<Renderer::ITexture> GetTexture() const override { return texture_; }
  Math::Matrix4x4 GetWorldMatrix() const override { return worldMatrix_; }
  Math::Matrix4x4 GetTextureMatrix() const override { return textureMatrix_; }
  // Null when empty.
  const Math::Vector3D* GetCorners() const override { return vertices_.empty() ? nullptr : vertices_.data(); }
  const TexCoord* GetTexCoords() const override { return texCoords_.empty() ? nullptr : texCoords_.data(); }
  Math::Color GetColor() const override { return color_; }
  const uint16_t* GetIndices() const override { return indices_.empty() ? nullptr : indices_.data(); }
  int32_t GetIndexCount() const override { return static_cast<int32_t>(indices_.size()); }
  float GetZOrder() const override { return depth_; }
  // Lists emptied, effect and texture released, depth 0, identity
  // matrices, colour (0, 0, 0, 1), visible.
  void Reset() override;
  bool IsVisible() const override { return visible_; }
  // Ready to draw: both an effect and a texture.
  bool HasEffect() const override { return effect_ && texture_; }
  void PreDraw() override {}
  int32_t GetPrimitiveType() const override { return Renderer::kPrimitiveTriangles; }

  // ---- Filling (GUI::Graphics::DrawText) ----
  // Empties the three lists (their capacity stays).
  void Clear();
  // Room for `glyphs` glyphs in every list.
  void Reserve(size_t glyphs);
  void AddVertex(const Math::Vector3D& v) { vertices_.push_back(v); }
  void AddTexCoord(const TexCoord& uv) { texCoords_.push_back(uv); }
  void AddIndex(uint16_t index) { indices_.push_back(index); }
  void SetColor(const Math::Color& color) { color_ = color; }
  void SetDepth(float depth) { depth_ = depth; }
  void SetVisible(bool visible) { visible_ = visible; }
  void SetEffect(Renderer::Effect* effect) { effect_ = effect; }
  void SetTexture(Renderer::ITexture* texture) { texture_ = texture; }

  int32_t GetVertexCount() const { return static_cast<int32_t>(vertices_.size()); }
  int32_t GetTexCoordCount() const { return static_cast<int32_t>(texCoords_.size()); }
  const std::vector<Math::Vector3D>& GetVertices() const { return vertices_; }
  const std::vector<TexCoord>& GetTexCoordList() const { return texCoords_; }

 private:
  Core::SmartPointer<Renderer::Effect> effect_;
  Core::SmartPointer<Renderer::ITexture> texture_;
  Math::Matrix4x4 worldMatrix_;
  Math::Matrix4x4 textureMatrix_;
  std::vector<Math::Vector3D> vertices_;
  std::vector<TexCoord> texCoords_;
  Math::Color color_{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<uint16_t> indices_;
  float depth_ = 0.0f;
  bool visible_ = true;
};

}  // namespace Engine
