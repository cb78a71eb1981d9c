// Two scene-graph leaves that draw coloured line lists: a circle outline
// made of segments and a list of free segments. The framework uses them to
// show collision shapes. They are never culled.
#pragma once
#include <vector>

#include "engine/Engine_Node.h"
#include "math/Math_Color.h"
#include "math/Math_Vector3D.h"

namespace Engine {

// What circles and free line lists share: vertices in pairs (segment i
// runs from vertex 2i to 2i + 1), a colour and an opacity.
class LineListNode : public Node {
 public:
  LineListNode() = default;
  LineListNode(const LineListNode& other) = default;

  // World transform := the parent's; nothing else (no callback,
  // controllers or bounds).
  void Update(float dt) override;
  void Render(const Frustum&) override { SubmitRenderItems(); }
  void RenderTree() override { SubmitRenderItems(); }
  // One line-list item in the node's world space; nothing when hidden or
  // empty.
  void SubmitRenderItems() override;

  const std::vector<Math::Vector3D>& GetVertices() const { return vertices_; }
  int32_t GetSegmentCount() const { return static_cast<int32_t>(vertices_.size() / 2); }

  // Written directly by the owner. The colour's own alpha is not drawn:
  // the opacity is.
  Math::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  float opacity = 1.0f;

 protected:
  std::vector<Math::Vector3D> vertices_;
};

class Circle : public LineListNode {
 public:
  // `step` in whole degrees, positive.
  Circle(float radius, int step);
  Circle(const Circle& other) = default;

  Circle* Clone() override;

  // Rebuilds the outline: segments from angle 0 in steps while the angle
  // stays within 360; the first segment is degenerate.
  void SetRadius(float radius, int step);
};

}  // namespace Engine
