#include "renderer/Renderer_Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/Core_String.h"
#include "platform/PAL_Files.h"

namespace Renderer {

namespace {

int32_t ReadLittleEndian32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}

}  // namespace

Surface::Surface(const std::string& fileName) {
  if (LoadImage(fileName)) return;
  std::string why = IsImageFileName(fileName) ? PAL::GetImageError() : std::string();
  if (!fileName.empty() && ReadRawFile(fileName)) return;
  if (!fileName.empty()) {
    if (why.empty()) why = PAL::WhyUnreadable(fileName.c_str());
    if (why.empty()) why = "not a picture nor a raw surface file";
    PAL::ReportUnloadableFile(fileName, why + "; a grey stand-in is shown");
  }
  MakePlaceholder();
}

Surface::Surface(int32_t width, int32_t height, int32_t format)
    : format_(format), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {
  pitch_ = 4 * width_;
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4u, 0);
}

Surface::~Surface() {}

bool Surface::IsImageFileName(const std::string& fileName) {
  Core::String upper(fileName);
  upper.ToUpper();
  return upper.EndsWith(".PNG") || upper.EndsWith(".BMP") || upper.EndsWith(".JPG");
}

bool Surface::LoadImage(const std::string& fileName) {
  if (!IsImageFileName(fileName)) return false;
  PAL::DecodedImage bitmap;
  if (!PAL::DecodeImage(fileName.c_str(), bitmap)) return false;
  ConvertFrom(bitmap);
  return true;
}

bool Surface::ReadRawFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  if (length < kRawHeaderSize) return false;
  file.seekg(0, std::ios::beg);

  uint8_t header[kRawHeaderSize];
  if (!file.read(reinterpret_cast<char*>(header), kRawHeaderSize)) return false;
  const int32_t format = ReadLittleEndian32(header);
  const int32_t width = ReadLittleEndian32(header + 4);
  const int32_t height = ReadLittleEndian32(header + 8);
  const int32_t pitch = ReadLittleEndian32(header + 12);

  // The counts are checked against the limits and the file's own length
  // before anything is sized by them.
  if (!PAL::IsImageSizeAllowed(width, height)) return false;
  const int64_t bytes = int64_t(width) * int64_t(height) * 4;
  if (length != kRawHeaderSize + bytes) return false;

  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  if (!file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(bytes)))
    return false;

  format_ = format;
  width_ = width;
  height_ = height;
  pitch_ = pitch;  // stored as given; rows are always 4 × width bytes
  pixels_.swap(pixels);
  return true;
}

void Surface::MakePlaceholder() {
  // Built once; every placeholder is a copy.
  static const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kPlaceholderSize) * kPlaceholderSize * 4u);
    uint8_t* out = p.data();
    for (int32_t r = 0; r < kPlaceholderSize; ++r) {
      for (int32_t c = 0; c < kPlaceholderSize; ++c) {
        const uint8_t v = static_cast<uint8_t>(r ^ c);
        *out++ = v;
        *out++ = v;
        *out++ = v;
        *out++ = 255;
      }
    }
    return p;
  }();
  format_ = 0;
  width_ = kPlaceholderSize;
  height_ = kPlaceholderSize;
  pitch_ = 4 * kPlaceholderSize;
  pixels_ = pattern;
}

void Surface::ConvertFrom(const PAL::DecodedImage& bitmap) {
  format_ = 0;
  width_ = bitmap.width;
  height_ = bitmap.height;
  pitch_ = 4 * width_;
  pixels_.resize(static_cast<size_t>(pitch_) * static_cast<size_t>(height_));
  const int32_t stride = 4 * bitmap.width;
  uint8_t* out = pixels_.data();
  for (int32_t row = height_ - 1; row >= 0; --row) {
    const uint8_t* src = bitmap.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
    for (int32_t column = 0; column < width_; ++column, src += 4, out += 4) {
      if (src[3] == 0) {
        ComputeBleedColor(bitmap.pixels.data(), width_, height_, stride, column, row, out);
      } else {
        std::memcpy(out, src, 4);
      }
    }
  }
}

Core::SmartPointer<Surface> BitmapToSurface(const PAL::DecodedImage& bitmap) {
  Core::SmartPointer<Surface> surface(new ("Renderer_Surface", __LINE__) Surface(0, 0, 0));
  surface->ConvertFrom(bitmap);
  return surface;
}

void ComputeBleedColor(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                       int32_t column, int32_t row, uint8_t out[4]) {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  int count = 0;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const int32_t x = column + dx, y = row + dy;
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + 4u * static_cast<size_t>(x);
      if (p[3] == 0) continue;
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
      ++count;
    }
  }
  const uint8_t* self =
      pixels + static_cast<size_t>(row) * static_cast<size_t>(stride) + 4u * static_cast<size_t>(column);
  if (count == 0) {
    std::memcpy(out, self, 4);
    return;
  }
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(sum[i] / static_cast<float>(count));
  out[3] = 0;
}

// ---- Resampling ----
//
// Separable: rows first, then columns. Each output sample is a weighted sum
// of source samples (taps). Colours are carried twice: weighted by alpha
// (used wherever the result has coverage) and plain (used where it has
// none), so transparent texels neither darken nor lose their colour.

namespace {

struct Tap {
  int32_t index;
  float weight;
};

// Taps of every output index along one axis of `from` samples scaled to `to`.
std::vector<std::vector<Tap>> AxisTaps(int32_t from, int32_t to) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  const double scale = double(from) / double(to);
  for (int32_t i = 0; i < to; ++i) {
    std::vector<Tap>& t = taps[static_cast<size_t>(i)];
    if (to < from) {
      // Area average over [i * scale, (i + 1) * scale).
      const double lo = i * scale, hi = (i + 1) * scale;
      for (int32_t j = static_cast<int32_t>(std::floor(lo)); j < from && j < hi; ++j) {
        const double overlap = std::min(hi, double(j + 1)) - std::max(lo, double(j));
        if (overlap > 0.0) t.push_back({j, static_cast<float>(overlap / scale)});
      }
    } else {
      // Linear interpolation between the two nearest centres, edges clamped.
      const double centre = (i + 0.5) * scale - 0.5;
      const int32_t j = static_cast<int32_t>(std::floor(centre));
      const float f = static_cast<float>(centre - j);
      const int32_t a = std::clamp(j, 0, from - 1), b = std::clamp(j + 1, 0, from - 1);
      t.push_back({a, 1.0f - f});
      if (f > 0.0f) t.push_back({b, f});
    }
  }
  return taps;
}

constexpr int kChannels = 7;  // alpha-weighted R, G, B; alpha; plain R, G, B

}  // namespace

ResampleSource::ResampleSource(const PAL::DecodedImage& source)
    : width_(std::max(source.width, 0)), height_(std::max(source.height, 0)) {
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (count == 0 || source.pixels.size() < count * 4u) {
    width_ = height_ = 0;
    return;
  }
  // Every element is written below: no clearing of a buffer this large.
  samples_.reset(new float[count * kChannels]);
  const uint8_t* s = source.pixels.data();
  float* d = samples_.get();
  for (size_t p = 0; p < count; ++p, s += 4, d += kChannels) {
    const float a = s[3] / 255.0f;
    d[0] = s[0] * a;
    d[1] = s[1] * a;
    d[2] = s[2] * a;
    d[3] = a;
    d[4] = s[0];
    d[5] = s[1];
    d[6] = s[2];
  }
}

void ResampleSource::Resample(int32_t width, int32_t height, PAL::DecodedImage& out) const {
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4u, 0);
  const int32_t sw = width_, sh = height_;
  if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0) return;

  const auto xTaps = AxisTaps(sw, width);
  const auto yTaps = AxisTaps(sh, height);

  // Each intermediate sample is its taps' sum in tap order, written once.
  std::unique_ptr<float[]> rows(new float[static_cast<size_t>(width) * sh * kChannels]);
  for (int32_t y = 0; y < sh; ++y) {
    const float* line = samples_.get() + static_cast<size_t>(y) * sw * kChannels;
    float* d = rows.get() + static_cast<size_t>(y) * width * kChannels;
    for (int32_t x = 0; x < width; ++x, d += kChannels) {
      float acc[kChannels] = {};
      for (const Tap& t : xTaps[static_cast<size_t>(x)]) {
        const float* s = line + static_cast<size_t>(t.index) * kChannels;
        for (int c = 0; c < kChannels; ++c) acc[c] += s[c] * t.weight;
      }
      for (int c = 0; c < kChannels; ++c) d[c] = acc[c];
    }
  }

  uint8_t* d = out.pixels.data();
  for (int32_t y = 0; y < height; ++y) {
    const std::vector<Tap>& taps = yTaps[static_cast<size_t>(y)];
    for (int32_t x = 0; x < width; ++x, d += 4) {
      float acc[kChannels] = {};
      for (const Tap& t : taps) {
        const float* s = rows.get() + (static_cast<size_t>(t.index) * width + x) * kChannels;
        for (int c = 0; c < kChannels; ++c) acc[c] += s[c] * t.weight;
      }
      const float a = acc[3];
      for (int c = 0; c < 3; ++c) {
        const float v = a > 1e-6f ? acc[c] / a : acc[4 + c];
        d[c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
      d[3] = static_cast<uint8_t>(std::clamp(std::lround(a * 255.0f), 0L, 255L));
    }
  }
}

void ResampleImage(const PAL::DecodedImage& source, int32_t width, int32_t height, PAL::DecodedImage& out) {
  ResampleSource(source).Resample(width, height, out);
}

}  // namespace Renderer
