// The collision-actor templates: for every kind of sprite, one collision
// rectangle per frame of each of its animations. Actor k (0 to 60) is at
// once slot k of the level factory, position k of the game's actor list and
// the collision actor index of every sprite that uses it.
//
// The actors are data: one table of animations, each giving its frame count
// and the width and height of its frames (with a different first frame
// where the strip's frames differ by a unit). A frame's rectangle is
// centred on the sprite's origin, an odd extra unit going right or down:
// left = -floor(w / 2), right = left + w, top = floor(h / 2), bottom =
// top - h. Those odd rectangles are kept as they are, not rounded.
#pragma once
#include <cstdint>

#include "collision/Collision_Utilities.h"

namespace Collision2D {
class CollisionActor;
}

namespace LevelContent {

constexpr int32_t kCollisionActorCount = 61;

// One animation of an actor, in the actor's animation order.
struct ActorAnimation {
  int32_t actor;
  const char* strip;  // the sprites' animation of the same index
  int32_t frames;
  int32_t width, height;
  // Frame 0 only, where it differs (0 when it does not).
  int32_t firstWidth, firstHeight;

  int32_t FrameWidth(int32_t frame) const { return frame == 0 && firstWidth ? firstWidth : width; }
  int32_t FrameHeight(int32_t frame) const { return frame == 0 && firstHeight ? firstHeight : height; }
};

// The 70 animations of the 61 actors, actor by actor.
const ActorAnimation* GetActorAnimations(int32_t* count);

// The rectangle of a w x h frame (top, left, right, bottom; y up).
Collision2D::KelRect FrameRectangle(int32_t width, int32_t height);

// A new actor k, every frame holding its rectangle and its three mirrored
// variants; null for k outside 0 to 60. The caller owns it.
Collision2D::CollisionActor* BuildCollisionActor(int32_t k);

}  // namespace LevelContent
