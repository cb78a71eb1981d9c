// Tandrel::SpriteAnimation: one named animation cut from one image strip.
// The image is loaded as a texture and divided into a grid of equal cells;
// frame i takes cell (i mod columns, i div columns) and the i-th delay. The
// object only builds and wraps the engine animation that sprites play:
// drawing, timing and saving are the engine animation's.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_Sprite.h"

namespace Tandrel {

class SpriteAnimation : public Core::Object {
 public:
  // A strip with no columns or no rows (or a negative count) cannot be
  // divided: it is refused with a line on stderr and the object has no
  // engine animation.
  SpriteAnimation(const Core::String& imageFile, int32_t columns, int32_t rows, const std::vector<float>& delays);
  SpriteAnimation(const SpriteAnimation&) = delete;
  SpriteAnimation& operator=(const SpriteAnimation&) = delete;
  ~SpriteAnimation() override;

  LuaScript* GetScript() override { return nullptr; }
  void PushToScript(lua_State* state) override;
  // Not written to files: sprites write the engine animations.
  void Save(Core::File&) override {}
  void Load(Core::File&) override {}

  // Also renames the engine animation (and so every sprite playing it).
  void SetName(const Core::String& name);
  Core::String GetName() const;
  // 0 without an engine animation.
  int32_t GetFrameWidth() const;
  int32_t GetFrameHeight() const;
  int32_t GetFramesCount() const;
  // 0 without an engine animation or for a frame outside the list.
  float GetFrameDelay(int32_t frameIndex) const;
  void SetLoopStartingFrame(int32_t index);
  void SetLoopEndingFrame(int32_t index);
  int32_t GetLoopStartingFrame() const;
  int32_t GetLoopEndingFrame() const;

  Engine::SpriteAnimation* GetEngineAnimation() const { return animation_.Get(); }
  const Core::String& GetTextureFileName() const { return textureFile_; }
  const std::vector<Engine::SpriteFrame>& GetFrames() const { return frames_; }

 private:
  Core::SmartPointer<Engine::SpriteAnimation> animation_;
  std::vector<Engine::SpriteFrame> frames_;
  Core::String textureFile_;
  Core::String name_;
  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
  int32_t loopStart_ = 0;
  int32_t loopEnd_ = 0;
};

}  // namespace Tandrel
