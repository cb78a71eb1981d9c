#include "renderer/Renderer_Surface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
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
  // Only a regular file is opened (a pipe would hold the load for ever).
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(PAL::OpenFileForReading(fileName.c_str()), &std::fclose);
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file.get());
  if (length < kRawHeaderSize || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;

  uint8_t header[kRawHeaderSize];
  if (std::fread(header, 1, kRawHeaderSize, file.get()) != kRawHeaderSize) return false;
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
  if (std::fread(pixels.data(), 1, pixels.size(), file.get()) != pixels.size()) return false;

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

void ConvertInPlace(PAL::DecodedImage& image) {
  const int32_t width = image.width, height = image.height;
  const size_t stride = 4u * static_cast<size_t>(std::max(width, 0));
  if (width <= 0 || height <= 0 || image.pixels.size() < stride * static_cast<size_t>(height)) return;
  // The bleed of a pixel reads only visible neighbours, which it never
  // changes, and alpha never changes: every pixel can take its bleed in
  // place, in any order, as if from an untouched copy.
  uint8_t* pixels = image.pixels.data();
  const ptrdiff_t up = -static_cast<ptrdiff_t>(stride), down = static_cast<ptrdiff_t>(stride);
  const ptrdiff_t neighbours[8] = {up - 4, up, up + 4, -4, 4, down - 4, down, down + 4};
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* p = pixels + static_cast<size_t>(row) * stride;
    const bool edgeRow = row == 0 || row == height - 1;
    for (int32_t column = 0; column < width; ++column, p += 4) {
      if (p[3] != 0) continue;
      if (edgeRow || column == 0 || column == width - 1) {
        ComputeBleedColor(pixels, width, height, static_cast<int32_t>(stride), column, row, p);
        continue;
      }
      // Inside the picture: the same mean with integer sums (a sum over at
      // most eight bytes divides to the same truncated value).
      uint32_t sum[3] = {0, 0, 0}, count = 0;
      for (ptrdiff_t offset : neighbours) {
        const uint8_t* q = p + offset;
        const uint32_t visible = q[3] != 0 ? 0xFFu : 0u;  // no branch on the data
        sum[0] += q[0] & visible;
        sum[1] += q[1] & visible;
        sum[2] += q[2] & visible;
        count += visible & 1u;
      }
      if (count == 0) continue;  // keeps its own colour
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
    }
  }
  std::vector<uint8_t> spare(stride);
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels + static_cast<size_t>(top) * stride;
    uint8_t* b = pixels + static_cast<size_t>(bottom) * stride;
    std::memcpy(spare.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, spare.data(), stride);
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
// Every level of a mip chain is an area average of the whole picture (a
// linear interpolation along an axis that grows), so the chain is made in
// one walk down the picture's rows instead of one walk per level:
// - Along a row, each output sample is the integral of the row over its
//   interval [lo, hi) (the row edge-extended), read from the row's prefix
//   sums: two look-ups per sample whatever the scale. The integral over
//   [c, c + 1) is exactly the linear interpolation at c, so growing and
//   shrinking share it.
// - Down the columns, each finished row of samples is added, weighted by
//   its overlap, into the few output rows still open (a ring); an output
//   row is written out as soon as the source rows have passed it.
// Colours are carried weighted by alpha (used wherever the result has
// coverage) and, only when the picture has fully transparent pixels, also
// plain (used where it has none), so transparent texels neither darken nor
// lose their colour. Prefix sums are exact integers; the fractions are
// float. The work is one pass over the picture plus the outputs' own size.

namespace {

// One end of a sample's interval: index + fraction, the index clamped to
// the row so that the fraction extends the edge pixel beyond it.
struct IntervalEnd {
  int32_t index;
  float fraction;
};

struct AxisIntervals {
  std::vector<IntervalEnd> lo, hi;
  std::vector<double> loAt, hiAt;  // the same ends as positions
  double length = 1.0;             // hi - lo, alike for every sample
};

AxisIntervals MakeAxis(int32_t from, int32_t to) {
  AxisIntervals axis;
  axis.lo.resize(static_cast<size_t>(to));
  axis.hi.resize(static_cast<size_t>(to));
  axis.loAt.resize(static_cast<size_t>(to));
  axis.hiAt.resize(static_cast<size_t>(to));
  const bool shrinks = to < from;
  axis.length = shrinks ? double(from) / double(to) : 1.0;
  auto end = [from](double at) {
    const int32_t index = std::clamp(static_cast<int32_t>(std::floor(at)), 0, from - 1);
    return IntervalEnd{index, static_cast<float>(at - index)};
  };
  for (int32_t i = 0; i < to; ++i) {
    // Shrinking: the sample's own share of the row. Growing: a unit
    // interval starting at the sample's centre mapped into the row.
    const double lo = shrinks ? double(i) * from / to : (i + 0.5) * from / to - 0.5;
    const double hi = shrinks ? double(i + 1) * from / to : lo + 1.0;
    const size_t k = static_cast<size_t>(i);
    axis.loAt[k] = lo;
    axis.hiAt[k] = hi;
    axis.lo[k] = end(lo);
    axis.hi[k] = end(hi);
  }
  return axis;
}

// acc += w × row over n floats; the two never overlap, which lets the
// compiler vectorise the hottest loop of the resampler.
void AddScaled(float* __restrict acc, const float* __restrict row, float w, size_t n) {
  for (size_t f = 0; f < n; ++f) acc[f] += w * row[f];
}

// Channels: alpha-weighted R, G, B (R × A, ...), alpha; then, when kC is 8,
// plain R, G, B and a spare.
template <int kC>
class LevelBuilder {
 public:
  LevelBuilder(int32_t sourceWidth, int32_t sourceHeight, PAL::DecodedImage& out)
      : width_(out.width), height_(out.height), x_(MakeAxis(sourceWidth, width_)),
        y_(MakeAxis(sourceHeight, height_)), out_(out) {
    total_ = static_cast<float>(x_.length * y_.length);
    // The most output rows one source row can leave open at once.
    int32_t next = 0;
    ringRows_ = 1;
    for (int32_t j = 0; j < sourceHeight; ++j) {
      const double cellHi = j + 1 == sourceHeight ? HUGE_VAL : j + 1.0;
      int32_t k = next;
      while (k < height_ && y_.loAt[static_cast<size_t>(k)] < cellHi) ++k;
      ringRows_ = std::max(ringRows_, k - next);
      while (next < height_ && y_.hiAt[static_cast<size_t>(next)] <= cellHi) ++next;
    }
    const size_t rowFloats = static_cast<size_t>(width_) * kC;
    row_.assign(rowFloats, 0.0f);
    ring_.assign(rowFloats * static_cast<size_t>(ringRows_), 0.0f);
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Makes this level out of `parent`'s finished rows instead of the source's,
  // when it is exactly half the parent both ways and the parent averages
  // whole areas: each sample's area is then exactly its four parent
  // samples' areas, and their unrounded sums add up to the same average.
  void FeedFrom(LevelBuilder& parent) {
    parent.children_.push_back(this);
    ringRows_ = 1;
    ring_.assign(static_cast<size_t>(width_) * kC, 0.0f);
    row_.clear();
  }

  // Source row j by its prefix sums (n + 1 entries; entry i + 1 minus
  // entry i is sample i).
  void AddSourceRow(int32_t j, int32_t sourceHeight, const uint32_t* prefix) {
    float* h = row_.data();
    for (int32_t i = 0; i < width_; ++i, h += kC) {
      const IntervalEnd lo = x_.lo[static_cast<size_t>(i)], hi = x_.hi[static_cast<size_t>(i)];
      const uint32_t* pl = prefix + static_cast<size_t>(lo.index) * kC;
      const uint32_t* ph = prefix + static_cast<size_t>(hi.index) * kC;
      for (int c = 0; c < kC; ++c) {
        h[c] = static_cast<float>(ph[c] - pl[c]) + hi.fraction * static_cast<float>(ph[kC + c] - ph[c]) -
               lo.fraction * static_cast<float>(pl[kC + c] - pl[c]);
      }
    }
    const double cellLo = j == 0 ? -HUGE_VAL : double(j);
    const double cellHi = j + 1 == sourceHeight ? HUGE_VAL : j + 1.0;
    const size_t rowFloats = static_cast<size_t>(width_) * kC;
    for (int32_t k = next_; k < height_ && y_.loAt[static_cast<size_t>(k)] < cellHi; ++k) {
      const float w = static_cast<float>(std::min(y_.hiAt[static_cast<size_t>(k)], cellHi) -
                                         std::max(y_.loAt[static_cast<size_t>(k)], cellLo));
      if (w <= 0.0f) continue;
      AddScaled(ring_.data() + static_cast<size_t>(k % ringRows_) * rowFloats, row_.data(), w, rowFloats);
    }
    while (next_ < height_ && y_.hiAt[static_cast<size_t>(next_)] <= cellHi) FinishRow(next_++);
  }

 private:
  // Row k of the parent, unrounded: its pairs of samples go into row k / 2.
  void AddParentRow(int32_t k, const float* parent) {
    float* acc = ring_.data();
    for (int32_t i = 0; i < width_; ++i, acc += kC, parent += 2 * kC) {
      for (int c = 0; c < kC; ++c) acc[c] += parent[c] + parent[kC + c];
    }
    if (k % 2 == 1) FinishRow(k / 2);
  }

  void FinishRow(int32_t k) {
    const size_t rowFloats = static_cast<size_t>(width_) * kC;
    float* acc = ring_.data() + static_cast<size_t>(k % ringRows_) * rowFloats;
    for (LevelBuilder* child : children_) child->AddParentRow(k, acc);
    uint8_t* d = out_.pixels.data() + static_cast<size_t>(k) * static_cast<size_t>(width_) * 4u;
    const float inverseTotal = 1.0f / total_;
    for (int32_t i = 0; i < width_; ++i, d += 4) {
      const float* s = acc + static_cast<size_t>(i) * kC;
      const float alpha = s[3] * inverseTotal;  // 0..255
      // Coverage as the old float resampler judged it (alpha in 0..1).
      if (alpha > 255e-6f) {
        const float inverse = 1.0f / s[3];
        for (int c = 0; c < 3; ++c) d[c] = ToByte(s[c] * inverse);
      } else {
        for (int c = 0; c < 3; ++c) {
          if constexpr (kC == 8) {
            d[c] = ToByte(s[4 + c] * inverseTotal);
          } else {
            d[c] = 0;  // not reached: every pixel covers something
          }
        }
      }
      d[3] = ToByte(alpha);
    }
    std::fill(acc, acc + rowFloats, 0.0f);
  }

  static uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

  int32_t width_, height_;
  AxisIntervals x_, y_;
  PAL::DecodedImage& out_;
  float total_ = 1.0f;
  int32_t ringRows_ = 1;
  int32_t next_ = 0;
  std::vector<float> row_;
  std::vector<float> ring_;
  std::vector<LevelBuilder*> children_;
};

template <int kC>
void ResampleRows(const PAL::DecodedImage& source, std::vector<PAL::DecodedImage*>& outs) {
  const int32_t sw = source.width, sh = source.height;
  std::vector<std::unique_ptr<LevelBuilder<kC>>> levels;
  levels.reserve(outs.size());
  for (PAL::DecodedImage* out : outs) levels.push_back(std::make_unique<LevelBuilder<kC>>(sw, sh, *out));
  // Levels that halve another (as most of a mip chain does) are made from
  // it; the rest read the source.
  std::vector<LevelBuilder<kC>*> fromSource;
  for (auto& level : levels) {
    LevelBuilder<kC>* parent = nullptr;
    for (auto& other : levels) {
      if (other->Width() == 2 * level->Width() && other->Height() == 2 * level->Height() &&
          other->Width() <= sw && other->Height() <= sh)
        parent = other.get();
    }
    if (parent) {
      level->FeedFrom(*parent);
    } else {
      fromSource.push_back(level.get());
    }
  }

  // Sums of c × a stay below 2^32 for rows up to the decoder's widest.
  std::vector<uint32_t> prefix((static_cast<size_t>(sw) + 1) * kC);
  for (int32_t j = 0; j < sh; ++j) {
    const uint8_t* s = source.pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(sw) * 4u;
    uint32_t* p = prefix.data();
    for (int c = 0; c < kC; ++c) p[c] = 0;
    for (int32_t i = 0; i < sw; ++i, s += 4, p += kC) {
      uint32_t v[kC] = {};
      const uint32_t a = s[3];
      v[0] = s[0] * a;
      v[1] = s[1] * a;
      v[2] = s[2] * a;
      v[3] = a;
      if constexpr (kC == 8) {
        v[4] = s[0];
        v[5] = s[1];
        v[6] = s[2];
      }
      for (int c = 0; c < kC; ++c) p[kC + c] = p[c] + v[c];
    }
    for (LevelBuilder<kC>* level : fromSource) level->AddSourceRow(j, sh, prefix.data());
  }
}

}  // namespace

void ResampleLevels(const PAL::DecodedImage& source, const std::vector<std::pair<int32_t, int32_t>>& sizes,
                    std::vector<PAL::DecodedImage>& out) {
  out.assign(sizes.size(), PAL::DecodedImage());
  std::vector<PAL::DecodedImage*> wanted;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int32_t width = sizes[i].first, height = sizes[i].second;
    out[i].width = width;
    out[i].height = height;
    out[i].pixels.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4u, 0);
    if (width > 0 && height > 0) wanted.push_back(&out[i]);
  }
  const size_t count = static_cast<size_t>(std::max(source.width, 0)) * static_cast<size_t>(std::max(source.height, 0));
  if (wanted.empty() || count == 0 || !PAL::IsImageSizeAllowed(source.width, source.height) ||
      source.pixels.size() < count * 4u)
    return;
  // Plain colours are only ever read where the result has no coverage,
  // which needs a fully transparent pixel in the picture.
  bool transparent = false;
  for (size_t i = 3; i < count * 4u && !transparent; i += 4) transparent = source.pixels[i] == 0;
  if (transparent) {
    ResampleRows<8>(source, wanted);
  } else {
    ResampleRows<4>(source, wanted);
  }
}

void ResampleImage(const PAL::DecodedImage& source, int32_t width, int32_t height, PAL::DecodedImage& out) {
  std::vector<PAL::DecodedImage> levels;
  ResampleLevels(source, {{width, height}}, levels);
  out = std::move(levels.front());
}

}  // namespace Renderer
