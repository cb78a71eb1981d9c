// MyGame: Zorvane's application, the one framework game. It fixes the
// window, frame rate and physics constants, hands the framework its level
// factory and starting level (the splash screen), and fills four hooks:
// game start (best results, volumes, full screen, the first screens), game
// end (best results), the per-frame hook (F12 toggles full screen on every
// screen) and the contact material (the player and the platforms of the
// play level neither bounce nor rub).
//
// It also carries the little state the screens hand to each other: the
// level and mode chosen, the last run's result, the loading screen's
// target, the best results and the two volumes. The screens reach it with
// Tandrel::Game::Get and read and write these fields directly.
#pragma once
#include <cstdint>
#include <string>

#include "core/Core_String.h"
#include "engine/Engine_Main.h"
#include "framework/Tandrel_Game.h"
#include "game/Zorvane_ScoreFile.h"

class MyGame : public Tandrel::Game {
 public:
  // Level indices of the level table the game itself names.
  static constexpr uint32_t kGameLevel = 0;
  static constexpr uint32_t kTutorialLevel = 5;
  static constexpr uint32_t kSplashLevel = 8;
  static constexpr uint32_t kStallLevel = 9;

  MyGame(Tandrel::LevelFactory* factory, const Engine::ApplicationSettings& settings, uint32_t startingLevel);
  ~MyGame() override;

  // The framework game's record, then the screens' choices that a game in
  // progress depends on (level number, mode, style, the last result, the
  // loading target). Volumes and best results are the player's, not the
  // game's: a load leaves them.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  void OnGameStart() override;
  void OnGameEnd() override;
  void OnPreUpdate(float dt) override;
  bool GetContactMaterial(Tandrel::GameObject* object, Tandrel::GameObject* other, float* restitution,
                          float* friction) override;

  // The level file of the current level number and platform style:
  // level-file path + number + "c.txt" (style 0) or "s.txt" (style 1).
  Core::String GetLevelFileName() const;

  // ---- Best results ----
  // The array of the style (true: sliding) grows with {0, 0} entries up to
  // the level; then the entry is returned or replaced. A negative level is
  // no level: it reads {0, 0} and stores nothing.
  ScoreRecord GetScoreRecord(int8_t level, bool style);
  void SetScoreRecord(int8_t level, bool style, const ScoreRecord& record);
  // Reads "ScoreC.txt", then "ScoreS.txt" (once, at game start). The
  // first that cannot be read is said (stderr, and a box where a display
  // exists) and ends the game after its first frame with kExitFailure; the
  // files after it are not read. Without the Resources folder no file is
  // read and the box names the folder (its stderr line is the program's
  // start's, CreateApplication).
  void LoadScores();
  // Rewrites both score files, when both were read at start: a game that
  // quit for a missing file leaves every file as it was. A file that could
  // not be rewritten keeps its old contents; the loss is said (stderr, and
  // one box for both files) and the run ends with kExitFailure.
  void SaveScores();
  // The exit code of a run that could not start or could not keep the
  // player's results.
  static constexpr int32_t kExitFailure = 1;
  // Tells the player what went wrong (a box where a display exists, with
  // the game's window out of full screen and hidden first; the caller has
  // written its stderr line) and makes the run's exit code kExitFailure.
  // Quitting is the caller's.
  void ReportFailure(const std::string& text);
  // The one line of the box when the start fails on `scorePath`: the
  // Resources folder when that is what is missing, else the score file.
  static std::string CannotStartText(const std::string& resourceFolder, const std::string& scorePath,
                                     ScoreFile::LoadResult result);
  // The folder of the score files: Resources/Platforms beside the program
  // unless a test points it elsewhere.
  void SetScoreFolder(const std::string& folder) { scoreFolder_ = folder; }
  const std::string& GetScoreFolder() const { return scoreFolder_; }
  bool IsScoreFileLoaded(bool style) const { return scoresLoaded_[style ? 1 : 0]; }

  // ---- The screens' shared state (read and written directly) ----
  // The campaign level chosen (1..5; 0 in the random modes), or the
  // tutorial stage (10, 11).
  int8_t levelNumber = 0;
  // The play level generates its platforms endlessly.
  bool randomMode = true;
  // The last run that reached the results screen.
  int32_t lastScore = 0;
  int32_t lastStars = 0;
  // Folder and stem of the level files ("<dir>/Resources/Platforms/Level").
  Core::String levelFilePath;
  // 0 rotating (c.txt, best results C), 1 sliding (s.txt, best results S).
  uint8_t platformStyle = 0;
  ScoreRecords bestResultsC;
  ScoreRecords bestResultsS;
  // The level index the loading screen enters.
  int8_t loadingTarget = 0;
  // 0..1.
  float musicVolume = 1.0f;
  float effectsVolume = 1.0f;

 private:
  ScoreRecords& Results(bool style) { return style ? bestResultsS : bestResultsC; }
  std::string ScorePath(bool style) const;

  std::string scoreFolder_;
  // Per file (C, S): read at start.
  bool scoresLoaded_[2] = {false, false};
};
