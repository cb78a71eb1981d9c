// Image decoding over SDL2_image. The file's header is read first so that
// a picture that declares an absurd size is refused before any decoder
// allocates for it; only the three formats the engine names are decoded.
// A PNG of plain 8-bit R, G, B, A rows (every picture the game ships) is
// read by libpng straight into the picture's buffer: its bytes are the
// pixels, so nothing is converted, and the decoder's own picture and the
// copy out of it (twice the memory, and half the time) are spared. Any
// complaint there hands the file to SDL2_image as for every other kind, so
// a file that fails still fails as it always has.
#include "platform/PAL_Image.h"

#include "platform/PAL_Files.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace PAL {

namespace {

enum class Format { kUnknown, kPng, kBmp, kJpg };

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t BigEndian16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | uint32_t(p[1]); }
uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t LittleEndian16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// A picture file opened by the one rule for opening files: only a regular
// file, and no open that waits on a pipe.
class ScopedFile {
 public:
  explicit ScopedFile(const char* path) : f_(OpenFileForReading(path, &error_)) {}
  ~ScopedFile() {
    if (f_) std::fclose(f_);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  std::FILE* Get() const { return f_; }
  // Why it did not open.
  const std::string& Why() const { return error_.reason; }

 private:
  FileOpenError error_;
  std::FILE* f_;
};

bool ReadExactly(std::FILE* f, uint8_t* out, size_t n) { return std::fread(out, 1, n, f) == n; }

// Walks the JPEG markers up to the first start-of-frame and reads its size.
bool ReadJpegSize(std::FILE* f, int64_t* width, int64_t* height) {
  if (std::fseek(f, 2, SEEK_SET) != 0) return false;
  // A sane file reaches its frame header within a few hundred segments.
  for (int segments = 0; segments < 4096; ++segments) {
    int c = std::fgetc(f);
    if (c != 0xFF) return false;
    do {
      c = std::fgetc(f);
    } while (c == 0xFF);
    if (c == EOF) return false;
    if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;  // markers without a length
    if (c == 0xD9 || c == 0xDA) return false;             // end of image or scan before a frame
    uint8_t len[2];
    if (!ReadExactly(f, len, 2)) return false;
    const uint32_t length = BigEndian16(len);
    if (length < 2) return false;
    const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
    if (frame) {
      uint8_t sof[5];
      if (length < 7 || !ReadExactly(f, sof, 5)) return false;
      *height = BigEndian16(sof + 1);
      *width = BigEndian16(sof + 3);
      return true;
    }
    if (std::fseek(f, static_cast<long>(length) - 2, SEEK_CUR) != 0) return false;
  }
  return false;
}

// The format by signature and the size its header declares; `plainPng`
// (when given) tells a PNG of 8-bit R, G, B, A rows, not interlaced.
Format ReadHeader(std::FILE* f, int64_t* width, int64_t* height, bool* plainPng = nullptr) {
  uint8_t h[29] = {};
  const size_t got = std::fread(h, 1, sizeof h, f);
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (got >= 24 && std::memcmp(h, kPng, 8) == 0 && std::memcmp(h + 12, "IHDR", 4) == 0) {
    *width = BigEndian32(h + 16);
    *height = BigEndian32(h + 20);
    // Bit depth, colour type 6 (colour with alpha), interlace method.
    if (plainPng) *plainPng = got >= 29 && h[24] == 8 && h[25] == 6 && h[28] == 0;
    return Format::kPng;
  }
  if (got >= 26 && h[0] == 'B' && h[1] == 'M') {
    const uint32_t infoSize = LittleEndian32(h + 14);
    if (infoSize == 12) {
      *width = LittleEndian16(h + 18);
      *height = LittleEndian16(h + 20);
    } else {
      // Negative heights mark top-down pictures.
      *width = static_cast<int32_t>(LittleEndian32(h + 18));
      *height = std::llabs(static_cast<int64_t>(static_cast<int32_t>(LittleEndian32(h + 22))));
    }
    return Format::kBmp;
  }
  if (got >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) {
    return ReadJpegSize(f, width, height) ? Format::kJpg : Format::kUnknown;
  }
  return Format::kUnknown;
}

// libpng's complaints end the read (back at its setjmp); its warnings are
// not the player's business.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// The rows of a plain 8-bit R, G, B, A PNG of width × height into `out`
// (4 × width × height bytes, top row first), as the file holds them. False
// on anything else or any complaint. No C++ object lives in here: an error
// leaves through longjmp.
bool ReadPlainPng(std::FILE* file, uint32_t width, uint32_t height, uint8_t* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnPngError, &OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height ||
      png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (uint32_t y = 0; y < height; ++y) png_read_row(png, out + size_t(4) * width * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

const char* TypeName(Format format) {
  switch (format) {
    case Format::kPng: return "PNG";
    case Format::kBmp: return "BMP";
    case Format::kJpg: return "JPG";
    default: return nullptr;
  }
}

// Each thread's own: pictures decode on several threads at once.
thread_local std::string g_imageError;

// SDL_image starts a format's decoder on its first use; started once here,
// before any two decodes can race to do it.
void StartDecoders() {
  static std::once_flag once;
  std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

bool Fail(const std::string& reason) {
  g_imageError = reason;
  return false;
}

}  // namespace

const std::string& GetImageError() { return g_imageError; }

bool IsImageSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

bool ReadImageSize(const char* path, int32_t& width, int32_t& height) {
  if (!path || !*path) return false;
  ScopedFile file(path);
  if (!file.Get()) return false;
  int64_t w = 0, h = 0;
  if (ReadHeader(file.Get(), &w, &h) == Format::kUnknown || !IsImageSizeAllowed(w, h)) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

bool DecodeImage(const char* path, DecodedImage& image) {
  image = DecodedImage();
  g_imageError.clear();
  StartDecoders();
  if (!path || !*path) return Fail("no file name");

  // Opened once: the header checked is the file decoded.
  ScopedFile file(path);
  if (!file.Get()) return Fail(file.Why());
  int64_t w = 0, h = 0;
  bool plainPng = false;
  const Format format = ReadHeader(file.Get(), &w, &h, &plainPng);
  if (format == Format::kUnknown) return Fail("not a PNG, BMP or JPG picture");
  if (!IsImageSizeAllowed(w, h)) {
    return Fail("its size (" + std::to_string(w) + " x " + std::to_string(h) + ") is beyond the decoder's limits");
  }
  if (plainPng && std::fseek(file.Get(), 0, SEEK_SET) == 0) {
    image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    if (ReadPlainPng(file.Get(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), image.pixels.data())) {
      image.width = static_cast<int32_t>(w);
      image.height = static_cast<int32_t>(h);
      return true;
    }
    image = DecodedImage();
  }

  if (std::fseek(file.Get(), 0, SEEK_SET) != 0) return Fail("cannot be read from its start");
  SDL_RWops* rw = SDL_RWFromFP(file.Get(), SDL_FALSE);  // the file stays ours to close
  if (!rw) return Fail(std::string("cannot be read (") + SDL_GetError() + ")");
  // The format's own decoder, named: the library's typed load still goes by
  // content and would hand a file that merely contains "<svg" or another
  // format's marks to a decoder whose sizes nobody checked.
  SDL_Surface* (*const decode)(SDL_RWops*) =
      format == Format::kPng ? IMG_LoadPNG_RW : format == Format::kBmp ? IMG_LoadBMP_RW : IMG_LoadJPG_RW;
  SDL_Surface* decoded = decode(rw);
  SDL_RWclose(rw);
  if (!decoded) return Fail(std::string("a damaged ") + TypeName(format) + " picture (" + IMG_GetError() + ")");
  // A picture already in R, G, B, A bytes is read as it stands: a large
  // picture's pixels are not copied once more for nothing.
  SDL_Surface* rgba = decoded;
  if (decoded->format->format != SDL_PIXELFORMAT_RGBA32) {
    rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) return Fail(std::string("cannot be converted (") + SDL_GetError() + ")");
  }

  bool ok = IsImageSizeAllowed(rgba->w, rgba->h);
  if (!ok) g_imageError = "its decoded size is beyond the decoder's limits";
  if (ok && SDL_MUSTLOCK(rgba)) ok = SDL_LockSurface(rgba) == 0;
  if (ok) {
    const size_t row = static_cast<size_t>(rgba->w) * 4u;
    image.width = rgba->w;
    image.height = rgba->h;
    // Appended row by row: the buffer is written once, not cleared first.
    image.pixels.reserve(row * static_cast<size_t>(rgba->h));
    const uint8_t* src = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
      const uint8_t* line = src + static_cast<size_t>(rgba->pitch) * static_cast<size_t>(y);
      image.pixels.insert(image.pixels.end(), line, line + row);
    }
    if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  }
  SDL_FreeSurface(rgba);
  if (!ok && g_imageError.empty()) g_imageError = "its pixels cannot be read";
  return ok;
}

}  // namespace PAL
