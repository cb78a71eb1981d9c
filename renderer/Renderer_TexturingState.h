// One texture unit's fixed-function settings: environment mode, filter,
// wrapping, enable and texture-coordinate generation. The eight unit
// classes share the fields and differ only in the unit they address, so
// each unit is a state kind of its own (a pass may set several units).
#pragma once
#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

class TexturingState : public State {
 public:
  TexturingState();
  ~TexturingState() override;

  TexturingState* Clone() override = 0;
  // Texture generation and the one-dimensional flag keep their values.
  void Reset() override;

  int32_t mode;    // TextureEnvironment
  int32_t filter;  // TextureFilter
  int32_t wrapS;   // TextureWrap
  int32_t wrapT;   // TextureWrap
  bool enabled;
  bool textureGeneration;
  bool oneDimensional;
};

#define ZV_TEXTURE_UNIT_STATE(N)                                              \
  class TextureUnit##N##State : public TexturingState {                       \
   public:                                                                    \
    TextureUnit##N##State();                                                  \
    ~TextureUnit##N##State() override;                                        \
    TextureUnit##N##State* Clone() override;                                  \
    void Apply(IRenderer* renderer) override;                                 \
    void Fetch(IRenderer* renderer) override;                                 \
    StateKind GetKind() const override { return StateKind::kTextureUnit##N; } \
  };

ZV_TEXTURE_UNIT_STATE(0)
ZV_TEXTURE_UNIT_STATE(1)
ZV_TEXTURE_UNIT_STATE(2)
ZV_TEXTURE_UNIT_STATE(3)
ZV_TEXTURE_UNIT_STATE(4)
ZV_TEXTURE_UNIT_STATE(5)
ZV_TEXTURE_UNIT_STATE(6)
ZV_TEXTURE_UNIT_STATE(7)

#undef ZV_TEXTURE_UNIT_STATE

}  // namespace Renderer
