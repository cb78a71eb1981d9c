// The streaming thread: one pass over the sources every poll interval.
//
// Design note: stream buffering.
// - A stream owns two OpenAL buffers of half a second each (LoadStream) and
//   one chunk buffer of the same size, reused for every refill. Both OpenAL
//   buffers are filled and queued when the source is made, so about one
//   second of sound is queued ahead of the play position.
// - Every pass (30 ms in the game) unqueues the buffers OpenAL has finished,
//   refills each from the file or decoder and queues it again. When a buffer
//   ends the next one is already queued and plays on without a break; the
//   finished one is refilled at the next pass, so the queue never holds less
//   than one buffer minus one poll interval (about 470 ms).
// - Nothing on the main thread feeds the streams. A stall of the main
//   thread only matters while it holds the list lock, and no locked main-
//   thread operation does more than a few OpenAL calls; even a 250 ms stall
//   inside the lock leaves about 220 ms of queued sound. A stream that does
//   run dry (stopped with buffers queued) is restarted at the next pass and
//   counted as an underrun.
// - Looping: a refill that reads nothing rewinds and reads again at once, so
//   the first samples are queued right behind the last ones: no gap at the
//   wrap. A stream that ends without looping is left stopped at its start,
//   buffers full, ready to be played again.
// - An intro-and-loop sound queues both parts; once the intro has played it
//   is unqueued and the loop part loops by itself.
#include <AL/al.h>

#include "audio/Sound_ALCheck.h"
#include "audio/Sound_Engine.h"
#include "core/Core_Time.h"

using PAL::ThreadManager;

void SoundEngine::StreamingThread(PAL::Thread* thread) {
  SoundEngine* engine = static_cast<SoundEngine*>(thread->userData);
  const int32_t pollMs = engine->pollMs_;
  while (PAL::Thread::KeepRunning(thread)) {
    if (ThreadManager::Lock(engine->listLock_)) {
      const double start = Core::GetTime();
      engine->StreamPass();
      engine->stats_.busyMs += Core::GetTime() - start;
      ++engine->stats_.passes;
      ThreadManager::Unlock(engine->listLock_);
    }
    ThreadManager::Sleep(pollMs, thread);
  }
  // The end report that Shutdown waits for.
  const bool locked = ThreadManager::Lock(engine->exitLock_);
  engine->threadExited_ = true;
  ThreadManager::Signal(engine->exitCondition_, false);
  if (locked) ThreadManager::Unlock(engine->exitLock_);
}

void SoundEngine::StreamPass() {
  for (SoundSource& source : sources_) {
    if (!source.started_) continue;
    switch (source.kind_) {
      case kSourceSingle: {
        int32_t state = 0;
        if (!source.QueryState(&state) || (state != AL_PLAYING && state != AL_PAUSED)) {
          if (CheckedAL([&] { alSourceStop(source.alSource_); })) source.started_ = false;
        }
        break;
      }
      case kSourceIntroAndLoop: {
        if (!source.looping_) break;
        ALint processed = 0;
        if (!CheckedAL([&] { alGetSourcei(source.alSource_, AL_BUFFERS_PROCESSED, &processed); })) break;
        const uint32_t* buffers = source.sound_ ? source.sound_->buffers_ : nullptr;
        if (processed == 1) {
          // The intro has played: the loop part now repeats by itself.
          ALuint intro = 0;
          alSourceUnqueueBuffers(source.alSource_, 1, &intro);
          alSourcei(source.alSource_, AL_LOOPING, AL_TRUE);
        } else if (processed == 2 && buffers) {
          // Both played and the source stopped: go on with the loop part.
          ALuint both[2] = {0, 0};
          alSourceUnqueueBuffers(source.alSource_, 2, both);
          const ALuint loop = buffers[1];
          alSourceQueueBuffers(source.alSource_, 1, &loop);
          alSourcei(source.alSource_, AL_LOOPING, AL_TRUE);
          if (CheckedAL([&] { alSourcePlay(source.alSource_); })) source.started_ = true;
        }
        break;
      }
      case kSourceStreamed:
        UpdateStream(source);
        break;
      default:
        break;
    }
  }
}

void SoundEngine::UpdateStream(SoundSource& source) {
  WaveStream* sound = source.sound_;
  if (!sound) return;
  const ALuint al = source.alSource_;
  const ALsizei rate = static_cast<ALsizei>(sound->format_.sampleRate);

  ALint processed = 0;
  if (CheckedAL([&] { alGetSourcei(al, AL_BUFFERS_PROCESSED, &processed); })) {
    for (ALint i = 0; i < processed; ++i) {
      ALuint buffer = 0;
      if (!CheckedAL([&] { alSourceUnqueueBuffers(al, 1, &buffer); })) break;
      uint32_t bytes = 0;
      sound->ReadChunk(&bytes);
      if (bytes == 0 && source.looping_) {
        sound->Rewind();
        sound->ReadChunk(&bytes);
      }
      // A buffer with nothing left to read stays unqueued.
      if (bytes > 0) {
        alBufferData(buffer, sound->alFormat_, sound->data_, static_cast<ALsizei>(bytes), rate);
        alSourceQueueBuffers(al, 1, &buffer);
      }
    }
  }

  int32_t state = 0;
  if (source.QueryState(&state) && (state == AL_PLAYING || state == AL_PAUSED)) return;

  ALint queued = 0;
  CheckedAL([&] { alGetSourcei(al, AL_BUFFERS_QUEUED, &queued); });
  if (queued > 0) {
    // Ran dry before its buffers were refilled.
    ++stats_.underruns;
    if (CheckedAL([&] { alSourcePlay(al); })) source.started_ = true;
  } else if (source.looping_) {
    sound->Rewind();
    for (uint32_t i = 0; i < sound->bufferCount_; ++i) {
      uint32_t bytes = 0;
      sound->ReadChunk(&bytes);
      const ALuint buffer = sound->buffers_[i];
      alBufferData(buffer, sound->alFormat_, sound->data_, static_cast<ALsizei>(bytes), rate);
      alSourceQueueBuffers(al, 1, &buffer);
    }
    if (CheckedAL([&] { alSourcePlay(al); })) source.started_ = true;
  } else {
    // The stream has ended: leave it stopped at its start, buffers full.
    alSourceQueueBuffers(al, static_cast<ALsizei>(sound->bufferCount_), sound->buffers_);
    if (CheckedAL([&] { alSourceStop(al); })) {
      source.started_ = false;
      source.Rewind();
    }
  }
}
