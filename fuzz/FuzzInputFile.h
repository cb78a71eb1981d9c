// For fuzz targets whose readers take a file name: each input is written to
// one file in a private temporary folder, removed when the process ends.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace ZvFuzz {

inline std::string& InputFolder() {
  static std::string folder;
  return folder;
}
inline std::string& InputFile() {
  static std::string file;
  return file;
}

// Writes the input to "<private folder>/<fileName>" and returns that path,
// or an empty string when it cannot be written.
inline const std::string& WriteInput(const char* fileName, const uint8_t* data, size_t size) {
  if (InputFolder().empty()) {
    char folder[] = "/tmp/zv_fuzz_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    InputFolder() = folder;
    InputFile() = InputFolder() + "/" + fileName;
    std::atexit([] {
      std::remove(InputFile().c_str());
      rmdir(InputFolder().c_str());
    });
  }
  static const std::string none;
  std::FILE* f = std::fopen(InputFile().c_str(), "wb");
  if (!f) return none;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return InputFile();
}

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace ZvFuzz
