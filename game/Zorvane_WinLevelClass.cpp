/*
 * Runs the win results screen on a state machine built in the constructor. FADE_IN leads to
 * CALC_SCORE, CALC_STAR and CALC_TOTAL, which count the results up, then to SELECTING for the
 * player's choice, and finally to FADE_OUT, which ends the screen through Leave. OnStart reads the
 * last run's score and stars from MyGame and starts the jingle silent; its volume then follows
 * both fades. SELECTING stores a new best result before the buttons are used. The machine's state
 * is saved and loaded after the level's own.
 */
#include "game/Zorvane_WinLevelClass.h"

#include <algorithm>

#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_ScoreFile.h"
#include "game/Zorvane_Screens.h"
#include "input/Input_Keys.h"

namespace {

using State = Tandrel::State<WinLevelClass>;

constexpr int32_t kMainMenuLevel = 1;
constexpr int8_t kLastCampaignLevel = 5;
constexpr float kFireworksZOrder = 0.1f;

const char* const kButtons[] = {"mainmenu_on", "nextlevel_on", "mainmenu_off", "nextlevel_off"};

// The first particle system of the name in the current level, as the other
// lookups find theirs.
Tandrel::ParticleSystem* FindParticleSystem(const Core::String& name) {
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  Tandrel::Level* level = game ? game->GetCurrentLevel() : nullptr;
  if (!level) return nullptr;
  // Cleared for each layer, so only the current layer's matches are checked; an object of that
  // name that is not a particle system is passed over.
  std::vector<Tandrel::GameObject*> found;
  for (int32_t i = 0; i < level->GetLayersCount(); ++i) {
    found.clear();
    level->GetLayer(i)->GetGameObjectsByName(name, found);
    for (Tandrel::GameObject* object : found) {
      if (auto* system = dynamic_cast<Tandrel::ParticleSystem*>(object)) return system;
    }
  }
  return nullptr;
}

Core::SmartPointer<State> MakeState(const char* name, float minimumTime, State::Handler enter, State::Handler update) {
  Core::SmartPointer<State> state = new ("Zorvane_WinLevelClass", __LINE__) State(minimumTime);
  state->SetName(name);
  state->SetOnEnter(enter);
  state->SetOnUpdate(update);
  return state;
}

}  // namespace

WinLevelClass::WinLevelClass() {
  // Each slot is filled by its enum index. The order of this list is not the run order, which
  // starts at kFadeIn (passed to the Machine below) and follows the transitions. FADE_OUT has no
  // transition: Leave ends the screen.
  std::vector<Machine::StatePointer> states(kStateCount);
  states[kCalcStar] = MakeState("CALC_STAR", 0.0f, &WinLevelClass::EnterCalcStar, &WinLevelClass::UpdateCalcStar);
  states[kCalcTotal] =
      MakeState("CALC_TOTAL", 0.0f, &WinLevelClass::EnterCalcTotal, &WinLevelClass::UpdateCalcTotal);
  states[kCalcScore] =
      MakeState("CALC_SCORE", 0.0f, &WinLevelClass::EnterCalcScore, &WinLevelClass::UpdateCalcScore);
  states[kFadeIn] = MakeState("FADE_IN", 0.0f, &WinLevelClass::EnterFadeIn, &WinLevelClass::UpdateFadeIn);
  states[kSelecting] =
      MakeState("SELECTING", 0.0f, &WinLevelClass::EnterSelecting, &WinLevelClass::UpdateSelecting);
  states[kFadeOut] = MakeState("FADE_OUT", kFadeTime, &WinLevelClass::EnterFadeOut, &WinLevelClass::UpdateFadeOut);
  states[kCalcStar]->AddTransition(kCalcTotal, &WinLevelClass::StarsCounted);
  states[kCalcTotal]->AddTransition(kSelecting, &WinLevelClass::TotalCounted);
  states[kCalcScore]->AddTransition(kCalcStar, &WinLevelClass::ScoreCounted);
  states[kFadeIn]->AddTransition(kCalcScore, &WinLevelClass::FadedIn);
  states[kSelecting]->AddTransition(kFadeOut, &WinLevelClass::Confirmed);
  machine_ = new ("Zorvane_WinLevelClass", __LINE__) Machine(states, kFadeIn, 0.0f, this);
  machine_->SetName("WinLevel_SM");
}

WinLevelClass::~WinLevelClass() = default;

Core::Object* WinLevelClass::Create() { return new ("Zorvane_WinLevelClass", __LINE__) WinLevelClass(); }

void WinLevelClass::Save(Core::File& file) {
  // The base level comes first, then the machine; Load reads in the same order, and both must keep
  // it.
  Tandrel::Level::Save(file);
  machine_->Save(file);
}

void WinLevelClass::Load(Core::File& file) {
  Tandrel::Level::Load(file);
  machine_->Load(file);
}

void WinLevelClass::OnStart() {
  MyGame* game = GameHelpers::GetMyGame();
  score_ = game ? game->lastScore : 0;
  stars_ = game ? game->lastStars : 0;
  // Each star is worth 1000: 3 stars and a score of 450 make 3450.
  total_ = stars_ * 1000 + score_;
  if (Tandrel::Sound* jingle = FindSound("Win_Sound")) {
    // The jingle starts silent; UpdateFadeIn raises its volume along with the fade.
    jingle->SetVolume(0.0f);
    jingle->Play(true);
  }
}

void WinLevelClass::OnEnd() {}

void WinLevelClass::Update(float dt) { machine_->Update(dt); }

// ---- FADE_IN ----

void WinLevelClass::EnterFadeIn(float) {
  fadeTimer_ = 0.0f;
  for (const char* button : kButtons) GameHelpers::SetVisible(button, false);
  GameHelpers::SetVisible("Blank", true);
  GameHelpers::SetOpacity("Blank", 1.0f);
}

void WinLevelClass::UpdateFadeIn(float dt) {
  // The timer stops at kFadeTime, so FadedIn sees it reach the limit exactly and the veil and
  // jingle settle at their final levels.
  fadeTimer_ = std::min(fadeTimer_ + dt, kFadeTime);
  GameHelpers::SetOpacity("Blank", 1.0f - fadeTimer_);
  SetJingleVolume(fadeTimer_);
}

bool WinLevelClass::FadedIn(float) { return fadeTimer_ >= kFadeTime; }

// ---- CALC_SCORE ----

void WinLevelClass::EnterCalcScore(float) {
  GameHelpers::SetVisible("Blank", false);
  stateTimer_ = 0.0f;
}

void WinLevelClass::UpdateCalcScore(float dt) {
  stateTimer_ = std::min(stateTimer_ + dt, kCountTime);
  // Counts up at twice the score per second, capped at kCountTime: a score of 800 shows 400 after
  // 0.25 s. ShowNumber keeps the shown value within 0..9999.
  Screens::ShowNumber("ScoreDigit", 4, static_cast<int32_t>(static_cast<float>(score_) * 2.0f * stateTimer_));
}

bool WinLevelClass::ScoreCounted(float) { return stateTimer_ >= kCountTime; }

// ---- CALC_STAR ----

void WinLevelClass::EnterCalcStar(float) {
  starStep_ = 0;
  stateTimer_ = 0.0f;
}

void WinLevelClass::UpdateCalcStar(float dt) {
  stateTimer_ += dt;
  // A step happens only once more than kStarStepTime has gathered; the timer then restarts at 0
  // and drops any extra time.
  if (stateTimer_ <= kStarStepTime) return;
  ++starStep_;
  stateTimer_ = 0.0f;
  // Steps past the star count light nothing but still count, so the wait is kStarSteps steps for
  // any result. With 2 stars, Star1 and Star2 light and the remaining steps pass dark.
  if (starStep_ <= stars_) LightStar(starStep_);
}

// starStep_ rises by 1 from 0, so it meets kStarSteps exactly.
bool WinLevelClass::StarsCounted(float) { return starStep_ == kStarSteps; }

void WinLevelClass::LightStar(int32_t step) {
  Tandrel::Sprite* star = FindSprite(Core::String("Star") + Core::String::FromInt(step));
  if (!star) return;  // more stars than the screen shows
  star->SetOpacity(1.0f);
  Tandrel::ParticleSystem* fireworks = FindParticleSystem("FireworksPS");
  Tandrel::Layer* layer = GetLayer(1);
  if (!fireworks || !layer) return;
  // The named system serves as a template. A clone is reset, placed on the star and set not to
  // recycle and to destroy itself, so each lit star gets its own burst on layer 1.
  Core::SmartPointer<Tandrel::ParticleSystem> burst = fireworks->Clone();
  burst->Reset();
  burst->SetPosition(star->GetPosition());
  burst->SetZOrder(kFireworksZOrder);
  burst->SetRecycleParticles(false);
  burst->SetDestroyIfNotRecycling(true);
  layer->AddGameObject(burst.Get());
}

// ---- CALC_TOTAL ----

void WinLevelClass::EnterCalcTotal(float) { stateTimer_ = 0.0f; }

void WinLevelClass::UpdateCalcTotal(float dt) {
  stateTimer_ = std::min(stateTimer_ + dt, kCountTime);
  // Works the same way as the score count, but over five digits (0..99999).
  Screens::ShowNumber("Total", 5, static_cast<int32_t>(static_cast<float>(total_) * 2.0f * stateTimer_));
}

bool WinLevelClass::TotalCounted(float) { return stateTimer_ >= kCountTime; }

// ---- SELECTING ----

void WinLevelClass::EnterSelecting(float) {
  if (MyGame* game = GameHelpers::GetMyGame()) {
    // A nonzero platformStyle selects the sliding style's record; zero selects the rotating
    // style's record.
    const bool sliding = game->platformStyle != 0;
    const ScoreRecord best = game->GetScoreRecord(game->levelNumber, sliding);
    // Only a strictly greater total is a new best; the record holds at most
    // 32767.
    if (total_ > best.score) {
      ScoreRecord record;
      // A total of 40000, for example, is stored as 32767.
      record.score = ScoreFile::ClampTotal(total_);
      record.stars = static_cast<int8_t>(stars_);
      game->SetScoreRecord(game->levelNumber, sliding, record);
    }
  }
  GameHelpers::SetVisible("mainmenu_on", false);
  GameHelpers::SetVisible("nextlevel_on", true);
  GameHelpers::SetVisible("mainmenu_off", true);
  GameHelpers::SetVisible("nextlevel_off", true);
  // Next level is the default choice, matching the highlighted button just shown.
  selection_ = kNextLevel;
}

// Down counts when it goes down, S while it is held (as designed); Up and
// W alike.
void WinLevelClass::UpdateSelecting(float) {
  if (Screens::AnyTriggered({Input::kKeyDown}) || Screens::AnyPressed({Input::kKeyS})) {
    selection_ = kMainMenu;
    GameHelpers::SetVisible("mainmenu_on", true);
    GameHelpers::SetVisible("nextlevel_on", false);
  }
  // Checked after Down, so when both act in the same frame Next level is chosen.
  if (Screens::AnyTriggered({Input::kKeyUp}) || Screens::AnyPressed({Input::kKeyW})) {
    selection_ = kNextLevel;
    GameHelpers::SetVisible("mainmenu_on", false);
    GameHelpers::SetVisible("nextlevel_on", true);
  }
}

// The only way out of SELECTING: Space or Return going down moves the machine to FADE_OUT.
bool WinLevelClass::Confirmed(float) { return Screens::AnyTriggered({Input::kKeySpace, Input::kKeyReturn}); }

// ---- FADE_OUT ----

void WinLevelClass::EnterFadeOut(float) {
  GameHelpers::SetVisible("Blank", true);
  fadeTimer_ = 0.0f;
}

void WinLevelClass::UpdateFadeOut(float dt) {
  fadeTimer_ += dt;
  SetJingleVolume(1.0f - fadeTimer_);
  // The timer is pinned at kFadeTime before Leave runs, so the veil's opacity below is set to that
  // value and not past it.
  if (fadeTimer_ >= kFadeTime) {
    fadeTimer_ = kFadeTime;
    Leave();
  }
  GameHelpers::SetOpacity("Blank", fadeTimer_);
}

void WinLevelClass::Leave() {
  MyGame* game = GameHelpers::GetMyGame();
  if (!game) return;
  if (selection_ == kMainMenu) {
    game->GoToLevel(static_cast<uint32_t>(kMainMenuLevel));
    return;
  }
  // A random run is followed by another of the same style; a campaign
  // level by the next, and the last one by the main menu.
  if (!game->randomMode) {
    // Level 5 becomes 6, which is past the last campaign level, so the player returns to the main
    // menu.
    ++game->levelNumber;
    if (game->levelNumber > kLastCampaignLevel) {
      game->GoToLevel(static_cast<uint32_t>(kMainMenuLevel));
      return;
    }
  }
  // The loading screen then goes to the game level, with levelNumber already set to the next level
  // or, in random mode, left unchanged.
  game->loadingTarget = static_cast<int8_t>(MyGame::kGameLevel);
  game->GoToLevel(Core::String("LoadingScreen"));
}

void WinLevelClass::SetJingleVolume(float fraction) {
  // The jingle follows the music volume: at music volume 0.8 and a fraction of 0.5 it plays at
  // 0.4.
  if (Tandrel::Sound* jingle = FindSound("Win_Sound")) jingle->SetVolume(GameHelpers::MusicVolume() * fraction);
}
