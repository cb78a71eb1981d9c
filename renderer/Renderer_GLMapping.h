// The engine's state enumerations (Renderer_State.h) in OpenGL terms.
// Every table has a fallback for values outside it, so any integer a
// builder writes maps to something OpenGL accepts.
#pragma once
#include <GL/gl.h>

#include <cstdint>

#include "renderer/Renderer_State.h"

namespace Renderer {

// Unknown values become GL_NEVER, so a bad compare value fails every fragment; for example, an
// enabled alpha test with value 99 discards everything.
inline GLenum CompareFunctionToGL(int32_t value) {
  switch (value) {
    case kCompareLess: return GL_LESS;
    case kCompareEqual: return GL_EQUAL;
    case kCompareLessEqual: return GL_LEQUAL;
    case kCompareGreater: return GL_GREATER;
    case kCompareGreaterEqual: return GL_GEQUAL;
    case kCompareNotEqual: return GL_NOTEQUAL;
    case kCompareAlways: return GL_ALWAYS;
    default: return GL_NEVER;
  }
}

// Unknown values become GL_ZERO, so a bad factor removes its term from the blend.
inline GLenum BlendFactorToGL(int32_t value) {
  switch (value) {
    case kBlendOne: return GL_ONE;
    case kBlendSourceColor: return GL_SRC_COLOR;
    case kBlendOneMinusSourceColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendDestinationColor: return GL_DST_COLOR;
    case kBlendOneMinusDestinationColor: return GL_ONE_MINUS_DST_COLOR;
    case kBlendSourceAlpha: return GL_SRC_ALPHA;
    case kBlendOneMinusSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestinationAlpha: return GL_DST_ALPHA;
    case kBlendOneMinusDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendSourceAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
  }
}

// Unknown values fall to GL_KEEP, leaving the stencil value unchanged.
inline GLenum StencilOperationToGL(int32_t value) {
  switch (value) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrement: return GL_INCR;
    case kStencilDecrement: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    default: return GL_KEEP;
  }
}

// Unknown values map to GL_BLEND, which mixes in the texture environment colour.
inline GLint TextureEnvironmentToGL(int32_t value) {
  switch (value) {
    case kEnvironmentReplace: return GL_REPLACE;
    case kEnvironmentDecal: return GL_DECAL;
    case kEnvironmentModulate: return GL_MODULATE;
    default: return GL_BLEND;
  }
}

// Unknown values map to the legacy GL_CLAMP.
inline GLint TextureWrapToGL(int32_t value) {
  switch (value) {
    case kWrapRepeat: return GL_REPEAT;
    case kWrapClampToEdge: return GL_CLAMP_TO_EDGE;
    case kWrapClampToBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP;
  }
}

// Only kFilterLinear gives GL_LINEAR; any other value, known or not, samples nearest.
inline GLint MagnificationFilterToGL(int32_t filter) {
  return filter == kFilterLinear ? GL_LINEAR : GL_NEAREST;
}

// Mipmap selection only for the two known filters of a mipmapped texture.
inline GLint MinificationFilterToGL(int32_t filter, bool mipmaps) {
  // Linear with mipmaps gives trilinear GL_LINEAR_MIPMAP_LINEAR; unknown values get GL_NEAREST
  // even for a mipmapped texture.
  switch (filter) {
    case kFilterNearest: return mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    case kFilterLinear: return mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    default: return GL_NEAREST;
  }
}

// Only kShadingSmooth interpolates; every other value gives flat shading.
inline GLenum ShadingModelToGL(int32_t value) {
  return value == kShadingSmooth ? GL_SMOOTH : GL_FLAT;
}

// Unknown values fill, so points or lines must be asked for explicitly.
inline GLenum FillModeToGL(int32_t value) {
  switch (value) {
    case kFillPoints: return GL_POINT;
    case kFillLines: return GL_LINE;
    default: return GL_FILL;
  }
}

// Anything but linear or exponential becomes GL_EXP2, including unknown values.
inline GLenum FogModeToGL(int32_t value) {
  switch (value) {
    case kFogLinear: return GL_LINEAR;
    case kFogExponential: return GL_EXP;
    default: return GL_EXP2;
  }
}

// Anything but kCullBack culls front faces; no value maps to GL_FRONT_AND_BACK.
inline GLenum CullFaceToGL(int32_t value) { return value == kCullBack ? GL_BACK : GL_FRONT; }

}  // namespace Renderer
