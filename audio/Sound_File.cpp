/*
 * Reads WAV and Ogg Vorbis files into the layout that OpenAL buffers take. Open picks the reader
 * from the last three letters of the path, fills format_, dataSize_ and dataStart_ from the
 * header, and ends in ChooseFormat, which maps channel count and sample width to an OpenAL format.
 * After that, either LoadAll reads every sample into data_, or AllocateChunk sizes data_ once and
 * ReadChunk refills it from the current position, which Seek and Rewind move. Ogg decoding goes
 * only through the function table in g_oggVorbisApi, which the Ogg paths check for availability. A
 * failed open resets the stream to its empty state.
 */
#include "audio/Sound_File.h"

#include <AL/al.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "audio/Sound_ALCheck.h"
#include "core/Core_Memory.h"
#include "platform/PAL_Files.h"

// Stays empty until LoadOggVorbisApi fills it; its available flag gates every Ogg call below.
OggVorbisApi g_oggVorbisApi;

namespace {

// The decoder's file callbacks over the C runtime.
size_t OggReadCallback(void* ptr, size_t size, size_t count, void* source) {
  // fread and the other calls below receive the FILE pointer that OpenOgg hands to the decoder as
  // its source.
  return std::fread(ptr, size, count, static_cast<std::FILE*>(source));
}
int OggSeekCallback(void* source, ogg_int64_t offset, int whence) {
  // The offset is cut to 32 bits, as the format's files never reach 2 GiB.
  return std::fseek(static_cast<std::FILE*>(source), static_cast<long>(static_cast<int32_t>(offset)), whence);
}
int OggCloseCallback(void* source) { return std::fclose(static_cast<std::FILE*>(source)); }
long OggTellCallback(void* source) { return std::ftell(static_cast<std::FILE*>(source)); }

// Built byte by byte, so the result does not depend on host byte order: the bytes 0x34 0x12 give
// 0x1234.
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Compares four bytes without regard to case, so both 'riff' and 'RIFF' pass. name must hold at
// least four characters.
bool SameId(const uint8_t* id, const char* name) {
  for (int i = 0; i < 4; ++i) {
    if (std::toupper(id[i]) != std::toupper(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// A zero count still allocates one byte, so the result is never a zero-length array.
uint8_t* NewBytes(uint32_t count, int line) {
  // Zeroed: the 6-channel reorder touches the whole requested chunk.
  return new ("Sound_File", line) uint8_t[count ? count : 1]();
}

}  // namespace

// Maps each kSound code to its reason text; any unknown code gets a generic message.
const char* GetSoundErrorText(int32_t code) {
  switch (code) {
    case kSoundOk: return "no error";
    case kSoundCannotOpen: return "the sound file cannot be opened";
    case kSoundBadFile: return "not a usable sound file (type, header, chunks, format or short read)";
    case kSoundBadFormatValues:
      return "the sound format has a zero sample rate, byte rate or block align, bits other than 8 or 16, or a "
             "sample rate out of range";
    case kSoundNoMemory: return "not enough memory for the sound's samples";
    case kSoundNotOpen: return "no sound file or Ogg stream is open";
    case kSoundNoDecoder: return "Ogg Vorbis decoding is not available";
    default: return "unknown sound error";
  }
}

// Returns false when the table is already filled. It points at linked vorbisfile functions, so
// filling it cannot fail.
bool LoadOggVorbisApi() {
  OggVorbisApi& api = g_oggVorbisApi;
  if (api.available) return false;
  api.clear = &ov_clear;
  api.read = &ov_read;
  api.rawSeek = &ov_raw_seek;
  api.bitrate = &ov_bitrate;
  api.pcmTotal = &ov_pcm_total;
  api.timeTotal = &ov_time_total;
  api.info = &ov_info;
  api.comment = &ov_comment;
  api.openCallbacks = &ov_open_callbacks;
  api.callbacks.read_func = &OggReadCallback;
  api.callbacks.seek_func = &OggSeekCallback;
  api.callbacks.close_func = &OggCloseCallback;
  api.callbacks.tell_func = &OggTellCallback;
  api.available = true;
  return true;
}

// A value-initialised table clears available along with every pointer.
void UnloadOggVorbisApi() { g_oggVorbisApi = OggVorbisApi(); }

uint32_t DecodeOggVorbis(OggVorbis_File* ogg, uint8_t* buffer, uint32_t size, int32_t channels) {
  const OggVorbisApi& api = g_oggVorbisApi;
  if (!api.available || !ogg || !buffer) return 0;
  uint32_t done = 0;
  int section = 0;
  while (done < size) {
    // Each read asks for at most INT_MAX bytes, because the decoder takes the length as an int.
    const uint32_t want = std::min<uint32_t>(size - done, 0x7FFFFFFF);
    // The arguments ask for little-endian (0), 16-bit (2), signed (1) samples, which is why the
    // Ogg format is always 16-bit.
    const long got = api.read(ogg, reinterpret_cast<char*>(buffer + done), static_cast<int>(want), 0, 2, 1, &section);
    // Zero means end of stream and a negative value means an error; both stop the loop and keep
    // what was already decoded.
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  if (channels == 6 && size >= 2) {
    // Over the whole requested size, whole frames only (callers always ask
    // for whole frames, so nothing is left out).
    const uint32_t frames = size / 12;
    for (uint32_t f = 0; f < frames; ++f) {
      uint8_t* frame = buffer + f * 12;
      int16_t s[6];
      std::memcpy(s, frame, sizeof s);
      // Output slots take input channels 0,2,1,5,3,4: the second and third swap, and the last
      // three rotate.
      const int16_t reordered[6] = {s[0], s[2], s[1], s[5], s[3], s[4]};
      std::memcpy(frame, reordered, sizeof reordered);
    }
  }
  // This is the decoded byte count, which may be smaller than the size that was reordered.
  return done;
}

// ---------------------------------------------------------------------------

WaveStream::WaveStream() { std::memset(&ogg_, 0, sizeof ogg_); }

WaveStream::~WaveStream() {
  if (buffers_) {
    // The names are deleted only when bufferCount_ is non-zero; the names array itself is freed
    // either way.
    if (bufferCount_ > 0) DeleteALBuffers(static_cast<ALsizei>(bufferCount_), buffers_);
    delete[] buffers_;
    buffers_ = nullptr;
  }
  // The decoder closes first, and clearing it also closes the file the decoder owns.
  CloseOggStream();
  CloseFile();
  FreeData();
}

void WaveStream::FreeData() {
  delete[] data_;
  data_ = nullptr;
}

void WaveStream::CloseFile() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void WaveStream::AllocateBufferNames(uint32_t count) {
  delete[] buffers_;
  // Names start as 0, which DeleteALBuffers does not count. A zero count still makes one slot
  // while bufferCount_ stays 0.
  buffers_ = new ("Sound_File", __LINE__) uint32_t[count ? count : 1]();
  bufferCount_ = count;
}

void WaveStream::Reset() {
  FreeData();
  CloseFile();
  format_ = WaveFormat();
  dataSize_ = 0;
  dataStart_ = 0;
  duration_ = 0.0;
  chunkSize_ = 0;
  // Does not touch the Ogg decoder, type_ or path_; callers close the decoder themselves before or
  // after calling this.
  kind_ = 1;
}

void WaveStream::CloseOggStream() {
  if (oggInfo_) {
    // oggInfo_ marks an open decoder, so a second call finds it null and does nothing.
    if (g_oggVorbisApi.available) g_oggVorbisApi.clear(&ogg_);
    oggInfo_ = nullptr;
  }
}

int32_t WaveStream::Close() {
  CloseFile();
  CloseOggStream();
  return kSoundOk;
}

int32_t WaveStream::DetectType(const Core::String& path) {
  // Paths shorter than three characters cannot carry an extension and count as not openable.
  if (path.size() < 3) return kSoundCannotOpen;
  Core::String ext = path.Tail(static_cast<int32_t>(path.size() - 3));
  // Upper-cased, so 'a.wav' and 'A.WAV' both match, while 'x.mp3' fails as a bad file.
  ext.ToUpper();
  if (ext == "WAV") {
    type_ = kWaveFileWav;
    return kSoundOk;
  }
  if (ext == "OGG") {
    type_ = kWaveFileOgg;
    return kSoundOk;
  }
  return kSoundBadFile;
}

int32_t WaveStream::Open(const Core::String& path) {
  // The decoder must close before Reset, which closes only the plain file.
  CloseOggStream();
  Reset();
  path_.clear();
  // Cleared so that a failed open leaves no format from an earlier file.
  alFormat_ = 0;
  const int32_t typeResult = DetectType(path);
  if (typeResult != kSoundOk) return typeResult;
  return type_ == kWaveFileOgg ? OpenOgg(path) : OpenWav(path);
}

int32_t WaveStream::OpenOgg(const Core::String& path) {
  const OggVorbisApi& api = g_oggVorbisApi;
  if (!api.available) return kSoundNoDecoder;
  std::FILE* f = PAL::OpenFileForReading(path.c_str());
  if (!f) return kSoundCannotOpen;
  // vorbisfile returns 0 on success; any other value means it refused the file.
  if (api.openCallbacks(f, &ogg_, nullptr, 0, api.callbacks) != 0) {
    std::fclose(f);  // the decoder leaves the file to us when it refuses it
    // Zeroed again, so the struct keeps nothing from the failed open.
    std::memset(&ogg_, 0, sizeof ogg_);
    return kSoundBadFile;
  }
  // An argument of -1 asks for the current logical bitstream.
  oggInfo_ = api.info(&ogg_, -1);
  if (!oggInfo_) {
    api.clear(&ogg_);  // closes the file
    return kSoundBadFile;
  }
  kind_ = 1;
  // file_ stays null for Ogg; ReadChunk and Seek tell the types apart by type_ and oggInfo_.
  file_ = nullptr;  // owned by the decoder now
  // The header's channel count and rate are the file's word: checked before
  // anything is sized from them, and the sizes made in 64 bits.
  const int64_t channels = oggInfo_->channels;
  const int64_t rate = oggInfo_->rate;
  // 0 channels, or a rate above kMaxOggSampleRate, is refused before any size is computed from it.
  if (channels < 1 || channels > 255 || rate < 1 || rate > kMaxOggSampleRate) {
    CloseOggStream();
    Reset();
    return kSoundBadFormatValues;
  }
  format_.formatTag = WaveFormat::kTagPcm;
  format_.channels = static_cast<uint16_t>(channels);
  format_.sampleRate = static_cast<uint32_t>(rate);
  format_.bitsPerSample = 16;
  // At most 255 × 2 = 510, which fits in 16 bits.
  format_.blockAlign = static_cast<uint16_t>(channels * 2);
  format_.byteRate = static_cast<uint32_t>(channels * 2 * rate);  // at most 255 × 2 × 384000
  duration_ = api.timeTotal(&ogg_, -1);
  // The size field is 32 bits: a longer stream says the most it can (and is
  // streamed); a stream that cannot tell says 0.
  const int64_t samples = api.pcmTotal(&ogg_, -1);
  // For example, 1000000 samples × blockAlign 4 = 4000000 bytes; anything above 4294967295 is held
  // at UINT32_MAX.
  const uint64_t bytes = samples > 0 ? static_cast<uint64_t>(samples) * format_.blockAlign : 0;
  dataSize_ = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
  dataStart_ = 0;
  // Moves the decoder to raw offset 0 and proves the stream can seek before the format is chosen.
  int32_t result = Seek(0);
  if (result == kSoundOk) result = ChooseFormat();
  if (result != kSoundOk) {
    CloseOggStream();
    Reset();
    return result;
  }
  path_ = path;
  return kSoundOk;
}

int32_t WaveStream::OpenWav(const Core::String& path) {
  file_ = PAL::OpenFileForReading(path.c_str());
  if (!file_) return kSoundCannotOpen;

  // The file's real size bounds the data chunk.
  int64_t fileSize = 0;
  // The end position gives the length. A failed seek or ftell leaves 0, and every data chunk then
  // clamps to 0 bytes.
  if (std::fseek(file_, 0, SEEK_END) == 0) fileSize = std::ftell(file_);
  std::fseek(file_, 0, SEEK_SET);
  if (fileSize < 0) fileSize = 0;

  uint8_t riff[12];
  // The first 12 bytes hold the RIFF id, a size and the WAVE id; only the two ids are checked.
  if (std::fread(riff, 1, sizeof riff, file_) != sizeof riff || !SameId(riff, "RIFF") || !SameId(riff + 8, "WAVE")) {
    CloseFile();
    return kSoundBadFile;
  }

  uint8_t header[8];
  if (std::fread(header, 1, sizeof header, file_) != sizeof header) {
    // Reset also closes the file.
    Reset();
    return kSoundBadFile;
  }
  bool formatFound = false;
  bool formatTaken = false;
  bool dataFound = false;
  bool dataClamped = false;
  do {
    const uint32_t size = ReadLE32(header + 4);
    int64_t skip = size;
    if (SameId(header, "fmt ")) {
      // A format chunk larger than kMaxFormatChunk is skipped whole and does not count as found.
      if (size <= kMaxFormatChunk) {
        // Read what fits in the 40-byte record, skip the rest.
        uint8_t record[WaveFormat::kRecordSize] = {};
        // A 16-byte chunk reads 16 bytes and skips 0; a 50-byte chunk reads 40 and skips 10.
        const uint32_t fits = std::min<uint32_t>(size, WaveFormat::kRecordSize);
        if (std::fread(record, 1, fits, file_) != fits) {
          Reset();
          return kSoundBadFile;
        }
        skip = static_cast<int64_t>(size) - fits;
        const uint16_t tag = ReadLE16(record);
        // Any other tag still marks the format as found, but formatTaken stays false, so the value
        // checks below are skipped.
        if (tag == WaveFormat::kTagPcm || tag == WaveFormat::kTagExtensible) {
          format_.formatTag = tag;
          format_.channels = ReadLE16(record + 2);
          format_.sampleRate = ReadLE32(record + 4);
          format_.byteRate = ReadLE32(record + 8);
          format_.blockAlign = ReadLE16(record + 12);
          format_.bitsPerSample = ReadLE16(record + 14);
          kind_ = 1;
          if (tag == WaveFormat::kTagExtensible) {
            format_.extensionSize = ReadLE16(record + 16);
            format_.validBitsPerSample = ReadLE16(record + 18);
            format_.channelMask = ReadLE32(record + 20);
            std::memcpy(format_.subFormat, record + 24, sizeof format_.subFormat);
            // kind_ 2 sends ChooseFormat down the channel-mask branch; kind_ 1 uses channels and
            // bits alone.
            kind_ = 2;
          }
          formatTaken = true;
        }
        formatFound = true;
      }
    } else if (SameId(header, "data")) {
      const int64_t here = std::ftell(file_);
      // For a 1000-byte file whose data header ends at 44 and claims 2000 bytes, left is 956. With
      // blockAlign 6, this is later cut to 954.
      const int64_t left = here >= 0 && fileSize > here ? fileSize - here : 0;
      dataClamped = static_cast<int64_t>(size) > left;
      // A later data chunk replaces the size and start taken from an earlier one.
      dataSize_ = dataClamped ? static_cast<uint32_t>(left) : size;
      dataStart_ = static_cast<uint32_t>(here < 0 ? 0 : here);
      dataFound = true;
    }
    // An odd size skips one pad byte more, so a 7-byte chunk moves 8.
    if (size & 1u) ++skip;  // chunks are padded to even sizes
    // When the seek fails, the walk ends with whatever has been found so far.
    if (skip > 0 && std::fseek(file_, static_cast<long>(skip), SEEK_CUR) != 0) break;
  } while (std::fread(header, 1, sizeof header, file_) == sizeof header);

  // Both a format chunk and a data chunk are required, in any order.
  if (!formatFound || !dataFound) {
    Reset();
    return kSoundBadFile;
  }
  if (formatTaken) {
    const WaveFormat& f = format_;
    // Zero values are refused here because they would later divide or size by zero.
    if (f.sampleRate == 0 || f.byteRate == 0 || f.blockAlign == 0 || (f.bitsPerSample != 8 && f.bitsPerSample != 16)) {
      Reset();
      return kSoundBadFormatValues;
    }
    // A cut-off file keeps whole frames only.
    if (dataClamped) dataSize_ -= dataSize_ % f.blockAlign;
    // For example, 176400 bytes at a byte rate of 176400 give 1.0 seconds.
    duration_ = static_cast<double>(dataSize_) / static_cast<double>(f.byteRate);
  }
  // The final short header read set EOF, and that flag must be cleared before any sample can be
  // read.
  std::clearerr(file_);
  // Returns to the first sample, so reads start at the beginning of the data.
  std::fseek(file_, static_cast<long>(dataStart_), SEEK_SET);
  const int32_t result = ChooseFormat();
  if (result != kSoundOk) {
    Reset();
    return result;
  }
  path_ = path;
  return kSoundOk;
}

int32_t WaveStream::ChooseFormat() {
  // Fails with kSoundNotOpen unless a plain file or an Ogg decoder is open.
  if (!file_ && !oggInfo_) return kSoundNotOpen;
  const char* name = nullptr;
  const uint16_t channels = format_.channels;
  const bool eight = format_.bitsPerSample == 8;
  const bool sixteen = format_.bitsPerSample == 16;
  // Ogg is always 16-bit, so only the channel count matters here; 3, 5 or more than 6 channels
  // find no name.
  if (type_ == kWaveFileOgg) {
    switch (channels) {
      case 1: name = "AL_FORMAT_MONO16"; break;
      case 2: name = "AL_FORMAT_STEREO16"; break;
      case 4: name = "AL_FORMAT_QUAD16"; break;
      case 6: name = "AL_FORMAT_51CHN16"; break;
      default: break;
    }
  } else if (kind_ == 1) {
    // Any width other than 8 picks the 16-bit name.
    if (channels == 1) name = eight ? "AL_FORMAT_MONO8" : "AL_FORMAT_MONO16";
    else if (channels == 2) name = eight ? "AL_FORMAT_STEREO8" : "AL_FORMAT_STEREO16";
    else if (channels == 4 && sixteen) name = "AL_FORMAT_QUAD16";
  } else if (kind_ == 2) {
    // The mask must match exactly: a mask with any other bits set finds no name, and the open
    // fails.
    const uint32_t mask = format_.channelMask;
    if (channels == 1 && mask == 4) name = eight ? "AL_FORMAT_MONO8" : "AL_FORMAT_MONO16";
    else if (channels == 2 && mask == 3) name = eight ? "AL_FORMAT_STEREO8" : "AL_FORMAT_STEREO16";
    else if (channels == 2 && mask == 0x30 && sixteen) name = "AL_FORMAT_REAR16";
    else if (channels == 4 && mask == 0x33 && sixteen) name = "AL_FORMAT_QUAD16";
    else if (channels == 6 && mask == 0x3F && sixteen) name = "AL_FORMAT_51CHN16";
    else if (channels == 7 && mask == 0x13F && sixteen) name = "AL_FORMAT_61CHN16";
    else if (channels == 8 && mask == 0x63F && sixteen) name = "AL_FORMAT_71CHN16";
  }
  if (!name) return kSoundBadFile;
  // Stored as it comes: a name OpenAL does not know gives 0, and the later
  // alBufferData fails.
  alFormat_ = alGetEnumValue(name);
  // A name is always found by this point; a name OpenAL does not know shows up later as a zero
  // alFormat_.
  return kSoundOk;
}

int32_t WaveStream::ReadChunk(uint32_t* bytesRead) {
  // Zeroed first, so every failure reports 0 bytes.
  if (bytesRead) *bytesRead = 0;
  if (!file_ && !oggInfo_) return kSoundNotOpen;
  uint32_t got = 0;
  if (type_ == kWaveFileWav) {
    if (!file_) return kSoundNotOpen;
    const int64_t here = std::ftell(file_);
    // Reads stop at the end of the data chunk rather than the file. With dataStart_ 44, dataSize_
    // 1000, position 944 and a 500-byte chunk, 100 bytes are read.
    const int64_t end = static_cast<int64_t>(dataStart_) + dataSize_;
    const int64_t left = here >= 0 && end > here ? end - here : 0;
    // With no chunk allocated, nothing is read.
    const uint32_t count = data_ ? static_cast<uint32_t>(std::min<int64_t>(chunkSize_, left)) : 0;
    if (count > 0) got = static_cast<uint32_t>(std::fread(data_, 1, count, file_));
  } else if (type_ == kWaveFileOgg) {
    if (!oggInfo_) return kSoundNotOpen;
    // Decodes a full chunkSize_ unless the stream ends first.
    if (data_) got = DecodeOggVorbis(&ogg_, data_, chunkSize_, format_.channels);
  } else {
    return kSoundBadFile;
  }
  if (bytesRead) *bytesRead = got;
  // End of data is kSoundOk with 0 bytes; only a missing file or decoder, or an unknown type, is
  // an error.
  return kSoundOk;
}

int32_t WaveStream::Rewind() { return Seek(0); }

int32_t WaveStream::Seek(int32_t offset) {
  if (!file_ && !oggInfo_) return kSoundNotOpen;
  if (type_ == kWaveFileWav && file_) {
    std::clearerr(file_);
    // WAV offsets count from dataStart_, so offset 0 is the first sample and not the start of the
    // file.
    const int64_t target = static_cast<int64_t>(dataStart_) + offset;
    if (target < 0 || std::fseek(file_, static_cast<long>(target), SEEK_SET) != 0) return kSoundBadFile;
    return kSoundOk;
  }
  if (type_ == kWaveFileOgg && oggInfo_) {
    if (!g_oggVorbisApi.available) return kSoundNoDecoder;
    // For Ogg the offset is a raw byte position in the compressed stream.
    return g_oggVorbisApi.rawSeek(&ogg_, static_cast<ogg_int64_t>(offset)) == 0 ? kSoundOk : kSoundBadFile;
  }
  // Reached when type_ does not match the handle that is open.
  return kSoundNoDecoder;
}

int32_t WaveStream::LoadAll(const Core::String& path) {
  const int32_t opened = Open(path);
  if (opened != kSoundOk) return opened;
  int32_t result = kSoundBadFile;
  // A bad_alloc from NewBytes turns into kSoundNoMemory instead of escaping.
  try {
    if (type_ == kWaveFileOgg) {
      result = LoadAllOgg();
    } else if (type_ == kWaveFileWav) {
      FreeData();
      // dataSize_ has already been clamped to the file, so at most the file's remaining bytes are
      // allocated.
      data_ = NewBytes(dataSize_, __LINE__);
      result = std::fread(data_, 1, dataSize_, file_) == dataSize_ ? kSoundOk : kSoundBadFile;
    }
  } catch (const std::bad_alloc&) {
    result = kSoundNoMemory;
  }
  // The file or decoder closes even on success; only data_ stays behind.
  CloseOggStream();
  CloseFile();
  // A failure also frees any partial samples.
  if (result != kSoundOk) Reset();
  return result;
}

int32_t WaveStream::LoadAllOgg() {
  // Blocks of a fixed size, decoded until one comes back short: what is held
  // grows with what the stream really decodes, never with what its header
  // claims, and every block takes at least one frame, so the loop ends.
  const uint32_t blockSize = kOggLoadBlock - kOggLoadBlock % format_.blockAlign;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  std::vector<uint32_t> sizes;
  uint64_t total = 0;
  for (;;) {
    blocks.emplace_back(NewBytes(blockSize, __LINE__));
    const uint32_t got = DecodeOggVorbis(&ogg_, blocks.back().get(), blockSize, format_.channels);
    sizes.push_back(got);
    total += got;
    // Returning here frees the blocks already made through their unique_ptrs.
    if (total > UINT32_MAX) return kSoundBadFile;  // more than the size field can say
    // A short block, even one of 0 bytes, ends the loop.
    if (got != blockSize) break;
  }
  FreeData();
  // A total of 0 still allocates one byte, and dataSize_ becomes 0.
  data_ = NewBytes(static_cast<uint32_t>(total), __LINE__);
  uint32_t at = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::memcpy(data_ + at, blocks[i].get(), sizes[i]);
    at += sizes[i];
  }
  // Replaces the header's estimate with the byte count actually decoded.
  dataSize_ = static_cast<uint32_t>(total);
  return kSoundOk;
}

bool WaveStream::AllocateChunk(float seconds) {
  // The form !(seconds > 0) refuses 0, negative values and NaN alike.
  if (format_.blockAlign == 0 || format_.byteRate == 0 || !(seconds > 0.0f)) return false;
  const double bytes = static_cast<double>(format_.byteRate) * seconds;
  // For example, a byte rate of 176400 for 0.5 seconds gives 88200 bytes; anything too large for
  // 32 bits is held at the maximum.
  uint32_t size = bytes >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  // A WAV chunk never needs more than the data (which lies inside the file).
  if (type_ == kWaveFileWav) size = std::min(size, dataSize_);
  // Keeps whole frames: 1000 bytes with blockAlign 6 become 996.
  size -= size % format_.blockAlign;
  FreeData();
  // Zeroed before allocating, so a failed allocation never leaves a size without a buffer.
  chunkSize_ = 0;
  try {
    data_ = NewBytes(size, __LINE__);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set only after the buffer exists, so chunkSize_ always matches data_.
  chunkSize_ = size;
  return true;
}
