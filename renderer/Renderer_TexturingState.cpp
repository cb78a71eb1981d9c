/*
 * Gives texturing states their defaults and reset values. A macro expanded for units 0 to 7 then
 * defines each unit class's construction, cloning, and forwarding of Apply and Fetch to the
 * renderer's own setter and getter for that unit.
 */
#include "renderer/Renderer_TexturingState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

// These match Reset's values, with texture generation and the one-dimensional flag also off, so a
// fresh state equals a reset one.
TexturingState::TexturingState()
    : mode(kEnvironmentDecal),
      filter(kFilterNearest),
      wrapS(kWrapRepeat),
      wrapT(kWrapRepeat),
      enabled(false),
      textureGeneration(false),
      oneDimensional(false) {}

TexturingState::~TexturingState() {}

void TexturingState::Reset() {
  mode = kEnvironmentDecal;
  filter = kFilterNearest;
  wrapS = kWrapRepeat;
  wrapT = kWrapRepeat;
  enabled = false;
}

// Clone copy-constructs, so every inherited field, including the two that Reset keeps, carries
// over; a null renderer makes Apply and Fetch do nothing.
#define ZV_TEXTURE_UNIT_STATE(N)                                                   \
  TextureUnit##N##State::TextureUnit##N##State() {}                                \
  TextureUnit##N##State::~TextureUnit##N##State() {}                               \
  TextureUnit##N##State* TextureUnit##N##State::Clone() {                          \
    return new ("Renderer_TexturingState", __LINE__) TextureUnit##N##State(*this); \
  }                                                                                \
  void TextureUnit##N##State::Apply(IRenderer* renderer) {                         \
    if (renderer) renderer->SetTextureUnit##N(*this);                              \
  }                                                                                \
  void TextureUnit##N##State::Fetch(IRenderer* renderer) {                         \
    if (renderer) renderer->GetTextureUnit##N(*this);                              \
  }

ZV_FOR_EACH_TEXTURE_UNIT(ZV_TEXTURE_UNIT_STATE)

#undef ZV_TEXTURE_UNIT_STATE

}  // namespace Renderer
