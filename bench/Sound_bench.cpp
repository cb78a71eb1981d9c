// Streaming costs and robustness, on OpenAL Soft's null backend (real time):
// - RefillCpu: CPU time of the streaming thread's work (read or decode one
//   chunk, hand it to OpenAL) per second of music, measured on this thread.
// - StreamingThread: time the real streaming thread spends in its passes per
//   second of music played.
// - StallUnderruns: a looping stream plays while the main thread runs 60 Hz
//   frames and every half second stalls (busy) for 50, 100 or 250 ms; the
//   streams that ran dry are counted.
// The music (10 s of stereo 44.1 kHz, WAV and Ogg Vorbis) is generated here,
// with the sound tests' writers.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/Sound_Engine.h"
#include "core/Core_Initializer.h"
#include "tests/SoundCapture.h"

namespace {

constexpr int kRate = 44100;
constexpr double kMusicSeconds = 10.0;

// Chords that change every half second: something for the encoder to do.
std::vector<float> Music() {
  const size_t frames = static_cast<size_t>(kMusicSeconds * kRate);
  std::vector<float> pcm(frames * 2);
  const double roots[4] = {220.0, 246.9, 196.0, 261.6};
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double root = roots[static_cast<size_t>(t * 2) % 4];
    const double l = std::sin(2 * M_PI * root * t) + 0.5 * std::sin(2 * M_PI * root * 1.5 * t);
    const double r = std::sin(2 * M_PI * root * 1.25 * t) + 0.3 * std::sin(2 * M_PI * root * 3 * t);
    pcm[2 * i] = static_cast<float>(0.3 * l);
    pcm[2 * i + 1] = static_cast<float>(0.3 * r);
  }
  return pcm;
}

void WriteWav(const std::string& path, const std::vector<float>& pcm) {
  std::vector<int16_t> samples;
  samples.reserve(pcm.size());
  for (float s : pcm) samples.push_back(static_cast<int16_t>(std::lround(s * 32767.0f)));
  SoundCapture::WriteBytes(path, SoundCapture::Pcm16Wav(kRate, 2, samples));
}

// The music files, made once per process; OpenAL is told to use its null
// backend before anything opens a device.
struct Fixture {
  Core::Initializer core;
  std::string dir;
  std::string wav;
  std::string ogg;
  Fixture() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    char pattern[] = "/tmp/zv_sound_bench_XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "/tmp";
    wav = dir + "/music.wav";
    ogg = dir + "/music.ogg";
    const std::vector<float> pcm = Music();
    WriteWav(wav, pcm);
    SoundCapture::WriteOgg(ogg, 2, kRate, pcm, 0.5f);
  }
  ~Fixture() {
    std::remove(wav.c_str());
    std::remove(ogg.c_str());
    rmdir(dir.c_str());
  }
  const std::string& Path(int64_t which) const { return which == 0 ? wav : ogg; }
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

const char* Label(int64_t which) { return which == 0 ? "wav" : "ogg"; }

void BM_RefillCpu(benchmark::State& state) {
  Fixture& fx = GetFixture();
  SoundEngine engine;
  if (!engine.Initialize(-1, 30)) {
    state.SkipWithError("no OpenAL device");
    return;
  }
  WaveStream* stream = engine.CreateStream(fx.Path(state.range(0)).c_str(), SoundEngine::kStreamChunkSeconds, 2);
  if (!stream) {
    state.SkipWithError("stream not made");
    return;
  }
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  const double byteRate = stream->GetFormat().byteRate;
  double audioSeconds = 0.0;
  for (auto _ : state) {
    uint32_t bytes = 0;
    stream->ReadChunk(&bytes);
    if (bytes == 0) {
      stream->Rewind();
      stream->ReadChunk(&bytes);
    }
    alBufferData(buffer, stream->GetALFormat(), stream->GetData(), static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(stream->GetFormat().sampleRate));
    audioSeconds += bytes / byteRate;
  }
  alDeleteBuffers(1, &buffer);
  state.SetLabel(Label(state.range(0)));
  // CPU seconds per second of music.
  state.counters["cpu_per_audio_s"] =
      benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Plays a looping stream of the music; returns the source or null.
SoundSource* StartMusic(SoundEngine& engine, const std::string& path) {
  if (!engine.Initialize(-1, 30)) return nullptr;
  WaveStream* stream = engine.LoadStream(path.c_str(), SoundEngine::kStreamThreshold);
  SoundSource* source = engine.CreateSource(stream, true, true);
  if (!engine.Play(source)) return nullptr;
  return source;
}

void BM_StreamingThread(benchmark::State& state) {
  Fixture& fx = GetFixture();
  SoundEngine engine;
  if (!StartMusic(engine, fx.Path(state.range(0)))) {
    state.SkipWithError("music does not play");
    return;
  }
  const StreamingStats before = engine.GetStreamingStats();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    const StreamingStats after = engine.GetStreamingStats();
    state.counters["thread_ms_per_audio_s"] = (after.busyMs - before.busyMs) / seconds;
    state.counters["passes_per_s"] = (after.passes - before.passes) / seconds;
    state.counters["underruns"] = after.underruns - before.underruns;
  }
  state.SetLabel(Label(state.range(0)));
}

void BM_StallUnderruns(benchmark::State& state) {
  Fixture& fx = GetFixture();
  SoundEngine engine;
  SoundSource* source = StartMusic(engine, fx.ogg);
  if (!source) {
    state.SkipWithError("music does not play");
    return;
  }
  const auto stall = std::chrono::milliseconds(state.range(0));
  using Clock = std::chrono::steady_clock;
  const StreamingStats before = engine.GetStreamingStats();
  int stalls = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto nextStall = start + std::chrono::milliseconds(500);
    while (Clock::now() - start < std::chrono::seconds(4)) {
      // One frame's worth of sound calls, then the rest of the frame.
      engine.SetListenerPosition(1.0f, 2.0f, 0.0f);
      benchmark::DoNotOptimize(engine.IsStarted(source));
      benchmark::DoNotOptimize(engine.Play(source));  // already playing: false
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      if (Clock::now() >= nextStall) {
        const auto until = Clock::now() + stall;
        while (Clock::now() < until) {
        }
        ++stalls;
        nextStall = Clock::now() + std::chrono::milliseconds(500);
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const StreamingStats after = engine.GetStreamingStats();
  state.counters["stalls"] = stalls;
  state.counters["underruns"] = after.underruns - before.underruns;
  state.counters["still_started"] = engine.IsStarted(source) ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_RefillCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamingThread)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallUnderruns)->Arg(50)->Arg(100)->Arg(250)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
