// GUI::ImageEffect: the render effect every GUI quad is drawn with in the
// overlay pass (skin parts, pictures, glyphs, the cursor). One technique,
// one pass: texture unit 0 modulated by the quad's colour, clamped to the
// edge; depth tested but never written; blended over what lies below by
// alpha; fully transparent texels dropped; lighting off.
//
// Its one setting, the texture filter, can change after construction: set
// filterMode, then ApplyFilterMode copies it into the pass's texture state
// (the effect's apply-settings hook, Update, does the same).
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "renderer/Renderer_Effect.h"
#include "renderer/Renderer_TexturingState.h"

namespace GUI {

class ImageEffect : public Renderer::Effect {
 public:
  ImageEffect();
  ~ImageEffect() override;

  // filterMode -> the texture state's filter.
  void Update() override;
  void ApplyFilterMode() { Update(); }

  Core::SmartPointer<Renderer::TextureUnit0State> GetTextureState() const { return textureState_; }

  // 0 nearest, 1 linear.
  int32_t filterMode = 0;

 private:
  Core::SmartPointer<Renderer::TextureUnit0State> textureState_;
};

}  // namespace GUI
