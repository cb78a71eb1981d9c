#include "game/Zorvane_CDesPlat.h"

CDesPlat::CDesPlat() { InitialiseOwnFields(); }

CDesPlat::CDesPlat(const std::vector<Tandrel::SpriteAnimation*>& animations) : Tandrel::Sprite(animations) {
  InitialiseOwnFields();
  Stop();
}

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

void CDesPlat::Update(float dt) {
  const float scaledDt = dt * RunScale() * TimeScale();
  if (GetVisible()) depth_ -= ApproachSpeed() * approachFactor_ * scaledDt + DepthShift();
  scale_ = (0.5f / depth_) * 2.0f;
  SetPosition(offset_ * scale_);
  SetScale(scale_, scale_);
  if (depth_ < 0.0f) {
    Destroy();
  } else if (vanishAtAnimationEnd_ && GetCurrentFrameIndex() >= GetFramesCount(GetCurrentAnimationIndex()) - 1) {
    Destroy();
  }
}
