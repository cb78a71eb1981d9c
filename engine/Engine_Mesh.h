// The engine's geometry container: vertex positions, normals, colours,
// texture coordinates and 32-bit indices, split into primitive groups, and
// the operations that hand the arrays to the renderer, draw one group and
// take the arrays away again. Only the render queue draws meshes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Core_Object.h"
#include "math/Math_BoundingBox.h"
#include "math/Math_Color.h"
#include "math/Math_Sphere.h"
#include "math/Math_Vector3D.h"
#include "renderer/Renderer_Buffers.h"
#include "renderer/Renderer_IRenderer.h"

namespace Engine {

// Elements first..last (inclusive) of the index list, drawn as one unit.
struct PrimitiveGroup {
  int32_t first = 0;
  int32_t last = -1;
  int32_t third = -1;       // stored and copied; nothing reads it
  uint8_t transparent = 0;  // sends items of this group to the transparent list
};

struct TexCoord {
  float u;
  float v;
};

class Mesh : public Core::Object {
 public:
  Mesh();
  // Every list copied; attached objects cloned; buffers shared.
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh&) = delete;
  ~Mesh() override;

  Mesh* Clone() override;

  void AddPrimitiveGroup(const PrimitiveGroup& group) { groups_.push_back(group); }
  void AddVertex(const Math::Vector3D& v) { positions_.push_back(v); }
  void AddColor(const Math::Color& c) { colors_.push_back(c); }
  void AddTexCoord(float u, float v) { texCoords_.push_back(TexCoord{u, v}); }
  void AddIndex(int32_t index) { indices_.push_back(static_cast<uint32_t>(index)); }
  void ReserveVertices(int32_t count) { positions_.reserve(count > 0 ? static_cast<size_t>(count) : 0u); }
  void ReserveColors(int32_t count) { colors_.reserve(count > 0 ? static_cast<size_t>(count) : 0u); }
  // The index must be below the current count.
  void SetVertex(int32_t index, const Math::Vector3D& v) { positions_[static_cast<size_t>(index)] = v; }
  void SetColor(int32_t index, const Math::Color& c) { colors_[static_cast<size_t>(index)] = c; }
  const PrimitiveGroup& GetPrimitiveGroup(int32_t index) const { return groups_[static_cast<size_t>(index)]; }
  int32_t GetPrimitiveGroupCount() const { return static_cast<int32_t>(groups_.size()); }

  Core::SmartPointer<Renderer::IVertexBuffer> GetVertexBuffer() const { return vertexBuffer_; }
  Core::SmartPointer<Renderer::IIndexBuffer> GetIndexBuffer() const { return indexBuffer_; }
  void SetVertexBuffer(Renderer::IVertexBuffer* buffer) { vertexBuffer_ = buffer; }
  void SetIndexBuffer(Renderer::IIndexBuffer* buffer) { indexBuffer_ = buffer; }
  bool HasVertexBuffer() const { return vertexBuffer_.Get() != nullptr; }

  int32_t GetPrimitiveType() const { return primitiveType_; }
  void SetPrimitiveType(int32_t type) { primitiveType_ = type; }

  // Read access for owners and tests.
  const std::vector<Math::Vector3D>& GetPositions() const { return positions_; }
  const std::vector<Math::Color>& GetColors() const { return colors_; }
  const std::vector<TexCoord>& GetTexCoords() const { return texCoords_; }
  const std::vector<uint32_t>& GetIndices() const { return indices_; }
  // Overrides drawn instead of the base positions and normals when filled.
  std::vector<Math::Vector3D>& TransformedPositions() { return transformedPositions_; }
  std::vector<Math::Vector3D>& Normals() { return normals_; }
  std::vector<Math::Vector3D>& TransformedNormals() { return transformedNormals_; }
  std::vector<Core::SmartPointer<Core::Object>>& AttachedObjects() { return attached_; }

  Math::BoundingBox boundingBox;
  Math::Sphere boundingSphere;

  // Drawing, used by the render queue only.
  void BindArrays(Renderer::IRenderer* renderer) const;
  void DrawPrimitiveGroup(Renderer::IRenderer* renderer, int32_t group) const;
  void UnbindArrays(Renderer::IRenderer* renderer) const;
  void BindBuffers(Renderer::IRenderer* renderer) const;
  void DrawPrimitiveGroupBuffered(Renderer::IRenderer* renderer, int32_t group) const;
  void UnbindBuffers(Renderer::IRenderer* renderer) const;

 private:
  std::vector<PrimitiveGroup> groups_;
  std::vector<Math::Vector3D> positions_;
  std::vector<Math::Vector3D> transformedPositions_;
  std::vector<Math::Vector3D> normals_;
  std::vector<Math::Vector3D> transformedNormals_;
  std::vector<Math::Color> colors_;
  std::vector<Math::Color> secondaryColors_;
  std::vector<TexCoord> texCoords_;
  std::vector<uint32_t> indices_;
  std::vector<Core::SmartPointer<Core::Object>> attached_;
  std::vector<std::string> names_;
  std::vector<std::vector<uint32_t>> indexListsA_;
  std::vector<std::vector<uint32_t>> indexListsB_;
  std::vector<std::pair<uint32_t, uint32_t>> pairs_;
  Core::SmartPointer<Renderer::IVertexBuffer> vertexBuffer_;
  Core::SmartPointer<Renderer::IIndexBuffer> indexBuffer_;
  int32_t primitiveType_ = Renderer::kPrimitiveTriangles;
};

}  // namespace Engine
