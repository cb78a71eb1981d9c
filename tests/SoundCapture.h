// Sound fixtures shared by the sound tests and the streaming benchmark:
// files written by hand (16-bit PCM WAV of tones, Ogg Vorbis through
// libvorbisenc), OpenAL Soft pointed at its wave-file backend, and what that
// backend wrote, read back and analysed sample by sample.
//
// No test framework here: the benchmark includes it too, so failures come
// back as values for the caller to check.
#pragma once
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace SoundCapture {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Files

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

// The whole file; empty when it cannot be opened.
inline Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// ---------------------------------------------------------------------------
// WAV writer

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Byte by byte: GCC 12's bounds checks misread a range insert into a short
// vector at -O2 and warn about an overflow that cannot happen.
inline void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

inline Bytes Samples16(const std::vector<int16_t>& s) {
  Bytes b;
  for (int16_t v : s) Put16(b, static_cast<uint16_t>(v));
  return b;
}

// A plain 16-bit PCM file: RIFF, a 16-byte "fmt " chunk, "data".
inline Bytes Pcm16Wav(int rate, int channels, const std::vector<int16_t>& interleaved) {
  const Bytes data = Samples16(interleaved);
  const auto align = static_cast<uint32_t>(channels * 2);
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, 36 + static_cast<uint32_t>(data.size()));
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate) * align);
  Put16(b, align);
  Put16(b, 16);
  PutId(b, "data");
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A sine built segment by segment with a continuous phase: {frequency, seconds}.
struct Segment {
  double hz;
  double seconds;
};

// Interleaved 16-bit samples, every channel the same.
inline std::vector<int16_t> Tone(const std::vector<Segment>& segments, int rate, int channels, double amplitude) {
  std::vector<int16_t> out;
  double phase = 0.0;
  for (const Segment& seg : segments) {
    const long frames = std::lround(seg.seconds * rate);
    for (long i = 0; i < frames; ++i) {
      const int16_t v = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
      for (int c = 0; c < channels; ++c) out.push_back(v);
      phase += 2.0 * M_PI * seg.hz / rate;
      if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Ogg writer (libvorbisenc); `pcm` is interleaved in Vorbis channel order.
// False when the encoder refuses the set-up or the file cannot be made.

inline bool WriteOgg(const std::string& path, int channels, int rate, const std::vector<float>& pcm,
                     float quality = 0.6f) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    std::fclose(f);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 20240101);
  ogg_page og;
  auto writePage = [&] {
    std::fwrite(og.header, 1, static_cast<size_t>(og.header_len), f);
    std::fwrite(og.body, 1, static_cast<size_t>(og.body_len), f);
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  while (ogg_stream_flush(&os, &og)) writePage();
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) writePage();
      }
    }
  };
  const size_t frames = pcm.size() / static_cast<size_t>(channels);
  for (size_t pos = 0; pos < frames;) {
    const size_t n = std::min<size_t>(1024, frames - pos);
    float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) buffer[c][i] = pcm[(pos + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
    pos += n;
  }
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) writePage();
  std::fclose(f);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

// ---------------------------------------------------------------------------
// The wave backend

// Points OpenAL Soft at its wave-file backend (16-bit stereo, 44.1 kHz),
// writing "capture.wav" in `dir`; returns that path, or "" when the
// configuration cannot be written. OpenAL Soft reads its configuration once
// per process: call this before the first OpenAL call. No dither and no
// limiter, so silence stays exactly 0 and levels exact; `extra` adds lines
// to the [general] section.
inline std::string UseWaveBackend(const std::string& dir, const char* extra = "") {
  const std::string capturePath = dir + "/capture.wav";
  const std::string conf = dir + "/alsoft.conf";
  std::FILE* f = std::fopen(conf.c_str(), "w");
  if (!f) return std::string();
  std::fprintf(f,
               "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n%s"
               "dither = false\noutput-limiter = false\n[wave]\nfile = %s\n",
               extra, capturePath.c_str());
  std::fclose(f);
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  // The test main asks for the null backend, and the environment wins over
  // the file: capture needs the wave backend.
  setenv("ALSOFT_DRIVERS", "wave", 1);
  return capturePath;
}

// What the wave backend wrote: interleaved 16-bit frames.
struct Capture {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;

  size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
  int Sample(size_t frame, int channel) const { return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)]; }
  double Ms(double frames) const { return 1000.0 * frames / rate; }
  size_t FramesOf(double ms) const { return static_cast<size_t>(std::max(0.0, ms) * rate / 1000.0); }
};

// Read after the device is gone: the header is final then.
inline Capture ReadCapture(const std::string& path) {
  Capture cap;
  const Bytes b = ReadBytes(path);
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint32_t size = b[pos + 4] | (b[pos + 5] << 8) | (b[pos + 6] << 16) | (static_cast<uint32_t>(b[pos + 7]) << 24);
    const std::string id(reinterpret_cast<const char*>(&b[pos]), 4);
    const size_t body = pos + 8;
    if (id == "fmt " && body + 16 <= b.size()) {
      cap.channels = b[body + 2] | (b[body + 3] << 8);
      cap.rate = static_cast<int>(b[body + 4] | (b[body + 5] << 8) | (b[body + 6] << 16));
    } else if (id == "data") {
      const size_t end = std::min(b.size(), body + size);
      for (size_t i = body; i + 1 < end; i += 2) cap.samples.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    }
    pos = body + size + (size & 1);
  }
  return cap;
}

// ---------------------------------------------------------------------------
// Analysis

struct Region {
  size_t begin, end;  // frames
};

// Stretches of sound, split where every channel stays within `threshold`
// for at least `minGap` frames (a sine passes zero far quicker).
inline std::vector<Region> Regions(const Capture& cap, int threshold = 40, size_t minGap = 22) {
  std::vector<Region> regions;
  bool in = false;
  size_t quiet = 0;
  for (size_t i = 0; i < cap.Frames(); ++i) {
    bool loud = false;
    for (int c = 0; c < cap.channels; ++c) loud = loud || std::abs(cap.Sample(i, c)) > threshold;
    if (loud) {
      if (!in) regions.push_back({i, i + 1});
      in = true;
      quiet = 0;
      regions.back().end = i + 1;
    } else if (in && ++quiet >= minGap) {
      in = false;
    }
  }
  return regions;
}

inline int Peak(const Capture& cap, const Region& r, int channel) {
  int peak = 0;
  for (size_t i = r.begin; i < r.end; ++i) peak = std::max(peak, std::abs(cap.Sample(i, channel)));
  return peak;
}

// Positions (fractional frames) where the channel rises through zero.
inline std::vector<double> RisingCrossings(const Capture& cap, const Region& r, int channel) {
  std::vector<double> at;
  for (size_t i = r.begin + 1; i < r.end; ++i) {
    const int a = cap.Sample(i - 1, channel);
    const int b = cap.Sample(i, channel);
    if (a < 0 && b >= 0) at.push_back(static_cast<double>(i - 1) + static_cast<double>(-a) / (b - a));
  }
  return at;
}

inline double Frequency(const Capture& cap, const Region& r, int channel = 0) {
  const std::vector<double> at = RisingCrossings(cap, r, channel);
  if (at.size() < 2) return 0.0;
  return (at.size() - 1) * cap.rate / (at.back() - at.front());
}

// Hann-windowed Goertzel magnitude of one frequency in one channel over the
// region (cut at the end of the capture): a sine of amplitude A gives about
// A / 4.
inline double Magnitude(const Capture& cap, const Region& r, int channel, double hz) {
  const size_t end = std::min(r.end, cap.Frames());
  if (end <= r.begin + 1) return 0.0;
  const double w = 2.0 * M_PI * hz / cap.rate;
  const double coeff = 2.0 * std::cos(w);
  const double n = static_cast<double>(end - r.begin);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = r.begin; i < end; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i - r.begin) / n);
    const double s0 = window * cap.Sample(i, channel) + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / n;
}

}  // namespace SoundCapture
