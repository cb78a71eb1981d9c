// The texture interface the renderer binds. Textures are made by
// Renderer::LoadTexture (one per file name) on the renderer's thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_Object.h"

namespace Renderer {

class ITexture : public Core::Object {
 public:
  ~ITexture() override;

  // Size of the source image (not the uploaded size when it was resized).
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // 0: 8-bit RGBA.
  virtual int32_t GetFormat() const = 0;
  // 1: two-dimensional; any other value binds as one-dimensional.
  virtual int32_t GetKind() const = 0;
  // The OpenGL texture object name.
  virtual uint32_t GetName() const = 0;
  virtual void Reload() = 0;
  virtual void Release() = 0;
  // Whether the upload built a mip chain (picks the minification filter).
  virtual bool HasMipmaps() const = 0;
  virtual std::string GetFileName() const = 0;
};

// The global texture cache lives exactly as long as the renderer.
void CreateTextureCache();
void DestroyTextureCache();

// Keeps every texture that is alive now alive until it goes out of scope.
// A level switch holds the old level's pictures this way, so that the new
// level finds those it shares (all of them when a level restarts) in the
// cache instead of decoding and resampling them again. Once it lets go,
// the memory the switch freed is handed back to the system.
class TextureHold {
 public:
  TextureHold();
  ~TextureHold();
  TextureHold(const TextureHold&) = delete;
  TextureHold& operator=(const TextureHold&) = delete;

 private:
  std::vector<Core::SmartPointer<ITexture>> held_;
};

}  // namespace Renderer
