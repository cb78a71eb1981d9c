/*
 * Registers Sprite and SpriteAnimation with the class registry, then implements their saving,
 * loading, frame stepping and drawing. A SpriteAnimation holds frame records, loop bounds, a cell
 * size and a shared texture. A Sprite holds a list of shared animations plus the indices of the
 * current animation and frame. Update moves currentFrame_ through the current animation's frames.
 * SubmitRenderItems turns the same indices into one unit quad in the current render queue, scaled
 * to the cell size, with a texture matrix that picks the cell.
 */
#include "engine/Engine_Sprite.h"

#include <cstdio>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "core/Core_String.h"
#include "engine/Engine_Group.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Internal_RenderQueue.h"
#include "math/Math_ClassifyResult.h"
#include "platform/PAL_Files.h"
#include "renderer/Renderer_Texture.h"

namespace Engine {

namespace {

// Create functions the class registry calls by class name when a saved object is read; they build
// default objects for Load to fill.
Core::Object* CreateSprite() { return new ("Engine_Sprite", __LINE__) Sprite(); }
Core::Object* CreateSpriteAnimation() { return new ("Engine_Sprite", __LINE__) SpriteAnimation(); }
Core::ClassRegistration s_spriteRegistration("Engine::Sprite", &CreateSprite);
Core::ClassRegistration s_animationRegistration("Engine::SpriteAnimation", &CreateSpriteAnimation);

// Empty: the default folder beside the executable.
std::string g_textureFolder;

// One unsigned comparison rejects both ends: a negative index such as -1 becomes 4294967295, which
// is never below a list size.
bool Below(int32_t index, size_t count) { return static_cast<uint32_t>(index) < count; }

}  // namespace

// ---- SpriteAnimation ----

SpriteAnimation::SpriteAnimation() {}

SpriteAnimation::SpriteAnimation(const Core::SmartPointer<Renderer::ITexture>& texture, int32_t frameWidth,
                                 int32_t frameHeight, const std::vector<SpriteFrame>& frames)
    : frames_(frames),
      texture_(texture),
      loopStart_(0),
      loopEnd_(frames.empty() ? 0 : static_cast<int32_t>(frames.size()) - 1),
      frameWidth_(frameWidth),
      frameHeight_(frameHeight) {}

SpriteAnimation::~SpriteAnimation() = default;

SpriteFrame SpriteAnimation::GetFrame(int32_t index) const {
  return Below(index, frames_.size()) ? frames_[static_cast<size_t>(index)] : SpriteFrame();
}

void SpriteAnimation::SetTextureFolder(const std::string& folder) { g_textureFolder = folder; }

std::string SpriteAnimation::GetTextureFolder() {
  // A folder set through SetTextureFolder takes precedence over the platform resource folder.
  if (!g_textureFolder.empty()) return g_textureFolder;
  return PAL::ResourceFolder("Animations");
}

void SpriteAnimation::Save(Core::File& file) {
  // The field order here must match Load, which reads the same sequence back.
  file.WriteCount(frames_.size());
  for (const SpriteFrame& frame : frames_) {
    file.WriteInt32(frame.column);
    file.WriteInt32(frame.row);
    file.WriteFloat(frame.delay);
  }
  file.WriteString(name_);
  // Only the bare file name is written, because Load refuses names with a directory part and looks
  // names up in the texture folder.
  const Core::String textureName = texture_ ? Core::String(texture_->GetFileName()) : Core::String();
  file.WriteString(Core::String::StripDirectory(textureName));
  file.WriteInt32(loopStart_);
  file.WriteInt32(loopEnd_);
  file.WriteInt32(frameWidth_);
  file.WriteInt32(frameHeight_);
}

void SpriteAnimation::Load(Core::File& file) {
  int32_t count = 0;
  // 12 is the saved size of one frame (two 32-bit integers and a float), given as the fewest bytes
  // each counted element takes.
  if (!file.ReadCount(count, 12)) return;
  std::vector<SpriteFrame> frames(static_cast<size_t>(count));
  for (SpriteFrame& frame : frames) {
    file.ReadInt32(frame.column);
    file.ReadInt32(frame.row);
    file.ReadFloat(frame.delay);
  }
  std::string name;
  std::string textureName;
  file.ReadString(name);
  file.ReadString(textureName);
  int32_t values[4] = {0, 0, 0, 0};
  for (int32_t& value : values) file.ReadInt32(value);
  // Everything is read into locals first, so a failed stream leaves this animation as it was.
  if (file.IsFailed()) return;

  frames_.swap(frames);
  name_ = name;
  loopStart_ = values[0];
  loopEnd_ = values[1];
  frameWidth_ = values[2];
  frameHeight_ = values[3];
  // The old texture is dropped before the name is checked, so an empty or refused name leaves the
  // animation without one.
  texture_.Reset();
  if (textureName.empty()) return;
  if (PAL::IsPlainFileName(textureName)) {
    texture_ = Renderer::LoadTexture(GetTextureFolder() + "/" + textureName, true);
  } else {
    std::fprintf(stderr, "Sprite animation texture \"%s\" is not a plain file name; the animation has no texture.\n",
                 textureName.c_str());
  }
}

// ---- Sprite ----

Sprite::Sprite() : tint_(0.0f, 0.0f, 0.0f, 1.0f) { SetModelBox(); }

Sprite::Sprite(const SpriteAnimationList& animations) : animations_(animations) { SetModelBox(); }

Sprite::Sprite(const Sprite& other)
    : Node(other),
      animations_(other.animations_),
      tint_(other.tint_),
      opacity_(other.opacity_),
      frameTimer_(other.frameTimer_),
      speed_(other.speed_),
      currentFrame_(other.currentFrame_),
      currentAnimation_(other.currentAnimation_),
      endOfAnimation_(other.endOfAnimation_),
      loop_(other.loop_),
      playing_(other.playing_),
      paused_(other.paused_),
      flipHorizontal_(other.flipHorizontal_),
      flipVertical_(other.flipVertical_) {}

Sprite::~Sprite() = default;

Sprite* Sprite::Clone() { return new ("Engine_Sprite", __LINE__) Sprite(*this); }

void Sprite::SetModelBox() {
  bounds_.SetBoxes(Math::BoundingBox(Math::Vector3D(-0.5f, -0.5f, -1.0f), Math::Vector3D(0.5f, 0.5f, 0.0f)));
}

// ---- Saved record ----

void Sprite::Save(Core::File& file) {
  // The base node record comes first, and Load reads it back in the same place.
  Node::Save(file);
  file.WriteCount(animations_.size());
  for (const auto& animation : animations_) file.WriteObject(animation.Get());
  Math::WriteColor(file, tint_);
  file.WriteFloat(opacity_);
  file.WriteFloat(frameTimer_);
  file.WriteFloat(speed_);
  file.WriteInt32(currentFrame_);
  file.WriteInt32(currentAnimation_);
  // Six flags, one byte each, in the order Load's flag array reads them.
  for (uint8_t flag : {endOfAnimation_, loop_, playing_, paused_, flipHorizontal_, flipVertical_}) {
    file.WriteUInt8(flag);
  }
}

void Sprite::Load(Core::File& file) {
  Node::Load(file);
  int32_t count = 0;
  // An object reference takes at least one byte.
  if (!file.ReadCount(count, 1)) return;
  for (int32_t i = 0; i < count && file.Good(); ++i) {
    // Each animation read is appended to animations_; a reference that yields no SpriteAnimation
    // is skipped, so fewer than count may be added.
    if (SpriteAnimation* animation = file.ReadObjectAs<SpriteAnimation>()) animations_.emplace_back(animation);
  }
  Math::Color tint = tint_;
  Math::ReadColor(file, tint);
  float values[3] = {opacity_, frameTimer_, speed_};
  for (float& value : values) file.ReadFloat(value);
  int32_t frame = 0;
  int32_t animation = 0;
  file.ReadInt32(frame);
  file.ReadInt32(animation);
  uint8_t flags[6] = {endOfAnimation_, loop_, playing_, paused_, flipHorizontal_, flipVertical_};
  for (uint8_t& flag : flags) file.ReadUInt8(flag);
  // On a failed stream, the tint, timing values, flags and indices keep their previous values.
  if (file.IsFailed()) return;

  tint_ = tint;
  opacity_ = values[0];
  frameTimer_ = values[1];
  speed_ = values[2];
  endOfAnimation_ = flags[0];
  loop_ = flags[1];
  playing_ = flags[2];
  paused_ = flags[3];
  flipHorizontal_ = flags[4];
  flipVertical_ = flags[5];
  // Indices from the record are taken only when they name something.
  currentAnimation_ = Below(animation, animations_.size()) ? animation : 0;
  Core::SmartPointer<SpriteAnimation> current = GetCurrentAnimation();
  // This check uses the animation just chosen, so it must follow the assignment above; with no
  // current animation the frame becomes 0.
  currentFrame_ = current && Below(frame, current->GetFrames().size()) ? frame : 0;
}

// ---- Playing ----

void Sprite::Play(bool play) {
  if (play) {
    // Rewinds only when the sprite is neither playing nor paused and its last update ended the
    // animation; a paused sprite resumes on its current frame.
    if (!playing_ && !paused_ && endOfAnimation_) currentFrame_ = 0;
    playing_ = 1;
    paused_ = 0;
  } else {
    playing_ = 0;
    paused_ = 0;
    // Stopping rewinds the frame but keeps frameTimer_.
    currentFrame_ = 0;
  }
}

void Sprite::Pause() {
  playing_ = 0;
  paused_ = 1;
}

void Sprite::Update(float dt) {
  RunUpdateCallback(dt);
  const SpriteAnimation* animation = PeekCurrentAnimation();
  if (!animation) return;
  const std::vector<SpriteFrame>& frames = animation->GetFrames();
  if (frames.empty()) return;
  const float scaled = dt * speed_;
  // The update callback above runs whether or not the sprite is playing.
  if (!playing_) return;
  // Cleared on every playing update, so the flag is set only right after the update that wrapped
  // or stopped the animation.
  endOfAnimation_ = 0;
  frameTimer_ += scaled;
  // An out-of-range frame index reads as a zero delay and moves on at once.
  const float delay = Below(currentFrame_, frames.size()) ? frames[static_cast<size_t>(currentFrame_)].delay : 0.0f;
  // The comparison is strict: with a 0.1 delay, a timer of exactly 0.1 waits one more update.
  if (!(frameTimer_ > delay)) return;

  frameTimer_ = 0.0f;
  ++currentFrame_;
  const uint32_t count = static_cast<uint32_t>(frames.size());
  uint32_t limit;
  int32_t restart;
  // With 6 frames, loop start 2 and loop end 4, the limit is 5, so leaving frame 4 goes to frame
  // 2; a loop end of 9 gives a limit of 10, cut to 6.
  if (loop_) {
    // Loop bounds come from records and scripts: the end stops at the
    // list's end, a start outside the list restarts at frame 0.
    limit = static_cast<uint32_t>(animation->GetLoopEndingFrame()) + 1u;
    if (limit > count) limit = count;
    restart = Below(animation->GetLoopStartingFrame(), count) ? animation->GetLoopStartingFrame() : 0;
  } else {
    limit = count;
    // Without looping, the sprite holds its last frame: with 6 frames, stepping to 6 puts it back
    // on 5 and stops playing.
    restart = static_cast<int32_t>(count) - 1;
  }
  // A negative currentFrame_, read as unsigned, exceeds any limit and is restarted as well.
  if (static_cast<uint32_t>(currentFrame_) >= limit) {
    currentFrame_ = restart;
    endOfAnimation_ = 1;
    if (!loop_) playing_ = 0;
  }
}

// ---- Animations and frames ----

Core::SmartPointer<SpriteAnimation> Sprite::GetAnimation(int32_t index) const {
  return Below(index, animations_.size()) ? animations_[static_cast<size_t>(index)]
                                          : Core::SmartPointer<SpriteAnimation>();
}

std::string Sprite::GetCurrentAnimationName() const {
  Core::SmartPointer<SpriteAnimation> animation = GetCurrentAnimation();
  return animation ? animation->GetName() : std::string();
}

void Sprite::SetCurrentAnimationIndex(int32_t index, bool force) {
  if (!Below(index, animations_.size())) return;
  if (!force && index == currentAnimation_) return;
  currentAnimation_ = index;
  const SpriteAnimation* animation = animations_[static_cast<size_t>(index)].Get();
  // The frame, timer and end flag reset only when the new animation has frames; otherwise the old
  // values stay.
  if (animation && animation->GetFramesCount() > 0) {
    endOfAnimation_ = 0;
    frameTimer_ = 0.0f;
    currentFrame_ = 0;
  }
}

void Sprite::SetCurrentAnimationByName(const std::string& name, bool force) {
  int32_t index = 0;
  for (size_t i = 0; i < animations_.size(); ++i) {
    // Null entries are skipped. A missing name falls through to index 0, which does nothing when
    // force is false and animation 0 is already current.
    if (animations_[i] && animations_[i]->GetName() == name) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  SetCurrentAnimationIndex(index, force);
}

SpriteFrame Sprite::GetCurrentFrame() const {
  Core::SmartPointer<SpriteAnimation> animation = GetCurrentAnimation();
  return animation ? animation->GetFrame(currentFrame_) : SpriteFrame();
}

void Sprite::SetCurrentFrameIndex(int32_t index, bool force) {
  Core::SmartPointer<SpriteAnimation> animation = GetCurrentAnimation();
  if (!animation || !Below(index, animation->GetFrames().size())) return;
  if (force || index != currentFrame_) {
    currentFrame_ = index;
    frameTimer_ = 0.0f;
  }
  // The end flag clears even when the frame did not change.
  endOfAnimation_ = 0;
}

void Sprite::GoToFirstFrame(bool force) {
  Core::SmartPointer<SpriteAnimation> animation = GetCurrentAnimation();
  if (!animation || animation->GetFramesCount() == 0) return;
  if (force || currentFrame_ != 0) {
    currentFrame_ = 0;
    frameTimer_ = 0.0f;
  }
  endOfAnimation_ = 0;
}

void Sprite::GoToLastFrame(bool force) {
  Core::SmartPointer<SpriteAnimation> animation = GetCurrentAnimation();
  if (!animation || animation->GetFramesCount() == 0) return;
  const int32_t last = animation->GetFramesCount() - 1;
  if (force || currentFrame_ != last) {
    currentFrame_ = last;
    frameTimer_ = 0.0f;
  }
  endOfAnimation_ = 0;
}

// ---- Placement and drawing ----

Math::Matrix4x4 Sprite::GetFrameTransform(const Math::Matrix4x4& parentWorld) const {
  const SpriteAnimation* animation = PeekCurrentAnimation();
  // Without an animation, the scale is zero and the quad collapses to a point.
  const float width = animation ? static_cast<float>(animation->GetFrameWidth()) : 0.0f;
  const float height = animation ? static_cast<float>(animation->GetFrameHeight()) : 0.0f;
  // A 32 by 16 cell turns the model box's unit square into 32 by 16 units, and a flip negates that
  // axis.
  return parentWorld * Math::ScalingMatrix4x4(flipHorizontal_ ? -width : width, flipVertical_ ? -height : height, 1.0f);
}

Math::Matrix4x4 Sprite::GetTextureMatrix() const {
  const SpriteAnimation* animation = PeekCurrentAnimation();
  if (!animation || !animation->GetTexture()) return Math::Matrix4x4();
  const int32_t textureWidth = animation->GetTexture()->GetWidth();
  const int32_t textureHeight = animation->GetTexture()->GetHeight();
  // A texture without size has no cells to select.
  if (textureWidth <= 0 || textureHeight <= 0) return Math::Matrix4x4();
  // With a 128 by 64 texture and 32 by 16 cells, u and v are both 0.25; a frame at column 2, row 1
  // then starts at (0.5, 0.25).
  const float u = static_cast<float>(animation->GetFrameWidth()) / static_cast<float>(textureWidth);
  const float v = static_cast<float>(animation->GetFrameHeight()) / static_cast<float>(textureHeight);
  const SpriteFrame frame = animation->GetFrame(currentFrame_);
  // Column and row are taken as unsigned 8-bit values: -1 becomes 255 and 258 becomes 2.
  const float column = static_cast<float>(static_cast<uint8_t>(frame.column));
  const float row = static_cast<float>(static_cast<uint8_t>(frame.row));
  // Translation(u column, v row) x Scaling(u, v), written out: with every
  // factor finite the product's sums add only zeros to these entries, so
  // they are its exact bits.
  Math::Matrix4x4 m;
  // e[0] and e[5] shrink the unit square to one cell, and e[12] and e[13] move it onto the frame's
  // cell.
  m.e[0] = u;
  m.e[5] = v;
  m.e[12] = u * column;
  m.e[13] = v * row;
  return m;
}

Math::Matrix4x4 Sprite::ParentStoredWorld() const {
  // Drawing builds on the parent's stored world transform; GetWorldBounds uses GetWorldTransform
  // instead. Without a parent, a default-constructed matrix is used.
  return parent_ ? parent_->GetStoredWorldTransform() : Math::Matrix4x4();
}

void Sprite::GetWorldBounds(Math::BoundingBox& out) {
  const Math::Matrix4x4 parentWorld = parent_ ? parent_->GetWorldTransform() : Math::Matrix4x4();
  // This also updates bounds_, so the box kept as current is the one returned.
  bounds_.Transform(GetFrameTransform(parentWorld));
  out = bounds_.GetCurrentBox();
}

void Sprite::SubmitRenderItems() {
  if (!visible_) return;
  // Nothing to show: no animation (or one without frames, or without a
  // texture: a refused file name) selected.
  const SpriteAnimation* animation = PeekCurrentAnimation();
  if (!animation || animation->GetFramesCount() == 0 || !animation->GetTexture()) return;
  RenderQueue* queue = RenderQueue::Instance();
  if (!queue) return;

  const Math::Matrix4x4 world = GetFrameTransform(ParentStoredWorld());
  // HUD sprites skip the bounds update and the frustum test, and pass true to AddUnitQuad.
  if (!hudObject_) {
    bounds_.Transform(world);
    if (SceneGraph* scene = SceneGraph::GetCurrent()) {
      // The frustum is the one SceneGraph::Render stored for the viewport being drawn; only a box
      // classified as outside is dropped.
      if (scene->GetFrustum().ClassifyBox(bounds_.GetCurrentBox()) == Math::CLASSIFY_OUTSIDE) return;
    }
  }
  // Filled where the queue keeps it (what AddItem would file for a
  // unit-quad item of these fields).
  RenderItem* item = queue->AddUnitQuad(hudObject_ != 0);
  if (!item) return;
  item->worldMatrix = world;
  item->textureMatrix = GetTextureMatrix();
  item->texture = animation->GetTexture();
  // The tint's own alpha is not drawn: the opacity is.
  item->color = Math::Color(tint_.R, tint_.G, tint_.B, opacity_);
}

}  // namespace Engine
