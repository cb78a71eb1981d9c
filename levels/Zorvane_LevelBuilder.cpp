/*
 * Turns one table row into a live object on a layer. CreateObject checks the layer and picks the
 * creator by the row's class; each creator builds its object, sets it up from the row and hands it
 * to the target layer. The object is returned only if the layer accepts it. BuildTarget carries
 * the layer, its index, the collision actor slots and two replaceable functions, the collision
 * gate and the sprite maker. PictureFiles walks the same tables through the same path helpers, so
 * its list matches what the creators load.
 */
#include "levels/Zorvane_LevelBuilder.h"

#include <algorithm>
#include <vector>

#include "collision/Collision_Actor.h"
#include "collision/Collision_DynamicObject.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_SpriteAnimation.h"
#include "levels/Zorvane_CollisionActors.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_RigidBody.h"
#include "platform/PAL_Files.h"

namespace LevelContent {

namespace {

// A missing slot array, or an index outside 0 to 60 such as the row default -1, gives null rather
// than reading past the slots.
Collision2D::CollisionActor* ActorOf(const BuildTarget& target, int32_t k) {
  return target.actors && k >= 0 && k < kCollisionActorCount ? target.actors[k] : nullptr;
}

Tandrel::GameObject* CreateSprite(const ObjectRow& row, const BuildTarget& target) {
  // The creator's references to the animations last while it runs; the
  // sprite keeps its own.
  std::vector<Core::SmartPointer<Tandrel::SpriteAnimation>> held;
  std::vector<Tandrel::SpriteAnimation*> animations;
  for (const Animation& a : row.animations) {
    // One delay per frame, all equal to the strip's delay; a negative frame count is treated as
    // zero frames.
    const std::vector<float> delays(static_cast<size_t>(a.frames > 0 ? a.frames : 0), a.delay);
    Core::SmartPointer<Tandrel::SpriteAnimation> animation = new ("Zorvane_LevelBuilder", __LINE__)
        Tandrel::SpriteAnimation(AnimationImagePath(a).c_str(), a.columns, a.rows, delays);
    // Named after the image without its suffix, so Play_Button.png becomes Play_Button.
    animation->SetName(a.Name().c_str());
    animations.push_back(animation.Get());
    held.push_back(animation);
  }
  // The maker decides which classes it can make. The default maker makes only plain sprites, so a
  // kPlayer row built with it stops here with null and nothing is added.
  Core::SmartPointer<Tandrel::Sprite> sprite = target.newSprite(row.objectClass, animations);
  if (!sprite) return nullptr;

  // The gate is called here and again for the platform body, reading the network state fresh each
  // time.
  if (target.collisionGate()) {
    auto* dynamic = new ("Zorvane_LevelBuilder", __LINE__) Collision2D::DynamicObject();
    dynamic->AddCollisionData(ActorOf(target, row.actor), 0, 0);
    dynamic->SetCollisionType(row.collisionType);
    dynamic->SetCollisionThickness(row.collisionThickness);
    dynamic->SetBoundingRectangleCheckingTileMap(true);
    dynamic->SetZCollision(0);
    dynamic->SetCanCollid(0, true);
    dynamic->SetUpdateOnIdle(row.updateOnIdle);
    sprite->AddCollision(dynamic, target.layer->GetCollisionId());
  }

  sprite->SetName(row.name.c_str());
  // Name and actor index are set whether or not the gate allowed collision to be built.
  sprite->SetCollisionActorIndex(row.actor);
  sprite->SetOpacity(row.opacity);
  sprite->Play(row.play);
  sprite->SetPosition(row.position);
  sprite->SetCurrentAnimationIndex(row.animation, false);
  sprite->SetCurrentFrameIndex(row.frame, false);
  sprite->SetLoop(row.loop);
  sprite->SetAnimationSpeed(row.speed);
  sprite->SetFlipHorizontal(row.flipHorizontal);
  sprite->SetFlipVertical(row.flipVertical);
  sprite->SetLifeTime(row.lifeTime);
  sprite->SetVisible(row.visible);
  sprite->SetRotationAngle(row.rotation);
  sprite->SetScale(row.scale.x, row.scale.y);
  sprite->SetCenter(row.centre);
  sprite->SetZOrder(row.zOrder);
  // Layer 0 is the HUD layer, so every sprite on it is flagged as a HUD object.
  if (target.layerIndex == 0) sprite->SetHUDObject(true);
  if (row.hasColour) sprite->SetModulationColor(row.colour);

  // A platform's rigid body: mass 1, no inertia, Euler, at rest, made at
  // the platform's final place and angle.
  if (row.objectClass == ObjectClass::kPlatform && target.collisionGate()) {
    // This overrides the row's centre set above, so a platform with a body always has centre (0,
    // 0). The body gets mass 1, zero inertia and no velocity.
    sprite->SetCenter(Math::Point2D(0.0f, 0.0f));
    const Physics2D::MassProperties mass(1.0f, 0.0f, Math::Point2D(0.0f, 0.0f));
    sprite->AddPhysicalProperties(mass, 0);
    sprite->SetVelocity(Math::Vector2D(0.0f, 0.0f));
    sprite->SetAngularVelocity(0.0f);
  }

  // If the layer refuses the object, null is returned and the creator's reference is released when
  // it returns.
  return target.layer->AddGameObject(sprite.Get(), false, nullptr) ? sprite.Get() : nullptr;
}

Tandrel::GameObject* CreateSound(const ObjectRow& row, const BuildTarget& target) {
  Core::SmartPointer<Tandrel::Sound> sound = new ("Zorvane_LevelBuilder", __LINE__) Tandrel::Sound(
      PAL::ResourcePath("Sounds", row.soundFile).c_str(), Tandrel::Sound::kAtListener, 10.0f, row.looping, 0.0f, false);
  sound->SetName(row.name.c_str());
  sound->SetPosition(Math::Point2D(0.0f, 0.0f));
  sound->SetVolume(1.0f);
  sound->SetPitch(1.0f);
  sound->SetLifeTime(0.0f);
  return target.layer->AddGameObject(sound.Get(), false, nullptr) ? sound.Get() : nullptr;
}

Tandrel::GameObject* CreateParticles(const ObjectRow& row, const BuildTarget& target) {
  // Dereferences the row's settings without a check; CreateObject calls this only when they are
  // set.
  const ParticleSettings& s = *row.particles;
  Core::SmartPointer<Tandrel::PointEmitter> emitter = new ("Zorvane_LevelBuilder", __LINE__)
      Tandrel::PointEmitter(s.emitterPosition, s.emitterAngles[0], s.emitterAngles[1]);
  Core::SmartPointer<Tandrel::ParticleSystem> system = new ("Zorvane_LevelBuilder", __LINE__)
      Tandrel::ParticleSystem(ParticleTexturePath(s).c_str(), s.count, s.size, s.gravity);
  system->SetEmitter(emitter.Get());
  system->SetName(row.name.c_str());
  system->SetLifeTime(s.lifeTime);
  system->SetZOrder(s.zOrder);
  system->SetPosition(s.position.x, s.position.y);
  system->SetRotationAngle(s.rotation);
  system->SetScale(s.scale.x, s.scale.y);
  system->SetCenter(s.centre);
  system->SetVisible(s.visible);
  system->SetRecycleParticles(s.recycle);
  system->SetEmissionRate(s.emissionRate[0], s.emissionRate[1]);
  system->SetSrcBlendFactor(s.srcBlend);
  system->SetDstBlendFactor(s.dstBlend);
  system->SetParticleStartingColor(s.startColour[0], s.startColour[1]);
  system->SetParticleEndingColor(s.endColour[0], s.endColour[1]);
  system->SetParticleLifeTime(s.particleLife[0], s.particleLife[1]);
  system->SetParticleSpeed(s.speed[0], s.speed[1]);
  system->SetParticleDirection(s.direction);
  system->SetParticleStartingScale(s.startScale[0], s.startScale[1]);
  system->SetParticleEndingScale(s.endScale[0], s.endScale[1]);
  system->SetUseLocalCoordinates(s.localCoordinates);
  system->WarmUp(s.warmUp);
  return target.layer->AddGameObject(system.Get(), false, nullptr) ? system.Get() : nullptr;
}

}  // namespace

Tandrel::Sprite* NewFrameworkSprite(ObjectClass objectClass, const std::vector<Tandrel::SpriteAnimation*>& animations) {
  // Only kSprite is made; every game class returns null here.
  return objectClass == ObjectClass::kSprite ? new ("Zorvane_LevelBuilder", __LINE__) Tandrel::Sprite(animations)
                                             : nullptr;
}

bool NetworkAllowsCollision() {
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  const Tandrel::KelNet* network = game ? game->GetNetworkEngine() : nullptr;
  // A null game means no network object, so the result is true. Collision is refused only for a
  // peer in an active session that is not its host.
  return !network || !network->IsSessionActive() || network->IsHost();
}

std::string AnimationImagePath(const Animation& animation) {
  return PAL::ResourcePath("Animations", animation.image);
}

std::string ParticleTexturePath(const ParticleSettings& settings) {
  return PAL::ResourcePath("ParticleSystems", settings.texture);
}

std::vector<std::string> PictureFiles(uint32_t level) {
  std::vector<std::string> files;
  auto add = [&files](const std::string& file) {
    // The linear search keeps the first occurrence, so the list follows first-load order and a
    // strip used by many rows appears once.
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  };
  // The level test in the loop condition makes any level from 10 up yield an empty list.
  for (uint32_t layer = 0; level < kLevelCount && layer < kLayerCount; ++layer) {
    for (const ObjectRow& row : GetLayerTable(level, layer)) {
      // Sound rows load no picture, and particle rows without settings are skipped, just as
      // CreateObject makes nothing for them.
      if (row.IsSprite()) {
        for (const Animation& animation : row.animations) add(AnimationImagePath(animation));
      } else if (row.objectClass == ObjectClass::kParticles && row.particles) {
        add(ParticleTexturePath(*row.particles));
      }
    }
  }
  return files;
}

Tandrel::GameObject* CreateObject(const ObjectRow& row, const BuildTarget& target) {
  if (!target.layer) return nullptr;
  switch (row.objectClass) {
    case ObjectClass::kSound:
      return CreateSound(row, target);
    case ObjectClass::kParticles:
      return row.particles ? CreateParticles(row, target) : nullptr;
    // Every other class, including any value outside the enum, goes to the sprite creator, whose
    // maker then decides.
    default:
      return CreateSprite(row, target);
  }
}

}  // namespace LevelContent
