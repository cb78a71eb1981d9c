// The texture prefetch without OpenGL: what its worker threads make of a
// picture is byte for byte what the loading thread makes of it (every
// shipped picture, and pictures of every size and kind of chain), a
// picture it cannot decode is left to the load, which then fails exactly
// as without it, and its list, budget, restarts and end hold while workers
// are busy (this test also runs in the race-detector tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/PAL_Image.h"
#include "renderer/Internal_TexturePrefetch.h"
#include "renderer/Internal_TextureOGL.h"
#include "tests/ImageFiles.h"
#include "tests/TestSupport.h"

namespace {

using ImageFiles::TempDir;
using Renderer::PreparedImage;
using Renderer::TexturePrefetch;

struct Params {
  bool mipmaps;
  bool nonPowerOfTwo;
  int32_t maxSize;
};
constexpr Params kGame{true, true, 16384};  // how the game's levels load on Mesa

constexpr size_t kNoBudget = ~size_t(0);

PreparedImage OnThisThread(const std::string& file, const Params& p) {
  PreparedImage image;
  EXPECT_TRUE(Renderer::PrepareImage(file, p.mipmaps, p.nonPowerOfTwo, p.maxSize, image)) << file;
  return image;
}

void ExpectSame(const PreparedImage& taken, const PreparedImage& own, const std::string& file) {
  SCOPED_TRACE(file);
  EXPECT_EQ(taken.width, own.width);
  EXPECT_EQ(taken.height, own.height);
  ASSERT_EQ(taken.levels.size(), own.levels.size());
  for (size_t i = 0; i < own.levels.size(); ++i) {
    EXPECT_EQ(taken.levels[i].width, own.levels[i].width) << "level " << i;
    EXPECT_EQ(taken.levels[i].height, own.levels[i].height) << "level " << i;
    EXPECT_TRUE(taken.levels[i].pixels == own.levels[i].pixels) << "pixels of level " << i;
  }
}

// Lists the files, lets the workers prepare all of them, then takes each
// and holds it against the loading thread's own result.
void ExpectWorkersMatch(TexturePrefetch& prefetch, const std::vector<std::string>& files, const Params& p) {
  prefetch.Start(files, p.mipmaps, p.nonPowerOfTwo, p.maxSize);
  prefetch.WaitUntilSettled();
  for (const std::string& file : files) {
    PreparedImage taken;
    ASSERT_TRUE(prefetch.Take(file, p.mipmaps, p.nonPowerOfTwo, p.maxSize, taken)) << file;
    ExpectSame(taken, OnThisThread(file, p), file);
  }
  EXPECT_EQ(prefetch.GetHeldBytes(), 0u);
}

// Takes the files in load order as the loads would, each after the
// loading thread's own picture (made first, as a load that finds none
// would make it: meanwhile the workers run ahead), and holds every picture
// taken against it; what the list holds stays within `most` throughout.
// The number taken.
size_t TakeInLoadOrder(TexturePrefetch& prefetch, const std::vector<std::string>& files, size_t most) {
  size_t taken = 0;
  for (const std::string& file : files) {
    EXPECT_LE(prefetch.GetHeldBytes(), most);
    const PreparedImage own = OnThisThread(file, kGame);
    PreparedImage image;
    if (prefetch.Take(file, true, true, 16384, image)) {
      ExpectSame(image, own, file);
      ++taken;
    }
  }
  return taken;
}

// A w × h picture of changing colours with a fully transparent band (so
// that the colour bleed and the transparent resampling both run).
std::vector<uint8_t> Pattern(int w, int h, int seed) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u];
      p[0] = static_cast<uint8_t>(x * 7 + seed);
      p[1] = static_cast<uint8_t>(y * 5 + seed * 3);
      p[2] = static_cast<uint8_t>((x ^ y) + seed);
      p[3] = (x + seed) % 5 == 0 ? 0 : static_cast<uint8_t>(128 + (y & 127));
    }
  }
  return px;
}

std::vector<std::string> WritePictures(const TempDir& dir, const std::vector<std::pair<int, int>>& sizes) {
  std::vector<std::string> files;
  for (size_t i = 0; i < sizes.size(); ++i) {
    files.push_back(dir.File("p" + std::to_string(i) + ".png"));
    ImageFiles::WritePng(files.back(), sizes[i].first, sizes[i].second,
                         Pattern(sizes[i].first, sizes[i].second, static_cast<int>(i)));
  }
  return files;
}

bool IsPictureName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* end : {".png", ".bmp", ".jpg"}) {
    const std::string e(end);
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

TEST(TexturePrefetchTest, EveryShippedPictureComesOutAsTheLoadingThreadMakesIt) {
  const std::filesystem::path resources = std::filesystem::path(ZvTest::ExecutableDir()) / "Resources";
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(resources, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && IsPictureName(it->path().filename().string())) files.push_back(it->path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no Resources/ beside this tree's tests";
  std::sort(files.begin(), files.end());

  TexturePrefetch prefetch(4, kNoBudget);
  ASSERT_EQ(prefetch.GetWorkerCount(), 4);
  // A dozen at a time: the memory of all of them at once is not needed.
  for (size_t first = 0; first < files.size(); first += 12) {
    const size_t last = std::min(first + 12, files.size());
    const std::vector<std::string> batch(files.begin() + static_cast<std::ptrdiff_t>(first),
                                         files.begin() + static_cast<std::ptrdiff_t>(last));
    ExpectWorkersMatch(prefetch, batch, kGame);
  }
}

TEST(TexturePrefetchTest, ChainsOfEverySizeAndKindMatchTheLoadingThread) {
  TempDir dir("zv_prefetch_");
  const std::vector<std::string> files =
      WritePictures(dir, {{1, 1}, {3, 5}, {64, 64}, {100, 60}, {257, 129}, {600, 40}});
  TexturePrefetch prefetch(3, kNoBudget);
  const Params table[] = {
      kGame,
      {true, false, 16384},  // powers of two only
      {false, true, 16384},  // level 0 alone
      {true, true, 64},      // sides clamped to the largest size
  };
  for (const Params& p : table) {
    SCOPED_TRACE(::testing::Message() << "mipmaps " << p.mipmaps << ", any size " << p.nonPowerOfTwo << ", largest "
                                      << p.maxSize);
    ExpectWorkersMatch(prefetch, files, p);
  }
}

TEST(TexturePrefetchTest, WhatTheWorkersDidNotMakeIsLeftToTheLoad) {
  TempDir dir("zv_prefetch_");
  const std::vector<std::string> good = WritePictures(dir, {{40, 30}, {8, 8}});
  ImageFiles::WriteBytes(dir.File("text.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  std::vector<uint8_t> png;
  {
    std::ifstream f(good[0], std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  png.resize(png.size() / 2);
  ImageFiles::WriteBytes(dir.File("cut.png"), png);
  const std::vector<std::string> broken = {dir.File("missing.png"), dir.File("text.png"), dir.File("cut.png")};

  // The loading thread's own failure, before the workers fail on theirs.
  PreparedImage image;
  ASSERT_FALSE(Renderer::PrepareImage(dir.File("absent.png"), true, true, 16384, image));
  const std::string ownError = PAL::GetImageError();
  ASSERT_FALSE(ownError.empty());

  TexturePrefetch prefetch(2, kNoBudget);
  std::vector<std::string> listed = broken;
  listed.insert(listed.end(), good.begin(), good.end());
  prefetch.Start(listed, true, true, 16384);
  prefetch.WaitUntilSettled();
  EXPECT_EQ(PAL::GetImageError(), ownError) << "the workers' failures are theirs";
  for (const std::string& file : broken) {
    EXPECT_FALSE(prefetch.Take(file, true, true, 16384, image)) << file;
    EXPECT_TRUE(image.levels.empty());
  }
  // Asked with other parameters, or not listed: the load makes its own.
  EXPECT_FALSE(prefetch.Take(good[0], false, true, 16384, image));
  EXPECT_FALSE(prefetch.Take(dir.File("unlisted.png"), true, true, 16384, image));
  // A result is taken once.
  EXPECT_TRUE(prefetch.Take(good[1], true, true, 16384, image));
  EXPECT_FALSE(prefetch.Take(good[1], true, true, 16384, image));

  // A budget that lets one picture go at a time: the second is not begun
  // while the first waits to be taken, so its load makes it itself.
  TexturePrefetch narrow(2, 1);
  narrow.Start(good, true, true, 16384);
  narrow.WaitUntilSettled();
  EXPECT_FALSE(narrow.Take(good[1], true, true, 16384, image));
  EXPECT_TRUE(narrow.Take(good[0], true, true, 16384, image));
  ExpectSame(image, OnThisThread(good[0], kGame), good[0]);
}

TEST(TexturePrefetchTest, BudgetRestartsAndEndHoldWhileWorkersAreBusy) {
  TempDir dir("zv_prefetch_");
  const std::vector<std::string> files =
      WritePictures(dir, {{512, 512}, {64, 32}, {300, 200}, {512, 256}, {16, 16}, {200, 300}, {128, 128}});
  size_t largest = 0;
  for (const std::string& file : files) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(PAL::ReadImageSize(file.c_str(), w, h));
    largest = std::max(largest, size_t(8) * static_cast<size_t>(w) * static_cast<size_t>(h));
  }
  const size_t budget = largest / 2;
  TexturePrefetch prefetch(3, budget);

  // Taken in load order while the workers run ahead within the budget.
  // Once they have settled, the first picture is made (the workers begin
  // in list order, and one picture always may go), so at least that one is
  // taken; how many more depends on how far the workers got.
  prefetch.Start(files, true, true, 16384);
  prefetch.WaitUntilSettled();
  EXPECT_GE(TakeInLoadOrder(prefetch, files, budget + largest), 1u);

  // Cleared and restarted with pictures in hand: old results never come
  // back under the new list, and the new list's are right (its first at
  // least taken once the workers settled).
  prefetch.Start(files, true, true, 16384);
  prefetch.Clear();
  PreparedImage dropped;
  EXPECT_FALSE(prefetch.Take(files[0], true, true, 16384, dropped));
  const std::vector<std::string> again(files.rbegin(), files.rend());
  prefetch.Start(files, false, true, 16384);
  prefetch.Start(again, true, true, 16384);
  prefetch.WaitUntilSettled();
  EXPECT_GE(TakeInLoadOrder(prefetch, again, budget + largest), 1u);

  // Ended with work in hand: the destructor waits for it.
  auto busy = std::make_unique<TexturePrefetch>(3, kNoBudget);
  busy->Start(files, true, true, 16384);
  busy.reset();

  // No workers: nothing is prepared, every load makes its own.
  TexturePrefetch none(0, kNoBudget);
  none.Start(files, true, true, 16384);
  PreparedImage image;
  EXPECT_FALSE(none.Take(files[0], true, true, 16384, image));
}

}  // namespace
