// The generated Resources/ tree against its manifest: every picture has the
// size of its grid of cells and really animates, every sound parses with
// its format and loops cleanly where it loops, the font, skin and icon
// files have the layouts their readers expect, and the platform pictures
// mark where the game lets a landing count.
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_LevelFiles.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct ImageLine {
  std::string path;
  int columns, rows, cellWidth, cellHeight, frames;
};
struct WavLine {
  std::string path;
  int rate, channels, bits;
  double minSeconds;
  int loops;
};
struct FontLine {
  std::string path;
  int cell, faceNameLength;
};
struct SkinLine {
  std::string path;
  int regions;
};
struct IconLine {
  std::string path;
  int size;
};

#define ZV_WAV(...)
#define ZV_FONT(...)
#define ZV_SKIN(...)
#define ZV_ICON(...)
#define ZV_IMAGE(p, c, r, w, h, f) ImageLine{p, c, r, w, h, f},
const std::vector<ImageLine> kImages = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_IMAGE
#undef ZV_WAV
#define ZV_IMAGE(...)
#define ZV_WAV(p, rate, ch, bits, secs, loops) WavLine{p, rate, ch, bits, secs, loops},
const std::vector<WavLine> kWaves = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_WAV
#undef ZV_FONT
#define ZV_WAV(...)
#define ZV_FONT(p, cell, n) FontLine{p, cell, n},
const std::vector<FontLine> kFonts = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_FONT
#undef ZV_SKIN
#define ZV_FONT(...)
#define ZV_SKIN(p, n) SkinLine{p, n},
const std::vector<SkinLine> kSkins = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_SKIN
#undef ZV_ICON
#define ZV_SKIN(...)
#define ZV_ICON(p, size) IconLine{p, size},
const std::vector<IconLine> kIcons = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_IMAGE
#undef ZV_WAV
#undef ZV_FONT
#undef ZV_SKIN
#undef ZV_ICON

std::string Root() { return ZvTest::ExecutableDir() + "/Resources/"; }

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  out->resize(static_cast<size_t>(f.tellg()));
  f.seekg(0);
  return static_cast<bool>(f.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(out->size())));
}

uint32_t BE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t LE16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
int32_t LEI32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(LE32(b, at)); }
float LEF32(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t u = LE32(b, at);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// A decoded 8-bit RGBA PNG (the only kind the tool writes).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint8_t Alpha(int x, int y) const { return rgba[(size_t(y) * width + x) * 4 + 3]; }
};

// Reads the header and, when `pixels` is set, inflates and unfilters the
// picture. Returns an empty string or what is wrong.
std::string ReadPng(const std::string& path, Picture* pic, bool pixels) {
  std::vector<uint8_t> b;
  if (!ReadFile(path, &b)) return "missing";
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 33 || std::memcmp(b.data(), kSig, 8) != 0) return "not a PNG";
  if (std::memcmp(&b[12], "IHDR", 4) != 0) return "no IHDR first";
  pic->width = int(BE32(&b[16]));
  pic->height = int(BE32(&b[20]));
  if (b[24] != 8 || b[25] != 6) return "not 8-bit RGBA";
  if (b[28] != 0) return "interlaced";
  if (!pixels) return "";
  std::vector<uint8_t> idat;
  size_t at = 8;
  bool ended = false;
  while (at + 12 <= b.size()) {
    const uint32_t len = BE32(&b[at]);
    if (at + 12 + len > b.size()) return "chunk runs past the end";
    if (std::memcmp(&b[at + 4], "IDAT", 4) == 0) idat.insert(idat.end(), &b[at + 8], &b[at + 8] + len);
    if (std::memcmp(&b[at + 4], "IEND", 4) == 0) ended = true;
    at += 12 + len;
  }
  if (!ended) return "no IEND";
  const size_t stride = size_t(pic->width) * 4;
  std::vector<uint8_t> raw((stride + 1) * pic->height);
  uLongf rawLen = raw.size();
  if (uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK || rawLen != raw.size())
    return "bad image data";
  pic->rgba.assign(stride * pic->height, 0);
  for (int y = 0; y < pic->height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* src = &raw[y * (stride + 1) + 1];
    uint8_t* row = &pic->rgba[y * stride];
    const uint8_t* up = y ? &pic->rgba[(y - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= 4 ? row[i - 4] : 0, u = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
      int v = src[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += u; break;
        case 3: v += (a + u) / 2; break;
        case 4: {
          const int p = a + u - c, pa = std::abs(p - a), pb = std::abs(p - u), pc = std::abs(p - c);
          v += (pa <= pb && pa <= pc) ? a : (pb <= pc ? u : c);
          break;
        }
        default: return "bad row filter";
      }
      row[i] = uint8_t(v);
    }
  }
  return "";
}

// ------------------------------------------------------------------ tests

TEST(Content, ManifestNamesEachFileOnce) {
  std::set<std::string> seen;
  auto add = [&](const std::string& p) { EXPECT_TRUE(seen.insert(p).second) << "listed twice: " << p; };
  for (const auto& l : kImages) add(l.path);
  for (const auto& l : kWaves) add(l.path);
  for (const auto& l : kFonts) add(l.path);
  for (const auto& l : kSkins) add(l.path);
  for (const auto& l : kIcons) add(l.path);
  // Names the content refers to with their odd spellings and cases.
  for (const char* p : {"Animations/Nextlevel_On.png", "Animations/NextLevel_Off.png", "Animations/blank.png",
                        "Sounds/Collect_Hourgalss.wav", "Sounds/LandsOnFINAL_Platform_0.wav"})
    EXPECT_TRUE(seen.count(p)) << p;
}

TEST(Content, EveryPictureHasTheSizeOfItsGrid) {
  for (const ImageLine& l : kImages) {
    Picture pic;
    const std::string err = ReadPng(Root() + l.path, &pic, false);
    ASSERT_EQ(err, "") << l.path;
    EXPECT_EQ(pic.width, l.columns * l.cellWidth) << l.path;
    EXPECT_EQ(pic.height, l.rows * l.cellHeight) << l.path;
    EXPECT_LE(l.frames, l.columns * l.rows) << l.path;
  }
}

// Every frame shows something, and every frame differs from the next: a
// strip that repeats a cell would stand still in the game.
TEST(Content, EveryStripAnimatesAndNoFrameIsEmpty) {
  for (const ImageLine& l : kImages) {
    Picture pic;
    ASSERT_EQ(ReadPng(Root() + l.path, &pic, true), "") << l.path;
    auto cellOf = [&](int frame) {
      std::vector<uint8_t> cell;
      // Cell rows count from the bottom of the picture.
      const int x0 = (frame % l.columns) * l.cellWidth, y0 = (l.rows - 1 - frame / l.columns) * l.cellHeight;
      for (int y = 0; y < l.cellHeight; ++y) {
        const uint8_t* row = &pic.rgba[((size_t(y0 + y) * pic.width) + x0) * 4];
        cell.insert(cell.end(), row, row + size_t(l.cellWidth) * 4);
      }
      return cell;
    };
    std::vector<uint8_t> previous;
    for (int f = 0; f < l.frames; ++f) {
      const std::vector<uint8_t> cell = cellOf(f);
      bool visible = false;
      for (size_t i = 3; i < cell.size() && !visible; i += 4) visible = cell[i] != 0;
      EXPECT_TRUE(visible) << l.path << " frame " << f << " is empty";
      if (f > 0) {
        EXPECT_NE(cell, previous) << l.path << " frames " << f - 1 << " and " << f << " are the same";
      }
      previous = cell;
    }
  }
}

struct WavInfo {
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0, byteRate = 0;
  std::vector<int16_t> samples;
};

std::string ParseWav(const std::string& path, WavInfo* w) {
  std::vector<uint8_t> b;
  if (!ReadFile(path, &b)) return "missing";
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0)
    return "not RIFF/WAVE";
  if (LE32(b, 4) != b.size() - 8) return "RIFF size is not the file size";
  bool haveFmt = false, haveData = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t len = LE32(b, at + 4);
    if (len > b.size() - at - 8) return "chunk runs past the end";
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      if (len < 16) return "short fmt chunk";
      w->format = LE16(b, at + 8);
      w->channels = LE16(b, at + 10);
      w->rate = LE32(b, at + 12);
      w->byteRate = LE32(b, at + 16);
      w->blockAlign = LE16(b, at + 20);
      w->bits = LE16(b, at + 22);
      haveFmt = true;
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      if (!haveFmt) return "data before fmt";
      if (w->blockAlign == 0 || len % w->blockAlign != 0) return "data is not whole frames";
      w->samples.resize(len / 2);
      const uint8_t* p = &b[at + 8];
      for (size_t i = 0; i < w->samples.size(); ++i) w->samples[i] = int16_t(p[2 * i] | (p[2 * i + 1] << 8));
      haveData = true;
    }
    at += 8 + len + (len & 1);
  }
  if (!haveFmt || !haveData) return "missing fmt or data";
  return "";
}

// Parsed once per file: the music tracks are large.
std::string ReadWav(const std::string& path, WavInfo* w) {
  static std::map<std::string, std::pair<std::string, WavInfo>> cache;
  auto it = cache.find(path);
  if (it == cache.end()) {
    WavInfo parsed;
    std::string err = ParseWav(path, &parsed);
    it = cache.emplace(path, std::make_pair(err, std::move(parsed))).first;
  }
  *w = it->second.second;
  return it->second.first;
}

// A landing counts only within the figure's reach of a platform type's
// landing points, so each platform picture draws those points, and only
// those, in the mark colour. Checked against the game's own reading of the
// shipped platform-type table, for every type and every frame of the
// picture it shows: a mark on each point, and mark colour nowhere out of
// the reach of one. The plain plates (shown by no type, on platforms
// further off) mark nothing.
TEST(Content, PlatformPicturesMarkExactlyTheLandingPointsOfTheirTypes) {
  PlatformTypes types;
  ASSERT_TRUE(LevelFiles::ReadPlatformTypes(Root() + "Platforms/Platforms.txt", types));
  const char* kPictures[] = {"Animations/Lined_Plat.png",      "Animations/Square_Lined.png",
                             "Animations/Platform.png",        "Animations/Square_Platform.png",
                             "Animations/Final_Circle.png",    "Animations/Final_Square.png"};
  constexpr double kReach = 27, kGlow = 8;
  auto isMark = [](const uint8_t* p) { return p[3] >= 200 && p[1] >= 200 && p[0] <= 150 && p[1] - p[2] >= 60; };
  std::set<int> shown;
  for (int a = CPlatform::kLinedPlat; a <= CPlatform::kFinalSquare; ++a) {
    SCOPED_TRACE(kPictures[a]);
    const auto line = std::find_if(kImages.begin(), kImages.end(), [&](const ImageLine& l) { return l.path == kPictures[a]; });
    ASSERT_NE(line, kImages.end());
    Picture pic;
    ASSERT_EQ(ReadPng(Root() + line->path, &pic, true), "");
    // Each type showing the picture, or none (an empty set of points).
    std::vector<std::vector<Math::Vector2D>> sets;
    for (const PlatformType& type : types)
      if (type.animation == a) sets.push_back(type.collisionPoints);
    if (sets.empty()) sets.emplace_back();
    else shown.insert(a);
    for (int frame = 0; frame < line->frames; ++frame) {
      const int cx = (frame % line->columns) * line->cellWidth + line->cellWidth / 2;
      const int cy = (line->rows - 1 - frame / line->columns) * line->cellHeight + line->cellHeight / 2;
      auto at = [&](int x, int y) { return &pic.rgba[(size_t(y) * pic.width + x) * 4]; };
      for (const std::vector<Math::Vector2D>& points : sets) {
        for (const Math::Vector2D& p : points) {
          const int x = cx + static_cast<int>(std::lround(p.x)), y = cy - static_cast<int>(std::lround(p.y));
          EXPECT_TRUE(isMark(at(x, y))) << "no mark at " << p.x << "," << p.y << " in frame " << frame;
        }
        int strays = 0;
        for (int y = cy - line->cellHeight / 2; y < cy + line->cellHeight / 2; ++y) {
          for (int x = cx - line->cellWidth / 2; x < cx + line->cellWidth / 2; ++x) {
            if (!isMark(at(x, y))) continue;
            const bool near = std::any_of(points.begin(), points.end(), [&](const Math::Vector2D& p) {
              return std::hypot(x - cx - p.x, cy - y - p.y) <= kReach + kGlow;
            });
            if (!near && strays++ == 0)
              ADD_FAILURE() << "mark colour out of reach of every landing point at " << x - cx << "," << cy - y
                            << " in frame " << frame;
          }
        }
      }
    }
  }
  // The next platform's plates and both final plates are each some type's.
  EXPECT_EQ(shown, (std::set<int>{CPlatform::kPlatform, CPlatform::kSquarePlatform, CPlatform::kFinalCircle,
                                   CPlatform::kFinalSquare}));
}

TEST(Content, EveryWavParsesWithTheFormatOfItsLine) {
  for (const WavLine& l : kWaves) {
    WavInfo w;
    ASSERT_EQ(ReadWav(Root() + l.path, &w), "") << l.path;
    EXPECT_EQ(w.format, 1) << l.path;
    EXPECT_EQ(w.channels, l.channels) << l.path;
    EXPECT_EQ(int(w.rate), l.rate) << l.path;
    EXPECT_EQ(w.bits, l.bits) << l.path;
    EXPECT_EQ(w.blockAlign, l.channels * l.bits / 8) << l.path;
    EXPECT_EQ(w.byteRate, w.rate * w.blockAlign) << l.path;
    const double seconds = double(w.samples.size()) / l.channels / l.rate;
    EXPECT_GE(seconds, l.minSeconds) << l.path;
    int peak = 0;
    for (int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 8000) << l.path << " is (nearly) silent";
    EXPECT_LT(peak, 32767) << l.path << " clips";
  }
}

// A looped sound must run from its last sample into its first as smoothly
// as its neighbouring samples do elsewhere: the jump across the seam may be
// no larger than nine in ten of all its sample-to-sample jumps. (Square
// waves make a few large jumps normal, so the bound is a percentile; a loop
// cut short inside a note jumps well above it.)
TEST(Content, LoopingSoundsJoinWithoutAClick) {
  int looped = 0;
  for (const WavLine& l : kWaves) {
    if (!l.loops) continue;
    ++looped;
    WavInfo w;
    ASSERT_EQ(ReadWav(Root() + l.path, &w), "") << l.path;
    const size_t frames = w.samples.size() / l.channels;
    ASSERT_GT(frames, 2u);
    for (int c = 0; c < l.channels; ++c) {
      std::vector<int> jumps;
      jumps.reserve(frames);
      for (size_t i = 1; i < frames; ++i)
        jumps.push_back(std::abs(w.samples[i * l.channels + c] - w.samples[(i - 1) * l.channels + c]));
      std::nth_element(jumps.begin(), jumps.begin() + jumps.size() * 9 / 10, jumps.end());
      const int p90 = jumps[jumps.size() * 9 / 10];
      const int seam = std::abs(w.samples[c] - w.samples[(frames - 1) * l.channels + c]);
      EXPECT_LE(seam, std::max(p90, 64)) << l.path << " channel " << c;
    }
  }
  EXPECT_EQ(looped, 3);  // the results jingle and the two music tracks
}

// The sound engine streams files with 256 KiB or more of samples and loads
// smaller ones whole; the jingle is meant to stream, the effects to load.
TEST(Content, OnlyTheJingleAndTheMusicAreLargeEnoughToStream) {
  for (const WavLine& l : kWaves) {
    WavInfo w;
    ASSERT_EQ(ReadWav(Root() + l.path, &w), "") << l.path;
    const size_t bytes = w.samples.size() * 2;
    if (l.loops) {
      EXPECT_GE(bytes, 262144u) << l.path;
    } else {
      EXPECT_LT(bytes, 262144u) << l.path;
    }
  }
  for (const char* music : {"JukeBoxes/InGameBGM/ORBEL LEVEL 1 ZORVANE 8BIT.wav",
                            "JukeBoxes/MenuBGM/ORBEL ZORVANE LEVEL 2 8BIT.wav"}) {
    WavInfo w;
    ASSERT_EQ(ReadWav(Root() + music, &w), "") << music;
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.channels, 2);
    EXPECT_GE(w.samples.size() / 2, 60u * 44100u) << music;
  }
}

// Bitmap font: uint32 n, n UTF-16 units of face name, eight int32 metrics,
// 96 records of 34 bytes for characters 32..127; the picture is a square
// grid of ten cells of m4 pixels a row.
TEST(Content, DefaultFontFileMatchesItsPicture) {
  ASSERT_EQ(kFonts.size(), 1u);
  const FontLine& l = kFonts[0];
  std::vector<uint8_t> b;
  ASSERT_TRUE(ReadFile(Root() + l.path, &b)) << l.path;
  ASSERT_GE(b.size(), 4u);
  const uint32_t n = LE32(b, 0);
  EXPECT_EQ(int(n), l.faceNameLength);
  ASSERT_EQ(b.size(), 3300u + 2 * n);
  std::string face;
  for (uint32_t i = 0; i < n; ++i) face += char(LE16(b, 4 + 2 * i));
  EXPECT_EQ(face, "DejaVu Sans");
  const size_t m = 4 + 2 * n;
  int32_t metric[9];
  for (int i = 1; i <= 8; ++i) metric[i] = LEI32(b, m + 4 * (i - 1));
  const int m2 = metric[2], m4 = metric[4], m6 = metric[6], m7 = metric[7];
  EXPECT_EQ(m4, l.cell);
  EXPECT_GT(m6, 0);
  EXPECT_GE(m2, 0);
  EXPECT_LE(m2 + m6, m4);
  EXPECT_GE(m7, m2 + m6 - 2);
  EXPECT_LE(m7, m4 + 4);

  std::string pngPath = l.path.substr(0, l.path.size() - 4) + ".png";
  Picture pic;
  ASSERT_EQ(ReadPng(Root() + pngPath, &pic, true), "") << pngPath;
  ASSERT_EQ(pic.width, 10 * m4);
  ASSERT_EQ(pic.height, 10 * m4);

  for (int i = 0; i < 96; ++i) {
    const size_t g = m + 32 + size_t(i) * 34;
    const int code = LE16(b, g);
    const int g1 = LEI32(b, g + 2), g2 = LEI32(b, g + 6), g3 = LEI32(b, g + 10), g4 = LEI32(b, g + 14);
    const float g6 = LEF32(b, g + 22);
    const int g7 = LEI32(b, g + 26), g8 = LEI32(b, g + 30);
    EXPECT_EQ(code, 32 + i);
    EXPECT_GT(g2, 0) << "advance of " << code;
    EXPECT_GE(g7, 0);
    EXPECT_TRUE(std::isfinite(g6) && g6 >= 0 && g6 < m4) << code;
    // The inked pixels of the glyph's cell lie inside the box its record
    // gives: g1 x g3 starting g6 + g4 from the cell's left and g8 below the
    // ascent line (which is m6 + m2 above the cell's bottom).
    const int cx = (i % 10) * m4, cy = (i / 10) * m4;
    const int boxLeft = int(g6) + g4, boxTop = m4 - (m6 + m2) + g8;
    int inked = 0;
    for (int y = 0; y < m4; ++y)
      for (int x = 0; x < m4; ++x)
        if (pic.Alpha(cx + x, cy + y)) {
          ++inked;
          EXPECT_TRUE(x >= boxLeft && x < boxLeft + g1 && y >= boxTop && y < boxTop + g3)
              << "character " << code << " has ink outside its box at " << x << "," << y;
        }
    if (code > 32 && code < 127) {
      EXPECT_GT(inked, 0) << "character " << code << " has no picture";
    } else {
      EXPECT_EQ(inked, 0) << "character " << code << " should be blank";
    }
  }
}

TEST(Content, SkinRegionsLieInsideTheirTextures) {
  for (const SkinLine& l : kSkins) {
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadFile(Root() + l.path, &b)) << l.path;
    ASSERT_GE(b.size(), 4u) << l.path;
    const int32_t count = LEI32(b, 0);
    EXPECT_EQ(count, l.regions) << l.path;
    ASSERT_EQ(b.size(), 4u + 32u * uint32_t(count)) << l.path;
    Picture tex;
    const std::string png = l.path.substr(0, l.path.size() - 4) + ".png";
    ASSERT_EQ(ReadPng(Root() + png, &tex, true), "") << png;
    for (int k = 0; k < count; ++k) {
      float v[8];
      for (int j = 0; j < 8; ++j) v[j] = LEF32(b, 4 + 32 * size_t(k) + 4 * j);
      const float x = v[0], y = v[1], w = v[2], h = v[3];
      SCOPED_TRACE(l.path + " region " + std::to_string(k));
      EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0);
      EXPECT_LE(x + w, float(tex.width));
      EXPECT_LE(y + h, float(tex.height));
      EXPECT_TRUE(0 <= v[4] && v[4] <= v[5] && v[5] <= w);  // inner left, right
      EXPECT_TRUE(0 <= v[6] && v[6] <= v[7] && v[7] <= h);  // inner bottom, top
      // Something is drawn in the region (y counts from the bottom row).
      int inked = 0;
      for (int py = 0; py < int(h); ++py)
        for (int px = 0; px < int(w); ++px) inked += tex.Alpha(int(x) + px, tex.height - int(y) - 1 - py) != 0;
      EXPECT_GT(inked, 0);
    }
  }
}

// One 32-bit bitmap entry, as SDL2_image reads icons.
TEST(Content, IconHasOne32BitBitmapEntry) {
  ASSERT_EQ(kIcons.size(), 1u);
  const IconLine& l = kIcons[0];
  std::vector<uint8_t> b;
  ASSERT_TRUE(ReadFile(Root() + l.path, &b)) << l.path;
  ASSERT_GE(b.size(), 62u);
  EXPECT_EQ(LE16(b, 0), 0);
  EXPECT_EQ(LE16(b, 2), 1);
  ASSERT_EQ(LE16(b, 4), 1);
  EXPECT_EQ(b[6], l.size);
  EXPECT_EQ(b[7], l.size);
  EXPECT_EQ(LE16(b, 12), 32);
  const uint32_t bytes = LE32(b, 14), offset = LE32(b, 18);
  ASSERT_EQ(size_t(offset) + bytes, b.size());
  EXPECT_EQ(LE32(b, offset), 40u);
  EXPECT_EQ(LEI32(b, offset + 4), l.size);
  EXPECT_EQ(LEI32(b, offset + 8), 2 * l.size);
  EXPECT_EQ(LE16(b, offset + 14), 32);
  const uint32_t mask = ((l.size + 31) / 32) * 4 * l.size;
  ASSERT_EQ(bytes, 40u + uint32_t(l.size * l.size * 4) + mask);
  int opaque = 0, clear = 0;
  for (int i = 0; i < l.size * l.size; ++i) {
    const uint8_t a = b[offset + 40 + 4 * size_t(i) + 3];
    opaque += a == 255;
    clear += a == 0;
  }
  EXPECT_GT(opaque, l.size * l.size / 2);
  EXPECT_GT(clear, 0);  // rounded corners
}

}  // namespace
