// Tandrel::JukeBox: a level's background music. It holds a list of music
// tracks and named playlists over them, and plays one entry of the current
// playlist at a time: fading it in, cross-fading to the next entry shortly
// before the end (fade time seconds), replaying entries that ask for it,
// shuffling, wrapping around with repeat, and fading out when stopped. The
// level owns it and calls Update once per frame.
//
// Tracks and the two voices (the entry that plays, the one that fades out)
// are SoundClip and SoundVoice handles (Tandrel_Sound.h): the engine frees
// them at every level switch and the handles then read as empty. Without a
// sound device the voices are silent stand-ins, so tracks, fades and
// repeats advance in time exactly as they would be heard.
//
// Fades: a fade time of 0 or less, or no time left before a track's end,
// means an immediate change, never a division by zero.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "framework/Tandrel_Sound.h"

namespace Tandrel {

class JukeBox;

struct PlaylistEntry {
  // The path the entry was made with.
  Core::String path;
  SoundClip track;
  // Plays after the first play of the entry before it advances.
  int32_t repeatCount = 0;
  bool played = false;
};

// One named, ordered list of a jukebox's tracks.
class Playlist : public Core::Object {
 public:
  Playlist() = default;
  Playlist(const Playlist&) = delete;
  Playlist& operator=(const Playlist&) = delete;

  static Core::Object* Create();

  void Save(Core::File& file) override;
  // Entries are kept only when the owner read with them has a track of
  // exactly that path.
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Playlist"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // True for an empty list.
  bool AllPlayed() const;
  void ClearPlayed();

  const Core::String& GetName() const { return name_; }
  // The jukebox that lists it; null once that jukebox is gone.
  JukeBox* GetOwner() const { return owner_; }
  int32_t GetEntriesCount() const { return static_cast<int32_t>(entries_.size()); }
  // Null outside 0 .. count - 1.
  const PlaylistEntry* GetEntry(int32_t index) const;
  // Negative counts become 0; false for an index outside the list.
  bool SetRepeatCount(int32_t index, int32_t count);

 private:
  friend class JukeBox;
  PlaylistEntry* Entry(int32_t index);

  std::vector<PlaylistEntry> entries_;
  Core::String name_;
  // Not counted: the jukebox counts the playlist. Set only by the jukebox
  // that lists this playlist, which clears it when it goes.
  JukeBox* owner_ = nullptr;
  // The owner named by the record that Load read, for the jukebox reading
  // its own playlists to check; compared, never followed.
  const JukeBox* loadedOwner_ = nullptr;
};

class JukeBox : public Core::Object {
 public:
  // The class registry's form: no tracks, no playlists; Load sets the rest.
  JukeBox() = default;
  // Loads the tracks (see AddTracks).
  explicit JukeBox(const std::vector<Core::String>& paths);
  JukeBox(const JukeBox&) = delete;
  JukeBox& operator=(const JukeBox&) = delete;
  // Its playlists forget it; sources stay with the engine until its next release.
  ~JukeBox() override;

  static Core::Object* Create();

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  // Checks every object it reads: playlists must be playlists of this
  // jukebox, the current one among them. A damaged record fails the file
  // and leaves the jukebox silent with its tracks and "Default".
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::JukeBox"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Loads each path (streamed when large) and keeps those that load; makes
  // a current playlist "Default" of them and resets the playing state.
  void AddTracks(const std::vector<Core::String>& paths);
  // A new playlist of this jukebox; current when there is none.
  Playlist* CreatePlaylist(const Core::String& name);
  // The first of that name, or null.
  Playlist* FindPlaylist(const Core::String& name) const;
  // Stops the music and makes the named playlist current; false when none has the name.
  bool SetCurrentPlaylist(const Core::String& name);

  // Plays entry `index` of the current playlist, or for an index outside
  // it a random unplayed entry (shuffle) or the first. The entry that
  // played fades out. False with no entries or when the source cannot start.
  bool PlayTrack(int32_t index);
  // Fades the playing entry out and forgets the position in the playlist.
  void StopMusic();
  // Moves the playing entry to `volume` over `fadeSeconds` (at once for 0 or
  // less); ignored while nothing plays.
  void SetMusicVolume(float volume, float fadeSeconds);
  void SetRepeat(bool on) { repeat_ = on; }
  bool GetRepeat() const { return repeat_; }
  void SetShuffle(bool on) { shuffle_ = on; }
  bool GetShuffle() const { return shuffle_; }
  // Negative values become 0.
  void SetFadeTime(float seconds);
  float GetFadeTime() const { return fadeTime_; }
  // Once per frame, by the level.
  void Update(float dt);

  void PauseMusic();
  // Back to the start of the playing entry.
  void RewindMusic();
  bool IsPlaying() const;
  // The playing entry's gain, 0 when nothing plays.
  float GetMusicVolume() const;
  // The volume the playing entry fades to.
  float GetTargetVolume() const { return musicVolume_; }
  int32_t GetCurrentTrack() const { return trackIndex_; }
  void NextTrack();
  void PreviousTrack();

  bool IsActive() const { return active_; }
  int32_t GetRepeatCounter() const { return repeatCounter_; }
  float GetElapsed() const { return elapsed_; }
  int32_t GetTracksCount() const { return static_cast<int32_t>(tracks_.size()); }
  const std::vector<SoundClip>& GetTracks() const { return tracks_; }
  int32_t GetPlaylistsCount() const { return static_cast<int32_t>(playlists_.size()); }
  Playlist* GetPlaylist(int32_t index) const;
  Playlist* GetCurrentPlaylist() const { return currentPlaylist_; }
  const SoundVoice& GetPlayingVoice() const { return playing_; }
  const SoundVoice& GetFadingVoice() const { return fading_; }

 private:
  // The draw of shuffle: a random entry not yet played; -1 when all are.
  int32_t DrawUnplayed(const Playlist& list) const;
  // The current entry still has plays to come.
  bool HasReplaysLeft() const;
  // Starts the entry after the current one (Update's advance).
  void Advance();
  // The playing voice starts fading out over `seconds`.
  void FadeOutPlaying(float seconds);
  // Back to what AddTracks leaves, after a damaged record.
  void AbandonLoad(Core::File& file);

  std::vector<SoundClip> tracks_;
  std::vector<Core::SmartPointer<Playlist>> playlists_;
  Playlist* currentPlaylist_ = nullptr;  // one of playlists_; not counted
  int32_t trackIndex_ = -1;
  int32_t repeatCounter_ = 0;
  SoundVoice playing_;
  SoundVoice fading_;
  bool active_ = false;
  bool repeat_ = false;
  bool shuffle_ = false;
  float musicVolume_ = 1.0f;
  float fadeTime_ = 0.0f;
  float fadeInRate_ = 0.0f;
  float fadeOutRate_ = 0.0f;
  float elapsed_ = 0.0f;
};

}  // namespace Tandrel
