// Tandrel::LevelFactory: what the game asks for levels. The game owns one;
// the game's own factory knows its levels by index and by name.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Tandrel {

class Level;

class LevelFactory : public Core::Object {
 public:
  // Every level index the game requests is compared with this.
  virtual uint32_t GetLevelsCount() = 0;
  // A new, fully built level that has not been started (the game calls its
  // OnStart); null for an index the factory does not know.
  virtual Level* CreateLevel(uint32_t index) = 0;
  // Called by a level creator as its last step; empty here.
  virtual void OnLevelCreated(uint32_t) {}
  // Resets the game's level globals: before each CreateLevel of a level
  // switch and before a saved game is read, never before the first level.
  virtual void ResetLevelData() = 0;
  // True and the index when the name is one of the factory's levels.
  virtual bool GetLevelIndex(const Core::String& name, uint32_t& index) = 0;
};

}  // namespace Tandrel
