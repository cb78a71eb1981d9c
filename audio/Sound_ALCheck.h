// Every OpenAL call whose result matters is bracketed the same way: clear
// the error state, make the call, test the error state. Without a current
// context (no device) OpenAL Soft reports an error for every call, so the
// whole engine stays silent and reports false.
#pragma once
#include <AL/al.h>

template <class Call>
inline bool CheckedAL(Call&& call) {
  alGetError();
  call();
  return alGetError() == AL_NO_ERROR;
}
