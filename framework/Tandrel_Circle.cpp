/*
 * Keeps at most one Engine::Circle outline under the game object's node: AttachNode removes the
 * previous one before adding its replacement, and the radius, copy and Load paths all go through
 * it. SetRadius rebuilds the outline in 5-degree steps and ApplyColor copies opacity and colour
 * into it; both do nothing without a node.
 */
#include "framework/Tandrel_Circle.h"

#include "core/Core_File.h"

namespace Tandrel {

Circle::Circle() {}

Circle::Circle(float radius) : radius_(radius) {
  AttachNode(new ("Tandrel_Circle", __LINE__) Engine::Circle(radius, kOutlineStep));
}

Circle::Circle(const Circle& other) : GameObject(other), radius_(other.radius_) {
  if (other.circle_) AttachNode(other.circle_->Clone());
}

Circle::~Circle() = default;

Core::Object* Circle::Create() { return new ("Tandrel_Circle", __LINE__) Circle(); }

Circle* Circle::Clone() { return new ("Tandrel_Circle", __LINE__) Circle(*this); }

void Circle::AttachNode(Engine::Circle* node) {
  if (circle_) node_->RemoveChild(circle_.Get());
  circle_ = node;
  node_->AddChild(circle_.Get());
}

void Circle::SetRadius(float radius) {
  radius_ = radius;
  if (circle_) circle_->SetRadius(radius, kOutlineStep);
}

void Circle::ApplyColor(float) {
  if (!circle_) return;
  circle_->opacity = opacity_;
  circle_->color = color_;
}

void Circle::Save(Core::File& file) {
  GameObject::Save(file);
  file.WriteFloat(radius_);
}

void Circle::Load(Core::File& file) {
  GameObject::Load(file);
  // On a failed read no new node is attached.
  if (!file.ReadFloat(radius_)) return;
  AttachNode(new ("Tandrel_Circle", __LINE__) Engine::Circle(radius_, kOutlineStep));
  // The new node takes the object's visibility.
  SetVisible(GetVisible());
}

}  // namespace Tandrel
