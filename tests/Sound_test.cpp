// Sound engine: WAV and Ogg files (good and hostile), sources, the streaming
// thread, and what OpenAL Soft really plays, captured by its wave-file
// backend and analysed sample by sample. Fixtures are generated here: WAV of
// every shape by hand, tones and Ogg through tests/SoundCapture.h.
//
// OpenAL Soft reads its configuration once per process, so every test of
// this executable runs on the wave backend (set up before the first OpenAL
// call); the no-device case runs in a child process of its own.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/Sound_Engine.h"
#include "core/Core_Initializer.h"
#include "tests/WaveCaptureEnvironment.h"

// libvorbisenc 1.3.7 leaks one block in vorbis_encode_setup_init for every
// six-channel encoder (even one cleared straight after set-up). It makes a
// fixture here, and the suppression names that library alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisenc.so\n"; }

namespace {

using namespace SoundCapture;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Process set-up: the wave backend writes into a folder of this process.

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WaveCaptureEnvironment("zv_sound_"));

std::string TempPath(const std::string& name) { return CaptureDir() + "/" + name; }

void WriteFile(const std::string& path, const Bytes& bytes) { ASSERT_TRUE(WriteBytes(path, bytes)) << path; }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls until the condition holds; false after the timeout.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000) {
  const auto start = Clock::now();
  while (!pred()) {
    if (Clock::now() - start > std::chrono::milliseconds(timeoutMs)) return false;
    Sleep(2);
  }
  return true;
}

// ---------------------------------------------------------------------------
// WAV writer for files of every shape: chunks, fmt fields and sizes at will.

// One chunk; `claimed` replaces the size field when given.
Bytes Chunk(const char* id, const Bytes& payload, int64_t claimed = -1) {
  Bytes b;
  PutId(b, id);
  Put32(b, claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() & 1) b.push_back(0);
  return b;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  PutId(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

struct Fmt {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint32_t mask = 0;
  // Overrides; -1 derives them from the fields above.
  int64_t byteRate = -1;
  int64_t blockAlign = -1;
  // Bytes of the chunk: 16, 18, 40, or anything to test the reader.
  uint32_t size = 16;
};

Bytes FmtPayload(const Fmt& f) {
  const uint32_t align = f.blockAlign >= 0 ? static_cast<uint32_t>(f.blockAlign) : f.channels * (f.bits / 8u);
  Bytes b;
  Put16(b, f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  Put32(b, f.byteRate >= 0 ? static_cast<uint32_t>(f.byteRate) : f.rate * align);
  Put16(b, align);
  Put16(b, f.bits);
  Put16(b, 22);            // extension size
  Put16(b, f.bits);        // valid bits
  Put32(b, f.mask);        // channel mask
  Put16(b, 1);             // sub-format GUID: PCM
  const uint8_t guid[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  b.insert(b.end(), guid, guid + 14);
  b.resize(f.size, 0xEE);  // cut, or padded with junk past the record
  return b;
}

std::string WriteToneWav(const std::string& name, const std::vector<Segment>& segments, int rate, int channels,
                         double amplitude = 8000.0) {
  Fmt f;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  const std::string path = TempPath(name);
  WriteFile(path, Riff({Chunk("fmt ", FmtPayload(f)), Chunk("data", Samples16(Tone(segments, rate, channels, amplitude)))}));
  return path;
}

// ---------------------------------------------------------------------------
// Ogg fixtures

// Per channel, a tone of its own frequency (0 Hz = silent channel).
std::vector<float> ChannelTones(const std::vector<double>& hz, int rate, double seconds, float amplitude) {
  const size_t channels = hz.size();
  const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
  std::vector<float> pcm(frames * channels, 0.0f);
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      if (hz[c] > 0) pcm[i * channels + c] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz[c] * i / rate));
    }
  }
  return pcm;
}

// ---------------------------------------------------------------------------
// What the wave backend wrote

// Starts (frames) of the stretches whose crossings come faster than
// `splitHz`: the marker tone inside a lower tone.
std::vector<double> MarkerStarts(const Capture& cap, const Region& r, double splitHz, std::vector<double>* lengths) {
  const std::vector<double> at = RisingCrossings(cap, r, 0);
  const double shortPeriod = cap.rate / splitHz;
  std::vector<double> starts;
  bool in = false;
  for (size_t i = 1; i < at.size(); ++i) {
    const bool fast = at[i] - at[i - 1] < shortPeriod;
    if (fast && !in) {
      starts.push_back(at[i - 1]);
      if (lengths) lengths->push_back(0.0);
    }
    if (fast && lengths) lengths->back() = at[i] - starts.back();
    in = fast;
  }
  return starts;
}

// Plays `source` and waits until the streaming thread reports its end.
bool PlayToEnd(SoundEngine& engine, SoundSource* source) {
  if (!engine.Play(source)) return false;
  return WaitFor([&] { return !engine.IsStarted(source); });
}

// ---------------------------------------------------------------------------
// Captured output

TEST(SoundCapture, WavPlaysOnceForItsLengthThenSilence) {
  const std::string path = WriteToneWav("once.wav", {{1000.0, 0.2}}, 44100, 1);
  {
    SoundEngine engine;
    ASSERT_TRUE(engine.Initialize(-1, 30));
    WaveStream* sound = engine.LoadSound(path, 0.0f);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetBufferCount(), 1u);
    EXPECT_EQ(sound->GetData(), nullptr);  // OpenAL holds the samples
    SoundSource* source = engine.CreateSource(sound, true, false);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetKind(), kSourceSingle);
    Sleep(60);
    ASSERT_TRUE(engine.Play(source));
    EXPECT_FALSE(engine.Play(source));  // already playing: left alone
    EXPECT_TRUE(engine.IsStarted(source));
    ASSERT_TRUE(WaitFor([&] { return !engine.IsStarted(source); }));
    EXPECT_FALSE(engine.IsPlaying(source));
    Sleep(200);
  }
  const Capture cap = ReadCapture(CapturePath());
  ASSERT_EQ(cap.channels, 2);
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 1u);
  const Region& r = regions[0];
  EXPECT_NEAR(cap.Ms(r.end - r.begin), 200.0, 0.5);
  EXPECT_NEAR(Frequency(cap, r), 1000.0, 2.0);
  EXPECT_NEAR(Peak(cap, r, 0), Peak(cap, r, 1), 1);  // centred
  EXPECT_GE(cap.Ms(cap.Frames() - r.end), 150.0);   // silence after it
}

TEST(SoundCapture, GainHalvesAmplitudeAndPitchDoublesFrequency) {
  const std::string path = WriteToneWav("levels.wav", {{1000.0, 0.2}}, 44100, 1);
  {
    SoundEngine engine;
    ASSERT_TRUE(engine.Initialize(-1, 30));
    SoundSource* source = engine.CreateSource(engine.LoadSound(path, 0.0f), true, false);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(PlayToEnd(engine, source));
    Sleep(50);
    ASSERT_TRUE(source->SetGain(0.5f));
    EXPECT_FLOAT_EQ(source->GetGain(), 0.5f);
    ASSERT_TRUE(PlayToEnd(engine, source));
    Sleep(50);
    ASSERT_TRUE(source->SetGain(1.0f));
    ASSERT_TRUE(source->SetPitch(2.0f));
    ASSERT_TRUE(PlayToEnd(engine, source));
    Sleep(50);
  }
  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 3u);
  const double full = Peak(cap, regions[0], 0);
  ASSERT_GT(full, 1000.0);
  EXPECT_NEAR(Peak(cap, regions[1], 0) / full, 0.5, 0.01);
  EXPECT_NEAR(Frequency(cap, regions[0]), 1000.0, 2.0);
  EXPECT_NEAR(Frequency(cap, regions[2]) / Frequency(cap, regions[0]), 2.0, 0.01);
  EXPECT_NEAR(cap.Ms(regions[2].end - regions[2].begin), 100.0, 0.5);
}

TEST(SoundCapture, LoopingStreamWrapsToItsStartWithoutGap) {
  // 0.7 s of stereo at 96 kHz: 268800 bytes, above the stream threshold. A
  // 1.5 kHz marker opens the file; the rest is 1 kHz. Whole cycles on both
  // sides, so the loop joins without a click.
  const std::string path =
      WriteToneWav("loop.wav", {{1500.0, 0.05}, {1000.0, 0.65}}, 96000, 2, 6000.0);
  {
    SoundEngine engine;
    ASSERT_TRUE(engine.Initialize(-1, 30));
    WaveStream* stream = engine.LoadStream(path, SoundEngine::kStreamThreshold);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetBufferCount(), 2u);
    EXPECT_EQ(stream->GetChunkSize(), 192000u);  // half a second
    EXPECT_EQ(engine.GetCacheCount(), 0u);       // streams are never shared
    SoundSource* source = engine.CreateSource(stream, true, true);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetKind(), kSourceStreamed);
    ASSERT_TRUE(engine.Play(source));
    Sleep(1750);  // the main thread does nothing meanwhile
    EXPECT_TRUE(engine.IsStarted(source));
    EXPECT_TRUE(engine.IsPlaying(source));
    EXPECT_EQ(engine.GetStreamingStats().underruns, 0u);
    EXPECT_TRUE(engine.Stop(source));
    EXPECT_FALSE(engine.IsStarted(source));
    Sleep(50);
  }
  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 1u) << "a gap split the sound";
  const Region& r = regions[0];
  EXPECT_GE(cap.Ms(r.end - r.begin), 1600.0);
  const std::vector<double> markers = MarkerStarts(cap, r, 1250.0, nullptr);
  ASSERT_GE(markers.size(), 3u);
  EXPECT_NEAR(cap.Ms(static_cast<size_t>(markers[0])) - cap.Ms(r.begin), 0.0, 1.0);
  for (size_t i = 1; i < markers.size(); ++i) {
    EXPECT_NEAR(1000.0 * (markers[i] - markers[i - 1]) / cap.rate, 700.0, 1.0) << "wrap " << i;
  }
}

TEST(SoundCapture, IntroPlaysOnceThenLoopRepeats) {
  // Intro: 150 ms at 1.5 kHz; loop: 100 ms at 1 kHz. Fraction 0.6 splits
  // exactly between them.
  const std::string path = WriteToneWav("intro.wav", {{1500.0, 0.15}, {1000.0, 0.1}}, 44100, 1);
  {
    SoundEngine engine;
    ASSERT_TRUE(engine.Initialize(-1, 30));
    WaveStream* sound = engine.LoadSound(path, 0.6f);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetBufferCount(), 2u);
    SoundSource* source = engine.CreateSource(sound, true, true);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetKind(), kSourceIntroAndLoop);
    ASSERT_TRUE(engine.Play(source));
    Sleep(800);
    EXPECT_TRUE(engine.IsPlaying(source));
    EXPECT_TRUE(engine.Stop(source));
    Sleep(50);
  }
  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 1u) << "a gap split the sound";
  const Region& r = regions[0];
  EXPECT_GE(cap.Ms(r.end - r.begin), 650.0);  // several turns of the loop
  std::vector<double> lengths;
  const std::vector<double> markers = MarkerStarts(cap, r, 1250.0, &lengths);
  ASSERT_EQ(markers.size(), 1u) << "the intro must play exactly once";
  EXPECT_NEAR(cap.Ms(static_cast<size_t>(markers[0])) - cap.Ms(r.begin), 0.0, 1.0);
  EXPECT_NEAR(1000.0 * lengths[0] / cap.rate, 150.0, 1.5);
  const Region loopPart{r.begin + cap.FramesOf(160.0), r.end};
  EXPECT_NEAR(Frequency(cap, loopPart), 1000.0, 2.0);
}

TEST(SoundCapture, SixChannelOggComesOutInOpenALOrder) {
  // Vorbis order FL, C, FR, RL, RR, LFE, a tone of its own in each.
  const std::vector<double> hz = {500.0, 700.0, 900.0, 1100.0, 1300.0, 150.0};
  const std::string path = TempPath("surround.ogg");
  ASSERT_TRUE(WriteOgg(path, 6, 44100, ChannelTones(hz, 44100, 0.4, 0.15f)));
  {
    SoundEngine engine;
    ASSERT_TRUE(engine.Initialize(-1, 30));
    WaveStream* sound = engine.LoadStream(path, SoundEngine::kStreamThreshold);  // small: whole
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetBufferCount(), 1u);
    EXPECT_EQ(sound->GetALFormat(), alGetEnumValue("AL_FORMAT_51CHN16"));
    SoundSource* source = engine.CreateSource(sound, true, false);
    ASSERT_TRUE(PlayToEnd(engine, source));
    Sleep(50);
  }
  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 1u);
  // Stereo output of a 5.1 source: front and rear left go left, front and
  // rear right go right, the centre to both, the LFE nowhere.
  const Region& r = regions[0];
  auto left = [&](double f) { return Magnitude(cap, r, 0, f); };
  auto right = [&](double f) { return Magnitude(cap, r, 1, f); };
  const double unit = left(500.0);
  ASSERT_GT(unit, 100.0);
  EXPECT_LT(right(500.0), 0.05 * unit) << "front left";
  EXPECT_NEAR(left(700.0) / right(700.0), 1.0, 0.15) << "centre";
  EXPECT_LT(left(900.0), 0.05 * right(900.0)) << "front right";
  EXPECT_LT(right(1100.0), 0.05 * left(1100.0)) << "rear left";
  EXPECT_LT(left(1300.0), 0.05 * right(1300.0)) << "rear right";
  EXPECT_LT(std::max(left(150.0), right(150.0)), 0.05 * unit) << "LFE";
}

TEST(SoundCapture, NonLoopingStreamEndsAtItsStartAndPlaysAgain) {
  const std::string path = WriteToneWav("again.wav", {{1000.0, 0.25}}, 44100, 1);
  {
    SoundEngine engine;
    ASSERT_TRUE(engine.Initialize(-1, 30));
    WaveStream* stream = engine.CreateStream(path, 0.1f, 2);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetChunkSize(), 8820u);
    SoundSource* source = engine.CreateSource(stream, true, false);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(PlayToEnd(engine, source));
    // Stopped at the first sample with both buffers full (the flag drops
    // inside the thread's pass, just before the rewind: give it the pass).
    ALint state = 0, queued = 0;
    EXPECT_TRUE(WaitFor([&] {
      alGetSourcei(source->GetALSource(), AL_SOURCE_STATE, &state);
      alGetSourcei(source->GetALSource(), AL_BUFFERS_QUEUED, &queued);
      return state == AL_INITIAL && queued == 2;
    })) << "state " << state << ", queued " << queued;
    Sleep(50);
    ASSERT_TRUE(PlayToEnd(engine, source));
    Sleep(50);
  }
  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 2u);
  for (const Region& r : regions) {
    EXPECT_NEAR(cap.Ms(r.end - r.begin), 250.0, 0.5);
    EXPECT_NEAR(Frequency(cap, r), 1000.0, 2.0);
  }
}

// ---------------------------------------------------------------------------
// Engine and sources

TEST(SoundEngine, InitializeOpensTheDefaultDeviceOnce) {
  SoundEngine engine;
  ASSERT_FALSE(engine.GetDeviceNames().empty());
  EXPECT_FALSE(engine.IsInitialized());
  ASSERT_TRUE(engine.Initialize(-1, 30));
  EXPECT_TRUE(engine.IsInitialized());
  EXPECT_EQ(engine.GetPollInterval(), 30);
  EXPECT_FALSE(engine.GetVendor().empty());
  EXPECT_FLOAT_EQ(engine.GetSpeedOfSound(), 343.3f);
  EXPECT_EQ(engine.GetSourceCount(), 1u);  // the probe source
  EXPECT_FALSE(engine.Initialize(-1, 50));
  EXPECT_EQ(engine.GetPollInterval(), 30);
  engine.Shutdown();
  EXPECT_FALSE(engine.IsInitialized());
  EXPECT_TRUE(engine.GetVendor().empty());
  EXPECT_EQ(engine.GetSpeedOfSound(), 0.0f);
  engine.Shutdown();  // nothing the second time
}

TEST(SoundEngine, SettersStoreWhatTheyAreGiven) {
  SoundEngine engine;
  ASSERT_TRUE(engine.Initialize(-1, 30));
  EXPECT_EQ(engine.GetDistanceModel(), 2);
  EXPECT_TRUE(engine.SetDistanceModel(9));  // stored without OpenAL
  EXPECT_EQ(engine.GetDistanceModel(), 9);
  EXPECT_TRUE(engine.SetDistanceModel(4));
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
  EXPECT_TRUE(engine.SetMasterVolume(3.5f));  // no clamping here
  EXPECT_FLOAT_EQ(engine.GetMasterVolume(), 3.5f);
  EXPECT_FALSE(engine.SetMasterVolume(-1.0f));  // OpenAL refuses; the old value stays
  EXPECT_FLOAT_EQ(engine.GetMasterVolume(), 3.5f);
  EXPECT_TRUE(engine.SetListenerPosition(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(engine.GetListenerPosition(), Math::Vector3D(1.0f, 2.0f, 3.0f));
}

TEST(SoundEngine, LoadSoundSplitsAtTheIntroAndCaches) {
  // 1000 bytes of 16-bit stereo: 250 frames of block align 4.
  Fmt f;
  f.channels = 2;
  const std::string path = TempPath("split.wav");
  WriteFile(path, Riff({Chunk("fmt ", FmtPayload(f)), Chunk("data", Bytes(1000, 0x11))}));
  SoundEngine engine;
  ASSERT_TRUE(engine.Initialize(-1, 30));
  auto bufferSize = [](WaveStream* s, int i) {
    ALint size = -1;
    alGetBufferi(s->GetBuffers()[i], AL_SIZE, &size);
    return size;
  };
  WaveStream* quarter = engine.LoadSound(path, 0.25f);
  ASSERT_NE(quarter, nullptr);
  EXPECT_EQ(bufferSize(quarter, 0), 248);
  EXPECT_EQ(bufferSize(quarter, 1), 752);
  WaveStream* whole = engine.LoadSound(path, 0.0f);
  ASSERT_NE(whole, nullptr);
  EXPECT_NE(whole, quarter);
  EXPECT_EQ(engine.FindCachedSound(path, 0.0f), whole);
  EXPECT_EQ(engine.FindCachedSound(path, 0.25f), quarter);
  EXPECT_EQ(engine.FindCachedSound(path, 0.5f), nullptr);
  WaveStream* over = engine.LoadSound(path, 2.0f);
  ASSERT_NE(over, nullptr);
  EXPECT_FLOAT_EQ(over->GetIntroFraction(), 1.0f);
  EXPECT_EQ(bufferSize(over, 0), 1000);
  EXPECT_EQ(bufferSize(over, 1), 0);
  EXPECT_EQ(engine.FindCachedSound(path, 2.0f), nullptr);
  EXPECT_EQ(engine.FindCachedSound(path, 1.0f), over);
  EXPECT_EQ(engine.GetSoundCount(), 3u);
  EXPECT_EQ(engine.LoadSound(TempPath("absent.wav"), 0.0f), nullptr);
  EXPECT_EQ(engine.LoadStream(TempPath("absent.wav"), SoundEngine::kStreamThreshold), nullptr);
}

TEST(SoundEngine, SourceOperationsAndReleaseAll) {
  const std::string path = WriteToneWav("ops.wav", {{440.0, 0.5}}, 22050, 1);
  SoundEngine engine;
  ASSERT_TRUE(engine.Initialize(-1, 30));
  WaveStream* sound = engine.LoadSound(path, 0.0f);
  SoundSource* source = engine.CreateSource(sound, false, false);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetSound(), sound);
  EXPECT_FALSE(source->IsRelative());
  EXPECT_EQ(engine.CreateSource(nullptr, true, false), nullptr);

  // Paused counts as not playing but still started; Play resumes.
  ASSERT_TRUE(engine.Play(source));
  ASSERT_TRUE(engine.Pause(source));
  EXPECT_FALSE(engine.IsPlaying(source));
  Sleep(80);
  EXPECT_TRUE(engine.IsStarted(source));  // the thread leaves a paused source alone
  EXPECT_TRUE(engine.Play(source));
  EXPECT_TRUE(engine.IsPlaying(source));
  EXPECT_TRUE(engine.Rewind(source));
  EXPECT_TRUE(engine.IsPlaying(source));
  EXPECT_TRUE(engine.Stop(source));
  EXPECT_FALSE(engine.IsStarted(source));

  SoundSource stranger;
  EXPECT_FALSE(engine.DeleteSource(&stranger));
  EXPECT_FALSE(engine.DeleteSource(nullptr));
  EXPECT_FALSE(engine.Play(nullptr));
  EXPECT_FALSE(engine.Stop(nullptr));
  EXPECT_EQ(engine.GetSourceCount(), 2u);
  EXPECT_TRUE(engine.DeleteSource(source));
  EXPECT_EQ(engine.GetSourceCount(), 1u);

  // A looping stream still playing when everything goes.
  const std::string big = WriteToneWav("big.wav", {{500.0, 1.6}}, 44100, 2, 2000.0);
  WaveStream* stream = engine.LoadStream(big, SoundEngine::kStreamThreshold);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(engine.Play(engine.CreateSource(stream, true, true)));
  engine.CreateSource(sound, true, false);
  Sleep(100);
  engine.ReleaseAll();
  EXPECT_EQ(engine.GetSourceCount(), 0u);  // the probe source too
  EXPECT_EQ(engine.GetSoundCount(), 0u);
  EXPECT_EQ(engine.GetCacheCount(), 0u);
  EXPECT_TRUE(engine.IsInitialized());
}

TEST(SoundEngine, ShutdownStopsAPlayingStream) {
  const std::string big = WriteToneWav("busy.wav", {{500.0, 1.6}}, 44100, 2, 2000.0);
  auto engine = std::make_unique<SoundEngine>();
  ASSERT_TRUE(engine->Initialize(-1, 30));
  SoundSource* source = engine->CreateSource(engine->LoadStream(big, SoundEngine::kStreamThreshold), true, true);
  ASSERT_TRUE(engine->Play(source));
  Sleep(100);
  EXPECT_GT(engine->GetStreamingStats().passes, 0u);
  engine.reset();  // must return: the thread is stopped and waited for
}

TEST(SoundDevice, DeviceNameChoice) {
  const std::vector<Core::String> names = {"first", "second", "third"};
  struct Case {
    int32_t requested;
    const char* expected;
  };
  for (const Case& c : {Case{-1, "second"}, Case{0, "first"}, Case{2, "third"}, Case{3, "second"}}) {
    EXPECT_STREQ(SelectDeviceName(names, 1, c.requested), c.expected) << c.requested;
  }
  // An empty list is never indexed: the platform's default by a null name.
  EXPECT_EQ(SelectDeviceName({}, 0, -1), nullptr);
  EXPECT_EQ(SelectDeviceName({}, 0, 0), nullptr);
}

int CountThreads() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// Runs in a child process: OpenAL Soft starts there with a backend list that
// opens nothing, as on a machine without a sound card.
int NoDeviceScenario() {
  NoDeviceChild check;
  const std::string path = WriteToneWav("silent.wav", {{1000.0, 0.1}}, 44100, 1);
  // A runtime may start a helper thread of its own on the first thread
  // created in this fresh process (ThreadSanitizer does): one thread made and
  // joined first lets the count below see only the engine's.
  std::thread([] {}).join();
  const int threadsBefore = CountThreads();
  {
    SoundEngine engine;
    const auto start = Clock::now();
    check(!engine.Initialize(-1, 30), "Initialize fails");
    check(!engine.IsInitialized(), "not initialised");
    check(WaitFor([&] { return CountThreads() == threadsBefore; }, 2000), "streaming thread stopped");
    check(!engine.SetListenerPosition(1.0f, 2.0f, 3.0f), "listener refused");
    check(!engine.SetMasterVolume(0.5f), "volume refused");
    check(engine.GetMasterVolume() == 1.0f, "volume unchanged");
    check(!engine.SetDistanceModel(3), "distance model refused");
    check(engine.LoadSound(path, 0.0f) == nullptr, "no sound loaded");
    check(engine.LoadSound(path, 0.5f) == nullptr, "no split sound loaded");
    check(engine.LoadStream(path, 0) == nullptr, "no stream loaded");
    check(engine.CreateStream(path, 0.5f, 2) == nullptr, "no stream created");
    check(engine.GetSoundCount() == 0, "nothing kept");
    WaveStream file;
    check(file.LoadAll(path) == kSoundOk, "files still parse");
    SoundSource stranger;
    check(engine.CreateSource(&file, true, false) == nullptr, "no source");
    check(!engine.Play(&stranger) && !engine.Stop(&stranger) && !engine.Rewind(&stranger), "source calls refused");
    check(!engine.IsPlaying(&stranger) && !engine.IsStarted(&stranger), "nothing plays");
    check(!engine.DeleteSource(&stranger), "nothing to delete");
    check(engine.GetStreamingStats().passes == 0, "no stats");
    engine.ReleaseAll();
    engine.Shutdown();
    check(!engine.Initialize(-1, 30), "a second try fails the same way");
    check(std::chrono::duration<double>(Clock::now() - start).count() < 5.0, "no hang");
  }
  // A thread of the failed device open may still be on its way out.
  check(WaitFor([&] { return CountThreads() == threadsBefore; }, 2000), "no thread left");
  std::error_code ec;
  fs::remove_all(CaptureDir(), ec);  // the child's own folder: it never reaches TearDown
  return check.Failures();
}

TEST(SoundDevice, WithoutADeviceEverythingIsSafeAndSilent) {
  EXPECT_EXIT(std::exit(NoDeviceScenario() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Files

struct FileCase {
  const char* name;
  std::string file;  // name on disk (the extension picks the type)
  Bytes bytes;
  int32_t expected;
};

Fmt Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  Fmt f;
  f.channels = channels;
  f.rate = rate;
  f.bits = bits;
  return f;
}

Bytes SimpleWav(const Fmt& f, size_t dataBytes = 400) {
  return Riff({Chunk("fmt ", FmtPayload(f)), Chunk("data", Bytes(dataBytes, 0x20))});
}

Bytes ValidOgg() {
  const std::string path = TempPath("valid-source.ogg");
  WriteOgg(path, 2, 22050, ChannelTones({440.0, 660.0}, 22050, 0.3, 0.2f));
  return ReadBytes(path);
}

TEST(SoundFiles, MalformedFilesAreRefusedCleanly) {
  SoundEngine engine;  // fills the decoder table; no device needed
  const Bytes ogg = ValidOgg();
  ASSERT_GT(ogg.size(), 400u);
  Fmt zeroRate = Pcm(1, 0, 16);
  zeroRate.byteRate = 88200;
  Fmt zeroByteRate = Pcm(1, 44100, 16);
  zeroByteRate.byteRate = 0;
  Fmt zeroAlign = Pcm(1, 44100, 16);
  zeroAlign.blockAlign = 0;
  zeroAlign.byteRate = 88200;
  Fmt bits24 = Pcm(2, 44100, 24);
  Fmt bits12 = Pcm(1, 44100, 12);
  bits12.blockAlign = 2;
  Fmt bits0 = Pcm(1, 44100, 0);
  bits0.blockAlign = 2;
  bits0.byteRate = 88200;
  Fmt shortRecord = Pcm(1, 44100, 16);
  shortRecord.size = 14;  // stops before the bits field
  Fmt huge = Pcm(1, 44100, 16);
  huge.size = 48;  // above 44 bytes: skipped, so no format
  Fmt floatTag = Pcm(1, 44100, 32);
  floatTag.tag = 3;
  Fmt badMask = Pcm(2, 44100, 16);
  badMask.tag = 0xFFFE;
  badMask.size = 40;
  badMask.mask = 0x600;
  const Bytes riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Bytes truncatedFmt = Riff({Chunk("fmt ", FmtPayload(Pcm(1, 44100, 16)))});
  truncatedFmt.resize(12 + 8 + 10);  // the header claims 16 bytes, 10 follow
  Bytes notRiff = SimpleWav(Pcm(1, 44100, 16));
  notRiff[3] = 'X';

  const std::vector<FileCase> cases = {
      {"empty file", "empty.wav", {}, kSoundBadFile},
      {"header cut short", "short.wav", Bytes(riffOnly.begin(), riffOnly.begin() + 8), kSoundBadFile},
      {"RIFF header without chunks", "bare.wav", riffOnly, kSoundBadFile},
      {"not RIFF", "rifx.wav", notRiff, kSoundBadFile},
      {"no data chunk", "nodata.wav", Riff({Chunk("fmt ", FmtPayload(Pcm(1, 44100, 16)))}), kSoundBadFile},
      {"no fmt chunk", "nofmt.wav", Riff({Chunk("data", Bytes(100, 1))}), kSoundBadFile},
      {"fmt chunk cut short", "cutfmt.wav", truncatedFmt, kSoundBadFile},
      {"fmt chunk of 48 bytes", "fmt48.wav", SimpleWav(huge), kSoundBadFile},
      {"fmt chunk claims 4 GiB", "fmt4g.wav",
       Riff({Chunk("fmt ", FmtPayload(Pcm(1, 44100, 16)), 0xFFFFFFF0), Chunk("data", Bytes(10, 0))}), kSoundBadFile},
      {"float samples", "float.wav", SimpleWav(floatTag), kSoundBadFile},
      {"three channels", "three.wav", SimpleWav(Pcm(3, 44100, 16)), kSoundBadFile},
      {"8-bit quad", "quad8.wav", SimpleWav(Pcm(4, 44100, 8)), kSoundBadFile},
      {"extensible with an unknown mask", "mask.wav", SimpleWav(badMask), kSoundBadFile},
      {"zero sample rate", "rate0.wav", SimpleWav(zeroRate), kSoundBadFormatValues},
      {"zero byte rate", "byterate0.wav", SimpleWav(zeroByteRate), kSoundBadFormatValues},
      {"zero block align", "align0.wav", SimpleWav(zeroAlign), kSoundBadFormatValues},
      {"24-bit samples", "bits24.wav", SimpleWav(bits24), kSoundBadFormatValues},
      {"12-bit samples", "bits12.wav", SimpleWav(bits12), kSoundBadFormatValues},
      {"0-bit samples", "bits0.wav", SimpleWav(bits0), kSoundBadFormatValues},
      {"fmt record without bits", "fmt14.wav", SimpleWav(shortRecord), kSoundBadFormatValues},
      {"empty Ogg", "empty.ogg", {}, kSoundBadFile},
      {"garbage named Ogg", "garbage.ogg", Bytes(4000, 0x5A), kSoundBadFile},
      {"Ogg cut in its headers", "cut.ogg", Bytes(ogg.begin(), ogg.begin() + 200), kSoundBadFile},
      {"WAV named Ogg", "wave.ogg", SimpleWav(Pcm(1, 44100, 16)), kSoundBadFile},
      {"Ogg named WAV", "vorbis.wav", ogg, kSoundBadFile},
      {"three-channel Ogg", "three.ogg", Bytes(), kSoundBadFile},
  };
  for (const FileCase& c : cases) {
    const std::string path = TempPath(c.file);
    if (c.file == "three.ogg") {
      ASSERT_TRUE(WriteOgg(path, 3, 22050, ChannelTones({300.0, 400.0, 500.0}, 22050, 0.2, 0.2f)));
    } else {
      WriteFile(path, c.bytes);
    }
    WaveStream stream;
    EXPECT_EQ(stream.Open(path), c.expected) << c.name;
    EXPECT_FALSE(stream.IsOpen()) << c.name;
    EXPECT_TRUE(stream.GetFileName().empty()) << c.name;
    WaveStream whole;
    EXPECT_EQ(whole.LoadAll(path), c.expected) << c.name;
    EXPECT_EQ(engine.LoadSound(path, 0.0f), nullptr) << c.name;
    EXPECT_EQ(engine.LoadStream(path, 0), nullptr) << c.name;
  }
}

TEST(SoundFiles, ASoundThatCannotBeLoadedIsNamedOnceWithItsReason) {
  SoundEngine engine;
  const std::string garbage = TempPath("said-garbage.wav");
  WriteFile(garbage, Bytes(100, 0x33));
  struct Case {
    std::string path;
    const char* reason;
  };
  for (const Case& c : {Case{TempPath("said-missing.wav"), "cannot be opened (No such file or directory)"},
                        Case{garbage, "not a usable sound file"}}) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.LoadSound(c.path, 0.0f), nullptr);
    EXPECT_EQ(engine.LoadStream(c.path, 0), nullptr);
    EXPECT_EQ(engine.CreateStream(c.path, 0.5f, 2), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string quoted = "\"" + c.path + "\"";
    size_t count = 0;
    for (size_t at = said.find(quoted); at != std::string::npos; at = said.find(quoted, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
  }
}

TEST(SoundFiles, TypeComesFromTheLastThreeCharacters) {
  SoundEngine engine;
  const Bytes wav = SimpleWav(Pcm(1, 44100, 16));
  struct Case {
    std::string name;
    int32_t expected;
  };
  for (const Case& c : {Case{"plain.wav", kSoundOk}, Case{"UPPER.WAV", kSoundOk}, Case{"MiXeD.WaV", kSoundOk},
                        Case{"nodotwav", kSoundOk}, Case{"song.mp3", kSoundBadFile}, Case{"wav.txt", kSoundBadFile}}) {
    const std::string path = TempPath(c.name);
    WriteFile(path, wav);
    WaveStream stream;
    EXPECT_EQ(stream.Open(path), c.expected) << c.name;
  }
  WaveStream stream;
  EXPECT_EQ(stream.Open("ab"), kSoundCannotOpen);
  EXPECT_EQ(stream.Open(TempPath("missing.wav")), kSoundCannotOpen);
  EXPECT_EQ(stream.Open(TempPath("missing.ogg")), kSoundCannotOpen);
}

TEST(SoundFiles, FormatChunkSizesAndChoices) {
  struct Case {
    const char* name;
    Fmt fmt;
    const char* alName;
  };
  auto ext = [](uint16_t channels, uint32_t mask, uint16_t bits) {
    Fmt f = Pcm(channels, 44100, bits);
    f.tag = 0xFFFE;
    f.size = 40;
    f.mask = mask;
    return f;
  };
  auto sized = [](Fmt f, uint32_t size) {
    f.size = size;
    return f;
  };
  const std::vector<Case> cases = {
      {"mono 8", Pcm(1, 8000, 8), "AL_FORMAT_MONO8"},
      {"stereo 16", Pcm(2, 44100, 16), "AL_FORMAT_STEREO16"},
      {"quad 16", Pcm(4, 44100, 16), "AL_FORMAT_QUAD16"},
      {"18-byte fmt", sized(Pcm(1, 44100, 16), 18), "AL_FORMAT_MONO16"},
      // 41 to 44 bytes: the record takes 40, the rest is skipped and the
      // data chunk after it is still found.
      {"41-byte fmt", sized(ext(2, 3, 16), 41), "AL_FORMAT_STEREO16"},
      {"42-byte fmt", sized(ext(2, 3, 16), 42), "AL_FORMAT_STEREO16"},
      {"44-byte fmt", sized(ext(1, 4, 8), 44), "AL_FORMAT_MONO8"},
      {"extensible rear", ext(2, 0x30, 16), "AL_FORMAT_REAR16"},
      {"extensible 5.1", ext(6, 0x3F, 16), "AL_FORMAT_51CHN16"},
      {"extensible 6.1", ext(7, 0x13F, 16), "AL_FORMAT_61CHN16"},
      {"extensible 7.1", ext(8, 0x63F, 16), "AL_FORMAT_71CHN16"},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("format.wav");
    const size_t frame = c.fmt.channels * (c.fmt.bits / 8u);
    WriteFile(path, SimpleWav(c.fmt, frame * 50));
    WaveStream stream;
    ASSERT_EQ(stream.Open(path), kSoundOk) << c.name;
    EXPECT_EQ(stream.GetALFormat(), alGetEnumValue(c.alName)) << c.name;
    EXPECT_EQ(stream.GetDataSize(), frame * 50) << c.name;
    EXPECT_EQ(stream.GetKind(), c.fmt.tag == 0xFFFE ? 2 : 1) << c.name;
    EXPECT_EQ(stream.GetFileName(), Core::String(path)) << c.name;
  }
}

TEST(SoundFiles, DataIsReadOnlyFromTheDataChunk) {
  // An odd-sized chunk before the data (with its pad byte), a chunk after
  // it, and a data chunk claiming more than the file holds.
  Fmt f = Pcm(2, 44100, 16);
  const Bytes samples = Samples16(Tone({{1000.0, 0.05}}, 44100, 2, 1000.0));  // 8820 bytes
  const std::string path = TempPath("chunks.wav");
  Bytes file = Riff({Chunk("fmt ", FmtPayload(f)), Chunk("junk", Bytes(7, 0x77)), Chunk("data", samples),
                     Chunk("LIST", Bytes(30, 0x66))});
  WriteFile(path, file);
  {
    WaveStream stream;
    ASSERT_EQ(stream.LoadAll(path), kSoundOk);
    EXPECT_EQ(stream.GetDataSize(), samples.size());
    EXPECT_EQ(0, std::memcmp(stream.GetData(), samples.data(), samples.size()));
    EXPECT_NEAR(stream.GetDuration(), 0.05, 1e-9);
    EXPECT_FALSE(stream.IsOpen());
  }
  {
    // Chunked reading stops at the end of the data, rewinds to its start.
    WaveStream stream;
    ASSERT_EQ(stream.Open(path), kSoundOk);
    ASSERT_TRUE(stream.AllocateChunk(1.0f / 64));
    EXPECT_EQ(stream.GetChunkSize(), 2756u);  // whole frames
    uint32_t total = 0, bytes = 0;
    do {
      ASSERT_EQ(stream.ReadChunk(&bytes), kSoundOk);
      total += bytes;
    } while (bytes > 0);
    EXPECT_EQ(total, samples.size());
    ASSERT_EQ(stream.Rewind(), kSoundOk);
    ASSERT_EQ(stream.ReadChunk(&bytes), kSoundOk);
    EXPECT_EQ(0, std::memcmp(stream.GetData(), samples.data(), bytes));
  }
  {
    // The size field claims 1 MiB and the file ends after 1001 bytes: the
    // data is cut to the whole frames present.
    const Bytes lying = Riff({Chunk("fmt ", FmtPayload(f)), Chunk("data", Bytes(samples.begin(), samples.begin() + 1001), 1 << 20)});
    WriteFile(path, Bytes(lying.begin(), lying.end() - 1));  // drop the pad byte
    WaveStream stream;
    ASSERT_EQ(stream.LoadAll(path), kSoundOk);
    EXPECT_EQ(stream.GetDataSize(), 1000u);
    EXPECT_NEAR(stream.GetDuration(), 1000.0 / 176400.0, 1e-9);
  }
  WaveStream closed;
  uint32_t bytes = 7;
  EXPECT_EQ(closed.ReadChunk(&bytes), kSoundNotOpen);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(closed.Rewind(), kSoundNotOpen);
  EXPECT_EQ(closed.ChooseFormat(), kSoundNotOpen);
}

// An Ogg file whose identification header claims another sample rate: the
// rate field of the first page's packet is rewritten and the page's
// checksum made again (CRC-32, polynomial 0x04C11DB7, over the page with
// the checksum field zeroed), so that the decoder takes the page.
Bytes WithOggRate(Bytes ogg, uint32_t rate) {
  const size_t segments = ogg.at(26);
  const size_t packet = 27 + segments;  // the identification header
  const size_t pageEnd = packet + 30;   // a single 30-byte packet
  for (int i = 0; i < 4; ++i) ogg.at(packet + 12 + i) = static_cast<uint8_t>(rate >> (8 * i));
  for (int i = 0; i < 4; ++i) ogg.at(22 + i) = 0;
  uint32_t crc = 0;
  for (size_t at = 0; at < pageEnd; ++at) {
    crc ^= static_cast<uint32_t>(ogg[at]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) ogg.at(22 + i) = static_cast<uint8_t>(crc >> (8 * i));
  return ogg;
}

TEST(SoundFiles, OggHeadersClaimingImpossibleRatesAreRefused) {
  SoundEngine engine;
  const Bytes ogg = ValidOgg();  // 0.3 s of stereo at 22050 Hz
  ASSERT_EQ(ogg.at(26), 1) << "the identification header has a page of its own";
  struct Case {
    const char* name;
    uint32_t rate;
    int32_t expected;
  };
  // 2^31 Hz made the byte rate wrap to 0 (a whole load then never ended);
  // 10^9 Hz asked for a 4 GB block to hold 0.3 s.
  for (const Case& c : {Case{"2^31 Hz", 0x80000000u, kSoundBadFormatValues},
                        Case{"10^9 Hz", 1000000000u, kSoundBadFormatValues},
                        Case{"just above the highest rate", WaveStream::kMaxOggSampleRate + 1, kSoundBadFormatValues},
                        Case{"the highest rate", WaveStream::kMaxOggSampleRate, kSoundOk},
                        Case{"8 kHz", 8000, kSoundOk}}) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("rate.ogg");
    WriteFile(path, WithOggRate(ogg, c.rate));
    WaveStream stream;
    ASSERT_EQ(stream.Open(path), c.expected);
    EXPECT_EQ(stream.IsOpen(), c.expected == kSoundOk);
    WaveStream whole;
    ASSERT_EQ(whole.LoadAll(path), c.expected);
    EXPECT_FALSE(whole.IsOpen());
    if (c.expected == kSoundOk) {
      // What the stream decodes, whatever rate it claims.
      EXPECT_EQ(whole.GetFormat().sampleRate, c.rate);
      EXPECT_EQ(whole.GetDataSize(), 6615u * 4);
      EXPECT_EQ(stream.GetFormat().byteRate, c.rate * 4);
    } else {
      EXPECT_EQ(engine.LoadSound(path, 0.0f), nullptr);
      EXPECT_EQ(engine.LoadStream(path, 0), nullptr);
    }
  }
}

// Sanitizer runtimes reserve address space of their own: a limit on it
// tells nothing about the program there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZV_SANITIZED_ALLOCATOR 1
#endif
#endif

#ifndef ZV_SANITIZED_ALLOCATOR
// In a child process held to 96 MB more address space than it has: a WAV
// file whose 256 MB of samples cannot be held fails to load with its code,
// and no loader lets the allocation failure out.
int OutOfMemoryScenario() {
  const std::string path = TempPath("huge.wav");
  const uint32_t dataBytes = 256u << 20;
  Bytes header = Riff({Chunk("fmt ", FmtPayload(Pcm(2, 44100, 16))), Chunk("data", Bytes(), dataBytes)});
  WriteFile(path, header);
  if (truncate(path.c_str(), static_cast<off_t>(header.size()) + dataBytes) != 0) return 2;  // sparse
  SoundEngine engine;
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages <= 0) return 3;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (96u << 20);
  const rlimit held{limit, limit};
  if (setrlimit(RLIMIT_AS, &held) != 0) return 4;
  int failures = 0;
  WaveStream whole;
  if (whole.LoadAll(path) != kSoundNoMemory || whole.IsOpen() || whole.GetData()) ++failures;
  WaveStream stream;
  if (stream.Open(path) != kSoundOk || stream.AllocateChunk(1000.0f) || stream.GetChunkSize() != 0) ++failures;
  if (engine.LoadSound(path, 0.0f) || engine.LoadStream(path, 1u << 30) || engine.CreateStream(path, 1000.0f, 2))
    ++failures;
  if (engine.GetSoundCount() != 0) ++failures;
  std::remove(path.c_str());
  return failures;
}
#endif

TEST(SoundFilesDeathTest, RunningOutOfMemoryFailsTheLoadWithItsCode) {
#ifdef ZV_SANITIZED_ALLOCATOR
  GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
#else
  EXPECT_EXIT(std::exit(OutOfMemoryScenario()), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(SoundFiles, OggNeedsTheDecoderTable) {
  const std::string path = TempPath("needs.ogg");
  ASSERT_TRUE(WriteOgg(path, 1, 22050, ChannelTones({440.0}, 22050, 0.5, 0.3f)));
  {
    WaveStream stream;
    EXPECT_EQ(stream.Open(path), kSoundNoDecoder);  // no engine: table empty
  }
  SoundEngine engine;
  WaveStream stream;
  ASSERT_EQ(stream.LoadAll(path), kSoundOk);
  EXPECT_EQ(stream.GetType(), kWaveFileOgg);
  EXPECT_EQ(stream.GetFormat().channels, 1);
  EXPECT_EQ(stream.GetFormat().blockAlign, 2);
  EXPECT_EQ(stream.GetDataSize(), 11025u * 2);
  EXPECT_NEAR(stream.GetDuration(), 0.5, 1e-6);
  EXPECT_EQ(stream.GetALFormat(), alGetEnumValue("AL_FORMAT_MONO16"));
}

}  // namespace
