/*
 * Plays background music from loaded tracks through named playlists, using two voices: playing_
 * for the current entry and fading_ for the one on its way out. PlayTrack, StopMusic, Advance and
 * Update's near-end check hand the playing voice to fading_ through FadeOutPlaying. Update, called
 * each frame, ramps the new voice up by fadeInRate_, the old one down by fadeOutRate_, replays
 * entries with repeat counts and advances when an entry ends. Save writes tracks as
 * resource-relative paths, playlists as objects and the play state; Load checks each part, falls
 * back to AbandonLoad on damage, then restarts the saved entry.
 */
#include "framework/Tandrel_JukeBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/Sound_Engine.h"
#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Game.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {

// The names equal the classes' GetClassName strings; each registration pairs a name with the
// Create factory for that class.
Core::ClassRegistration s_jukeBoxRegistration("Tandrel::JukeBox", &JukeBox::Create);
Core::ClassRegistration s_playlistRegistration("Tandrel::Playlist", &Playlist::Create);

// Gain per second that covers `change` in `seconds`; 0 (change at once)
// when there is no time to spread it over.
float FadeRate(float change, float seconds) { return seconds > 0.0f ? change / seconds : 0.0f; }

// A track's path as saved: from the resources folder on, so that it is
// found again beside whichever executable loads it; empty outside it.
Core::String ResourcePath(const Core::String& path) {
  // Lower case is tried first: "/opt/game/Resources/music/theme.ogg" becomes
  // "/Resources/music/theme.ogg", and a path with neither folder name saves as empty.
  size_t at = path.find("/resources");
  if (at == Core::String::npos) at = path.find("/Resources");
  return at == Core::String::npos ? Core::String() : Core::String(path.substr(at));
}

// A saved track path ("/Resources/<folders>/<name>") back to the file
// beside this executable. Every folder and the name must be plain file
// names; anything else is refused on stderr and gives an empty path.
std::string SavedTrackPath(const Core::String& saved) {
  std::string rest = saved.ToStdString();
  if (rest.empty()) return std::string();  // a track that was not a resource
  bool found = false;
  // Only one prefix is removed, since found stops the second spelling from matching; a path with
  // neither prefix stays not found and is refused.
  for (const char* prefix : {"/resources/", "/Resources/"}) {
    const std::string p(prefix);
    if (!found && rest.compare(0, p.size(), p) == 0) {
      rest.erase(0, p.size());
      found = true;
    }
  }
  const size_t slash = rest.rfind('/');
  // Trace: "/Resources/music/theme.ogg" leaves rest "music/theme.ogg", slash 5, kind "music", and
  // "theme.ogg" goes to PAL::ResourcePath with that folder.
  const std::string kind = slash == std::string::npos ? std::string() : rest.substr(0, slash);
  // Checks kind one '/'-separated segment at a time; the first segment IsPlainFileName rejects
  // ends the loop with found false. A rest without a slash has an empty kind and skips the loop.
  for (size_t at = 0; found && at < kind.size();) {
    const size_t end = std::min(kind.find('/', at), kind.size());
    found = PAL::IsPlainFileName(kind.substr(at, end - at));
    at = end + 1;
  }
  if (!found) {
    std::fprintf(stderr, "Refused saved track \"%s\": not a file under Resources\n", saved.c_str());
    return std::string();
  }
  return PAL::ResourcePath(kind.c_str(), slash == std::string::npos ? rest : rest.substr(slash + 1));
}

// rand() gives 15 bits; two draws cover lists of any length.
int32_t Draw(int32_t count) {
  // A single draw when count fits its range, otherwise two draws joined into one wider value;
  // callers pass at least 1, as DrawUnplayed returns before drawing on an empty list.
  if (count <= Core::kRandomMax + 1) return Core::Random() % count;
  const int32_t wide = (Core::Random() << 15) | Core::Random();
  return wide % count;
}

}  // namespace

// ---- Playlist ----

Core::Object* Playlist::Create() { return new ("Tandrel_JukeBox", __LINE__) Playlist(); }

bool Playlist::AllPlayed() const {
  return std::all_of(entries_.begin(), entries_.end(), [](const PlaylistEntry& e) { return e.played; });
}

void Playlist::ClearPlayed() {
  for (PlaylistEntry& entry : entries_) entry.played = false;
}

PlaylistEntry* Playlist::Entry(int32_t index) {
  return index >= 0 && index < GetEntriesCount() ? &entries_[static_cast<size_t>(index)] : nullptr;
}

const PlaylistEntry* Playlist::GetEntry(int32_t index) const {
  return index >= 0 && index < GetEntriesCount() ? &entries_[static_cast<size_t>(index)] : nullptr;
}

bool Playlist::SetRepeatCount(int32_t index, int32_t count) {
  PlaylistEntry* entry = Entry(index);
  if (!entry) return false;
  entry->repeatCount = std::max(count, 0);
  return true;
}

void Playlist::Save(Core::File& file) {
  // Writes name, owner, entry count, then path and repeat count per entry; played flags and clips
  // are not written, and Load reads in this same order.
  file.WriteString(name_);
  file.WriteObject(owner_);
  file.WriteCount(entries_.size());
  for (const PlaylistEntry& entry : entries_) {
    file.WriteString(entry.path);
    file.WriteInt32(entry.repeatCount);
  }
}

void Playlist::Load(Core::File& file) {
  // Name and entries go into locals and are committed only at the end, so a failed read returns
  // with the playlist unchanged.
  Core::String name = name_;
  file.ReadString(name);
  JukeBox* owner = file.ReadObjectAs<JukeBox>();
  int32_t count = 0;
  // Each entry takes at least its path's length and its repeat count.
  if (file.IsFailed() || !file.ReadCount(count, 8)) return;
  std::vector<PlaylistEntry> entries;
  for (int32_t i = 0; i < count; ++i) {
    PlaylistEntry entry;
    file.ReadString(entry.path);
    file.ReadInt32(entry.repeatCount);
    if (file.IsFailed()) return;
    if (!owner) continue;
    const auto& tracks = owner->GetTracks();
    const auto track = std::find_if(tracks.begin(), tracks.end(),
                                    [&](const SoundClip& clip) { return clip.GetFileName() == entry.path; });
    // Matching is by exact file name against the owner's tracks; an entry whose track did not load
    // again is dropped, so the loaded list can be shorter than the saved one.
    if (track == tracks.end()) continue;
    entry.track = *track;
    entry.repeatCount = std::max(entry.repeatCount, 0);
    entries.push_back(entry);
  }
  name_ = name;
  entries_.swap(entries);
  // owner_ is left alone here; JukeBox::Load compares loadedOwner_ with itself before setting
  // owner_.
  loadedOwner_ = owner;
}

// ---- JukeBox: construction and playlists ----

JukeBox::JukeBox(const std::vector<Core::String>& paths) { AddTracks(paths); }

JukeBox::~JukeBox() {
  for (auto& playlist : playlists_) {
    if (playlist->owner_ == this) playlist->owner_ = nullptr;
  }
}

Core::Object* JukeBox::Create() { return new ("Tandrel_JukeBox", __LINE__) JukeBox(); }

void JukeBox::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "JukeBox"); }

void JukeBox::AddTracks(const std::vector<Core::String>& paths) {
  SoundEngine* engine = AudibleSoundEngine();
  for (const Core::String& path : paths) {
    const SoundClip clip = engine ? SoundClip::FromEngine(engine, engine->LoadStream(path, SoundEngine::kStreamThreshold))
                                  : SoundClip::Silent(path);
    // Failed loads are dropped here, so the "Default" playlist below gets entries only for paths
    // that loaded; a path listed twice gives two entries sharing the first matching clip.
    if (clip.IsLoaded()) tracks_.push_back(clip);
  }
  trackIndex_ = -1;
  repeatCounter_ = 0;
  // Clearing the current playlist lets CreatePlaylist make the new "Default" current. playlists_
  // is not cleared, so another call appends a second "Default" and FindPlaylist keeps returning
  // the first.
  currentPlaylist_ = nullptr;
  Playlist* list = CreatePlaylist("Default");
  for (const Core::String& path : paths) {
    const auto track = std::find_if(tracks_.begin(), tracks_.end(),
                                    [&](const SoundClip& clip) { return clip.GetFileName() == path; });
    if (track == tracks_.end()) continue;
    PlaylistEntry entry;
    entry.path = path;
    entry.track = *track;
    list->entries_.push_back(entry);
  }
  musicVolume_ = 1.0f;
  playing_.Delete();
  fading_.Delete();
  fadeTime_ = 0.0f;
  active_ = false;
  repeat_ = false;
  shuffle_ = false;
  fadeInRate_ = 0.0f;
  elapsed_ = 0.0f;
}

Playlist* JukeBox::CreatePlaylist(const Core::String& name) {
  Playlist* list = new ("Tandrel_JukeBox", __LINE__) Playlist();
  list->name_ = name;
  list->owner_ = this;
  playlists_.emplace_back(list);
  if (!currentPlaylist_) currentPlaylist_ = list;
  return list;
}

Playlist* JukeBox::FindPlaylist(const Core::String& name) const {
  for (const auto& list : playlists_) {
    if (list->GetName() == name) return list.Get();
  }
  return nullptr;
}

Playlist* JukeBox::GetPlaylist(int32_t index) const {
  return index >= 0 && index < GetPlaylistsCount() ? playlists_[static_cast<size_t>(index)].Get() : nullptr;
}

bool JukeBox::SetCurrentPlaylist(const Core::String& name) {
  Playlist* found = FindPlaylist(name);
  if (!found) return false;
  // The music stops even when the named playlist is already current; the old playlist's played
  // flags are cleared so it starts fresh when chosen again.
  StopMusic();
  trackIndex_ = -1;
  repeatCounter_ = 0;
  if (currentPlaylist_) currentPlaylist_->ClearPlayed();
  currentPlaylist_ = found;
  return true;
}

// ---- Playing ----

int32_t JukeBox::DrawUnplayed(const Playlist& list) const {
  const int32_t count = list.GetEntriesCount();
  if (count == 0 || list.AllPlayed()) return -1;
  int32_t i;
  do {
    i = Draw(count);
  } while (list.entries_[static_cast<size_t>(i)].played);
  return i;
}

bool JukeBox::HasReplaysLeft() const {
  const PlaylistEntry* entry = currentPlaylist_ ? currentPlaylist_->GetEntry(trackIndex_) : nullptr;
  // With repeatCount 2, counters 0 and 1 allow a replay and 2 does not, so the entry plays three
  // times in all.
  return entry && entry->repeatCount > repeatCounter_;
}

void JukeBox::FadeOutPlaying(float seconds) {
  fading_.Delete();
  fading_ = playing_;
  playing_.Forget();
  // An earlier fading voice is deleted first, so only one voice fades at a time. Gain 0.8 over 2
  // seconds gives -0.4 per second; 0 seconds gives rate 0, which Update takes as dropping the
  // fading voice at once.
  if (fading_.Exists()) fadeOutRate_ = FadeRate(-fading_.GetGain(), seconds);
}

bool JukeBox::PlayTrack(int32_t index) {
  Playlist* list = currentPlaylist_;
  if (!list || list->entries_.empty()) return false;
  // A fully played list is reset so a shuffle draw finds an entry; an index outside the list
  // without shuffle plays entry 0.
  if (list->AllPlayed()) list->ClearPlayed();
  const int32_t count = list->GetEntriesCount();
  int32_t i = 0;
  if (index >= 0 && index < count) {
    i = index;
  } else if (shuffle_) {
    i = std::max(DrawUnplayed(*list), 0);
  }
  PlaylistEntry& entry = list->entries_[static_cast<size_t>(i)];
  entry.played = false;

  // No fade against itself: a stream cannot feed two sources.
  FadeOutPlaying(fadeTime_);
  if (fading_.PlaysSameAs(entry.track)) fading_.Delete();

  // On failure the previous entry is already fading and trackIndex_ keeps its old value.
  if (!playing_.Create(entry.track, true, false) || !playing_.Play()) return false;
  playing_.SetGain(0.0f);
  // The voice starts silent and rises to musicVolume_ over fadeTime_; with fadeTime_ 0 the rate is
  // 0 and Update sets full volume on the next frame.
  SetMusicVolume(musicVolume_, fadeTime_);
  trackIndex_ = i;
  elapsed_ = 0.0f;
  repeatCounter_ = 0;
  active_ = true;
  return true;
}

void JukeBox::StopMusic() {
  FadeOutPlaying(fadeTime_);
  if (currentPlaylist_) currentPlaylist_->ClearPlayed();
  repeatCounter_ = 0;
  active_ = false;
  elapsed_ = 0.0f;
  // With -1, NextTrack starts at entry 0 and HasReplaysLeft finds no entry.
  trackIndex_ = -1;
}

void JukeBox::SetMusicVolume(float volume, float fadeSeconds) {
  // Nothing is stored when no voice exists, so the target volume stays as it was. Gain 0 to volume
  // 1 over 2 seconds gives 0.5 per second.
  if (!playing_.Exists()) return;
  musicVolume_ = volume;
  fadeInRate_ = FadeRate(volume - playing_.GetGain(), fadeSeconds);
}

void JukeBox::SetFadeTime(float seconds) { fadeTime_ = seconds > 0.0f ? seconds : 0.0f; }

void JukeBox::Update(float dt) {
  // Silent stand-ins keep their own time; engine sources are moved by the
  // streaming thread.
  playing_.Advance(dt);
  fading_.Advance(dt);

  if (!playing_.Exists()) {
    elapsed_ = 0.0f;
  } else if (!playing_.IsStarted()) {
    // Ended, or stopped from outside.
    if (!active_) {
      // An entry that ends while inactive, as after StopMusic, is simply released.
      playing_.Delete();
      return;
    }
    if (HasReplaysLeft()) {
      ++repeatCounter_;
      playing_.Play();
      // A replay jumps straight to musicVolume_ without a fade-in.
      playing_.SetGain(musicVolume_);
      elapsed_ = 0.0f;
      return;
    }
    repeatCounter_ = 0;
    playing_.Delete();
    elapsed_ = 0.0f;
    Advance();
  } else if (playing_.IsPlaying() && active_) {
    // Paused entries do not age, so they are not cross-faded away.
    elapsed_ += dt;
    // Trace: duration 180, fade time 4. At elapsed 176 the remaining 4 is not more than the fade
    // time, so the entry fades over those 4 seconds while the next starts; with fade time 0 this
    // happens only when remaining reaches 0.
    const float remaining = static_cast<float>(playing_.GetDuration()) - elapsed_;
    // Entries with replays left are not faded here; the branch above restarts them when they end.
    if (!HasReplaysLeft() && !(fadeTime_ < remaining)) {
      // Fade out over what is left, reaching silence as the entry ends; with
      // nothing left it goes at once.
      FadeOutPlaying(remaining);
      elapsed_ = 0.0f;
      repeatCounter_ = 0;
      Advance();
    }
  }

  // Fade in (or straight to the volume), never past it.
  if (playing_.Exists()) {
    float gain = musicVolume_;
    if (fadeInRate_ != 0.0f) {
      // Gain 0.3, rate 0.5 and dt 0.1 give 0.35; the clamp stops at musicVolume_, using max
      // instead of min when the volume falls.
      gain = playing_.GetGain() + fadeInRate_ * dt;
      gain = fadeInRate_ > 0.0f ? std::min(gain, musicVolume_) : std::max(gain, musicVolume_);
    }
    playing_.SetGain(gain);
  }

  // Fade out.
  if (fading_.Exists()) {
    if (playing_.Exists() && playing_.PlaysSameAs(fading_)) {
      fading_.Delete();
    } else if (!(fadeOutRate_ < 0.0f)) {
      fading_.Delete();
    } else {
      const float gain = fading_.GetGain() + fadeOutRate_ * dt;
      // Reaching silence releases the voice and resets the rate for the next fade.
      if (gain <= 0.0f) {
        fadeOutRate_ = 0.0f;
        fading_.Delete();
      } else {
        fading_.SetGain(gain);
      }
    }
  }
}

void JukeBox::Advance() {
  Playlist* list = currentPlaylist_;
  if (!list || list->entries_.empty()) return;
  const int32_t count = list->GetEntriesCount();
  if (PlaylistEntry* current = list->Entry(trackIndex_)) current->played = true;
  if (list->AllPlayed()) {
    // Without repeat the music ends once the fade is over.
    if (!repeat_) return;
    list->ClearPlayed();
  }
  // Sequential trace with 3 entries: from index 2 next is 3, which becomes 0 with repeat and ends
  // the music without it.
  int32_t next = shuffle_ ? DrawUnplayed(*list) : trackIndex_ + 1;
  if (repeat_ && next >= count) next = 0;
  if (next < 0 || next >= count) return;
  const PlaylistEntry& entry = list->entries_[static_cast<size_t>(next)];
  if (fading_.PlaysSameAs(entry.track)) fading_.Delete();
  // A source that does not start stays here; the next update finds it not
  // started and advances again.
  playing_.Create(entry.track, true, false);
  if (playing_.Play()) {
    playing_.SetGain(0.0f);
    SetMusicVolume(musicVolume_, fadeTime_);
    elapsed_ = 0.0f;
    trackIndex_ = next;
  }
}

void JukeBox::PauseMusic() { playing_.Pause(); }

void JukeBox::RewindMusic() {
  playing_.Rewind();
  elapsed_ = 0.0f;
}

bool JukeBox::IsPlaying() const { return playing_.IsPlaying(); }

float JukeBox::GetMusicVolume() const { return playing_.Exists() ? playing_.GetGain() : 0.0f; }

void JukeBox::NextTrack() {
  // No wraparound: on the last entry nothing happens, and when stopped (index -1) it plays entry
  // 0.
  if (currentPlaylist_ && trackIndex_ + 1 < currentPlaylist_->GetEntriesCount()) PlayTrack(trackIndex_ + 1);
}

void JukeBox::PreviousTrack() {
  if (currentPlaylist_ && trackIndex_ - 1 >= 0) PlayTrack(trackIndex_ - 1);
}

// ---- Records ----

void JukeBox::Save(Core::File& file) {
  file.WriteCount(tracks_.size());
  for (const SoundClip& track : tracks_) file.WriteString(ResourcePath(track.GetFileName()));
  file.WriteCount(playlists_.size());
  // Each playlist record carries its owner, which Load checks against this jukebox.
  for (const auto& list : playlists_) file.WriteObject(list.Get());
  file.WriteObject(currentPlaylist_);
  file.WriteInt32(trackIndex_);
  file.WriteInt32(repeatCounter_);
  file.WriteBool(active_);
  file.WriteBool(repeat_);
  file.WriteBool(shuffle_);
  file.WriteFloat(musicVolume_);
  file.WriteFloat(fadeTime_);
  file.WriteFloat(fadeInRate_);
  file.WriteFloat(fadeOutRate_);
  file.WriteFloat(elapsed_);
  file.WriteBool(playing_.IsPlaying());
}

void JukeBox::AbandonLoad(Core::File& file) {
  // SetFailed comes first so the caller sees the record as damaged; tracks and playlists already
  // added stay, and the first playlist becomes current.
  file.SetFailed();
  playing_.Delete();
  fading_.Delete();
  currentPlaylist_ = playlists_.empty() ? nullptr : playlists_.front().Get();
  if (currentPlaylist_) currentPlaylist_->ClearPlayed();
  trackIndex_ = -1;
  repeatCounter_ = 0;
  active_ = false;
  repeat_ = false;
  shuffle_ = false;
  musicVolume_ = 1.0f;
  fadeTime_ = 0.0f;
  fadeInRate_ = 0.0f;
  fadeOutRate_ = 0.0f;
  elapsed_ = 0.0f;
}

void JukeBox::Load(Core::File& file) {
  int32_t count = 0;
  // Each path takes at least its length.
  if (!file.ReadCount(count, 4)) return;
  std::vector<Core::String> paths;
  for (int32_t i = 0; i < count; ++i) {
    Core::String path;
    file.ReadString(path);
    if (file.IsFailed()) return;
    const std::string resource = SavedTrackPath(path);
    if (!resource.empty()) paths.push_back(Core::String(resource));
  }
  // Tracks are added before any playlist is read, since each Playlist::Load matches its entries
  // against its owner's tracks.
  AddTracks(paths);

  // The saved playlists, after the fresh "Default": each must be a playlist
  // whose record names this jukebox as its owner, and appear once.
  if (!file.ReadCount(count, 1)) return AbandonLoad(file);
  for (int32_t i = 0; i < count; ++i) {
    Playlist* list = file.ReadObjectAs<Playlist>();
    // A playlist already owned is refused: a record listed twice gets owner_ set on its first
    // appearance and fails on the second.
    if (file.IsFailed() || !list || list->loadedOwner_ != this || list->owner_) return AbandonLoad(file);
    list->loadedOwner_ = nullptr;
    list->owner_ = this;
    playlists_.emplace_back(list);
  }
  Playlist* current = file.ReadObjectAs<Playlist>();
  // The current playlist must be one this jukebox now lists, the fresh "Default" included.
  const bool own = std::any_of(playlists_.begin(), playlists_.end(), [&](const auto& p) { return p.Get() == current; });
  if (file.IsFailed() || !current || !own) return AbandonLoad(file);

  int32_t trackIndex = -1, repeatCounter = 0;
  bool active = false, repeat = false, shuffle = false, playing = false;
  float volume = 1.0f, fadeTime = 0.0f, fadeInRate = 0.0f, fadeOutRate = 0.0f, elapsed = 0.0f;
  file.ReadInt32(trackIndex);
  file.ReadInt32(repeatCounter);
  file.ReadBool(active);
  file.ReadBool(repeat);
  file.ReadBool(shuffle);
  file.ReadFloat(volume);
  file.ReadFloat(fadeTime);
  file.ReadFloat(fadeInRate);
  file.ReadFloat(fadeOutRate);
  file.ReadFloat(elapsed);
  file.ReadBool(playing);  // read and not used: the music starts again below
  const bool finite = std::isfinite(volume) && std::isfinite(fadeTime) && std::isfinite(fadeInRate) &&
                      std::isfinite(fadeOutRate) && std::isfinite(elapsed);
  // trackIndex -1 (nothing playing) is accepted; with 3 entries, -1 to 2 pass and 3 fails.
  if (file.IsFailed() || !finite || trackIndex < -1 || trackIndex >= current->GetEntriesCount()) {
    return AbandonLoad(file);
  }
  currentPlaylist_ = current;
  trackIndex_ = trackIndex;
  repeatCounter_ = repeatCounter;
  active_ = active;
  repeat_ = repeat;
  shuffle_ = shuffle;
  musicVolume_ = volume;
  SetFadeTime(fadeTime);
  fadeInRate_ = fadeInRate;
  fadeOutRate_ = fadeOutRate;
  elapsed_ = elapsed;
  // PlayTrack resets elapsed_ and repeatCounter_ to 0 and sets active_, so the entry restarts from
  // its beginning; with -1 it plays the first entry, or a shuffle draw.
  PlayTrack(trackIndex_);
}

}  // namespace Tandrel
