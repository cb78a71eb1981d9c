// Sound objects and the jukebox in a running game, heard through OpenAL
// Soft's wave-file backend and analysed sample by sample: the distance
// model for placed sounds, volume and pitch, a jukebox cross-fade, replays,
// shuffle rounds, and the silence after a level switch. Then the same game
// without a sound device, in a child process. The game needs an OpenGL
// context (SDL's offscreen driver), hence the GL in the name.
//
// OpenAL Soft reads its configuration once per process, so every test here
// runs on the wave backend (set up before the first OpenAL call). The
// backend runs in real time: the clips are short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "core/Core_Initializer.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_LevelFactory.h"
#include "framework/Tandrel_Sound.h"
#include "gui/Gui_HUD.h"
#include "platform/PAL_MessagePump.h"
#include "tests/WaveCaptureEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace SoundCapture;
using Clock = std::chrono::steady_clock;
using Tandrel::Game;
using Tandrel::JukeBox;
using Tandrel::Layer;
using Tandrel::Level;
using Tandrel::Sound;

// ---------------------------------------------------------------------------
// Process set-up: the wave backend writes into a folder of this process.
// Short mixing periods keep changes close to the frame that made them.

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WaveCaptureEnvironment("zv_soundobj_", "period_size = 256\n"));

// ---------------------------------------------------------------------------
// Fixture sounds: sines built segment by segment with a continuous phase.

// 16-bit PCM, every channel the same. 96 kHz stereo passes the stream
// threshold from 0.7 s on.
Core::String WriteTone(const std::string& name, const std::vector<Segment>& segments, int rate = 44100,
                       int channels = 1, double amplitude = 8000.0) {
  const std::string path = CaptureDir() + "/" + name;
  EXPECT_TRUE(WriteBytes(path, Pcm16Wav(rate, channels, Tone(segments, rate, channels, amplitude)))) << path;
  return Core::String(path);
}

// ---------------------------------------------------------------------------
// What the wave backend wrote (interleaved 16-bit stereo frames), read after
// the game (and so the device) is gone.

// The middle of a region, without its first and last `ms`: a source is
// placed in the frame after it starts.
Region Inner(const Capture& cap, const Region& r, double ms = 30.0) {
  const size_t cut = cap.FramesOf(ms);
  return r.end - r.begin > 2 * cut ? Region{r.begin + cut, r.end - cut} : r;
}

// The order in which marker tones were heard: every stretch of at least
// two 10 ms windows in which marker k is the loudest of `markers` and
// above `floor` counts as one start of track k.
std::vector<int> MarkerOrder(const Capture& cap, const std::vector<double>& markers, double floor = 300.0) {
  const size_t window = cap.FramesOf(10.0);
  std::vector<int> order;
  int last = -1, run = 0;
  for (size_t at = 0; at + window <= cap.Frames(); at += window) {
    int best = -1;
    double bestMagnitude = floor;
    for (size_t k = 0; k < markers.size(); ++k) {
      const double m = Magnitude(cap, {at, at + window}, 0, markers[k]);
      if (m > bestMagnitude) {
        best = static_cast<int>(k);
        bestMagnitude = m;
      }
    }
    run = best == last ? run + 1 : 1;
    last = best;
    if (best >= 0 && run == 2) order.push_back(best);
  }
  return order;
}

// ---------------------------------------------------------------------------
// A game of two levels: one layer at depth 0 with a listening camera at
// the origin each, filled by the test.

const Engine::ApplicationSettings kSettings{800, 600, 85, 0, false, true};

// The driver builds its shaders on the first draw, which takes a second in
// the race-detector build. One overlay frame before the level is built (the
// first update sets the cursor, the second draws it) pays for that before
// anything sounds, so that no frame of a test stalls the game's clock.
void DrawFirstOverlay() {
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) {
    hud->Update(0.0f);
    hud->Update(0.0f);
    hud->Render();
  }
}

class SoundFactory : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 2; }
  Level* CreateLevel(uint32_t index) override {
    auto* level = new ("SoundObjectsGL_test", __LINE__) Level();
    level->SetName(index == 0 ? "one" : "two");
    auto* layer = new ("SoundObjectsGL_test", __LINE__) Layer(0.0f);
    level->AddLayer(layer);
    camera = new ("SoundObjectsGL_test", __LINE__) Tandrel::Camera(45.0f);
    layer->AddGameObject(camera.Get());
    if (build) build(*level, index);
    return level;
  }
  void ResetLevelData() override {}
  bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }

  std::function<void(Level&, uint32_t)> build;
  Core::SmartPointer<Tandrel::Camera> camera;
};

class SoundGameTest : public ::testing::Test {
 protected:
  void TearDown() override { EndGame(); }

  void StartGame() {
    game_ = new ("SoundObjectsGL_test", __LINE__) Game(factory_.Get(), kSettings, 0);
    while (!PAL::PumpMessages()) {
    }
    DrawFirstOverlay();
    game_->Update();  // builds the first level
    start_ = Clock::now();
  }
  // Frees the game and with it the device, so that the capture is whole.
  void EndGame() {
    if (!game_) return;
    game_->Shutdown();
    game_.Reset();
    factory_->camera.Reset();
  }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  // Runs frames for `seconds`; `each` sees the seconds since the level was built.
  void Run(double seconds, const std::function<void(double)>& each = nullptr) {
    const double end = Seconds() + seconds;
    while (Seconds() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      game_->Update();
      if (each) each(Seconds());
    }
  }
  // Adds a sound to layer `index` of the level.
  static Sound* AddSound(Level& level, int32_t layer, const Core::String& path, int32_t mode, float x, float y,
                         float intensity = 10.0f, bool looping = false) {
    auto* sound = new ("SoundObjectsGL_test", __LINE__) Sound(path, mode, intensity, looping, 0.0f, false);
    sound->SetPosition(Math::Point2D(x, y));
    level.GetLayer(layer)->AddGameObject(sound);
    return sound;
  }
  static Layer* AddLayer(Level& level, float depth) {
    auto* layer = new ("SoundObjectsGL_test", __LINE__) Layer(depth);
    level.AddLayer(layer);
    return layer;
  }

  Core::SmartPointer<SoundFactory> factory_ = new ("SoundObjectsGL_test", __LINE__) SoundFactory();
  Core::SmartPointer<Game> game_;
  Clock::time_point start_;
};

// ---------------------------------------------------------------------------
// Sound objects

TEST_F(SoundGameTest, PlacedSoundsFollowTheDistanceModelAndListenerRelativeOnesDoNot) {
  // Intensity 10 is the reference distance; the model is inverse distance
  // clamped: gain 10 / d from d = 10 on.
  const Core::String tone = WriteTone("tone.wav", {{1000.0, 0.15}});
  std::vector<Core::SmartPointer<Sound>> sounds;
  factory_->build = [&](Level& level, uint32_t) {
    AddLayer(level, -10.0f);  // 1: one reference distance in front of the listener
    AddLayer(level, -20.0f);  // 2
    sounds = {
        AddSound(level, 0, tone, Sound::kInListenerPlane, 10.0f, 0.0f),  // right, d = 10
        AddSound(level, 0, tone, Sound::kInListenerPlane, 20.0f, 0.0f),  // right, d = 20
        AddSound(level, 0, tone, Sound::kInListenerPlane, 40.0f, 0.0f),  // right, d = 40
        AddSound(level, 2, tone, Sound::kInListenerPlane, 10.0f, 0.0f),  // its layer's depth is not heard
        AddSound(level, 1, tone, Sound::kInOwnLayer, 0.0f, 0.0f),        // ahead, d = 10
        AddSound(level, 2, tone, Sound::kInOwnLayer, 0.0f, 0.0f),        // ahead, d = 20
        AddSound(level, 0, tone, Sound::kAtListener, 40.0f, 0.0f),       // position ignored
    };
  };
  StartGame();
  // One cached sound, a source of its own for each.
  EXPECT_EQ(game_->GetSoundEngine()->GetCacheCount(), 1u);
  Run(0.05);
  for (auto& sound : sounds) {
    EXPECT_TRUE(sound->Play(false));
    Run(0.3);
    EXPECT_FALSE(sound->HasSource());  // let go once it ended
  }
  EndGame();

  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), sounds.size());
  std::vector<std::pair<double, double>> level;  // left, right
  for (const Region& r : regions) {
    const Region in = Inner(cap, r);
    level.emplace_back(Peak(cap, in, 0), Peak(cap, in, 1));
    EXPECT_NEAR(Frequency(cap, in, level.back().first > level.back().second ? 0 : 1), 1000.0, 3.0);
  }
  // Both channels together: the same direction pans alike.
  auto ratio = [&](size_t a, size_t b, double expected, const char* what) {
    EXPECT_NEAR((level[a].first + level[a].second) / (level[b].first + level[b].second), expected, 0.02) << what;
  };
  ASSERT_GT(level[0].second, 1000.0);
  EXPECT_LT(level[0].first, level[0].second) << "placed to the right";
  ratio(1, 0, 0.5, "twice the reference distance");
  ratio(2, 0, 0.25, "four times the reference distance");
  ratio(3, 0, 1.0, "in the listener's plane whatever its layer");
  ratio(5, 4, 0.5, "its own layer twice as deep");
  EXPECT_NEAR(level[4].first / level[4].second, 1.0, 0.01) << "ahead: centred";
  ratio(6, 4, 1.0, "at the listener: as loud as a sound at the reference distance");
  EXPECT_NEAR(level[6].first / level[6].second, 1.0, 0.01) << "at the listener: centred";
}

TEST_F(SoundGameTest, VolumeAndPitchAreAppliedAndOutOfRangeValuesIgnored) {
  const Core::String tone = WriteTone("tone.wav", {{800.0, 0.2}});
  Core::SmartPointer<Sound> sound;
  factory_->build = [&](Level& level, uint32_t) { sound = AddSound(level, 0, tone, Sound::kAtListener, 0.0f, 0.0f); };
  StartGame();
  Run(0.05);
  const std::vector<std::function<void()>> steps = {
      [&] {},
      [&] { sound->SetVolume(0.5f); },
      [&] {
        sound->SetVolume(-1.0f);
        sound->SetPitch(0.0f);
      },
      [&] { sound->SetPitch(2.0f); },
  };
  for (const auto& step : steps) {
    step();
    EXPECT_TRUE(sound->Play(false));
    Run(0.35);
  }
  EndGame();

  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 4u);
  const double full = Peak(cap, Inner(cap, regions[0]), 0);
  ASSERT_GT(full, 1000.0);
  EXPECT_NEAR(Peak(cap, Inner(cap, regions[1]), 0) / full, 0.5, 0.01);
  EXPECT_NEAR(Peak(cap, Inner(cap, regions[2]), 0) / full, 0.5, 0.01);
  EXPECT_NEAR(Peak(cap, Inner(cap, regions[3]), 0) / full, 0.5, 0.01);
  EXPECT_NEAR(Frequency(cap, Inner(cap, regions[2])), 800.0, 3.0);
  EXPECT_NEAR(Frequency(cap, Inner(cap, regions[3])), 1600.0, 5.0);
  EXPECT_NEAR(cap.Ms(static_cast<double>(regions[2].end - regions[2].begin)), 200.0, 1.0);
  EXPECT_NEAR(cap.Ms(static_cast<double>(regions[3].end - regions[3].begin)), 100.0, 1.0);
}

// ---------------------------------------------------------------------------
// The jukebox

TEST_F(SoundGameTest, CrossFadeIsLinearAndTheOldTrackReachesSilenceAtItsEnd) {
  // Two streamed tracks (96 kHz stereo), 1.6 s each; fade time 0.8 s.
  const Core::String a = WriteTone("a.wav", {{500.0, 1.6}}, 96000, 2);
  const Core::String b = WriteTone("b.wav", {{1200.0, 1.6}}, 96000, 2);
  Core::SmartPointer<JukeBox> jb;
  factory_->build = [&](Level& level, uint32_t) {
    jb = new ("SoundObjectsGL_test", __LINE__) JukeBox({a, b});
    level.SetJukeBox(jb.Get());
  };
  StartGame();
  // Started after the build, whose time the game does not count: the
  // jukebox's clock and what is heard start together.
  ASSERT_TRUE(jb->PlayTrack(0));  // fade time 0: a starts at full volume
  jb->SetFadeTime(0.8f);
  ASSERT_EQ(jb->GetTracksCount(), 2);
  EXPECT_EQ(game_->GetSoundEngine()->GetCacheCount(), 0u);  // streamed, not cached
  Run(2.0);
  EXPECT_EQ(jb->GetCurrentTrack(), 1);
  EndGame();

  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_FALSE(regions.empty());
  const size_t start = regions[0].begin;  // a's first sample
  // Levels of each track in 20 ms windows, against the full level.
  auto at = [&](double seconds, double hz) {
    const size_t centre = start + cap.FramesOf(seconds * 1000.0);
    const size_t half = cap.FramesOf(10.0);
    return Magnitude(cap, {centre - half, centre + half}, 0, hz);
  };
  // b is never heard at full volume (its own fade out starts as a ends);
  // both tracks are written at the same amplitude.
  const double fullA = at(0.4, 500.0);
  const double fullB = fullA;
  ASSERT_GT(fullA, 500.0);
  // a falls from 1 at 0.8 s to 0 at 1.6 s, its end; b rises the same way.
  // The jukebox ages a track by the game's clock and the capture runs on
  // the device's: on a loaded machine a stream can start a tenth of a
  // second or two after its clock did, and the fade then shows that much
  // early. So the fade is judged from where the capture shows it begin
  // (a falling through 90 %, 0.08 s into a 0.8 s fade), which must be
  // near 0.8 s.
  double fadeStart = -1.0;
  for (double t = 0.3; t < 1.6 && fadeStart < 0.0; t += 0.005) {
    if (at(t, 500.0) / fullA < 0.9) fadeStart = t - 0.08;
  }
  ASSERT_GE(fadeStart, 0.0) << "a never fades";
  EXPECT_NEAR(fadeStart, 0.8, 0.25);
  for (double into : {-0.1, 0.2, 0.4, 0.6}) {
    const double t = fadeStart + into;
    const double fade = std::min(1.0, std::max(0.0, into / 0.8));
    EXPECT_NEAR(at(t, 500.0) / fullA, 1.0 - fade, 0.08) << "a at " << t << " s";
    EXPECT_NEAR(at(t, 1200.0) / fullB, fade, 0.08) << "b at " << t << " s";
  }
  EXPECT_LT(at(1.58, 500.0) / fullA, 0.08) << "a is all but silent as it ends";
  EXPECT_LT(at(1.66, 500.0) / fullA, 0.01) << "nothing of a after its end";
}

TEST_F(SoundGameTest, RepeatCountTwoPlaysThreeTimesThenAdvances) {
  // Each track opens with a marker tone of its own.
  const Core::String a = WriteTone("a.wav", {{2000.0, 0.06}, {600.0, 0.19}});
  const Core::String b = WriteTone("b.wav", {{3000.0, 0.06}, {600.0, 0.19}});
  Core::SmartPointer<JukeBox> jb;
  factory_->build = [&](Level& level, uint32_t) {
    jb = new ("SoundObjectsGL_test", __LINE__) JukeBox({a, b});
    jb->GetCurrentPlaylist()->SetRepeatCount(0, 2);
    jb->PlayTrack(0);
    level.SetJukeBox(jb.Get());
  };
  StartGame();
  Run(1.4);
  EndGame();
  const std::vector<int> order = MarkerOrder(ReadCapture(CapturePath()), {2000.0, 3000.0});
  ASSERT_GE(order.size(), 4u) << ::testing::PrintToString(order);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(SoundGameTest, ShuffleWithRepeatPlaysEveryTrackOncePerRound) {
  const std::vector<double> markers = {2000.0, 2600.0, 3200.0, 3800.0};
  std::vector<Core::String> tracks;
  for (size_t k = 0; k < markers.size(); ++k) {
    tracks.push_back(WriteTone("t" + std::to_string(k) + ".wav", {{markers[k], 0.06}, {600.0, 0.14}}));
  }
  Core::SmartPointer<JukeBox> jb;
  factory_->build = [&](Level& level, uint32_t) {
    jb = new ("SoundObjectsGL_test", __LINE__) JukeBox(tracks);
    jb->SetRepeat(true);
    jb->SetShuffle(true);
    Core::SeedRandom(3);
    jb->PlayTrack(-1);
    level.SetJukeBox(jb.Get());
  };
  StartGame();
  Run(2.0);
  EndGame();
  const std::vector<int> order = MarkerOrder(ReadCapture(CapturePath()), markers);
  ASSERT_GE(order.size(), 8u);
  bool inOrder = true;
  for (size_t round = 0; round < 2; ++round) {
    const std::vector<int> part(order.begin() + 4 * round, order.begin() + 4 * round + 4);
    EXPECT_EQ(std::set<int>(part.begin(), part.end()).size(), 4u) << "round " << round << ": " << ::testing::PrintToString(order);
    inOrder = inOrder && part == std::vector<int>{0, 1, 2, 3};
  }
  EXPECT_FALSE(inOrder) << "shuffled";
}

// ---------------------------------------------------------------------------
// Level switches

TEST_F(SoundGameTest, ALevelSwitchSilencesEverythingAndStaleHoldersAreSafe) {
  const Core::String loop = WriteTone("loop.wav", {{700.0, 0.1}});
  const Core::String music = WriteTone("music.wav", {{400.0, 2.0}}, 96000, 2);
  Core::SmartPointer<Sound> kept;
  Core::SmartPointer<JukeBox> jb;
  // The sound starts as the level is built, when the clock starts.
  const double played = 0.0;
  double switched = 0.0;
  factory_->build = [&](Level& level, uint32_t index) {
    if (index != 0) return;
    kept = AddSound(level, 0, loop, Sound::kAtListener, 0.0f, 0.0f, 10.0f, true);
    kept->Play(false);
    jb = new ("SoundObjectsGL_test", __LINE__) JukeBox({music});
    jb->PlayTrack(0);
    level.SetJukeBox(jb.Get());
  };
  StartGame();
  Run(0.5);
  EXPECT_TRUE(kept->IsPlaying());
  EXPECT_TRUE(jb->IsPlaying());
  game_->GoToLevel(1u);
  switched = Seconds();
  game_->Update();
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), "two");
  EXPECT_EQ(game_->GetSoundEngine()->GetSourceCount(), 0u);

  // What the old level's objects held went with the switch: they answer
  // as if empty, and nothing they do reaches freed memory.
  EXPECT_FALSE(kept->HasSource());
  EXPECT_FALSE(kept->IsPlaying());
  EXPECT_FALSE(kept->GetClip().IsLoaded());
  EXPECT_FALSE(kept->Play(true));
  kept->SetVolume(0.3f);
  kept->FrameUpdate(0.01f);
  EXPECT_FALSE(jb->IsPlaying());
  EXPECT_FALSE(jb->PlayTrack(0));
  jb->Update(0.01f);
  jb->StopMusic();
  Core::MemoryFile saved;
  saved.WriteObject(jb.Get());
  saved.WriteObject(kept.Get());
  EXPECT_FALSE(saved.IsFailed());
  Run(0.4);
  EndGame();

  const Capture cap = ReadCapture(CapturePath());
  const std::vector<Region> regions = Regions(cap);
  ASSERT_EQ(regions.size(), 1u);
  // Loud from the first frame to the switch, silent after it.
  const double heard = cap.Ms(static_cast<double>(regions[0].end - regions[0].begin)) / 1000.0;
  EXPECT_NEAR(heard, switched - played, 0.1);
  EXPECT_GE(cap.Ms(static_cast<double>(cap.Frames() - regions[0].end)), 350.0);
}

// ---------------------------------------------------------------------------
// No sound device

// Runs in a child process: OpenAL Soft starts there with a backend list that
// opens nothing, as on a machine without a sound card.
int NoDeviceScenario() {
  NoDeviceChild check;
  const Core::String a = WriteTone("silent_a.wav", {{500.0, 0.2}});
  const Core::String b = WriteTone("silent_b.wav", {{700.0, 0.2}});
  Core::SmartPointer<SoundFactory> factory = new ("SoundObjectsGL_test", __LINE__) SoundFactory();
  Core::SmartPointer<JukeBox> jb;
  Core::SmartPointer<Sound> sound;
  factory->build = [&](Level& level, uint32_t index) {
    if (index != 0) return;
    jb = new ("SoundObjectsGL_test", __LINE__) JukeBox({a, b});
    jb->GetCurrentPlaylist()->SetRepeatCount(1, 1);
    jb->SetRepeat(true);
    jb->PlayTrack(0);
    level.SetJukeBox(jb.Get());
    sound = new ("SoundObjectsGL_test", __LINE__) Sound(a, Sound::kInListenerPlane, 10.0f, false, 0.0f, false);
    level.GetLayer(0)->AddGameObject(sound.Get());
  };
  {
    Core::SmartPointer<Game> game = new ("SoundObjectsGL_test", __LINE__) Game(factory.Get(), kSettings, 0);
    while (!PAL::PumpMessages()) {
    }
    check(!game->GetSoundEngine()->IsInitialized(), "no device");
    DrawFirstOverlay();
    game->Update();
    check(jb->GetTracksCount() == 2 && jb->GetPlaylist(0)->GetEntriesCount() == 2, "tracks known");
    check(jb->IsPlaying() && jb->GetCurrentTrack() == 0, "music starts");
    check(sound->Play(false) && sound->IsPlaying(), "sound starts");
    // Track a (0.2 s), b twice (0.4 s), then a again: with repeat, forever.
    std::vector<int32_t> tracks = {jb->GetCurrentTrack()};
    bool soundEnded = false;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(900)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      game->Update();
      if (jb->GetCurrentTrack() != tracks.back()) tracks.push_back(jb->GetCurrentTrack());
      soundEnded = soundEnded || !sound->IsPlaying();
    }
    check(tracks.size() >= 3 && tracks[0] == 0 && tracks[1] == 1 && tracks[2] == 0, "tracks advance");
    check(jb->IsPlaying(), "music goes on");
    check(soundEnded && !sound->HasSource(), "the sound ended");
    check(sound->Play(false), "and plays again");
    check(game->GetSoundEngine()->GetSourceCount() == 0, "no sources");
    game->GoToLevel(1u);
    game->Update();
    check(!sound->IsPlaying() && !jb->IsPlaying(), "a switch ends them");
    game->Shutdown();
  }
  return check.Failures();
}

TEST(SoundObjectsDevice, WithoutADeviceMusicAndSoundsRunSilentlyAndAdvance) {
  EXPECT_EXIT(std::exit(NoDeviceScenario() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
