// Loading textures by file name, and the power-of-two helpers of the
// texture upload.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_Object.h"
#include "renderer/Renderer_ITexture.h"

namespace Renderer {

// The cached texture of that name, else a new one (entered in the cache).
// On a hit the mipmaps argument is ignored. Never null: a file that cannot
// be read gives the 256 × 256 grey placeholder picture.
Core::SmartPointer<ITexture> LoadTexture(const std::string& fileName, bool mipmaps);

// Starts preparing these pictures (named as LoadTexture will get them, in
// the order it will) on worker threads, so that their loads find them
// decoded and resampled; what an earlier prefetch left goes. Names already
// in the cache and names that are not pictures are passed over. Without a
// renderer it does nothing. The loads themselves stay where they are.
void PrefetchTextures(const std::vector<std::string>& fileNames, bool mipmaps);
// Drops whatever was prefetched and not loaded.
void EndTexturePrefetch();

// Exactly one bit set among the 32.
bool IsPowerOfTwo(int32_t value);
// 2 to the power (index of the highest set bit + 1); 1 for 0.
int32_t NextPowerOfTwo(int32_t value);
// The largest power of two below the highest set bit's value when that is
// the only bit, else the highest set bit's value; 1 for 0 and 1.
int32_t PreviousPowerOfTwo(int32_t value);
// The value itself for a power of two, else the nearer of the next and
// previous powers (ties round up).
int32_t NearestPowerOfTwo(int32_t value);

}  // namespace Renderer
