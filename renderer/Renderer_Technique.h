// A technique: the passes of one way to draw an item, and a restore set
// holding one state of every kind the passes touch.
//
// Drawing protocol (the render queue follows it): SaveStates fetches the
// renderer's present values of those kinds into the restore set; each pass
// is applied and the item drawn; RestoreStates puts the saved values back,
// so an item's states never leak into the next item. The restore set's
// reset values only matter when RestoreStates runs without SaveStates.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "renderer/Renderer_Pass.h"
#include "renderer/Renderer_State.h"

namespace Renderer {

class Technique : public Core::Object {
 public:
  Technique();
  ~Technique() override;

  // A new technique with clones of every pass and restore-set state.
  Technique* Clone() override;

  // Builders append the passes, then call BuildRestoreSet once.
  void AddPass(Pass* pass);
  int32_t GetPassCount() const { return static_cast<int32_t>(passes_.size()); }
  // The pass at `index`, or none outside the list.
  Core::SmartPointer<Pass> GetPass(int32_t index) const;

  // One reset clone per kind used by any pass, ordered by kind.
  void BuildRestoreSet();
  int32_t GetRestoreStateCount() const { return static_cast<int32_t>(restoreSet_.size()); }
  Core::SmartPointer<State> GetRestoreState(int32_t index) const;

  // Fetches the current renderer's values into the restore set.
  void SaveStates();
  // Applies the restore set to the current renderer.
  void RestoreStates();

 private:
  std::vector<Core::SmartPointer<Pass>> passes_;
  std::vector<Core::SmartPointer<State>> restoreSet_;
};

}  // namespace Renderer
