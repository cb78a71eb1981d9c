// zorvane_content: writes every picture, sound, music track, font, skin,
// cursor and icon of the game under a Resources/ folder, and a review sheet.
//
//   zorvane_content --out <Resources folder> [--review <sheet.png>] [--only <text>]
//
// What to make is the manifest (Content_Manifest.inc); how to make each file
// is registered by the parts of the tool. The two must match line for line,
// so a new or renamed file cannot be forgotten on either side. Everything is
// drawn and synthesised from fixed seeds: the bytes are the same on every run.
#include "tools/content/Content_Output.h"
#include "tools/content/Content_Registry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Content;

// One picture line of the manifest: a strip of columns by rows cells, each cellWidth by
// cellHeight, holding frames frames; main copies it into a StripLayout for PaintStrip.
struct ImageLine {
  const char* path;
  int columns, rows, cellWidth, cellHeight, frames;
};
// One sound line of the manifest; main checks the synthesised Wave against rate and channels,
// requires bits to be 16, and fails if the sound lasts less than minSeconds.
struct WavLine {
  const char* path;
  int rate, channels, bits;
  double minSeconds;
  int loops;
};
struct BlobLine {
  const char* path;
};

// The manifest is included three times under different macro sets, so each pass keeps one kind of
// line and the others expand to nothing; the trailing comma makes each kept line one array
// element.
#define ZV_IMAGE(path, c, r, w, h, f) ImageLine{path, c, r, w, h, f},
#define ZV_WAV(path, rate, ch, bits, secs, loops)
#define ZV_FONT(path, cell, n)
#define ZV_SKIN(path, regions)
#define ZV_ICON(path, size)
const ImageLine kImages[] = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_IMAGE
#undef ZV_WAV
// ZV_FONT, ZV_SKIN and ZV_ICON are still defined empty from the first pass, so only sound lines
// survive this pass.
#define ZV_IMAGE(path, c, r, w, h, f)
#define ZV_WAV(path, rate, ch, bits, secs, loops) WavLine{path, rate, ch, bits, secs, loops},
const WavLine kWaves[] = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_WAV
#undef ZV_FONT
#undef ZV_SKIN
#undef ZV_ICON
// ZV_IMAGE still expands to nothing from the second pass; fonts, skins and icons all become plain
// BlobLine paths, because each is made as raw bytes by one maker.
#define ZV_WAV(path, rate, ch, bits, secs, loops)
#define ZV_FONT(path, cell, n) BlobLine{path},
#define ZV_SKIN(path, regions) BlobLine{path},
#define ZV_ICON(path, size) BlobLine{path},
const BlobLine kBlobs[] = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_IMAGE
#undef ZV_WAV
#undef ZV_FONT
#undef ZV_SKIN
#undef ZV_ICON

struct Thumb {
  std::string name;
  cairo_surface_t* surface;  // scaled copy for the review sheet
};

// Every thumbnail fits a 220 by 160 box, and the review sheet's tiles are sized from these two
// numbers.
constexpr int kThumbW = 220, kThumbH = 160;

cairo_surface_t* MakeThumb(cairo_surface_t* full) {
  const double w = cairo_image_surface_get_width(full);
  const double h = cairo_image_surface_get_height(full);
  // The scale keeps the proportions, fits both sides in the box and enlarges at most four times; a
  // 400 by 600 picture gives min(0.55, 0.267, 4), so a 107 by 160 thumbnail.
  const double s = std::min({kThumbW / w, kThumbH / h, 4.0});
  // The floor of 1 keeps a very thin picture from asking for a zero-sized surface.
  const int tw = std::max(1, static_cast<int>(std::lround(w * s)));
  const int th = std::max(1, static_cast<int>(std::lround(h * s)));
  cairo_surface_t* t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  cairo_t* cr = cairo_create(t);
  cairo_scale(cr, s, s);
  cairo_set_source_surface(cr, full, 0, 0);
  // Shrinking smooths, while enlarging uses nearest-neighbour so single pixels stay sharp blocks.
  cairo_pattern_set_filter(cairo_get_source(cr), s < 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  return t;
}

bool WriteReviewSheet(const std::string& path, const std::vector<Thumb>& thumbs, std::string* error) {
  const int columns = 8, tileW = kThumbW + 20, tileH = kThumbH + 40, header = 60;
  // Rows round up: 17 thumbnails over 8 columns need 3 rows.
  const int rows = (static_cast<int>(thumbs.size()) + columns - 1) / columns;
  cairo_surface_t* sheet =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns * tileW, header + rows * tileH);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.16, 0.16, 0.19);
  cairo_paint(cr);
  TextStyle title;
  title.size = 28;
  title.align = Align::Left;
  DrawText(cr, "Zorvane content review: every picture under its file name", 16, header / 2.0, title);
  TextStyle label;
  label.face = Face::Sans;
  label.size = 12;
  label.colour = {0.85, 0.87, 0.92};
  for (size_t i = 0; i < thumbs.size(); ++i) {
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    const double x0 = col * tileW + 10, y0 = header + row * tileH + 6;
    // Checkerboard under the picture, so transparency shows.
    for (int cy = 0; cy < kThumbH; cy += 10)
      for (int cx = 0; cx < kThumbW; cx += 10) {
        // Two greys alternate by the parity of the 10-pixel square's column plus row.
        const double v = ((cx / 10 + cy / 10) % 2) ? 0.30 : 0.24;
        cairo_set_source_rgb(cr, v, v, v);
        cairo_rectangle(cr, x0 + cx, y0 + cy, 10, 10);
        cairo_fill(cr);
      }
    const int tw = cairo_image_surface_get_width(thumbs[i].surface);
    const int th = cairo_image_surface_get_height(thumbs[i].surface);
    // The thumbnail is centred in its 220 by 160 box, over the checkerboard.
    cairo_set_source_surface(cr, thumbs[i].surface, x0 + (kThumbW - tw) / 2.0, y0 + (kThumbH - th) / 2.0);
    cairo_paint(cr);
    std::string name = thumbs[i].name;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // The label size comes from fitting the bare file name, with its folders cut off above, in a
    // 13-point sans style to the tile width.
    label.size = FitSize(cr, name, TextStyle{Face::Sans, 13}, kThumbW);
    DrawText(cr, name, x0 + kThumbW / 2.0, y0 + kThumbH + 16, label);
  }
  cairo_destroy(cr);
  const bool ok = WritePng(path, sheet, error);
  cairo_surface_destroy(sheet);
  return ok;
}

// Builds a 44-byte RIFF header, a 16-byte fmt chunk for 16-bit PCM and a data chunk; each sample
// takes 2 bytes, so 44100 Hz stereo gives a block align of 4 and a byte rate of 176400, and the
// RIFF size is 36 plus the data bytes.
std::vector<uint8_t> WavBytes(const Wave& w) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = static_cast<uint32_t>(w.samples.size() * 2);
  const uint16_t blockAlign = static_cast<uint16_t>(w.channels * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutU32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, static_cast<uint16_t>(w.channels));
  PutU32(out, static_cast<uint32_t>(w.rate));
  PutU32(out, static_cast<uint32_t>(w.rate) * blockAlign);
  PutU16(out, blockAlign);
  PutU16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutU32(out, dataBytes);
  // Casting the signed sample to uint16_t keeps its two's-complement bit pattern.
  for (int16_t s : w.samples) PutU16(out, static_cast<uint16_t>(s));
  return out;
}

// An empty --only selects every path; otherwise its text may appear anywhere in the path.
bool Selected(const std::string& path, const std::string& only) {
  return only.empty() || path.find(only) != std::string::npos;
}

// Releases the fonts before returning exit code 1, while usage errors return 2 directly.
int Fail(const std::string& message) {
  std::fprintf(stderr, "zorvane_content: %s\n", message.c_str());
  ReleaseFonts();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, review, only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option needs a value after it; a flag at the very end or any other argument prints the
    // usage and exits with 2, and a repeated option keeps its last value.
    if ((arg == "--out" || arg == "--review" || arg == "--only") && i + 1 < argc) {
      (arg == "--out" ? out : arg == "--review" ? review : only) = argv[++i];
    } else {
      std::fprintf(stderr, "usage: zorvane_content --out <Resources folder> [--review <sheet.png>] [--only <text>]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "zorvane_content: --out is required\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  // Fonts load before the makers are registered and run; from here on every failure goes through
  // Fail so they are released.
  if (!LoadFonts(&error)) return Fail(error);

  Registry reg;
  AddHudMakers(reg);
  AddFieldMakers(reg);
  AddScreenMakers(reg);
  AddGuiMakers(reg);
  AddAudioMakers(reg);
  // Only the first registration error is reported.
  if (!reg.errors.empty()) return Fail(reg.errors.front());

  // The manifest and the makers must agree exactly.
  std::set<std::string> listed;
  // Each manifest path needs a maker of the same kind, so a sound registered as a painter still
  // fails here; the three loops after this reverse the check, so every maker also needs a manifest
  // line.
  for (const ImageLine& l : kImages) {
    listed.insert(l.path);
    if (!reg.painters.count(l.path)) return Fail(std::string("no painter for ") + l.path);
  }
  for (const WavLine& l : kWaves) {
    listed.insert(l.path);
    if (!reg.waves.count(l.path)) return Fail(std::string("no synthesiser for ") + l.path);
  }
  for (const BlobLine& l : kBlobs) {
    listed.insert(l.path);
    if (!reg.blobs.count(l.path)) return Fail(std::string("no maker for ") + l.path);
  }
  for (const auto& p : reg.painters)
    if (!listed.count(p.first)) return Fail("painter without a manifest line: " + p.first);
  for (const auto& p : reg.waves)
    if (!listed.count(p.first)) return Fail("synthesiser without a manifest line: " + p.first);
  for (const auto& p : reg.blobs)
    if (!listed.count(p.first)) return Fail("maker without a manifest line: " + p.first);

  const std::string root = out + "/";
  std::vector<Thumb> thumbs;
  for (const ImageLine& l : kImages) {
    // --only narrows what is written, but the manifest check above always covers every line.
    if (!Selected(l.path, only)) continue;
    const StripLayout layout{l.path, l.columns, l.rows, l.cellWidth, l.cellHeight, l.frames};
    cairo_surface_t* s = PaintStrip(layout, reg.painters[l.path]);
    const bool ok = WritePng(root + l.path, s, &error);
    // A thumbnail is made only for a picture that was written and only when a sheet was asked for;
    // the strip is freed before a write failure returns.
    if (ok && !review.empty()) thumbs.push_back({l.path, MakeThumb(s)});
    cairo_surface_destroy(s);
    if (!ok) return Fail(error);
  }
  for (const WavLine& l : kWaves) {
    if (!Selected(l.path, only)) continue;
    const Wave w = reg.waves[l.path]();
    if (w.rate != l.rate || w.channels != l.channels || l.bits != 16)
      return Fail(std::string("format differs from the manifest: ") + l.path);
    // Duration counts samples per channel: 88200 samples in stereo at 44100 Hz last 1 second.
    const double seconds = static_cast<double>(w.samples.size()) / w.channels / w.rate;
    if (seconds < l.minSeconds) return Fail(std::string("too short: ") + l.path);
    if (!WriteBytes(root + l.path, WavBytes(w), &error)) return Fail(error);
  }
  for (const BlobLine& l : kBlobs) {
    if (!Selected(l.path, only)) continue;
    if (!WriteBytes(root + l.path, reg.blobs[l.path](), &error)) return Fail(error);
  }
  // No sheet is written when --only matched no picture.
  if (!review.empty() && !thumbs.empty()) {
    const bool ok = WriteReviewSheet(review, thumbs, &error);
    for (Thumb& t : thumbs) cairo_surface_destroy(t.surface);
    if (!ok) return Fail(error);
  }
  ReleaseFonts();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // These counts are the whole manifest's, not how many files --only let through.
  std::printf("zorvane_content: wrote %zu pictures, %zu sounds, %zu other files in %.1f s\n",
              std::size(kImages), std::size(kWaves), std::size(kBlobs), secs);
  return 0;
}
