// Picture and file fixtures shared by the scene and particle tests: a
// temporary folder of the test's own, PNG and raw byte writers, and the
// golden-picture writer behind ZV_UPDATE_GOLDEN.
#pragma once
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/PAL_Image.h"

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

// Compares an 800 x 600 window shot (top-down RGB) with the golden picture
// `name`, or writes it when ZV_UPDATE_GOLDEN is set. Rasterisers differ in
// the last bit of a blend or an edge pixel: a small difference per channel
// is allowed, and a few pixels beyond it.
inline void CompareWithGolden(const std::vector<uint8_t>& shot, const std::string& name) {
  const std::string golden = GoldenPath(name);
  if (std::getenv("ZV_UPDATE_GOLDEN")) {
    WriteGolden(golden, 800, 600, shot);
    GTEST_SKIP() << "wrote " << golden;
  }
  PAL::DecodedImage reference;
  ASSERT_TRUE(PAL::DecodeImage(golden.c_str(), reference)) << golden;
  ASSERT_EQ(reference.width, 800);
  ASSERT_EQ(reference.height, 600);
  int64_t total = 0;
  int outliers = 0;
  for (size_t i = 0; i < 800 * 600; ++i) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int(shot[i * 3 + c]) - int(reference.pixels[i * 4 + c]));
      total += d;
      worst = std::max(worst, d);
    }
    if (worst > 24) ++outliers;
  }
  EXPECT_LT(outliers, 800 * 600 / 200) << name << ": pixels differing by more than 24 in a channel";
  EXPECT_LT(static_cast<double>(total) / (800.0 * 600.0 * 3.0), 1.5) << name << ": mean difference per channel";
}

}  // namespace ImageFiles
