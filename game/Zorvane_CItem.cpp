/*
 * Handles a pick-up once its platform finds the player on it: Collect applies the hourglass or
 * star effect, hides the item and starts a one-second flight of a cloned HUD sprite, which Update
 * then moves and spins. OnStart must run first to make that clone on layer 1 of the current level;
 * without it collection still works but nothing flies. Save and Load write the same fields in the
 * same order, the fly sprite as an object reference.
 */
#include "game/Zorvane_CItem.h"

#include <algorithm>

#include "core/Core_File.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_ObjectLookup.h"

CItem::CItem() { InitialiseOwnFields(); }

CItem::CItem(const std::vector<Tandrel::SpriteAnimation*>& animations) : Tandrel::Sprite(animations) {
  InitialiseOwnFields();
}

// A copy takes only the sprite's state; the item's own fields start from their defaults, with no
// fly sprite.
CItem::CItem(const CItem& other) : Tandrel::Sprite(other) { InitialiseOwnFields(); }

CItem::~CItem() = default;

Core::Object* CItem::Create() { return new ("Zorvane_CItem", __LINE__) CItem(); }

CItem* CItem::Clone() { return new ("Zorvane_CItem", __LINE__) CItem(*this); }

void CItem::InitialiseOwnFields() {
  point_ = Math::Point2D();
  flyStart_ = Math::Point2D();
  flyTarget_ = Math::Point2D();
  flySprite_ = nullptr;
}

void CItem::Save(Core::File& file) {
  Tandrel::Sprite::Save(file);
  file.WriteInt32(kind_);
  point_.Save(file);
  file.WriteFloat(flyTimer_);
  file.WriteBool(flying_);
  flyStart_.Save(file);
  flyTarget_.Save(file);
  file.WriteObject(flySprite_);
  file.WriteFloat(radius_);
}

void CItem::Load(Core::File& file) {
  Tandrel::Sprite::Load(file);
  file.ReadInt32(kind_);
  point_.Load(file);
  file.ReadFloat(flyTimer_);
  file.ReadBool(flying_);
  flyStart_.Load(file);
  flyTarget_.Load(file);
  Core::ReadObjectReference(file, flySprite_);
  file.ReadFloat(radius_);
}

void CItem::OnStart() {
  flyTimer_ = 0.0f;
  flying_ = false;
  // Each item flies its own copy of "ItemAnimSprite" to the HUD.
  flySprite_ = nullptr;
  Tandrel::Sprite* source = FindSprite("ItemAnimSprite");
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  Tandrel::Level* level = game ? game->GetCurrentLevel() : nullptr;
  Tandrel::Layer* layer = level ? level->GetLayer(1) : nullptr;
  if (source && layer) {
    Core::SmartPointer<Tandrel::Sprite> copy(source->Clone());
    // The pointer is kept only if the layer takes the clone; otherwise flySprite_ stays null and a
    // collected item makes no flight.
    if (layer->AddGameObject(copy.Get())) {
      flySprite_ = copy.Get();
      flySprite_->SetVisible(false);
      flySprite_->SetZOrder(40.0f);
    }
  }
  radius_ = kRadius;
}

void CItem::Update(float dt) {
  if (flying_) {
    flyTimer_ += dt;
    // As kFlyTime is one second, the timer is also the share of the path covered: at 0.5 the
    // sprite is halfway and turned by 360.
    if (flyTimer_ >= kFlyTime) {
      flyTimer_ = kFlyTime;
      flying_ = false;
      if (flySprite_) flySprite_->SetVisible(false);
    }
  }
  // Uses the unscaled dt, so the flight ignores the level's time scale.
  if (flySprite_) {
    flySprite_->SetPosition(flyStart_ + (flyTarget_ - flyStart_) * flyTimer_);
    flySprite_->SetRotationAngle(flyTimer_ * 720.0f);
  }
}

void CItem::ScalePoint(float sx, float sy) {
  point_.x *= sx;
  point_.y *= sy;
}

bool CItem::IsNearPlayer() const {
  CPlayer* player = FindPlayer("Player");
  return player && point_.IsWithinDistance(player->GetPoint(), radius_, player->GetRadius());
}

void CItem::Collect() {
  flyTimer_ = 0.0f;
  flying_ = true;
  if (flySprite_) {
    flySprite_->SetCurrentAnimationIndex(GetCurrentAnimationIndex());
    flySprite_->SetVisible(true);
    flySprite_->SetScale(GetScaleX(), GetScaleY());
    flySprite_->SetPosition(GetPosition());
  }
  flyStart_ = GetPosition();

  CGameLvl* level = GetCurrentPlayLevel();
  if (kind_ == kHourglass) {
    CPlayer* player = FindPlayer("Player");
    // Power below the maximum rises by 2, capped, and reaching the cap shows the ability notice;
    // PowerFill's width is power × 0.25, so power 2 gives 0.5.
    if (player && player->GetPower() < CPlayer::kMaxPower) {
      float power = player->GetPower() + 2.0f;
      if (power >= CPlayer::kMaxPower) {
        power = CPlayer::kMaxPower;
        player->SetPower(power);
        player->ShowAbilityNotification();
      } else {
        player->SetPower(power);
      }
      if (Tandrel::Sprite* fill = FindSprite("PowerFill")) fill->SetScaleX(power * 0.25f);
    }
    flyTarget_ = Math::Point2D(kHourglassTargetX, kHourglassTargetY);
    GameHelpers::PlayEffect("Hour_Item_Sound");
  } else if (kind_ == kStar) {
    // Three HUD slots: a further star still flies and sounds, to the last
    // slot, but counts no more.
    const int32_t collected = level ? level->GetStarsCollected() : 0;
    const int32_t slot = std::min(collected, kStarSlots - 1);
    // Without the slot's sprite, flyTarget_ keeps its previous value.
    if (Tandrel::Sprite* star = FindSprite(Core::String("Star") + Core::String::FromInt(slot))) {
      star->SetOpacity(1.0f);
      flyTarget_ = star->GetPosition();
    }
    if (level && collected < kStarSlots) level->SetStarsCollected(collected + 1);
    GameHelpers::PlayEffect("Star_Item_Sound");
  }
  SetVisible(false);
}
