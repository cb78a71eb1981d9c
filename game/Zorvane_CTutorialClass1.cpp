/*
 * Adapts the play level into the two-stage tutorial by overriding its hooks. The game's level
 * number picks the stage, which chooses the page animation and the platform file. Instruction
 * pages gate the clock until Space passes the last one. The restart and results fades reload the
 * tutorial level or move on, and Save appends the page state to the play level's record.
 */
#include "game/Zorvane_CTutorialClass1.h"

#include <algorithm>

#include "core/Core_File.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_Screens.h"
#include "input/Input_Keys.h"
#include "platform/PAL_Files.h"

namespace {

const Math::Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Math::Color kRed(1.0f, 0.0f, 0.0f, 1.0f);
const char* const kPages = "TutorialImg";
// The level the second stage's end leads to.
constexpr uint32_t kMainMenuLevel = 1;

// Without the game object the first stage is assumed.
int32_t LevelNumber() {
  MyGame* game = GameHelpers::GetMyGame();
  return game ? game->levelNumber : CTutorialClass1::kFirstStage;
}

}  // namespace

CTutorialClass1::CTutorialClass1() = default;

CTutorialClass1::~CTutorialClass1() = default;

Core::Object* CTutorialClass1::Create() { return new ("Zorvane_CTutorialClass1", __LINE__) CTutorialClass1(); }

void CTutorialClass1::Save(Core::File& file) {
  CGameLvl::Save(file);
  file.WriteBool(pageShowing_);
  file.WriteInt32(pageIndex_);
}

void CTutorialClass1::Load(Core::File& file) {
  CGameLvl::Load(file);
  file.ReadBool(pageShowing_);
  file.ReadInt32(pageIndex_);
  // A negative page index fails the load.
  if (pageIndex_ < 0) file.SetFailed();
}

// Page state is reset before the play level starts, so each start shows the pages again from the
// first.
void CTutorialClass1::OnStart() {
  pageShowing_ = true;
  pageIndex_ = 0;
  CGameLvl::OnStart();
}

bool CTutorialClass1::LoadRecords() {
  // Not random, so a death in Land requests a restart rather than results.
  randomMode_ = false;
  const int32_t stage = StageOf(LevelNumber());
  if (Tandrel::Sprite* pages = FindSprite(kPages)) {
    pages->SetCurrentAnimationIndex(stage);
    pages->SetCurrentFrameIndex(0);
  }
  // Stage 0 reads Tutorial1.txt; any other level number reads Tutorial2.txt.
  return ReadLevelFile(PAL::ResourcePath("Platforms", stage == 0 ? "Tutorial1.txt" : "Tutorial2.txt"));
}

void CTutorialClass1::TurnPage() {
  ++pageIndex_;
  Tandrel::Sprite* pages = FindSprite(kPages);
  // With three frames, presses show pages 1 and 2, and the third press (index 3) hides them;
  // without the sprite the first press ends the pages.
  if (pages && pageIndex_ < pages->GetFramesCount(pages->GetCurrentAnimationIndex())) {
    pages->SetCurrentFrameIndex(pageIndex_);
    return;
  }
  pageShowing_ = false;
  if (pages) pages->SetVisible(false);
}

void CTutorialClass1::AdvanceClock(float dt) {
  // The page is turned before the clock check, so the press that dismisses the last page lets the
  // clock run in that same frame.
  if (pageShowing_ && !paused_ && Screens::AnyTriggered({Input::kKeySpace})) TurnPage();
  if (!pageShowing_) {
    CGameLvl::AdvanceClock(dt);
    return;
  }
  // A page is shown: the game time stands still, the intro's veil fades.
  if (intro_ && !paused_) {
    fade_ = std::max(fade_ - dt, 0.0f);
    GameHelpers::SetOpacity("Blank", fade_);
    // A run scale of 0 keeps the player from steering or falling while the page is read.
    runScale_ = 0.0f;
  }
}

void CTutorialClass1::OnRiddenPastViewer() {
  CGameLvl::OnRiddenPastViewer();
  GameHelpers::SetVeil("Blank", 1.0f, kRed);
}

void CTutorialClass1::UpdateRestart(float dt) {
  // No death animation. Every death shows the red veil: the player's own
  // rule (out of health, or carried to depth 1) freezes the run before
  // the ring sees its platform pass the viewer.
  fade_ += dt;
  // Opacity 2 × fade_ reaches 1 at 0.5 s and 2 at 1 s. The level number is unchanged, so the same
  // stage reloads.
  GameHelpers::SetVeil("Blank", 2.0f * fade_, kRed);
  if (Tandrel::JukeBox* jukeBox = GetJukeBox()) jukeBox->StopMusic();
  if (fade_ >= kTutorialFadeTime) {
    if (Tandrel::Game* game = Tandrel::Game::GetInstance()) game->GoToLevel(MyGame::kTutorialLevel);
    fade_ = 0.0f;
    restartRequested_ = false;
  }
}

void CTutorialClass1::UpdateResults(float dt) {
  fade_ += dt;
  GameHelpers::SetVeil("Blank", 2.0f * fade_, kWhite);
  if (Tandrel::JukeBox* jukeBox = GetJukeBox()) jukeBox->StopMusic();
  if (fade_ >= kTutorialFadeTime) {
    MyGame* game = GameHelpers::GetMyGame();
    // levelNumber changes before GoToLevel, so the reloaded level's LoadRecords picks the second
    // stage.
    if (game && game->levelNumber == kFirstStage) {
      game->levelNumber = kSecondStage;
      game->GoToLevel(MyGame::kTutorialLevel);
    } else if (Tandrel::Game* any = Tandrel::Game::GetInstance()) {
      any->GoToLevel(kMainMenuLevel);
    }
    fade_ = 0.0f;
    resultsRequested_ = false;
  }
}
