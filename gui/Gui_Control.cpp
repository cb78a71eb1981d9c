/*
 * Implements the control tree's construction, teardown, membership and geometry. Children are held
 * by counted references, while parent_, lastAddedChild_ and activeChild_ are plain pointers;
 * AddControl, LetGo, DetachTree, Dispose, RemovePendingChildren and the destructor each clear a
 * child's parent_ only when it names this control. Removal happens in two steps: Dispose detaches
 * the subtree and queues the control in its parent's pendingRemovals_, and a later
 * RemovePendingChildren erases it from the children and the tab order. Screen rectangles are
 * derived top-down from the ancestors' positions and clipped rectangles, so a change at one node
 * must be pushed down to its subtree.
 */
#include "gui/Gui_Control.h"

#include <algorithm>
#include <unordered_set>

#include "gui/Gui_Graphics.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Paths.h"

namespace GUI {

namespace {

// Every entry naming the control is removed, so a child listed twice leaves completely.
void EraseAll(ControlVector& list, const Control* control) {
  list.erase(std::remove_if(list.begin(), list.end(), [control](const ControlPointer& c) { return c == control; }),
             list.end());
}

}  // namespace

// ---- Construction ----

Control::Control(const Math::Point2D& position, const Size& size)
    : position_(position), width_(size.Width), height_(size.Height) {
  cursor_ = new ("Gui_Control", __LINE__) Cursor(GetCursorPath("Arrow.png"));
  cursor_->SetHotSpot(Math::Vector2D(0.0f, 32.0f));
  textContext_ = new ("Gui_Control", __LINE__) Engine::StringRenderContext();
  // parent_ is still null here, so the rectangles use the position as absolute; AddControl
  // recomputes them once a parent is set.
  RecalculateRectangles();
  updateStamp_ = 0.0f;
}

Control::~Control() {
  // Whatever still names this control lets go of it; children that were
  // registered while this control never was leave the HUD with it.
  HUD* hud = HUD::GetInstance();
  // The HUD forgets this control first, so none of its pointers name it once the destructor
  // finishes.
  if (hud) hud->ForgetControl(this);
  for (const ControlPointer& child : children_) {
    if (child->parent_ != this) continue;  // taken over by another parent
    child->parent_ = nullptr;
    if (hud) child->UnregisterTree();
  }
  // Children still waiting for removal may name this control as parent; clearing that prevents a
  // dangling pointer to it.
  for (const ControlPointer& child : pendingRemovals_)
    if (child->parent_ == this) child->parent_ = nullptr;
  childToFront_.Reset();
  tabOrder_.clear();
  textContext_.Reset();
  font_.Reset();
  cursor_.Reset();
  userData_.Reset();
  pendingRemovals_.clear();
  children_.clear();
}

Core::Object* Control::CreateInstance() {
  return new ("Gui_Control", __LINE__) Control(Math::Point2D(0.0f, 0.0f), Size(64.0f, 64.0f));
}

void Control::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Control"); }

// ---- Tree ----

// Depth first without recursion, each control once: a loaded record may
// share subtrees, which plain recursion would walk once per path.
bool Control::Reaches(const Control* target) const {
  std::vector<const Control*> stack{this};
  std::unordered_set<const Control*> seen{this};
  while (!stack.empty()) {
    const Control* c = stack.back();
    stack.pop_back();
    if (c == target) return true;
    for (const ControlPointer& child : c->children_)
      if (seen.insert(child.Get()).second) stack.push_back(child.Get());
  }
  return false;
}

void Control::AddControl(Control* child) {
  // Reaches also returns true when child is this control, so self-adding is refused too. A child
  // that already has a parent stays listed there; only its parent_ moves, which is why LetGo and
  // the destructor compare parent_ before clearing it.
  if (!child || child->Reaches(this)) return;
  child->parent_ = this;
  children_.emplace_back(child);
  if (child->tabStop_) {
    tabOrder_.emplace_back(child);
    SortTabOrder();
  }
  // This must come after parent_ is set, so the child's rectangles and its subtree's are computed
  // against the new parent.
  child->UpdatePosition();
  lastAddedChild_ = child;
  if (HUD* hud = HUD::GetInstance()) hud->RegisterControl(child);
}

Control* Control::GetChildAt(int32_t index) const {
  if (index < 0 || index >= GetControlsCount()) return nullptr;
  return children_[static_cast<size_t>(index)].Get();
}

Control* Control::FindControl(const Core::String& name) const {
  for (const ControlPointer& child : children_)
    if (child->name_ == name) return child.Get();
  return nullptr;
}

void Control::QueueDestroy() {
  if (HUD* hud = HUD::GetInstance()) hud->AddToDestroyQueue(this);
}

void Control::LetGo(Control* child) {
  if (child->parent_ == this) child->parent_ = nullptr;
  if (lastAddedChild_ == child) lastAddedChild_ = nullptr;
  if (activeChild_ == child) activeChild_ = nullptr;
}

void Control::UnregisterTree() {
  HUD* hud = HUD::GetInstance();
  if (!hud) return;
  // While the HUD drops its reference, this local reference keeps the control alive until the loop
  // over its children ends.
  ControlPointer self(this);
  hud->UnregisterControl(this);
  for (const ControlPointer& child : children_) child->UnregisterTree();
}

void Control::DetachTree() {
  ControlPointer self(this);
  // The copy keeps the children held until the function returns, so LetGo still runs on live
  // objects after children_ is cleared. Subtrees are detached deepest first, before this control
  // is unregistered.
  const ControlVector children = children_;
  for (const ControlPointer& child : children) child->DetachTree();
  if (HUD* hud = HUD::GetInstance()) hud->UnregisterControl(this);
  for (const ControlPointer& child : children) LetGo(child.Get());
  children_.clear();
  // What a disposed control held for the tree goes with it (a user-data
  // object naming the control would otherwise keep both alive).
  tabOrder_.clear();
  childToFront_.Reset();
  userData_.Reset();
  ResetTabSelection();
}

void Control::Dispose() {
  // Dispose may drop the HUD's reference, so this local reference keeps the control alive until
  // Dispose returns.
  ControlPointer self(this);
  DetachTree();
  HUD* hud = HUD::GetInstance();
  if (parent_) {
    // The control stays in the parent's children until the parent's next RemovePendingChildren; a
    // control without a parent leaves the HUD's forms instead.
    parent_->pendingRemovals_.emplace_back(this);
    if (hud) hud->ForgetControl(this);
  } else if (hud) {
    hud->RemoveForm(this);
  }
  if (hud) hud->ForgetControl(this);
}

void Control::RemovePendingChildren() {
  if (pendingRemovals_.empty()) return;
  // The list is moved out and emptied before the loop, so any removal queued while it runs waits
  // for the next call.
  const ControlVector pending = std::move(pendingRemovals_);
  pendingRemovals_.clear();
  HUD* hud = HUD::GetInstance();
  for (const ControlPointer& entry : pending) {
    // A control queued in its own pending list is skipped.
    if (entry == this) continue;
    EraseAll(children_, entry.Get());
    EraseAll(tabOrder_, entry.Get());
    SortTabOrder();
    if (hud) hud->UnregisterControl(entry.Get());
    LetGo(entry.Get());
  }
}

// ---- Geometry ----

Math::Point2D Control::GetAbsolutePosition() const {
  if (!parent_) return position_;
  // The absolute position is computed recursively. For a parent at (100, 50) with client offset
  // (4, 20) and a child at (10, 10), the child's absolute position is (114, 80).
  return parent_->GetAbsolutePosition() + parent_->GetClientOffset() + position_;
}

void Control::SetPosition(const Math::Point2D& position) {
  position_ = position;
  for (size_t i = 0; i < children_.size(); ++i) ControlPointer(children_[i])->UpdatePosition();
  const Math::Point2D absolute = GetAbsolutePosition();
  rectangle_ = NRectangle(absolute.x, absolute.y, width_, height_);
  UpdateClientRectangle();
  ClipRectangles();
  // The first pass over the children ran before this control's clipped rectangles were updated, so
  // their clipping is redone here against the new values.
  for (size_t i = 0; i < children_.size(); ++i) ControlPointer(children_[i])->RecalculateRectangles();
}

void Control::UpdatePosition() {
  RecalculateRectangles();
  for (size_t i = 0; i < children_.size(); ++i) ControlPointer(children_[i])->UpdatePosition();
}

void Control::RecalculateRectangles() {
  const Math::Point2D absolute = GetAbsolutePosition();
  rectangle_ = NRectangle(absolute.x, absolute.y, width_, height_);
  UpdateClientRectangle();
  ClipRectangles();
  for (size_t i = 0; i < children_.size(); ++i) ControlPointer(children_[i])->RecalculateRectangles();
}

void Control::ClipRectangles() {
  clippedRectangle_ = rectangle_;
  clippedClientRectangle_ = clientRectangle_;
  // A root control, or one in kClipNone mode, keeps its unclipped rectangles.
  if (clipMode_ == kClipNone || !parent_) return;
  const NRectangle& parentClip =
      clipMode_ == kClipParentClient ? parent_->clippedClientRectangle_ : parent_->clippedRectangle_;
  NRectangle overlap;
  // When there is no overlap, the clipped rectangle becomes an empty NRectangle.
  clippedRectangle_ = IntersectRectangles(overlap, clippedRectangle_, parentClip) ? overlap : NRectangle();
  clippedClientRectangle_ =
      IntersectRectangles(overlap, clippedClientRectangle_, parentClip) ? overlap : NRectangle();
}

NRectangle Control::GetClipRectangle() const {
  // A control with no parent may draw over the whole screen.
  if (!parent_)
    return NRectangle(0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
  return clipMode_ == kClipParentClient ? parent_->clippedClientRectangle_ : parent_->clippedRectangle_;
}

int32_t Control::GetScreenWidth() { return GUI::GetScreenWidth(); }
int32_t Control::GetScreenHeight() { return GUI::GetScreenHeight(); }

void Control::SetControlSize(const Size& size) {
  width_ = size.Width;
  height_ = size.Height;
  // Derived classes adjust their own parts in OnResize; Button, for example, resizes its skin
  // image there.
  OnResize();
}

void Control::SetWidth(float width) {
  width_ = width;
  OnResize();
}

void Control::SetHeight(float height) {
  height_ = height;
  OnResize();
}

// ---- Appearance ----

void Control::SetFont(const Core::String& name) {
  // Setting the same name again does not reload the font or raise OnFontChanged.
  if (name == fontName_) return;
  fontName_ = name;
  font_ = Engine::GetFont(GetFontPath(name));
  OnFontChanged();
}

void Control::SetSkin(const Core::String& name) {
  if (name == skinName_) return;
  skinName_ = name;
  OnSkinChanged();
}

void Control::SetOpacity(float opacity) {
  // The opacity is clamped to 0..1 (1.5 becomes 1, -0.2 becomes 0), then the whole subtree is
  // notified.
  opacity_ = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
  PropagateOpacityChanged();
}

float Control::GetEffectiveOpacity() const {
  if (!parent_) return opacity_;
  const float p = parent_->GetEffectiveOpacity();
  // A parent at 0.5 and an own opacity of 0.8 give 0.4; a parent at 1 leaves the own opacity
  // unchanged.
  return p < 1.0f ? p * opacity_ : opacity_;
}

bool Control::IsVisible() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

bool Control::IsEnabled() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  // For a focused, enabled child of an enabled parent, any visibility change (either way) makes
  // the parent advance its tab selection and focus the new one when AdvanceTabIndex reports a
  // change.
  if (parent_ && focused_ && enabled_ && parent_->IsEnabled()) {
    if (parent_->AdvanceTabIndex()) parent_->FocusSelected();
  }
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // Disabling a focused control, or finding its parent disabled, passes the focus on to the
  // parent's next tab stop.
  if (parent_ && focused_ && (!enabled || !parent_->IsEnabled())) {
    if (parent_->AdvanceTabIndex()) parent_->FocusSelected();
  }
  PropagateEnabledChanged();
}

void Control::PropagateOpacityChanged() {
  OnOpacityChanged();
  // The size is re-read on each pass, and each child is held by a counted copy for the length of
  // its call.
  for (size_t i = 0; i < children_.size(); ++i) ControlPointer(children_[i])->PropagateOpacityChanged();
}

void Control::PropagateEnabledChanged() {
  OnEnabledChanged();
  for (size_t i = 0; i < children_.size(); ++i) ControlPointer(children_[i])->PropagateEnabledChanged();
}

void Control::ResetUpdateStamps() {
  // The reset is recursive, clearing the stamp of every control in the subtree.
  updateStamp_ = 0.0f;
  for (const ControlPointer& child : children_) child->ResetUpdateStamps();
}

}  // namespace GUI
