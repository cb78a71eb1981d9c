// Render states: small value objects, one kind per group of fixed-function
// settings (blending, depth buffer, fog, one texture unit ...). A pass is a
// list of states; the renderer keeps one current object per kind and is the
// only place where a state becomes OpenGL calls.
//
// The enumerations below are the engine's own small integers; the renderer
// maps them to OpenGL. Their numbering is fixed by the effects and files
// that use them (note the compare functions: 5 is greater-or-equal and 6 is
// not-equal, unlike OpenGL's order).
#pragma once
#include <cstdint>

#include "core/Core_Object.h"

namespace Renderer {

class IRenderer;

// Compare functions of the alpha test, the depth buffer and the stencil
// buffer. Any other value compares as never.
enum CompareFunction : int32_t {
  kCompareNever = 0,
  kCompareLess = 1,
  kCompareEqual = 2,
  kCompareLessEqual = 3,
  kCompareGreater = 4,
  kCompareGreaterEqual = 5,
  kCompareNotEqual = 6,
  kCompareAlways = 7,
};

// Blend factors, source and destination alike. Any other value is zero.
enum BlendFactor : int32_t {
  kBlendZero = 0,
  kBlendOne = 1,
  kBlendSourceColor = 2,
  kBlendOneMinusSourceColor = 3,
  kBlendDestinationColor = 4,
  kBlendOneMinusDestinationColor = 5,
  kBlendSourceAlpha = 6,
  kBlendOneMinusSourceAlpha = 7,
  kBlendDestinationAlpha = 8,
  kBlendOneMinusDestinationAlpha = 9,
  kBlendSourceAlphaSaturate = 10,
};

// Stencil operations (fail, depth-fail and pass). Any other value keeps.
enum StencilOperation : int32_t {
  kStencilKeep = 0,
  kStencilZero = 1,
  kStencilReplace = 2,
  kStencilIncrement = 3,
  kStencilDecrement = 4,
  kStencilInvert = 5,
};

// Texture environment modes. Any other value blends.
enum TextureEnvironment : int32_t {
  kEnvironmentReplace = 0,
  kEnvironmentDecal = 1,
  kEnvironmentModulate = 2,
  kEnvironmentBlend = 3,
};

// Texture filters. Any other value is nearest, without mipmap selection.
enum TextureFilter : int32_t {
  kFilterNearest = 0,
  kFilterLinear = 1,
};

// Texture wrapping, S and T alike. Any other value clamps.
enum TextureWrap : int32_t {
  kWrapRepeat = 0,
  kWrapClamp = 1,
  kWrapClampToEdge = 2,
  kWrapClampToBorder = 3,
};

// Shading models: smooth is 1, every other value is flat.
enum ShadingModel : int32_t {
  kShadingFlat = 0,
  kShadingSmooth = 1,
};

// Polygon fill modes: 0 points, 1 lines, every other value fills.
enum FillMode : int32_t {
  kFillPoints = 0,
  kFillLines = 1,
  kFillSolid = 2,
};

// Fog modes: 0 linear, 1 exponential, every other value squared exponential.
enum FogMode : int32_t {
  kFogLinear = 0,
  kFogExponential = 1,
  kFogExponentialSquared = 2,
};

// Culled faces: 0 back, every other value front.
enum CullFace : int32_t {
  kCullBack = 0,
  kCullFront = 1,
};

// The 26 kinds, in the order of the renderer's setters; the current colour
// last. A technique's restore set is sorted in this order.
enum class StateKind : int32_t {
  kMaterial,
  kNormalizeNormals,
  kLighting,
  kTextureUnit7,
  kTextureUnit6,
  kTextureUnit5,
  kTextureUnit4,
  kTextureUnit3,
  kTextureUnit2,
  kTextureUnit1,
  kTextureUnit0,
  kLine,
  kPoint,
  kDithering,
  kTriangleOffset,
  kStencilBuffer,
  kDepthBuffer,
  kShading,
  kFilling,
  kFog,
  kCulling,
  kAlphaTesting,
  kAlphaBlending,
  kScissor,
  kColorMask,
  kCurrentColor,
  kCount
};

class State : public Core::Object {
 public:
  State();
  ~State() override;

  // A new object of the same kind with the same values. (Save and Load stay
  // the object's empty ones: states are never written to files.)
  State* Clone() override = 0;

  // Sends this state through the renderer's setter for its kind.
  virtual void Apply(IRenderer* renderer);
  // Fills this state from the renderer's getter for its kind.
  virtual void Fetch(IRenderer* renderer);
  // Puts the kind's reset values into this object.
  virtual void Reset() = 0;
  // Which kind this is: a pass holds at most one state per kind.
  virtual StateKind GetKind() const = 0;
};

}  // namespace Renderer
