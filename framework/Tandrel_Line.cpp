/*
 * Keeps a line object's one segment in an Engine::Lines node under the object's scene node. The
 * constructors and Load build or clone a node and hand it to AttachNode, which detaches any
 * earlier node first so only one is ever attached. The point setters and getters act on segment 0;
 * with no node or no segment they do nothing or give (0, 0). Save writes the base record and then
 * both points, and Load reads them back in that order, building a node only when the read
 * succeeded.
 */
#include "framework/Tandrel_Line.h"

#include "core/Core_File.h"

namespace Tandrel {

namespace {

// Segments live in 3D space, so each 2D point is set at z = 0; the getters drop z again.
Math::Vector3D At(const Math::Point2D& p) { return Math::Vector3D(p.x, p.y, 0.0f); }
}  // namespace

Line::Line() {}

Line::Line(const Math::Point2D& start, const Math::Point2D& end) { AttachNode(MakeNode(start, end)); }

Line::Line(const Line& other) : GameObject(other) {
  if (other.lines_) AttachNode(other.lines_->Clone());
}

Line::~Line() = default;

Core::Object* Line::Create() { return new ("Tandrel_Line", __LINE__) Line(); }

Line* Line::Clone() { return new ("Tandrel_Line", __LINE__) Line(*this); }

Engine::Lines* Line::MakeNode(const Math::Point2D& start, const Math::Point2D& end) {
  Engine::Lines* lines = new ("Tandrel_Line", __LINE__) Engine::Lines();
  lines->AddLine(At(start), At(end));
  return lines;
}

void Line::AttachNode(Engine::Lines* node) {
  // Removing the old node before storing the new one keeps a replaced node from staying as a
  // second child of the scene node.
  if (lines_) node_->RemoveChild(lines_.Get());
  lines_ = node;
  node_->AddChild(lines_.Get());
}

// A node always holds its one segment, whoever made it.
void Line::SetStartPoint(const Math::Point2D& point) {
  if (lines_ && lines_->GetSegmentCount() > 0) lines_->SetLineStart(0, At(point));
}

void Line::SetEndPoint(const Math::Point2D& point) {
  if (lines_ && lines_->GetSegmentCount() > 0) lines_->SetLineEnd(0, At(point));
}

Math::Point2D Line::GetStartPoint() const {
  if (!lines_ || lines_->GetSegmentCount() == 0) return Math::Point2D();
  const Math::Vector3D p = lines_->GetLineStart(0);
  return Math::Point2D(p.x, p.y);
}

Math::Point2D Line::GetEndPoint() const {
  if (!lines_ || lines_->GetSegmentCount() == 0) return Math::Point2D();
  const Math::Vector3D p = lines_->GetLineEnd(0);
  return Math::Point2D(p.x, p.y);
}

void Line::ApplyColor(float) {
  if (!lines_) return;
  // The object's opacity and colour are copied into the node, so a change shows only once
  // ApplyColor runs.
  lines_->opacity = opacity_;
  lines_->color = color_;
}

void Line::Save(Core::File& file) {
  GameObject::Save(file);
  Math::WriteVector2D(file, GetStartPoint());
  Math::WriteVector2D(file, GetEndPoint());
}

void Line::Load(Core::File& file) {
  GameObject::Load(file);
  Math::Point2D start;
  Math::Point2D end;
  Math::ReadVector2D(file, start);
  Math::ReadVector2D(file, end);
  if (file.IsFailed()) return;
  AttachNode(MakeNode(start, end));
  // The new node takes the object's visibility.
  SetVisible(GetVisible());
}

}  // namespace Tandrel
