// Script methods of Tandrel::Sound (the game-object list, then its own)
// and of Tandrel::JukeBox.
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "framework/Tandrel_Sound.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;

// ---- Sound ----

// [rewind]: false when absent.
int Play(Sound& o, lua_State* L) {
  // rewind stays false unless a first argument is present and reads as a bool. The result of
  // Sound::Play is dropped, so the script gets no value back, even when a playing sound is left
  // alone.
  bool rewind = false;
  if (Args::Present(L, 1)) Args::Bool(L, 1, rewind);
  o.Play(rewind);
  return 0;
}

// ---- JukeBox ----

// [index]: -1 (a random or the first entry) when absent.
int PlayMusic(JukeBox& o, lua_State* L) {
  int32_t index = -1;
  // An index that is present but does not read as an integer ends the call before anything plays.
  // Returning 0 leaves the script with no result either way.
  if (Args::Present(L, 1) && !Args::Int(L, 1, index)) return 0;
  o.PlayTrack(index);
  return 0;
}

int SetCurrentPlaylist(JukeBox& o, lua_State* L) {
  Core::String name;
  // Without a readable name the call returns nothing at all, rather than false.
  if (!Args::String(L, 1, name)) return 0;
  // The jukebox's answer goes back to the script as the one result.
  return Results::Bool(L, o.SetCurrentPlaylist(name));
}

// volume [, fade seconds = 0].
int SetMusicVolume(JukeBox& o, lua_State* L) {
  float volume = 0.0f;
  if (!Args::Float(L, 1, volume)) return 0;
  float fade = 0.0f;
  // A fade that is present but unreadable drops the whole call, so the volume is not set either.
  if (Args::Present(L, 2) && !Args::Float(L, 2, fade)) return 0;
  o.SetMusicVolume(volume, fade);
  return 0;
}

}  // namespace

std::vector<ScriptMethod> GetSoundScriptMethods() {
  using S = Sound;
  // The reduced game-object list comes first, and Sound's own entries are appended after it.
  std::vector<ScriptMethod> methods = GetReducedGameObjectScriptMethods();
  const std::vector<ScriptMethod> own = {
      {"SaveNetworkData", &SaveNetworkDataMethod},
      {"LoadNetworkData", &LoadNetworkDataMethod},
      {"GetFileName", &Get<&S::GetFileName>},
      {"Play", &Bind<S, &Play>},
      {"Stop", &Call<&S::Stop>},
      {"Pause", &Call<&S::Pause>},
      {"Rewind", &Call<&S::Rewind>},
      {"IsPlaying", &Get<&S::IsPlaying>},
      {"SetVolume", &Set<&S::SetVolume>},
      {"GetVolume", &Get<&S::GetVolume>},
      {"SetPitch", &Set<&S::SetPitch>},
      {"GetPitch", &Get<&S::GetPitch>},
      {"SetIntensity", &Set<&S::SetIntensity>},
      {"GetIntensity", &Get<&S::GetIntensity>},
      {"SetLooping", &Set<&S::SetLooping>},
      {"GetLooping", &Get<&S::GetLooping>},
      {"Clone", &CloneMethod},
  };
  methods.insert(methods.end(), own.begin(), own.end());
  return methods;
}

std::vector<ScriptMethod> GetJukeBoxScriptMethods() {
  using J = JukeBox;
  // The jukebox gets only its own methods, with no game-object list in front.
  return {
      {"PlayMusic", &Bind<J, &PlayMusic>},
      {"SetCurrentPlaylist", &Bind<J, &SetCurrentPlaylist>},
      {"StopMusic", &Call<&J::StopMusic>},
      {"PauseMusic", &Call<&J::PauseMusic>},
      {"RewindMusic", &Call<&J::RewindMusic>},
      {"IsPlaying", &Get<&J::IsPlaying>},
      {"SetMusicVolume", &Bind<J, &SetMusicVolume>},
      {"GetMusicVolume", &Get<&J::GetMusicVolume>},
      {"SetRepeat", &Set<&J::SetRepeat>},
      {"GetRepeat", &Get<&J::GetRepeat>},
      {"SetShuffle", &Set<&J::SetShuffle>},
      {"GetShuffle", &Get<&J::GetShuffle>},
      {"SetFadeTime", &Set<&J::SetFadeTime>},
      {"GetFadeTime", &Get<&J::GetFadeTime>},
      {"GetCurrentTrack", &Get<&J::GetCurrentTrack>},
      {"NextTrack", &Call<&J::NextTrack>},
      {"PreviousTrack", &Call<&J::PreviousTrack>},
  };
}

}  // namespace Tandrel
