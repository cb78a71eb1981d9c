// Tandrel::Sprite: the animated game object. It owns a render sprite (an
// Engine::Sprite hung under the object's scene node), forwards animation
// control to it, hands the frame it shows (with the flips) to its collision
// object every frame so that the collision shapes follow the animation,
// and can show its collision shapes and bounding rectangle with line and
// circle objects of its layer.
//
// Design note: saved records and indices.
// - The collision-actor index names an actor in the game's list. -1 (the
//   default) or an index past the list's end binds no actor: the object
//   then has no collision frame until something binds one.
// - The display counts in a record are trusted only up to the lists read
//   with them.
// - The display objects belong to the layer like any object; the sprite
//   holds counted references so that it never reaches a freed one.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/Engine_Sprite.h"
#include "framework/Tandrel_Circle.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Line.h"
#include "framework/Tandrel_SpriteAnimation.h"
#include "math/Math_Color.h"

namespace Tandrel {

class Level;
class Viewport;

class Sprite : public GameObject {
 public:
  // No render sprite: the class-registry create function, filled by Load.
  Sprite();
  // A render sprite playing the animations' engine animations (a refused
  // strip takes an empty animation, so indices stay those of the list).
  explicit Sprite(const std::vector<SpriteAnimation*>& animations);
  // The game-object copy with a clone of the render sprite; actor index,
  // show flags and colours copied; no display objects.
  Sprite(const Sprite& other);
  ~Sprite() override;

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  Sprite* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  // The sync record also carries the shown animation, frame, flips and HUD
  // flag: a replica's frames come only from its host.
  void NetworkSyncSend(Core::File& file) override;
  void NetworkSyncReceive(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Sprite"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // The current collision frame to the collision object and the debug
  // display, then the game object's step.
  void FrameUpdate(float dt) override;
  // Opacity and modulation colour into the render sprite.
  void ApplyColor(float dt) override;

  Engine::Sprite* GetRenderSprite() const { return sprite_.Get(); }

  // ---- Animation control (nothing without a render sprite) ----
  int32_t GetAnimationsCount() const;
  // Only when the index differs from the current one.
  void SetCurrentAnimationIndex(int32_t index, bool force = false);
  int32_t GetCurrentAnimationIndex() const;
  // Only when the name differs from the current animation's.
  void SetCurrentAnimationName(const Core::String& name, bool force = false);
  Core::String GetCurrentAnimationName() const;
  // Only when the index differs from the current frame.
  void SetCurrentFrameIndex(int32_t index, bool force = false);
  int32_t GetCurrentFrameIndex() const;
  void GoToFirstFrame(bool force = false);
  void GoToLastFrame(bool force = false);
  // 0 for an animation or frame that does not exist.
  int32_t GetFramesCount(int32_t animationIndex) const;
  int32_t GetFrameWidth(int32_t animationIndex) const;
  int32_t GetFrameHeight(int32_t animationIndex) const;
  float GetFrameDelay(int32_t animationIndex, int32_t frameIndex) const;
  float GetCurrentFrameDelay() const;
  bool IsEndOfAnimation() const;
  void SetLoop(bool loop);
  bool GetLoop() const;
  // A negative factor is stored as 0.
  void SetAnimationSpeed(float speed);
  float GetAnimationSpeed() const;
  void Play(bool play = true);
  void Stop() { Play(false); }
  bool IsPlaying() const;
  void Pause();
  bool IsPaused() const;
  void SetFlipHorizontal(bool flip);
  bool GetFlipHorizontal() const;
  void SetFlipVertical(bool flip);
  bool GetFlipVertical() const;
  // Drawn in screen space, never culled.
  void SetHUDObject(bool on);
  bool IsHUDObject() const;

  // ---- Collision and display ----
  void SetCollisionActorIndex(int32_t index) { collisionActorIndex_ = index; }
  int32_t GetCollisionActorIndex() const { return collisionActorIndex_; }
  void SetVisibleCollisionData(bool visible);
  bool GetVisibleCollisionData() const { return showCollisionData_; }
  void SetVisibleBoundingRectangle(bool visible);
  bool GetVisibleBoundingRectangle() const { return showBoundingRectangle_; }
  void SetCollisionDataColor(const Math::Color& color) { collisionDataColor_ = color; }
  const Math::Color& GetCollisionDataColor() const { return collisionDataColor_; }
  void SetBoundingRectangleColor(const Math::Color& color) { boundingRectangleColor_ = color; }
  const Math::Color& GetBoundingRectangleColor() const { return boundingRectangleColor_; }
  int32_t GetSegmentDisplaysInUse() const { return segmentDisplaysInUse_; }
  int32_t GetCircleDisplaysInUse() const { return circleDisplaysInUse_; }
  const std::vector<Core::SmartPointer<Line>>& GetSegmentDisplays() const { return segmentDisplays_; }
  const std::vector<Core::SmartPointer<Circle>>& GetCircleDisplays() const { return circleDisplays_; }

  // False without a viewport, camera or render sprite; else whether the
  // render sprite's world box is not wholly outside the camera's frustum
  // for the viewport's size.
  bool IsInViewport(Viewport* viewport);
  // The ids of the objects named by this frame's bounding-rectangle, then
  // geometry results (-1 for a result without an owner), and back: a
  // bounding-rectangle result finds its sprite in `level` (the level being
  // read; the current level when none is given), a geometry result in this
  // sprite's layer.
  void SaveCollisionReferences(Core::File& file);
  void LoadCollisionReferences(Core::File& file, const Level* level = nullptr);

  // Shows the collision object's current shapes (when asked to).
  void UpdateDebugDisplay();

 private:
  void AttachRenderSprite(Engine::Sprite* sprite);
  void DestroyCollisionDisplays();

  Core::SmartPointer<Engine::Sprite> sprite_;
  int32_t collisionActorIndex_ = -1;
  std::vector<Core::SmartPointer<Line>> segmentDisplays_;
  std::vector<Core::SmartPointer<Circle>> circleDisplays_;
  int32_t segmentDisplaysInUse_ = 0;
  int32_t circleDisplaysInUse_ = 0;
  bool showCollisionData_ = false;
  Core::SmartPointer<Line> rectangleSides_[4];
  bool showBoundingRectangle_ = false;
  Math::Color collisionDataColor_{0.0f, 0.0f, 0.0f, 1.0f};
  Math::Color boundingRectangleColor_{0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace Tandrel
