// CPlayer: the falling figure the player steers in the play levels. It
// falls away from the viewer in pseudo-depth, moves in the plane under the
// arrow keys or W, A, S, D, lands on the approaching platforms (their
// landing test calls Land), spends the time-slow power gathered from
// hourglasses, loses health for missed platforms, and drives the HUD
// pieces that show its state (power bar, health meter, damage flash,
// ability notice, level cue).
//
// Design note: pseudo-depth. An object at depth z is drawn at scale 1/z
// (computed as (0.5 / z) × 2), at its world point times that scale, with
// z-order 20 − z so that nearer objects draw in front. World points are
// plain 2D coordinates around the screen centre; steering, landing and
// pick-up tests compare world points, never scaled ones. The platforms and
// remnants follow the same rule.
//
// The time and run scales are the level's: the level points the player at
// them when it starts. Until then the player reads neutral values (1).
#pragma once
#include <cstdint>
#include <vector>

#include "framework/Tandrel_Sprite.h"
#include "math/Math_Matrix3x3.h"
#include "math/Math_Vector2D.h"

class CGameLvl;

class CPlayer : public Tandrel::Sprite {
 public:
  // Steering speed, world units per second.
  static constexpr float kSpeed = 300.0f;
  // Reach of the player's point in the landing and pick-up tests.
  static constexpr float kRadius = 27.0f;
  static constexpr int32_t kStartHealth = 5;
  // Seconds of slow a full power bar holds.
  static constexpr float kMaxPower = 4.0f;
  // The time scale while the slow runs.
  static constexpr float kSlowTimeScale = 0.4f;

  // The class-registry create function's object: no render sprite.
  CPlayer();
  // What the level builders make: the sprite from its animations.
  explicit CPlayer(const std::vector<Tandrel::SpriteAnimation*>& animations);
  // The sprite's copy; the player's own fields start as a new player's.
  CPlayer(const CPlayer& other);
  ~CPlayer() override;

  static Core::Object* Create();
  CPlayer* Clone() override;
  const char* GetClassName() const override { return "CPlayer"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void Update(float dt) override;
  // The sprite's record, then the player's own fields and which of the
  // level's scales it follows (the level points them after a load).
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  void BindLevelValues(CGameLvl& level);

  // Steering (dt already scaled by the run scale).
  void Move(float dt);
  // Scale, screen position and sprite scale from the depth and the point.
  void UpdateTransform();
  // A platform's landing test, in every frame the player stands on it.
  void Land(bool onFinal);
  // Shows the current health and starts the damage flash.
  void ShowDamage();
  // Starts sliding the ability notice in (the power bar became full).
  void ShowAbilityNotification();

  // The level's scales (not owned); null restores the neutral value.
  void SetTimeScaleReference(float* timeScale);
  void SetRunScaleReference(float* runScale);

  // ---- State the level and the platforms read and write ----
  float GetScale() const { return scale_; }
  const Math::Point2D& GetPoint() const { return point_; }
  void SetPoint(const Math::Point2D& point) { point_ = point; }
  float GetSteeringSpeed() const { return speed_; }
  float GetDepth() const { return depth_; }
  void SetDepth(float depth) { depth_ = depth; }
  bool IsLanded() const { return landed_; }
  void SetLanded(bool landed) { landed_ = landed; }
  float GetRadius() const { return radius_; }
  float GetFallStep() const { return fallStep_; }
  float GetFallTime() const { return fallTime_; }
  void SetFallTime(float seconds) { fallTime_ = seconds; }
  int32_t GetPendingDamage() const { return pendingDamage_; }
  void SetPendingDamage(int32_t damage) { pendingDamage_ = damage; }
  int32_t GetHealth() const { return health_; }
  void SetHealth(int32_t health) { health_ = health; }
  float GetPower() const { return power_; }
  void SetPower(float power) { power_ = power; }
  bool IsSlowActive() const { return slowActive_; }
  bool IsDamaged() const { return damaged_; }
  float GetDamageTimer() const { return damageTimer_; }
  bool IsNoticeShown() const { return noticeShown_; }
  float GetNoticeSlide() const { return noticeSlide_; }

 private:
  // The fields a new player starts with (construction, copy, registry).
  void InitialiseOwnFields();
  float& TimeScale() { return timeScale_ ? *timeScale_ : ownTimeScale_; }
  float RunScale() const { return runScale_ ? *runScale_ : 1.0f; }

  float scale_ = 1.0f;
  Math::Matrix3x3 transform_;
  Math::Point2D point_;
  float speed_ = kSpeed;
  float depth_ = 1.1f;
  bool landed_ = false;
  float radius_ = kRadius;
  float fallStep_ = 0.0f;
  float* timeScale_ = nullptr;
  float* runScale_ = nullptr;
  int32_t pendingDamage_ = 0;
  int32_t health_ = kStartHealth;
  float power_ = 0.0f;
  bool slowActive_ = false;
  float fallTime_ = 0.0f;
  float damageTimer_ = 0.0f;
  bool damaged_ = false;
  bool slowSoundPlayed_ = false;
  bool noticeShown_ = false;
  float noticeSlide_ = 0.0f;
  // Stands in for the level's time scale until the level sets it.
  float ownTimeScale_ = 1.0f;
  // Read by Load: which level scales the saved player followed.
  uint8_t savedReferences_ = 0;
};
