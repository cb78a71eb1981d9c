// The game's level factory: the table of the ten levels by index and name.
// Each level is built with its three layers, its camera and its viewport;
// the levels' own classes and content come with the game logic.
#pragma once
#include <cstdint>

#include "framework/Tandrel_LevelFactory.h"

class MyLevelFactory : public Tandrel::LevelFactory {
 public:
  static constexpr uint32_t kLevelCount = 10;

  uint32_t GetLevelsCount() override { return kLevelCount; }
  // Null for an index outside 0 to 9.
  Tandrel::Level* CreateLevel(uint32_t index) override;
  void ResetLevelData() override {}
  // Exact, case-sensitive; an unknown name leaves the index unchanged.
  bool GetLevelIndex(const Core::String& name, uint32_t& index) override;

  // The level's name in the table; null outside it.
  static const char* GetLevelName(uint32_t index);
};
