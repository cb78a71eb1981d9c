/*
 * Runs the level select as a state machine in Update. A slide, the fade-in and the fade-out each
 * take a whole frame and return early, in that order, so keys are read only when none of them
 * runs. Step starts a slide from the current mode to the next; Slide animates it and, at its end,
 * resets the level and calls ShowLevel, which calls ShowScore. Mode and level go into MyGame only
 * when play is chosen.
 */
#include "game/Zorvane_Level_Select_Class.h"

#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_Screens.h"
#include "input/Input_Keys.h"

namespace {

// One strip x per mode; each step moves the strip about 200 units left.
const float kStripX[Level_Select_Class::kModes] = {308.0f, 109.0f, -91.0f, -291.0f};
constexpr float kStripY = -6.0f;

constexpr int32_t kMainMenuLevel = 1;

void SetScaleX(const char* name, float x) {
  if (Tandrel::Sprite* sprite = FindSprite(name)) sprite->SetScaleX(x);
}

}  // namespace

Level_Select_Class::Level_Select_Class() = default;

Level_Select_Class::~Level_Select_Class() = default;

Core::Object* Level_Select_Class::Create() {
  return new ("Zorvane_Level_Select_Class", __LINE__) Level_Select_Class();
}

// The mode is clamped, so -1 gives mode 0's place and 4 gives mode 3's.
Math::Point2D Level_Select_Class::StripPosition(int32_t mode) {
  return Math::Point2D(kStripX[mode < 0 ? 0 : mode >= kModes ? kModes - 1 : mode], kStripY);
}

void Level_Select_Class::OnStart() {
  timer_ = 0.0f;
  mode_ = 0;
  level_ = 1;
  sliding_ = false;
  fadingIn_ = true;
  fadingOut_ = false;
  target_ = kPlay;
  // Shows the stored result of mode 0, level 1 as soon as the screen opens.
  ShowScore();
  Screens::StartMusic(*this);
}

void Level_Select_Class::OnEnd() {}

void Level_Select_Class::Update(float dt) {
  // A slide runs first; it only starts once any fade-in has finished, so the two never overlap.
  if (sliding_) {
    Slide(dt);
    return;
  }
  if (fadingIn_) {
    // The veil is gone after 0.2 s; its opacity goes on below 0 until the
    // fade's end, which draws the same.
    timer_ += dt;
    GameHelpers::SetOpacity("Blank", 1.0f - timer_ / kVeilTime);
    // The fade ends at kFadeTime (0.5 s), though the veil is already clear at kVeilTime.
    if (timer_ >= kFadeTime) {
      GameHelpers::SetOpacity("Blank", 0.0f);
      fadingIn_ = false;
    }
    return;
  }
  if (fadingOut_) {
    timer_ += dt;
    GameHelpers::SetOpacity("Blank", timer_ / kVeilTime);
    if (timer_ >= kFadeTime) {
      GameHelpers::SetOpacity("Blank", 1.0f);
      fadingOut_ = false;
      MyGame* game = GameHelpers::GetMyGame();
      if (!game) return;
      if (target_ == kMainMenu) {
        game->GoToLevel(static_cast<uint32_t>(kMainMenuLevel));
      } else {
        // The loading screen reads loadingTarget to know which level to build.
        game->loadingTarget = static_cast<int8_t>(MyGame::kGameLevel);
        game->GoToLevel(Core::String("LoadingScreen"));
      }
    }
    return;
  }

  // Held keys: one mode per slide, so holding moves a mode every 0.2 s.
  if (Screens::AnyPressed({Input::kKeyLeft, Input::kKeyA})) {
    if (mode_ > 0) Step(-1);
  } else if (Screens::AnyPressed({Input::kKeyRight, Input::kKeyD})) {
    if (mode_ < kModes - 1) Step(+1);
  }
  // Only modes 0 and 1 read level files; the random modes keep level 0.
  if (mode_ < 2) {
    if (Screens::AnyTriggered({Input::kKeyUp, Input::kKeyW}) && level_ < kLevels) {
      ++level_;
      ShowLevel();
    }
    if (Screens::AnyTriggered({Input::kKeyDown, Input::kKeyS}) && level_ > 1) {
      --level_;
      ShowLevel();
    }
  }
  if (Screens::AnyTriggered({Input::kKeySpace, Input::kKeyReturn})) {
    if (MyGame* game = GameHelpers::GetMyGame()) {
      game->levelNumber = static_cast<int8_t>(level_);
      // Mode 3, for example, gives style 1 (sliding) and random mode.
      game->platformStyle = static_cast<uint8_t>(mode_ % 2);
      game->randomMode = mode_ > 1;
    }
    timer_ = 0.0f;
    target_ = kPlay;
    fadingOut_ = true;
    Screens::StopMusic(*this);
  }
  if (Screens::AnyTriggered({Input::kKeyEscape})) {
    timer_ = 0.0f;
    target_ = kMainMenu;
    fadingOut_ = true;
    Screens::StopMusic(*this);
  }
}

void Level_Select_Class::Slide(float dt) {
  timer_ += dt;
  // On the last frame timer_/kSlideTime can pass 1; the strip is snapped to stripTo_ once the
  // slide ends.
  if (Tandrel::Sprite* strip = FindSprite("LevelStrip"))
    strip->SetPosition(stripFrom_ + (stripTo_ - stripFrom_) * (timer_ / kSlideTime));
  // The thumbnail turns away, then back showing the new mode.
  if (timer_ <= kTurnTime) {
    // At 0.05 s the card's x scale is 0.5 and still shows the old mode.
    SetScaleX("SelectedThumbnail", 1.0f - timer_ / kTurnTime);
  } else {
    // Past the half turn the new frame shows; at 0.15 s the scale is back to 0.5.
    GameHelpers::SetFrame("SelectedThumbnail", mode_);
    SetScaleX("SelectedThumbnail", (timer_ - kTurnTime) / kTurnTime);
  }
  if (timer_ < kSlideTime) return;
  sliding_ = false;
  GameHelpers::SetFrame("ModeIndicator", mode_);
  if (Tandrel::Sprite* strip = FindSprite("LevelStrip")) strip->SetPosition(stripTo_);
  SetScaleX("SelectedThumbnail", 1.0f);
  GameHelpers::SetVisible("LevelIndicator", true);
  // The level restarts at each mode change: 1 for level-file modes, 0 for random ones.
  level_ = mode_ < 2 ? 1 : 0;
  ShowLevel();
}

void Level_Select_Class::Step(int32_t direction) {
  timer_ = 0.0f;
  sliding_ = true;
  // The start is taken before mode_ changes, so the slide runs from the old strip place to the
  // new.
  stripFrom_ = StripPosition(mode_);
  mode_ += direction;
  stripTo_ = StripPosition(mode_);
  GameHelpers::SetVisible("LevelIndicator", false);
}

void Level_Select_Class::ShowLevel() {
  GameHelpers::SetFrame("LevelIndicator", level_);
  ShowScore();
}

void Level_Select_Class::ShowScore() {
  MyGame* game = GameHelpers::GetMyGame();
  // The record is looked up by level and platform style; without a game an empty record shows.
  const ScoreRecord record = game ? game->GetScoreRecord(static_cast<int8_t>(level_), mode_ % 2 != 0) : ScoreRecord();
  Screens::ShowNumber("Score", 5, record.score);
  const char* stars[] = {"Star1", "Star2", "Star3"};
  // Stars beyond the record's count stay dimmed at 0.4.
  for (int32_t i = 0; i < 3; ++i) GameHelpers::SetOpacity(stars[i], record.stars > i ? 1.0f : 0.4f);
}
