/*
 * LineListNode sends its vertex pairs as one line-list render item, coloured by the node colour
 * with the opacity as alpha. Circle fills the pairs by rotating the radius vector about z.
 */
#include "engine/Engine_Circle.h"

#include "engine/Engine_Group.h"
#include "engine/Internal_RenderQueue.h"

namespace Engine {

void LineListNode::Update(float) { TakeParentWorldTransform(); }

void LineListNode::SubmitRenderItems() {
  if (!visible_ || vertices_.empty()) return;
  RenderQueue* queue = RenderQueue::Instance();
  if (!queue) return;
  RenderItem item;
  item.worldMatrix = world_;
  item.color = Math::Color(color.R, color.G, color.B, opacity);
  // The vertex storage is passed as a flat float array; the count is in vertices, not segments.
  item.vertexArray = reinterpret_cast<const float*>(vertices_.data());
  item.vertexCount = static_cast<int32_t>(vertices_.size());
  item.primitiveType = Renderer::kPrimitiveLines;
  item.screenSpace = hudObject_;
  queue->AddItem(item);
}

Circle::Circle(float radius, int step) { SetRadius(radius, step); }

Circle* Circle::Clone() { return new ("Engine_Circle", __LINE__) Circle(*this); }

void Circle::SetRadius(float radius, int step) {
  vertices_.clear();
  // A step that is not positive would never reach 360: one full turn of
  // single degrees stands in.
  if (step <= 0) step = 1;
  const Math::Vector3D start(radius, 0.0f, 0.0f);
  Math::Vector3D previous = start;
  // With step 90 the angles are 0, 90, 180, 270 and 360, which gives 5 segments (10 vertices), the
  // first running from start to start.
  for (int angle = 0; angle <= 360; angle += step) {
    const Math::Vector3D current = Math::TransformPoint3D(Math::RotationZMatrix4x4(static_cast<float>(angle)), start);
    vertices_.push_back(previous);
    vertices_.push_back(current);
    previous = current;
  }
}

}  // namespace Engine
