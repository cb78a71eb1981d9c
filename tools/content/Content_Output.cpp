/*
 * Converts Cairo image surfaces to straight RGBA, writes them as 8-bit PNG files, writes raw byte
 * buffers, and appends little-endian numbers to byte vectors. WritePng and WriteBytes follow the
 * same path: create any missing parent folders, write everything to the path with ".tmp" appended,
 * close it, then rename it onto the real path. The real path is touched only by that last rename,
 * so every earlier failure returns false with a message in error and leaves it as it was.
 */
#include "tools/content/Content_Output.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace Content {

// Reads each pixel as one native-endian 32-bit word with alpha in the top byte, which is how
// Cairo's ARGB32 stores it. It then undoes premultiplication with rounding: for alpha 128 and a
// stored red of 64, (64 * 255 + 64) / 128 = 128. Fully transparent pixels become black, and any
// channel above 255 is clamped.
std::vector<uint8_t> ToRgba(cairo_surface_t* surface) {
  // Flushing makes pending drawing reach the pixel memory before it is read directly.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Source rows are stride bytes apart, and the stride may exceed w * 4, so each row is found
    // from the stride while output rows are packed at exactly w * 4 bytes.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* dst = out.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a == 0) {
        r = g = b = 0;
      } else if (a < 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      dst[4 * x + 0] = static_cast<uint8_t>(r > 255 ? 255 : r);
      dst[4 * x + 1] = static_cast<uint8_t>(g > 255 ? 255 : g);
      dst[4 * x + 2] = static_cast<uint8_t>(b > 255 ? 255 : b);
      dst[4 * x + 3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

namespace {

// Creates every missing folder above path. A bare file name has an empty parent, needs nothing and
// succeeds; on failure it fills error and returns false.
bool MakeParent(const std::string& path, std::string* error) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) {
    *error = "cannot create folder " + parent.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const std::string& path, cairo_surface_t* surface, std::string* error) {
  if (!MakeParent(path, error)) return false;
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  std::vector<uint8_t> rgba = ToRgba(surface);

  // Written to a temporary name first so that an interrupted run never
  // leaves a truncated picture under the real name.
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *error = "libpng could not start";
    return false;
  }
  // libpng reports errors by jumping back to this point, so from then on every libpng failure
  // lands here, frees the structs, closes the file and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *error = "libpng failed writing " + path;
    return false;
  }
  png_init_io(png, f);
  // Level 5 with adaptive filters: within a few percent of the smallest
  // size at half the time of the default on the large strips.
  png_set_compression_level(png, 5);
  // 8 bits per channel RGB_ALPHA and no interlace match the four packed bytes per pixel that
  // ToRgba produced, so each row can be handed over as it is.
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * w * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // A failing close can mean buffered bytes never reached the file, so it counts as a failure
  // before the rename.
  if (std::fclose(f) != 0) {
    *error = "cannot finish " + temp;
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    *error = "cannot rename " + temp + ": " + ec.message();
    return false;
  }
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  if (!MakeParent(path, error)) return false;
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  // A short write is only recorded at this point, so the file is still closed before the failure
  // is reported.
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    *error = "cannot finish " + temp;
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    *error = "cannot rename " + temp + ": " + ec.message();
    return false;
  }
  return true;
}

// Low byte first: 0x1234 appends 0x34, then 0x12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Appends the two's-complement bit pattern, so -1 gives four 0xFF bytes.
void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

// memcpy takes the float's bit pattern without a value conversion; the bits are then appended in
// PutU32's byte order.
void PutF32(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(out, bits);
}

}  // namespace Content
