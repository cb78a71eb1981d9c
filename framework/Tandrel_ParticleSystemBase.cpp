/*
 * Owns the scene's particle node for a game object. It builds the node from a texture and a record
 * count, hangs it under the object's group node, forwards drawing settings to it and tests its
 * world bounds against a camera's frustum. The saved form is the game object record followed by a
 * base record: bare texture name, render records, size, blend factors and two flags.
 * ReadBaseRecord checks and collects that record whole, and ApplyBaseRecord rebuilds the node from
 * it. Without a node, the getters return fixed defaults.
 */
#include "framework/Tandrel_ParticleSystemBase.h"

#include "core/Core_File.h"
#include "engine/Engine_Frustum.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Viewport.h"
#include "math/Math_ClassifyResult.h"
#include "platform/PAL_Files.h"
#include "renderer/Renderer_Texture.h"

namespace Tandrel {

namespace {

// Bytes of one render record in a saved record: ten 4-byte values.
constexpr int32_t kRecordBytes = 40;

}  // namespace

ParticleSystemBase::ParticleSystemBase() {}

ParticleSystemBase::ParticleSystemBase(const Core::String& texturePath, int32_t maxParticles, float particleSize)
    : maxParticles_(maxParticles > 0 ? maxParticles : 0), particleSize_(particleSize) {
  Core::SmartPointer<Renderer::ITexture> texture = Renderer::LoadTexture(texturePath.ToStdString(), true);
  AttachNode(new ("Tandrel_ParticleSystemBase", __LINE__) Engine::ParticleSystem(texture, maxParticles_));
  // Safe to call here because AttachNode has already stored the new node in particleNode_.
  particleNode_->SetBoundsSize(particleSize_);
  SetUseLocalCoordinates(true);
}

ParticleSystemBase::ParticleSystemBase(const ParticleSystemBase& other)
    : GameObject(other),
      maxParticles_(other.maxParticles_),
      useLocalCoordinates_(other.useLocalCoordinates_),
      particleSize_(other.particleSize_) {
  // The source's node is cloned and hung under this object's group; a source without a node leaves
  // the copy without one.
  if (other.particleNode_) AttachNode(other.particleNode_->Clone());
}

ParticleSystemBase::~ParticleSystemBase() { particleNode_.Reset(); }

Core::Object* ParticleSystemBase::Create() { return new ("Tandrel_ParticleSystemBase", __LINE__) ParticleSystemBase(); }

ParticleSystemBase* ParticleSystemBase::Clone() {
  return new ("Tandrel_ParticleSystemBase", __LINE__) ParticleSystemBase(*this);
}

void ParticleSystemBase::AttachNode(Engine::ParticleSystem* node) {
  // The old node is unhooked before it is replaced, so this object leaves at most one particle
  // node in its group; with no group, the pointer is only stored.
  if (particleNode_ && node_) node_->RemoveChild(particleNode_);
  particleNode_ = node;
  if (particleNode_ && node_) node_->AddChild(particleNode_);
}

// ---- Drawing settings ----

void ParticleSystemBase::SetSrcBlendFactor(int32_t factor) {
  if (particleNode_) particleNode_->blendSource = factor;
}

int32_t ParticleSystemBase::GetSrcBlendFactor() const {
  // Without a node the getters report the renderer's default factors, which a nodeless object also
  // saves.
  return particleNode_ ? particleNode_->blendSource : Renderer::kBlendSourceAlpha;
}

void ParticleSystemBase::SetDstBlendFactor(int32_t factor) {
  if (particleNode_) particleNode_->blendDestination = factor;
}

int32_t ParticleSystemBase::GetDstBlendFactor() const {
  return particleNode_ ? particleNode_->blendDestination : Renderer::kBlendOneMinusSourceAlpha;
}

void ParticleSystemBase::SetHUDObject(bool on) {
  if (particleNode_) particleNode_->SetHudObject(on);
}

bool ParticleSystemBase::IsHUDObject() const { return particleNode_ && particleNode_->IsHudObject(); }

void ParticleSystemBase::SetUseLocalCoordinates(bool on) {
  useLocalCoordinates_ = on;
  if (particleNode_) particleNode_->SetUseLocalCoordinates(on);
}

bool ParticleSystemBase::IsInViewport(Viewport* viewport) const {
  if (!viewport || !particleNode_) return false;
  Camera* camera = viewport->GetCamera();
  if (!camera || !camera->GetEngineCamera()) return false;
  Engine::Frustum frustum;
  camera->GetEngineCamera()->ComputeFrustum(frustum, viewport->GetWidth(), viewport->GetHeight());
  // Partial overlap counts as in view; only a box wholly outside returns false.
  return frustum.ClassifyBox(particleNode_->GetWorldBounds()) != Math::CLASSIFY_OUTSIDE;
}

// ---- Saved record ----

void ParticleSystemBase::Save(Core::File& file) {
  GameObject::Save(file);
  // The base record comes right after the game object record, an order ParticleSystem::Save and
  // Load depend on.
  WriteBaseRecord(file);
}

void ParticleSystemBase::Load(Core::File& file) {
  GameObject::Load(file);
  if (file.IsFailed()) return;
  BaseRecord record;
  // A bad record leaves the object as it stood after the game object part.
  if (ReadBaseRecord(file, record)) ApplyBaseRecord(record);
}

void ParticleSystemBase::WriteBaseRecord(Core::File& file) {
  Core::String name;
  if (particleNode_ && particleNode_->GetTexture())
    name = Core::String::StripDirectory(Core::String(particleNode_->GetTexture()->GetFileName()));
  file.WriteString(name);
  const std::vector<Engine::Particle> none;
  // A nodeless object saves an empty name and zero records, the pair that ReadBaseRecord accepts
  // as nodeless.
  const std::vector<Engine::Particle>& records = particleNode_ ? particleNode_->GetParticles() : none;
  file.WriteCount(records.size());
  for (const Engine::Particle& p : records) {
    // Ten floats per record, 40 bytes, matching kRecordBytes.
    const float v[10] = {p.x, p.y, p.z, p.sizeX, p.sizeY, p.rotation, p.r, p.g, p.b, p.a};
    file.WriteFloats(v, 10);
  }
  file.WriteFloat(particleSize_);
  file.WriteInt32(GetSrcBlendFactor());
  file.WriteInt32(GetDstBlendFactor());
  file.WriteBool(IsHUDObject());
  file.WriteBool(useLocalCoordinates_);
}

bool ParticleSystemBase::ReadBaseRecord(Core::File& file, BaseRecord& record) {
  file.ReadString(record.textureName);
  int32_t count = 0;
  if (!file.ReadCount(count, kRecordBytes, kMaxLoadedParticles)) return false;
  // The texture must stay inside the particle folder. Only an object saved
  // without a node (no texture, no records) has no name.
  const bool nodeless = record.textureName.empty() && count == 0;
  if (!nodeless && !PAL::IsPlainFileName(record.textureName.ToStdString())) {
    file.SetFailed();
    return false;
  }
  record.maxParticles = count;
  // The count is already bounded, so this allocates at most 65536 records.
  record.records.resize(static_cast<size_t>(count));
  for (Engine::Particle& p : record.records) {
    float v[10];
    if (!file.ReadFloats(v, 10)) return false;
    p = Engine::Particle{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
  }
  // These trailing reads are checked together by the Good() test at the end.
  file.ReadFloat(record.particleSize);
  file.ReadInt32(record.blendSource);
  file.ReadInt32(record.blendDestination);
  file.ReadBool(record.hudObject);
  file.ReadBool(record.useLocalCoordinates);
  return file.Good();
}

void ParticleSystemBase::ApplyBaseRecord(const BaseRecord& record) {
  // maxParticles_ becomes the saved record count, which keeps it equal to the node's list length.
  maxParticles_ = record.maxParticles;
  particleSize_ = record.particleSize;
  if (record.textureName.empty()) {
    // An empty name detaches and drops any current node.
    AttachNode(nullptr);
    useLocalCoordinates_ = record.useLocalCoordinates;
    return;
  }
  // Saved systems always reload their texture from the particle folder,
  // whatever folder it first came from.
  const std::string path = PAL::ResourcePath("ParticleSystems", record.textureName.ToStdString());
  Core::SmartPointer<Renderer::ITexture> texture = Renderer::LoadTexture(path, true);
  AttachNode(new ("Tandrel_ParticleSystemBase", __LINE__) Engine::ParticleSystem(texture, maxParticles_));
  // The new node takes on the group's visibility.
  particleNode_->SetVisible(node_->IsVisible(), false);
  // The saved records replace the new node's list; their count equals maxParticles_, the count the
  // node was built with.
  particleNode_->GetParticles() = record.records;
  particleNode_->SetBoundsSize(particleSize_);
  particleNode_->blendSource = record.blendSource;
  particleNode_->blendDestination = record.blendDestination;
  particleNode_->SetHudObject(record.hudObject);
  // Goes through the setter so the node's flag matches the object's.
  SetUseLocalCoordinates(record.useLocalCoordinates);
}

}  // namespace Tandrel
