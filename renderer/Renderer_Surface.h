// A CPU-side image: 8-bit RGBA pixels, the bottom row of the picture
// first, as glDrawPixels and glTexImage2D take them.
//
// Made from a file: PNG, BMP and JPG names are decoded (platform decoder),
// turned bottom-up, and every fully transparent pixel takes the mean colour
// of its visible neighbours so that filtering never pulls in a dark fringe.
// Any other name is read as a raw surface file (four little-endian int32:
// format, width, height, pitch, then width × height × 4 bytes). When
// nothing usable is found, a 256 × 256 grey XOR pattern stands in.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Core_Object.h"
#include "platform/PAL_Image.h"

namespace Renderer {

class Surface : public Core::Object {
 public:
  static constexpr int32_t kPlaceholderSize = 256;
  static constexpr int32_t kRawHeaderSize = 16;

  // Decodes the file, else reads it as a raw surface file, else (empty
  // name, missing file, bad bytes) makes the placeholder; a file that was
  // named but could not be read is said on stderr, once.
  explicit Surface(const std::string& fileName);
  // width × height transparent black pixels; pitch 4 × width. Negative
  // sizes count as 0.
  Surface(int32_t width, int32_t height, int32_t format);
  ~Surface() override;

  uint8_t* GetPixels() { return pixels_.data(); }
  const uint8_t* GetPixels() const { return pixels_.data(); }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetPitch() const { return pitch_; }
  int32_t GetFormat() const { return format_; }

  // Decodes an image file into this surface; false (surface unchanged)
  // when the name is not a .png, .bmp or .jpg name or decoding fails.
  bool LoadImage(const std::string& fileName);

  // Whether the name ends in .PNG, .BMP or .JPG, case ignored.
  static bool IsImageFileName(const std::string& fileName);

  // Reads a raw surface file into this surface. The header's width and
  // height must be positive, within the decoder's limits, and match the
  // file's length exactly; otherwise false and the surface is unchanged.
  bool ReadRawFile(const std::string& fileName);
  void MakePlaceholder();

 private:
  friend Core::SmartPointer<Surface> BitmapToSurface(const PAL::DecodedImage& bitmap);
  void ConvertFrom(const PAL::DecodedImage& bitmap);

  int32_t format_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;
  std::vector<uint8_t> pixels_;
};

// A new surface from a decoded top-down picture: bottom row first, colour
// bleed applied to the fully transparent pixels.
Core::SmartPointer<Surface> BitmapToSurface(const PAL::DecodedImage& bitmap);

// The same conversion in the picture's own buffer (no second copy): colour
// bleed applied, then the rows turned bottom row first. The result is what
// BitmapToSurface's surface holds.
void ConvertInPlace(PAL::DecodedImage& image);

// The colour bleed of the pixel at (column, row) of top-down RGBA source
// pixels: the truncated mean R, G, B of its visible (A != 0) neighbours
// with A = 0, or the pixel itself when none is visible. `stride` is the
// byte length of a source row.
void ComputeBleedColor(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                       int32_t column, int32_t row, uint8_t out[4]);

// Resamples a whole picture to width × height (both > 0): an area average
// where it shrinks, linear interpolation where it grows, colours weighted
// by alpha so that transparent pixels do not darken their neighbours.
void ResampleImage(const PAL::DecodedImage& source, int32_t width, int32_t height,
                   PAL::DecodedImage& out);

// ResampleImage to every size of the list at once (out[i] gets sizes[i]),
// each drawn from the whole picture, in a single pass over its rows: the
// levels of a mip chain cost about one level's work. A size with a side
// of 0 or less gives an empty picture of that size.
void ResampleLevels(const PAL::DecodedImage& source, const std::vector<std::pair<int32_t, int32_t>>& sizes,
                    std::vector<PAL::DecodedImage>& out);

}  // namespace Renderer
