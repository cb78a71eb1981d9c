// CItem: the pick-up a platform carries ("Item0" to "Item4", one per
// platform of the same number): an hourglass (kind 1) fills the time-slow
// power, a star (kind 2) lights one of the three HUD stars. When collected,
// the item's own copy of "ItemAnimSprite" spins from the item to its place
// in the HUD in one second. Its platform places it every frame.
#pragma once
#include <cstdint>
#include <vector>

#include "framework/Tandrel_Sprite.h"
#include "math/Math_Vector2D.h"

class CItem : public Tandrel::Sprite {
 public:
  enum Kind : int32_t { kHourglass = 1, kStar = 2 };
  // Animations, by index.
  enum Animation : int32_t { kTimeItem = 0, kStarItem = 1 };
  // Pick-up reach (added to the player's radius).
  static constexpr float kRadius = 32.0f;
  // Seconds the fly sprite takes to the HUD.
  static constexpr float kFlyTime = 1.0f;
  // Where an hourglass flies: the power bar's symbol.
  static constexpr float kHourglassTargetX = 300.0f;
  static constexpr float kHourglassTargetY = 28.0f;
  // Stars a level can show: "Star0" to "Star2".
  static constexpr int32_t kStarSlots = 3;

  CItem();
  explicit CItem(const std::vector<Tandrel::SpriteAnimation*>& animations);
  CItem(const CItem& other);
  ~CItem() override;

  static Core::Object* Create();
  CItem* Clone() override;
  const char* GetClassName() const override { return "CItem"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void OnStart() override;
  void Update(float dt) override;
  // The sprite's record, then the item's own fields (its fly sprite by
  // reference).
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;

  // point = (sx × x, sy × y).
  void ScalePoint(float sx, float sy);
  // The player is within reach: |point − player point| ≤ 32 + 27.
  bool IsNearPlayer() const;
  // The player took the item (its platform's landing test).
  void Collect();

  void SetKind(int32_t kind) { kind_ = kind; }
  int32_t GetKind() const { return kind_; }
  const Math::Point2D& GetPoint() const { return point_; }
  void SetPoint(const Math::Point2D& point) { point_ = point; }
  float GetRadius() const { return radius_; }
  bool IsFlying() const { return flying_; }
  float GetFlyTimer() const { return flyTimer_; }
  const Math::Point2D& GetFlyStart() const { return flyStart_; }
  const Math::Point2D& GetFlyTarget() const { return flyTarget_; }
  Tandrel::Sprite* GetFlySprite() const { return flySprite_; }

 private:
  void InitialiseOwnFields();

  int32_t kind_ = 0;
  Math::Point2D point_;
  float flyTimer_ = 0.0f;
  bool flying_ = false;
  Math::Point2D flyStart_;
  Math::Point2D flyTarget_;
  Tandrel::Sprite* flySprite_ = nullptr;  // owned by the level's layer 1
  float radius_ = kRadius;
};
