// A group with a local transform: its world transform is the parent's
// world transform × the local one. Every framework object and layer owns
// one and hangs its drawable under it.
#pragma once

#include "engine/Engine_Group.h"
#include "renderer/Renderer_Effect.h"

namespace Engine {

class TransformationGroup : public Group {
 public:
  TransformationGroup();
  // The group copy and the local transform; the two further matrices are
  // identity and the copy makes its own debug effect.
  TransformationGroup(const TransformationGroup& other);
  ~TransformationGroup() override;

  TransformationGroup* Clone() override;
  // The group record, the local transform, the two further matrices.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Engine::TransformationGroup"; }
  uint32_t GetSize() const override { return sizeof(TransformationGroup); }

  int GetNodeType() const override { return kNodeTypeTransformationGroup; }
  // Parent's stored world transform × local (local alone without parent).
  Math::Matrix4x4 GetWorldTransform() const override;
  void Notify() override {}
  void Update(float dt) override;
  // The bounds cube, when shown.
  void SubmitRenderItems() override;

  void SetLocalTransform(const Math::Matrix4x4& m) { local_ = m; }
  const Math::Matrix4x4& GetLocalTransform() const { return local_; }
  Core::SmartPointer<Renderer::Effect> GetEffect() const { return effect_; }

 private:
  Math::Matrix4x4 local_;
  Math::Matrix4x4 extra1_;  // carried with the record only
  Math::Matrix4x4 extra2_;
  Core::SmartPointer<Renderer::Effect> effect_;
};

}  // namespace Engine
