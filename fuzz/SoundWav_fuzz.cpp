// libFuzzer target: the WAV reader over arbitrary bytes. It walks the RIFF
// chunks, reads the format record, bounds the data by the file, reads the
// data in chunks and whole. Whatever the bytes, nothing may read or write
// out of bounds, and the data found must lie inside the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/Sound_File.h"
#include "fuzz/FuzzInputFile.h"

using ZvFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Named so that its type is taken for WAV.
  const std::string& path = ZvFuzz::WriteInput("input.wav", data, size);
  if (path.empty()) return 0;

  {
    WaveStream stream;
    if (stream.Open(path) == kSoundOk) {
      Check(static_cast<uint64_t>(stream.GetDataStart()) + stream.GetDataSize() <= size);
      Check(stream.GetFormat().blockAlign != 0 && stream.GetFormat().byteRate != 0);
      // Small chunks, whatever the byte rate claims.
      const float seconds = 4096.0f / static_cast<float>(stream.GetFormat().byteRate);
      if (stream.AllocateChunk(seconds < 0.01f ? seconds : 0.01f)) {
        uint64_t total = 0;
        uint32_t bytes = 0;
        do {
          Check(stream.ReadChunk(&bytes) == kSoundOk);
          Check(bytes <= stream.GetChunkSize());
          total += bytes;
        } while (bytes > 0 && total <= size);
        Check(total == stream.GetDataSize() || stream.GetChunkSize() == 0);
        Check(stream.Rewind() == kSoundOk);
      }
    }
  }
  {
    WaveStream whole;
    if (whole.LoadAll(path) == kSoundOk) {
      Check(whole.GetDataSize() <= size);
      Check(!whole.IsOpen());
      uint32_t sum = 0;
      for (uint32_t i = 0; i < whole.GetDataSize(); ++i) sum += whole.GetData()[i];
      (void)sum;
    }
  }
  return 0;
}
