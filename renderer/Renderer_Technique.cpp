/*
 * Runs a technique's passes and keeps its restore set. BuildRestoreSet clones each pass's states,
 * resets the clones, sorts them by kind and keeps one per kind. SaveStates and RestoreStates then
 * fetch into and apply that set against the current renderer. Clone fills a new technique's two
 * lists with clones, in the same order.
 */
#include "renderer/Renderer_Technique.h"

#include <algorithm>

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

Technique::Technique() {}
Technique::~Technique() {}

Technique* Technique::Clone() {
  Technique* copy = new ("Renderer_Technique", __LINE__) Technique();
  for (const auto& pass : passes_) copy->passes_.emplace_back(pass->Clone());
  for (const auto& state : restoreSet_) copy->restoreSet_.emplace_back(state->Clone());
  return copy;
}

void Technique::AddPass(Pass* pass) {
  // A null pass is dropped, so every stored pass can be used without a check.
  if (pass) passes_.emplace_back(pass);
}

Core::SmartPointer<Pass> Technique::GetPass(int32_t index) const {
  // Index equal to the count is already outside the list; an empty pointer comes back.
  if (index < 0 || index >= GetPassCount()) return Core::SmartPointer<Pass>();
  return passes_[static_cast<size_t>(index)];
}

Core::SmartPointer<State> Technique::GetRestoreState(int32_t index) const {
  if (index < 0 || index >= GetRestoreStateCount()) return Core::SmartPointer<State>();
  return restoreSet_[static_cast<size_t>(index)];
}

void Technique::BuildRestoreSet() {
  restoreSet_.clear();
  for (const auto& pass : passes_) {
    for (int32_t i = 0; i < pass->GetStateCount(); ++i) {
      Core::SmartPointer<State> copy(pass->GetState(i)->Clone());
      // Only the clone is reset; the pass keeps its own values.
      copy->Reset();
      restoreSet_.push_back(copy);
    }
  }
  // Every kind drives its own OpenGL settings, so the order of the set is
  // free; sorting by kind makes duplicates neighbours.
  auto byKind = [](const Core::SmartPointer<State>& a, const Core::SmartPointer<State>& b) {
    return a->GetKind() < b->GetKind();
  };
  auto sameKind = [](const Core::SmartPointer<State>& a, const Core::SmartPointer<State>& b) {
    return a->GetKind() == b->GetKind();
  };
  // Stable sort plus unique keeps the first clone of each kind, the one from the earliest pass:
  // passes A (blend, depth) and B (blend) leave A's blend and A's depth.
  std::stable_sort(restoreSet_.begin(), restoreSet_.end(), byKind);
  restoreSet_.erase(std::unique(restoreSet_.begin(), restoreSet_.end(), sameKind),
                    restoreSet_.end());
}

void Technique::SaveStates() {
  Core::SmartPointer<IRenderer> renderer = GetRenderer();
  // Without a renderer nothing is fetched, and the set keeps its earlier values.
  if (!renderer) return;
  for (const auto& state : restoreSet_) state->Fetch(renderer.Get());
}

void Technique::RestoreStates() {
  Core::SmartPointer<IRenderer> renderer = GetRenderer();
  if (!renderer) return;
  for (const auto& state : restoreSet_) state->Apply(renderer.Get());
}

}  // namespace Renderer
