// A scene-graph leaf holding free line segments (see Engine_Circle.h).
#pragma once

#include "engine/Engine_Circle.h"

namespace Engine {

class Lines : public LineListNode {
 public:
  Lines() = default;
  Lines(const Lines& other) = default;

  Lines* Clone() override;

  void AddLine(const Math::Vector3D& start, const Math::Vector3D& end);
  // Segment i must exist.
  void SetLineStart(int i, const Math::Vector3D& v) { vertices_[static_cast<size_t>(2 * i)] = v; }
  void SetLineEnd(int i, const Math::Vector3D& v) { vertices_[static_cast<size_t>(2 * i + 1)] = v; }
  Math::Vector3D GetLineStart(int i) const { return vertices_[static_cast<size_t>(2 * i)]; }
  Math::Vector3D GetLineEnd(int i) const { return vertices_[static_cast<size_t>(2 * i + 1)]; }
};

}  // namespace Engine
