/*
 * Runs the OpenAL side of the engine. The constructor lists the output devices and fills the Ogg
 * decoder table. Initialize starts the streaming thread, then opens the device, the context and a
 * probe source in that order, and any failure goes through AbandonInitialize, which undoes these
 * steps in reverse. Loaders build a WaveStream, fill its AL buffers and list it in sounds_ (whole
 * sounds also in the cache), and CreateSource pairs a sound with a new SoundSource in sources_.
 * Every change to sources_, and every play, stop or rewind, happens under the list lock, so the
 * streaming pass never sees a half-made or half-deleted source.
 */
#include "audio/Sound_Engine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "audio/Sound_ALCheck.h"
#include "core/Core_Memory.h"
#include "platform/PAL_Files.h"

namespace {

// Indexed by SetDistanceModel's argument, 0 to 6, in the order listed on that setter.
const ALenum kDistanceModels[7] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
};

using PAL::ThreadManager;

// A sound file that does not load is said once, with its reason; the
// caller goes on without the sound.
int32_t Reported(const Core::String& path, int32_t code) {
  // Success passes through without a report. Every code is returned unchanged, so callers can
  // compare the result with kSoundOk in the same expression.
  if (code == kSoundOk) return code;
  std::string why = GetSoundErrorText(code);
  // Only an open failure gets the platform's reason appended in parentheses; every other code is
  // reported with its text alone.
  if (code == kSoundCannotOpen) {
    const std::string unreadable = PAL::WhyUnreadable(path.c_str());
    if (!unreadable.empty()) why += " (" + unreadable + ")";
  }
  PAL::ReportUnloadableFile(path.ToStdString(), why + "; it stays silent");
  return code;
}

// Process-wide, so that an epoch names one engine's state at one time.
std::atomic<uint64_t> g_nextReleaseEpoch{1};
// fetch_add returns the value from before the increment, so the first call gets 1 and no two calls
// from any engine get the same value.
uint64_t NextReleaseEpoch() { return g_nextReleaseEpoch.fetch_add(1); }

}  // namespace

const char* SelectDeviceName(const std::vector<Core::String>& names, int32_t defaultDevice, int32_t requested) {
  if (names.empty()) return nullptr;
  int32_t index = requested;
  // A requested index outside the list falls back to the default: with 3 names and default 1, a
  // request of -1 or 5 both pick names[1].
  if (index < 0 || static_cast<size_t>(index) >= names.size()) index = defaultDevice;
  // The default is range-checked as well, and a bad one gives null, which alcOpenDevice takes as
  // the default device.
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return nullptr;
  // The pointer stays valid only while the vector is unchanged; deviceNames_ is filled only in the
  // constructor.
  return names[static_cast<size_t>(index)].c_str();
}

SoundEngine::SoundEngine() : releaseEpoch_(NextReleaseEpoch()) {
  // A list of NUL-terminated names ended by an empty one.
  const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
  const ALCchar* defaultName = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
  // Each step skips the name and its terminating NUL. The loop stops at the empty name that ends
  // the list, or at once when OpenAL returned null.
  for (const ALCchar* name = list; name && *name; name += std::strlen(name) + 1) {
    // Takes the index the matching name is about to get; with no match, defaultDevice_ keeps its
    // initial value.
    if (defaultName && std::strcmp(name, defaultName) == 0) defaultDevice_ = static_cast<int32_t>(deviceNames_.size());
    deviceNames_.emplace_back(name);
  }
  // Filled here rather than in Initialize, so Ogg files can be opened even when no device ever
  // opens.
  LoadOggVorbisApi();
}

SoundEngine::~SoundEngine() {
  // Moved before anything is freed, so pointer holders see their pointers are void.
  releaseEpoch_ = NextReleaseEpoch();
  Shutdown();
  ReleaseBuffers();
  UnloadOggVorbisApi();
  // Released without the list lock: Shutdown has already stopped any streaming thread.
  for (SoundSource& source : sources_) source.Release();
  sources_.clear();
}

// ---------------------------------------------------------------------------
// Start and stop

bool SoundEngine::Initialize(int32_t deviceIndex, int32_t pollMs) {
  // A second call is refused and leaves the running state untouched.
  if (initialised_) return false;
  pollMs_ = pollMs;

  listLock_ = threads_.CreateMutex(PAL::kMutexNormal);
  exitLock_ = threads_.CreateMutex(PAL::kMutexNormal);
  exitCondition_ = threads_.CreateCondition();
  // DestroyLocks skips null handles, so it frees exactly the objects that were made before the
  // failure.
  if (!listLock_ || !exitLock_ || !exitCondition_) {
    DestroyLocks();
    return false;
  }

  // Cleared before the thread starts, so StopStreamingThread waits for this thread's own exit
  // report and not one left from an earlier run.
  threadExited_ = false;
  streamingThread_ =
      threads_.CreateThread(&SoundEngine::StreamingThread, nullptr, this, PAL::GetPriorityTable().middle, false);
  if (!streamingThread_) {
    DestroyLocks();
    return false;
  }

  // When deviceIndex is outside the list, the default entry is used.
  device_ = alcOpenDevice(SelectDeviceName(deviceNames_, defaultDevice_, deviceIndex));
  if (!device_) {
    AbandonInitialize(false);
    return false;
  }
  context_ = alcCreateContext(device_, nullptr);
  // A context that cannot be made current is abandoned too, because every later AL call works on
  // the current context.
  if (!context_ || !alcMakeContextCurrent(context_)) {
    AbandonInitialize(false);
    return false;
  }

  // A listener-relative source that nothing else uses: proves the context
  // can make sources.
  if (!ThreadManager::Lock(listLock_)) {
    AbandonInitialize(false);
    return false;
  }
  sources_.emplace_back();
  const bool probed = sources_.back().Create(true, false);
  // A failed probe is popped here, which is why AbandonInitialize is told there is no probe to
  // remove.
  if (!probed) sources_.pop_back();
  ThreadManager::Unlock(listLock_);
  if (!probed) {
    AbandonInitialize(false);
    return false;
  }

  ALfloat speed = 0.0f;
  // From here on the probe exists, so each failure passes true and AbandonInitialize deletes the
  // probe.
  if (!CheckedAL([&] { alGetFloatv(AL_SPEED_OF_SOUND, &speed); })) {
    AbandonInitialize(true);
    return false;
  }
  speedOfSound_ = speed;
  // Applies the stored model (2 unless set earlier) to the new context. An index outside 0..6
  // needs no AL call and cannot fail.
  if (!SetDistanceModel(distanceModel_)) {
    AbandonInitialize(true);
    return false;
  }

  const ALchar* vendor = alGetString(AL_VENDOR);
  const ALchar* version = alGetString(AL_VERSION);
  const ALchar* renderer = alGetString(AL_RENDERER);
  vendor_ = vendor ? vendor : "";
  version_ = version ? version : "";
  renderer_ = renderer ? renderer : "";
  // Set last, so any failed step leaves initialised_ false and makes Shutdown a no-op.
  initialised_ = true;
  return true;
}

void SoundEngine::AbandonInitialize(bool removeProbe) {
  // The thread stops first: it may be in a pass over sources_, and it uses the locks that are
  // destroyed next.
  StopStreamingThread();
  // The probe source was appended last; its AL source goes before the context.
  if (removeProbe && !sources_.empty()) {
    sources_.back().Release();
    sources_.pop_back();
  }
  DestroyLocks();
  // The context closes only after the probe's AL source has been deleted while the context was
  // still current.
  CloseDevice();
  speedOfSound_ = 0.0f;
}

void SoundEngine::Shutdown() {
  if (!initialised_) return;
  // The thread is stopped before the locks it waits on are destroyed and before the device closes.
  StopStreamingThread();
  DestroyLocks();
  vendor_.clear();
  version_.clear();
  renderer_.clear();
  speedOfSound_ = 0.0f;
  CloseDevice();
  // Cleared last, so Initialize may run again.
  initialised_ = false;
}

void SoundEngine::StopStreamingThread() {
  if (!streamingThread_) return;
  // The thread reports its end under exitLock, and this side gives the lock
  // up only inside the wait, so the report cannot be missed; the flag makes
  // a spurious wake-up harmless.
  bool locked = ThreadManager::Lock(exitLock_);
  threads_.RequestStop(streamingThread_, false);
  // Wait returning true means the lock is held again, so the flag is re-checked under it. The loop
  // ends only once the thread has set threadExited_.
  while (!threadExited_) {
    if (locked && ThreadManager::Wait(exitCondition_, exitLock_)) continue;
    // A failed lock or wait (never expected): watch the flag without the lock.
    if (locked) ThreadManager::Unlock(exitLock_);
    locked = false;
    // Polls the flag without any lock; the flag is atomic, so this unlocked read is well defined.
    ThreadManager::Sleep(1, nullptr);
  }
  if (locked) ThreadManager::Unlock(exitLock_);
  // Cleared so that a second call returns at once.
  streamingThread_ = nullptr;
}

// Each handle is freed only if it was made and is then nulled, so this works after a partial
// Initialize or when called twice.
void SoundEngine::DestroyLocks() {
  if (listLock_) threads_.DestroyMutex(listLock_);
  if (exitLock_) threads_.DestroyMutex(exitLock_);
  if (exitCondition_) threads_.DestroyCondition(exitCondition_);
  listLock_ = nullptr;
  exitLock_ = nullptr;
  exitCondition_ = nullptr;
}

void SoundEngine::CloseDevice() {
  if (context_) {
    // The context is detached first, so no current context is left pointing at a destroyed one.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    context_ = nullptr;
  }
  if (device_) {
    alcCloseDevice(device_);
    device_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Listener

bool SoundEngine::SetListenerPosition(const Math::Vector3D& position) {
  // The cached value changes only when OpenAL accepted the call. Without a device the call fails
  // and the getter keeps its old value.
  if (!CheckedAL([&] { alListener3f(AL_POSITION, position.x, position.y, position.z); })) return false;
  listenerPosition_ = position;
  return true;
}

bool SoundEngine::SetMasterVolume(float gain) {
  // The same rule applies as for the position: masterGain_ follows OpenAL only on success.
  if (!CheckedAL([&] { alListenerf(AL_GAIN, gain); })) return false;
  masterGain_ = gain;
  return true;
}

bool SoundEngine::SetDistanceModel(int32_t index) {
  // Indices outside 0..6 skip OpenAL and are only stored, so the call succeeds without changing
  // the model.
  if (index >= 0 && index <= 6) {
    if (!CheckedAL([&] { alDistanceModel(kDistanceModels[index]); })) return false;
  }
  distanceModel_ = index;
  return true;
}

void SoundEngine::ReleaseAll() {
  // Also without a device: what was handed out before is void either way.
  releaseEpoch_ = NextReleaseEpoch();
  if (!ThreadManager::Lock(listLock_)) return;
  // Sources go before sounds because OpenAL refuses to delete a buffer a source still holds.
  DeleteAllSources();
  ReleaseBuffers();
  ThreadManager::Unlock(listLock_);
}

void SoundEngine::DeleteAllSources() {
  for (SoundSource& source : sources_) source.Release();
  sources_.clear();
}

// ---------------------------------------------------------------------------
// Loaders

// Running out of memory fails a load like a bad file: the loader returns
// null and keeps nothing it made.

WaveStream* SoundEngine::LoadSound(const Core::String& path, float fraction) try {
  // The unique_ptr owns the stream until it is listed. Every early return deletes it, and its
  // destructor deletes any AL buffers already made.
  std::unique_ptr<WaveStream> sound(new ("Sound_Engine", __LINE__) WaveStream());
  if (Reported(path, sound->LoadAll(path)) != kSoundOk) return nullptr;
  const ALsizei rate = static_cast<ALsizei>(sound->format_.sampleRate);
  bool ok;
  // Exactly 0 takes the single-buffer path; any other value, even a negative one, is clamped and
  // split.
  if (fraction == 0.0f) {
    sound->AllocateBufferNames(1);
    ok = GenALBuffers(1, sound->buffers_) &&
         CheckedAL([&] {
           alBufferData(sound->buffers_[0], sound->alFormat_, sound->data_, static_cast<ALsizei>(sound->dataSize_), rate);
         });
  } else {
    fraction = std::min(1.0f, std::max(0.0f, fraction));
    sound->introFraction_ = fraction;
    sound->AllocateBufferNames(2);
    // For 100000 bytes and fraction 0.25, split is 25000. With blockAlign 6 it then drops 25000 %
    // 6 = 4 to end at 24996, a whole frame.
    uint32_t split = static_cast<uint32_t>(static_cast<double>(sound->dataSize_) * fraction);
    split -= split % sound->format_.blockAlign;  // never 0: refused when opened
    ok = GenALBuffers(2, sound->buffers_) &&
         CheckedAL([&] {
           // The intro holds the bytes before the split, and buffers_[1] holds the rest.
           alBufferData(sound->buffers_[0], sound->alFormat_, sound->data_, static_cast<ALsizei>(split), rate);
         }) &&
         CheckedAL([&] {
           alBufferData(sound->buffers_[1], sound->alFormat_, sound->data_ + split,
                        static_cast<ALsizei>(sound->dataSize_ - split), rate);
         });
  }
  if (!ok) return nullptr;
  // Once both alBufferData calls succeed the samples are no longer needed here; on failure they
  // die with the stream.
  sound->FreeData();  // OpenAL holds the samples now
  // Keyed by the clamped fraction, so a request for 1.5 is stored as 1.
  SoundCacheEntry entry{path, fraction, sound.get()};
  // Both vectors reserve before either push, so a bad_alloc leaves them the same length while the
  // unique_ptr still owns the sound.
  sounds_.reserve(sounds_.size() + 1);
  soundCache_.reserve(soundCache_.size() + 1);
  sounds_.push_back(sound.get());
  soundCache_.push_back(std::move(entry));
  return sound.release();
} catch (const std::bad_alloc&) {
  return nullptr;
}

WaveStream* SoundEngine::LoadStream(const Core::String& path, uint32_t threshold) try {
  uint32_t dataSize = 0;
  {
    // The probe only reads the header to learn the sample size; it is destroyed before the real
    // load reopens the file.
    WaveStream probe;
    if (Reported(path, probe.Open(path)) != kSoundOk) return nullptr;
    dataSize = probe.dataSize_;
  }
  // With threshold 262144, a file with 100000 bytes of samples loads whole, and one with 300000
  // bytes is streamed.
  if (dataSize < threshold) return LoadSound(path, 0.0f);
  return CreateStream(path, kStreamChunkSeconds, kStreamBufferCount);
} catch (const std::bad_alloc&) {
  return nullptr;
}

WaveStream* SoundEngine::CreateStream(const Core::String& path, float seconds, uint32_t count) try {
  std::unique_ptr<WaveStream> sound(new ("Sound_Engine", __LINE__) WaveStream());
  if (Reported(path, sound->Open(path)) != kSoundOk) return nullptr;
  // Raised to at least two buffers; a count of 1 makes 2.
  const uint32_t buffers = std::max<uint32_t>(count, 2);
  sound->AllocateBufferNames(buffers);
  bool ok = GenALBuffers(static_cast<ALsizei>(buffers), sound->buffers_);
  if (ok && !sound->AllocateChunk(seconds)) ok = false;
  const ALsizei rate = static_cast<ALsizei>(sound->format_.sampleRate);
  for (uint32_t i = 0; ok && i < buffers; ++i) {
    uint32_t bytes = 0;
    // Each buffer takes the next chunk in file order, so the queue starts at the beginning of the
    // samples.
    sound->ReadChunk(&bytes);
    ok = CheckedAL([&] {
      alBufferData(sound->buffers_[i], sound->alFormat_, sound->data_, static_cast<ALsizei>(bytes), rate);
    });
  }
  if (!ok) return nullptr;
  // Listed so it is freed in bulk, but not cached, since each stream keeps its own read position.
  sounds_.push_back(sound.get());
  return sound.release();
} catch (const std::bad_alloc&) {
  return nullptr;
}

WaveStream* SoundEngine::FindCachedSound(const Core::String& path, float fraction) const {
  for (const SoundCacheEntry& entry : soundCache_) {
    // This is an exact float compare, so only the clamped fraction that LoadSound stored will
    // match.
    if (entry.path == path && entry.introFraction == fraction) return entry.sound;
  }
  return nullptr;
}

void SoundEngine::ReleaseBuffers() {
  releaseEpoch_ = NextReleaseEpoch();
  // Each WaveStream destructor deletes its own AL buffer names.
  for (WaveStream* sound : sounds_) delete sound;
  sounds_.clear();
  soundCache_.clear();
}

// ---------------------------------------------------------------------------
// Sources

SoundSource* SoundEngine::CreateSource(WaveStream* sound, bool relative, bool looping) {
  if (!sound) return nullptr;
  if (!ThreadManager::Lock(listLock_)) return nullptr;
  // std::list keeps element addresses stable, so the returned pointer survives later inserts and
  // erases of other sources.
  sources_.emplace_back();
  SoundSource* source = &sources_.back();
  if (!source->Create(relative, looping) || !source->Attach(sound)) {
    source->Release();
    sources_.pop_back();
    source = nullptr;
  }
  ThreadManager::Unlock(listLock_);
  return source;
}

bool SoundEngine::Play(SoundSource* source) {
  if (!source) return false;
  if (!ThreadManager::Lock(listLock_)) return false;
  bool played = false;
  int32_t state = 0;
  // A source that is already playing is left alone and reported false. When the state query fails,
  // the source is still told to play.
  if (!source->QueryState(&state) || state != AL_PLAYING) {
    played = CheckedAL([&] { alSourcePlay(source->alSource_); });
    // started_ is set only when OpenAL accepted the play.
    if (played) source->started_ = true;
  }
  ThreadManager::Unlock(listLock_);
  return played;
}

bool SoundEngine::Pause(SoundSource* source) {
  if (!source) return false;
  // Takes no lock, so it may run while the thread is inside a pass.
  return CheckedAL([&] { alSourcePause(source->alSource_); });
}

bool SoundEngine::StopLocked(SoundSource* source) {
  if (!CheckedAL([&] { alSourceStop(source->alSource_); })) return false;
  source->started_ = false;
  // A streamed source is also rewound, so the next Play starts from the beginning. The caller
  // holds the list lock.
  if (source->kind_ == kSourceStreamed) return source->Rewind();
  return true;
}

bool SoundEngine::Stop(SoundSource* source) {
  if (!source) return false;
  if (!ThreadManager::Lock(listLock_)) return false;
  const bool stopped = StopLocked(source);
  ThreadManager::Unlock(listLock_);
  return stopped;
}

bool SoundEngine::Rewind(SoundSource* source) {
  if (!source) return false;
  if (!ThreadManager::Lock(listLock_)) return false;
  const bool rewound = source->Rewind();
  ThreadManager::Unlock(listLock_);
  return rewound;
}

bool SoundEngine::IsPlaying(SoundSource* source) {
  if (!source) return false;
  int32_t state = 0;
  return source->QueryState(&state) && state == AL_PLAYING;
}

bool SoundEngine::IsStarted(SoundSource* source) { return source && source->started_; }

bool SoundEngine::DeleteSource(SoundSource* source) {
  if (!source) return false;
  if (!ThreadManager::Lock(listLock_)) return false;
  // The pointer is matched against the list before any use, so a pointer this engine does not hold
  // gives false and is never touched.
  auto it = std::find_if(sources_.begin(), sources_.end(), [source](const SoundSource& s) { return &s == source; });
  const bool found = it != sources_.end();
  if (found) {
    // The stop result is ignored; the source is released and erased either way.
    StopLocked(source);
    source->Release();
    sources_.erase(it);
  }
  ThreadManager::Unlock(listLock_);
  return found;
}

StreamingStats SoundEngine::GetStreamingStats() {
  if (!ThreadManager::Lock(listLock_)) return StreamingStats();
  // Copied under the lock because the thread updates stats_ during its passes.
  const StreamingStats stats = stats_;
  ThreadManager::Unlock(listLock_);
  return stats;
}

int32_t SoundEngine::GetLiveBufferCount() { return g_liveALBuffers; }
int32_t SoundEngine::GetLiveSourceCount() { return g_liveALSources; }
