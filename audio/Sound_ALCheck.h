// Every OpenAL call whose result matters is bracketed the same way: clear
// the error state, make the call, test the error state. Without a current
// context (no device) OpenAL Soft reports an error for every call, so the
// whole engine stays silent and reports false.
#pragma once
#include <AL/al.h>

#include <atomic>
#include <cstdint>

template <class Call>
inline bool CheckedAL(Call&& call) {
  alGetError();
  call();
  return alGetError() == AL_NO_ERROR;
}

// Buffer and source names the engine made and has not deleted, for the
// checks that a level left behind none (SoundEngine::GetLiveBufferCount and
// GetLiveSourceCount). Every make and delete of the engine's goes through
// the four calls below; a name 0 (never made) is not counted.
inline std::atomic<int32_t> g_liveALBuffers{0};
inline std::atomic<int32_t> g_liveALSources{0};

inline bool GenALBuffers(ALsizei count, ALuint* names) {
  const bool ok = CheckedAL([&] { alGenBuffers(count, names); });
  if (ok) g_liveALBuffers += count;
  return ok;
}

// A buffer that a source still holds is refused (and none of the others
// goes either): they all stay counted.
inline void DeleteALBuffers(ALsizei count, const ALuint* names) {
  int32_t made = 0;
  for (ALsizei i = 0; i < count; ++i) made += names[i] != 0 ? 1 : 0;
  if (made > 0 && CheckedAL([&] { alDeleteBuffers(count, names); })) g_liveALBuffers -= made;
}

inline bool GenALSource(ALuint* name) {
  const bool ok = CheckedAL([&] { alGenSources(1, name); });
  if (ok) ++g_liveALSources;
  return ok;
}

inline void DeleteALSource(ALuint name) {
  if (name != 0 && CheckedAL([&] { alDeleteSources(1, &name); })) --g_liveALSources;
}
