// Tandrel::ParticleSystemBase: the game object that owns a particle node of
// the scene (Engine::ParticleSystem) hung under its own transformation
// group, with the node's drawing settings and an in-viewport test. The
// derived Tandrel::ParticleSystem fills the node's render records.
//
// Saved records trust nothing: the texture is a bare file name inside
// Resources/ParticleSystems/ (no folder, no "..", no absolute path) and the
// render-record count must fit what the stream holds; a record that breaks
// either fails the stream and leaves the particle part of the object as it
// was (see ReadBaseRecord).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/Engine_ParticleSystem.h"
#include "framework/Tandrel_GameObject.h"

namespace Tandrel {

class Viewport;

class ParticleSystemBase : public GameObject {
 public:
  // Most render records a saved record may ask for: far above any content,
  // low enough that a forged count cannot exhaust memory.
  static constexpr int32_t kMaxLoadedParticles = 65536;

  // No node, particle size 0 (the class registry's object before Load).
  ParticleSystemBase();
  // Loads the texture (with mipmaps) and hangs a node of `maxParticles`
  // records under the object's group, its bounds a square of side
  // `particleSize`.
  ParticleSystemBase(const Core::String& texturePath, int32_t maxParticles, float particleSize);
  // The game object copy, a clone of the source's node under the copy's
  // own group, and the settings.
  ParticleSystemBase(const ParticleSystemBase& other);
  ~ParticleSystemBase() override;

  static Core::Object* Create();

  ParticleSystemBase* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::ParticleSystemBase"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Blend factors of the node (renderer numbering; 6 and 7 at first).
  void SetSrcBlendFactor(int32_t factor);
  int32_t GetSrcBlendFactor() const;
  void SetDstBlendFactor(int32_t factor);
  int32_t GetDstBlendFactor() const;
  // Drawn in screen space and never culled.
  void SetHUDObject(bool on);
  bool IsHUDObject() const;
  // The object's flag and the node's.
  void SetUseLocalCoordinates(bool on);
  bool GetUseLocalCoordinates() const { return useLocalCoordinates_; }
  // False without a viewport or camera; else whether the node's world box
  // is not wholly outside the camera's frustum for the viewport's size.
  bool IsInViewport(Viewport* viewport) const;

  int32_t GetMaxParticles() const { return maxParticles_; }
  float GetParticleSize() const { return particleSize_; }
  // The node whose render records the derived system writes; null only
  // for the class registry's object before Load.
  Engine::ParticleSystem* GetParticleNode() const { return particleNode_.Get(); }

 protected:
  // The particle part of a saved record, read whole before anything of the
  // object changes.
  struct BaseRecord {
    Core::String textureName;
    int32_t maxParticles = 0;
    std::vector<Engine::Particle> records;
    float particleSize = 0.0f;
    int32_t blendSource = 6;
    int32_t blendDestination = 7;
    bool hudObject = false;
    bool useLocalCoordinates = true;
  };
  void WriteBaseRecord(Core::File& file);
  // False (stream failed) for a short stream, a count that is negative,
  // above kMaxLoadedParticles or beyond the bytes left, or a texture name
  // that is not a bare file name.
  bool ReadBaseRecord(Core::File& file, BaseRecord& record);
  // Builds the new node from Resources/ParticleSystems/<name>.
  void ApplyBaseRecord(const BaseRecord& record);

  int32_t maxParticles_ = 0;
  bool useLocalCoordinates_ = true;
  Core::SmartPointer<Engine::ParticleSystem> particleNode_;
  float particleSize_ = 0.0f;

 private:
  void AttachNode(Engine::ParticleSystem* node);
};

}  // namespace Tandrel
