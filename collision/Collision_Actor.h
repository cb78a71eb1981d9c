// Collision actors: the collision template of one kind of sprite. An actor
// lists animations, an animation lists frames, and a frame holds what
// collides while that animation frame shows: a bounding rectangle and line
// segments, circles and hot spots, each in four flip variants (no flip,
// both flips, horizontal flip, vertical flip).
//
// Ownership: a frame owns its shapes. An animation or an actor only empties
// its list; DeleteCollisionActor frees a whole actor (frames, then
// animations, then the actor), as the game does for the actors it keeps.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Forward.h"
#include "collision/Collision_Shapes.h"
#include "collision/Collision_Utilities.h"
#include "core/Core_Base.h"
#include "core/Core_ScriptHandle.h"

namespace Collision2D {

// Longest list of frames, animations or shapes; a longer one raises
// std::length_error("list<T> too long").
constexpr int32_t kMaxCollisionListLength = 1073741822;

class CollisionFrame final : public Core::Base {
 public:
  CollisionFrame() = default;
  ~CollisionFrame();
  CollisionFrame(const CollisionFrame&) = delete;
  CollisionFrame& operator=(const CollisionFrame&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  // Stores the rectangle as the no-flip variant; with `mirror` the other
  // three are its mirror images, else copies.
  void SetBoundingRectangle(const KelRect& rectangle, bool mirror);
  const KelRect& GetBoundingRectangle(int32_t variant = FLIP_NONE) const { return rectangles[variant & 3]; }

  void AddLineSegment(const Vector2D& a, const Vector2D& b, int32_t userId, bool mirror);
  void AddCircle(const Vector2D& centre, float radius, int32_t userId, bool mirror);
  void AddHotSpot(const Vector2D& point, bool mirror);

  const std::vector<DynamicCollisionLineSegment*>& GetLineSegments() const { return lineSegments; }
  const std::vector<DynamicCollisionCircle*>& GetCircles() const { return circles; }
  const std::vector<DynamicCollisionHotSpot*>& GetHotSpots() const { return hotSpots; }

  // Four rectangles, then per kind a count and the shapes.
  void Save(Core::File& file) const;
  // Appends the shapes read; false (stream failed, frame unchanged) on a
  // bad count or a short stream.
  bool Load(Core::File& file);

  KelRect rectangles[4];
  std::vector<DynamicCollisionLineSegment*> lineSegments;
  std::vector<DynamicCollisionCircle*> circles;
  std::vector<DynamicCollisionHotSpot*> hotSpots;
};

class CollisionAnimation final : public Core::Base {
 public:
  CollisionAnimation() = default;
  ~CollisionAnimation() {
    Core::ForgetScriptObject(this);
    frames.clear();
  }
  CollisionAnimation(const CollisionAnimation&) = delete;
  CollisionAnimation& operator=(const CollisionAnimation&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  void AddCollisionFrame(CollisionFrame* frame);
  // The frame at `index`, or null when the index lies outside the list.
  CollisionFrame* GetFrame(int32_t index) const;
  int32_t GetFrameCount() const { return static_cast<int32_t>(frames.size()); }

  // Frame count, then the frames. False (stream failed, animation
  // unchanged) on a bad count or a short stream.
  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  std::vector<CollisionFrame*> frames;
};

class CollisionActor final : public Core::Base {
 public:
  CollisionActor() = default;
  ~CollisionActor() {
    Core::ForgetScriptObject(this);
    animations.clear();
  }
  CollisionActor(const CollisionActor&) = delete;
  CollisionActor& operator=(const CollisionActor&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  void AddCollisionAnimation(CollisionAnimation* animation);
  CollisionAnimation* GetAnimation(int32_t index) const;
  int32_t GetAnimationCount() const { return static_cast<int32_t>(animations.size()); }
  // The frame at (animation, frame), or null when either index is out of
  // range or the entry holds nothing.
  CollisionFrame* GetFrame(int32_t animationIndex, int32_t frameIndex) const;

  // Animation count; per animation its frame count and frames.
  void Save(Core::File& file) const;
  // Appends the animations read. False (stream failed, actor unchanged) on
  // a bad count or a short stream.
  bool Load(Core::File& file);

  std::vector<CollisionAnimation*> animations;
};

// Frees every frame of every animation, each animation, then the actor.
void DeleteCollisionActor(CollisionActor* actor);

}  // namespace Collision2D
