// The OpenGL texture and the global texture cache.
//
// Every image becomes a texture through Renderer::LoadTexture, which keeps
// one texture per file name. The cache does not keep textures alive:
// holders keep counted pointers, a texture enters itself when it is made
// and leaves when its last reference goes. The renderer creates the cache
// (CreateTextureCache) and destroys it; a texture that outlives the cache
// simply skips leaving it.
//
// Deleting: a texture let go of (released, reloaded or destroyed) hands
// its OpenGL name to the cache, which deletes the names together once the
// frame that may still read them is submitted (the renderer's Present), at
// a level switch (when the switch lets go of its hold), and when the
// renderer ends; never one by one, so that no delete waits for drawing in
// flight. See DeleteReleasedTextures.
//
// Loading: an image name (.png, .bmp, .jpg) is decoded and resampled into
// the texture's own mip chain; anything else becomes a Surface (raw file
// or placeholder) uploaded through GLU. Loading never fails outright.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "renderer/Renderer_Surface.h"
#include "renderer/Renderer_Texture.h"

namespace Renderer {

// What the image path makes of a picture before OpenGL sees it: the
// picture's own size and its mip levels, each converted (colour bleed,
// bottom row first) and ready to upload as it stands.
struct PreparedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<PAL::DecodedImage> levels;
};

// The image path up to the upload: decode, resample every level from the
// source, convert. No OpenGL call: any thread may run it, several at once.
// False (and `out` empty) when the picture cannot be decoded; the calling
// thread's PAL::GetImageError tells why.
bool PrepareImage(const std::string& fileName, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize,
                  PreparedImage& out);

class TextureOGL : public ITexture {
 public:
  TextureOGL(const std::string& fileName, bool mipmaps);
  ~TextureOGL() override;
  using ITexture::Load;

  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  int32_t GetFormat() const override { return format_; }
  int32_t GetKind() const override { return 1; }
  uint32_t GetName() const override { return name_; }
  // Loads again from the stored name; the previous OpenGL texture is
  // deleted first.
  void Reload() override;
  // Deletes the OpenGL texture and forgets its name, so that nothing
  // deletes that name again once OpenGL has handed it to another texture.
  void Release() override;
  bool HasMipmaps() const override { return hasMipmaps_ != 0; }
  std::string GetFileName() const override { return fileName_; }

  // Creates the OpenGL texture from a surface (deleting any it had): the
  // whole GLU mip chain, or level 0 alone, rescaled when the
  // implementation cannot take its size.
  void Upload(const Core::SmartPointer<Surface>& surface, bool mipmaps);
  // The image path: the prepared picture (the prefetch's, or made here),
  // uploaded level by level.
  bool LoadImage(const std::string& fileName, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize);
  // A mip chain one level at a time: a new texture object (deleting any it
  // had), then level after level, so that each level's pixels can go as
  // soon as they are uploaded.
  void BeginMipChain(int32_t levels);
  void UploadMipLevel(int32_t level, int32_t width, int32_t height, const uint8_t* pixels);

  // The image path's level-0 size for a picture of width × height: powers
  // of two unless the implementation takes any size, no side above maxSize.
  static std::pair<int32_t, int32_t> TargetSize(int32_t width, int32_t height, bool nonPowerOfTwo,
                                                int32_t maxSize);
  // The level sizes of the image path for a target size (W, H).
  static std::vector<std::pair<int32_t, int32_t>> MipLevelSizes(int32_t width, int32_t height, bool mipmaps);

 private:
  // The texture's own load (the object-stream Load stays visible above).
  void Load();
  // Never throws: destructors call it.
  void DeleteName() noexcept;
  uint32_t CreateName();

  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t name_ = 0;
  int32_t format_ = 0;
  std::string fileName_;
  uint8_t mipmapsRequested_ = 0;
  uint8_t hasMipmaps_ = 0;
  // What the current load found out about the implementation.
  int32_t maxSize_ = 0;
  bool nonPowerOfTwo_ = false;
  // Which renderer's context the name was made in (see DeleteName).
  uint32_t nameGeneration_ = 0;
};

struct TextureCache {
  std::list<TextureOGL*> textures;            // every live texture, creation order
  std::map<std::string, TextureOGL*> byName;  // exact, case-sensitive names
  std::vector<uint32_t> released;             // names let go of, not yet deleted
};

// The cache while a renderer lives, else null.
TextureCache* GetTextureCache();

class TexturePrefetch;
// The prefetch the loads take their pictures from, once one was started.
TexturePrefetch* GetTexturePrefetch();

// Deletes the names released since the last call, all at once, the
// renderer's context current. The drawing submitted so far may still read
// them: it is sent on its way first (one flush), never waited for, and the
// driver frees each texture's storage once that drawing is done. (Mesa's
// software driver keeps for good the storage of a texture deleted while
// the drawing that reads it was never sent on, and SDL's offscreen window
// sends nothing on at the present.) With `freeStorageNow`, where the
// driver keeps texture storage in this process's heap, the drawing is
// waited for instead, so that the storage is free by the return: a level
// switch, which hands freed memory back to the system right after, asks
// for that. A frame's end does not.
void DeleteReleasedTextures(bool freeStorageNow);

// OpenGL texture names the engine holds now: made and not yet deleted
// (released ones waiting for their delete included).
int32_t GetLiveTextureCount();

}  // namespace Renderer
