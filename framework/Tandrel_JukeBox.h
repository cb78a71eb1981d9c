// Tandrel::JukeBox: a level's music. The playlists, shuffle, repeat and
// fades arrive with the audio framework; the level already drives it
// through the two calls below.
#pragma once

#include "core/Core_Object.h"

namespace Tandrel {

class JukeBox : public Core::Object {
 public:
  const char* GetClassName() const override { return "Tandrel::JukeBox"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Advances the music; called every frame by the level's update pass.
  virtual void Update(float) {}
  // Fades the current track out and forgets the playlist position; called
  // when the level is released.
  virtual void StopMusic() {}
};

}  // namespace Tandrel
