/*
 * Holds geometry arrays and hands them to the renderer in one of two ways: BindArrays passes raw
 * float pointers and DrawPrimitiveGroup draws one index range, while BindBuffers binds the mesh's
 * vertex and index buffers and DrawPrimitiveGroupBuffered draws from them. A caller pairs each
 * bind with its matching unbind after drawing the groups it wants. Copying duplicates every list,
 * clones each attached object and shares the two buffers.
 */
#include "engine/Engine_Mesh.h"

namespace Engine {

// The arrays go to the renderer as tightly packed floats.
static_assert(sizeof(Math::Vector3D) == 3 * sizeof(float), "positions are three packed floats");
static_assert(sizeof(Math::Color) == 4 * sizeof(float), "colours are four packed floats");
static_assert(sizeof(TexCoord) == 2 * sizeof(float), "texture coordinates are two packed floats");

namespace {

// An empty list yields null rather than a pointer into empty storage; the static_asserts above
// allow any element list to be read as consecutive floats.
template <class T>
const float* Floats(const std::vector<T>& list) {
  return list.empty() ? nullptr : reinterpret_cast<const float*>(list.data());
}

}  // namespace

Mesh::Mesh() {}

Mesh::Mesh(const Mesh& other)
    : Core::Object(other),
      boundingBox(other.boundingBox),
      boundingSphere(other.boundingSphere),
      groups_(other.groups_),
      positions_(other.positions_),
      transformedPositions_(other.transformedPositions_),
      normals_(other.normals_),
      transformedNormals_(other.transformedNormals_),
      colors_(other.colors_),
      secondaryColors_(other.secondaryColors_),
      texCoords_(other.texCoords_),
      indices_(other.indices_),
      names_(other.names_),
      indexListsA_(other.indexListsA_),
      indexListsB_(other.indexListsB_),
      pairs_(other.pairs_),
      vertexBuffer_(other.vertexBuffer_),
      indexBuffer_(other.indexBuffer_),
      primitiveType_(other.primitiveType_) {
  attached_.reserve(other.attached_.size());
  // A null attachment stays null in the copy; every other one is cloned, so the copy and the
  // source never share an attachment.
  for (const auto& object : other.attached_) attached_.emplace_back(object ? object->Clone() : nullptr);
}

// The index buffer reference is released before the vertex buffer reference; the other members are
// destroyed afterwards.
Mesh::~Mesh() {
  indexBuffer_.Reset();
  vertexBuffer_.Reset();
}

Mesh* Mesh::Clone() { return new ("Engine_Mesh", __LINE__) Mesh(*this); }

void Mesh::BindArrays(Renderer::IRenderer* renderer) const {
  // Transformed positions take precedence when filled; when both lists are empty, no vertex array
  // call is made at all.
  if (!transformedPositions_.empty()) {
    renderer->SetVertexArray(Floats(transformedPositions_));
  } else if (!positions_.empty()) {
    renderer->SetVertexArray(Floats(positions_));
  }
  // With no indices, the index array is left untouched, unlike the arrays below.
  if (!indices_.empty()) renderer->SetIndexArray32(indices_.data());
  // These arrays are always set, so an empty list passes null and clears whatever an earlier mesh
  // bound.
  renderer->SetNormalArray(!transformedNormals_.empty() ? Floats(transformedNormals_) : Floats(normals_));
  renderer->SetColorArray(Floats(colors_));
  renderer->SetSecondaryColorArray(Floats(secondaryColors_));
  renderer->SetTexCoordArray(0, Floats(texCoords_));
  renderer->SetPrimitiveType(primitiveType_);
}

void Mesh::DrawPrimitiveGroup(Renderer::IRenderer* renderer, int32_t group) const {
  // The group index is not checked and must lie in 0..count-1; a group with first 0 and last 11
  // covers twelve indices, which is four triangles.
  const PrimitiveGroup& g = groups_[static_cast<size_t>(group)];
  renderer->DrawRange(g.first, g.last);
}

// Clears every array BindArrays may set; the primitive type stays as it was.
void Mesh::UnbindArrays(Renderer::IRenderer* renderer) const {
  renderer->SetVertexArray(nullptr);
  renderer->SetIndexArray32(nullptr);
  renderer->SetNormalArray(nullptr);
  renderer->SetColorArray(nullptr);
  renderer->SetSecondaryColorArray(nullptr);
  renderer->SetTexCoordArray(0, nullptr);
}

void Mesh::BindBuffers(Renderer::IRenderer* renderer) const {
  renderer->SetVertexBuffer(0, vertexBuffer_.Get());
  renderer->SetIndexBuffer(indexBuffer_.Get());
}

void Mesh::DrawPrimitiveGroupBuffered(Renderer::IRenderer* renderer, int32_t group) const {
  const PrimitiveGroup& g = groups_[static_cast<size_t>(group)];
  // Uses kPrimitiveTriangles here, not primitiveType_.
  renderer->DrawIndexed(Renderer::kPrimitiveTriangles, g.first, g.last);
}

void Mesh::UnbindBuffers(Renderer::IRenderer* renderer) const {
  renderer->SetVertexBuffer(0, nullptr);
  renderer->SetIndexBuffer(nullptr);
}

}  // namespace Engine
