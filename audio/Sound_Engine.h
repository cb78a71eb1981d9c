// SoundEngine: the game's one OpenAL sound engine. It owns the output device
// and context, the listener, every loaded sound (WaveStream), every source
// (SoundSource) and the streaming thread that keeps streamed sources fed.
// A plain object, created and deleted by the game.
//
// Without a sound device Initialize reports false and undoes what it made:
// the engine stays usable and silent, every later call is safe, loaders
// return null and source operations report false.
//
// Threads: everything here runs on the main thread except the streaming
// pass (Sound_Stream.cpp). The list lock guards the source list and what a
// source touches: the thread holds it for each pass, the main thread around
// creating, playing, stopping, rewinding and deleting sources. Setters and
// getters of one source, Pause, IsPlaying and IsStarted take no lock.
#pragma once
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "audio/Sound_File.h"
#include "audio/Sound_Source.h"
#include "core/Core_String.h"
#include "math/Math_Vector3D.h"
#include "platform/PAL_ThreadManager.h"

// A whole-loaded sound found again by its path and intro fraction.
struct SoundCacheEntry {
  Core::String path;
  float introFraction;
  WaveStream* sound;
};

// What the streaming thread has done so far (for diagnostics and benchmarks).
struct StreamingStats {
  uint32_t passes = 0;
  // Streams found stopped with buffers still queued: they ran dry before a
  // refill and were restarted.
  uint32_t underruns = 0;
  // Time spent inside passes, lock held.
  double busyMs = 0.0;
};

// The device name to open: the requested index when it is in the list, else
// the default entry; null (OpenAL's default device) when the list is empty.
const char* SelectDeviceName(const std::vector<Core::String>& names, int32_t defaultDevice, int32_t requested);

class SoundEngine {
 public:
  // Files whose samples reach this many bytes are streamed by LoadStream's callers.
  static constexpr uint32_t kStreamThreshold = 262144;
  // Seconds per chunk and chunks of a stream made by LoadStream.
  static constexpr float kStreamChunkSeconds = 0.5f;
  static constexpr uint32_t kStreamBufferCount = 2;

  SoundEngine();
  ~SoundEngine();
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // Device index -1 (or any index outside the list) opens the default device.
  // False when already initialised or on any failure; a failure undoes
  // everything this call made.
  bool Initialize(int32_t deviceIndex, int32_t pollMs);
  void Shutdown();

  bool SetListenerPosition(const Math::Vector3D& position);
  bool SetListenerPosition(float x, float y, float z) { return SetListenerPosition(Math::Vector3D(x, y, z)); }
  bool SetMasterVolume(float gain);
  float GetMasterVolume() const { return masterGain_; }
  // 0 none, 1 inverse, 2 inverse clamped, 3 linear, 4 linear clamped,
  // 5 exponent, 6 exponent clamped; other indices are stored only.
  bool SetDistanceModel(int32_t index);
  int32_t GetDistanceModel() const { return distanceModel_; }
  // Deletes every source, then every loaded sound and the cache.
  void ReleaseAll();
  // Moves whenever sources or sounds are freed in bulk (ReleaseAll,
  // ReleaseBuffers, destruction) and is never the same for two engines of
  // one process. Holders of source and sound pointers keep the value they
  // saw and drop their pointers once it has moved.
  uint64_t GetReleaseEpoch() const { return releaseEpoch_; }

  // Loaders: the new sound, or null.
  // Whole sound: one buffer (fraction 0) or intro and loop split at the fraction.
  WaveStream* LoadSound(const Core::String& path, float fraction);
  // Whole when the samples are fewer than `threshold` bytes, else a stream.
  WaveStream* LoadStream(const Core::String& path, uint32_t threshold);
  WaveStream* CreateStream(const Core::String& path, float seconds, uint32_t count);
  WaveStream* FindCachedSound(const Core::String& path, float fraction) const;
  // Every sound must be detached before (ReleaseAll deletes the sources first).
  void ReleaseBuffers();

  // Source operations; a null source gives null or false.
  SoundSource* CreateSource(WaveStream* sound, bool relative, bool looping);
  bool Play(SoundSource* source);
  bool Pause(SoundSource* source);
  bool Stop(SoundSource* source);
  bool Rewind(SoundSource* source);
  bool IsPlaying(SoundSource* source);
  bool IsStarted(SoundSource* source);
  bool DeleteSource(SoundSource* source);

  bool IsInitialized() const { return initialised_; }
  const std::vector<Core::String>& GetDeviceNames() const { return deviceNames_; }
  int32_t GetDefaultDevice() const { return defaultDevice_; }
  const Core::String& GetVendor() const { return vendor_; }
  const Core::String& GetVersion() const { return version_; }
  const Core::String& GetRenderer() const { return renderer_; }
  float GetSpeedOfSound() const { return speedOfSound_; }
  const Math::Vector3D& GetListenerPosition() const { return listenerPosition_; }
  int32_t GetPollInterval() const { return pollMs_; }
  // Main thread only: the thread never adds or removes records.
  size_t GetSourceCount() const { return sources_.size(); }
  size_t GetSoundCount() const { return sounds_.size(); }
  size_t GetCacheCount() const { return soundCache_.size(); }
  // Zeroes when the list lock cannot be taken.
  StreamingStats GetStreamingStats();
  // OpenAL buffers and sources made by any engine of the process and not
  // deleted yet.
  static int32_t GetLiveBufferCount();
  static int32_t GetLiveSourceCount();

 private:
  static void StreamingThread(PAL::Thread* thread);
  // One pass over the sources; the caller holds the list lock.
  void StreamPass();
  void UpdateStream(SoundSource& source);
  bool StopLocked(SoundSource* source);
  void DeleteAllSources();

  // Asks the streaming thread to stop and waits until it says it has ended.
  void StopStreamingThread();
  void DestroyLocks();
  void CloseDevice();
  // Undoes a failed Initialize (with the probe source when it was made).
  void AbandonInitialize(bool removeProbe);

  bool initialised_ = false;
  PAL::ThreadManager threads_;
  PAL::Thread* streamingThread_ = nullptr;
  void* listLock_ = nullptr;
  void* exitLock_ = nullptr;
  void* exitCondition_ = nullptr;
  // The predicate of the stop handshake, set by the thread under exitLock.
  std::atomic<bool> threadExited_{false};
  std::vector<Core::String> deviceNames_;
  int32_t defaultDevice_ = 0;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  Core::String vendor_;
  Core::String version_;
  Core::String renderer_;
  std::vector<WaveStream*> sounds_;
  std::vector<SoundCacheEntry> soundCache_;
  Math::Vector3D listenerPosition_;
  float masterGain_ = 1.0f;
  float speedOfSound_ = 0.0f;
  int32_t distanceModel_ = 2;
  std::list<SoundSource> sources_;
  int32_t pollMs_ = 1;
  StreamingStats stats_;
  uint64_t releaseEpoch_;
};
