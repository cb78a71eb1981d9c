/*
 * Implements the remnant sprite. The constructors reset its own fields. Update moves it toward the
 * viewer and scales it by 1 / depth. Save and Load carry its fields plus one byte that says which
 * level values it followed. After Load those pointers are still unset, so BindLevelValues must run
 * to point them at a level's values.
 */
#include "game/Zorvane_CDesPlat.h"

#include "core/Core_File.h"
#include "game/Zorvane_CGameLvl.h"

CDesPlat::CDesPlat() { InitialiseOwnFields(); }

CDesPlat::CDesPlat(const std::vector<Tandrel::SpriteAnimation*>& animations) : Tandrel::Sprite(animations) {
  InitialiseOwnFields();
  Stop();
}

// The copy keeps the sprite's state but starts with default fields and no level values, so each
// clone must be given them again.
CDesPlat::CDesPlat(const CDesPlat& other) : Tandrel::Sprite(other) { InitialiseOwnFields(); }

CDesPlat::~CDesPlat() = default;

Core::Object* CDesPlat::Create() { return new ("Zorvane_CDesPlat", __LINE__) CDesPlat(); }

CDesPlat* CDesPlat::Clone() { return new ("Zorvane_CDesPlat", __LINE__) CDesPlat(*this); }

void CDesPlat::InitialiseOwnFields() {
  scale_ = 1.0f;
  depth_ = 1.0f;
  approachFactor_ = 0.0f;
  offset_ = Math::Vector2D();
  vanishAtAnimationEnd_ = false;
}

void CDesPlat::Save(Core::File& file) {
  Tandrel::Sprite::Save(file);
  file.WriteFloat(scale_);
  file.WriteFloat(depth_);
  file.WriteFloat(approachFactor_);
  offset_.Save(file);
  file.WriteBool(vanishAtAnimationEnd_);
  file.WriteUInt8(GameLevelValues::Mask(approachSpeed_, depthShift_, timeScale_, runScale_));
}

void CDesPlat::Load(Core::File& file) {
  Tandrel::Sprite::Load(file);
  file.ReadFloat(scale_);
  file.ReadFloat(depth_);
  file.ReadFloat(approachFactor_);
  offset_.Load(file);
  file.ReadBool(vanishAtAnimationEnd_);
  file.ReadUInt8(savedReferences_);
  if (!GameLevelValues::IsMask(savedReferences_)) file.SetFailed();
}

void CDesPlat::BindLevelValues(CGameLvl& level) {
  GameLevelValues::Bind(savedReferences_, level, &approachSpeed_, &depthShift_, &timeScale_, &runScale_);
}

void CDesPlat::Update(float dt) {
  const float scaledDt = dt * RunScale() * TimeScale();
  if (GetVisible()) depth_ -= ApproachSpeed() * approachFactor_ * scaledDt + DepthShift();
  // Scale is 1 / depth: at depth 0.5 the remnant is drawn twice as large, and its offset is pushed
  // twice as far out.
  scale_ = (0.5f / depth_) * 2.0f;
  SetPosition(offset_ * scale_);
  SetScale(scale_, scale_);
  if (depth_ < 0.0f) {
    Destroy();
  } else if (vanishAtAnimationEnd_ && GetCurrentFrameIndex() >= GetFramesCount(GetCurrentAnimationIndex()) - 1) {
    Destroy();
  }
}
