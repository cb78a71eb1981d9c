// CGameLvl: the play level ("GameLevel"), the game itself. Five platforms
// approach the viewer in pseudo-depth while the player falls towards them
// and steers to land. The level holds the five in a ring, nearest first;
// when the nearest passes the viewer it leaves a breaking-up copy behind,
// goes to the back of the ring and takes the next platform record. The
// records come from the chosen level file or, in random mode, from an
// endless generator whose difficulty rises every 8 seconds. The level also
// runs the three-second intro, the approach-speed schedule, the player's
// shadow, the score display, the pause menu, and the two ways out: a
// restart after a death, the results screen after the final platform (or
// after a random run ends).
//
// Design note.
// - The objects come from the level content and are found by name at the
//   start ("Plat0".."Plat4", "Item0".."Item4", "Destroyed", "Player") and
//   every time they are needed (the HUD and backdrop sprites).
// - The player, platforms, items and remnants point at four values of the
//   level (approach speed, depth shift, time scale, run scale) and read
//   them every frame; the level sets them at its start and at recycling.
// - A start that cannot find its files or objects asks the game to quit and
//   leaves the level inert (nothing runs) until the quit lands; the missing
//   file or name is said on stderr.
// - A short record queue is no fault: a platform with no record left is
//   hidden with its item, as recycling does at the end of a level file.
// - The random generator is the engine's own 15-bit one, reseeded before
//   each value from the calendar time plus one draw (the seeding a test
//   fixes with SetClockForRandom).
// - A saved game carries all of it (see Save): a loaded play level goes on
//   exactly as the saved one would have, though OnStart does not run again.
// - The tutorial is this level's twin: CTutorialClass1 derives from it and
//   changes the steps marked virtual.
#pragma once
#include <cstdint>
#include <string>

#include "framework/Tandrel_Level.h"
#include "game/Zorvane_LevelFiles.h"

class CDesPlat;
class CPlatform;
class CPlayer;

class CGameLvl : public Tandrel::Level {
 public:
  static constexpr int32_t kRingSize = 5;
  // Seconds of game time the intro lasts.
  static constexpr float kIntroTime = 3.0f;
  // Seconds between difficulty steps of the random modes.
  static constexpr float kDifficultyPeriod = 8.0f;
  // Pause selections.
  enum PauseChoice : int32_t { kResume = 0, kRestart = 1, kQuit = 2 };

  CGameLvl();
  ~CGameLvl() override;

  static Core::Object* Create();
  const char* GetClassName() const override { return "CGameLvl"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void OnEnd() override;
  void Update(float dt) override;
  // The level's record, then the play level's own state: the record
  // queue, the schedule, the platform types, every field, the ring with
  // each platform's type (by index), the remnant template and the player.
  // A load points its objects at the level's values again.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  // Reads the level file at `path` (records, time-speed entries, style).
  // A file that cannot be opened asks the game to quit.
  bool ReadLevelFile(const std::string& path);
  // Reads "Platforms.txt" into the platform types; the same on failure.
  bool ReadPlatformTypes();
  // "ScoreDigit1".."ScoreDigit4" show the score's four decimal digits.
  void UpdateScoreDigits();
  // The pause menu's step (Escape, Up/Down, Return/Space).
  void UpdatePauseMenu(float dt);

  // ---- Shared with the player, platforms, items and remnants ----
  float& ApproachSpeed() { return approachSpeed_; }
  float& DepthShift() { return depthShift_; }
  float& TimeScale() { return timeScale_; }
  float& RunScale() { return runScale_; }
  int32_t GetScore() const { return score_; }
  void AddScore(int32_t points) { score_ += points; }
  int32_t GetStarsCollected() const { return starsCollected_; }
  void SetStarsCollected(int32_t stars) { starsCollected_ = stars; }
  bool IsRestartRequested() const { return restartRequested_; }
  void SetRestartRequested(bool on) { restartRequested_ = on; }
  bool IsResultsRequested() const { return resultsRequested_; }
  void SetResultsRequested(bool on) { resultsRequested_ = on; }
  bool IsRandomMode() const { return randomMode_; }
  uint8_t GetPlatformStyle() const { return platformStyle_; }
  bool IsPaused() const { return paused_; }

  // ---- Read by tests and the screens built on this level ----
  CPlatform* GetRingPlatform(int32_t index) const;
  CPlayer* GetPlayer() const { return player_; }
  CDesPlat* GetRemnantTemplate() const { return remnantTemplate_; }
  const PlatformRecordQueue& GetRecords() const { return records_; }
  const PlatformTypes& GetPlatformTypes() const { return platformTypes_; }
  const TimeSpeedEntries& GetTimeSpeedEntries() const { return timeSpeedEntries_; }
  float GetGameTime() const { return gameTime_; }
  float GetFade() const { return fade_; }
  bool IsIntro() const { return intro_; }
  int32_t GetPauseSelection() const { return pauseSelection_; }
  bool IsRestarting() const { return restarting_; }
  float GetDifficulty() const { return difficulty_; }
  float GetDifficultyTimer() const { return difficultyTimer_; }
  int32_t GetHourglassCountdown() const { return hourglassCountdown_; }
  // A start that failed (a missing file or object): nothing runs.
  bool IsInert() const { return inert_; }

  // The calendar time (seconds) the random generator is reseeded with;
  // the real clock unless a test fixes it. 0 returns to the real clock.
  static void SetClockForRandom(uint32_t seconds);

 protected:
  // ---- Steps of OnStart ----
  // Fills the record queue and sets the platform style. The play level
  // reads the level file or, in random mode, generates six records.
  virtual bool LoadRecords();
  // Finds the ring, items, remnant template and player and places them.
  bool StartRing();

  // ---- Steps of Update ----
  // Game time and the intro (the tutorial adds its pages).
  virtual void AdvanceClock(float dt);
  // Highlight of the next platform and the player's shadow.
  void UpdateHighlightAndShadow();
  // The nearest platform passed the viewer: remnant, ring turn, next
  // record. True when the rest of this frame's update is skipped.
  bool RecycleNearest();
  // Fills a platform from the front record (level start and recycling).
  void ApplyRecord(CPlatform* platform, const PlatformSpawnRecord& record, bool atStart);
  // Shown while the player rides a platform past the viewer.
  virtual void OnRiddenPastViewer();
  virtual void UpdateRestart(float dt);
  virtual void UpdateResults(float dt);
  // Whether the four score digits follow the score.
  virtual bool ShowsScore() const { return true; }
  // The shadow's opacity factor while the player stands.
  virtual float StandingShadowFactor() const { return 0.75f; }
  // Whether a remnant is removed at the end of its animation.
  virtual bool RemnantsVanishAtAnimationEnd() const { return true; }
  // Marks the level inert and asks the game to quit, saying why.
  void Fail(const std::string& what);

  // ---- Random generation ----
  // Reseeds the generator and draws (see the design note).
  static int32_t Draw();
  // The six records of a random start.
  void GenerateStartRecords();
  // One record at recycling (with the difficulty step first).
  void GenerateRecycledRecord();
  void GenerateInto(PlatformSpawnRecord& record, bool atStart);

  // Fields, in the order of the level's record.
  CPlatform* platforms_[kRingSize] = {};
  PlatformRecordQueue records_;
  float approachSpeed_ = 2.0f;
  CDesPlat* remnantTemplate_ = nullptr;
  CPlayer* player_ = nullptr;
  float depthShift_ = 0.0f;
  PlatformTypes platformTypes_;
  float timeScale_ = 1.0f;
  float gameTime_ = 0.0f;
  TimeSpeedEntries timeSpeedEntries_;
  bool restartRequested_ = false;
  float fade_ = 1.0f;
  bool resultsRequested_ = false;
  float runScale_ = 0.0f;
  bool intro_ = true;
  int32_t score_ = 0;
  bool randomMode_ = false;
  uint8_t platformStyle_ = 0;
  int32_t starsCollected_ = 0;
  int32_t pauseSelection_ = kResume;
  float difficulty_ = 1.0f;
  bool paused_ = false;
  int8_t hourglassCountdown_ = 5;
  float difficultyTimer_ = 0.0f;
  bool restarting_ = false;
  bool inert_ = false;
};

// The four values of the play level that its player, platforms and
// remnants follow by pointer. Pointers cannot be saved: a saved object
// records which of them it followed (a mask), and the level points them
// at its own values again once it has been read.
namespace GameLevelValues {
enum Bit : uint8_t { kApproachSpeed = 1, kDepthShift = 2, kTimeScale = 4, kRunScale = 8 };
uint8_t Mask(const float* approachSpeed, const float* depthShift, const float* timeScale, const float* runScale);
inline bool IsMask(uint8_t mask) { return mask < 16; }
// Each reference given (not null) whose bit is set is pointed at the
// level's value, the others at nothing.
void Bind(uint8_t mask, CGameLvl& level, float** approachSpeed, float** depthShift, float** timeScale,
          float** runScale);
}  // namespace GameLevelValues

// The current level as a play level (the play level or the tutorial), or
// null when the current level is another screen.
CGameLvl* GetCurrentPlayLevel();
