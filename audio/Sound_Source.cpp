/*
 * Wraps one OpenAL source and the WaveStream attached to it. Create makes the source and sets
 * whether it is relative. Attach first stops the source and drops any earlier sound, then either
 * binds a sound's only buffer or queues all of its buffers, and the buffer count picks the
 * source's kind. Rewind, and the stop before each change, refill a streamed source's buffers from
 * the start of the stream. Each setter stores its value only when the OpenAL call succeeds.
 */
#include "audio/Sound_Source.h"

#include <AL/al.h>

#include <vector>

#include "audio/Sound_ALCheck.h"
#include "audio/Sound_File.h"

bool SoundSource::QueryState(int32_t* state) const {
  ALint value = 0;
  // On failure `*state` is left untouched, so callers must check the result before reading it.
  if (!CheckedAL([&] { alGetSourcei(alSource_, AL_SOURCE_STATE, &value); })) return false;
  *state = value;
  return true;
}

bool SoundSource::Create(bool relative, bool looping) {
  if (created_) return false;
  ALuint name = 0;
  if (!GenALSource(&name)) return false;
  // If setting the relative flag fails, the new source name is deleted so that no OpenAL source is
  // left behind.
  if (!CheckedAL([&] { alSourcei(name, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE); })) {
    DeleteALSource(name);
    return false;
  }
  alSource_ = name;
  relative_ = relative;
  // Right after creation the kind is still nothing, so this only stores the flag; Attach applies
  // it to OpenAL once the kind is single.
  SetLooping(looping);
  created_ = true;
  return true;
}

bool SoundSource::StopForChange() {
  if (!CheckedAL([&] { alSourceStop(alSource_); })) return false;
  started_ = false;
  if (kind_ == kSourceStreamed) Rewind();
  return true;
}

bool SoundSource::Detach() {
  // The stop's result is ignored, and the buffer binding is cleared whatever it returned.
  StopForChange();
  kind_ = kSourceNothing;
  if (!CheckedAL([&] { alSourcei(alSource_, AL_BUFFER, 0); })) return false;
  sound_ = nullptr;
  return true;
}

void SoundSource::Release() {
  Detach();
  DeleteALSource(alSource_);
  alSource_ = 0;
}

bool SoundSource::Attach(WaveStream* sound) {
  if (!sound) return Detach();
  StopForChange();
  if (sound_ && !Detach()) return false;
  const uint32_t count = sound->bufferCount_;
  // By this point any earlier sound is already detached, so a sound with no buffers leaves the
  // source empty.
  if (count == 0) return false;
  if (count == 1) {
    if (!CheckedAL([&] { alSourcei(alSource_, AL_BUFFER, static_cast<ALint>(sound->buffers_[0])); })) return false;
    kind_ = kSourceSingle;
    SetLooping(looping_);  // now that the kind is single
  } else {
    if (!CheckedAL([&] { alSourceQueueBuffers(alSource_, static_cast<ALsizei>(count), sound->buffers_); })) return false;
    // For example, two buffers with a nonzero intro fraction give intro-and-loop; two with a zero
    // fraction, or three, give streamed.
    kind_ = (count == 2 && sound->introFraction_ != 0.0f) ? kSourceIntroAndLoop : kSourceStreamed;
  }
  sound_ = sound;
  return true;
}

bool SoundSource::Rewind() {
  int32_t state = 0;
  // The state is taken before any stop, so a source that was playing resumes after the rewind.
  const bool wasPlaying = QueryState(&state) && state == AL_PLAYING;
  if (kind_ == kSourceStreamed) {
    if (!CheckedAL([&] { alSourceStop(alSource_); })) return false;
    ALint processed = 0;
    if (sound_ && CheckedAL([&] { alGetSourcei(alSource_, AL_BUFFERS_PROCESSED, &processed); }) && processed > 0) {
      WaveStream& s = *sound_;
      s.Rewind();
      std::vector<ALuint> names(static_cast<size_t>(processed));
      alSourceUnqueueBuffers(alSource_, processed, names.data());
      for (uint32_t i = 0; i < s.bufferCount_; ++i) {
        uint32_t bytes = 0;
        s.ReadChunk(&bytes);
        // A chunk that reads nothing leaves its buffer unqueued.
        if (bytes == 0) continue;
        const ALuint buffer = s.buffers_[i];
        alBufferData(buffer, s.alFormat_, s.data_, static_cast<ALsizei>(bytes),
                     static_cast<ALsizei>(s.format_.sampleRate));
        alSourceQueueBuffers(alSource_, 1, &buffer);
      }
    }
  }
  if (!CheckedAL([&] { alSourceRewind(alSource_); })) return false;
  if (wasPlaying) {
    if (!CheckedAL([&] { alSourcePlay(alSource_); })) return false;
    started_ = true;
  }
  return true;
}

bool SoundSource::SetPosition(const Math::Vector3D& position) {
  if (!CheckedAL([&] { alSource3f(alSource_, AL_POSITION, position.x, position.y, position.z); })) return false;
  position_ = position;
  return true;
}

bool SoundSource::SetLooping(bool looping) {
  // Any other kind only stores the flag, and the streaming pass reads it.
  if (kind_ == kSourceSingle &&
      !CheckedAL([&] { alSourcei(alSource_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE); })) {
    return false;
  }
  looping_ = looping;
  return true;
}

bool SoundSource::SetGain(float gain) {
  if (!CheckedAL([&] { alSourcef(alSource_, AL_GAIN, gain); })) return false;
  gain_ = gain;
  return true;
}

bool SoundSource::SetPitch(float pitch) {
  if (!CheckedAL([&] { alSourcef(alSource_, AL_PITCH, pitch); })) return false;
  pitch_ = pitch;
  return true;
}

bool SoundSource::SetReferenceDistance(float distance) {
  if (!CheckedAL([&] { alSourcef(alSource_, AL_REFERENCE_DISTANCE, distance); })) return false;
  referenceDistance_ = distance;
  return true;
}
