// The per-frame step of a control: polled mouse and keyboard into events,
// click versus double click, the cursor, modal gating, activation of the
// clicked control's form, keyboard focus and the tab order.
#include <algorithm>

#include "gui/Gui_Control.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_RadioButton.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"

namespace GUI {

namespace {

// Button 0, 1 or 2 passes `test`.
template <class Test>
bool AnyButton(const Input::Mouse& mouse, Test test) {
  // Calls the member-function pointer on raw button indices 0, 1 and 2 in turn and stops at the
  // first one that passes.
  for (int32_t b = 0; b < 3; ++b)
    if ((mouse.*test)(b)) return true;
  return false;
}

// The first of left, middle, right that passes `test`; `otherwise` when none.
int32_t FirstButton(const Input::Mouse& mouse, bool (Input::Mouse::*test)(int32_t) const, int32_t otherwise) {
  // Left is checked before middle, so with both held the event reports 0, and every other case
  // falls back to `otherwise`, which both callers pass as 2.
  if ((mouse.*test)(Input::kMouseLeft)) return 0;
  if ((mouse.*test)(Input::kMouseMiddle)) return 1;
  return otherwise;
}

// Without a keyboard this returns false, so Tab and Return handling simply do not run.
bool KeyTriggered(int32_t key) {
  Core::SmartPointer<Input::Keyboard> keyboard = Input::GetKeyboard();
  return keyboard && keyboard->IsTriggered(key);
}

}  // namespace

// ---- Firing operations ----

void Control::OnClick() { FireEvent(Click, this); }
// Each On* operation only forwards to FireEvent with this control as the sender; the mouse
// variants also pass on the event that the Check* step built.
void Control::OnDoubleClick() { FireEvent(DoubleClick, this); }
void Control::OnExtraEvent() { FireEvent(ExtraEvent, this); }
void Control::OnMouseClick() { FireEvent(MouseClick, this); }
void Control::OnMouseDoubleClick() { FireEvent(MouseDoubleClick, this); }
void Control::OnMouseEnter() { FireEvent(MouseEnter, this); }
void Control::OnMouseHover() { FireEvent(MouseHover, this); }
void Control::OnMouseLeave() { FireEvent(MouseLeave, this); }
void Control::OnMouseMove(const MouseEvent* event) { FireEvent(MouseMove, this, event); }
void Control::OnMouseUp(const MouseEvent* event) { FireEvent(MouseUp, this, event); }
void Control::OnExtraMouseEvent(const MouseEvent* event) { FireEvent(ExtraMouseEvent, this, event); }
void Control::OnResize() { FireEvent(Resize, this); }

// Runs in two phases before MouseDown fires: first the tab selection moves to the pressed control,
// then the form that owns the press is activated.
void Control::OnMouseDown(const MouseEvent* event) {
  HUD* hud = HUD::GetInstance();
  // Tab selection.
  if (delegatePress_) {
    // A delegating control stands in for its parent, so the parent's tabIndex_ is selected in the
    // grandparent's order; nothing happens unless both exist.
    Control* p = parent_;
    Control* g = p ? p->parent_ : nullptr;
    if (p && g && g->SelectTabIndex(p->tabIndex_)) g->FocusSelected();
  } else if (!parent_) {
    // A top-level control has no parent tab order to select in, so the currently focused control
    // is notified instead.
    if (hud && hud->GetFocusedControl()) hud->GetFocusedControl()->NotifyTopLevelPressed();
  } else if (parent_->SelectTabIndex(tabIndex_)) {
    // Runs only when SelectTabIndex changed the selection, so pressing the control that is already
    // selected leaves focus alone.
    parent_->FocusSelected();
  }
  // Activation.
  Control* target = delegatePress_ ? parent_ : this;
  // With delegatePress_ set and no parent, target is null and activation is skipped, but MouseDown
  // still fires below.
  if (target) {
    // Activate brings the root form forward and focuses it; a root target then reinstates its
    // remembered active child, while a nested target records itself as the active control.
    Activate(target);
    if (!target->parent_)
      target->RestoreActiveChild();
    else
      target->MakeActiveControl();
  }
  FireEvent(MouseDown, this, event);
}

// ---- The step ----

void Control::Tick(float dt) {
  HUD* hud = HUD::GetInstance();
  // A child queued to come to the front is moved to the end of children_, which UpdateChildren
  // steps last; the request is cleared only if the child is still found.
  if (childToFront_) {
    auto found = std::find(children_.begin(), children_.end(), childToFront_);
    if (found != children_.end()) {
      ControlPointer front = *found;
      children_.erase(found);
      children_.push_back(front);
      childToFront_.Reset();
    }
  }
  // The counter is shared and grows once per ticked control, so stamps rise in tick order: a
  // parent before its children, and earlier siblings before later ones.
  HUD::UpdateCounter() += 1.0f;
  MarkUpdateOrder();
  RemovePendingChildren();
  // Runs once, on the first tick and after pending removals are gone: focus goes to the first
  // usable tab entry, and a radio group with no checked button gets its first enabled one checked.
  if (firstStepPending_) {
    FocusFirst();
    CheckFirstRadioButton();
    firstStepPending_ = false;
  }
  UpdateMouseOver();
  // Tab is handled only by the root of the active form, so one press advances that form's tab
  // order once.
  if (!parent_ && IsActiveForm() && KeyTriggered(Input::kKeyTab)) FocusNext();
  // Return clicks only a focused control that opted in through clickOnReturn_, and only when no
  // other modal form blocks it.
  if (IsAllowedByModal() && focused_ && clickOnReturn_ && KeyTriggered(Input::kKeyReturn)) OnClick();

  const bool hovered = IsHovered();
  const bool captured = hud && hud->GetCapturedControl() == this;
  // The mouse is free when no control holds the capture or this control does.
  const bool free = captured || !hud || !hud->GetCapturedControl();
  if (hovered && free) {
    ApplyCursor();
    // entered_ latches MouseEnter so it fires once per visit; the leave check below clears it when
    // mouseOver_ drops.
    if (IsAllowedByModal() && mouseOver_ && !entered_) {
      entered_ = true;
      OnMouseEnter();
    }
  }
  // This check does not require hover, because a control the mouse has left must still fire
  // MouseLeave; it is skipped only while another control holds the capture.
  if (free && IsAllowedByModal() && !mouseOver_ && entered_) {
    entered_ = false;
    OnMouseLeave();
  }
  if (hovered && free) {
    CheckMouseHover();
    CheckMouseMove();
    CheckMouseDown();
  }
  // The timer runs only while a first click waits for a second; once it passes
  // doubleClickMaximum_, the wait is dropped. With a maximum of 0.5, a release more than 0.5
  // seconds later starts a new single click.
  if (doubleClickTimer_ > doubleClickMaximum_) {
    clickPending_ = false;
    doubleClickTimer_ = 0.0f;
  } else if (clickPending_) {
    doubleClickTimer_ += dt;
  }
  // Only the captured control checks for the release, and that check does not require the mouse to
  // be over it.
  if (captured) CheckMouseUp();
  // Saved after the checks, so the next tick's hover and move tests compare against this frame's
  // position.
  previousMousePosition_ = mousePosition_;

  // PreUpdate runs before any child ticks and PostUpdate runs after all of them.
  PreUpdate(dt);
  UpdateChildren(dt);
  PostUpdate(dt);
}

void Control::UpdateChildren(float dt) {
  // By index, holding each child: a handler may add children meanwhile.
  for (size_t i = 0; i < children_.size(); ++i) {
    ControlPointer child = children_[i];
    child->Tick(dt);
  }
}

void Control::MarkUpdateOrder() { updateStamp_ = HUD::UpdateCounter(); }

// If any radio child is already checked, nothing changes; otherwise the first enabled one in child
// order is checked. For example, with children [disabled A, B, C] and none checked, B becomes
// checked.
void Control::CheckFirstRadioButton() {
  RadioButton* firstEnabled = nullptr;
  for (const ControlPointer& child : children_) {
    auto* radio = dynamic_cast<RadioButton*>(child.Get());
    if (!radio) continue;
    if (radio->GetChecked()) return;
    if (!firstEnabled && radio->IsEnabled()) firstEnabled = radio;
  }
  if (firstEnabled) firstEnabled->SetChecked(true);
}

// Refreshed every tick, before the enter, leave and hover checks that read these fields.
void Control::UpdateMouseOver() {
  mouseOver_ = IsHovered();
  mousePosition_ = GetMousePosition();
}

void Control::ApplyCursor() {
  if (!IsAllowedByModal() || !IsEnabled() || !mouseOver_) return;
  if (CursorManager* manager = CursorManager::GetInstance()) manager->SetCursor(cursor_.Get());
}

// Hover fires on every tick the mouse rests over the control, not once; a position equal to the
// previous tick's counts as resting.
void Control::CheckMouseHover() {
  if (IsAllowedByModal() && mouseOver_ && mousePosition_ == previousMousePosition_) OnMouseHover();
}

void Control::CheckMouseMove() {
  if (!IsAllowedByModal() || !mouseOver_ || mousePosition_ == previousMousePosition_) return;
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  MouseEvent event;
  if (mouse) {
    // Left reports 0, right 2 and middle 1; with no button matched, the event keeps its default
    // button.
    if (mouse->IsPressed(Input::kMouseLeft))
      event.button = 0;
    else if (mouse->IsDown(Input::kMouseRight))
      event.button = 2;
    else if (mouse->IsDown(Input::kMouseMiddle))
      event.button = 1;
  }
  event.x = mousePosition_.x;
  event.y = mousePosition_.y;
  OnMouseMove(&event);
}

void Control::CheckMouseDown() {
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  if (!mouseOver_ || !mouse || !AnyButton(*mouse, &Input::Mouse::IsDown)) return;
  // A press blocked by a modal form signals that form and does not press this control.
  if (!IsAllowedByModal()) {
    if (HUD* hud = HUD::GetInstance()) hud->SignalModalForm();
    return;
  }
  // pressed_ arms CheckMouseUp; without it a release produces no Click and no MouseUp.
  pressed_ = true;
  MouseEvent event;
  event.button = FirstButton(*mouse, &Input::Mouse::IsDown, 2);
  event.x = mousePosition_.x;
  event.y = mousePosition_.y;
  OnMouseDown(&event);
}

void Control::CheckMouseUp() {
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  if (!IsAllowedByModal() || !pressed_ || !mouse || !AnyButton(*mouse, &Input::Mouse::IsUp)) return;
  pressed_ = false;
  // Click and double click require entered_, so a release after the mouse has left the control
  // fires only MouseUp.
  if (entered_) {
    // Inclusive on both ends.
    if (clickPending_ && doubleClickMinimum_ <= doubleClickTimer_ && doubleClickTimer_ <= doubleClickMaximum_) {
      // For example, with a minimum of 0.1 and a maximum of 0.5: a release at timer 0.3 after a
      // click is a double click, while a release at 0.05 counts as a new single click and restarts
      // the wait.
      clickPending_ = false;
      OnDoubleClick();
      OnMouseDoubleClick();
    } else {
      clickPending_ = true;
      OnClick();
      OnMouseClick();
    }
    // Each release restarts the timer, so the next interval is measured from this release.
    doubleClickTimer_ = 0.0f;
  }
  MouseEvent event;
  event.button = FirstButton(*mouse, &Input::Mouse::IsUp, 2);
  event.x = mousePosition_.x;
  event.y = mousePosition_.y;
  OnMouseUp(&event);
}

// ---- Queries ----

bool Control::IsHovered() const {
  HUD* hud = HUD::GetInstance();
  // False when there is no HUD.
  return hud && hud->GetHoveredControl() == this;
}

bool Control::IsActiveForm() const {
  HUD* hud = HUD::GetInstance();
  return hud && hud->GetActiveForm() == this;
}

// Input is allowed when there is no modal form, or when this control is the modal form or a direct
// child of it; deeper descendants of the modal form are blocked.
bool Control::IsAllowedByModal() const {
  HUD* hud = HUD::GetInstance();
  const Control* modal = hud ? hud->GetModalForm() : nullptr;
  return !modal || modal == this || modal == parent_;
}

// The hit test uses the absolute rectangle, cut to the parent's clipped client rectangle or
// clipped whole rectangle depending on clipMode_; no overlap means the mouse is outside.
bool Control::IsMouseInside() const {
  if (!IsVisible()) return false;
  const Math::Point2D absolute = GetAbsolutePosition();
  NRectangle r(absolute.x, absolute.y, width_, height_);
  if (parent_ && (clipMode_ == kClipParentClient || clipMode_ == kClipParent)) {
    const NRectangle& clip =
        clipMode_ == kClipParentClient ? parent_->clippedClientRectangle_ : parent_->clippedRectangle_;
    NRectangle overlap;
    if (!IntersectRectangles(overlap, r, clip)) return false;
    r = overlap;
  }
  const Math::Point2D mouse = GetMousePosition();
  return r.IsInside(mouse.x, mouse.y);
}

Math::Point2D Control::GetMousePosition() const {
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  // Without a mouse, the position reads as (0, 0).
  if (!mouse) return Math::Point2D(0.0f, 0.0f);
  int32_t x = 0, y = 0;
  mouse->GetPosition(x, y);
  return Math::Point2D(static_cast<float>(x), static_cast<float>(y));
}

// ---- Activation ----

void Control::Activate(Control* control) {
  HUD* hud = HUD::GetInstance();
  if (!control || !hud) return;
  // Walks up to the topmost ancestor; if that root is already the active form, nothing changes, so
  // repeated presses do not refocus it.
  Control* root = control;
  while (root->parent_) root = root->parent_;
  if (root == hud->GetActiveForm()) return;
  if (hud->FindTopForm()) hud->SetFormToFront(root);
  // The old form loses focus before the new root is made active and focused.
  if (Control* active = hud->GetActiveForm()) active->KillFocus();
  hud->SetActiveForm(root);
  root->SetFocus();
}

void Control::MakeActiveControl() {
  // Unusable controls are never recorded; a usable one is stored in the HUD and as its parent's
  // activeChild_, which RestoreActiveChild reinstates when the form is pressed again.
  if (!IsUsable()) return;
  if (HUD* hud = HUD::GetInstance()) hud->SetActiveControl(this);
  if (parent_) parent_->activeChild_ = this;
}

void Control::RestoreActiveChild() {
  // A remembered child that is no longer among children_ is forgotten instead of reinstated.
  if (!activeChild_) return;
  const bool present = std::any_of(children_.begin(), children_.end(),
                                   [this](const ControlPointer& c) { return c == activeChild_; });
  if (!present) {
    activeChild_ = nullptr;
    return;
  }
  if (activeChild_->IsUsable()) {
    if (HUD* hud = HUD::GetInstance()) hud->SetActiveControl(activeChild_);
  }
}

// ---- Focus and tab order ----

void Control::SetFocus() {
  // A disabled control neither takes focus here nor drops it in KillFocus, so its focused_ stays
  // as it was.
  if (!IsEnabled()) return;
  focused_ = true;
  if (HUD* hud = HUD::GetInstance()) hud->SetFocusedControl(this);
}

void Control::KillFocus() {
  if (!IsEnabled()) return;
  focused_ = false;
  HUD* hud = HUD::GetInstance();
  // The HUD's focus is cleared only if it still points here, so a newer focus on another control
  // is kept.
  if (hud && hud->GetFocusedControl() == this) hud->SetFocusedControl(nullptr);
}

void Control::FocusNext() {
  if (AdvanceTabIndex()) FocusSelected();
}

int32_t Control::ValidTab(int32_t index) const {
  // Every out-of-range index maps to -1, which the tab code treats as no selection.
  return index >= 0 && index < static_cast<int32_t>(tabOrder_.size()) ? index : -1;
}

bool Control::AdvanceTabIndex() {
  const int32_t n = static_cast<int32_t>(tabOrder_.size());
  // With no usable entry this returns false, which also keeps the modulo below from running with n
  // equal to 0 and the loop from never ending.
  if (std::none_of(tabOrder_.begin(), tabOrder_.end(), [](const ControlPointer& c) { return c->IsUsable(); }))
    return false;
  previousTab_ = selectedTab_;
  // A selection left out of range (the order shrank) counts as none.
  int32_t i = ValidTab(selectedTab_);
  // Starting from -1, the first step lands on 0. For example, with n 3, selection 2 and entry 0
  // unusable, the index goes 2 to 0 (skipped) to 1. If the only usable entry is the current one,
  // the loop returns to it and the result is false.
  do {
    i = (i + 1) % n;
  } while (!tabOrder_[static_cast<size_t>(i)]->IsUsable());
  selectedTab_ = i;
  return selectedTab_ != previousTab_;
}

bool Control::SelectTabIndex(int32_t index) {
  // Selecting the current index, an out-of-range index or an unusable entry changes nothing and
  // returns false.
  if (index == selectedTab_ || ValidTab(index) < 0) return false;
  if (!tabOrder_[static_cast<size_t>(index)]->IsUsable()) return false;
  previousTab_ = selectedTab_;
  selectedTab_ = index;
  return true;
}

void Control::FocusSelected() {
  const int32_t selected = ValidTab(selectedTab_);
  if (selected < 0) return;
  ControlPointer entry = tabOrder_[static_cast<size_t>(selected)];
  if (!entry->IsUsable()) return;
  const int32_t previous = ValidTab(previousTab_);
  // The previous entry loses focus before the selected one gains it; nothing happens when the
  // selection is none or its entry is unusable.
  if (previousTab_ != selectedTab_ && previous >= 0) ControlPointer(tabOrder_[static_cast<size_t>(previous)])->KillFocus();
  entry->SetFocus();
}

void Control::FocusFirst() {
  for (size_t i = 0; i < tabOrder_.size(); ++i) {
    ControlPointer entry = tabOrder_[i];
    if (!entry->IsUsable()) continue;
    // Selected and previous are both set to the same entry, so a later FocusSelected does not kill
    // focus on some other entry.
    selectedTab_ = previousTab_ = static_cast<int32_t>(i);
    entry->SetFocus();
    return;
  }
}

void Control::SortTabOrder() {
  // After sorting by tabIndex_, the indices are renumbered from 0 upward, so gaps close: indices
  // 5, 2 and 9 become 1, 0 and 2. std::sort is not stable, so the order of tied indices is
  // unspecified.
  std::sort(tabOrder_.begin(), tabOrder_.end(),
            [](const ControlPointer& a, const ControlPointer& b) { return a->tabIndex_ < b->tabIndex_; });
  for (size_t i = 0; i < tabOrder_.size(); ++i) tabOrder_[i]->tabIndex_ = static_cast<int32_t>(i);
}

void Control::SetTabStop(bool on) {
  // Setting the same value returns early, so the parent's tab order never gains a duplicate;
  // without a parent only the flag changes.
  if (on == tabStop_) return;
  tabStop_ = on;
  if (!parent_) return;
  ControlVector& order = parent_->tabOrder_;
  if (on)
    order.emplace_back(this);
  else
    order.erase(std::remove(order.begin(), order.end(), ControlPointer(this)), order.end());
  parent_->SortTabOrder();
}

}  // namespace GUI
