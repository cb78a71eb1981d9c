/*
 * Builds and streams collision templates. Shapes are created with their four flip variants worked
 * out in advance and appended to capped lists. They are saved and loaded level by level: actor,
 * then animations, then frames, then shapes. Each Load reads into local lists and appends them
 * only when the whole level succeeds; otherwise it deletes the partial objects and marks the file
 * failed, so the target keeps what it held. A frame frees its shapes in its destructor, but
 * animations and actors need DeleteAnimation or DeleteCollisionActor to free what they list.
 */
#include "collision/Collision_Actor.h"

#include <stdexcept>

#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace Collision2D {

namespace {

// The length check comes before push_back, so on the throw the list is unchanged and the item
// still belongs to the caller; the Add methods catch, delete their new shape and rethrow.
template <class T>
void AppendChecked(std::vector<T*>& list, T* item) {
  if (list.size() >= static_cast<std::size_t>(kMaxCollisionListLength)) throw std::length_error("list<T> too long");
  list.push_back(item);
}

// Mirror images of a point in variant order (both flips, horizontal,
// vertical).
Vector2D Mirror(const Vector2D& p, int32_t variant) {
  // Any other variant, FLIP_NONE included, keeps the point. Example: (3, 2) becomes (-3, -2), (-3,
  // 2) and (3, -2) for the three cases in order.
  switch (variant) {
    case FLIP_BOTH: return Vector2D(-p.x, -p.y);
    case FLIP_HORIZONTAL: return Vector2D(-p.x, p.y);
    case FLIP_VERTICAL: return Vector2D(p.x, -p.y);
    default: return p;
  }
}

// Reads `count` shapes of one kind; on failure frees what it made.
template <class Shape>
bool LoadShapes(Core::File& file, std::vector<Shape*>& out, int32_t minBytes) {
  int32_t count = 0;
  if (!file.ReadCount(count, minBytes, kMaxCollisionListLength)) {
    file.SetFailed();
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    Shape* shape = new ("Collision_Actor", __LINE__) Shape();
    // Each shape is listed in `out` before its Load, so a shape that fails partway through is
    // already listed, and the caller's DeleteShapes frees it with the ones read before.
    out.push_back(shape);
    shape->Load(file);
    if (file.IsFailed()) return false;
  }
  return true;
}

template <class Shape>
void DeleteShapes(std::vector<Shape*>& list) {
  for (Shape* s : list) delete s;
  list.clear();
}

// An animation's destructor only empties its list, so the frames are deleted here first; each
// frame's destructor then frees its own shapes.
void DeleteAnimation(CollisionAnimation* animation) {
  if (!animation) return;
  for (CollisionFrame* f : animation->frames) delete f;
  delete animation;
}

}  // namespace

// ---- CollisionFrame ----

CollisionFrame::~CollisionFrame() {
  Core::ForgetScriptObject(this);
  DeleteShapes(lineSegments);
  DeleteShapes(circles);
  DeleteShapes(hotSpots);
}

void CollisionFrame::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "CollisionFrame"); }

void CollisionFrame::SetBoundingRectangle(const KelRect& r, bool mirror) {
  rectangles[FLIP_NONE] = r;
  // With mirror, each other variant takes r's sides negated along the flipped axes; without it,
  // all four variants are the same rectangle.
  if (mirror) {
    rectangles[FLIP_BOTH] = KelRect(-r.bottom, -r.right, -r.left, -r.top);
    rectangles[FLIP_HORIZONTAL] = KelRect(r.top, -r.right, -r.left, r.bottom);
    rectangles[FLIP_VERTICAL] = KelRect(-r.bottom, r.left, r.right, -r.top);
  } else {
    rectangles[FLIP_BOTH] = r;
    rectangles[FLIP_HORIZONTAL] = r;
    rectangles[FLIP_VERTICAL] = r;
  }
}

void CollisionFrame::AddLineSegment(const Vector2D& a, const Vector2D& b, int32_t userId, bool mirror) {
  DynamicCollisionLineSegment* shape = new ("Collision_Actor", __LINE__) DynamicCollisionLineSegment();
  shape->segments[FLIP_NONE] = Math::LineSegment2D(a, b);
  // The loop starts at FLIP_BOTH because the no-flip variant is set just above; without mirror,
  // all four variants run from a to b.
  for (int32_t v = FLIP_BOTH; v <= FLIP_VERTICAL; ++v) {
    // A mirrored segment runs from the image of B to the image of A.
    shape->segments[v] = mirror ? Math::LineSegment2D(Mirror(b, v), Mirror(a, v)) : Math::LineSegment2D(a, b);
  }
  shape->SetUserId(userId);
  try {
    AppendChecked(lineSegments, shape);
  } catch (...) {
    delete shape;
    throw;
  }
}

void CollisionFrame::AddCircle(const Vector2D& centre, float radius, int32_t userId, bool mirror) {
  DynamicCollisionCircle* shape = new ("Collision_Actor", __LINE__) DynamicCollisionCircle();
  for (int32_t v = FLIP_NONE; v <= FLIP_VERTICAL; ++v)
    shape->circles[v] = Math::Circle2D(mirror ? Mirror(centre, v) : centre, radius);
  shape->SetUserId(userId);
  try {
    AppendChecked(circles, shape);
  } catch (...) {
    delete shape;
    throw;
  }
}

void CollisionFrame::AddHotSpot(const Vector2D& point, bool mirror) {
  DynamicCollisionHotSpot* shape = new ("Collision_Actor", __LINE__) DynamicCollisionHotSpot();
  for (int32_t v = FLIP_NONE; v <= FLIP_VERTICAL; ++v) shape->points[v] = mirror ? Mirror(point, v) : point;
  try {
    AppendChecked(hotSpots, shape);
  } catch (...) {
    delete shape;
    throw;
  }
}

void CollisionFrame::Save(Core::File& file) const {
  for (const KelRect& r : rectangles) r.Save(file);
  // Each shape list is preceded by its count so Load can bound it; the rectangles need no count
  // because a frame always holds four.
  file.WriteCount(lineSegments.size());
  for (const DynamicCollisionLineSegment* s : lineSegments) s->Save(file);
  file.WriteCount(circles.size());
  for (const DynamicCollisionCircle* c : circles) c->Save(file);
  file.WriteCount(hotSpots.size());
  for (const DynamicCollisionHotSpot* h : hotSpots) h->Save(file);
}

bool CollisionFrame::Load(Core::File& file) {
  KelRect read[4];
  for (KelRect& r : read) r.Load(file);
  std::vector<DynamicCollisionLineSegment*> newSegments;
  std::vector<DynamicCollisionCircle*> newCircles;
  std::vector<DynamicCollisionHotSpot*> newHotSpots;
  // The chain stops at the first failing read. The cap checks add the existing sizes to the new
  // ones because Load appends rather than replaces. The constants go to ReadCount as the per-shape
  // minimum for each kind.
  const bool ok = !file.IsFailed() && LoadShapes(file, newSegments, 68) && LoadShapes(file, newCircles, 52) &&
                  LoadShapes(file, newHotSpots, 32) &&
                  lineSegments.size() + newSegments.size() <= static_cast<std::size_t>(kMaxCollisionListLength) &&
                  circles.size() + newCircles.size() <= static_cast<std::size_t>(kMaxCollisionListLength) &&
                  hotSpots.size() + newHotSpots.size() <= static_cast<std::size_t>(kMaxCollisionListLength);
  // On failure, the shapes read so far are freed, and the frame keeps its old rectangles and
  // shapes.
  if (!ok) {
    file.SetFailed();
    DeleteShapes(newSegments);
    DeleteShapes(newCircles);
    DeleteShapes(newHotSpots);
    return false;
  }
  // On success, the four rectangles are replaced, while the new shapes are appended after any the
  // frame already held.
  for (int v = 0; v < 4; ++v) rectangles[v] = read[v];
  lineSegments.insert(lineSegments.end(), newSegments.begin(), newSegments.end());
  circles.insert(circles.end(), newCircles.begin(), newCircles.end());
  hotSpots.insert(hotSpots.end(), newHotSpots.begin(), newHotSpots.end());
  return true;
}

// ---- CollisionAnimation ----

void CollisionAnimation::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "CollisionAnimation");
}

// Throws std::length_error at the cap without taking ownership, so the frame stays the caller's.
void CollisionAnimation::AddCollisionFrame(CollisionFrame* frame) { AppendChecked(frames, frame); }

CollisionFrame* CollisionAnimation::GetFrame(int32_t index) const {
  // Example: with 3 frames, indices 0 to 2 return their entries and -1 or 3 return null; an entry
  // can itself be null.
  if (index < 0 || index >= GetFrameCount()) return nullptr;
  return frames[static_cast<std::size_t>(index)];
}

void CollisionAnimation::Save(Core::File& file) const {
  file.WriteCount(frames.size());
  for (const CollisionFrame* f : frames) {
    if (f) {
      f->Save(file);
    } else {
      // An empty slot streams as an empty frame.
      CollisionFrame().Save(file);
    }
  }
}

bool CollisionAnimation::Load(Core::File& file) {
  // The count must also fit beside the frames already held, since loaded frames are appended.
  int32_t count = 0;
  // A frame takes at least its rectangles and three counts.
  if (!file.ReadCount(count, 64 + 12, kMaxCollisionListLength) ||
      frames.size() + static_cast<std::size_t>(count) > static_cast<std::size_t>(kMaxCollisionListLength)) {
    file.SetFailed();
    return false;
  }
  std::vector<CollisionFrame*> read;
  for (int32_t i = 0; i < count; ++i) {
    CollisionFrame* frame = new ("Collision_Actor", __LINE__) CollisionFrame();
    read.push_back(frame);
    // A failing frame has already marked the file failed and freed its own partial shapes; every
    // frame read so far, that one included, is deleted here.
    if (!frame->Load(file)) {
      for (CollisionFrame* f : read) delete f;
      return false;
    }
  }
  frames.insert(frames.end(), read.begin(), read.end());
  return true;
}

// ---- CollisionActor ----

void CollisionActor::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "CollisionActor"); }

void CollisionActor::AddCollisionAnimation(CollisionAnimation* animation) { AppendChecked(animations, animation); }

CollisionAnimation* CollisionActor::GetAnimation(int32_t index) const {
  if (index < 0 || index >= GetAnimationCount()) return nullptr;
  return animations[static_cast<std::size_t>(index)];
}

CollisionFrame* CollisionActor::GetFrame(int32_t animationIndex, int32_t frameIndex) const {
  const CollisionAnimation* animation = GetAnimation(animationIndex);
  return animation ? animation->GetFrame(frameIndex) : nullptr;
}

void CollisionActor::Save(Core::File& file) const {
  file.WriteCount(animations.size());
  for (const CollisionAnimation* a : animations) {
    if (a) {
      a->Save(file);
    } else {
      // A null animation is written as a frame count of zero, which Load reads back as an empty
      // animation, so the saved count still matches.
      file.WriteInt32(0);
    }
  }
}

bool CollisionActor::Load(Core::File& file) {
  int32_t count = 0;
  // As with frames, the new count must fit beside the animations already held.
  if (!file.ReadCount(count, 4, kMaxCollisionListLength) ||
      animations.size() + static_cast<std::size_t>(count) > static_cast<std::size_t>(kMaxCollisionListLength)) {
    file.SetFailed();
    return false;
  }
  std::vector<CollisionAnimation*> read;
  for (int32_t i = 0; i < count; ++i) {
    CollisionAnimation* animation = new ("Collision_Actor", __LINE__) CollisionAnimation();
    read.push_back(animation);
    if (!animation->Load(file)) {
      // The failing animation's own Load has already deleted its partial frames and left its list
      // empty, so DeleteAnimation frees only the frames of complete animations here.
      for (CollisionAnimation* a : read) DeleteAnimation(a);
      return false;
    }
  }
  animations.insert(animations.end(), read.begin(), read.end());
  return true;
}

void DeleteCollisionActor(CollisionActor* actor) {
  if (!actor) return;
  // Frames go first, through DeleteAnimation, because neither the actor's nor the animation's
  // destructor frees what it lists.
  for (CollisionAnimation* a : actor->animations) DeleteAnimation(a);
  delete actor;
}

}  // namespace Collision2D
