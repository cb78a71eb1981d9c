// Sound objects and the jukebox without a running game: there is no sound
// engine, so every sound is a silent stand-in that keeps time. Steps are
// exact, which makes this the place for the jukebox's arithmetic (fades,
// replays, shuffle rounds, immediate changes) and for the saved records,
// good and damaged. What they sound like through OpenAL is checked in
// SoundObjectsGL_test.cpp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Sound.h"
#include "tests/SoundCapture.h"

namespace {

namespace fs = std::filesystem;
using Tandrel::JukeBox;
using Tandrel::Playlist;
using Tandrel::Sound;

// ---- Fixture files ----
// Sounds are looked up in the sounds folder beside the executable, music by
// its path from the resources folder on; the files of this process carry
// its id so that parallel runs do not meet.

std::string Dir() { return Tandrel::Game::GetDirectory().ToStdString(); }
std::string Tag() { return "zvtest_" + std::to_string(getpid()); }
std::string SoundsDir() { return Dir() + "/Resources/Sounds"; }
std::string MusicDir() { return Dir() + "/Resources/JukeBoxes/" + Tag(); }

// A silent mono 8 kHz 16-bit WAV of the given length: only its header matters here.
void WriteWav(const std::string& path, double seconds) {
  const int rate = 8000;
  const std::vector<int16_t> silence(static_cast<size_t>(std::lround(seconds * rate)), 0);
  ASSERT_TRUE(SoundCapture::WriteBytes(path, SoundCapture::Pcm16Wav(rate, 1, silence))) << path;
}

class SoundObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(SoundsDir());
    fs::create_directories(MusicDir());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(MusicDir(), ec);
    for (const std::string& f : soundFiles_) fs::remove(f, ec);
  }
  // A track of the given length in this process's music folder.
  Core::String Track(const std::string& name, double seconds) {
    const std::string path = MusicDir() + "/" + name;
    WriteWav(path, seconds);
    return Core::String(path);
  }
  // A sound in the sounds folder.
  Core::String SoundFile(const std::string& name, double seconds) {
    const std::string path = SoundsDir() + "/" + Tag() + "_" + name;
    WriteWav(path, seconds);
    soundFiles_.push_back(path);
    return Core::String(path);
  }
  std::vector<std::string> soundFiles_;
};

// Steps the jukebox `seconds` in frames of `dt`, calling `each` after every frame.
void Step(JukeBox& jb, double seconds, float dt = 0.01f, const std::function<void()>& each = nullptr) {
  for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i) {
    jb.Update(dt);
    if (each) each();
  }
}

// ---- The jukebox ----

TEST_F(SoundObjectsTest, TracksMakeTheDefaultPlaylistAndMissingFilesAreLeftOut) {
  Core::SmartPointer<JukeBox> jb =
      new ("SoundObjects_test", __LINE__) JukeBox({Track("a.wav", 0.5), Core::String(MusicDir() + "/absent.wav"),
                                                  Track("b.wav", 0.25)});
  EXPECT_EQ(jb->GetTracksCount(), 2);
  ASSERT_EQ(jb->GetPlaylistsCount(), 1);
  Playlist* list = jb->GetCurrentPlaylist();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetName(), "Default");
  EXPECT_EQ(list->GetOwner(), jb.Get());
  ASSERT_EQ(list->GetEntriesCount(), 2);
  EXPECT_NEAR(list->GetEntry(1)->track.GetDuration(), 0.25, 1e-9);
  EXPECT_TRUE(list->GetEntry(0)->track.IsSilent());
  EXPECT_EQ(jb->GetCurrentTrack(), -1);
  EXPECT_FALSE(jb->IsActive());

  // Nothing plays yet: the volume is not taken.
  jb->SetMusicVolume(0.3f, 0.0f);
  EXPECT_EQ(jb->GetTargetVolume(), 1.0f);
  EXPECT_TRUE(jb->PlayTrack(1));
  EXPECT_TRUE(jb->IsPlaying());
  EXPECT_EQ(jb->GetCurrentTrack(), 1);

  EXPECT_EQ(jb->FindPlaylist("Other"), nullptr);
  Playlist* other = jb->CreatePlaylist("Other");
  EXPECT_EQ(jb->FindPlaylist("Other"), other);
  EXPECT_FALSE(jb->SetCurrentPlaylist("Nowhere"));
  EXPECT_TRUE(jb->SetCurrentPlaylist("Other"));
  EXPECT_FALSE(jb->IsActive());
  EXPECT_FALSE(jb->PlayTrack(0));  // an empty playlist

  // A playlist that outlives its jukebox forgets it.
  Core::SmartPointer<Playlist> kept = other;
  jb.Reset();
  EXPECT_EQ(kept->GetOwner(), nullptr);
}

TEST_F(SoundObjectsTest, CrossFadeIsLinearAndTheOldTrackReachesSilenceAtItsEnd) {
  // The worked example scaled down: fade 0.4 s on a 1 s track.
  Core::SmartPointer<JukeBox> jb =
      new ("SoundObjects_test", __LINE__) JukeBox({Track("a.wav", 1.0), Track("b.wav", 1.0)});
  ASSERT_TRUE(jb->PlayTrack(0));
  jb->SetFadeTime(0.4f);
  jb->Update(0.01f);
  EXPECT_EQ(jb->GetMusicVolume(), 1.0f);  // fade time 0 at the start: no fade in

  double t = 0.01;  // seconds of track a heard
  double fadeStart = -1.0, fadeEnd = -1.0;
  double worst = 0.0;
  while (t < 1.2) {
    jb->Update(0.01f);
    t += 0.01;
    const auto& fading = jb->GetFadingVoice();
    if (fading.Exists()) {
      if (fadeStart < 0) fadeStart = t;
      // Old falls from 1 to 0 over the last 0.4 s; new rises from 0 to 1.
      worst = std::max(worst, std::fabs(fading.GetGain() - (1.0 - t) / 0.4));
      worst = std::max(worst, std::fabs(jb->GetMusicVolume() - (t - 0.6) / 0.4));
    } else if (fadeStart >= 0 && fadeEnd < 0) {
      fadeEnd = t;
    }
  }
  EXPECT_NEAR(fadeStart, 0.6, 0.011);
  EXPECT_NEAR(fadeEnd, 1.0, 0.011);
  EXPECT_LT(worst, 0.03);
  EXPECT_EQ(jb->GetCurrentTrack(), 1);
  EXPECT_FLOAT_EQ(jb->GetMusicVolume(), 1.0f);
}

TEST_F(SoundObjectsTest, ARepeatCountOfTwoPlaysThreeTimesWithoutFadesThenAdvances) {
  Core::SmartPointer<JukeBox> jb =
      new ("SoundObjects_test", __LINE__) JukeBox({Track("a.wav", 0.5), Track("b.wav", 0.5)});
  ASSERT_TRUE(jb->GetCurrentPlaylist()->SetRepeatCount(0, 2));
  EXPECT_FALSE(jb->GetCurrentPlaylist()->SetRepeatCount(2, 1));
  jb->SetFadeTime(0.2f);
  ASSERT_TRUE(jb->PlayTrack(0));
  std::vector<int32_t> counters = {jb->GetRepeatCounter()};
  const float dt = 1.0f / 64.0f;  // exact sums
  double t = 0.0, bStart = -1.0, firstFade = -1.0;
  Step(*jb, 2.0, dt, [&] {
    t += dt;
    if (jb->GetCurrentTrack() == 0 && jb->GetRepeatCounter() != counters.back()) counters.push_back(jb->GetRepeatCounter());
    if (firstFade < 0 && jb->GetFadingVoice().Exists()) firstFade = t;
    if (bStart < 0 && jb->GetCurrentTrack() == 1) bStart = t;
  });
  EXPECT_EQ(counters, (std::vector<int32_t>{0, 1, 2}));
  // The only fade is the cross-fade into b, 0.2 s before the third play ends.
  EXPECT_NEAR(firstFade, 1.3, dt);
  EXPECT_NEAR(bStart, 1.3, dt);
  EXPECT_TRUE(jb->GetCurrentPlaylist()->GetEntry(0)->played);
}

TEST_F(SoundObjectsTest, ShuffleWithRepeatPlaysEveryEntryOncePerRound) {
  std::vector<Core::String> paths;
  for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) paths.push_back(Track(n, 0.1));
  for (uint32_t seed : {1u, 7u, 12345u}) {
    Core::SmartPointer<JukeBox> jb = new ("SoundObjects_test", __LINE__) JukeBox(paths);
    jb->SetRepeat(true);
    jb->SetShuffle(true);
    Core::SeedRandom(seed);
    ASSERT_TRUE(jb->PlayTrack(-1));
    std::vector<int32_t> order = {jb->GetCurrentTrack()};
    float lastElapsed = 0.0f;
    Step(*jb, 1.6, 0.01f, [&] {
      // A new play starts its time again (the same entry may follow itself
      // across rounds).
      if (jb->GetElapsed() < lastElapsed) order.push_back(jb->GetCurrentTrack());
      lastElapsed = jb->GetElapsed();
    });
    ASSERT_GE(order.size(), 15u) << "seed " << seed;
    bool shuffled = false;
    for (size_t round = 0; round < 3; ++round) {
      const std::vector<int32_t> part(order.begin() + 5 * round, order.begin() + 5 * round + 5);
      EXPECT_EQ(std::set<int32_t>(part.begin(), part.end()).size(), 5u) << "seed " << seed << ", round " << round;
      shuffled = shuffled || part != std::vector<int32_t>{0, 1, 2, 3, 4};
    }
    EXPECT_TRUE(shuffled) << "seed " << seed;
  }
}

TEST_F(SoundObjectsTest, NoFadeTimeOrNoTimeLeftChangesAtOnce) {
  const Core::String a = Track("a.wav", 1.0), b = Track("b.wav", 1.0);
  struct Case {
    const char* name;
    std::vector<Core::String> tracks;
    std::function<void(JukeBox&)> act;
    float gain;  // of the playing entry after one more frame; < 0: none plays
  };
  const std::vector<Case> cases = {
      {"track change, fade time 0", {a, b}, [](JukeBox& jb) { jb.PlayTrack(1); }, 1.0f},
      {"stop, fade time 0", {a, b}, [](JukeBox& jb) { jb.StopMusic(); }, -1.0f},
      {"volume over 0 s", {a, b}, [](JukeBox& jb) { jb.SetMusicVolume(0.25f, 0.0f); }, 0.25f},
      {"volume over -2 s", {a, b}, [](JukeBox& jb) { jb.SetMusicVolume(0.25f, -2.0f); }, 0.25f},
      {"negative fade time is 0", {a, b},
       [](JukeBox& jb) {
         jb.SetFadeTime(-3.0f);
         jb.PlayTrack(1);
       },
       1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core::SmartPointer<JukeBox> jb = new ("SoundObjects_test", __LINE__) JukeBox(c.tracks);
    ASSERT_TRUE(jb->PlayTrack(0));
    jb->Update(0.01f);
    c.act(*jb);
    jb->Update(0.01f);
    EXPECT_FALSE(jb->GetFadingVoice().Exists());
    if (c.gain < 0.0f) {
      EXPECT_FALSE(jb->GetPlayingVoice().Exists());
    } else {
      ASSERT_TRUE(jb->GetPlayingVoice().Exists());
      EXPECT_NEAR(jb->GetMusicVolume(), c.gain, 1e-5f);
    }
    Step(*jb, 0.5, 0.01f, [&] { EXPECT_TRUE(std::isfinite(jb->GetMusicVolume())); });
  }
}

TEST_F(SoundObjectsTest, WithoutRepeatTheMusicEndsStaysActiveAndPausingHoldsTheTrack) {
  Core::SmartPointer<JukeBox> jb =
      new ("SoundObjects_test", __LINE__) JukeBox({Track("a.wav", 0.3), Track("b.wav", 0.3)});
  ASSERT_TRUE(jb->PlayTrack(0));
  Step(*jb, 0.1);
  jb->PauseMusic();
  EXPECT_FALSE(jb->IsPlaying());
  const float held = jb->GetElapsed();
  Step(*jb, 1.0);  // a paused track neither ages nor fades away
  EXPECT_EQ(jb->GetElapsed(), held);
  EXPECT_EQ(jb->GetCurrentTrack(), 0);
  ASSERT_TRUE(jb->GetPlayingVoice().Exists());
  jb->PlayTrack(0);  // the same entry: started over, no fade against itself
  EXPECT_FALSE(jb->GetFadingVoice().Exists());
  Step(*jb, 1.0);
  EXPECT_EQ(jb->GetCurrentTrack(), 1);
  EXPECT_FALSE(jb->GetPlayingVoice().Exists());
  EXPECT_TRUE(jb->IsActive());
  EXPECT_TRUE(jb->GetCurrentPlaylist()->AllPlayed());
  EXPECT_TRUE(jb->PlayTrack(-1));  // starts again from the first
  EXPECT_EQ(jb->GetCurrentTrack(), 0);
  jb->NextTrack();
  EXPECT_EQ(jb->GetCurrentTrack(), 1);
  jb->NextTrack();  // at the last entry
  EXPECT_EQ(jb->GetCurrentTrack(), 1);
  jb->PreviousTrack();
  EXPECT_EQ(jb->GetCurrentTrack(), 0);
  jb->StopMusic();
  EXPECT_EQ(jb->GetCurrentTrack(), -1);
  EXPECT_FALSE(jb->IsActive());
  jb->SetMusicVolume(0.5f, 0.0f);  // after stopping: ignored
  EXPECT_EQ(jb->GetTargetVolume(), 1.0f);
}

// ---- The sound object ----

TEST_F(SoundObjectsTest, SilentSoundKeepsTimeRestartsAndPlaysAgain) {
  Core::SmartPointer<Sound> sound =
      new ("SoundObjects_test", __LINE__) Sound(SoundFile("beep.wav", 0.2), Sound::kInListenerPlane, 10.0f, false, 0.0f,
                                                false);
  EXPECT_EQ(sound->GetFileName().ToStdString(), SoundsDir() + "/" + Tag() + "_beep.wav");
  EXPECT_FALSE(sound->HasSource());
  EXPECT_TRUE(sound->Play(false));
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_FALSE(sound->Play(false));  // already playing: left alone
  sound->FrameUpdate(0.15f);
  EXPECT_TRUE(sound->Play(true));  // rewound: from the start again
  EXPECT_NEAR(sound->GetVoice().GetSilentPosition(), 0.0, 1e-9);
  sound->FrameUpdate(0.15f);
  EXPECT_TRUE(sound->IsPlaying());
  sound->FrameUpdate(0.1f);  // ended; the source goes at once
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_FALSE(sound->HasSource());
  EXPECT_TRUE(sound->Play(false));

  // Out-of-range values change nothing; pitch sets the pace.
  sound->SetVolume(0.5f);
  sound->SetVolume(-1.0f);
  EXPECT_EQ(sound->GetVolume(), 0.5f);
  sound->SetPitch(2.0f);
  sound->SetPitch(0.0f);
  EXPECT_EQ(sound->GetPitch(), 2.0f);
  sound->FrameUpdate(0.09f);
  EXPECT_TRUE(sound->IsPlaying());
  sound->FrameUpdate(0.02f);  // 0.11 s at pitch 2 is past 0.2 s of sound
  EXPECT_FALSE(sound->IsPlaying());

  // A looping sound wraps; a stopped one plays from the start.
  sound->SetLooping(true);
  EXPECT_TRUE(sound->Play(false));
  sound->FrameUpdate(0.5f);
  EXPECT_TRUE(sound->IsPlaying());
  sound->Stop();
  sound->FrameUpdate(0.01f);
  EXPECT_FALSE(sound->HasSource());

  // The copy: same file and settings, its own source, no state.
  Core::SmartPointer<Sound> copy = sound->Clone();
  EXPECT_EQ(copy->GetFileName(), sound->GetFileName());
  EXPECT_EQ(copy->GetPositionMode(), Sound::kInListenerPlane);
  EXPECT_EQ(copy->GetIntensity(), 10.0f);
  EXPECT_TRUE(copy->GetLooping());
  EXPECT_EQ(copy->GetVolume(), 0.5f);
  EXPECT_EQ(copy->GetPitch(), 2.0f);
  EXPECT_NE(copy->GetID(), sound->GetID());
  EXPECT_FALSE(copy->HasSource());

  // A file that does not load: no name, nothing plays.
  Core::SmartPointer<Sound> missing =
      new ("SoundObjects_test", __LINE__) Sound(Core::String(SoundsDir() + "/absent.wav"), 0, 10.0f, false, 0.0f, false);
  EXPECT_TRUE(missing->GetFileName().empty());
  EXPECT_FALSE(missing->Play(true));
}

// ---- Records ----

// A sound record written field by field: the game object's own record (of
// a plain sound), then the sound's fields.
struct SoundFields {
  std::string name;
  int32_t mode = 1;
  float fraction = 0.0f;
  uint8_t inMemory = 0;
  float volume = 0.5f;
  float pitch = 1.5f;
  float intensity = 7.0f;
  uint8_t looping = 1;
  uint8_t playing = 1;
};

// The record after the object's header.
void WriteSoundBody(Core::File& file, const SoundFields& f) {
  Core::SmartPointer<Sound> plain = new ("SoundObjects_test", __LINE__) Sound();
  plain->SetName("effect");
  plain->Tandrel::GameObject::Save(file);
  file.WriteString(f.name);
  file.WriteInt32(f.mode);
  file.WriteFloat(f.fraction);
  file.WriteUInt8(f.inMemory);
  file.WriteFloat(f.volume);
  file.WriteFloat(f.pitch);
  file.WriteFloat(f.intensity);
  file.WriteUInt8(f.looping);
  file.WriteUInt8(f.playing);
}

std::vector<uint8_t> SoundRecord(const SoundFields& f) {
  Core::MemoryFile file;
  file.WriteUInt8(1);
  file.WriteString("Tandrel::Sound");
  file.WriteInt32(1);
  WriteSoundBody(file, f);
  return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetSize());
}

TEST_F(SoundObjectsTest, SoundRecordRoundTripsByBareFileName) {
  // Loaded from elsewhere, found again in the sounds folder by its name.
  const Core::String inSounds = SoundFile("shot.wav", 0.3);
  const std::string elsewhere = MusicDir() + "/" + Tag() + "_shot.wav";
  fs::copy_file(inSounds.c_str(), elsewhere);
  Core::SmartPointer<Sound> sound =
      new ("SoundObjects_test", __LINE__) Sound(Core::String(elsewhere), Sound::kInOwnLayer, 7.0f, true, 0.0f, true);
  sound->SetName("shot");
  sound->SetPosition(Math::Point2D(3.0f, 4.0f));
  sound->SetVolume(0.25f);
  sound->SetPitch(1.5f);
  ASSERT_TRUE(sound->Play(false));

  Core::MemoryFile out;
  out.WriteObject(sound.Get());
  Core::MemoryFile in(out.GetData(), out.GetSize());
  Core::SmartPointer<Sound> read = in.ReadObjectAs<Sound>();
  ASSERT_FALSE(in.IsFailed());
  ASSERT_NE(read.Get(), nullptr);
  EXPECT_EQ(read->GetFileName(), inSounds);
  EXPECT_EQ(read->GetName(), "shot");
  EXPECT_EQ(read->GetPosition(), Math::Point2D(3.0f, 4.0f));
  EXPECT_EQ(read->GetPositionMode(), Sound::kInOwnLayer);
  EXPECT_EQ(read->GetIntensity(), 7.0f);
  EXPECT_TRUE(read->GetLooping());
  EXPECT_TRUE(read->IsInMemory());
  EXPECT_EQ(read->GetVolume(), 0.25f);
  EXPECT_EQ(read->GetPitch(), 1.5f);
  EXPECT_TRUE(read->IsPlaying());
}

TEST_F(SoundObjectsTest, DamagedSoundRecordsFailCleanly) {
  const Core::String file = SoundFile("hit.wav", 0.3);
  const std::string bare = Core::String::StripDirectory(file).ToStdString();
  const float nan = std::numeric_limits<float>::quiet_NaN();

  // Good records, with what a damaged name may not do.
  struct Good {
    const char* name;
    SoundFields fields;
    bool loads;
  };
  for (const Good& g : {Good{"plain", {bare}, true},
                        Good{"a name with a folder is refused", {"../../" + bare}, false},
                        Good{"a folder into the sounds is refused too", {"Sounds/" + bare}, false},
                        Good{"no such sound", {"absent.wav"}, false}}) {
    SCOPED_TRACE(g.name);
    const std::vector<uint8_t> bytes = SoundRecord(g.fields);
    Core::MemoryFile in(bytes.data(), static_cast<int32_t>(bytes.size()));
    Core::SmartPointer<Sound> read = in.ReadObjectAs<Sound>();
    ASSERT_FALSE(in.IsFailed());
    ASSERT_NE(read.Get(), nullptr);
    EXPECT_EQ(read->GetFileName(), g.loads ? file : Core::String());
    EXPECT_EQ(read->IsPlaying(), g.loads);
  }

  struct Bad {
    const char* name;
    SoundFields fields;
  };
  SoundFields f;
  f.name = bare;
  std::vector<Bad> bad;
  for (float SoundFields::*field : {&SoundFields::volume, &SoundFields::pitch, &SoundFields::intensity,
                                    &SoundFields::fraction}) {
    SoundFields g = f;
    g.*field = nan;
    bad.push_back({"a value that is not a number", g});
  }
  for (const Bad& b : bad) {
    const std::vector<uint8_t> bytes = SoundRecord(b.fields);
    Core::MemoryFile in(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(in.ReadObject(), nullptr) << b.name;
    EXPECT_TRUE(in.IsFailed()) << b.name;
  }
  // Every cut of a good record fails, and nothing plays.
  const std::vector<uint8_t> bytes = SoundRecord(f);
  for (size_t n = 0; n < bytes.size(); ++n) {
    Core::MemoryFile in(bytes.data(), static_cast<int32_t>(n));
    EXPECT_EQ(in.ReadObject(), nullptr) << n << " bytes";
    EXPECT_TRUE(in.IsFailed() || n == 0) << n << " bytes";
    for (Core::Object* o : in.GetReadObjects()) {
      if (auto* s = dynamic_cast<Sound*>(o)) {
        EXPECT_FALSE(s->IsPlaying()) << n << " bytes";
      }
    }
  }
}

// A jukebox record written field by field, with knobs for damage. Objects:
// the jukebox is id 1, its playlists 2, 3, ...
class JukeBoxRecord {
 public:
  static constexpr int64_t kTrue = INT64_MIN;
  Core::MemoryFile file;

  void Header(const char* className, int32_t id) {
    file.WriteUInt8(1);
    file.WriteString(className);
    file.WriteInt32(id);
  }
  void Null() { file.WriteUInt8(0); }
  // A reference to an object written before.
  void Back(const char* className, int32_t id) { Header(className, id); }
  // The start of the jukebox: its tracks (paths from the resources folder on).
  // `count` replaces the true count when given.
  void Begin(const std::vector<std::string>& tracks, int64_t count = kTrue) {
    Header("Tandrel::JukeBox", 1);
    file.WriteInt32(static_cast<int32_t>(count != kTrue ? count : static_cast<int64_t>(tracks.size())));
    for (const std::string& t : tracks) file.WriteString(t);
  }
  // A playlist's record after its header; the owner written by `owner`.
  void Playlist(const std::string& name, const std::function<void()>& owner,
                const std::vector<std::pair<std::string, int32_t>>& entries, int64_t count = kTrue) {
    file.WriteString(name);
    owner();
    file.WriteInt32(static_cast<int32_t>(count != kTrue ? count : static_cast<int64_t>(entries.size())));
    for (const auto& e : entries) {
      file.WriteString(e.first);
      file.WriteInt32(e.second);
    }
  }
  void End(int32_t trackIndex, float fadeTime = 0.0f) {
    file.WriteInt32(trackIndex);
    file.WriteInt32(0);
    file.WriteUInt8(1);
    file.WriteUInt8(1);  // repeat
    file.WriteUInt8(0);
    file.WriteFloat(1.0f);
    file.WriteFloat(fadeTime);
    file.WriteFloat(0.0f);
    file.WriteFloat(0.0f);
    file.WriteFloat(0.0f);
    file.WriteUInt8(1);
  }
};

TEST_F(SoundObjectsTest, JukeBoxRecordRoundTripsWithItsPlaylists) {
  Track("a.wav", 0.5);
  Track("b.wav", 0.5);
  const std::string rel = "/Resources/JukeBoxes/" + Tag();
  Core::SmartPointer<JukeBox> jb = new ("SoundObjects_test", __LINE__)
      JukeBox({Core::String(Dir() + rel + "/a.wav"), Core::String(Dir() + rel + "/b.wav")});
  jb->GetCurrentPlaylist()->SetRepeatCount(1, 2);
  jb->CreatePlaylist("Spare");
  jb->SetRepeat(true);
  jb->SetFadeTime(0.3f);
  ASSERT_TRUE(jb->PlayTrack(1));

  Core::MemoryFile out;
  out.WriteObject(jb.Get());
  jb.Reset();
  Core::MemoryFile in(out.GetData(), out.GetSize());
  Core::SmartPointer<JukeBox> read = in.ReadObjectAs<JukeBox>();
  ASSERT_FALSE(in.IsFailed());
  ASSERT_NE(read.Get(), nullptr);
  EXPECT_EQ(read->GetTracksCount(), 2);
  // A fresh "Default", then the two saved playlists; the saved default is current.
  ASSERT_EQ(read->GetPlaylistsCount(), 3);
  EXPECT_EQ(read->GetCurrentPlaylist(), read->GetPlaylist(1));
  EXPECT_EQ(read->GetPlaylist(1)->GetName(), "Default");
  EXPECT_EQ(read->GetPlaylist(2)->GetName(), "Spare");
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(read->GetPlaylist(i)->GetOwner(), read.Get());
  ASSERT_EQ(read->GetCurrentPlaylist()->GetEntriesCount(), 2);
  EXPECT_EQ(read->GetCurrentPlaylist()->GetEntry(1)->repeatCount, 2);
  EXPECT_EQ(read->GetCurrentPlaylist()->GetEntry(1)->path.ToStdString(), Dir() + rel + "/b.wav");
  EXPECT_TRUE(read->GetRepeat());
  EXPECT_EQ(read->GetFadeTime(), 0.3f);
  EXPECT_EQ(read->GetCurrentTrack(), 1);
  EXPECT_TRUE(read->IsPlaying());
}

TEST_F(SoundObjectsTest, DamagedJukeBoxRecordsFailCleanly) {
  Track("a.wav", 0.5);
  const std::string a = "/Resources/JukeBoxes/" + Tag() + "/a.wav";
  const std::string full = Dir() + a;
  auto owner = [](JukeBoxRecord& r) { return [&r] { r.Back("Tandrel::JukeBox", 1); }; };
  // The standard list: one playlist (id 2) owned by the jukebox.
  auto onePlaylist = [&](JukeBoxRecord& r, const std::vector<std::pair<std::string, int32_t>>& entries) {
    r.file.WriteInt32(1);
    r.Header("Tandrel::Playlist", 2);
    r.Playlist("Saved", owner(r), entries);
  };

  // A whole jukebox of its own (id, and its one playlist id + 1).
  auto foreign = [&](JukeBoxRecord& r, int32_t id) {
    r.Header("Tandrel::JukeBox", id);
    r.file.WriteInt32(0);
    r.file.WriteInt32(1);
    r.Header("Tandrel::Playlist", id + 1);
    r.Playlist("Theirs", [&r, id] { r.Back("Tandrel::JukeBox", id); }, {});
    r.Back("Tandrel::Playlist", id + 1);
    r.End(-1);
  };

  struct Case {
    const char* name;
    std::function<void(JukeBoxRecord&)> write;
    bool good;
    int32_t playlists;  // kept: shows where reading stopped
  };
  const std::vector<Case> cases = {
      {"good",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         onePlaylist(r, {{full, 1}});
         r.Back("Tandrel::Playlist", 2);
         r.End(0);
       },
       true, 2},
      {"entries not among the tracks are dropped, negative repeats are 0",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         onePlaylist(r, {{"/elsewhere/x.wav", 0}, {full, -4}});
         r.Back("Tandrel::Playlist", 2);
         r.End(0);
       },
       true, 2},
      {"track paths with a folder step out of their kind are left out",
       [&](JukeBoxRecord& r) {
         r.Begin({"/Resources/../Resources/JukeBoxes/" + Tag() + "/a.wav",
                  "/Resources/JukeBoxes/" + Tag() + "/../" + Tag() + "/a.wav", "/JukeBoxes/" + Tag() + "/a.wav", a});
         onePlaylist(r, {{full, 1}});
         r.Back("Tandrel::Playlist", 2);
         r.End(0);
       },
       true, 2},
      {"negative track count", [&](JukeBoxRecord& r) { r.Begin({}, -2); }, false, 0},
      {"track count beyond the record", [&](JukeBoxRecord& r) { r.Begin({a}, 1000000); }, false, 0},
      {"negative playlist count",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(-5);
       },
       false, 1},
      {"a playlist that is a jukebox",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(1);
         foreign(r, 2);
       },
       false, 1},
      {"a playlist that is a sound",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(1);
         r.Header("Tandrel::Sound", 2);
         WriteSoundBody(r.file, {"x.wav"});
         r.Back("Tandrel::Playlist", 2);
         r.End(0);
       },
       false, 1},
      {"a null playlist",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(1);
         r.Null();
       },
       false, 1},
      {"a playlist without an owner",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(1);
         r.Header("Tandrel::Playlist", 2);
         r.Playlist("Saved", [&] { r.Null(); }, {{full, 0}});
         r.Back("Tandrel::Playlist", 2);
         r.End(0);
       },
       false, 1},
      {"a playlist of another jukebox",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(1);
         r.Header("Tandrel::Playlist", 2);
         r.Playlist("Saved", [&] { foreign(r, 3); }, {{full, 0}});
       },
       false, 1},
      {"the same playlist twice",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(2);
         r.Header("Tandrel::Playlist", 2);
         r.Playlist("Saved", owner(r), {{full, 0}});
         r.Back("Tandrel::Playlist", 2);
         r.Back("Tandrel::Playlist", 2);
         r.End(0);
       },
       false, 2},
      {"no current playlist",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         onePlaylist(r, {{full, 0}});
         r.Null();
         r.End(0);
       },
       false, 2},
      {"a current playlist not among its own",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         onePlaylist(r, {{full, 0}});
         r.Header("Tandrel::Playlist", 3);
         r.Playlist("Stray", owner(r), {{full, 0}});
         r.End(0);
       },
       false, 2},
      {"a playlist entry count beyond the record",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         r.file.WriteInt32(1);
         r.Header("Tandrel::Playlist", 2);
         r.Playlist("Saved", owner(r), {{full, 0}}, 50000);
       },
       false, 1},
      {"track index past the playlist",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         onePlaylist(r, {{full, 0}});
         r.Back("Tandrel::Playlist", 2);
         r.End(1);
       },
       false, 2},
      {"track index below -1",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         onePlaylist(r, {{full, 0}});
         r.Back("Tandrel::Playlist", 2);
         r.End(-2);
       },
       false, 2},
      {"a fade time that is not a number",
       [&](JukeBoxRecord& r) {
         r.Begin({a});
         onePlaylist(r, {{full, 0}});
         r.Back("Tandrel::Playlist", 2);
         r.End(0, std::numeric_limits<float>::quiet_NaN());
       },
       false, 2},
  };
  std::vector<uint8_t> good;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JukeBoxRecord r;
    c.write(r);
    Core::MemoryFile in(r.file.GetData(), r.file.GetSize());
    Core::Object* object = in.ReadObject();
    EXPECT_EQ(in.IsFailed(), !c.good);
    const std::vector<Core::Object*> objects = in.GetReadObjects();
    ASSERT_FALSE(objects.empty());
    auto* jb = dynamic_cast<JukeBox*>(objects.front());
    ASSERT_NE(jb, nullptr);
    EXPECT_EQ(jb->GetPlaylistsCount(), c.playlists);
    if (c.good) {
      EXPECT_EQ(object, jb);
      EXPECT_EQ(jb->GetTracksCount(), 1);
      EXPECT_TRUE(jb->IsPlaying());
      ASSERT_EQ(jb->GetPlaylistsCount(), 2);
      const Playlist* saved = jb->GetPlaylist(1);
      EXPECT_EQ(jb->GetCurrentPlaylist(), saved);
      ASSERT_EQ(saved->GetEntriesCount(), 1);
      EXPECT_EQ(saved->GetEntry(0)->path.ToStdString(), full);
      if (good.empty()) good.assign(r.file.GetData(), r.file.GetData() + r.file.GetSize());
    } else {
      // Silent, with what it could keep, and safe to drive.
      EXPECT_EQ(object, nullptr);
      EXPECT_FALSE(jb->IsActive());
      EXPECT_FALSE(jb->GetPlayingVoice().Exists());
      EXPECT_EQ(jb->GetCurrentTrack(), -1);
      if (jb->GetCurrentPlaylist()) {
        EXPECT_EQ(jb->GetCurrentPlaylist(), jb->GetPlaylist(0));
      }
      jb->Update(0.1f);
      jb->PlayTrack(0);
      jb->Update(0.1f);
    }
    for (int32_t i = 0; i < jb->GetPlaylistsCount(); ++i) EXPECT_EQ(jb->GetPlaylist(i)->GetOwner(), jb);
  }

  // Every cut of the good record fails and leaves nothing playing.
  ASSERT_FALSE(good.empty());
  for (size_t n = 1; n < good.size(); ++n) {
    Core::MemoryFile in(good.data(), static_cast<int32_t>(n));
    EXPECT_EQ(in.ReadObject(), nullptr) << n << " bytes";
    EXPECT_TRUE(in.IsFailed()) << n << " bytes";
    for (Core::Object* o : in.GetReadObjects()) {
      if (auto* jb = dynamic_cast<JukeBox*>(o)) {
        EXPECT_FALSE(jb->IsPlaying()) << n << " bytes";
      }
    }
  }
}

}  // namespace
