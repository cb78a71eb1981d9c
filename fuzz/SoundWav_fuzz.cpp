// libFuzzer target: the WAV reader over arbitrary bytes. It walks the RIFF
// chunks, reads the format record, bounds the data by the file, reads the
// data in chunks and whole. Whatever the bytes, nothing may read or write
// out of bounds, and the data found must lie inside the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "audio/Sound_File.h"

namespace {

// The reader works on files; one per process, named so that its type is WAV.
char g_folder[] = "/tmp/zv_fuzz_wav_XXXXXX";

void RemoveInput() {
  std::remove((std::string(g_folder) + "/input.wav").c_str());
  rmdir(g_folder);
}

const std::string& InputPath() {
  static const std::string path = [] {
    if (!mkdtemp(g_folder)) std::abort();
    std::atexit(&RemoveInput);
    return std::string(g_folder) + "/input.wav";
  }();
  return path;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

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
