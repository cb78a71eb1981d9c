/*
 * Sets a string render context to its defaults and manages its three geometry lists. The
 * constructor starts from Reset, and Clear empties the geometry before a refill while keeping the
 * colour, effect, texture and depth.
 */
#include "engine/Engine_StringRenderContext.h"

namespace Engine {

StringRenderContext::StringRenderContext() { Reset(); }

StringRenderContext::~StringRenderContext() {
  texture_.Reset();
  effect_.Reset();
}

void StringRenderContext::Reset() {
  indices_.clear();
  effect_.Reset();
  texture_.Reset();
  depth_ = 0.0f;
  worldMatrix_.SetIdentity();
  textureMatrix_.SetIdentity();
  vertices_.clear();
  texCoords_.clear();
  color_ = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  visible_ = true;
}

void StringRenderContext::Clear() {
  vertices_.clear();
  texCoords_.clear();
  indices_.clear();
}

void StringRenderContext::Reserve(size_t glyphs) {
  // Four corners and six indices per glyph, so for example 10 glyphs reserve 40, 40 and 60
  // entries.
  vertices_.reserve(4 * glyphs);
  texCoords_.reserve(4 * glyphs);
  indices_.reserve(6 * glyphs);
}

}  // namespace Engine
