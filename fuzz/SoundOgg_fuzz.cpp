// libFuzzer target: the Ogg Vorbis reader over arbitrary bytes. It opens the
// stream through the decoder, streams it in small chunks, rewinds, and loads
// it whole. Whatever the header claims, nothing may read or write out of
// bounds, no loop may run without end, and what is held must follow what
// the stream decodes (libFuzzer's memory limit stops a run that does not).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/Sound_File.h"
#include "fuzz/FuzzInputFile.h"

using ZvFuzz::Check;

namespace {

// The most a run decodes through the stream: enough for every short input.
constexpr uint64_t kStreamLimit = 64u << 20;

bool PlausibleFormat(const WaveFormat& f) {
  const bool channels = f.channels == 1 || f.channels == 2 || f.channels == 4 || f.channels == 6;
  return channels && f.sampleRate >= 1 && f.sampleRate <= WaveStream::kMaxOggSampleRate &&
         f.blockAlign == f.channels * 2 && f.byteRate == f.sampleRate * f.blockAlign && f.bitsPerSample == 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool decoder = LoadOggVorbisApi() || g_oggVorbisApi.available;
  Check(decoder);
  // Named so that its type is taken for Ogg.
  const std::string& path = ZvFuzz::WriteInput("input.ogg", data, size);
  if (path.empty()) return 0;

  {
    WaveStream stream;
    if (stream.Open(path) == kSoundOk) {
      Check(PlausibleFormat(stream.GetFormat()));
      const float seconds = 4096.0f / static_cast<float>(stream.GetFormat().byteRate);
      if (stream.AllocateChunk(seconds < 0.01f ? seconds : 0.01f)) {
        Check(stream.GetChunkSize() % stream.GetFormat().blockAlign == 0);
        uint64_t streamed = 0;
        uint32_t bytes = 0;
        do {
          Check(stream.ReadChunk(&bytes) == kSoundOk);
          Check(bytes <= stream.GetChunkSize());
          streamed += bytes;
        } while (bytes > 0 && streamed <= kStreamLimit);
        const int32_t rewound = stream.Rewind();
        Check(rewound == kSoundOk || rewound == kSoundBadFile);
      }
      Check(stream.Close() == kSoundOk);
      Check(!stream.IsOpen());
    }
  }
  {
    WaveStream whole;
    const int32_t result = whole.LoadAll(path);
    Check(!whole.IsOpen());
    if (result == kSoundOk) {
      Check(PlausibleFormat(whole.GetFormat()));
      Check(whole.GetDataSize() % whole.GetFormat().blockAlign == 0);
      uint32_t sum = 0;
      for (uint32_t i = 0; i < whole.GetDataSize(); ++i) sum += whole.GetData()[i];
      (void)sum;
    } else {
      Check(result == kSoundBadFile || result == kSoundBadFormatValues || result == kSoundNoMemory);
      Check(whole.GetData() == nullptr && whole.GetDataSize() == 0);
    }
  }
  return 0;
}
