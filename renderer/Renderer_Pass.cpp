/*
 * Keeps a pass's states in order with one entry per kind: AddState replaces a same-kind entry in
 * place, Clone deep-copies each state, and Apply runs them in order on the current renderer.
 */
#include "renderer/Renderer_Pass.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

Pass::Pass() {}
Pass::~Pass() {}

Pass* Pass::Clone() {
  Pass* copy = new ("Renderer_Pass", __LINE__) Pass();
  for (const auto& state : states_) copy->states_.emplace_back(state->Clone());
  return copy;
}

int32_t Pass::AddState(State* state) {
  if (!state) return -1;
  for (size_t i = 0; i < states_.size(); ++i) {
    if (states_[i]->GetKind() == state->GetKind()) {
      // The replaced entry keeps its position, so application order follows the first state of
      // that kind added.
      states_[i] = state;
      return static_cast<int32_t>(i);
    }
  }
  states_.emplace_back(state);
  return static_cast<int32_t>(states_.size() - 1);
}

Core::SmartPointer<State> Pass::GetState(int32_t index) const {
  if (index < 0 || index >= GetStateCount()) return Core::SmartPointer<State>();
  return states_[static_cast<size_t>(index)];
}

void Pass::Apply() {
  Core::SmartPointer<IRenderer> renderer = GetRenderer();
  if (!renderer) return;
  for (const auto& state : states_) state->Apply(renderer.Get());
}

}  // namespace Renderer
