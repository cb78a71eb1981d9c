// CDesPlat: the remnant of a platform that passed the viewer. The play
// level clones the hidden template "Destroyed" for every recycled platform;
// the clone keeps approaching at a share of the approach speed, grows,
// plays its break-up animation and destroys itself once its depth falls
// below 0 (or, when asked to, at the end of its animation).
#pragma once
#include <cstdint>
#include <vector>

#include "framework/Tandrel_Sprite.h"
#include "math/Math_Vector2D.h"

class CGameLvl;

class CDesPlat : public Tandrel::Sprite {
 public:
  // Animations, by index (the platform style picks one).
  enum Animation : int32_t { kDestroyedSprite = 0, kSquareDes = 1 };

  CDesPlat();
  // The sprite from its animations, stopped.
  explicit CDesPlat(const std::vector<Tandrel::SpriteAnimation*>& animations);
  CDesPlat(const CDesPlat& other);
  ~CDesPlat() override;

  static Core::Object* Create();
  CDesPlat* Clone() override;
  const char* GetClassName() const override { return "CDesPlat"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void Update(float dt) override;
  // The sprite's record, then the remnant's own fields and which of the
  // level's values it follows (the level points them after a load).
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  void BindLevelValues(CGameLvl& level);

  void SetApproachSpeedReference(float* value) { approachSpeed_ = value; }
  void SetDepthShiftReference(float* value) { depthShift_ = value; }
  void SetTimeScaleReference(float* value) { timeScale_ = value; }
  void SetRunScaleReference(float* value) { runScale_ = value; }

  void SetApproachFactor(float factor) { approachFactor_ = factor; }
  float GetApproachFactor() const { return approachFactor_; }
  void SetDepth(float depth) { depth_ = depth; }
  float GetDepth() const { return depth_; }
  float GetScale() const { return scale_; }
  void SetOffset(const Math::Vector2D& offset) { offset_ = offset; }
  const Math::Vector2D& GetOffset() const { return offset_; }
  void SetVanishAtAnimationEnd(bool on) { vanishAtAnimationEnd_ = on; }
  bool GetVanishAtAnimationEnd() const { return vanishAtAnimationEnd_; }

 private:
  void InitialiseOwnFields();
  float ApproachSpeed() const { return approachSpeed_ ? *approachSpeed_ : 0.0f; }
  float DepthShift() const { return depthShift_ ? *depthShift_ : 0.0f; }
  float TimeScale() const { return timeScale_ ? *timeScale_ : 1.0f; }
  float RunScale() const { return runScale_ ? *runScale_ : 1.0f; }

  float scale_ = 1.0f;
  float depth_ = 1.0f;
  float approachFactor_ = 0.0f;
  float* approachSpeed_ = nullptr;
  float* depthShift_ = nullptr;
  float* timeScale_ = nullptr;
  float* runScale_ = nullptr;
  Math::Vector2D offset_;
  bool vanishAtAnimationEnd_ = false;
  // Read by Load: which level values the saved remnant followed.
  uint8_t savedReferences_ = 0;
};
