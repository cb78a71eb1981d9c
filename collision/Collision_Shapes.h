// Collision shapes: the per-frame shapes of collision actors (circle, line
// segment, hot spot; each stored four times, one per flip variant) and the
// static scenery of a layer (static circle and static line segment).
#pragma once
#include <cstdint>

#include "collision/Collision_Forward.h"
#include "collision/Collision_Handle.h"
#include "core/Core_Base.h"
#include "core/Core_ScriptHandle.h"
#include "math/Math_Circle2D.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Vector2D.h"

namespace Collision2D {

// Flip variants, in the fixed order every four-variant shape and frame
// rectangle keeps.
enum FlipVariant : int32_t {
  FLIP_NONE = 0,
  FLIP_BOTH = 1,
  FLIP_HORIZONTAL = 2,
  FLIP_VERTICAL = 3,
};

// The variant a sprite's mirror flags select.
inline int32_t SelectFlipVariant(bool horizontal, bool vertical) {
  if (horizontal && vertical) return FLIP_BOTH;
  if (horizontal) return FLIP_HORIZONTAL;
  if (vertical) return FLIP_VERTICAL;
  return FLIP_NONE;
}

class DynamicCollisionCircle : public Core::Base {
 public:
  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~DynamicCollisionCircle() { Core::ForgetScriptObject(this); }

  void SetUserId(int32_t id) { userId = id; }
  int32_t GetUserId() const { return userId; }

  // Four circles (centre x, y, radius), then the user id: 52 bytes.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  Math::Circle2D circles[4];
  int32_t userId = 0;
};

class DynamicCollisionLineSegment : public Core::Base {
 public:
  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~DynamicCollisionLineSegment() { Core::ForgetScriptObject(this); }

  void SetUserId(int32_t id) { userId = id; }
  int32_t GetUserId() const { return userId; }

  // Four segments (A.x, A.y, B.x, B.y), then the user id: 68 bytes.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  Math::LineSegment2D segments[4];
  int32_t userId = 0;
};

class DynamicCollisionHotSpot : public Core::Base {
 public:
  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~DynamicCollisionHotSpot() { Core::ForgetScriptObject(this); }

  // Four points: 32 bytes.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  Math::Vector2D points[4];
};

// What a static circle and a static segment share: a fresh id from the
// kind's own running counter (a copy takes one too), the user id, z and the
// tested mark, and the record they are saved in around their shape.
template <class Shape>
class StaticCollisionShape : public MainCollisionObject {
 public:
  uint32_t GetId() const { return id; }
  int32_t GetUserId() const { return userId; }
  void SetUserId(int32_t value) { userId = value; }
  uint8_t GetZCollision() const { return z; }
  void SetZCollision(uint8_t value) { z = value; }

  static void ResetIdCounter() { idCounter = 1; }
  static uint32_t GetIdCounter() { return idCounter; }
  static void SetIdCounter(uint32_t value) { idCounter = value; }

  uint32_t id = 0;
  int32_t userId = 0;
  uint8_t z = 0;
  uint8_t tested = 0;

 protected:
  StaticCollisionShape() : id(idCounter++) {}
  StaticCollisionShape(const StaticCollisionShape& other)
      : MainCollisionObject(other), id(idCounter++), userId(other.userId), z(other.z), tested(other.tested) {}
  StaticCollisionShape& operator=(const StaticCollisionShape&) = delete;

  // Frees the held shape and takes `shape` (made with new) in its place.
  static void Replace(Shape*& held, Shape* shape) {
    if (shape == held) return;
    delete held;
    held = shape;
  }
  // type, shape, the id counter, id, user id, z, tested.
  void SaveRecord(Core::File& file, const Shape& shape) const;
  // Restores the kind's id counter from the record. False (stream failed)
  // on a type word other than `type` or a short stream.
  bool LoadRecord(Core::File& file, int32_t type, Shape& shape);

 private:
  static inline uint32_t idCounter = 1;
};

// A circle of a layer's static scenery, in layer coordinates.
class StaticCollisionCircle final : public StaticCollisionShape<Math::Circle2D> {
 public:
  StaticCollisionCircle();
  ~StaticCollisionCircle() override;
  StaticCollisionCircle& operator=(const StaticCollisionCircle&) = delete;

  void PushToScript(lua_State* state) override;

  // A pooled copy: same owner, z, user id and tested mark, a fresh id and
  // a circle of its own.
  StaticCollisionCircle* Clone() const;

  // Takes ownership of a circle made with new (the previous one is freed).
  void SetCircle(Math::Circle2D* shape) { Replace(circle, shape); }
  Math::Circle2D* GetCircle() const { return circle; }

  // type, circle, the id counter, id, user id, z, tested: 30 bytes.
  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  Math::Circle2D* circle = nullptr;

 private:
  StaticCollisionCircle(const StaticCollisionCircle& other);
};

// A line segment of a layer's static scenery, in layer coordinates.
class StaticCollisionLineSegment final : public StaticCollisionShape<Math::LineSegment2D> {
 public:
  StaticCollisionLineSegment();
  ~StaticCollisionLineSegment() override;
  StaticCollisionLineSegment& operator=(const StaticCollisionLineSegment&) = delete;

  void PushToScript(lua_State* state) override;

  StaticCollisionLineSegment* Clone() const;

  // Takes ownership of a segment made with new (the previous one is freed).
  void SetLineSegment(Math::LineSegment2D* shape) { Replace(lineSegment, shape); }
  Math::LineSegment2D* GetLineSegment() const { return lineSegment; }

  // type, segment, the id counter, id, user id, z, tested: 34 bytes.
  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  Math::LineSegment2D* lineSegment = nullptr;

 private:
  StaticCollisionLineSegment(const StaticCollisionLineSegment& other);
};

}  // namespace Collision2D
