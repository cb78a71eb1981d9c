// Effects: the render state a drawable carries. An effect is a list of
// techniques (each a list of passes of render states), 32 texture slots
// and a transparent flag; everything in the engine draws with technique 0
// and its pass 0. The seven preset factories build the effects the scene
// graph, the camera, the render queue and the GUI use; each call makes a
// new, independent effect.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "renderer/Renderer_AlphaBlendingState.h"
#include "renderer/Renderer_ITexture.h"
#include "renderer/Renderer_Pass.h"
#include "renderer/Renderer_Technique.h"

namespace Renderer {

class Effect : public Core::Object {
 public:
  static constexpr int32_t kTextureSlots = 32;

  Effect();
  // Flag and value copied; the texture slots shared (references added);
  // every technique cloned.
  Effect(const Effect& other);
  Effect& operator=(const Effect&) = delete;
  ~Effect() override;

  Effect* Clone() override;

  void AddTechnique(Technique* technique);
  int32_t GetTechniqueCount() const { return static_cast<int32_t>(techniques_.size()); }
  // The technique at `index`, or none outside the list.
  Core::SmartPointer<Technique> GetTechnique(int32_t index) const;
  // Technique 0, pass 0 without reference traffic: the render queue's path.
  Technique* PeekTechnique(int32_t index) const {
    return index >= 0 && index < GetTechniqueCount() ? techniques_[static_cast<size_t>(index)].Get()
                                                     : nullptr;
  }

  // Slots 0-31; other slots are ignored (set) or empty (get).
  void SetTexture(int32_t slot, ITexture* texture);
  Core::SmartPointer<ITexture> GetTexture(int32_t slot) const;
  ITexture* PeekTexture(int32_t slot) const {
    return slot >= 0 && slot < kTextureSlots ? textures_[slot].Get() : nullptr;
  }

  bool IsTransparent() const { return transparent_ != 0; }
  void SetTransparent(bool on) { transparent_ = on ? 1 : 0; }
  // A value carried and copied with the effect; nothing reads it.
  float GetValue() const { return value_; }
  void SetValue(float value) { value_ = value; }

  // Does nothing here; the particle effect copies its factors.
  virtual void Update();

 private:
  std::vector<Core::SmartPointer<Technique>> techniques_;
  Core::SmartPointer<ITexture> textures_[kTextureSlots];
  uint8_t transparent_ = 0;
  float value_ = 0.0f;
};

// An effect whose blend factors the render queue rewrites per item.
class ParticleEffect : public Effect {
 public:
  ParticleEffect();
  ~ParticleEffect() override;

  // The effect part cloned; factors copied. The clone's blending state is
  // the one in its own technique 0, pass 0 (when there is one), so that
  // Update works on the clone as on the original.
  ParticleEffect* Clone() override;

  // Copies the factors into the blending state (nothing without one).
  void Update() override;

  void SetBlendingState(AlphaBlendingState* state) { blending_ = state; }
  Core::SmartPointer<AlphaBlendingState> GetBlendingState() const { return blending_; }

  int32_t sourceFactor = kBlendSourceAlpha;
  int32_t destinationFactor = kBlendOneMinusSourceAlpha;

 private:
  ParticleEffect(const ParticleEffect& other);
  Core::SmartPointer<AlphaBlendingState> blending_;
};

Core::SmartPointer<Effect> CreateDebugEffect();
Core::SmartPointer<Effect> CreateGuiEffect();
Core::SmartPointer<Effect> CreateBackgroundEffect();
Core::SmartPointer<Effect> CreateSpriteEffect();
Core::SmartPointer<ParticleEffect> CreateParticleEffect();
Core::SmartPointer<Effect> CreateLineEffect();
Core::SmartPointer<Effect> CreatePointEffect();

}  // namespace Renderer
