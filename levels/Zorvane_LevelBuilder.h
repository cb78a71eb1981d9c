// The one creator of the level content: it turns a row of a layer table into
// its object (sprite of any of the game's sprite classes, sound or particle
// system) and adds it to the layer, in the fixed order of steps every
// object of the game is built by.
//
// Sprites: animations; the object of the row's class; under the collision
// gate a dynamic collision object bound to actor k at animation 0, frame 0;
// name and actor index (always, gate or not); opacity, play, position,
// animation, frame, loop, speed, flips, lifetime, visible, rotation, scale,
// centre, z-order; the HUD flag on layer 0; the colour where the row has
// one; for platforms, under the gate again, a rigid body at rest; then the
// layer takes the object as a local one.
//
// The collision gate is asked afresh at each gated step: a peer builds
// collision objects and rigid bodies unless it is the client of a running
// network session.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "levels/Zorvane_LevelContent.h"

namespace Collision2D {
class CollisionActor;
}

namespace Tandrel {
class GameObject;
class Layer;
class Sprite;
class SpriteAnimation;
}  // namespace Tandrel

namespace LevelContent {

// True unless a network session runs and this peer is not its host. Without
// a game (no network object) collision is built.
bool NetworkAllowsCollision();

// Makes the object of a sprite class from its animation list; null for a
// class it does not know.
using SpriteMaker = Tandrel::Sprite* (*)(ObjectClass, const std::vector<Tandrel::SpriteAnimation*>&);

// Plain sprites only: the game's sprite classes are the game's to make.
Tandrel::Sprite* NewFrameworkSprite(ObjectClass objectClass, const std::vector<Tandrel::SpriteAnimation*>& animations);

// What a creator reads of the factory.
struct BuildTarget {
  Tandrel::Layer* layer = nullptr;
  uint32_t layerIndex = 0;                                 // 0 is the HUD layer
  Collision2D::CollisionActor* const* actors = nullptr;  // kCollisionActorCount slots
  bool (*collisionGate)() = &NetworkAllowsCollision;
  SpriteMaker newSprite = &NewFrameworkSprite;
};

// Builds the row's object and adds it to the target layer; returns it (the
// layer holds it), or null when the row's class cannot be made.
Tandrel::GameObject* CreateObject(const ObjectRow& row, const BuildTarget& target);

// The files the builders load pictures from: an animation's strip (in
// Resources/Animations) and a particle system's texture (in
// Resources/ParticleSystems), named as the texture loads name them.
std::string AnimationImagePath(const Animation& animation);
std::string ParticleTexturePath(const ParticleSettings& settings);
// Every picture the build of level N loads, once each, in the order of
// their first loads (layers 0, 1, 2, rows in creation order); empty
// outside 0..9.
std::vector<std::string> PictureFiles(uint32_t level);

}  // namespace LevelContent
