// Picture and file fixtures shared by the scene and particle tests: a
// temporary folder of the test's own, PNG and raw byte writers, and the
// golden-picture writer behind ZV_UPDATE_GOLDEN.
#pragma once
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ImageFiles {

// The stored reference pictures live in tests/golden/ of the source tree
// (ZV_SOURCE_DIR comes from the build, so a compiler cache that rewrites
// __FILE__ cannot move them).
inline std::string GoldenPath(const std::string& name) {
  return (std::filesystem::path(ZV_SOURCE_DIR) / "tests" / "golden" / name).string();
}

// A fresh folder under the system's temporary one, gone with the object.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes top-down RGBA pixels as a PNG.
inline void WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgbaTopDown) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgbaTopDown.data()), w, h, 32, w * 4,
                                                      SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
  SDL_FreeSurface(s);
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes a window shot (top-down RGB) as the opaque golden picture `path`,
// making its folder when needed.
inline void WriteGolden(const std::string& path, int w, int h, const std::vector<uint8_t>& rgbTopDown) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
  for (size_t i = 0, j = 0; i < rgbTopDown.size() && j < rgba.size(); i += 3, j += 4) {
    rgba[j] = rgbTopDown[i];
    rgba[j + 1] = rgbTopDown[i + 1];
    rgba[j + 2] = rgbTopDown[i + 2];
    rgba[j + 3] = 255;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WritePng(path, w, h, rgba);
}

}  // namespace ImageFiles
