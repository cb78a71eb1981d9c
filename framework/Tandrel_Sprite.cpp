/*
 * Wraps an engine render sprite in a game object: builds it from animation strips, hangs it under
 * the object's node and forwards animation, flip and HUD calls to it, answering 0 or false while
 * none is attached. Each frame it tells the collision engine's dynamic object which animation
 * frame and flips are current, then draws the collision shapes and bounding rectangle as debug
 * lines and circles added to its layer. Save and Load write and read one record in a fixed order
 * that both must keep; Load replaces the render sprite before it restores any state. Collision
 * results are saved as owner ids and turned back into sprite pointers afterwards.
 */
#include "framework/Tandrel_Sprite.h"

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "engine/Engine_Frustum.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_ScriptHooks.h"
#include "framework/Tandrel_Viewport.h"
#include "math/Math_ClassifyResult.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {

// Null when there is no game instance; every caller checks before use.
Collision2D::CollisionEngine* Collision() {
  Game* game = Game::GetInstance();
  return game ? game->GetCollisionEngine() : nullptr;
}

// The game object that owns the dynamic object a handle names, if any.
GameObject* OwnerOf(Collision2D::CollisionEngine* collision, uint32_t handle) {
  // The dynamic object's user data is taken to be its game object, which Load sets to the sprite
  // itself.
  Collision2D::DynamicObject* object = collision ? collision->GetDynamicObject(handle) : nullptr;
  return object ? static_cast<GameObject*>(object->GetUserData()) : nullptr;
}

// A sprite of that id among a layer's current objects.
Sprite* FindSprite(const Layer* layer, int32_t id) {
  // The first object with the id decides the result: when that object is not a sprite, the result
  // is null, even if a later object were a sprite.
  if (!layer) return nullptr;
  std::vector<GameObject*> objects;
  layer->GetGameObjects(objects);
  for (GameObject* object : objects) {
    if (object && object->GetID() == id) return dynamic_cast<Sprite*>(object);
  }
  return nullptr;
}

// Clamps a count into 0..slots. For example, 5 with 3 slots gives 3, and -2 gives 0.
int32_t Current(int32_t count, size_t slots) {
  if (count < 0) return 0;
  return static_cast<size_t>(count) < slots ? count : static_cast<int32_t>(slots);
}

}  // namespace

// ---- Construction ----

Sprite::Sprite() {}

Sprite::Sprite(const std::vector<SpriteAnimation*>& animations) {
  Engine::SpriteAnimationList list;
  list.reserve(animations.size());
  for (SpriteAnimation* animation : animations) {
    Engine::SpriteAnimation* engine = animation ? animation->GetEngineAnimation() : nullptr;
    // A refused strip still takes its place, so the indices the game uses
    // name the same animations.
    if (!engine) engine = new ("Tandrel_Sprite", __LINE__) Engine::SpriteAnimation();
    list.emplace_back(engine);
  }
  // Entry i of the list is animation i of the render sprite.
  AttachRenderSprite(new ("Tandrel_Sprite", __LINE__) Engine::Sprite(list));
}

// The debug display lists are not copied, so the clone builds its own displays.
Sprite::Sprite(const Sprite& other)
    : GameObject(other),
      collisionActorIndex_(other.collisionActorIndex_),
      showCollisionData_(other.showCollisionData_),
      showBoundingRectangle_(other.showBoundingRectangle_),
      collisionDataColor_(other.collisionDataColor_),
      boundingRectangleColor_(other.boundingRectangleColor_) {
  // The render sprite is cloned rather than shared, so the two objects animate independently.
  if (other.sprite_) AttachRenderSprite(other.sprite_->Clone());
  // OnClone runs only for a cloned, running script, and receives the original as its argument.
  if (hasScript_ && script_ && scriptCloned_ && IsScriptRunning(script_)) {
    CallScriptFunction(script_, "OnClone", const_cast<Sprite*>(&other));
  }
}

Sprite::~Sprite() = default;

Core::Object* Sprite::Create() { return new ("Tandrel_Sprite", __LINE__) Sprite(); }

void Sprite::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Sprite"); }

Sprite* Sprite::Clone() { return new ("Tandrel_Sprite", __LINE__) Sprite(*this); }

// The old render sprite leaves the node before the pointer changes, so the node never holds two of
// them; passing null just detaches.
void Sprite::AttachRenderSprite(Engine::Sprite* sprite) {
  if (sprite_) node_->RemoveChild(sprite_.Get());
  sprite_ = sprite;
  if (sprite_) node_->AddChild(sprite_.Get());
}

// ---- Per frame ----

void Sprite::FrameUpdate(float dt) {
  // A handle of 0 names no dynamic object. The debug displays are refreshed after the frame is
  // set, so they show the current frame's shapes.
  if (collisionHandle_ != 0 && sprite_) {
    if (Collision2D::DynamicObject* object = Collision() ? Collision()->GetDynamicObject(collisionHandle_) : nullptr) {
      object->SetCurrentCollisionFrame(sprite_->GetCurrentAnimationIndex(), sprite_->GetCurrentFrameIndex(),
                                       sprite_->GetFlipHorizontal() ? 1 : 0, sprite_->GetFlipVertical() ? 1 : 0);
      UpdateDebugDisplay();
    }
  }
  GameObject::FrameUpdate(dt);
}

// The float argument is ignored; opacity and colour come from the object's own fields.
void Sprite::ApplyColor(float) {
  if (!sprite_) return;
  sprite_->SetOpacity(opacity_);
  sprite_->SetColor(color_.R, color_.G, color_.B, color_.A);
}

// ---- Animation control ----

int32_t Sprite::GetAnimationsCount() const { return sprite_ ? sprite_->GetAnimationsCount() : 0; }

void Sprite::SetCurrentAnimationIndex(int32_t index, bool force) {
  // Asking for the animation that is already current does nothing, even with force.
  if (sprite_ && index != sprite_->GetCurrentAnimationIndex()) sprite_->SetCurrentAnimationIndex(index, force);
}

int32_t Sprite::GetCurrentAnimationIndex() const { return sprite_ ? sprite_->GetCurrentAnimationIndex() : 0; }

void Sprite::SetCurrentAnimationName(const Core::String& name, bool force) {
  // Same rule by name: naming the current animation does not restart it.
  if (sprite_ && name.ToStdString() != sprite_->GetCurrentAnimationName()) {
    sprite_->SetCurrentAnimationByName(name.ToStdString(), force);
  }
}

Core::String Sprite::GetCurrentAnimationName() const {
  return sprite_ ? Core::String(sprite_->GetCurrentAnimationName()) : Core::String();
}

void Sprite::SetCurrentFrameIndex(int32_t index, bool force) {
  if (sprite_ && index != sprite_->GetCurrentFrameIndex()) sprite_->SetCurrentFrameIndex(index, force);
}

int32_t Sprite::GetCurrentFrameIndex() const { return sprite_ ? sprite_->GetCurrentFrameIndex() : 0; }

void Sprite::GoToFirstFrame(bool force) {
  if (sprite_) sprite_->GoToFirstFrame(force);
}

void Sprite::GoToLastFrame(bool force) {
  if (sprite_) sprite_->GoToLastFrame(force);
}

int32_t Sprite::GetFramesCount(int32_t animationIndex) const {
  // 0 when there is no render sprite or it gives no animation for the index.
  Core::SmartPointer<Engine::SpriteAnimation> animation = sprite_ ? sprite_->GetAnimation(animationIndex) : nullptr;
  return animation ? animation->GetFramesCount() : 0;
}

int32_t Sprite::GetFrameWidth(int32_t animationIndex) const {
  Core::SmartPointer<Engine::SpriteAnimation> animation = sprite_ ? sprite_->GetAnimation(animationIndex) : nullptr;
  return animation ? animation->GetFrameWidth() : 0;
}

int32_t Sprite::GetFrameHeight(int32_t animationIndex) const {
  Core::SmartPointer<Engine::SpriteAnimation> animation = sprite_ ? sprite_->GetAnimation(animationIndex) : nullptr;
  return animation ? animation->GetFrameHeight() : 0;
}

float Sprite::GetFrameDelay(int32_t animationIndex, int32_t frameIndex) const {
  Core::SmartPointer<Engine::SpriteAnimation> animation = sprite_ ? sprite_->GetAnimation(animationIndex) : nullptr;
  // Only the animation is checked here; frameIndex is passed on as given.
  return animation ? animation->GetFrame(frameIndex).delay : 0.0f;
}

float Sprite::GetCurrentFrameDelay() const { return sprite_ ? sprite_->GetCurrentFrame().delay : 0.0f; }

bool Sprite::IsEndOfAnimation() const { return sprite_ && sprite_->IsEndOfAnimation(); }

void Sprite::SetLoop(bool loop) {
  if (sprite_) sprite_->SetLoop(loop);
}

bool Sprite::GetLoop() const { return sprite_ && sprite_->GetLoop(); }

void Sprite::SetAnimationSpeed(float speed) {
  // Negative speeds are clamped to 0. For example, -2 becomes 0.
  if (sprite_) sprite_->SetAnimationSpeed(speed < 0.0f ? 0.0f : speed);
}

float Sprite::GetAnimationSpeed() const { return sprite_ ? sprite_->GetAnimationSpeed() : 0.0f; }

void Sprite::Play(bool play) {
  if (sprite_) sprite_->Play(play);
}

bool Sprite::IsPlaying() const { return sprite_ && sprite_->IsPlaying(); }

void Sprite::Pause() {
  if (sprite_) sprite_->Pause();
}

bool Sprite::IsPaused() const { return sprite_ && sprite_->IsPaused(); }

void Sprite::SetFlipHorizontal(bool flip) {
  if (sprite_ && flip != sprite_->GetFlipHorizontal()) sprite_->SetFlipHorizontal(flip);
}

bool Sprite::GetFlipHorizontal() const { return sprite_ && sprite_->GetFlipHorizontal(); }

void Sprite::SetFlipVertical(bool flip) {
  if (sprite_ && flip != sprite_->GetFlipVertical()) sprite_->SetFlipVertical(flip);
}

bool Sprite::GetFlipVertical() const { return sprite_ && sprite_->GetFlipVertical(); }

void Sprite::SetHUDObject(bool on) {
  if (sprite_) sprite_->SetHudObject(on);
}

bool Sprite::IsHUDObject() const { return sprite_ && sprite_->IsHudObject(); }

// ---- Collision display ----

void Sprite::DestroyCollisionDisplays() {
  // The in-use counts may come from a record: only displays that exist.
  const int32_t circles = Current(circleDisplaysInUse_, circleDisplays_.size());
  const int32_t segments = Current(segmentDisplaysInUse_, segmentDisplays_.size());
  for (int32_t i = 0; i < circles; ++i) {
    if (circleDisplays_[static_cast<size_t>(i)]) circleDisplays_[static_cast<size_t>(i)]->Destroy();
  }
  for (int32_t i = 0; i < segments; ++i) {
    if (segmentDisplays_[static_cast<size_t>(i)]) segmentDisplays_[static_cast<size_t>(i)]->Destroy();
  }
  // With the lists empty and the counts at 0, the next UpdateDebugDisplay builds new displays.
  circleDisplays_.clear();
  segmentDisplays_.clear();
  circleDisplaysInUse_ = 0;
  segmentDisplaysInUse_ = 0;
}

void Sprite::SetVisibleCollisionData(bool visible) {
  showCollisionData_ = visible;
  // Hiding destroys the displays. Showing only sets the flag, and the displays appear on the next
  // UpdateDebugDisplay.
  if (!visible) DestroyCollisionDisplays();
}

void Sprite::SetVisibleBoundingRectangle(bool visible) {
  showBoundingRectangle_ = visible;
  if (visible) return;
  // Each side is destroyed and reset, so showing the rectangle again creates new lines.
  for (auto& side : rectangleSides_) {
    if (side) side->Destroy();
    side.Reset();
  }
}

void Sprite::UpdateDebugDisplay() {
  // -1 means no collision actor is bound, so there is nothing to show.
  if (collisionActorIndex_ == -1) return;
  Collision2D::CollisionEngine* collision = Collision();
  Collision2D::DynamicObject* object = collision ? collision->GetDynamicObject(collisionHandle_) : nullptr;
  // Displays are objects of the layer: without one there is nowhere to
  // show them.
  if (!object || !layer_) return;
  const float z = zOrder_ + 0.1f;

  if (showCollisionData_) {
    // The working lists may be longer than the current frame's shapes.
    const std::vector<Math::LineSegment2D>& segments = object->GetCurrentLineSegments();
    // The count is capped by the defined shapes. For example, 6 current segments against 4 defined
    // gives 4.
    const size_t segmentCount = std::min(segments.size(), object->GetLineSegments().size());
    if (segmentCount > 0) {
      for (size_t i = 0; i < segmentCount; ++i) {
        const Math::LineSegment2D& s = segments[i];
        // A slot that exists is reused and updated; otherwise a new line is appended and added to
        // the layer.
        if (i < segmentDisplays_.size() && segmentDisplays_[i]) {
          Line* line = segmentDisplays_[i].Get();
          line->SetStartPoint(s.A);
          line->SetEndPoint(s.B);
          line->SetVisible(true);
          line->SetModulationColor(collisionDataColor_);
        } else {
          Core::SmartPointer<Line> line = new ("Tandrel_Sprite", __LINE__) Line(s.A, s.B);
          line->SetZOrder(z);
          line->SetVisible(true);
          line->SetModulationColor(collisionDataColor_);
          segmentDisplays_.push_back(line);
          layer_->AddGameObject(line.Get());
        }
      }
      // The in-use count changes only when the frame has segments.
      segmentDisplaysInUse_ = static_cast<int32_t>(segmentCount);
    }
    const std::vector<Math::Circle2D>& circles = object->GetCurrentCircles();
    // Same cap for circles: the current list is bounded by the defined circles.
    const size_t circleCount = std::min(circles.size(), object->GetCircles().size());
    if (circleCount > 0) {
      for (size_t i = 0; i < circleCount; ++i) {
        const Math::Circle2D& c = circles[i];
        if (i < circleDisplays_.size() && circleDisplays_[i]) {
          Circle* shown = circleDisplays_[i].Get();
          shown->SetRadius(c.radius);
          shown->SetPosition(c.centre);
          shown->SetVisible(true);
          shown->SetModulationColor(collisionDataColor_);
        } else {
          Core::SmartPointer<Circle> shown = new ("Tandrel_Sprite", __LINE__) Circle(c.radius);
          shown->SetZOrder(z);
          shown->SetPosition(c.centre);
          shown->SetVisible(true);
          shown->SetModulationColor(collisionDataColor_);
          circleDisplays_.push_back(shown);
          layer_->AddGameObject(shown.Get());
        }
      }
      circleDisplaysInUse_ = static_cast<int32_t>(circleCount);
    }
  }

  if (showBoundingRectangle_) {
    const Collision2D::KelRect r = object->GetCurrentBoundingRectangle();
    // The corners run top-left, top-right, bottom-right, bottom-left. Side i joins corner i to
    // corner (i+1)%4, so i=3 closes the rectangle from bottom-left back to top-left.
    const Math::Point2D corners[4] = {Math::Point2D(r.left, r.top), Math::Point2D(r.right, r.top),
                                      Math::Point2D(r.right, r.bottom), Math::Point2D(r.left, r.bottom)};
    for (int i = 0; i < 4; ++i) {
      const Math::Point2D& a = corners[i];
      const Math::Point2D& b = corners[(i + 1) % 4];
      // Reused sides get new endpoints and colour; only new sides get the z order and visibility.
      if (rectangleSides_[i]) {
        rectangleSides_[i]->SetStartPoint(a);
        rectangleSides_[i]->SetEndPoint(b);
        rectangleSides_[i]->SetModulationColor(boundingRectangleColor_);
      } else {
        rectangleSides_[i] = new ("Tandrel_Sprite", __LINE__) Line(a, b);
        rectangleSides_[i]->SetZOrder(z);
        rectangleSides_[i]->SetVisible(true);
        rectangleSides_[i]->SetModulationColor(boundingRectangleColor_);
        layer_->AddGameObject(rectangleSides_[i].Get());
      }
    }
  }
}

// Null viewport, missing render sprite or no camera gives false.
bool Sprite::IsInViewport(Viewport* viewport) {
  if (!viewport || !sprite_) return false;
  Camera* camera = viewport->GetCamera();
  if (!camera) return false;
  Math::BoundingBox box;
  sprite_->GetWorldBounds(box);
  Engine::Frustum frustum;
  camera->ComputeFrustum(frustum, viewport->GetWidth(), viewport->GetHeight());
  // A box only partly inside the frustum still counts as in the viewport.
  return frustum.ClassifyBox(box) != Math::CLASSIFY_OUTSIDE;
}

// ---- Collision references of a saved game ----

void Sprite::SaveCollisionReferences(Core::File& file) {
  Collision2D::CollisionEngine* collision = Collision();
  Collision2D::CollisionResults* results = GetCollisionResults();
  // One int32 is written for each bounding-rectangle and geometry result in use: the owner's id,
  // or -1 when none is found. LoadCollisionReferences reads them back in the same order.
  if (!results) return;
  const int32_t rectangles = Current(results->currentBoundingRectanglesNumber, results->boundingRectangles.size());
  const int32_t geometries = Current(results->currentGeometriesNumber, results->geometries.size());
  for (int32_t i = 0; i < rectangles; ++i) {
    const Collision2D::BRECT_C& record = results->boundingRectangles[static_cast<size_t>(i)];
    GameObject* owner = OwnerOf(collision, static_cast<uint32_t>(record.id));
    file.WriteInt32(owner ? owner->GetID() : -1);
  }
  for (int32_t i = 0; i < geometries; ++i) {
    GameObject* owner = OwnerOf(collision, static_cast<uint32_t>(results->geometries[static_cast<size_t>(i)].id));
    file.WriteInt32(owner ? owner->GetID() : -1);
  }
}

void Sprite::LoadCollisionReferences(Core::File& file, const Level* level) {
  Collision2D::CollisionResults* results = GetCollisionResults();
  // The counts are taken from the current results again, so they must match those at save time for
  // the ids to line up.
  if (!results) return;
  const int32_t rectangles = Current(results->currentBoundingRectanglesNumber, results->boundingRectangles.size());
  const int32_t geometries = Current(results->currentGeometriesNumber, results->geometries.size());
  Game* game = Game::GetInstance();
  // With no level given, the game's current level is searched.
  if (!level) level = game ? game->GetCurrentLevel() : nullptr;
  for (int32_t i = 0; i < rectangles; ++i) {
    int32_t id = -1;
    // A failed read stops here, and the remaining results keep their values.
    if (!file.ReadInt32(id)) return;
    Sprite* found = nullptr;
    // Rectangle owners are searched across every layer in order, and the first match wins.
    for (int32_t l = 0; level && !found && l < level->GetLayersCount(); ++l) found = FindSprite(level->GetLayer(l), id);
    results->boundingRectangles[static_cast<size_t>(i)].otherUserData = found;
  }
  for (int32_t i = 0; i < geometries; ++i) {
    int32_t id = -1;
    if (!file.ReadInt32(id)) return;
    // Geometry owners are looked up only in the sprite's own layer.
    results->geometries[static_cast<size_t>(i)].otherUserData = FindSprite(layer_, id);
  }
}

// ---- Saved-game record ----

void Sprite::NetworkSyncSend(Core::File& file) {
  // The sprite's fields follow the game object's record; NetworkSyncReceive reads them in the same
  // order.
  GameObject::NetworkSyncSend(file);
  file.WriteString(GetCurrentAnimationName());
  file.WriteInt32(GetCurrentAnimationIndex());
  file.WriteInt32(GetCurrentFrameIndex());
  file.WriteUInt8(GetFlipHorizontal() ? 1 : 0);
  file.WriteUInt8(GetFlipVertical() ? 1 : 0);
  file.WriteUInt8(IsHUDObject() ? 1 : 0);
}

void Sprite::NetworkSyncReceive(Core::File& file) {
  Play(false);
  GameObject::NetworkSyncReceive(file);
  Core::String animation;
  int32_t animationIndex = 0, frameIndex = 0;
  uint8_t flipH = 0, flipV = 0, hud = 0;
  file.ReadString(animation);
  file.ReadInt32(animationIndex);
  file.ReadInt32(frameIndex);
  file.ReadUInt8(flipH);
  file.ReadUInt8(flipV);
  file.ReadUInt8(hud);
  // Every field is read first; none is applied if any read failed.
  if (file.IsFailed()) return;
  // Each value is applied only when it differs from the current one, in this order: name, then
  // index, then frame.
  if (animation != GetCurrentAnimationName()) SetCurrentAnimationName(animation, false);
  if (animationIndex != GetCurrentAnimationIndex()) SetCurrentAnimationIndex(animationIndex, false);
  if (frameIndex != GetCurrentFrameIndex()) SetCurrentFrameIndex(frameIndex, false);
  if ((flipH != 0) != GetFlipHorizontal()) SetFlipHorizontal(flipH != 0);
  if ((flipV != 0) != GetFlipVertical()) SetFlipVertical(flipV != 0);
  // The HUD flag is applied every time.
  SetHUDObject(hud != 0);
}

void Sprite::Save(Core::File& file) {
  // Every write here has a matching read in Load at the same position; a new field must be added
  // at the same place in both.
  GameObject::Save(file);
  Engine::Sprite* s = sprite_.Get();
  // Without a render sprite the count is 0, and no animations are written.
  const int32_t count = s ? s->GetAnimationsCount() : 0;
  file.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) file.WriteObject(s->GetAnimation(i).Get());
  file.WriteBool(GetFlipHorizontal());
  file.WriteBool(GetFlipVertical());
  file.WriteBool(GetLoop());
  file.WriteFloat(GetAnimationSpeed());
  file.WriteBool(IsPaused());
  file.WriteBool(IsPlaying());
  file.WriteInt32(GetCurrentAnimationIndex());
  file.WriteInt32(GetCurrentFrameIndex());
  file.WriteBool(IsHUDObject());
  file.WriteInt32(collisionActorIndex_);
  file.WriteBool(showCollisionData_);
  file.WriteBool(showBoundingRectangle_);
  file.WriteInt32(segmentDisplaysInUse_);
  file.WriteInt32(circleDisplaysInUse_);
  // Only the collision-data colour is saved; the bounding-rectangle colour is not part of the
  // record.
  Math::WriteColor(file, collisionDataColor_);
  file.WriteCount(circleDisplays_.size());
  for (auto& circle : circleDisplays_) file.WriteObject(circle.Get());
  file.WriteCount(segmentDisplays_.size());
  for (auto& line : segmentDisplays_) file.WriteObject(line.Get());
  // Where the animation stands within its frame: without it a loaded
  // sprite would turn its frames at other moments than the saved one.
  file.WriteFloat(s ? s->GetFrameTimer() : 0.0f);
  file.WriteBool(IsEndOfAnimation());
}

void Sprite::Load(Core::File& file) {
  GameObject::Load(file);

  int32_t count = 0;
  // Nothing of the sprite's own part is read when this count cannot be read.
  if (!file.ReadCount(count, 1)) return;
  // The textures of the animations being read are found there.
  Engine::SpriteAnimation::SetTextureFolder(PAL::ResourceFolder("Animations"));
  Engine::SpriteAnimationList animations;
  // The loop stops once the file goes bad, and the IsFailed check below then returns before
  // anything is applied.
  for (int32_t i = 0; i < count && file.Good(); ++i) {
    Engine::SpriteAnimation* animation = file.ReadObjectAs<Engine::SpriteAnimation>();
    // A class that does not read keeps the animation's place.
    if (!animation) animation = new ("Tandrel_Sprite", __LINE__) Engine::SpriteAnimation();
    animations.emplace_back(animation);
  }
  bool flipHorizontal = false, flipVertical = false, loop = true, paused = false, playing = false, hud = false;
  float speed = 1.0f;
  int32_t animationIndex = 0, frameIndex = 0, actorIndex = -1;
  bool showData = false, showRectangle = false;
  int32_t segmentsInUse = 0, circlesInUse = 0;
  Math::Color dataColor = collisionDataColor_;
  file.ReadBool(flipHorizontal);
  file.ReadBool(flipVertical);
  file.ReadBool(loop);
  file.ReadFloat(speed);
  file.ReadBool(paused);
  file.ReadBool(playing);
  file.ReadInt32(animationIndex);
  file.ReadInt32(frameIndex);
  file.ReadBool(hud);
  file.ReadInt32(actorIndex);
  file.ReadBool(showData);
  file.ReadBool(showRectangle);
  file.ReadInt32(segmentsInUse);
  file.ReadInt32(circlesInUse);
  Math::ReadColor(file, dataColor);
  std::vector<Core::SmartPointer<Circle>> circles;
  std::vector<Core::SmartPointer<Line>> segments;
  // Entries that do not read as circles are skipped, so the list can be shorter than the saved
  // count and the in-use counts.
  if (file.ReadCount(count, 1)) {
    for (int32_t i = 0; i < count && file.Good(); ++i) {
      if (Circle* circle = file.ReadObjectAs<Circle>()) circles.emplace_back(circle);
    }
  }
  if (file.ReadCount(count, 1)) {
    for (int32_t i = 0; i < count && file.Good(); ++i) {
      if (Line* line = file.ReadObjectAs<Line>()) segments.emplace_back(line);
    }
  }
  float frameTimer = 0.0f;
  bool endOfAnimation = false;
  file.ReadFloat(frameTimer);
  file.ReadBool(endOfAnimation);
  // On failure the sprite keeps its previous render sprite and settings; only the game object's
  // part has been loaded.
  if (file.IsFailed()) return;

  AttachRenderSprite(new ("Tandrel_Sprite", __LINE__) Engine::Sprite(animations));
  // Re-applies the object's visibility after the render sprite was replaced.
  SetVisible(GetVisible());
  SetFlipHorizontal(flipHorizontal);
  SetFlipVertical(flipVertical);
  SetLoop(loop);
  SetAnimationSpeed(speed);
  // Playing wins over paused; when the record has neither, Play(false) is called.
  if (playing) {
    Play(true);
  } else if (paused) {
    Pause();
  } else {
    Play(false);
  }
  // The render sprite refuses indices that name nothing.
  if (animationIndex != GetCurrentAnimationIndex()) sprite_->SetCurrentAnimationIndex(animationIndex, true);
  if (frameIndex != GetCurrentFrameIndex()) sprite_->SetCurrentFrameIndex(frameIndex, true);
  // Restored last, after the animation and frame it belongs to are set.
  sprite_->RestoreFrameTiming(frameTimer, endOfAnimation);
  SetHUDObject(hud);
  collisionActorIndex_ = actorIndex;

  Collision2D::CollisionEngine* collision = Collision();
  if (Collision2D::DynamicObject* object = collision ? collision->GetDynamicObject(collisionHandle_) : nullptr) {
    // This lets OwnerOf map the dynamic object back to this sprite.
    object->SetUserData(this);
    // -1 or an index past the game's list binds no actor: no collision
    // frame.
    Game* game = Game::GetInstance();
    const std::vector<Collision2D::CollisionActor*>* actors = game ? &game->GetCollisionActors() : nullptr;
    if (actors && actorIndex >= 0 && static_cast<size_t>(actorIndex) < actors->size()) {
      // The actor's data is bound at the animation and frame just restored.
      object->AddCollisionData((*actors)[static_cast<size_t>(actorIndex)], GetCurrentAnimationIndex(),
                               GetCurrentFrameIndex());
    }
  }

  showCollisionData_ = showData;
  showBoundingRectangle_ = showRectangle;
  segmentDisplaysInUse_ = segmentsInUse;
  circleDisplaysInUse_ = circlesInUse;
  collisionDataColor_ = dataColor;
  // The swap hands the read lists to the sprite; the previous lists go out with the locals.
  circleDisplays_.swap(circles);
  segmentDisplays_.swap(segments);
}

}  // namespace Tandrel
