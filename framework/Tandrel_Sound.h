// Tandrel::Sound: a game object that plays one sound file, heard at the
// listener or placed in the world; and the two handles through which sound
// objects and jukeboxes (Tandrel_JukeBox.h) hold what the sound engine owns.
//
// Design note: holding what the engine owns.
// The sound engine frees every source and loaded sound at each level switch
// (SoundEngine::ReleaseAll), whoever still points at them: a sound object
// kept alive by a script, a jukebox whose level is released just before the
// switch. So nothing here keeps a bare engine pointer. SoundClip (a loaded
// sound) and SoundVoice (a playing source) pair the pointer with the
// engine's release epoch and use it only while the epoch has not moved and
// the game still has that engine; afterwards they read as empty and every
// operation on them does nothing and reports false.
//
// Without a sound device (the engine failed to initialise, or there is no
// game at all) nothing can be loaded or played, yet the game must play the
// same. A clip then keeps the file's name and length, read from its header,
// and a voice of such a clip is a silent stand-in that keeps the time a
// source would play (started, paused, ended, looping); its holder moves it
// on in its per-frame update, as the streaming thread moves a real source.
#pragma once
#include <cstdint>

#include "core/Core_String.h"
#include "framework/Tandrel_GameObject.h"
#include "math/Math_Vector3D.h"

class SoundEngine;
class SoundSource;
class WaveStream;

namespace Tandrel {

// The game's sound engine, or null (no game, or after its shut-down).
SoundEngine* CurrentSoundEngine();
// The game's engine when it has an open device, else null: then sounds are
// silent stand-ins.
SoundEngine* AudibleSoundEngine();
// The current engine's release epoch; 0 without an engine.
uint64_t CurrentSoundEpoch();

// A loaded sound as sound objects and jukeboxes hold it.
class SoundClip {
 public:
  SoundClip() = default;

  // The engine's sound; a null sound gives an empty clip.
  static SoundClip FromEngine(SoundEngine* engine, WaveStream* sound);
  // The file's name and length from its header; empty when it cannot be read.
  static SoundClip Silent(const Core::String& path);

  // Loaded and not voided by a release of the engine since.
  bool IsLoaded() const;
  bool IsSilent() const { return silent_; }
  // The engine's sound while the clip is loaded and audible, else null.
  WaveStream* GetSound() const;
  // The path it was loaded from (kept after a release, empty when it never loaded).
  const Core::String& GetFileName() const { return path_; }
  // Seconds.
  double GetDuration() const { return duration_; }
  // Both name the same loaded sound.
  bool IsSame(const SoundClip& other) const;

 private:
  WaveStream* sound_ = nullptr;
  uint64_t epoch_ = 0;
  // Tells silent clips apart the way sound pointers tell audible ones.
  uint64_t silentId_ = 0;
  Core::String path_;
  double duration_ = 0.0;
  bool silent_ = false;
  bool loaded_ = false;
};

// One playing instance of a clip: an engine source, or a silent stand-in.
// Copies refer to the same source; one holder deletes it.
class SoundVoice {
 public:
  // Replaces what the voice held (without deleting it). False, and empty,
  // when the clip is not loaded or no source can be made.
  bool Create(const SoundClip& clip, bool relative, bool looping);
  // Deletes the engine's source when it is still the engine's; empty after.
  void Delete();
  // Lets go without deleting: a source stays in the engine until its next release.
  void Forget();
  bool Exists() const;

  // As the engine's operations of the same names; false when empty.
  bool Play();
  bool Pause();
  bool Stop();
  bool Rewind();
  // Plays now (not paused, not ended).
  bool IsPlaying() const;
  // Was started and has not been seen to end or been stopped.
  bool IsStarted() const;

  bool SetGain(float gain);
  float GetGain() const;
  bool SetPitch(float pitch);
  float GetPitch() const;
  bool SetLooping(bool looping);
  bool SetReferenceDistance(float distance);
  bool SetPosition(const Math::Vector3D& position);

  // Both play the same loaded sound.
  bool PlaysSameAs(const SoundClip& clip) const;
  bool PlaysSameAs(const SoundVoice& other) const;
  double GetDuration() const { return clip_.GetDuration(); }
  bool IsSilent() const { return kind_ == kSilent; }
  // Silent stand-ins only: seconds heard of the current play.
  double GetSilentPosition() const { return position_; }

  // Moves a silent stand-in on by dt seconds (at its pitch); an engine
  // source is moved by the streaming thread, so this does nothing then.
  void Advance(float dt);

 private:
  enum Kind : int32_t { kNone, kEngine, kSilent };
  // The source while it is still the engine's, else null.
  SoundSource* Source() const;

  Kind kind_ = kNone;
  SoundClip clip_;
  SoundSource* source_ = nullptr;
  uint64_t epoch_ = 0;
  // The silent stand-in's state.
  bool started_ = false;
  bool playing_ = false;
  bool looping_ = false;
  double position_ = 0.0;
  float gain_ = 1.0f;
  float pitch_ = 1.0f;
};

class Sound : public GameObject {
 public:
  // Where the source is placed each frame.
  enum PositionMode : int32_t {
    kAtListener = 0,        // listener-relative: the object's position is ignored
    kInListenerPlane = 1,   // at the object, at the depth of the listener's layer
    kInOwnLayer = 2,        // at the object, at the depth of its own layer
  };

  // The class registry's form: nothing loaded; Load sets the rest.
  Sound();
  Sound(const Core::String& path, int32_t positionMode, float intensity, bool looping, float introFraction,
        bool inMemory);
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  static Core::Object* Create();

  // ---- Core::Object ----
  void PushToScript(lua_State* state) override;
  // A new sound of the same file and settings, name and position; no script.
  Sound* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Sound"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // ---- Game-object operations ----
  // The game object's Destroy, then the source is stopped.
  void Destroy() override;
  void NetworkSyncSend(Core::File& file) override;
  void NetworkSyncReceive(Core::File& file) override;
  // The game object's step and its update once more; then the source's
  // reference distance and position, and a finished source is let go.
  void FrameUpdate(float dt) override;

  // ---- Sound ----
  // Files below the stream threshold load whole and are shared through the
  // engine's cache; larger ones stream, unless in memory or with an intro.
  void LoadFile(const Core::String& path, int32_t positionMode, float intensity, bool looping, float introFraction,
                bool inMemory);
  // Makes a source on the first play. With rewind a sound that plays starts
  // over; without, it is left alone and the result is false.
  bool Play(bool rewind);
  void Stop();
  void Pause();
  void Rewind();
  bool IsPlaying() const;
  bool HasSource() const { return voice_.Exists(); }

  // Negative volumes are ignored.
  void SetVolume(float volume);
  // The source's gain while it exists, else the stored volume.
  float GetVolume() const;
  // Zero or negative pitches are ignored.
  void SetPitch(float pitch);
  float GetPitch() const;
  // The source's reference distance, applied every frame.
  void SetIntensity(float intensity) { intensity_ = intensity; }
  float GetIntensity() const { return intensity_; }
  void SetLooping(bool looping);
  bool GetLooping() const { return looping_; }

  const Core::String& GetFileName() const { return fileName_; }
  int32_t GetPositionMode() const { return positionMode_; }
  float GetIntroFraction() const { return introFraction_; }
  bool IsInMemory() const { return inMemory_; }
  const SoundClip& GetClip() const { return clip_; }
  const SoundVoice& GetVoice() const { return voice_; }

 private:
  // The source's reference distance and position for the position mode.
  void PlaceSource();

  SoundClip clip_;
  SoundVoice voice_;
  Core::String fileName_;
  bool looping_ = false;
  float introFraction_ = 0.0f;
  int32_t positionMode_ = kAtListener;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  float intensity_ = 0.0f;
  bool inMemory_ = false;
};

}  // namespace Tandrel
