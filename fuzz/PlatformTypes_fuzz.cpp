// Arbitrary bytes read as the platform-type file. Any file reads (only a
// file that cannot be opened fails), and every index a level record may
// hold then finds a type, or nothing when the file defines none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzInputFile.h"
#include "game/Zorvane_LevelFiles.h"

using ZvFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string& path = ZvFuzz::WriteInput("Platforms.txt", data, size);
  if (path.empty()) return 0;

  PlatformTypes types;
  Check(LevelFiles::ReadPlatformTypes(path, types));
  // A type is appended by one word of at least 11 bytes.
  Check(types.size() <= size / 11 + 1);
  for (int32_t index : {-32768, -1, 0, 1, 5, 32767}) {
    const PlatformType* type = LevelFiles::PlatformTypeFor(types, index);
    Check((type != nullptr) == !types.empty());
    if (type) Check(type >= types.data() && type < types.data() + types.size());
  }
  return 0;
}
