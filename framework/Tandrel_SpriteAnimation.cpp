/*
 * Builds the engine animation for one image strip and answers queries about it. The constructor
 * checks the grid, loads the texture, cuts it into equal cells and hands the frame list to a new
 * engine animation. Every getter reads the engine animation when there is one. Without one, the
 * name and loop getters return the values last stored here and the sizes return 0.
 */
#include "framework/Tandrel_SpriteAnimation.h"

#include <cstdio>

#include "renderer/Renderer_Texture.h"

namespace Tandrel {

SpriteAnimation::SpriteAnimation(const Core::String& imageFile, int32_t columns, int32_t rows,
                                 const std::vector<float>& delays) {
  // A refused strip returns before loading anything, so animation_ stays empty.
  if (columns <= 0 || rows <= 0) {
    std::fprintf(stderr, "Animation strip \"%s\" has %d columns and %d rows; it is not divided into frames.\n",
                 imageFile.c_str(), static_cast<int>(columns), static_cast<int>(rows));
    return;
  }
  Core::SmartPointer<Renderer::ITexture> texture = Renderer::LoadTexture(imageFile.ToStdString(), true);
  // Integer division drops any remainder: a 256-pixel-wide strip with 3 columns gives 85-pixel
  // frames.
  frameWidth_ = texture->GetWidth() / columns;
  frameHeight_ = texture->GetHeight() / rows;
  frames_.reserve(delays.size());
  // The number of delays, not columns times rows, sets the frame count.
  for (size_t i = 0; i < delays.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    // Frames fill the grid row by row. With 4 columns, frame 6 is column 2, row 1.
    frames_.push_back(Engine::SpriteFrame{index % columns, index / columns, delays[i]});
  }
  textureFile_ = texture->GetFileName();
  animation_ = new ("Tandrel_SpriteAnimation", __LINE__)
      Engine::SpriteAnimation(texture, frameWidth_, frameHeight_, frames_);
}

SpriteAnimation::~SpriteAnimation() = default;

void SpriteAnimation::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "SpriteAnimation"); }

void SpriteAnimation::SetName(const Core::String& name) {
  name_ = name;
  if (animation_) animation_->SetName(name.ToStdString());
}

Core::String SpriteAnimation::GetName() const { return animation_ ? Core::String(animation_->GetName()) : name_; }

int32_t SpriteAnimation::GetFrameWidth() const { return animation_ ? animation_->GetFrameWidth() : 0; }
int32_t SpriteAnimation::GetFrameHeight() const { return animation_ ? animation_->GetFrameHeight() : 0; }
int32_t SpriteAnimation::GetFramesCount() const { return animation_ ? animation_->GetFramesCount() : 0; }

float SpriteAnimation::GetFrameDelay(int32_t frameIndex) const {
  return animation_ ? animation_->GetFrame(frameIndex).delay : 0.0f;
}

void SpriteAnimation::SetLoopStartingFrame(int32_t index) {
  // The stored copy is what the getter returns when there is no engine animation.
  loopStart_ = index;
  if (animation_) animation_->SetLoopStartingFrame(index);
}

void SpriteAnimation::SetLoopEndingFrame(int32_t index) {
  loopEnd_ = index;
  if (animation_) animation_->SetLoopEndingFrame(index);
}

int32_t SpriteAnimation::GetLoopStartingFrame() const {
  return animation_ ? animation_->GetLoopStartingFrame() : loopStart_;
}

int32_t SpriteAnimation::GetLoopEndingFrame() const { return animation_ ? animation_->GetLoopEndingFrame() : loopEnd_; }

}  // namespace Tandrel
