#include "collision/Collision_Shapes.h"

#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace Collision2D {

uint32_t StaticCollisionCircle::idCounter = 1;
uint32_t StaticCollisionLineSegment::idCounter = 1;

// ---- Dynamic shapes ----

void DynamicCollisionCircle::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "DynamicCollisionCircle");
}

void DynamicCollisionCircle::Save(Core::File& file) const {
  for (const Math::Circle2D& c : circles) c.Save(file);
  file.WriteInt32(userId);
}

void DynamicCollisionCircle::Load(Core::File& file) {
  for (Math::Circle2D& c : circles) c.Load(file);
  file.ReadInt32(userId);
}

void DynamicCollisionLineSegment::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "DynamicCollisionLineSegment");
}

void DynamicCollisionLineSegment::Save(Core::File& file) const {
  for (const Math::LineSegment2D& s : segments) s.Save(file);
  file.WriteInt32(userId);
}

void DynamicCollisionLineSegment::Load(Core::File& file) {
  for (Math::LineSegment2D& s : segments) s.Load(file);
  file.ReadInt32(userId);
}

void DynamicCollisionHotSpot::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "DynamicCollisionHotSpot");
}

void DynamicCollisionHotSpot::Save(Core::File& file) const {
  for (const Math::Vector2D& p : points) p.Save(file);
}

void DynamicCollisionHotSpot::Load(Core::File& file) {
  for (Math::Vector2D& p : points) p.Load(file);
}

// ---- StaticCollisionCircle ----

StaticCollisionCircle::StaticCollisionCircle() : id(idCounter++) { info.type = COLLISION_TYPE_STATIC_CIRCLE; }

StaticCollisionCircle::StaticCollisionCircle(const StaticCollisionCircle& other)
    : MainCollisionObject(other),
      circle(other.circle ? new Math::Circle2D(*other.circle) : nullptr),
      id(idCounter++),
      userId(other.userId),
      z(other.z),
      tested(other.tested) {}

StaticCollisionCircle::~StaticCollisionCircle() {
  delete circle;
  circle = nullptr;
}

void StaticCollisionCircle::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "StaticCollisionCircle");
}

StaticCollisionCircle* StaticCollisionCircle::Clone() const {
  return new ("Collision_Shapes", __LINE__) StaticCollisionCircle(*this);
}

void StaticCollisionCircle::SetCircle(Math::Circle2D* shape) {
  if (shape == circle) return;
  delete circle;
  circle = shape;
}

void StaticCollisionCircle::Save(Core::File& file) const {
  file.WriteInt32(info.type);
  const Math::Circle2D none(Math::Vector2D(), 0.0f);
  (circle ? *circle : none).Save(file);
  file.WriteUInt32(idCounter);
  file.WriteUInt32(id);
  file.WriteInt32(userId);
  file.WriteUInt8(z);
  file.WriteUInt8(tested);
}

bool StaticCollisionCircle::Load(Core::File& file) {
  int32_t type = 0;
  if (!file.ReadInt32(type)) return false;
  if (type != COLLISION_TYPE_STATIC_CIRCLE) {
    file.SetFailed();
    return false;
  }
  Math::Circle2D shape;
  shape.Load(file);
  uint32_t counter = 0;
  file.ReadUInt32(counter);
  file.ReadUInt32(id);
  file.ReadInt32(userId);
  file.ReadUInt8(z);
  file.ReadUInt8(tested);
  if (file.IsFailed()) return false;
  info.type = type;
  info.userData = nullptr;
  SetCircle(new Math::Circle2D(shape));
  idCounter = counter;
  return true;
}

// ---- StaticCollisionLineSegment ----

StaticCollisionLineSegment::StaticCollisionLineSegment() : id(idCounter++) {
  info.type = COLLISION_TYPE_STATIC_LINE_SEGMENT;
}

StaticCollisionLineSegment::StaticCollisionLineSegment(const StaticCollisionLineSegment& other)
    : MainCollisionObject(other),
      lineSegment(other.lineSegment ? new Math::LineSegment2D(*other.lineSegment) : nullptr),
      id(idCounter++),
      userId(other.userId),
      z(other.z),
      tested(other.tested) {}

StaticCollisionLineSegment::~StaticCollisionLineSegment() {
  delete lineSegment;
  lineSegment = nullptr;
}

void StaticCollisionLineSegment::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "StaticCollisionLineSegment");
}

StaticCollisionLineSegment* StaticCollisionLineSegment::Clone() const {
  return new ("Collision_Shapes", __LINE__) StaticCollisionLineSegment(*this);
}

void StaticCollisionLineSegment::SetLineSegment(Math::LineSegment2D* shape) {
  if (shape == lineSegment) return;
  delete lineSegment;
  lineSegment = shape;
}

void StaticCollisionLineSegment::Save(Core::File& file) const {
  file.WriteInt32(info.type);
  const Math::LineSegment2D none;
  (lineSegment ? *lineSegment : none).Save(file);
  file.WriteUInt32(idCounter);
  file.WriteUInt32(id);
  file.WriteInt32(userId);
  file.WriteUInt8(z);
  file.WriteUInt8(tested);
}

bool StaticCollisionLineSegment::Load(Core::File& file) {
  int32_t type = 0;
  if (!file.ReadInt32(type)) return false;
  if (type != COLLISION_TYPE_STATIC_LINE_SEGMENT) {
    file.SetFailed();
    return false;
  }
  Math::LineSegment2D shape;
  shape.Load(file);
  uint32_t counter = 0;
  file.ReadUInt32(counter);
  file.ReadUInt32(id);
  file.ReadInt32(userId);
  file.ReadUInt8(z);
  file.ReadUInt8(tested);
  if (file.IsFailed()) return false;
  info.type = type;
  info.userData = nullptr;
  SetLineSegment(new Math::LineSegment2D(shape));
  idCounter = counter;
  return true;
}

}  // namespace Collision2D
