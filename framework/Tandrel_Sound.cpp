#include "framework/Tandrel_Sound.h"

#include <atomic>
#include <cmath>

#include "audio/Sound_Engine.h"
#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_ScriptHooks.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {

Core::ClassRegistration s_registration("Tandrel::Sound", &Sound::Create);

// Silent clip ids start at 1 and only grow. Two silent clips of the same file therefore still
// differ in IsSame.
std::atomic<uint64_t> g_nextSilentId{1};

// A silent stand-in keeps a setting itself: taken while it exists and the
// value is valid.
template <class V>
bool KeepSilentSetting(const SoundVoice& voice, bool valid, V& field, V value) {
  // False for a voice that is not silent or not current, and for an invalid value; the field then
  // keeps its old value. For example, SetGain(-1) on a silent voice keeps the earlier gain.
  if (!voice.IsSilent() || !voice.Exists() || !valid) return false;
  field = value;
  return true;
}

}  // namespace

// ---- The engine ----

SoundEngine* CurrentSoundEngine() {
  Game* game = Game::GetInstance();
  return game ? game->GetSoundEngine() : nullptr;
}

SoundEngine* AudibleSoundEngine() {
  SoundEngine* engine = CurrentSoundEngine();
  // An engine that exists but is not initialised counts as none, so LoadFile makes a silent clip.
  return engine && engine->IsInitialized() ? engine : nullptr;
}

uint64_t CurrentSoundEpoch() {
  SoundEngine* engine = CurrentSoundEngine();
  // 0 without an engine. A clip or voice stamped here stays current only while the epoch reads the
  // same value.
  return engine ? engine->GetReleaseEpoch() : 0;
}

// ---- SoundClip ----

SoundClip SoundClip::FromEngine(SoundEngine* engine, WaveStream* sound) {
  SoundClip clip;
  // A default clip is not loaded, so a voice cannot be made from it.
  if (!engine || !sound) return clip;
  clip.sound_ = sound;
  clip.epoch_ = engine->GetReleaseEpoch();
  clip.path_ = sound->GetFileName();
  clip.duration_ = sound->GetDuration();
  clip.loaded_ = true;
  return clip;
}

SoundClip SoundClip::Silent(const Core::String& path) {
  SoundClip clip;
  WaveStream probe;
  // The file is opened only to learn its duration. A file that does not open gives an unloaded
  // clip.
  if (probe.Open(path) != kSoundOk) return clip;
  clip.epoch_ = CurrentSoundEpoch();
  clip.silentId_ = g_nextSilentId.fetch_add(1);
  clip.path_ = path;
  clip.duration_ = probe.GetDuration();
  clip.silent_ = true;
  clip.loaded_ = true;
  return clip;
}

// A clip from an earlier epoch reads as not loaded even though loaded_ is still set.
bool SoundClip::IsLoaded() const { return loaded_ && epoch_ == CurrentSoundEpoch(); }

WaveStream* SoundClip::GetSound() const { return !silent_ && IsLoaded() ? sound_ : nullptr; }

bool SoundClip::IsSame(const SoundClip& other) const {
  // Clips of different kinds or epochs never match. Silent clips compare by id, engine clips by
  // the sound pointer.
  if (!loaded_ || !other.loaded_ || silent_ != other.silent_ || epoch_ != other.epoch_) return false;
  return silent_ ? silentId_ == other.silentId_ : sound_ == other.sound_;
}

// ---- SoundVoice ----

bool SoundVoice::Create(const SoundClip& clip, bool relative, bool looping) {
  // Forgetting first means a failed Create leaves an empty voice. The earlier source is dropped
  // here, not deleted.
  Forget();
  if (!clip.IsLoaded()) return false;
  if (clip.IsSilent()) {
    kind_ = kSilent;
    looping_ = looping;
  } else {
    SoundEngine* engine = CurrentSoundEngine();
    // `relative` makes the source follow the listener; Sound passes it for kAtListener.
    source_ = engine ? engine->CreateSource(clip.GetSound(), relative, looping) : nullptr;
    if (!source_) return false;
    kind_ = kEngine;
  }
  clip_ = clip;
  epoch_ = CurrentSoundEpoch();
  return true;
}

void SoundVoice::Delete() {
  if (SoundSource* source = Source()) CurrentSoundEngine()->DeleteSource(source);
  Forget();
}

// Every field goes back to its default. The engine is not told, so any source stays with it.
void SoundVoice::Forget() { *this = SoundVoice(); }

bool SoundVoice::Exists() const { return kind_ != kNone && epoch_ == CurrentSoundEpoch(); }

SoundSource* SoundVoice::Source() const { return kind_ == kEngine && Exists() ? source_ : nullptr; }

bool SoundVoice::Play() {
  if (SoundSource* source = Source()) return CurrentSoundEngine()->Play(source);
  // A silent voice that already plays answers false to a second Play.
  if (kind_ != kSilent || !Exists() || playing_) return false;
  playing_ = true;
  started_ = true;
  return true;
}

bool SoundVoice::Pause() {
  if (SoundSource* source = Source()) return CurrentSoundEngine()->Pause(source);
  if (kind_ != kSilent || !Exists()) return false;
  playing_ = false;
  return true;
}

bool SoundVoice::Stop() {
  if (SoundSource* source = Source()) return CurrentSoundEngine()->Stop(source);
  if (kind_ != kSilent || !Exists()) return false;
  playing_ = false;
  started_ = false;
  position_ = 0.0;
  return true;
}

bool SoundVoice::Rewind() {
  if (SoundSource* source = Source()) return CurrentSoundEngine()->Rewind(source);
  if (kind_ != kSilent || !Exists()) return false;
  position_ = 0.0;
  return true;
}

bool SoundVoice::IsPlaying() const {
  if (SoundSource* source = Source()) return CurrentSoundEngine()->IsPlaying(source);
  return kind_ == kSilent && Exists() && playing_;
}

bool SoundVoice::IsStarted() const {
  if (SoundSource* source = Source()) return CurrentSoundEngine()->IsStarted(source);
  return kind_ == kSilent && Exists() && started_;
}

bool SoundVoice::SetGain(float gain) {
  if (SoundSource* source = Source()) return source->SetGain(gain);
  return KeepSilentSetting(*this, gain >= 0.0f, gain_, gain);
}

float SoundVoice::GetGain() const {
  if (SoundSource* source = Source()) return source->GetGain();
  return kind_ == kSilent && Exists() ? gain_ : 0.0f;
}

bool SoundVoice::SetPitch(float pitch) {
  if (SoundSource* source = Source()) return source->SetPitch(pitch);
  return KeepSilentSetting(*this, pitch > 0.0f, pitch_, pitch);
}

float SoundVoice::GetPitch() const {
  if (SoundSource* source = Source()) return source->GetPitch();
  return kind_ == kSilent && Exists() ? pitch_ : 1.0f;
}

bool SoundVoice::SetLooping(bool looping) {
  if (SoundSource* source = Source()) return source->SetLooping(looping);
  return KeepSilentSetting(*this, true, looping_, looping);
}

bool SoundVoice::SetReferenceDistance(float distance) {
  if (SoundSource* source = Source()) return source->SetReferenceDistance(distance);
  return kind_ == kSilent && Exists();
}

bool SoundVoice::SetPosition(const Math::Vector3D& position) {
  if (SoundSource* source = Source()) return source->SetPosition(position);
  return kind_ == kSilent && Exists();
}

bool SoundVoice::PlaysSameAs(const SoundClip& clip) const { return Exists() && clip_.IsSame(clip); }

bool SoundVoice::PlaysSameAs(const SoundVoice& other) const { return other.Exists() && PlaysSameAs(other.clip_); }

void SoundVoice::Advance(float dt) {
  // !(dt > 0) also turns away a NaN step.
  if (kind_ != kSilent || !Exists() || !playing_ || !(dt > 0.0f)) return;
  // Time runs at the pitch: pitch 2 over dt 0.5 moves the position one second through the clip.
  position_ += static_cast<double>(dt) * pitch_;
  const double duration = clip_.GetDuration();
  if (position_ < duration) return;
  if (looping_ && duration > 0.0) {
    // Wraps into the clip: duration 3 and position 3.5 give 0.5. A clip of duration 0 stops
    // instead.
    position_ = std::fmod(position_, duration);
  } else {
    // Ended: stopped at its start, as the streaming thread leaves a source.
    playing_ = false;
    started_ = false;
    position_ = 0.0;
  }
}

// ---- Sound ----

Sound::Sound() = default;

Sound::Sound(const Core::String& path, int32_t positionMode, float intensity, bool looping, float introFraction,
             bool inMemory) {
  LoadFile(path, positionMode, intensity, looping, introFraction, inMemory);
}

Core::Object* Sound::Create() { return new ("Tandrel_Sound", __LINE__) Sound(); }

void Sound::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Sound"); }

void Sound::LoadFile(const Core::String& path, int32_t positionMode, float intensity, bool looping,
                     float introFraction, bool inMemory) {
  inMemory_ = inMemory;
  if (SoundEngine* engine = AudibleSoundEngine()) {
    WaveStream* sound = engine->FindCachedSound(path, introFraction);
    if (!sound) {
      // A clip with an intro or one asked to be in memory is loaded whole; any other is streamed.
      sound = introFraction != 0.0f || inMemory ? engine->LoadSound(path, introFraction)
                                                : engine->LoadStream(path, SoundEngine::kStreamThreshold);
    }
    clip_ = SoundClip::FromEngine(engine, sound);
  } else {
    clip_ = SoundClip::Silent(path);
  }
  // The name changes only on a load that worked, so Save and Clone keep the earlier file's name
  // after a failed load.
  if (clip_.IsLoaded()) fileName_ = clip_.GetFileName();
  introFraction_ = introFraction;
  intensity_ = intensity;
  looping_ = looping;
  positionMode_ = positionMode;
  // A new file resets the wanted volume and pitch; Play hands them to the next voice.
  volume_ = 1.0f;
  pitch_ = 1.0f;
  // A source of the earlier file stays with the engine until its next release.
  voice_.Forget();
}

bool Sound::Play(bool rewind) {
  if (!voice_.Exists()) {
    // Placed at once: a new source would otherwise be heard for a frame at
    // the origin with the library's reference distance.
    if (voice_.Create(clip_, positionMode_ == kAtListener, looping_)) PlaceSource();
  } else if (rewind) {
    // Stop rather than Rewind: on a silent voice it also clears started_ and the position, so the
    // Play below starts from the beginning.
    voice_.Stop();
  }
  if (voice_.Exists()) {
    // SetVolume and SetPitch never store invalid values; the checks keep the voice away from them
    // all the same.
    if (volume_ >= 0.0f) voice_.SetGain(volume_);
    if (pitch_ > 0.0f) voice_.SetPitch(pitch_);
    voice_.SetLooping(looping_);
  }
  return voice_.Play();
}

void Sound::Stop() { voice_.Stop(); }
void Sound::Pause() { voice_.Pause(); }
void Sound::Rewind() { voice_.Rewind(); }
bool Sound::IsPlaying() const { return voice_.IsPlaying(); }

void Sound::SetVolume(float volume) {
  if (volume < 0.0f) return;
  volume_ = volume;
  voice_.SetGain(volume);
}

// A live voice answers with its own gain; otherwise the wanted volume is returned.
float Sound::GetVolume() const { return voice_.Exists() ? voice_.GetGain() : volume_; }

void Sound::SetPitch(float pitch) {
  if (!(pitch > 0.0f)) return;
  pitch_ = pitch;
  voice_.SetPitch(pitch);
}

float Sound::GetPitch() const { return voice_.Exists() ? voice_.GetPitch() : pitch_; }

void Sound::SetLooping(bool looping) {
  looping_ = looping;
  voice_.SetLooping(looping);
}

void Sound::Destroy() {
  GameObject::Destroy();
  // The voice is left existing but not started.
  voice_.Stop();
}

void Sound::FrameUpdate(float dt) {
  GameObject::FrameUpdate(dt);
  Update(dt);
  // Advanced first, so a silent voice that ends in this frame is already not started and is
  // deleted below in the same frame.
  voice_.Advance(dt);
  if (!voice_.Exists()) return;
  PlaceSource();
  // Finished or stopped: the next Play makes a new source.
  if (!voice_.IsStarted()) voice_.Delete();
}

void Sound::PlaceSource() {
  voice_.SetReferenceDistance(intensity_);
  const Math::Point2D& p = GetPosition();
  if (positionMode_ == kInListenerPlane) {
    // The listener's depth: only the distance in the plane is heard.
    Camera* listener = Camera::GetActiveListener();
    // Without a listener, or one outside a layer, the depth is 0.
    const float z = listener && listener->GetLayer() ? listener->GetLayer()->GetZOrder() : 0.0f;
    voice_.SetPosition(Math::Vector3D(p.x, p.y, z));
  } else if (positionMode_ == kInOwnLayer) {
    voice_.SetPosition(Math::Vector3D(p.x, p.y, GetLayer() ? GetLayer()->GetZOrder() : 0.0f));
  }
  // At the listener: a listener-relative source stays where it is.
}

// The copy loads the file again by name, and its voice starts empty. OnClone is called on this
// sound's script with the original, not the copy, as its argument.
Sound* Sound::Clone() {
  Sound* copy = new ("Tandrel_Sound", __LINE__) Sound(fileName_, positionMode_, intensity_, looping_, introFraction_,
                                                      inMemory_);
  if (volume_ >= 0.0f) copy->volume_ = volume_;
  if (pitch_ > 0.0f) copy->pitch_ = pitch_;
  copy->SetName(GetName());
  copy->SetPosition(GetPosition());
  if (IsHookEnabled()) CallScriptFunction(script_, "OnClone", this);
  return copy;
}

// ---- Records ----

void Sound::Save(Core::File& file) {
  GameObject::Save(file);
  // Only the bare file name is stored; Load looks it up again in the sounds folder.
  file.WriteString(Core::String::StripDirectory(fileName_));
  file.WriteInt32(positionMode_);
  file.WriteFloat(introFraction_);
  file.WriteBool(inMemory_);
  // The live voice's values when it exists, else the wanted ones.
  file.WriteFloat(GetVolume());
  file.WriteFloat(GetPitch());
  file.WriteFloat(intensity_);
  file.WriteBool(looping_);
  file.WriteBool(voice_.IsPlaying());
}

void Sound::Load(Core::File& file) {
  GameObject::Load(file);
  Core::String name;
  int32_t mode = kAtListener;
  float fraction = 0.0f, volume = 1.0f, pitch = 1.0f, intensity = 0.0f;
  bool inMemory = false, looping = false, playing = false;
  file.ReadString(name);
  file.ReadInt32(mode);
  file.ReadFloat(fraction);
  file.ReadBool(inMemory);
  file.ReadFloat(volume);
  file.ReadFloat(pitch);
  file.ReadFloat(intensity);
  file.ReadBool(looping);
  file.ReadBool(playing);
  // A short record changes nothing beyond what the base Load read.
  if (file.IsFailed()) return;
  // Values no saved sound can have mean the record is damaged.
  if (!std::isfinite(fraction) || !std::isfinite(volume) || !std::isfinite(pitch) || !std::isfinite(intensity)) {
    file.SetFailed();
    return;
  }
  // Only a plain name is looked up, and only in the sounds folder: a record
  // must not reach files elsewhere.
  const std::string path = PAL::ResourcePath("Sounds", name.ToStdString());
  // A name the folder lookup refuses keeps the current file, but the settings below are still
  // applied.
  if (!path.empty()) LoadFile(Core::String(path), mode, intensity, looping, fraction, inMemory);
  SetVolume(volume);
  SetPitch(pitch);
  // Play(false): an existing voice is not rewound.
  if (playing) Play(false);
}

void Sound::NetworkSyncSend(Core::File& file) {
  GameObject::NetworkSyncSend(file);
  file.WriteFloat(GetVolume());
  file.WriteFloat(GetPitch());
  file.WriteFloat(intensity_);
  file.WriteBool(looping_);
  file.WriteBool(voice_.IsPlaying());
}

void Sound::NetworkSyncReceive(Core::File& file) {
  GameObject::NetworkSyncReceive(file);
  float volume = 1.0f, pitch = 1.0f, intensity = 0.0f;
  bool looping = false, playing = false;
  file.ReadFloat(volume);
  file.ReadFloat(pitch);
  file.ReadFloat(intensity);
  file.ReadBool(looping);
  file.ReadBool(playing);
  if (file.IsFailed()) return;
  SetLooping(looping);
  intensity_ = intensity;
  SetVolume(volume);
  SetPitch(pitch);
  if (playing) {
    // A voice that already plays is left alone. One that does not is started again from the
    // beginning.
    if (!voice_.IsPlaying()) Play(true);
  } else {
    voice_.Stop();
  }
}

}  // namespace Tandrel
