/*
 * Saves, loads and exposes to scripting the collision shapes. Dynamic shapes write their four flip
 * variants in a fixed order, then a user id where they have one. Static shapes wrap their single
 * owned shape in a typed record through SaveRecord and LoadRecord. That record also carries the
 * kind's shared id counter, so loading restores the counter.
 */
#include "collision/Collision_Shapes.h"

#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace Collision2D {

// ---- Dynamic shapes ----

void DynamicCollisionCircle::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "DynamicCollisionCircle");
}

void DynamicCollisionCircle::Save(Core::File& file) const {
  // No count is stored: the four-element array fixes the layout, so Load must read in exactly this
  // order.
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
  // Unlike the circle and segment kinds, no user id follows the points.
  for (const Math::Vector2D& p : points) p.Save(file);
}

void DynamicCollisionHotSpot::Load(Core::File& file) {
  for (Math::Vector2D& p : points) p.Load(file);
}

// ---- Static shapes ----

template <class Shape>
void StaticCollisionShape<Shape>::SaveRecord(Core::File& file, const Shape& shape) const {
  // The type word comes first so LoadRecord can reject a record of the other kind before reading
  // its shape.
  file.WriteInt32(info.type);
  shape.Save(file);
  // The class-wide counter is written with every record, so the last record loaded sets the
  // counter.
  file.WriteUInt32(idCounter);
  file.WriteUInt32(id);
  file.WriteInt32(userId);
  file.WriteUInt8(z);
  file.WriteUInt8(tested);
}

template <class Shape>
bool StaticCollisionShape<Shape>::LoadRecord(Core::File& file, int32_t type, Shape& shape) {
  int32_t read = 0;
  if (!file.ReadInt32(read)) return false;
  // A wrong kind marks the whole stream failed, not just this record.
  if (read != type) {
    file.SetFailed();
    return false;
  }
  shape.Load(file);
  uint32_t counter = 0;
  file.ReadUInt32(counter);
  // These read straight into the object, so on a short stream id, userId, z or tested may already
  // have changed when false is returned. Type, userData, the counter and the shape change only on
  // success.
  file.ReadUInt32(id);
  file.ReadInt32(userId);
  file.ReadUInt8(z);
  file.ReadUInt8(tested);
  // This one check covers every read above.
  if (file.IsFailed()) return false;
  info.type = type;
  info.userData = nullptr;
  idCounter = counter;
  return true;
}

StaticCollisionCircle::StaticCollisionCircle() { info.type = COLLISION_TYPE_STATIC_CIRCLE; }

StaticCollisionCircle::StaticCollisionCircle(const StaticCollisionCircle& other)
    : StaticCollisionShape(other), circle(other.circle ? new Math::Circle2D(*other.circle) : nullptr) {}

StaticCollisionCircle::~StaticCollisionCircle() {
  // Unregisters from scripting before the circle is freed.
  Core::ForgetScriptObject(this);
  SetCircle(nullptr);
}

void StaticCollisionCircle::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "StaticCollisionCircle");
}

StaticCollisionCircle* StaticCollisionCircle::Clone() const {
  return new ("Collision_Shapes", __LINE__) StaticCollisionCircle(*this);
}

void StaticCollisionCircle::Save(Core::File& file) const {
  // A circle with no shape saves as a point (the default circle's radius is 1).
  SaveRecord(file, circle ? *circle : Math::Circle2D(Math::Vector2D(), 0.0f));
}

bool StaticCollisionCircle::Load(Core::File& file) {
  Math::Circle2D shape;
  if (!LoadRecord(file, COLLISION_TYPE_STATIC_CIRCLE, shape)) return false;
  // The held circle is replaced only after a complete record was read.
  SetCircle(new Math::Circle2D(shape));
  return true;
}

StaticCollisionLineSegment::StaticCollisionLineSegment() { info.type = COLLISION_TYPE_STATIC_LINE_SEGMENT; }

StaticCollisionLineSegment::StaticCollisionLineSegment(const StaticCollisionLineSegment& other)
    : StaticCollisionShape(other),
      lineSegment(other.lineSegment ? new Math::LineSegment2D(*other.lineSegment) : nullptr) {}

StaticCollisionLineSegment::~StaticCollisionLineSegment() {
  Core::ForgetScriptObject(this);
  SetLineSegment(nullptr);
}

void StaticCollisionLineSegment::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "StaticCollisionLineSegment");
}

StaticCollisionLineSegment* StaticCollisionLineSegment::Clone() const {
  return new ("Collision_Shapes", __LINE__) StaticCollisionLineSegment(*this);
}

void StaticCollisionLineSegment::Save(Core::File& file) const {
  // A shapeless segment saves a default-constructed one, so the record keeps its layout.
  SaveRecord(file, lineSegment ? *lineSegment : Math::LineSegment2D());
}

bool StaticCollisionLineSegment::Load(Core::File& file) {
  Math::LineSegment2D shape;
  if (!LoadRecord(file, COLLISION_TYPE_STATIC_LINE_SEGMENT, shape)) return false;
  SetLineSegment(new Math::LineSegment2D(shape));
  return true;
}

}  // namespace Collision2D
