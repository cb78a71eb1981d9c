// Sound files: a WaveStream is one loaded sound, a WAV file walked by its
// RIFF chunks or an Ogg Vorbis file opened through libvorbisfile, with the
// OpenAL format chosen from its channel layout and the OpenAL buffers that
// hold its samples. Short sounds are read whole; long ones stay open and are
// refilled chunk by chunk by the streaming thread (Sound_Stream.cpp).
//
// Reading never trusts the file: the `fmt ` record is read only as far as
// it fits, the data size is cut to the bytes the file really holds, and a
// format with a zero rate or block align or with other than 8 or 16 bits is
// refused before anything divides by it. An Ogg stream's header is no more
// trusted: a rate beyond any real recording is refused, sizes derived from
// it are computed in 64 bits, and a whole load holds only what the stream
// really decodes (fixed blocks, never a block sized by the claimed rate).
// Running out of memory fails the operation with kSoundNoMemory; no
// allocation failure leaves a sound load.
//
// Kept on purpose: the type comes from the last three characters of the path
// (any case, no dot needed); a `fmt ` chunk above 44 bytes is skipped unread
// and so does not count as found; 6-channel Ogg is reordered over the whole
// requested chunk; the Ogg seek callback cuts its offset to 32 bits.
#pragma once
#include <cstdint>
#include <cstdio>

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include "core/Core_String.h"

enum WaveFileType : int32_t { kWaveFileWav = 0, kWaveFileOgg = 1 };

// Results of the WaveStream operations: 0 or a negative code.
enum SoundError : int32_t {
  kSoundOk = 0,
  kSoundCannotOpen = -1,      // missing file, not a regular file, or a path under three characters
  kSoundBadFile = -2,         // not a usable sound (see GetSoundErrorText)
  kSoundBadFormatValues = -3, // zero rate, byte rate or block align, bits not 8/16, or an Ogg rate out of range
  kSoundNoMemory = -4,        // not enough memory for the samples
  kSoundNotOpen = -13,        // needs an open file or Ogg stream
  kSoundNoDecoder = -16,      // Ogg Vorbis decoding unavailable (or unknown type)
};
const char* GetSoundErrorText(int32_t code);

// The WAV `fmt ` record, fields in file order (40 bytes on disk).
struct WaveFormat {
  static constexpr uint32_t kRecordSize = 40;
  static constexpr uint16_t kTagPcm = 1;
  static constexpr uint16_t kTagExtensible = 0xFFFE;

  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extensionSize = 0;
  uint16_t validBitsPerSample = 0;
  uint32_t channelMask = 0;
  uint8_t subFormat[16] = {};
};

// The decoder's entry points and the file callbacks handed to it: one table
// for the process. The engine's constructor fills it, its destructor empties
// it; Ogg operations report kSoundNoDecoder while it is empty.
struct OggVorbisApi {
  int (*clear)(OggVorbis_File*) = nullptr;
  long (*read)(OggVorbis_File*, char*, int, int, int, int, int*) = nullptr;
  int (*rawSeek)(OggVorbis_File*, ogg_int64_t) = nullptr;
  long (*bitrate)(OggVorbis_File*, int) = nullptr;
  ogg_int64_t (*pcmTotal)(OggVorbis_File*, int) = nullptr;
  double (*timeTotal)(OggVorbis_File*, int) = nullptr;
  vorbis_info* (*info)(OggVorbis_File*, int) = nullptr;
  vorbis_comment* (*comment)(OggVorbis_File*, int) = nullptr;
  int (*openCallbacks)(void*, OggVorbis_File*, const char*, long, ov_callbacks) = nullptr;
  ov_callbacks callbacks = {nullptr, nullptr, nullptr, nullptr};
  bool available = false;
};
extern OggVorbisApi g_oggVorbisApi;
// False when the table is already filled.
bool LoadOggVorbisApi();
void UnloadOggVorbisApi();

// Decodes up to `size` bytes of 16-bit little-endian samples; returns the
// bytes decoded. Six channels are moved from Vorbis order (FL, C, FR, RL,
// RR, LFE) to OpenAL's (FL, FR, C, LFE, RL, RR).
uint32_t DecodeOggVorbis(OggVorbis_File* ogg, uint8_t* buffer, uint32_t size, int32_t channels);

class SoundEngine;
class SoundSource;

class WaveStream {
 public:
  // A `fmt ` chunk larger than this is skipped unread.
  static constexpr uint32_t kMaxFormatChunk = 44;
  // The highest Ogg sample rate taken (the highest rate of real recordings).
  static constexpr uint32_t kMaxOggSampleRate = 384000;
  // The block a whole Ogg load decodes into, before it is cut to whole frames.
  static constexpr uint32_t kOggLoadBlock = 1u << 16;

  WaveStream();
  ~WaveStream();
  WaveStream(const WaveStream&) = delete;
  WaveStream& operator=(const WaveStream&) = delete;

  // Parses or opens the file and chooses the OpenAL format; the file is left
  // at the first sample.
  int32_t Open(const Core::String& path);
  // Open, then every sample into the data buffer; file and decoder closed.
  int32_t LoadAll(const Core::String& path);
  // The next chunk into the chunk buffer; the byte count through `bytesRead`.
  int32_t ReadChunk(uint32_t* bytesRead);
  int32_t Rewind();
  // WAV: first sample + offset bytes. Ogg: that position of the compressed stream.
  int32_t Seek(int32_t offset);
  int32_t Close();
  int32_t DetectType(const Core::String& path);
  int32_t ChooseFormat();
  void Reset();
  void CloseOggStream();

  // Makes the one chunk buffer of a stream: `seconds` of samples, cut to
  // whole frames (and for WAV to the data there is). False when the format
  // is not known yet or the memory cannot be had.
  bool AllocateChunk(float seconds);

  const Core::String& GetFileName() const { return path_; }
  double GetDuration() const { return duration_; }
  WaveFileType GetType() const { return type_; }
  int32_t GetKind() const { return kind_; }
  const WaveFormat& GetFormat() const { return format_; }
  uint32_t GetDataSize() const { return dataSize_; }
  uint32_t GetDataStart() const { return dataStart_; }
  const uint8_t* GetData() const { return data_; }
  int32_t GetALFormat() const { return alFormat_; }
  uint32_t GetBufferCount() const { return bufferCount_; }
  const uint32_t* GetBuffers() const { return buffers_; }
  uint32_t GetChunkSize() const { return chunkSize_; }
  float GetIntroFraction() const { return introFraction_; }
  bool IsOpen() const { return file_ != nullptr || oggInfo_ != nullptr; }

 private:
  friend class SoundEngine;
  friend class SoundSource;

  int32_t OpenWav(const Core::String& path);
  int32_t OpenOgg(const Core::String& path);
  // The open Ogg stream decoded whole into `data`; may throw std::bad_alloc.
  int32_t LoadAllOgg();
  void FreeData();
  void CloseFile();
  // Makes `count` zeroed buffer names (the OpenAL names are filled later).
  void AllocateBufferNames(uint32_t count);

  WaveFileType type_ = kWaveFileWav;
  int32_t kind_ = 1;
  WaveFormat format_;
  uint8_t* data_ = nullptr;
  uint32_t dataSize_ = 0;
  double duration_ = 0.0;
  std::FILE* file_ = nullptr;
  uint32_t dataStart_ = 0;
  OggVorbis_File ogg_;
  vorbis_info* oggInfo_ = nullptr;
  Core::String path_;
  int32_t alFormat_ = 0;
  uint32_t* buffers_ = nullptr;
  uint32_t bufferCount_ = 0;
  uint32_t chunkSize_ = 0;
  float introFraction_ = 0.0f;
};
