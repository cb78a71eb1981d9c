/*
 * Runs the steered, falling player of the play levels. Each Update applies the Space-held time
 * slow while power lasts, steers in run time, deepens the fall, runs the damage flash and the
 * notice slide, then places the sprite by the pseudo-depth rule. A platform's landing test calls
 * Land, which charges missed platforms, ends or restarts the run and counts the score. Save and
 * Load write the fields in one fixed order; after a Load, BindLevelValues must point the scales
 * again, and until then TimeScale falls back to ownTimeScale_.
 */
#include "game/Zorvane_CPlayer.h"

#include <algorithm>
#include <cmath>

#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_ObjectLookup.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"

namespace {

// White is the results veil; green tints the screen while the slow runs.
const Math::Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Math::Color kGreen(0.0f, 1.0f, 0.0f, 1.0f);

// The health meter's place on the HUD (it shakes around it when hurt).
constexpr float kMeterX = 365.0f;
constexpr float kMeterY = 166.0f;
// Seconds the damage flash lasts.
constexpr float kDamageTime = 0.3f;
// The ability notice slides between these heights in kNoticeTime seconds.
constexpr float kNoticeHiddenY = 340.0f;
// At full slide (0.5 s) the notice sits at 340 − 0.5 × 2 × 80 = 260; at slide 0 it is back at 340.
constexpr float kNoticeTime = 0.5f;
constexpr float kNoticeTravel = 80.0f;
// Play-area bounds: the sliding style's square, the rotating style's disc
// (its radius less the player's).
constexpr float kSlidingBound = 280.0f;
// Move clamps the rotating style's distance to 240 − radius, so with kRadius 27 the point stays
// within 213 of the centre.
constexpr float kRotatingBound = 240.0f;
// The fall's acceleration and cap.
constexpr float kGravity = 9.8f;
// With fallTime_ capped at 2 s, one frame at 60 fps and time scale 1 adds at most 2 × 9.8 / 60 ≈
// 0.33 to the depth.
constexpr float kMaxFallTime = 2.0f;

// Either key of the pair counts; without a keyboard nothing is pressed.
bool Pressed(Input::Keyboard* keyboard, int32_t a, int32_t b) {
  return keyboard && (keyboard->IsPressed(a) || keyboard->IsPressed(b));
}

}  // namespace

CPlayer::CPlayer() { InitialiseOwnFields(); }

CPlayer::CPlayer(const std::vector<Tandrel::SpriteAnimation*>& animations) : Tandrel::Sprite(animations) {
  InitialiseOwnFields();
}

// Own members take their default initialisers, not other's values, so a copy starts at full health
// with no power and no level scales.
CPlayer::CPlayer(const CPlayer& other) : Tandrel::Sprite(other) { InitialiseOwnFields(); }

CPlayer::~CPlayer() = default;

Core::Object* CPlayer::Create() { return new ("Zorvane_CPlayer", __LINE__) CPlayer(); }

CPlayer* CPlayer::Clone() { return new ("Zorvane_CPlayer", __LINE__) CPlayer(*this); }

void CPlayer::InitialiseOwnFields() {
  transform_.SetIdentity();
  point_ = Math::Point2D();
}

// Load reads these fields in exactly this order; any change must be made in both.
void CPlayer::Save(Core::File& file) {
  Tandrel::Sprite::Save(file);
  file.WriteFloat(scale_);
  transform_.Save(file);
  point_.Save(file);
  file.WriteFloat(speed_);
  file.WriteFloat(depth_);
  file.WriteBool(landed_);
  file.WriteFloat(radius_);
  file.WriteFloat(fallStep_);
  file.WriteInt32(pendingDamage_);
  file.WriteInt32(health_);
  file.WriteFloat(power_);
  file.WriteBool(slowActive_);
  file.WriteFloat(fallTime_);
  file.WriteFloat(damageTimer_);
  file.WriteBool(damaged_);
  file.WriteBool(slowSoundPlayed_);
  file.WriteBool(noticeShown_);
  file.WriteFloat(noticeSlide_);
  file.WriteFloat(ownTimeScale_);
  // Records which scales are followed, not their values; the two nulls fill the slots of the
  // platform-only values.
  file.WriteUInt8(GameLevelValues::Mask(nullptr, nullptr, timeScale_, runScale_));
}

void CPlayer::Load(Core::File& file) {
  Tandrel::Sprite::Load(file);
  file.ReadFloat(scale_);
  transform_.Load(file);
  point_.Load(file);
  file.ReadFloat(speed_);
  file.ReadFloat(depth_);
  file.ReadBool(landed_);
  file.ReadFloat(radius_);
  file.ReadFloat(fallStep_);
  file.ReadInt32(pendingDamage_);
  file.ReadInt32(health_);
  file.ReadFloat(power_);
  file.ReadBool(slowActive_);
  file.ReadFloat(fallTime_);
  file.ReadFloat(damageTimer_);
  file.ReadBool(damaged_);
  file.ReadBool(slowSoundPlayed_);
  file.ReadBool(noticeShown_);
  file.ReadFloat(noticeSlide_);
  file.ReadFloat(ownTimeScale_);
  file.ReadUInt8(savedReferences_);
  // A mask GameLevelValues doesn't accept fails the whole load; the pointers stay unset until
  // BindLevelValues.
  if (!GameLevelValues::IsMask(savedReferences_)) file.SetFailed();
}

// Must follow Load: it points the scales the saved player followed, per savedReferences_, at this
// level's values.
void CPlayer::BindLevelValues(CGameLvl& level) {
  GameLevelValues::Bind(savedReferences_, level, nullptr, nullptr, &timeScale_, &runScale_);
}

void CPlayer::SetTimeScaleReference(float* timeScale) { timeScale_ = timeScale; }

void CPlayer::SetRunScaleReference(float* runScale) { runScale_ = runScale; }

// Resets the run state only; the point and the scale references are left as they were.
void CPlayer::OnStart() {
  speed_ = kSpeed;
  scale_ = 1.0f;
  landed_ = false;
  depth_ = 1.1f;
  pendingDamage_ = 0;
  health_ = kStartHealth;
  radius_ = kRadius;
  slowActive_ = false;
  damaged_ = false;
  fallStep_ = 0.0f;
  noticeShown_ = false;
  power_ = 0.0f;
  fallTime_ = 0.0f;
  damageTimer_ = 0.0f;
  noticeSlide_ = 0.0f;
  GameHelpers::SetFrame("HealthMeter", health_);
  // power × 0.25 maps a full 4 s bar to x-scale 1.
  if (Tandrel::Sprite* fill = FindSprite("PowerFill")) fill->SetScaleX(power_ * 0.25f);
}

void CPlayer::Update(float dt) {
  CGameLvl* level = GetCurrentPlayLevel();
  const bool restartRequested = level && level->IsRestartRequested();
  const bool resultsRequested = level && level->IsResultsRequested();
  Input::Keyboard* keyboard = GameHelpers::GetKeyboard();

  // 1. The time slow, while Space is held and power remains. Power drains
  // in real time: a full bar lasts 4 s whatever the slow does.
  const bool maySlow = keyboard && keyboard->IsPressed(Input::kKeySpace) && power_ > 0.0f && TimeScale() != 0.0f &&
                      RunScale() != 0.0f && !restartRequested && !resultsRequested;
  // No slow while the run is frozen (a scale of 0) or a restart or results are pending. Using the
  // slow hides the ability notice, and the slow sound plays once per hold.
  if (maySlow) {
    TimeScale() = kSlowTimeScale;
    slowActive_ = true;
    power_ -= dt;
    noticeShown_ = false;
    if (Tandrel::Sprite* fill = FindSprite("PowerFill")) fill->SetScaleX(power_ * 0.25f);
    GameHelpers::SetVeil("Blank", 0.15f, kGreen);
    if (!slowSoundPlayed_) {
      GameHelpers::PlayEffect("Time_Slow_Sound");
      slowSoundPlayed_ = true;
    }
  } else if (slowActive_) {
    TimeScale() = 1.0f;
    slowActive_ = false;
    GameHelpers::SetOpacity("Blank", 0.0f);
    slowSoundPlayed_ = false;
  }

  // 2. Steering, in run time.
  const float runDt = dt * RunScale();
  Move(runDt);

  // 3. Falling.
  Tandrel::Sprite* shadow = FindSprite("Shadow");
  // Step = fallTime × g × runDt × time scale, so the fall speeds up until the cap: after 1 s at 60
  // fps a frame adds 9.8 / 60 ≈ 0.16, or ≈ 0.065 under the 0.4 slow.
  if (!landed_ && !restartRequested) {
    fallTime_ = std::min(fallTime_ + runDt, kMaxFallTime);
    fallStep_ = fallTime_ * kGravity * runDt * TimeScale();
    depth_ += fallStep_;
    if (shadow) shadow->SetAnimationSpeed(5.0f);
    SetAnimationSpeed(5.0f);
  } else {
    if (shadow) shadow->SetAnimationSpeed(1.0f);
    SetAnimationSpeed(1.0f);
  }

  // 4. The damage flash: the meter shakes and the red frame fades.
  if (damaged_) {
    // The meter jumps by up to ±5 in each axis every frame, and the red frame fades linearly: at
    // 0.15 s its opacity is 0.5.
    damageTimer_ += runDt;
    if (Tandrel::Sprite* meter = FindSprite("HealthMeter")) {
      const float r2 = Core::RandomFloat(-5.0f, 5.0f);
      const float r1 = Core::RandomFloat(-5.0f, 5.0f);
      meter->SetPosition(kMeterX + r1, kMeterY + r2);
    }
    GameHelpers::SetOpacity("DamagedFrame", (kDamageTime - damageTimer_) / kDamageTime);
    if (damageTimer_ >= kDamageTime) {
      damageTimer_ = 0.0f;
      damaged_ = false;
      // Puts the meter back exactly in place and hides the frame, so no shake offset is left
      // behind.
      if (Tandrel::Sprite* meter = FindSprite("HealthMeter")) meter->SetPosition(kMeterX, kMeterY);
      GameHelpers::SetOpacity("DamagedFrame", 0.0f);
    }
  }

  // 5. The ability notice slides in while shown, out otherwise.
  bool noticeMoves = false;
  if (noticeShown_) {
    noticeSlide_ = std::min(noticeSlide_ + runDt, kNoticeTime);
    noticeMoves = true;
  } else if (noticeSlide_ > 0.0f) {
    noticeSlide_ = std::max(noticeSlide_ - runDt, 0.0f);
    noticeMoves = true;
  }
  // Only a sliding notice is repositioned, so a resting one keeps its place.
  if (noticeMoves) {
    if (Tandrel::Sprite* notice = FindSprite("AbilityNotification")) {
      notice->SetPositionY(kNoticeHiddenY - noticeSlide_ * 2.0f * kNoticeTravel);
    }
  }

  // 6, 7. Placement; the level cue follows the player's depth.
  UpdateTransform();
  SetZOrder(20.0f - depth_);
  if (Tandrel::Sprite* cue = FindSprite("LevelCue")) {
    cue->SetScale(scale_, scale_);
    cue->SetZOrder(20.0f - depth_);
  }
}

void CPlayer::Move(float dt) {
  // A time scale of 0 (death, restart or final landing) stops steering even while the run scale
  // still moves.
  if (TimeScale() == 0.0f) return;
  Input::Keyboard* keyboard = GameHelpers::GetKeyboard();
  // At 300 units/s and 60 fps each held key moves the point 5 units.
  const float d = speed_ * dt;
  // Opposite keys cancel; diagonals are not normalised.
  if (Pressed(keyboard, Input::kKeyUp, Input::kKeyW)) point_.y += d;
  if (Pressed(keyboard, Input::kKeyDown, Input::kKeyS)) point_.y -= d;
  if (Pressed(keyboard, Input::kKeyLeft, Input::kKeyA)) point_.x -= d;
  if (Pressed(keyboard, Input::kKeyRight, Input::kKeyD)) point_.x += d;

  CGameLvl* level = GetCurrentPlayLevel();
  // Style 1 clamps each axis to ±280 (a square); any other style pulls the point back along its
  // direction onto the disc. Distance > bound > 0 there, so the division never meets zero.
  const bool sliding = level && level->GetPlatformStyle() == 1;
  if (sliding) {
    point_.x = std::min(std::max(point_.x, -kSlidingBound), kSlidingBound);
    point_.y = std::min(std::max(point_.y, -kSlidingBound), kSlidingBound);
  } else {
    const float bound = kRotatingBound - radius_;
    const float distance = point_.Length();
    if (distance > bound) point_ = point_ * (bound / distance);
  }
}

void CPlayer::UpdateTransform() {
  // Equals 1 / depth: depth 1.1 gives 0.909, depth 2 gives 0.5.
  scale_ = (0.5f / depth_) * 2.0f;
  transform_.SetScale(scale_, scale_);
  SetPosition(Math::TransformPoint2D(transform_, point_));
  SetScale(scale_, scale_);
}

// landed_ is set on every frame the player stands, not only the first.
void CPlayer::Land(bool onFinal) {
  CGameLvl* level = GetCurrentPlayLevel();
  landed_ = true;

  // Misses are charged at the next landing.
  if (pendingDamage_ != 0) {
    // Health never goes below 0: health 2 with 3 pending becomes 0.
    health_ = pendingDamage_ > health_ ? 0 : health_ - pendingDamage_;
    pendingDamage_ = 0;
    ShowDamage();
    if (health_ <= 0) GameHelpers::PlayEffect("Player_Death_Sound");
  }

  // Dead, or carried past the viewer. A death ends a random run with its
  // results; riding a platform past the viewer restarts in every mode (as
  // the level's recycling of that platform does a moment later).
  if (health_ <= 0 || depth_ <= 1.0f) {
    TimeScale() = 0.0f;
    if (level && level->IsRandomMode() && health_ <= 0) {
      level->SetResultsRequested(true);
      GameHelpers::SetVeil("Blank", 1.0f, kWhite);
    } else if (level) {
      level->SetRestartRequested(true);
    }
    // Returning here means a dying frame adds no score and doesn't test the final platform.
    return;
  }

  // The score counts frames spent standing.
  if (level && RunScale() != 0.0f && !level->IsResultsRequested()) level->AddScore(1);

  // The final platform freezes time and requests results behind a full white veil.
  if (onFinal) {
    TimeScale() = 0.0f;
    if (level) level->SetResultsRequested(true);
    GameHelpers::SetVeil("Blank", 1.0f, kWhite);
  }
}

void CPlayer::ShowDamage() {
  GameHelpers::SetFrame("HealthMeter", health_);
  // Restarting the timer makes a second hit during a flash begin again at full opacity.
  damageTimer_ = 0.0f;
  damaged_ = true;
  GameHelpers::SetOpacity("DamagedFrame", 1.0f);
}

void CPlayer::ShowAbilityNotification() {
  noticeSlide_ = 0.0f;
  noticeShown_ = true;
  // Parks the notice at its hidden height; Update then slides it up to 260 over 0.5 s of run time.
  if (Tandrel::Sprite* notice = FindSprite("AbilityNotification")) notice->SetPosition(-64.0f, kNoticeHiddenY);
}
