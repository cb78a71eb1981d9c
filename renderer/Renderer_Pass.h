// A pass: the ordered render states applied before one draw of an item,
// at most one state per kind.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "renderer/Renderer_State.h"

namespace Renderer {

class Pass : public Core::Object {
 public:
  Pass();
  ~Pass() override;

  // A new pass holding clones of every state, in the same order.
  Pass* Clone() override;

  // Keeps a reference to `state` (no copy). A state of a kind the pass
  // already holds replaces that entry in place; returns the entry's index,
  // or -1 for a null state.
  int32_t AddState(State* state);
  int32_t GetStateCount() const { return static_cast<int32_t>(states_.size()); }
  // The state at `index`, or none outside the list.
  Core::SmartPointer<State> GetState(int32_t index) const;

  // Applies every state, in order, to the current renderer.
  void Apply();

 private:
  std::vector<Core::SmartPointer<State>> states_;
};

}  // namespace Renderer
