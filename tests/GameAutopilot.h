// An autopilot for the play levels, for tests that need a run played well:
// it steers the falling player toward the landing point of the next
// platform where that point will be when the two meet, slows time when the
// point is too far for the fall's remaining time, stands on each platform
// as long as is safe (the score counts frames standing) and hops off when a
// landing point of the next platform is in reach, preferring the one next
// to an item.
//
// Each frame: `Keys` reads the level (platforms, player, time scales) and
// returns the keys to hold; a session applies them with HoldOnly.
//
// Design note: prediction.
// - The meeting is found by stepping the fall and the approach frame by
//   frame as the game does (fall time grows by dt up to 2 s, the fall step
//   is fall time × 9.8 × dt × time scale, platforms come nearer by approach
//   speed × 0.5 × dt × time scale), assuming the time scale stays.
// - A platform's point at that moment follows its turn or slide, with the
//   reversal and the timed turn that fall within the horizon.
// - Steering covers 5 units a frame on each axis (diagonals not
//   normalised); a target counts as reachable with a margin.
#pragma once
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "input/Input_Keys.h"
#include "math/Math_Matrix3x3.h"

namespace GameHarness {

class Autopilot {
 public:
  static constexpr float kDt = 1.0f / 60.0f;
  // Landing within this of a point counts as safe (the reach is 27).
  static constexpr float kAim = 12.0f;

  std::set<int32_t> Keys(CGameLvl* level) {
    std::set<int32_t> keys;
    if (!level || level->IsPaused() || level->IsRestartRequested() || level->IsResultsRequested()) return keys;
    CPlayer* player = level->GetPlayer();
    if (!player || level->RunScale() == 0.0f) return keys;

    CPlatform* standing = nullptr;
    CPlatform* next = nullptr;
    for (int32_t i = 0; i < CGameLvl::kRingSize; ++i) {
      CPlatform* p = level->GetRingPlatform(i);
      if (!p || !p->GetType()) continue;
      if (p->IsCarrying()) {
        standing = p;
      } else if (!next && p->GetDepth() > player->GetDepth() && !p->IsResolved() && p->GetVisible()) {
        next = p;
      }
    }
    if (!next) return keys;

    const float ts = level->TimeScale() > 0.0f ? level->TimeScale() : 1.0f;
    if (standing && player->IsLanded()) {
      // Stand as long as it is worth it; once leaving, go on leaving.
      if (!hopping_ && !ShouldHop(level, player, standing, next, ts)) return keys;
      if (!hopping_) leaving_ = false;
      hopping_ = true;
      const uint8_t style = level->GetPlatformStyle();
      const int32_t frames = FramesToMeet(level, player, next, ts, true);
      Math::Vector2D target;
      float slack = 0.0f;
      const bool aimed = ChooseTarget(player->GetPoint(), next, frames, ts, standing, target, slack);
      // The way off is chosen once, on the platform (which turns the
      // player with it), and kept until the player is off.
      const Math::Matrix3x3 turn = Math::RotationMatrix3x3(standing->GetRotationAngle());
      const Math::Matrix3x3 unturn = Math::RotationMatrix3x3(-standing->GetRotationAngle());
      if (!leaving_) {
        leaveLocal_ = Math::TransformPoint2D(
            unturn, Leave(player->GetPoint(), style, standing, aimed ? &target : nullptr, ts));
        leaving_ = true;
      }
      const Math::Vector2D way = Math::TransformPoint2D(turn, leaveLocal_);
      if (way.x > 0.38f) keys.insert(Input::kKeyRight);
      if (way.x < -0.38f) keys.insert(Input::kKeyLeft);
      if (way.y > 0.38f) keys.insert(Input::kKeyUp);
      if (way.y < -0.38f) keys.insert(Input::kKeyDown);
      return keys;
    }
    hopping_ = false;

    // Falling: steer to the chosen point where it will be.
    const int32_t frames = FramesToMeet(level, player, next, ts, false);
    Math::Vector2D target;
    float slack = 0.0f;
    if (!ChooseTarget(player->GetPoint(), next, frames, ts, nullptr, target, slack)) return keys;
    Steer(player->GetPoint(), target, keys);
    // Too far for the frames left: slow time down (more frames, same path).
    if (slack < 0.0f && player->GetPower() > 0.0f) keys.insert(Input::kKeySpace);
    return keys;
  }

 private:
  // Whether to leave the platform now.
  bool ShouldHop(CGameLvl* level, CPlayer* player, CPlatform* standing, CPlatform* next, float ts) {
    // Seconds until the platform carries the player past the viewer.
    const float closing = level->ApproachSpeed() * 0.5f * ts;
    const float left = closing > 0.0f ? (standing->GetDepth() - 1.0f) / closing : 1e9f;
    if (left < 0.6f) return true;  // the viewer is near: go whatever
    const int32_t frames = FramesToMeet(level, player, next, ts, true);
    Math::Vector2D target;
    float slack = 0.0f;
    if (!ChooseTarget(player->GetPoint(), next, frames, ts, standing, target, slack)) return false;
    // A point beside an item is worth leaving early for.
    const bool toItem = next->HasItem() && ItemPointIndex(next) >= 0 &&
                        Distance(target, PointAt(next, ItemPointIndex(next), frames, ts)) < 1.0f;
    if (slack < 20.0f) return false;
    if (toItem) return left < 2.0f;
    return left < 1.2f;
  }

  // Frames until the falling player meets the platform.
  static int32_t FramesToMeet(CGameLvl* level, CPlayer* player, CPlatform* platform, float ts, bool fromRest) {
    float gap = platform->GetDepth() - player->GetDepth();
    float fallTime = fromRest ? 0.0f : player->GetFallTime();
    const float approach = level->ApproachSpeed() * 0.5f * kDt * ts;
    for (int32_t n = 1; n < 600; ++n) {
      fallTime = std::min(fallTime + kDt, 2.0f);
      const float step = fallTime * 9.8f * kDt * ts;
      gap -= step + approach;
      if (gap <= 0.1f) return n;
    }
    return 600;
  }

  // The index of the type's point nearest the item's spawn point (-1 when
  // none lies within the item's reach).
  static int32_t ItemPointIndex(CPlatform* platform) {
    const PlatformType* type = platform->GetType();
    int32_t best = -1;
    float bestDistance = CItem::kRadius + CPlayer::kRadius - 4.0f;
    for (size_t i = 0; i < type->collisionPoints.size(); ++i) {
      const float d = Distance(type->collisionPoints[i], type->spawnPoint);
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int32_t>(i);
      }
    }
    return best;
  }

  // Point i of the platform `frames` frames from now.
  static Math::Vector2D PointAt(CPlatform* platform, int32_t i, int32_t frames, float ts) {
    const PlatformType* type = platform->GetType();
    const float s = frames * kDt * ts;  // scaled seconds ahead
    float speed = platform->GetSpeed();
    float vspeed = platform->GetVerticalSpeed();
    // Movement, with a reversal inside the horizon.
    float moved = s;
    float movedBack = 0.0f;
    const float period = platform->GetReversePeriod();
    if (period > 0.0f && platform->GetReverseTimer() + s >= period) {
      moved = period - platform->GetReverseTimer();
      movedBack = s - moved;
    }
    float angle = platform->GetRotationAngle();
    Math::Vector2D offset = platform->GetSlideOffset();
    if (platform->GetStyle() == 0) {
      angle += speed * moved - speed * movedBack;
    } else {
      offset += Math::Vector2D(speed * moved - speed * movedBack, vspeed * moved - vspeed * movedBack);
    }
    // A timed turn due within the horizon.
    if (type->startTime > 0.0f && !platform->IsAnimationPlaying() && platform->GetAnimationTimer() + s >= 0.0f) {
      angle += type->animationRotation;
    }
    const Math::Vector2D local = type->collisionPoints[static_cast<size_t>(i)];
    return Math::TransformPoint2D(Math::RotationMatrix3x3(angle), local) + offset;
  }

  static float Distance(const Math::Vector2D& a, const Math::Vector2D& b) { return (a - b).Length(); }

  // Frames the steering needs from a to b (each axis at 5 a frame).
  static float StepsBetween(const Math::Vector2D& a, const Math::Vector2D& b) {
    const float step = CPlayer::kSpeed * kDt;
    return std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)) / step;
  }

  // Inside the play area the player can reach.
  static bool Reachable(const Math::Vector2D& p, uint8_t style) {
    if (style == 1) return std::fabs(p.x) <= 280.0f + kAim && std::fabs(p.y) <= 280.0f + kAim;
    return p.Length() <= 240.0f - CPlayer::kRadius + kAim;
  }

  // The point to aim at: the item's point when it can be reached, else the
  // easiest. `slack` is the spare frames (negative: too far).
  bool ChooseTarget(const Math::Vector2D& from, CPlatform* next, int32_t frames, float ts, CPlatform* standing,
                    Math::Vector2D& target, float& slack) {
    const PlatformType* type = next->GetType();
    const int32_t count = static_cast<int32_t>(type->collisionPoints.size());
    if (count == 0) return false;
    const int32_t itemPoint = next->HasItem() ? ItemPointIndex(next) : -1;
    float bestCost = 1e30f;
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
      const Math::Vector2D p = PointAt(next, i, frames, ts);
      if (!Reachable(p, next->GetStyle())) continue;
      // A point still under the standing player's platform would keep it
      // standing: aim where leaving happens on the way.
      float spare = frames - StepsBetween(from, p) - 2.0f;
      float cost = -spare;
      if (i == itemPoint) cost -= 30.0f;
      if (standing && standing->IsPointOnPlatform(p, CPlayer::kRadius + 2.0f) && Distance(from, p) < 30.0f) {
        continue;
      }
      if (cost < bestCost) {
        bestCost = cost;
        target = p;
        slack = spare;
        found = true;
      }
    }
    return found;
  }

  // Where steering from `p` ends up: the play area's bound holds it.
  static Math::Vector2D Clamped(Math::Vector2D p, uint8_t style) {
    if (style == 1) {
      p.x = std::min(std::max(p.x, -280.0f), 280.0f);
      p.y = std::min(std::max(p.y, -280.0f), 280.0f);
      return p;
    }
    const float bound = 240.0f - CPlayer::kRadius;
    const float length = p.Length();
    return length > bound ? p * (bound / length) : p;
  }

  // Off the platform the player stands on: of the eight directions, the
  // one that is soonest clear of its landing points (the platform carries
  // the player along, so they keep their places relative to each other),
  // nearest the target among those that clear it. Each way is judged
  // where the play area's bound lets it go, frame by frame.
  static Math::Vector2D Leave(const Math::Vector2D& from, uint8_t style, CPlatform* standing,
                              const Math::Vector2D* target, float ts) {
    const float step = CPlayer::kSpeed * kDt;
    const int32_t count = standing->GetPointsInUse();
    // The platform carried the player on after placing its points: the
    // points as the next landing test sees them keep pace with the player.
    const float moved = kDt * ts;
    std::vector<Math::Vector2D> points;
    for (int32_t i = 0; i < count; ++i) {
      const Math::Vector2D p = standing->GetPoints()[static_cast<size_t>(i)];
      if (style == 1) {
        points.push_back(p + Math::Vector2D(standing->GetSpeed() * moved, standing->GetVerticalSpeed() * moved));
      } else {
        points.push_back(Math::TransformPoint2D(Math::RotationMatrix3x3(standing->GetSpeed() * moved), p));
      }
    }
    float bestScore = -1e30f;
    int32_t bestX = 0, bestY = 0;
    for (int32_t dx = -1; dx <= 1; ++dx) {
      for (int32_t dy = -1; dy <= 1; ++dy) {
        if (dx == 0 && dy == 0) continue;
        Math::Vector2D q = from;
        for (int32_t n = 0; n < 8; ++n) q = Clamped(q + Math::Vector2D(dx * step, dy * step), style);
        float clearance = 1e30f;
        for (const Math::Vector2D& p : points) clearance = std::min(clearance, Distance(q, p));
        float score = std::min(clearance, 40.0f) * 100.0f;
        if (target) score -= Distance(q, *target);
        if (score > bestScore) {
          bestScore = score;
          bestX = dx;
          bestY = dy;
        }
      }
    }
    const Math::Vector2D way(static_cast<float>(bestX), static_cast<float>(bestY));
    return way * (1.0f / way.Length());
  }

  static void Steer(const Math::Vector2D& from, const Math::Vector2D& to, std::set<int32_t>& keys) {
    const float half = CPlayer::kSpeed * kDt * 0.5f;
    if (to.x > from.x + half) keys.insert(Input::kKeyRight);
    if (to.x < from.x - half) keys.insert(Input::kKeyLeft);
    if (to.y > from.y + half) keys.insert(Input::kKeyUp);
    if (to.y < from.y - half) keys.insert(Input::kKeyDown);
  }

  bool hopping_ = false;
  bool leaving_ = false;
  Math::Vector2D leaveLocal_;
};

}  // namespace GameHarness
