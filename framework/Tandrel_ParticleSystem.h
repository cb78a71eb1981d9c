// Tandrel::ParticleSystem: the game object that simulates particles.
//
// A fixed pool, emitted through an emitter at a random rate; each particle
// lives a random time while it flies under gravity and moves between a
// random starting and ending colour and scale. Every frame each particle is
// written into the render record of the same index of the base's node. The
// pool is allocated once: dead particles are reused in pool order, so the
// running game allocates nothing. All random numbers come from the
// engine's seedable generator (Core_Random).
//
// Invariant: the pool, the base's maximum and the node's record list have
// the same length, from construction and after every successful Load (a
// saved pool of any other length fails the load).
#pragma once
#include <cstdint>
#include <vector>

#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_ParticleSystemBase.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

namespace Tandrel {

// One pool entry.
struct Particle {
  Math::Color startColor;
  Math::Color endColor;
  Math::Vector2D position;  // own space with local coordinates, else world
  Math::Vector2D emitPosition;
  Math::Vector2D velocity;  // at emission
  Math::Vector2D startScale;
  Math::Vector2D endScale;
  float rotation = 0.0f;       // degrees
  float rotationSpeed = 0.0f;  // degrees per frame
  float lifeTime = 0.0f;       // seconds
  float age = 0.0f;            // seconds since emission
  bool alive = false;
};

class ParticleSystem : public ParticleSystemBase {
 public:
  // An empty pool, no emitter (the class registry's object before Load).
  ParticleSystem();
  // `count` dead particles drawn with the texture; a point emitter at
  // (0, 0) over 0..360 degrees; white colours, scales 1, life 1 s, speed 0,
  // emission `count` a second, recycling on.
  ParticleSystem(const Core::String& texturePath, int32_t count, float particleSize, const Math::Vector2D& gravity);
  ParticleSystem(const ParticleSystem& other);
  ~ParticleSystem() override;

  static Core::Object* Create();

  void PushToScript(lua_State* state) override;
  ParticleSystem* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::ParticleSystem"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Emits, ages and moves the pool, writes the render records, then runs
  // the game object's own step.
  void FrameUpdate(float dt) override;
  // Every particle dead and drawn afresh; counters and remainder cleared.
  void Reset();
  // FrameUpdate(0.01) seconds × 100 times (truncated); nothing for <= 0.
  void WarmUp(float seconds);

  // Keeps a counted reference to the new emitter (null allowed).
  void SetEmitter(ParticleEmitter* emitter) { emitter_ = emitter; }
  ParticleEmitter* GetEmitter() const { return emitter_.Get(); }

  void SetGravity(const Math::Vector2D& gravity) { gravity_ = gravity; }
  const Math::Vector2D& GetGravity() const { return gravity_; }
  void SetEmissionRate(float min, float max) {
    emissionRate_[0] = min;
    emissionRate_[1] = max;
  }
  void GetEmissionRate(float& min, float& max) const {
    min = emissionRate_[0];
    max = emissionRate_[1];
  }
  void SetRecycleParticles(bool on) { recycleParticles_ = on; }
  bool GetRecycleParticles() const { return recycleParticles_; }
  void SetDestroyIfNotRecycling(bool on) { destroyIfNotRecycling_ = on; }
  bool GetDestroyIfNotRecycling() const { return destroyIfNotRecycling_; }
  void SetParticleStartingColor(const Math::Color& min, const Math::Color& max) {
    startingColor_[0] = min;
    startingColor_[1] = max;
  }
  void GetParticleStartingColor(Math::Color& min, Math::Color& max) const {
    min = startingColor_[0];
    max = startingColor_[1];
  }
  void SetParticleEndingColor(const Math::Color& min, const Math::Color& max) {
    endingColor_[0] = min;
    endingColor_[1] = max;
  }
  void GetParticleEndingColor(Math::Color& min, Math::Color& max) const {
    min = endingColor_[0];
    max = endingColor_[1];
  }
  void SetParticleLifeTime(float min, float max) {
    lifeTime_[0] = min;
    lifeTime_[1] = max;
  }
  void GetParticleLifeTime(float& min, float& max) const {
    min = lifeTime_[0];
    max = lifeTime_[1];
  }
  void SetParticleRotationSpeed(float min, float max) {
    rotationSpeed_[0] = min;
    rotationSpeed_[1] = max;
  }
  void GetParticleRotationSpeed(float& min, float& max) const {
    min = rotationSpeed_[0];
    max = rotationSpeed_[1];
  }
  void SetParticleSpeed(float min, float max) {
    speed_[0] = min;
    speed_[1] = max;
  }
  void GetParticleSpeed(float& min, float& max) const {
    min = speed_[0];
    max = speed_[1];
  }
  void SetParticleStartingScale(const Math::Vector2D& min, const Math::Vector2D& max) {
    startingScale_[0] = min;
    startingScale_[1] = max;
  }
  void GetParticleStartingScale(Math::Vector2D& min, Math::Vector2D& max) const {
    min = startingScale_[0];
    max = startingScale_[1];
  }
  void SetParticleEndingScale(const Math::Vector2D& min, const Math::Vector2D& max) {
    endingScale_[0] = min;
    endingScale_[1] = max;
  }
  void GetParticleEndingScale(Math::Vector2D& min, Math::Vector2D& max) const {
    min = endingScale_[0];
    max = endingScale_[1];
  }
  // 0: a particle's rotation follows its motion; 1: it spins at a speed
  // drawn at emission; other values spin at the speed it has.
  void SetParticleDirection(int32_t mode) { particleDirection_ = mode; }
  int32_t GetParticleDirection() const { return particleDirection_; }

  // State, for owners and tests.
  const std::vector<Particle>& GetParticles() const { return particles_; }
  int32_t GetDeadCount() const { return deadCount_; }
  int32_t GetEmittedCount() const { return emittedCount_; }
  float GetEmissionRemainder() const { return emissionRemainder_; }

 private:
  void Emit(Particle& p, float dt, const Math::Vector2D& movement);
  // Reset's drawing of one particle: dead, with fresh random values.
  void Prepare(Particle& p);
  void WriteRenderRecord(size_t index);

  std::vector<Particle> particles_;
  Math::Vector2D gravity_;
  Math::Vector2D lastPosition_;
  Math::Color startingColor_[2];
  Math::Color endingColor_[2];
  Math::Vector2D startingScale_[2];
  Math::Vector2D endingScale_[2];
  Core::SmartPointer<ParticleEmitter> emitter_;
  int32_t particleDirection_ = 0;
  int32_t deadCount_ = 0;
  int32_t emittedCount_ = 0;
  float lifeTime_[2] = {0.0f, 0.0f};
  float rotationSpeed_[2] = {0.0f, 0.0f};
  float speed_[2] = {0.0f, 0.0f};
  float emissionRate_[2] = {0.0f, 0.0f};
  float emissionRemainder_ = 0.0f;
  bool recycleParticles_ = true;
  bool destroyIfNotRecycling_ = true;
  bool firstFrame_ = true;
};

}  // namespace Tandrel
