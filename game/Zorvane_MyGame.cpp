#include "game/Zorvane_MyGame.h"

#include <cstdio>
#include <new>

#include "core/Core_File.h"
#include "framework/Tandrel_GameObject.h"
#include "game/Zorvane_MyLevelFactory.h"
#include "gui/Gui_HUD.h"
#include "input/Input_Keys.h"
#include "physics/Physics_Engine.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_MessageBox.h"

namespace {

// The platform names of the play level's ring.
bool IsPlatformName(const Core::String& name) {
  return name == "Plat0" || name == "Plat1" || name == "Plat2" || name == "Plat3" || name == "Plat4";
}

const char* const kScoreFiles[2] = {"ScoreC.txt", "ScoreS.txt"};

// The caption of the boxes that tell the player why the game stopped.
const char* const kBoxCaption = "Zorvane";

// What is wrong with a score file the start could not read, as the
// player's stderr line and box both say it.
const char* ScoreFileProblem(ScoreFile::LoadResult result) {
  switch (result) {
    case ScoreFile::LoadResult::kMissing: return "is missing";
    case ScoreFile::LoadResult::kFolder: return "is a folder";
    case ScoreFile::LoadResult::kNotRegular: return "is not a regular file";
    default: return "cannot be read";
  }
}

}  // namespace

MyGame::MyGame(Tandrel::LevelFactory* factory, const Engine::ApplicationSettings& settings, uint32_t startingLevel)
    : Tandrel::Game(factory, settings, startingLevel), scoreFolder_(PAL::ResourceFolder("Platforms")) {
  // The frame loop waits out the rest of each 1/60 s.
  SetFrameRate(60.0);
  SetFrameLock(true);
  SetMasterVolume(1.0f);
  GetPhysicsEngine()->SetScale(15.0f);
  GetPhysicsEngine()->SetAccuracy(150);
  SetTitle("Zorvane");
  SetIcon(Core::String(PAL::ResourcePath("GameIcon", "GameIcon.ico")));
}

MyGame::~MyGame() = default;

void MyGame::Save(Core::File& file) {
  Tandrel::Game::Save(file);
  file.WriteInt8(levelNumber);
  file.WriteBool(randomMode);
  file.WriteUInt8(platformStyle);
  file.WriteInt32(lastScore);
  file.WriteInt32(lastStars);
  file.WriteInt8(loadingTarget);
}

void MyGame::Load(Core::File& file) {
  Tandrel::Game::Load(file);
  int8_t number = 0, target = 0;
  bool random = false;
  uint8_t style = 0;
  int32_t score = 0, stars = 0;
  file.ReadInt8(number);
  file.ReadBool(random);
  file.ReadUInt8(style);
  file.ReadInt32(score);
  file.ReadInt32(stars);
  file.ReadInt8(target);
  if (file.IsFailed()) return;
  // A level number only names a level file (one that is missing is said
  // and ends the game); a loading target is a level of the table.
  if (number < 0 || style > 1 || target < 0 || static_cast<uint32_t>(target) >= GetLevelsCount()) {
    file.SetFailed();
    return;
  }
  levelNumber = number;
  randomMode = random;
  platformStyle = style;
  lastScore = score;
  lastStars = stars;
  loadingTarget = target;
}

// ---- Hooks ----

void MyGame::OnGameStart() {
  levelNumber = 0;
  levelFilePath = Core::String(PAL::ResourceFolder("Platforms").c_str()) + "/Level";
  randomMode = true;
  platformStyle = 0;
  LoadScores();
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) hud->SetCursorVisible(false);
  musicVolume = 1.0f;
  effectsVolume = 1.0f;
  // A start that failed has told the player and ends after this frame: no
  // full screen for its hidden window, which no window manager would ever
  // grant, and the switch would wait out its whole confirmation for it.
  if (!scoresLoaded_[0] || !scoresLoaded_[1]) return;
  // Full screen first; the stall screen lets the display settle. Where the
  // window system refuses, the splash screen (already current) just runs.
  SetFullscreen(true);
  if (IsFullscreen()) GoToLevel(kStallLevel);
}

void MyGame::OnGameEnd() { SaveScores(); }

void MyGame::OnPreUpdate(float) {
  Core::SmartPointer<Input::Keyboard> keyboard = GetKeyboard();
  if (keyboard && keyboard->IsTriggered(Input::kKeyF12)) ToggleFullscreen();
}

bool MyGame::GetContactMaterial(Tandrel::GameObject* object, Tandrel::GameObject* other, float* restitution,
                                float* friction) {
  if (!object) return true;
  const uint32_t level = GetCurrentLevelIndex();
  auto frictionless = [&]() {
    if (friction) *friction = 0.0f;
    if (restitution) *restitution = 0.0f;
  };
  const Core::String& name = object->GetName();
  if (level == kGameLevel) {
    if (other) {
      const Core::String& otherName = other->GetName();
      if ((name == "Player" && IsPlatformName(otherName)) || (otherName == "Player" && IsPlatformName(name))) {
        frictionless();
      }
      return true;
    }
    if (name == "Player") {
      frictionless();
      return true;
    }
    // The platforms never touch the level's static geometry.
    return !IsPlatformName(name);
  }
  if (level == kTutorialLevel && !other && name == "Player") frictionless();
  return true;
}

// ---- Files ----

Core::String MyGame::GetLevelFileName() const {
  char tail[32];
  std::snprintf(tail, sizeof tail, platformStyle != 0 ? "%ds.txt" : "%dc.txt", static_cast<int>(levelNumber));
  return levelFilePath + tail;
}

std::string MyGame::ScorePath(bool style) const { return scoreFolder_ + "/" + kScoreFiles[style ? 1 : 0]; }

ScoreRecord MyGame::GetScoreRecord(int8_t level, bool style) {
  if (level < 0) return ScoreRecord();
  ScoreRecords& records = Results(style);
  while (records.size() < static_cast<size_t>(level) + 1) records.emplace_back();
  return records[static_cast<size_t>(level)];
}

void MyGame::SetScoreRecord(int8_t level, bool style, const ScoreRecord& record) {
  if (level < 0) return;
  ScoreRecords& records = Results(style);
  while (records.size() < static_cast<size_t>(level) + 1) records.emplace_back();
  records[static_cast<size_t>(level)] = record;
}

void MyGame::LoadScores() {
  // In order, stopping at the first file that cannot be read: the game
  // quits after its first frame, as a failure, and leaves both files as
  // they are. Without the Resources folder every file in it is missing:
  // the folder is the one thing to tell, and the program's start has said
  // it on stderr (CreateApplication).
  const std::string resources = PAL::ResourceFolder(nullptr);
  if (!PAL::WhyNotAReadableFolder(resources).empty()) {
    ReportFailure(CannotStartText(resources, ScorePath(false), ScoreFile::LoadResult::kMissing));
    Quit();
    return;
  }
  for (int style = 0; style < 2; ++style) {
    const std::string path = ScorePath(style != 0);
    const ScoreFile::LoadResult result = ScoreFile::Load(path, Results(style != 0));
    scoresLoaded_[style] = result == ScoreFile::LoadResult::kLoaded;
    if (!scoresLoaded_[style]) {
      std::fprintf(stderr, "Best results file %s %s: the game cannot run without it\n", path.c_str(),
                   ScoreFileProblem(result));
      ReportFailure(CannotStartText(resources, path, result));
      Quit();
      return;
    }
  }
}

void MyGame::SaveScores() {
  // Only a game that read both files played, and only then is there
  // anything new to keep.
  if (!scoresLoaded_[0] || !scoresLoaded_[1]) return;
  std::string lost;
  for (int style = 0; style < 2; ++style) {
    const std::string path = ScorePath(style != 0);
    std::string error;
    if (ScoreFile::Save(path, Results(style != 0), &error)) continue;
    // The reason says what went wrong with the file; the path is said
    // here, once.
    lost += "\n\"" + path + "\": " + error + ".";
  }
  if (lost.empty()) return;
  // ScoreFile::Save has said each on stderr; the player hears of it once.
  ReportFailure("Your best results could not be saved; each file keeps what it held." + lost);
}

void MyGame::ReportFailure(const std::string& text) {
  if (PAL::CanShowMessageBoxes()) {
    // A box behind a full-screen window would be a game that hangs.
    if (IsFullscreen()) SetFullscreen(false);
    // The game ends after the box. Its window would stand behind the box
    // with the last frame as it was drawn (for full screen, scaled and
    // offset): it goes first.
    GetWindow()->SetVisible(false);
  }
  PAL::ShowErrorBox(kBoxCaption, text.c_str());
  SetExitCode(kExitFailure);
}

std::string MyGame::CannotStartText(const std::string& resourceFolder, const std::string& scorePath,
                                    ScoreFile::LoadResult result) {
  // Without the Resources folder every file in it is missing: the folder
  // is the reason to name.
  const std::string folderProblem = PAL::WhyNotAReadableFolder(resourceFolder);
  if (!folderProblem.empty()) {
    return "Zorvane cannot start: its Resources folder \"" + resourceFolder + "\" " + folderProblem + ".";
  }
  return "Zorvane cannot start: the best results file \"" + scorePath + "\" " + ScoreFileProblem(result) + ".";
}

// ---- The program's game ----

// The command line carries no options. The game starts on the splash screen.
Core::SmartPointer<Engine::Application> CreateApplication(const char*) {
  // Without the Resources folder nothing the game loads is there: that is
  // said once, first, with what follows, and the loaders' line for each
  // file in it would only say it again. The game's first frame tells the
  // player in a box and ends the run (LoadScores).
  if (!PAL::CheckResourceFolder(PAL::ResourceFolder(nullptr), "the game cannot run without it")) {
    PAL::SetFileReportsQuiet(true);
  }
  const Engine::ApplicationSettings settings{800, 600, 85, 0, false, true};
  try {
    Core::SmartPointer<MyLevelFactory> factory(new ("Zorvane_MyGame", __LINE__) MyLevelFactory());
    return Core::SmartPointer<Engine::Application>(
        new ("Zorvane_MyGame", __LINE__) MyGame(factory.Get(), settings, MyGame::kSplashLevel));
  } catch (const std::bad_alloc&) {
    // No game: the engine's main function runs nothing.
    return Core::SmartPointer<Engine::Application>();
  }
}
