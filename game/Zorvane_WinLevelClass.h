// WinLevelClass: the results screen ("WinLevel"). It counts the run's
// score up, lights the stars one by one with a burst of fireworks each,
// counts up the total (score + 1000 per star), stores a better total as
// the best result of the level and mode, and lets the player choose the
// next level or the main menu.
//
// Design note: a state machine ("WinLevel_SM") runs the screen; the work
// is in its handlers. States, in the machine's list order, and their
// sequence: FADE_IN (1 s) -> CALC_SCORE (0.5 s) -> CALC_STAR (four steps
// of just over 0.4 s, whatever the stars) -> CALC_TOTAL (0.5 s) ->
// SELECTING (Space or Return) -> FADE_OUT (1 s, then the next level, a new
// random run or the main menu). A state is entered and updated in the
// frame of its transition. The best result is stored once per visit, on
// entering SELECTING; only a strictly greater total replaces it. What the
// digits show is clamped to what they can show (9999, 99999).
#pragma once
#include <cstdint>

#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_StateMachine.h"

class WinLevelClass : public Tandrel::Level {
 public:
  using Machine = Tandrel::StateMachine<WinLevelClass>;
  // The machine's states, by index in its list.
  enum StateIndex : int32_t { kCalcStar = 0, kCalcTotal, kCalcScore, kFadeIn, kSelecting, kFadeOut, kStateCount };
  enum Selection : int32_t { kNextLevel = 0, kMainMenu = 1 };
  static constexpr float kFadeTime = 1.0f;
  static constexpr float kCountTime = 0.5f;
  static constexpr float kStarStepTime = 0.4f;
  static constexpr int32_t kStarSteps = 4;

  WinLevelClass();
  ~WinLevelClass() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "WinLevelClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // The level's record, then the machine's.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;

  Machine* GetMachine() const { return machine_.Get(); }
  int32_t GetSelection() const { return selection_; }
  float GetFadeTimer() const { return fadeTimer_; }
  int32_t GetStarStep() const { return starStep_; }
  int32_t GetTotal() const { return total_; }
  int32_t GetScore() const { return score_; }
  int32_t GetStars() const { return stars_; }
  float GetStateTimer() const { return stateTimer_; }

 private:
  // ---- Handlers of the states ----
  void EnterFadeIn(float dt);
  void UpdateFadeIn(float dt);
  void EnterCalcScore(float dt);
  void UpdateCalcScore(float dt);
  void EnterCalcStar(float dt);
  void UpdateCalcStar(float dt);
  void EnterCalcTotal(float dt);
  void UpdateCalcTotal(float dt);
  void EnterSelecting(float dt);
  void UpdateSelecting(float dt);
  void EnterFadeOut(float dt);
  void UpdateFadeOut(float dt);
  // ---- Transition conditions ----
  bool FadedIn(float dt);
  bool ScoreCounted(float dt);
  bool StarsCounted(float dt);
  bool TotalCounted(float dt);
  bool Confirmed(float dt);

  // Lights star `step` (1 to 3) and sends a copy of the fireworks there.
  void LightStar(int32_t step);
  void SetJingleVolume(float fraction);
  void Leave();

  int32_t selection_ = kNextLevel;
  float fadeTimer_ = 0.0f;
  int32_t starStep_ = 0;
  int32_t total_ = 0;
  int32_t score_ = 0;
  float stateTimer_ = 0.0f;
  int32_t stars_ = 0;
  Core::SmartPointer<Machine> machine_;
};
