/*
 * Moves one ring platform towards the viewer and decides whether the player lands on it. Update
 * scales its step by the level's run and time scales, advances the timed animation, lowers the
 * depth, turns or slides the platform through Move, which rebuilds the collision points, then runs
 * the landing test, places the item and carries a landed player. SetType resets the per-pass state
 * whenever the platform takes a new type. The four level values are read through pointers, which
 * BindLevelValues must point again after Load.
 */
#include "game/Zorvane_CPlatform.h"

#include <algorithm>
#include <cmath>

#include "core/Core_File.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_ObjectLookup.h"

namespace {

const Math::Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Math::Color kRed(1.0f, 0.25f, 0.25f, 1.0f);
const Math::Color kLandedGreen(0.0f, 1.0f, 0.2f, 1.0f);

// A left or missed platform fades from 1 to this share, then holds.
constexpr float kFadeFloor = 0.7f;

}  // namespace

CPlatform::CPlatform() { InitialiseOwnFields(); }

CPlatform::CPlatform(const std::vector<Tandrel::SpriteAnimation*>& animations) : Tandrel::Sprite(animations) {
  InitialiseOwnFields();
}

CPlatform::CPlatform(const CPlatform& other) : Tandrel::Sprite(other) { InitialiseOwnFields(); }

CPlatform::~CPlatform() = default;

Core::Object* CPlatform::Create() { return new ("Zorvane_CPlatform", __LINE__) CPlatform(); }

CPlatform* CPlatform::Clone() { return new ("Zorvane_CPlatform", __LINE__) CPlatform(*this); }

void CPlatform::Save(Core::File& file) {
  Tandrel::Sprite::Save(file);
  file.WriteFloat(depth_);
  file.WriteFloat(speed_);
  file.WriteFloat(scale_);
  transform_.Save(file);
  file.WriteBool(carrying_);
  file.WriteArray(points_, [](Core::File& f, const Math::Vector2D& p) { p.Save(f); });
  file.WriteFloat(animationTimer_);
  file.WriteBool(animationPlaying_);
  file.WriteBool(hasItem_);
  file.WriteFloat(fadeTimer_);
  file.WriteBool(fading_);
  file.WriteObject(item_);
  file.WriteBool(final_);
  file.WriteFloat(verticalSpeed_);
  file.WriteUInt8(style_);
  slideOffset_.Save(file);
  file.WriteFloat(reverseTimer_);
  file.WriteFloat(reversePeriod_);
  file.WriteBool(resolved_);
  file.WriteBool(tinted_);
  file.WriteBool(soundPlayed_);
  file.WriteFloat(ownTimeScale_);
  // Pointers are saved as a mask of the level values this platform followed; Load keeps it in
  // savedReferences_ for BindLevelValues.
  file.WriteUInt8(GameLevelValues::Mask(approachSpeed_, depthShift_, timeScale_, runScale_));
}

void CPlatform::Load(Core::File& file) {
  Tandrel::Sprite::Load(file);
  file.ReadFloat(depth_);
  file.ReadFloat(speed_);
  file.ReadFloat(scale_);
  transform_.Load(file);
  file.ReadBool(carrying_);
  // Two floats a point.
  file.ReadArray(points_, 8, [](Core::File& f, Math::Vector2D& p) {
    p.Load(f);
    return f.Good();
  });
  file.ReadFloat(animationTimer_);
  file.ReadBool(animationPlaying_);
  file.ReadBool(hasItem_);
  file.ReadFloat(fadeTimer_);
  file.ReadBool(fading_);
  Core::ReadObjectReference(file, item_);
  file.ReadBool(final_);
  file.ReadFloat(verticalSpeed_);
  file.ReadUInt8(style_);
  slideOffset_.Load(file);
  file.ReadFloat(reverseTimer_);
  file.ReadFloat(reversePeriod_);
  file.ReadBool(resolved_);
  file.ReadBool(tinted_);
  file.ReadBool(soundPlayed_);
  file.ReadFloat(ownTimeScale_);
  file.ReadUInt8(savedReferences_);
  // A style other than 0 (turning) or 1 (sliding), or a mask of 16 or more, marks the file failed.
  if (style_ > 1 || !GameLevelValues::IsMask(savedReferences_)) file.SetFailed();
}

void CPlatform::BindLevelValues(CGameLvl& level) {
  // Load leaves the four value pointers untouched; this points them at the level's values as the
  // loaded mask says.
  GameLevelValues::Bind(savedReferences_, level, &approachSpeed_, &depthShift_, &timeScale_, &runScale_);
}

void CPlatform::InitialiseOwnFields() {
  transform_.SetIdentity();
  points_.clear();
  slideOffset_ = Math::Vector2D();
}

void CPlatform::SetDepth(float z) {
  depth_ = z;
  // Nearer platforms draw on top: depth 5 gives z order 15, depth 1 gives 19.
  SetZOrder(20.0f - z);
}

void CPlatform::UpdateScale() { scale_ = (0.5f / depth_) * 2.0f; }

int32_t CPlatform::GetPointsInUse() const {
  return type_ ? static_cast<int32_t>(std::min(type_->collisionPoints.size(), points_.size())) : 0;
}

void CPlatform::SetType(const PlatformType* type) {
  type_ = type;
  if (!type) {
    // No platform types at all: nothing to land on.
    SetVisible(false);
    hasItem_ = false;
    if (item_) item_->SetVisible(false);
    return;
  }
  SetCurrentAnimationIndex(type->animation);
  if (item_) item_->SetCurrentAnimationIndex(item_->GetKind() >= CItem::kStar ? CItem::kStarItem : CItem::kTimeItem);
  // The negative timer delays the timed animation: a start time of 2 plays it 2 scaled seconds
  // after this call.
  animationTimer_ = -type->startTime;
  animationPlaying_ = false;
  carrying_ = false;
  fadeTimer_ = 1.0f;
  fading_ = false;
  resolved_ = false;
  reverseTimer_ = 0.0f;
  SetOpacity(1.0f);
  SetModulationColor(kWhite);
  tinted_ = false;
  // The point buffer only grows; entries beyond the type's count are ignored by GetPointsInUse.
  if (points_.size() < type->collisionPoints.size()) points_.resize(type->collisionPoints.size());
  transform_ = Math::RotationMatrix3x3(GetRotationAngle());
  if (item_) item_->SetPoint(Math::TransformPoint2D(transform_, type->spawnPoint) + slideOffset_);
  if (hasItem_) {
    scale_ = (0.5f / depth_) * 2.0f;
    if (item_) item_->SetScale(scale_, scale_);
  }
  if (item_) item_->SetVisible(hasItem_);
  soundPlayed_ = false;
}

bool CPlatform::IsPointOnPlatform(const Math::Point2D& point, float radius) const {
  const int32_t count = GetPointsInUse();
  for (int32_t i = 0; i < count; ++i) {
    if (points_[static_cast<size_t>(i)].IsWithinDistance(point, radius, 0.0f)) return true;
  }
  return false;
}

void CPlatform::Update(float dt) {
  if (!type_) return;
  // A time scale of 0, as a missed final platform sets, freezes the animation, approach, movement
  // and fade.
  const float scaledDt = dt * RunScale() * TimeScale();
  animationTimer_ += scaledDt;
  reverseTimer_ += scaledDt;

  // The timed animation: it plays start time seconds after SetType, turns
  // the platform at its end and comes back every time interval.
  if (type_->startTime > 0.0f && !animationPlaying_ && animationTimer_ >= 0.0f) {
    Play(true);
    animationPlaying_ = true;
  }
  if (animationPlaying_) {
    const int32_t frames = GetFramesCount(GetCurrentAnimationIndex());
    if (GetCurrentFrameIndex() >= frames - 1) {
      Stop();
      SetRotationAngle(GetRotationAngle() + type_->animationRotation);
      SetCurrentFrameIndex(0);
      animationPlaying_ = false;
      animationTimer_ = -type_->timeInterval;
    }
  }

  // The shift is this frame's amount, not a rate.
  depth_ -= ApproachSpeed() * 0.5f * scaledDt + DepthShift();
  // The red tint is latched until the next SetType; the landing and leaving colours check tinted_
  // and leave it.
  if (!tinted_ && depth_ < kTintDepth) {
    SetModulationColor(kRed);
    tinted_ = true;
  }
  scale_ = (0.5f / depth_) * 2.0f;
  Move(scaledDt);

  // Every reversePeriod scaled seconds both speeds flip; a period of 0 never reverses.
  if (reversePeriod_ > 0.0f && reverseTimer_ >= reversePeriod_) {
    reverseTimer_ = 0.0f;
    speed_ = -speed_;
    verticalSpeed_ = -verticalSpeed_;
  }

  // Order matters: Move has rebuilt the points the landing test checks, and the test sets
  // carrying_ before CarryPlayer moves the player this same frame.
  LandingTest(scaledDt);
  PlaceItem(scaledDt);
  CarryPlayer(scaledDt);

  if (fading_) {
    // fadeTimer_ falls from 1 to the 0.7 floor in 0.3 scaled seconds; the opacity works out as
    // fadeTimer_ − 0.4, so 0.6 at once and 0.3 when held.
    fadeTimer_ = std::max(fadeTimer_ - scaledDt, kFadeFloor);
    SetOpacity((fadeTimer_ - kFadeFloor) / kFadeFloor * kFadeFloor + 0.3f);
  }
  SetZOrder(20.0f - depth_);
  SetScale(scale_, scale_);
}

void CPlatform::PlacePoints() {
  // Each collision point is the type's point turned by the current angle, then shifted by the
  // slide offset; no depth scale is applied.
  transform_ = Math::RotationMatrix3x3(GetRotationAngle());
  const Math::Matrix3x3 translation = Math::TranslationMatrix3x3(slideOffset_);
  const int32_t count = GetPointsInUse();
  for (int32_t i = 0; i < count; ++i) {
    const Math::Vector2D turned = Math::TransformPoint2D(transform_, type_->collisionPoints[static_cast<size_t>(i)]);
    points_[static_cast<size_t>(i)] = Math::TransformPoint2D(translation, turned);
  }
}

void CPlatform::Move(float dt) {
  if (!type_) return;
  if (style_ == 0) {
    // Style 0 turns about the origin; the item follows the turned spawn point, without the slide
    // offset.
    SetRotationAngle(GetRotationAngle() + speed_ * dt);
    if (hasItem_ && item_) {
      item_->SetPoint(Math::TransformPoint2D(Math::RotationMatrix3x3(GetRotationAngle()), type_->spawnPoint));
    }
  } else {
    // Style 1 slides: the offset grows by the two speeds and the sprite sits at the offset times
    // the current scale, so a slide shows smaller while the platform is far.
    slideOffset_ += Math::Vector2D(speed_ * dt, verticalSpeed_ * dt);
    Math::Matrix3x3 scaling;
    scaling.SetScale(scale_, scale_);
    SetPosition(Math::TransformPoint2D(scaling, slideOffset_));
    if (hasItem_ && item_) item_->SetPoint(type_->spawnPoint + slideOffset_);
  }
  PlacePoints();
}

void CPlatform::LandingTest(float dt) {
  CPlayer* player = FindPlayer("Player");
  if (!player || !type_) return;
  const float gap = std::fabs(player->GetDepth() - depth_);
  // Reach is this frame's depth step plus the player's fall step and a 0.1 margin: approach 2,
  // step 0.1, no shift and fall step 0.05 give 0.25, so a gap up to 0.25 is tested.
  const float reach = ApproachSpeed() * 0.5f * dt + DepthShift() + player->GetFallStep() + 0.1f;
  // A resolved platform is skipped until SetType, so each pass is decided once.
  if (!GetVisible() || resolved_ || reach < gap) return;

  if (IsPointOnPlatform(player->GetPoint(), player->GetRadius())) {
    carrying_ = true;
    player->Land(final_);
    player->SetFallTime(0.0f);
    if (!tinted_ && !final_) SetModulationColor(kLandedGreen);
    if (!soundPlayed_) {
      GameHelpers::PlayEffect(final_ ? "Final_Plat_Col_Sound" : "Plat_Col_Sound");
      soundPlayed_ = true;
    }
    if (hasItem_ && item_ && item_->IsNearPlayer()) {
      hasItem_ = false;
      item_->Collect();
    }
    return;
  }

  // The depths met this frame but the player is not on the platform: left
  // it, or fell past it.
  resolved_ = true;
  soundPlayed_ = false;
  // Only a pass with no landing is a miss: one more pending damage, and on the final platform a
  // restart request and a time scale of 0 that freezes every object following it.
  if (!carrying_) {
    player->SetPendingDamage(player->GetPendingDamage() + 1);
    if (final_) {
      if (CGameLvl* level = GetCurrentPlayLevel()) level->SetRestartRequested(true);
      TimeScale() = 0.0f;
      GameHelpers::PlayEffect("Player_Death_Sound");
    }
  }
  player->SetLanded(false);
  carrying_ = false;
  fading_ = true;
  if (!tinted_) SetModulationColor(kWhite);
}

void CPlatform::PlaceItem(float) {
  if (!hasItem_ || !item_) return;
  // Move rewrote the point from the spawn point this frame, so this scaling does not compound.
  item_->ScalePoint(scale_, scale_);
  item_->SetPosition(item_->GetPoint());
  item_->SetScale(scale_, scale_);
  item_->SetZOrder(20.01f - depth_);
}

void CPlatform::CarryPlayer(float dt) {
  if (!carrying_) return;
  CPlayer* player = FindPlayer("Player");
  if (!player) return;
  player->SetDepth(depth_ - 0.02f);
  if (style_ == 1) {
    // A slide moves the player by the same unscaled step as the slide offset; a turn rotates the
    // player point by the angle the platform turned in Move this frame.
    player->SetPoint(player->GetPoint() + Math::Vector2D(speed_ * dt, verticalSpeed_ * dt));
  } else {
    player->SetPoint(Math::TransformPoint2D(Math::RotationMatrix3x3(speed_ * dt), player->GetPoint()));
  }
  player->SetZOrder(20.0f - player->GetDepth());
}
