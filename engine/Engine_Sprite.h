// Sprites of the scene: a leaf that draws one textured quad showing the
// current frame of one of its animations, and the animations themselves
// (strips of equal cells cut from one texture, each cell shown for its own
// delay).
//
// Design note: frame stepping and trust.
// - Update advances at most one frame per call: when the time spent on the
//   frame passes (strictly) the frame's delay the timer restarts at 0 and
//   the remainder is dropped. A looping animation wraps from its loop end
//   to its loop start, a non-looping one stops on its last frame.
// - Animation, frame and loop indices can come from saved records and
//   scripts. Every use checks them against the lists: an index outside its
//   list selects nothing (a zero frame record, no animation), a loop end
//   past the frame list stops at the list's end and a loop start outside it
//   restarts at frame 0, so no value reaches past a list.
// - A saved animation names its texture by bare file name, read from the
//   texture folder (Resources/Animations beside the executable unless set
//   otherwise); a name with a directory part is refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine_Node.h"
#include "math/Math_BoundingBox.h"
#include "math/Math_Color.h"
#include "math/Math_Matrix4x4.h"
#include "renderer/Renderer_ITexture.h"

namespace Engine {

// One cell of an animation strip (also its 12-byte saved form). Column and
// row count frame widths and heights from the texture origin; they select
// the cell as unsigned 8-bit values.
struct SpriteFrame {
  int32_t column = 0;
  int32_t row = 0;
  float delay = 0.0f;  // seconds of animation time
};

class SpriteAnimation : public Core::Object {
 public:
  // An empty animation: no frames, no name, no texture, all integers 0
  // (the class-registry create function).
  SpriteAnimation();
  // The frames copied; loop from 0 to the last frame (0 without frames).
  SpriteAnimation(const Core::SmartPointer<Renderer::ITexture>& texture, int32_t frameWidth, int32_t frameHeight,
                  const std::vector<SpriteFrame>& frames);
  SpriteAnimation(const SpriteAnimation&) = delete;
  SpriteAnimation& operator=(const SpriteAnimation&) = delete;
  ~SpriteAnimation() override;

  // Frames, name, texture file name (no directory), loop start and end,
  // frame width and height.
  void Save(Core::File& file) override;
  // The same fields; the texture is loaded with mipmaps from the texture
  // folder. A damaged frame count fails the stream.
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Engine::SpriteAnimation"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetName() const { return name_; }
  Core::SmartPointer<Renderer::ITexture> GetTexture() const { return texture_; }
  int32_t GetFrameWidth() const { return frameWidth_; }
  int32_t GetFrameHeight() const { return frameHeight_; }
  void SetLoopStartingFrame(int32_t index) { loopStart_ = index; }
  int32_t GetLoopStartingFrame() const { return loopStart_; }
  void SetLoopEndingFrame(int32_t index) { loopEnd_ = index; }
  int32_t GetLoopEndingFrame() const { return loopEnd_; }
  int32_t GetFramesCount() const { return static_cast<int32_t>(frames_.size()); }
  // A zero record for an index outside the list.
  SpriteFrame GetFrame(int32_t index) const;
  const std::vector<SpriteFrame>& GetFrames() const { return frames_; }

  // Where loaded animations read their textures (no trailing separator).
  static void SetTextureFolder(const std::string& folder);
  static std::string GetTextureFolder();

 private:
  std::vector<SpriteFrame> frames_;
  std::string name_;
  Core::SmartPointer<Renderer::ITexture> texture_;
  int32_t loopStart_ = 0;
  int32_t loopEnd_ = 0;
  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
};

using SpriteAnimationList = std::vector<Core::SmartPointer<SpriteAnimation>>;

class Sprite : public Node {
 public:
  // No animations and an opaque black tint: the class-registry create
  // function, whose other fields Load fills.
  Sprite();
  // The list copied (the animations are shared); white tint, playing off.
  explicit Sprite(const SpriteAnimationList& animations);
  // The node copy and every field; the same animation objects.
  Sprite(const Sprite& other);
  ~Sprite() override;

  Sprite* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Engine::Sprite"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // The update callback, then the frame stepping (no world transform or
  // bounds of its own).
  void Update(float dt) override;
  void Render(const Frustum&) override { SubmitRenderItems(); }
  void RenderTree() override { SubmitRenderItems(); }
  // One unit-quad item for the current frame, unless hidden or (world
  // sprites) outside the current scene graph's frustum.
  void SubmitRenderItems() override;

  // ---- Playing ----
  void Play(bool play);
  void Pause();
  bool IsPlaying() const { return playing_ != 0; }
  bool IsPaused() const { return paused_ != 0; }
  bool IsEndOfAnimation() const { return endOfAnimation_ != 0; }
  void SetLoop(bool loop) { loop_ = loop ? 1 : 0; }
  bool GetLoop() const { return loop_ != 0; }
  void SetAnimationSpeed(float speed) { speed_ = speed; }
  float GetAnimationSpeed() const { return speed_; }
  float GetFrameTimer() const { return frameTimer_; }
  // Where a saved sprite was within its current frame: the time spent on
  // it and whether the last update ended the animation.
  void RestoreFrameTiming(float frameTimer, bool endOfAnimation) {
    frameTimer_ = frameTimer;
    endOfAnimation_ = endOfAnimation ? 1 : 0;
  }

  // ---- Appearance ----
  void SetFlipHorizontal(bool flip) { flipHorizontal_ = flip ? 1 : 0; }
  bool GetFlipHorizontal() const { return flipHorizontal_ != 0; }
  void SetFlipVertical(bool flip) { flipVertical_ = flip ? 1 : 0; }
  bool GetFlipVertical() const { return flipVertical_ != 0; }
  void SetOpacity(float opacity) { opacity_ = opacity; }
  float GetOpacity() const { return opacity_; }
  void SetColor(float r, float g, float b, float a) { tint_ = Math::Color(r, g, b, a); }
  const Math::Color& GetColor() const { return tint_; }

  // ---- Animations and frames ----
  int32_t GetAnimationsCount() const { return static_cast<int32_t>(animations_.size()); }
  // Null for an index outside the list.
  Core::SmartPointer<SpriteAnimation> GetAnimation(int32_t index) const;
  Core::SmartPointer<SpriteAnimation> GetCurrentAnimation() const { return GetAnimation(currentAnimation_); }
  int32_t GetCurrentAnimationIndex() const { return currentAnimation_; }
  // Empty when there is no current animation.
  std::string GetCurrentAnimationName() const;
  void SetCurrentAnimationIndex(int32_t index, bool force);
  // The first animation of that exact name, else animation 0.
  void SetCurrentAnimationByName(const std::string& name, bool force);
  int32_t GetCurrentFrameIndex() const { return currentFrame_; }
  // A zero record when the current animation or frame does not exist.
  SpriteFrame GetCurrentFrame() const;
  void SetCurrentFrameIndex(int32_t index, bool force);
  void GoToFirstFrame(bool force);
  void GoToLastFrame(bool force);

  // ---- Placement ----
  // The parent's world transform × the frame's scale (a flip negates its
  // axis): the quad measures frame width × height, centred on the parent.
  Math::Matrix4x4 GetFrameTransform(const Math::Matrix4x4& parentWorld) const;
  // Maps the unit quad's texture coordinates onto the current frame's cell.
  Math::Matrix4x4 GetTextureMatrix() const;
  // The model box through the frame transform built on the parent's
  // current world transform; also kept as the current box.
  void GetWorldBounds(Math::BoundingBox& out);

 private:
  void SetModelBox();
  // The current animation without taking a reference: the per-frame paths
  // (update, drawing) read it many thousands of times a frame.
  SpriteAnimation* PeekCurrentAnimation() const {
    return static_cast<uint32_t>(currentAnimation_) < animations_.size()
               ? animations_[static_cast<size_t>(currentAnimation_)].Get()
               : nullptr;
  }
  Math::Matrix4x4 ParentStoredWorld() const;

  SpriteAnimationList animations_;
  Math::Color tint_{1.0f, 1.0f, 1.0f, 1.0f};
  float opacity_ = 1.0f;
  float frameTimer_ = 0.0f;
  float speed_ = 1.0f;
  int32_t currentFrame_ = 0;
  int32_t currentAnimation_ = 0;
  uint8_t endOfAnimation_ = 0;
  uint8_t loop_ = 1;
  uint8_t playing_ = 0;
  uint8_t paused_ = 0;
  uint8_t flipHorizontal_ = 0;
  uint8_t flipVertical_ = 0;
};

}  // namespace Engine
