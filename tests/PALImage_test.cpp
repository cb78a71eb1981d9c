// Picture decoding: the header check, then the decoder of the format the
// header names, and no other.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PAL_Image.h"
#include "tests/ImageFiles.h"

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

}  // namespace
