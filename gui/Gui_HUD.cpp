/*
 * Implements the GUI root. The constructor publishes this HUD, its Graphics and its CursorManager
 * as instances, and it hides the system pointer. Update runs a fixed per-frame order: removal,
 * bring to front, stepping, hover, capture, then deferred disposal. Save and Load handle the four
 * control lists, the default cursor, the seven plain pointers, the flags, the counter, graphics,
 * cursor manager and mouse position in one matching order. The lists hold counted references and
 * the seven pointers are plain, so every removal path clears the pointers through ForgetControl.
 */
#include "gui/Gui_HUD.h"

#include <algorithm>
#include <cmath>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "engine/Internal_RenderQueue.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_Paths.h"
#include "input/Internal_Mouse.h"

namespace GUI {

namespace {

// Set by the constructor; the destructor clears it only while it still names that HUD.
HUD* g_instance = nullptr;

// Erase-remove drops every occurrence of the control, so a list holding it twice loses both
// entries.
void EraseAll(ControlVector& list, const Control* control) {
  list.erase(std::remove_if(list.begin(), list.end(), [control](const ControlPointer& c) { return c == control; }),
             list.end());
}

// Does nothing when there is no mouse.
void ShowSystemCursor(bool show) {
  if (Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse()) mouse->ShowCursor(show);
}

// Lists are emptied through a local: releasing a control may call back into
// the HUD (a destroyed control forgets itself), which must not meet a list
// half cleared.
void Empty(ControlVector& list) {
  ControlVector dropped;
  dropped.swap(list);
}

// Counted lists as records: int32 count, then each control as an object.
void WriteControls(Core::File& file, const ControlVector& list) { Core::WriteObjectVector(file, list); }

// Appends what it reads (a load adds to the lists it finds); an empty
// entry fails the stream.
void ReadControls(Core::File& file, ControlVector& list) {
  // Read into a local so that a failed or rejected read leaves `list` untouched.
  ControlVector read;
  Core::ReadObjectVector(file, read);
  if (file.IsFailed()) return;
  if (std::any_of(read.begin(), read.end(), [](const ControlPointer& c) { return !c; })) {
    file.SetFailed();
    return;
  }
  list.insert(list.end(), read.begin(), read.end());
}

}  // namespace

// A function-local static shared by every HUD that outlives any one of them; Update zeroes it each
// frame and Load restores it.
float& HUD::UpdateCounter() {
  static float counter = 0.0f;
  return counter;
}

HUD::HUD() {
  g_instance = this;
  // graphics_ is a raw pointer deleted in the destructor, while the cursor manager and default
  // cursor are counted.
  graphics_ = new ("Gui_HUD", __LINE__) Graphics();
  Graphics::SetInstance(graphics_);
  cursorManager_ = new ("Gui_HUD", __LINE__) CursorManager();
  CursorManager::SetInstance(cursorManager_.Get());
  // The flag matches the pointer hidden below, so Update shows it only once the mouse is found
  // outside the window.
  cursorVisible_ = true;
  systemCursorShown_ = false;
  ShowSystemCursor(false);
  defaultCursor_ = new ("Gui_HUD", __LINE__) Cursor(GetCursorPath("Arrow.png"));
  defaultCursor_->SetHotSpot(Math::Vector2D(0.0f, 32.0f));
  loading_ = false;
}

HUD::~HUD() {
  Core::ForgetScriptObject(this);
  // The controls released below must not call back into a HUD that is going.
  if (g_instance == this) g_instance = nullptr;
  // Cleared before the lists below release their controls, so none of these plain pointers is left
  // naming a freed control.
  activeForm_ = activeControl_ = focusedControl_ = capturedControl_ = hoveredControl_ = formToFront_ = modalForm_ =
      nullptr;
  defaultCursor_.Reset();
  // Each instance is unpublished only if this HUD still owns it, so a newer HUD's objects stay
  // published.
  if (CursorManager::GetInstance() == cursorManager_.Get()) CursorManager::SetInstance(nullptr);
  cursorManager_.Reset();
  if (Graphics::GetInstance() == graphics_) Graphics::SetInstance(nullptr);
  delete graphics_;
  graphics_ = nullptr;
  Empty(destroyQueue_);
  Empty(registry_);
  Empty(formsToRemove_);
  Empty(stepping_);
  Empty(forms_);
}

void HUD::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "HUD"); }

HUD* HUD::GetInstance() { return g_instance; }

// ---- The frame ----

void HUD::Update(float dt) {
  // The flag changes only when the mouse crosses the window edge, so ShowCursor is not called
  // every frame.
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  if (mouse) {
    const bool inside = mouse->IsInWindow();
    if (inside && systemCursorShown_) {
      systemCursorShown_ = false;
      mouse->ShowCursor(false);
    } else if (!inside && !systemCursorShown_) {
      systemCursorShown_ = true;
      mouse->ShowCursor(true);
    }
  }

  // Every occurrence of each removed form leaves forms_ before the references in formsToRemove_
  // are dropped.
  for (const ControlPointer& gone : formsToRemove_) EraseAll(forms_, gone.Get());
  Empty(formsToRemove_);
  // Reset before the stepping below, so this frame's stamps count up again from 0.
  UpdateCounter() = 0.0f;
  if (formToFront_) {
    // The counted local keeps the form alive while its entries are erased; a form listed twice
    // ends up once, last, so it is stepped last and drawn on top.
    ControlPointer front(formToFront_);
    EraseAll(forms_, front.Get());
    forms_.push_back(front);
    formToFront_ = nullptr;
  }

  // The forms as they stand now; a form added by a handler is stepped from
  // the next frame on.
  stepping_ = forms_;
  for (const ControlPointer& form : stepping_) form->ResetUpdateStamps();
  for (const ControlPointer& form : stepping_) {
    form->Tick(dt);
    form->Update(dt);
  }
  // Rectangles are recomputed only after every form has stepped.
  for (const ControlPointer& form : stepping_) form->RecalculateRectangles();
  // Emptied so that it keeps no form alive between frames.
  stepping_.clear();

  cursorManager_->Update(dt);
  // Found after stepping, so the choice uses this frame's stamps.
  hoveredControl_ = FindControlUnderMouse();
  if (!hoveredControl_) cursorManager_->SetCursor(cursorVisible_ ? defaultCursor_.Get() : nullptr);

  const bool anyPressed = mouse && (mouse->IsPressed(Input::kMouseLeft) || mouse->IsPressed(Input::kMouseMiddle) ||
                                    mouse->IsPressed(Input::kMouseRight));
  // Example: press over A and A is captured; drag over B and A is kept, because capture is set
  // only while null; release and it clears. A press over nothing leaves capture null, so it is
  // retried each frame while the button is held.
  if (!anyPressed)
    capturedControl_ = nullptr;
  else if (!capturedControl_)
    capturedControl_ = hoveredControl_;

  if (!destroyQueue_.empty()) {
    // Swapped out so controls queued during Dispose wait for the next frame instead of growing the
    // list being walked.
    ControlVector queue;
    queue.swap(destroyQueue_);
    for (const ControlPointer& control : queue) control->Dispose();
  }
}

void HUD::Render() {
  // Does nothing when there is no render queue.
  if (Engine::RenderQueue* queue = Engine::RenderQueue::Instance()) queue->RenderOverlayObjects();
}

void HUD::Reset() {
  Empty(registry_);
  Empty(formsToRemove_);
  Empty(destroyQueue_);
  // Forms last: their controls no longer registered, nothing calls back.
  ControlVector forms;
  forms.swap(forms_);
  activeForm_ = activeControl_ = focusedControl_ = capturedControl_ = hoveredControl_ = formToFront_ = modalForm_ =
      nullptr;
  // The forms' references are released here, after every pointer is null.
  forms.clear();
  // Back to the state after construction: the pointer is hidden and the flag is false.
  systemCursorShown_ = false;
  ShowSystemCursor(false);
  if (Engine::RenderQueue* queue = Engine::RenderQueue::Instance()) queue->ClearOverlayObjects();
  loading_ = false;
}

// ---- Forms and controls ----

bool HUD::AddForm(Control* form) {
  // A non-Form is refused before anything changes. Adding the same form twice leaves two entries
  // in forms_ and registry_, which EraseAll later removes together.
  if (!dynamic_cast<Form*>(form)) return false;
  forms_.emplace_back(form);
  registry_.emplace_back(form);
  static_cast<Form*>(form)->OnAdded();
  Control::Activate(form);
  return true;
}

// The first match in back-to-front order.
Control* HUD::FindForm(const Core::String& name) const {
  for (const ControlPointer& form : forms_)
    if (form->GetName() == name) return form.Get();
  return nullptr;
}

// Only a strictly higher stamp replaces `best`, so on a tie the earlier registered control wins.
Control* HUD::FindTopForm() const {
  Control* best = nullptr;
  for (const ControlPointer& c : registry_) {
    if (c->GetParent() || !c->IsEnabled() || !c->IsVisible()) continue;
    if (!best || c->GetUpdateStamp() > best->GetUpdateStamp()) best = c.Get();
  }
  return best;
}

// Unlike FindTopForm, child controls count and visibility is not checked here.
Control* HUD::FindControlUnderMouse() const {
  Control* best = nullptr;
  for (const ControlPointer& c : registry_) {
    if (!c->IsEnabled() || !c->IsMouseInside()) continue;
    if (!best || c->GetUpdateStamp() > best->GetUpdateStamp()) best = c.Get();
  }
  return best;
}

void HUD::RegisterControl(Control* control) {
  // A null pointer is ignored; duplicates are kept.
  if (control) registry_.emplace_back(control);
}

void HUD::UnregisterControl(Control* control) {
  // Keeps the control alive until this returns, even if the registry held its last reference.
  ControlPointer held(control);
  EraseAll(registry_, control);
  ForgetControl(control);
}

// Compares addresses only, so it can be called for a control that is being destroyed.
void HUD::ForgetControl(const Control* control) {
  for (Control** p : {&activeForm_, &activeControl_, &focusedControl_, &capturedControl_, &hoveredControl_,
                      &formToFront_, &modalForm_})
    if (*p == control) *p = nullptr;
}

void HUD::RemoveForm(Control* control) {
  // This reference keeps the form alive until the next Update erases it from forms_.
  ControlPointer held(control);
  formsToRemove_.push_back(held);
  EraseAll(registry_, control);
  ForgetControl(control);
}

void HUD::AddToDestroyQueue(Control* control) {
  // A null pointer is ignored.
  if (control) destroyQueue_.emplace_back(control);
}

void HUD::SetModalForm(Control* form) {
  // Bringing the form to front happens at the next Update.
  formToFront_ = form;
  activeForm_ = form;
  modalForm_ = form;
}

void HUD::SignalModalForm() {
  // Does nothing when there is no modal form or it is not a Form.
  if (auto* form = dynamic_cast<Form*>(modalForm_)) form->StartFlashing();
}

// ---- Saved record ----

void HUD::Save(Core::File& file) {
  // The write order must match Load's read order exactly.
  WriteControls(file, forms_);
  WriteControls(file, formsToRemove_);
  WriteControls(file, registry_);
  WriteControls(file, destroyQueue_);
  file.WriteObject(defaultCursor_.Get());
  for (Control* p : {activeForm_, activeControl_, focusedControl_, capturedControl_, hoveredControl_, formToFront_,
                     modalForm_})
    file.WriteObject(p);
  file.WriteBool(cursorVisible_);
  file.WriteBool(systemCursorShown_);
  file.WriteFloat(UpdateCounter());
  graphics_->Save(file);
  cursorManager_->Save(file);
  // Stays (0, 0) when there is no mouse.
  int32_t x = 0, y = 0;
  if (Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse()) mouse->GetPosition(x, y);
  file.WriteFloat(static_cast<float>(x));
  file.WriteFloat(static_cast<float>(y));
}

void HUD::Load(Core::File& file) {
  // Stays true through every read below, so controls built by the reads skip their defaults; it is
  // reset even when the read fails.
  loading_ = true;
  // Appends to the current lists, so loading into a HUD that still holds forms adds to them.
  ReadControls(file, forms_);
  ReadControls(file, formsToRemove_);
  ReadControls(file, registry_);
  ReadControls(file, destroyQueue_);
  Core::ReadObjectRef(file, defaultCursor_);
  for (Control** p : {&activeForm_, &activeControl_, &focusedControl_, &capturedControl_, &hoveredControl_,
                      &formToFront_, &modalForm_})
    Core::ReadObjectReference(file, *p);
  // Flags, counter and mouse position are committed only when the whole record was read. On
  // failure they keep their values, though lists and pointers may already have changed.
  bool cursorVisible = cursorVisible_, systemCursorShown = systemCursorShown_;
  float counter = UpdateCounter();
  file.ReadBool(cursorVisible);
  file.ReadBool(systemCursorShown);
  file.ReadFloat(counter);
  graphics_->Load(file);
  cursorManager_->Load(file);
  float x = 0.0f, y = 0.0f;
  file.ReadFloat(x);
  file.ReadFloat(y);
  if (!file.IsFailed()) {
    cursorVisible_ = cursorVisible;
    systemCursorShown_ = systemCursorShown;
    UpdateCounter() = counter;
    // Truncated to whole pixels; a position no window has is not applied.
    const bool sane = std::fabs(x) < 1.0e6f && std::fabs(y) < 1.0e6f;
    Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
    if (mouse && sane) mouse->SetPosition(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  loading_ = false;
}

}  // namespace GUI
