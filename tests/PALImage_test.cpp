// Picture decoding: the header check, then the decoder of the format the
// header names, and no other; plain 8-bit RGBA PNGs read straight into the
// picture give what the library's own decoder gives. And the heap the
// pictures come from: the C library's defaults until a program's main sets
// the heap policy, which then holds.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/PAL_Heap.h"
#include "platform/PAL_Image.h"
#include "tests/ImageFiles.h"
#include "tests/TestSupport.h"

namespace {

// JPEG marks (start of image, a frame header of 257 x 257) followed by
// something else entirely. No zero byte comes before the rest, so that a
// search for text in the file finds it.
std::vector<uint8_t> JpegMarksThen(const std::string& rest) {
  std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xC0, 0x01, 0x01, 0x08, 0x01, 0x01, 0x01, 0x01, 0x03};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

TEST(PALImage, EachFormatGoesToItsOwnDecoderOnly) {
  ImageFiles::TempDir dir("zv_pal_image_");
  // 3 x 2, top row red and green and blue, bottom row half-transparent.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                     9,   8, 7, 128, 6, 5,   4, 128, 3, 2, 1,   128};
  const std::string png = dir.File("good.png");
  ImageFiles::WritePng(png, 3, 2, rgba);
  PAL::DecodedImage image;
  ASSERT_TRUE(PAL::DecodeImage(png.c_str(), image)) << PAL::GetImageError();
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, rgba);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
      "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>";
  const Case cases[] = {
      // The library's loader, even when told the type, picks its decoder by
      // content: this once came back as a 16 x 16 vector picture, whose
      // own size no check had seen.
      {"JPEG marks around a vector picture", JpegMarksThen(svg), "a damaged JPG picture"},
      {"a vector picture alone", std::vector<uint8_t>(svg.begin(), svg.end()), "not a PNG, BMP or JPG"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("case.jpg");
    ImageFiles::WriteBytes(path, c.bytes);
    image.width = 5;
    EXPECT_FALSE(PAL::DecodeImage(path.c_str(), image)) << c.what;
    EXPECT_EQ(image.width, 0) << c.what;
    EXPECT_TRUE(image.pixels.empty()) << c.what;
    EXPECT_NE(PAL::GetImageError().find(c.why), std::string::npos) << c.what << ": " << PAL::GetImageError();
  }
}

// What SDL2_image alone makes of the file, as R, G, B, A rows top first.
bool LibraryDecode(const std::string& path, PAL::DecodedImage& out) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return false;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return false;
  out.width = rgba->w;
  out.height = rgba->h;
  out.pixels.clear();
  for (int y = 0; y < rgba->h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(rgba->pitch) * y;
    out.pixels.insert(out.pixels.end(), row, row + 4 * rgba->w);
  }
  SDL_FreeSurface(rgba);
  return true;
}

TEST(PALImage, PlainRgbaPngsComeOutAsTheLibraryMakesThemAndOthersGoToIt) {
  ImageFiles::TempDir dir("zv_pal_image_");
  std::vector<std::string> files;
  // Plain: 8-bit colour with alpha, some of it fully transparent.
  std::vector<uint8_t> rgba(37 * 23 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 29 % 251);
  for (size_t i = 3; i < rgba.size(); i += 28) rgba[i] = 0;
  files.push_back(dir.File("plain.png"));
  ImageFiles::WritePng(files.back(), 37, 23, rgba);
  // Not plain: colour without alpha, left to the library.
  std::vector<uint8_t> rgb(37 * 23 * 3, 77);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), 37, 23, 24, 37 * 3, SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(s, nullptr);
  files.push_back(dir.File("rgb.png"));
  ASSERT_EQ(IMG_SavePNG(s, files.back().c_str()), 0);
  SDL_FreeSurface(s);
  // Every picture the game ships, where this tree has them.
  std::error_code error;
  const std::filesystem::path resources = std::filesystem::path(ZvTest::ExecutableDir()) / "Resources";
  for (auto it = std::filesystem::recursive_directory_iterator(resources, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".png") files.push_back(it->path().string());
  }

  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    PAL::DecodedImage ours, library;
    ASSERT_TRUE(PAL::DecodeImage(file.c_str(), ours)) << PAL::GetImageError();
    ASSERT_TRUE(LibraryDecode(file, library));
    EXPECT_EQ(ours.width, library.width);
    EXPECT_EQ(ours.height, library.height);
    EXPECT_TRUE(ours.pixels == library.pixels);
  }

  // A plain PNG cut short fails as the library's decoder says it does.
  std::vector<uint8_t> png;
  {
    std::ifstream f(files[0], std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  png.resize(png.size() * 2 / 3);
  const std::string cut = dir.File("cut.png");
  ImageFiles::WriteBytes(cut, png);
  PAL::DecodedImage image;
  EXPECT_FALSE(PAL::DecodeImage(cut.c_str(), image));
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_EQ(PAL::GetImageError().rfind("a damaged PNG picture (", 0), 0u) << PAL::GetImageError();
}

// ---- The heap policy ----

#if defined(__GLIBC__) && !defined(ZV_SANITIZER_HEAP)
// What the C library's heap does now, seen from outside: whether a 30 MB
// block is mapped apart (the defaults map blocks above a threshold that
// starts at 128 kB and never rises above 32 MB; the policy takes all below
// 32 MB from the heap), and how many heaps there are once a second thread
// has allocated (the defaults give it one of its own; the policy has one).
// The blocks go through volatile pointers: an optimizer may drop a
// malloc/free pair whose block nobody uses.
struct HeapShape {
  bool largeBlockMapped = false;
  int heaps = 0;
};

HeapShape ReadHeapShape() {
  HeapShape shape;
  const size_t mappedBefore = mallinfo2().hblkhd;
  void* volatile block = std::malloc(size_t(30) << 20);
  shape.largeBlockMapped = block && mallinfo2().hblkhd >= mappedBefore + (size_t(30) << 20);
  std::free(block);
  std::thread([] {
    void* volatile small = std::malloc(64);
    std::free(small);
  }).join();
  char* text = nullptr;
  size_t size = 0;
  if (std::FILE* out = open_memstream(&text, &size)) {
    malloc_info(0, out);
    std::fclose(out);
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p) ++shape.heaps;
  }
  std::free(text);
  return shape;
}
#endif

TEST(HeapPolicy, NoStaticOfTheEngineSetsItAndAProgramsMainDoes) {
#if !defined(__GLIBC__) || defined(ZV_SANITIZER_HEAP)
  GTEST_SKIP() << "the C library's heap settings are not in use here (a sanitizer's allocator takes its place)";
#else
  // Each case runs in a process of its own, started afresh from this
  // program (which links the whole engine): what ran before in this one
  // cannot count. Freeing a mapped block of 30 MB, for one, raises the
  // defaults' mapping threshold above it for the rest of a process.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Never asked for: the engine's statics leave the defaults.
  EXPECT_EXIT(
      {
        const HeapShape defaults = ReadHeapShape();
        std::fprintf(stderr, "policy %d, large block mapped %d, heaps %d\n", PAL::HasHeapPolicy() ? 1 : 0,
                     defaults.largeBlockMapped ? 1 : 0, defaults.heaps);
        std::exit(!PAL::HasHeapPolicy() && defaults.largeBlockMapped && defaults.heaps >= 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // A program that asks for it, first thing, gets all of it.
  EXPECT_EXIT(
      {
        const PAL::HeapPolicySettings taken = PAL::ApplyHeapPolicy();
        const HeapShape policy = ReadHeapShape();
        std::fprintf(stderr, "settings %d%d%d, policy %d, large block mapped %d, heaps %d\n", taken.oneHeap,
                     taken.mappingThreshold, taken.noTrim, PAL::HasHeapPolicy() ? 1 : 0,
                     policy.largeBlockMapped ? 1 : 0, policy.heaps);
        std::exit(taken.Whole() && PAL::HasHeapPolicy() && !policy.largeBlockMapped && policy.heaps == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_FALSE(PAL::HasHeapPolicy());
#endif
}

}  // namespace
