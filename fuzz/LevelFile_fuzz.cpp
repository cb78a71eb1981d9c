// Arbitrary bytes read as a level file. Any file reads (only a file that
// cannot be opened fails); afterwards the style is 0 or 1, the last record
// and only it is final, the time entries run from the largest time down,
// and every record's type finds a platform type of the shipped
// "Platforms.txt" (a type outside the array falls back to type 0).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzInputFile.h"
#include "game/Zorvane_LevelFiles.h"
#include "platform/PAL_Files.h"

using ZvFuzz::Check;

namespace {

const PlatformTypes& ShippedTypes() {
  static const PlatformTypes types = [] {
    PlatformTypes read;
    // Without the shipped file, one plain type serves.
    if (!LevelFiles::ReadPlatformTypes(PAL::ResourcePath("Platforms", "Platforms.txt"), read) || read.empty()) {
      read.emplace_back();
    }
    return read;
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string& path = ZvFuzz::WriteInput("Level1c.txt", data, size);
  if (path.empty()) return 0;

  PlatformRecordQueue records;
  TimeSpeedEntries entries;
  uint8_t style = 0;
  Check(LevelFiles::ReadLevelFile(path, records, entries, style));
  Check(style <= 1);
  for (size_t i = 0; i < records.size(); ++i) {
    Check(records[i].final == (i + 1 == records.size()));
    Check(LevelFiles::PlatformTypeFor(ShippedTypes(), records[i].type) != nullptr);
  }
  // Times that are not numbers compare with nothing, so they stay where
  // they were put; between numbers the order holds.
  for (size_t i = 1; i < entries.size(); ++i) {
    Check(!(entries[i - 1].time < entries[i].time));
  }
  return 0;
}
