// SoundSource: one OpenAL source playing one loaded sound (WaveStream). The
// sound engine keeps every source in its list and hands out pointers to the
// records; the operations here take no lock of their own (the engine's
// locked operations and the streaming thread call them under its list lock).
#pragma once
#include <atomic>
#include <cstdint>

#include "math/Math_Vector3D.h"

class WaveStream;
class SoundEngine;

enum SoundSourceKind : int32_t {
  kSourceNothing = 0,       // no sound attached
  kSourceSingle = 1,        // one buffer
  kSourceIntroAndLoop = 2,  // a whole-loaded sound split into intro and loop
  kSourceStreamed = 3,      // any other sound of two or more buffers
};

class SoundSource {
 public:
  SoundSource() = default;
  SoundSource(const SoundSource&) = delete;
  SoundSource& operator=(const SoundSource&) = delete;

  // False when already created or when OpenAL refuses.
  bool Create(bool relative, bool looping);
  // Stops whatever plays and attaches `sound` (null detaches).
  bool Attach(WaveStream* sound);
  bool Detach();
  void Release();
  // Back to the first sample; a source that was playing plays on from there.
  bool Rewind();

  bool SetPosition(const Math::Vector3D& position);
  // Applied to OpenAL for single-buffer sources only; always stored.
  bool SetLooping(bool looping);
  bool SetGain(float gain);
  float GetGain() const { return gain_; }
  bool SetPitch(float pitch);
  float GetPitch() const { return pitch_; }
  bool SetReferenceDistance(float distance);
  float GetReferenceDistance() const { return referenceDistance_; }
  WaveStream* GetSound() const { return sound_; }

  bool IsCreated() const { return created_; }
  SoundSourceKind GetKind() const { return kind_; }
  const Math::Vector3D& GetPosition() const { return position_; }
  bool IsRelative() const { return relative_; }
  bool IsLooping() const { return looping_.load(); }
  bool IsStarted() const { return started_.load(); }
  uint32_t GetALSource() const { return alSource_; }

 private:
  friend class SoundEngine;

  // alSourceStop; when it succeeds the source is no longer started and a
  // streamed source is rewound. The rewind's result is not reported.
  bool StopForChange();
  // False when the query fails.
  bool QueryState(int32_t* state) const;

  bool created_ = false;
  SoundSourceKind kind_ = kSourceNothing;
  Math::Vector3D position_;
  bool relative_ = false;
  // Read by the streaming thread while the main thread may set it.
  std::atomic<bool> looping_{false};
  // Cleared by the streaming thread when playback ends; read without a lock.
  std::atomic<bool> started_{false};
  float gain_ = 1.0f;
  float pitch_ = 1.0f;
  float referenceDistance_ = 0.0f;
  uint32_t alSource_ = 0;
  WaveStream* sound_ = nullptr;
};
