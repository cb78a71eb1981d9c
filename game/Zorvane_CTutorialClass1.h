// CTutorialClass1: the tutorial ("TutorialLevel1"), the play level's twin.
// It runs the same ring of platforms, player, items, remnants, shadow,
// intro and pause menu; its platforms come from two fixed tutorial files,
// chosen by the game's level number (10 first stage, 11 second), and it
// shows instruction pages before play begins.
//
// Until its own steps land it runs as the play level does, from the
// tutorial file of its stage.
#pragma once

#include "game/Zorvane_CGameLvl.h"

class CTutorialClass1 : public CGameLvl {
 public:
  // The game's level numbers of the two stages.
  static constexpr int32_t kFirstStage = 10;
  static constexpr int32_t kSecondStage = 11;

  CTutorialClass1();
  ~CTutorialClass1() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "CTutorialClass1"; }
  uint32_t GetSize() const override { return sizeof(*this); }

 protected:
  bool LoadRecords() override;
};
