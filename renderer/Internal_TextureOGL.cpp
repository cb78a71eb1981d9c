#include "renderer/Internal_TextureOGL.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Core_Memory.h"
#include "platform/PAL_Heap.h"
#include "renderer/Internal_TexturePrefetch.h"
#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

namespace {

TextureCache* g_cache = nullptr;
// Made by the first prefetch, gone with the cache.
TexturePrefetch* g_prefetch = nullptr;
// Names made and not yet deleted. Textures live on the main thread.
int32_t g_liveNames = 0;
// Moves with each new cache, that is each renderer and its context: a name
// made under an earlier one went with that context.
uint32_t g_cacheGeneration = 0;

int32_t HighestBit(uint32_t v) {
  int32_t index = -1;
  while (v) {
    v >>= 1;
    ++index;
  }
  return index;
}

// Saves the unpack alignment and sets 1 (rows of any width are packed).
class UnpackAlignment {
 public:
  UnpackAlignment() {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  ~UnpackAlignment() { glPixelStorei(GL_UNPACK_ALIGNMENT, saved_); }
  UnpackAlignment(const UnpackAlignment&) = delete;
  UnpackAlignment& operator=(const UnpackAlignment&) = delete;

 private:
  GLint saved_ = 4;
};

// What a texture load asks of the implementation: the largest side it
// takes, and whether it takes sides that are not powers of two.
void QueryLimits(int32_t& maxSize, bool& nonPowerOfTwo) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // Without a context nothing answers; the decoder's limit stands in.
  maxSize = largest > 0 ? largest : PAL::kMaxImageSide;
  nonPowerOfTwo = IsGLExtensionSupported("GL_ARB_texture_non_power_of_two");
}

bool TakePrefetchedImage(const std::string& fileName, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize,
                         PreparedImage& out) {
  return g_prefetch && g_prefetch->Take(fileName, mipmaps, nonPowerOfTwo, maxSize, out);
}

}  // namespace

// ---- Cache ----

void CreateTextureCache() {
  if (g_cache) return;
  g_cache = new TextureCache();
  ++g_cacheGeneration;
}

void DestroyTextureCache() {
  delete g_prefetch;
  g_prefetch = nullptr;
  DeleteReleasedTextures(false);
  delete g_cache;
  g_cache = nullptr;
}

TextureCache* GetTextureCache() { return g_cache; }

TexturePrefetch* GetTexturePrefetch() { return g_prefetch; }

void DeleteReleasedTextures(bool freeStorageNow) {
  if (!g_cache || g_cache->released.empty()) return;
  if (freeStorageNow && DriverKeepsTexturesInProcessHeap()) {
    glFinish();
  } else {
    glFlush();
  }
  std::vector<uint32_t>& names = g_cache->released;
  glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
  g_liveNames -= static_cast<int32_t>(names.size());
  names.clear();
}

int32_t GetLiveTextureCount() { return g_liveNames; }

TextureHold::TextureHold() {
  if (!g_cache) return;
  held_.reserve(g_cache->textures.size());
  for (TextureOGL* texture : g_cache->textures) held_.emplace_back(texture);
}

TextureHold::~TextureHold() {
  // The old level's pictures the new one did not take go now; what they
  // and the new level's loads freed goes back to the system with them.
  held_.clear();
  DeleteReleasedTextures(true);
  PAL::ReturnFreedPictureMemory();
}

Core::SmartPointer<ITexture> LoadTexture(const std::string& fileName, bool mipmaps) {
  if (g_cache) {
    auto found = g_cache->byName.find(fileName);
    if (found != g_cache->byName.end()) return Core::SmartPointer<ITexture>(found->second);
  }
  TextureOGL* texture = new ("Internal_TextureOGL", __LINE__) TextureOGL(fileName, mipmaps);
  if (g_cache) g_cache->byName[fileName] = texture;
  return Core::SmartPointer<ITexture>(texture);
}

void PrefetchTextures(const std::vector<std::string>& fileNames, bool mipmaps) {
  if (!g_cache) return;
  if (!g_prefetch) {
    g_prefetch = new ("Internal_TextureOGL", __LINE__) TexturePrefetch(
        TexturePrefetch::DefaultWorkerCount(), TexturePrefetch::kDefaultBudgetBytes, DriverKeepsTexturesInProcessHeap());
  }
  std::vector<std::string> wanted;
  for (const std::string& name : fileNames) {
    if (Surface::IsImageFileName(name) && g_cache->byName.find(name) == g_cache->byName.end())
      wanted.push_back(name);
  }
  int32_t maxSize = 0;
  bool nonPowerOfTwo = false;
  QueryLimits(maxSize, nonPowerOfTwo);
  g_prefetch->Start(wanted, mipmaps, nonPowerOfTwo, maxSize);
}

void EndTexturePrefetch() {
  if (g_prefetch) g_prefetch->Clear();
}

// ---- Powers of two ----

bool IsPowerOfTwo(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  return v != 0 && (v & (v - 1)) == 0;
}

int32_t NextPowerOfTwo(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  if (v == 0) return 1;
  const int32_t bit = HighestBit(v);
  if (bit >= 31) return static_cast<int32_t>(1u << 31);
  return static_cast<int32_t>(1u << (bit + 1));
}

int32_t PreviousPowerOfTwo(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  if (v <= 1) return 1;
  const uint32_t top = 1u << HighestBit(v);
  return static_cast<int32_t>(v == top ? top >> 1 : top);
}

int32_t NearestPowerOfTwo(int32_t value) {
  if (IsPowerOfTwo(value)) return value;
  const int64_t v = static_cast<uint32_t>(value);
  const int64_t next = static_cast<uint32_t>(NextPowerOfTwo(value));
  const int64_t previous = static_cast<uint32_t>(PreviousPowerOfTwo(value));
  return static_cast<int32_t>(next - v <= v - previous ? next : previous);
}

// ---- Texture ----

TextureOGL::TextureOGL(const std::string& fileName, bool mipmaps)
    : fileName_(fileName), mipmapsRequested_(mipmaps ? 1 : 0) {
  Load();
  if (g_cache) g_cache->textures.push_back(this);
}

TextureOGL::~TextureOGL() {
  if (g_cache) {
    g_cache->textures.remove(this);
    auto found = g_cache->byName.find(fileName_);
    if (found != g_cache->byName.end() && found->second == this) g_cache->byName.erase(found);
  }
  DeleteName();
}

void TextureOGL::Reload() {
  DeleteName();
  Load();
}

void TextureOGL::Release() { DeleteName(); }

void TextureOGL::DeleteName() noexcept {
  if (name_ == 0) return;
  const uint32_t current = g_cache ? g_cacheGeneration : 0;
  if (nameGeneration_ != current) {
    // Made under a renderer that has ended: the name went with its context
    // (and may name another texture in a newer one).
    --g_liveNames;
  } else if (g_cache && g_cache->released.size() < g_cache->released.capacity()) {
    // Drawing already issued may read it: deleted with the frame's batch.
    // The room was made with the name (CreateName): a destructor runs this,
    // and must not throw for want of memory.
    g_cache->released.push_back(name_);
  } else {
    // Made with no renderer at all, on whatever context the program had
    // current (none: nothing was made): no frame comes to delete it later.
    // (Or a batch with no room after all: deleted now, once the drawing so
    // far is sent on.)
    if (g_cache) glFlush();
    const GLuint name = name_;
    glDeleteTextures(1, &name);
    --g_liveNames;
  }
  name_ = 0;
}

uint32_t TextureOGL::CreateName() {
  // Room in the delete batch for every name the cache may have to delete,
  // this one included, made first, where running out of memory may throw
  // (before there is a name to lose), so that letting go of a name never
  // needs any.
  if (g_cache) {
    std::vector<uint32_t>& released = g_cache->released;
    const size_t names = static_cast<size_t>(g_liveNames) + 1;
    if (released.capacity() < names) released.reserve(std::max(names, 2 * released.capacity()));
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  if (name != 0) ++g_liveNames;
  nameGeneration_ = g_cache ? g_cacheGeneration : 0;
  return name;
}

void TextureOGL::Load() {
  QueryLimits(maxSize_, nonPowerOfTwo_);
  hasMipmaps_ = mipmapsRequested_;

  if (LoadImage(fileName_, mipmapsRequested_ != 0, nonPowerOfTwo_, maxSize_)) return;
  Core::SmartPointer<Surface> surface(new ("Internal_TextureOGL", __LINE__) Surface(fileName_));
  Upload(surface, mipmapsRequested_ != 0);
}

void TextureOGL::Upload(const Core::SmartPointer<Surface>& surface, bool mipmaps) {
  format_ = 0;
  width_ = surface->GetWidth();
  height_ = surface->GetHeight();
  DeleteName();
  // With no current context (tools, tests without a window) there is nothing
  // to upload to, and GLU's mipmap builder would read a null version string:
  // the texture keeps its size and has no name.
  if (glGetString(GL_VERSION) == nullptr) {
    hasMipmaps_ = 0;
    return;
  }

  UnpackAlignment alignment;
  name_ = CreateName();
  if (mipmaps) {
    hasMipmaps_ = 1;
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, surface->GetPixels());
    return;
  }
  hasMipmaps_ = 0;
  const bool tooLarge = width_ > maxSize_ || height_ > maxSize_;
  const bool needsPowerOfTwo = !nonPowerOfTwo_ && (!IsPowerOfTwo(width_) || !IsPowerOfTwo(height_));
  if (tooLarge || needsPowerOfTwo) {
    const int32_t w = std::min(NearestPowerOfTwo(width_), maxSize_);
    const int32_t h = std::min(NearestPowerOfTwo(height_), maxSize_);
    std::vector<uint8_t> scaled(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    gluScaleImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, surface->GetPixels(), w, h, GL_UNSIGNED_BYTE,
                  scaled.data());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, scaled.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, surface->GetPixels());
  }
}

std::vector<std::pair<int32_t, int32_t>> TextureOGL::MipLevelSizes(int32_t width, int32_t height, bool mipmaps) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (int32_t i = 0;; ++i) {
    const float scale = static_cast<float>(1u << std::min(i, 31));
    int32_t lw = static_cast<int32_t>(std::floor(static_cast<float>(width) / scale));
    int32_t lh = static_cast<int32_t>(std::floor(static_cast<float>(height) / scale));
    lw = std::max(lw, 1);
    lh = std::max(lh, 1);
    sizes.emplace_back(lw, lh);
    if (!mipmaps || (lw == 1 && lh == 1)) break;
  }
  return sizes;
}

std::pair<int32_t, int32_t> TextureOGL::TargetSize(int32_t width, int32_t height, bool nonPowerOfTwo,
                                                    int32_t maxSize) {
  const int32_t w = nonPowerOfTwo ? width : NearestPowerOfTwo(width);
  const int32_t h = nonPowerOfTwo ? height : NearestPowerOfTwo(height);
  return {std::min(w, maxSize), std::min(h, maxSize)};
}

bool PrepareImage(const std::string& fileName, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize,
                  PreparedImage& out) {
  out = PreparedImage();
  PAL::DecodedImage source;
  if (!PAL::DecodeImage(fileName.c_str(), source)) return false;
  out.width = source.width;
  out.height = source.height;

  const std::pair<int32_t, int32_t> target =
      TextureOGL::TargetSize(source.width, source.height, nonPowerOfTwo, maxSize);

  // Every level is drawn from the full source, never from the level above;
  // all the levels that differ from the source come out of one pass over
  // it, before any level is converted.
  const std::vector<std::pair<int32_t, int32_t>> sizes =
      TextureOGL::MipLevelSizes(target.first, target.second, mipmaps);
  const std::pair<int32_t, int32_t> sourceSize(source.width, source.height);
  std::vector<std::pair<int32_t, int32_t>> resampledSizes;
  size_t lastSourceLevel = 0;
  for (size_t level = 0; level < sizes.size(); ++level) {
    if (sizes[level] == sourceSize) {
      lastSourceLevel = level;
    } else {
      resampledSizes.push_back(sizes[level]);
    }
  }
  std::vector<PAL::DecodedImage> resampled;
  if (!resampledSizes.empty()) ResampleLevels(source, resampledSizes, resampled);

  out.levels.resize(sizes.size());
  size_t next = 0;
  for (size_t level = 0; level < sizes.size(); ++level) {
    PAL::DecodedImage& picture = out.levels[level];
    if (sizes[level] != sourceSize) {
      picture = std::move(resampled[next++]);
    } else if (level >= lastSourceLevel) {
      picture = std::move(source);
    } else {
      picture = source;
    }
    ConvertInPlace(picture);
  }
  return true;
}

bool TextureOGL::LoadImage(const std::string& fileName, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize) {
  width_ = 0;
  height_ = 0;
  format_ = 0;
  if (!Surface::IsImageFileName(fileName)) return false;
  // A picture prefetched for this load is taken as it is. Otherwise, and
  // when the prefetch could not decode it, it is prepared here, so that a
  // picture that fails does so on this thread exactly as without one.
  PreparedImage image;
  if (!TakePrefetchedImage(fileName, mipmaps, nonPowerOfTwo, maxSize, image) &&
      !PrepareImage(fileName, mipmaps, nonPowerOfTwo, maxSize, image))
    return false;
  width_ = image.width;
  height_ = image.height;

  // Each level's pixels go as soon as OpenGL has them: nothing of the
  // picture stays on this side.
  BeginMipChain(static_cast<int32_t>(image.levels.size()));
  for (size_t level = 0; level < image.levels.size(); ++level) {
    PAL::DecodedImage& picture = image.levels[level];
    UploadMipLevel(static_cast<int32_t>(level), picture.width, picture.height, picture.pixels.data());
    std::vector<uint8_t>().swap(picture.pixels);
  }
  return true;
}

void TextureOGL::BeginMipChain(int32_t levels) {
  DeleteName();
  name_ = CreateName();
  // Told the chain's length before its first level arrives, Mesa allocates
  // exactly that chain once; left to guess, it keeps the levels apart and
  // holds nearly twice the pixels. The chain is whole either way.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(levels - 1, 0));
}

void TextureOGL::UploadMipLevel(int32_t level, int32_t width, int32_t height, const uint8_t* pixels) {
  UnpackAlignment alignment;
  glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

}  // namespace Renderer
