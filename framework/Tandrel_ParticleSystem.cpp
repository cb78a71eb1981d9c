/*
 * Simulates a fixed pool of particles and mirrors it into the render records of the base's
 * particle node. Construction or Load makes the pool the same length as the node's record list.
 * Each FrameUpdate works out how many particles are due, emits them into dead slots in pool order
 * through the emitter, ages and moves every live particle in closed form from its emission state,
 * and rewrites the record of the same index. Reset returns every slot to dead without freeing
 * anything, and WarmUp runs fixed 10 ms steps. Save writes the base record and then the particle
 * part, and Load reads the same order back, checking all of it before applying any.
 */
#include "framework/Tandrel_ParticleSystem.h"

#include <cmath>

#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_ScriptHooks.h"

namespace Tandrel {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Bytes of one pool entry in a saved record.
constexpr int32_t kPoolEntryBytes = 89;

// Keeps the length, turns the direction by `degrees` counter-clockwise.
Math::Vector2D Rotate(const Math::Vector2D& v, float degrees) {
  // Works through polar form: (1, 0) turned by 90 has angle π/2 and length 1, giving about (0, 1);
  // a zero vector has length 0 and stays zero.
  const float length = v.Length();
  const float a = std::atan2(v.y, v.x) + degrees * kDegreesToRadians;
  return Math::Vector2D(std::cos(a) * length, std::sin(a) * length);
}

// Writes two colours of 4 floats, five vectors of 2, four floats and the flag: 22 floats and one
// bool, in the field order ReadPoolEntry expects.
void WritePoolEntry(Core::File& file, const Particle& p) {
  Math::WriteColor(file, p.startColor);
  Math::WriteColor(file, p.endColor);
  Math::WriteVector2D(file, p.position);
  Math::WriteVector2D(file, p.emitPosition);
  Math::WriteVector2D(file, p.velocity);
  Math::WriteVector2D(file, p.startScale);
  Math::WriteVector2D(file, p.endScale);
  file.WriteFloat(p.rotation);
  file.WriteFloat(p.rotationSpeed);
  file.WriteFloat(p.lifeTime);
  file.WriteFloat(p.age);
  file.WriteBool(p.alive);
}

// Reads into locals first, so `p` is untouched on a short stream; 22 floats at 4 bytes plus a
// 1-byte flag give the 89 of kPoolEntryBytes.
bool ReadPoolEntry(Core::File& file, Particle& p) {
  float v[22];
  bool alive = false;
  if (!file.ReadFloats(v, 22) || !file.ReadBool(alive)) return false;
  p.startColor = Math::Color(v[0], v[1], v[2], v[3]);
  p.endColor = Math::Color(v[4], v[5], v[6], v[7]);
  p.position.Set(v[8], v[9]);
  p.emitPosition.Set(v[10], v[11]);
  p.velocity.Set(v[12], v[13]);
  p.startScale.Set(v[14], v[15]);
  p.endScale.Set(v[16], v[17]);
  p.rotation = v[18];
  p.rotationSpeed = v[19];
  p.lifeTime = v[20];
  p.age = v[21];
  p.alive = alive;
  return true;
}

}  // namespace

ParticleSystem::ParticleSystem() {
  // The registry's object before Load: colours opaque black, scales 0.
}

ParticleSystem::ParticleSystem(const Core::String& texturePath, int32_t count, float particleSize,
                               const Math::Vector2D& gravity)
    : ParticleSystemBase(texturePath, count, particleSize), gravity_(gravity) {
  // Starting values before any setter runs; speed_ keeps its 0 defaults, so particles stay put
  // until SetParticleSpeed is called.
  const Math::Color white(1.0f, 1.0f, 1.0f, 1.0f);
  startingColor_[0] = startingColor_[1] = white;
  endingColor_[0] = endingColor_[1] = white;
  startingScale_[0] = startingScale_[1] = Math::Vector2D(1.0f, 1.0f);
  endingScale_[0] = endingScale_[1] = Math::Vector2D(1.0f, 1.0f);
  lifeTime_[0] = lifeTime_[1] = 1.0f;
  // Uses the base's clamped maximum, so a negative count gives rate 0 and an empty pool.
  emissionRate_[0] = emissionRate_[1] = static_cast<float>(maxParticles_);
  // The emitter must exist before the pool is filled, because Prepare asks it for each slot's
  // position and direction.
  emitter_ = new ("Tandrel_ParticleSystem", __LINE__) PointEmitter(Math::Point2D(0.0f, 0.0f), 0.0f, 360.0f);
  particles_.reserve(static_cast<size_t>(maxParticles_));
  for (int32_t i = 0; i < maxParticles_; ++i) {
    Particle p;
    Prepare(p);
    particles_.push_back(p);
    // Each dead slot's record gets size 0, so nothing is drawn before the first emission.
    WriteRenderRecord(particles_.size() - 1);
  }
}

// The emitter comes from the source's Clone, or stays null when the source has none; the base copy
// supplies the node.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : ParticleSystemBase(other),
      particles_(other.particles_),
      gravity_(other.gravity_),
      lastPosition_(other.lastPosition_),
      emitter_(other.emitter_ ? other.emitter_->Clone() : nullptr),
      particleDirection_(other.particleDirection_),
      deadCount_(other.deadCount_),
      emittedCount_(other.emittedCount_),
      emissionRemainder_(other.emissionRemainder_),
      recycleParticles_(other.recycleParticles_),
      destroyIfNotRecycling_(other.destroyIfNotRecycling_),
      firstFrame_(other.firstFrame_) {
  // The paired min/max ranges are arrays, so they are copied here element by element.
  for (int i = 0; i < 2; ++i) {
    startingColor_[i] = other.startingColor_[i];
    endingColor_[i] = other.endingColor_[i];
    startingScale_[i] = other.startingScale_[i];
    endingScale_[i] = other.endingScale_[i];
    lifeTime_[i] = other.lifeTime_[i];
    rotationSpeed_[i] = other.rotationSpeed_[i];
    speed_[i] = other.speed_[i];
    emissionRate_[i] = other.emissionRate_[i];
  }
}

// Drops this object's emitter reference before the pool; the base destructor then releases the
// node.
ParticleSystem::~ParticleSystem() {
  emitter_.Reset();
  particles_.clear();
}

Core::Object* ParticleSystem::Create() { return new ("Tandrel_ParticleSystem", __LINE__) ParticleSystem(); }

void ParticleSystem::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "ParticleSystem"); }

ParticleSystem* ParticleSystem::Clone() {
  // The hook runs on the copy's script, receives the source object, and is called only while that
  // script is running.
  auto* copy = new ("Tandrel_ParticleSystem", __LINE__) ParticleSystem(*this);
  if (copy->HasScript() && copy->GetScript() && IsScriptRunning(copy->GetScript()))
    CallScriptFunction(copy->GetScript(), "OnClone", this);
  return copy;
}

// ---- Simulation ----

void ParticleSystem::Prepare(Particle& p) {
  p.age = 0.0f;
  p.alive = false;
  p.rotation = 0.0f;
  // Without an emitter, emitPosition and the direction keep whatever the slot already held.
  if (emitter_) emitter_->GetPositionAndDirection(0.0f, p.emitPosition, p.velocity);
  p.velocity = p.velocity * Core::RandomFloat(speed_[0], speed_[1]);
  p.lifeTime = Core::RandomFloat(lifeTime_[0], lifeTime_[1]);
  p.startScale = Core::RandomPointBetween(startingScale_[0], startingScale_[1]);
  p.endScale = Core::RandomPointBetween(endingScale_[0], endingScale_[1]);
  p.startColor = Core::RandomColorBetween(startingColor_[0], startingColor_[1]);
  p.endColor = Core::RandomColorBetween(endingColor_[0], endingColor_[1]);
  // Spin is drawn only at emission, and only in direction mode 1.
  p.rotationSpeed = 0.0f;
}

// Called only from FrameUpdate, which sets toEmit to 0 when emitter_ is null; the emitter call
// here has no null test of its own.
void ParticleSystem::Emit(Particle& p, float dt, const Math::Vector2D& movement) {
  // The velocity field receives the direction first.
  emitter_->GetPositionAndDirection(dt, p.emitPosition, p.velocity);
  Math::Vector2D direction = p.velocity;
  // In local coordinates the emission point stays in the system's own space and the node is set to
  // local coordinates, so later moves of the system carry the particle along.
  if (useLocalCoordinates_) {
    p.velocity = direction * Core::RandomFloat(speed_[0], speed_[1]);
  } else {
    // Placed in the world now, the particle stays behind when the system
    // moves; it inherits the system's last displacement.
    const float angle = GetRotationAngle();
    // Example: emit point (1, 0), system angle 90, position (5, 5): the point becomes about (5,
    // 6).
    p.emitPosition = Rotate(p.emitPosition, angle) + GetPosition();
    direction = Rotate(direction, angle);
    p.velocity = direction * Core::RandomFloat(speed_[0], speed_[1]) + movement;
  }
  p.lifeTime = Core::RandomFloat(lifeTime_[0], lifeTime_[1]);
  p.startScale = Core::RandomPointBetween(startingScale_[0], startingScale_[1]);
  p.endScale = Core::RandomPointBetween(endingScale_[0], endingScale_[1]);
  p.startColor = Core::RandomColorBetween(startingColor_[0], startingColor_[1]);
  p.endColor = Core::RandomColorBetween(endingColor_[0], endingColor_[1]);
  p.alive = true;
  if (particleDirection_ == 1) p.rotationSpeed = Core::RandomFloat(rotationSpeed_[0], rotationSpeed_[1]);
  // Counted on every emission, whatever the mode; once it reaches the pool's length with recycling
  // off, FrameUpdate emits nothing more.
  ++emittedCount_;
}

void ParticleSystem::WriteRenderRecord(size_t index) {
  // With no node, or a record list shorter than the pool, the record is left untouched.
  if (!particleNode_) return;
  std::vector<Engine::Particle>& records = particleNode_->GetParticles();
  if (index >= records.size()) return;
  Engine::Particle& r = records[index];
  const Particle& p = particles_[index];
  // A dead slot is hidden by zero size; its other record fields keep their old values.
  if (!p.alive) {
    r.sizeX = 0.0f;
    r.sizeY = 0.0f;
    return;
  }
  // A life of 0 s would make t = 0 / 0.
  const float t = p.lifeTime > 0.0f ? p.age / p.lifeTime : 0.0f;
  r.x = p.position.x;
  r.y = p.position.y;
  r.z = 0.0f;
  // Linear blend by fraction of life: start 1, end 0, age 0.25 s of 1 s gives t 0.25 and size
  // 0.75; the colour channels use the same t.
  r.sizeX = p.startScale.x + (p.endScale.x - p.startScale.x) * t;
  r.sizeY = p.startScale.y + (p.endScale.y - p.startScale.y) * t;
  r.rotation = p.rotation;
  r.r = p.startColor.R + (p.endColor.R - p.startColor.R) * t;
  r.g = p.startColor.G + (p.endColor.G - p.startColor.G) * t;
  r.b = p.startColor.B + (p.endColor.B - p.startColor.B) * t;
  r.a = p.startColor.A + (p.endColor.A - p.startColor.A) * t;
}

void ParticleSystem::FrameUpdate(float dt) {
  const int32_t poolLength = static_cast<int32_t>(particles_.size());

  // Whole particles due this frame; the fraction is carried. Particles due
  // beyond the pool's length are dropped.
  const float rate = Core::RandomFloat(emissionRate_[0], emissionRate_[1]);
  // Example: rate 30 per second, dt 0.05, remainder 0: total 1.5, one particle now, 0.5 carried;
  // the next equal frame reaches 2.0 and emits two.
  const float total = rate * dt + emissionRemainder_;
  const float whole = std::floor(total);
  emissionRemainder_ = total - whole;
  int32_t toEmit = 0;
  // Capped at the pool's length; the excess is dropped, not carried.
  if (whole >= 1.0f) toEmit = whole >= static_cast<float>(poolLength) ? poolLength : static_cast<int32_t>(whole);

  // With recycling on, both counters restart every frame, so the stop-and-destroy branch acts only
  // while recycling is off.
  if (recycleParticles_) {
    deadCount_ = 0;
    emittedCount_ = 0;
  } else if (emittedCount_ >= poolLength) {
    toEmit = 0;
    // Destroy happens only once deadCount_ has reached the pool's length; returning skips the game
    // object's own step for this frame.
    if (destroyIfNotRecycling_ && deadCount_ >= poolLength) {
      Destroy();
      return;
    }
  }

  if (emitter_) {
    emitter_->Update(dt);
  } else {
    toEmit = 0;
  }

  const Math::Point2D current = GetPosition();
  // After construction, Reset, or a Load with the flag set, the first frame gives zero movement
  // instead of a jump from a stale position.
  if (firstFrame_) {
    lastPosition_ = current;
    firstFrame_ = false;
  }
  const Math::Vector2D movement = current - lastPosition_;
  lastPosition_ = current;

  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    // Dead slots are refilled in pool order, and a particle emitted here is aged by dt in this
    // same pass.
    if (!p.alive && toEmit > 0) {
      Emit(p, dt, movement);
      --toEmit;
    }
    if (p.alive) {
      p.age += dt;
      // Age equal to lifeTime still lives; only exceeding it kills. The scales are zeroed along
      // with the slot.
      if (p.age > p.lifeTime) {
        p.alive = false;
        p.age = 0.0f;
        p.startScale.SetZero();
        p.endScale.SetZero();
        ++deadCount_;
      } else {
        // Closed form from emission, not step integration: velocity (10, 0), gravity (0, -10), age
        // 1 s gives emitPosition + (10, -5).
        p.position = p.emitPosition + p.velocity * p.age + gravity_ * (0.5f * p.age * p.age);
        if (particleDirection_ != 0) {
          // The spin is added once per frame and is not scaled by dt.
          p.rotation += p.rotationSpeed;
        } else {
          const Math::Vector2D w = p.velocity + gravity_ * p.age;
          // Mode 0 faces along the current velocity, v + g·age, converted to degrees.
          p.rotation = std::atan2(w.y, w.x) * kRadiansToDegrees;
        }
      }
    }
    WriteRenderRecord(i);
  }

  // Runs after every record is written, and not at all on the frame the system destroys itself.
  GameObject::FrameUpdate(dt);
}

void ParticleSystem::Reset() {
  emissionRemainder_ = 0.0f;
  emittedCount_ = 0;
  deadCount_ = 0;
  // With firstFrame_ set, the next FrameUpdate also takes its position afresh, so movement starts
  // at zero.
  lastPosition_ = GetPosition();
  firstFrame_ = true;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Prepare(particles_[i]);
    WriteRenderRecord(i);
  }
}

void ParticleSystem::WarmUp(float seconds) {
  if (!(seconds > 0.0f)) return;
  // Truncates: 1.234 s gives 123 steps of 0.01 s, and 0.005 s gives none; NaN already fails the
  // test above.
  const int32_t steps = static_cast<int32_t>(seconds * 100.0f);
  for (int32_t i = 0; i < steps; ++i) FrameUpdate(0.01f);
}

// ---- Saved record ----

void ParticleSystem::Save(Core::File& file) {
  // Writes the game object record and then the base record; what follows must match Load's order:
  // count and pool, 28 floats, the emitter, three ints, nine floats, three flags.
  ParticleSystemBase::Save(file);
  file.WriteCount(particles_.size());
  for (const Particle& p : particles_) WritePoolEntry(file, p);
  Math::WriteVector2D(file, gravity_);
  Math::WriteVector2D(file, lastPosition_);
  Math::WriteColor(file, startingColor_[0]);
  Math::WriteColor(file, startingColor_[1]);
  Math::WriteColor(file, endingColor_[0]);
  Math::WriteColor(file, endingColor_[1]);
  Math::WriteVector2D(file, startingScale_[0]);
  Math::WriteVector2D(file, startingScale_[1]);
  Math::WriteVector2D(file, endingScale_[0]);
  Math::WriteVector2D(file, endingScale_[1]);
  file.WriteObject(emitter_.Get());
  file.WriteInt32(particleDirection_);
  file.WriteInt32(deadCount_);
  file.WriteInt32(emittedCount_);
  const float ranges[9] = {lifeTime_[0], lifeTime_[1],     rotationSpeed_[0], rotationSpeed_[1], speed_[0],
                           speed_[1],    emissionRate_[0], emissionRate_[1],  emissionRemainder_};
  file.WriteFloats(ranges, 9);
  file.WriteBool(recycleParticles_);
  file.WriteBool(destroyIfNotRecycling_);
  file.WriteBool(firstFrame_);
}

void ParticleSystem::Load(Core::File& file) {
  // Calls the game object's Load, not the base's, because the base record is read here with the
  // rest and held back until all of it is valid.
  GameObject::Load(file);
  if (file.IsFailed()) return;

  // Everything of the particle part is read before any of it is applied,
  // so a bad record leaves the system as it was.
  BaseRecord base;
  if (!ReadBaseRecord(file, base)) return;

  // The pool must match the render records one to one: a pool of any
  // other length would be drawn through records that do not exist.
  int32_t count = 0;
  // ReadCount gets the entry size and the upper bound together with the count.
  if (!file.ReadCount(count, kPoolEntryBytes, kMaxLoadedParticles)) return;
  if (count != base.maxParticles) {
    file.SetFailed();
    return;
  }
  std::vector<Particle> pool(static_cast<size_t>(count));
  for (Particle& p : pool)
    if (!ReadPoolEntry(file, p)) return;

  float v[28];
  // 2 + 2 + 4×4 + 4×2 = 28: gravity, last position, the four colours and the four scales, in
  // Save's order.
  if (!file.ReadFloats(v, 28)) return;
  Core::SmartPointer<ParticleEmitter> emitter(file.ReadObjectAs<ParticleEmitter>());
  int32_t counters[3] = {0, 0, 0};
  // These reads are not checked one by one; the single IsFailed test below covers a short stream
  // for all of them.
  for (int32_t& c : counters) file.ReadInt32(c);
  float ranges[9];
  file.ReadFloats(ranges, 9);
  bool flags[3] = {true, true, true};
  for (bool& f : flags) file.ReadBool(f);
  if (file.IsFailed()) return;

  // Reached only after every read succeeded, so the base record and the particle part are applied
  // together.
  ApplyBaseRecord(base);
  particles_ = std::move(pool);
  gravity_.Set(v[0], v[1]);
  lastPosition_.Set(v[2], v[3]);
  startingColor_[0] = Math::Color(v[4], v[5], v[6], v[7]);
  startingColor_[1] = Math::Color(v[8], v[9], v[10], v[11]);
  endingColor_[0] = Math::Color(v[12], v[13], v[14], v[15]);
  endingColor_[1] = Math::Color(v[16], v[17], v[18], v[19]);
  startingScale_[0].Set(v[20], v[21]);
  startingScale_[1].Set(v[22], v[23]);
  endingScale_[0].Set(v[24], v[25]);
  endingScale_[1].Set(v[26], v[27]);
  emitter_ = emitter;
  particleDirection_ = counters[0];
  deadCount_ = counters[1];
  emittedCount_ = counters[2];
  lifeTime_[0] = ranges[0];
  lifeTime_[1] = ranges[1];
  rotationSpeed_[0] = ranges[2];
  rotationSpeed_[1] = ranges[3];
  speed_[0] = ranges[4];
  speed_[1] = ranges[5];
  emissionRate_[0] = ranges[6];
  emissionRate_[1] = ranges[7];
  emissionRemainder_ = ranges[8];
  recycleParticles_ = flags[0];
  destroyIfNotRecycling_ = flags[1];
  firstFrame_ = flags[2];
}

}  // namespace Tandrel
