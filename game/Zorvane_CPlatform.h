// CPlatform: one of the five platforms ("Plat0" to "Plat4") that fly at the
// viewer in the play levels. The level keeps them in a ring, nearest first,
// gives each the next platform record and recycles the nearest to the back
// when it passes the viewer. Each frame a platform comes nearer, turns or
// slides, places its item, tests whether the falling player meets it
// (calling CPlayer::Land), carries the standing player along, and fades
// once it was left or missed. Depth, scale and draw depth follow the
// pseudo-depth rule of CPlayer.
//
// A pass of a platform begins with SetType (level start or recycling):
// approaching → carrying after a hit (while the player's point stays on
// it) → resolved and fading once the player left or missed it. A resolved
// platform is not tested again in that pass.
//
// The four shared values (approach speed, depth shift, time scale, run
// scale) are the level's; until the level sets them the platform reads
// neutral values (no approach, no shift, scales 1).
#pragma once
#include <cstdint>
#include <vector>

#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_LevelFiles.h"
#include "math/Math_Matrix3x3.h"
#include "math/Math_Vector2D.h"

class CGameLvl;
class CItem;

class CPlatform : public Tandrel::Sprite {
 public:
  // Its animations, by index.
  enum Animation : int32_t {
    kLinedPlat = 0,
    kSquareLined = 1,
    kPlatform = 2,
    kSquarePlatform = 3,
    kFinalCircle = 4,
    kFinalSquare = 5,
  };
  // Nearer than this the platform turns red.
  static constexpr float kTintDepth = 2.5f;

  CPlatform();
  explicit CPlatform(const std::vector<Tandrel::SpriteAnimation*>& animations);
  CPlatform(const CPlatform& other);
  ~CPlatform() override;

  static Core::Object* Create();
  CPlatform* Clone() override;
  const char* GetClassName() const override { return "CPlatform"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void Update(float dt) override;
  // The sprite's record, then the platform's own fields and which of the
  // level's values it follows. Its type is the level's to restore (an
  // index into the level's types), as are those references (BindLevelValues).
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  // depth = z; z-order = 20 − z.
  void SetDepth(float z);
  // scale = 1/depth.
  void UpdateScale();
  // Starts a pass with the type (owned by the level). Null (a level with
  // no platform types at all) hides the platform and its item.
  void SetType(const PlatformType* type);
  // Some collision point, as placed this frame, lies within `radius` of
  // `point`.
  bool IsPointOnPlatform(const Math::Point2D& point, float radius) const;

  // The steps of Update, each with the platform's scaled dt.
  void Move(float dt);
  void LandingTest(float dt);
  void PlaceItem(float dt);
  void CarryPlayer(float dt);

  // ---- References to the level's shared values (not owned) ----
  void SetApproachSpeedReference(float* value) { approachSpeed_ = value; }
  void SetDepthShiftReference(float* value) { depthShift_ = value; }
  void SetTimeScaleReference(float* value) { timeScale_ = value; }
  void SetRunScaleReference(float* value) { runScale_ = value; }
  // After a load: the references the saved platform had, to this level's
  // values.
  void BindLevelValues(CGameLvl& level);
  // After a load: the type as it was, without starting a new pass.
  void RestoreType(const PlatformType* type) { type_ = type; }

  // ---- Record values the level sets ----
  void SetSpeed(float speed) { speed_ = speed; }
  float GetSpeed() const { return speed_; }
  void SetVerticalSpeed(float speed) { verticalSpeed_ = speed; }
  float GetVerticalSpeed() const { return verticalSpeed_; }
  void SetSlideOffset(const Math::Vector2D& offset) { slideOffset_ = offset; }
  const Math::Vector2D& GetSlideOffset() const { return slideOffset_; }
  void SetReversePeriod(float seconds) { reversePeriod_ = seconds; }
  float GetReversePeriod() const { return reversePeriod_; }
  void SetStyle(uint8_t style) { style_ = style; }
  uint8_t GetStyle() const { return style_; }
  void SetHasItem(bool on) { hasItem_ = on; }
  bool HasItem() const { return hasItem_; }
  void SetFinal(bool on) { final_ = on; }
  bool IsFinal() const { return final_; }
  void SetItem(CItem* item) { item_ = item; }
  CItem* GetItem() const { return item_; }

  // ---- State ----
  float GetDepth() const { return depth_; }
  float GetScale() const { return scale_; }
  const PlatformType* GetType() const { return type_; }
  bool IsCarrying() const { return carrying_; }
  bool IsResolved() const { return resolved_; }
  bool IsTinted() const { return tinted_; }
  bool IsFading() const { return fading_; }
  float GetFadeTimer() const { return fadeTimer_; }
  bool IsAnimationPlaying() const { return animationPlaying_; }
  float GetAnimationTimer() const { return animationTimer_; }
  float GetReverseTimer() const { return reverseTimer_; }
  // The type's collision points in world coordinates for this frame (only
  // the first as many as the type has are current).
  const std::vector<Math::Vector2D>& GetPoints() const { return points_; }
  int32_t GetPointsInUse() const;

 private:
  void InitialiseOwnFields();
  float ApproachSpeed() const { return approachSpeed_ ? *approachSpeed_ : 0.0f; }
  float DepthShift() const { return depthShift_ ? *depthShift_ : 0.0f; }
  float& TimeScale() { return timeScale_ ? *timeScale_ : ownTimeScale_; }
  float RunScale() const { return runScale_ ? *runScale_ : 1.0f; }
  // Places the type's collision points for the current pose.
  void PlacePoints();

  float depth_ = 16.0f;
  float speed_ = 0.0f;
  float* approachSpeed_ = nullptr;
  float scale_ = 1.0f;
  Math::Matrix3x3 transform_;
  bool carrying_ = false;
  const PlatformType* type_ = nullptr;
  std::vector<Math::Vector2D> points_;
  float* depthShift_ = nullptr;
  float animationTimer_ = 0.0f;
  bool animationPlaying_ = false;
  float* timeScale_ = nullptr;
  float* runScale_ = nullptr;
  bool hasItem_ = false;
  float fadeTimer_ = 1.0f;
  bool fading_ = false;
  CItem* item_ = nullptr;
  bool final_ = false;
  float verticalSpeed_ = 0.0f;
  uint8_t style_ = 0;
  Math::Vector2D slideOffset_;
  float reverseTimer_ = 0.0f;
  float reversePeriod_ = -1.0f;
  bool resolved_ = false;
  bool tinted_ = false;
  bool soundPlayed_ = false;
  float ownTimeScale_ = 1.0f;
  // Read by Load: which level values the saved platform followed.
  uint8_t savedReferences_ = 0;
};
