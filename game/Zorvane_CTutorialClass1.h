// CTutorialClass1: the tutorial ("TutorialLevel1"), the play level's twin.
// It runs the same ring of platforms, player, items, remnants, shadow,
// intro and pause menu; it differs in these steps:
// - its platforms come from two fixed tutorial files in the level-file
//   format ("bkgd" sets the tutorial's style), chosen by the game's level
//   number (10 the first stage, 11 the second), never generated;
// - two instruction pages ("TutorialImg", one animation per stage, one
//   frame per page) come first: Space turns a page, and the game time (so
//   the intro) stands still until the last one is dismissed, while the
//   intro's white veil fades out all the same;
// - no score display (the score is still counted), a lighter shadow under
//   a standing player, remnants that live until they pass the viewer;
// - a death restarts the stage behind a red veil that fades in over one
//   second (it passes full opacity halfway and goes on to 2, drawn the
//   same), without the player's death animation; finishing the first
//   stage enters the second, finishing the second returns to the main
//   menu. No results are kept or shown.
#pragma once

#include "game/Zorvane_CGameLvl.h"

class CTutorialClass1 : public CGameLvl {
 public:
  // The game's level numbers of the two stages.
  static constexpr int32_t kFirstStage = 10;
  static constexpr int32_t kSecondStage = 11;
  // Seconds of the restart and stage-end fades.
  static constexpr float kTutorialFadeTime = 1.0f;

  CTutorialClass1();
  ~CTutorialClass1() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "CTutorialClass1"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  // The play level's record, then the page shown.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  bool IsPageShowing() const { return pageShowing_; }
  int32_t GetPageIndex() const { return pageIndex_; }
  // 0 for the first stage, 1 for the second.
  static int32_t StageOf(int32_t levelNumber) { return levelNumber == kFirstStage ? 0 : 1; }

 protected:
  bool LoadRecords() override;
  void AdvanceClock(float dt) override;
  void OnRiddenPastViewer() override;
  void UpdateRestart(float dt) override;
  void UpdateResults(float dt) override;
  bool ShowsScore() const override { return false; }
  float StandingShadowFactor() const override { return 0.5f; }
  bool RemnantsVanishAtAnimationEnd() const override { return false; }

 private:
  // Space turns the page; past the stage's last page the pages are gone.
  void TurnPage();

  bool pageShowing_ = true;
  int32_t pageIndex_ = 0;
};
