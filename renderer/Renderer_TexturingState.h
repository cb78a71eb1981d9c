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

// Applies X to each unit number, 0 to 7 (the unit classes are declared
// here and defined in the .cpp from the same list).
#define ZV_FOR_EACH_TEXTURE_UNIT(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7)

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

ZV_FOR_EACH_TEXTURE_UNIT(ZV_TEXTURE_UNIT_STATE)

#undef ZV_TEXTURE_UNIT_STATE

}  // namespace Renderer
