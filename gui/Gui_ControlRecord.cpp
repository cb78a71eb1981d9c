// A control's saved record: 44 fields in a fixed order, read back through
// the object stream's checks.
//
// Design note: what a record may not do.
// A record comes from a file and is not trusted; the stream already checks
// lengths, counts and classes. Beyond that a control refuses (fails the
// stream) a record with an empty entry in its lists, one whose children, pending removals, tab order, child to
// front or user data lead back to the control itself (a cycle would step
// and draw forever), and a tree deeper than kMaxTreeDepth. Plain pointers
// are kept true: a last added or active child that is not a child reads as
// none, and a parent that does not list the control among its children
// (checked when that parent's own record ends) reads as none.
#include <algorithm>
#include <unordered_map>

#include "core/Core_File.h"
#include "gui/Gui_Control.h"
#include "gui/Gui_Paths.h"

namespace GUI {

namespace {

bool HasNull(const ControlVector& list) {
  return std::any_of(list.begin(), list.end(), [](const ControlPointer& c) { return !c; });
}

bool Lists(const ControlVector& list, const Control* control) {
  return std::any_of(list.begin(), list.end(), [control](const ControlPointer& c) { return c == control; });
}

// The longest chain of children from `c` down, counting `c`; anything
// beyond `limit` reads as limit + 1. Shared subtrees are measured once.
int32_t Height(const Control* c, int32_t limit, int32_t depth, std::unordered_map<const Control*, int32_t>& memo) {
  if (depth > limit) return limit + 1;
  auto known = memo.find(c);
  if (known != memo.end()) return known->second;
  int32_t height = 1;
  for (const ControlPointer& child : c->GetChildren()) {
    height = std::max(height, 1 + Height(child.Get(), limit, depth + 1, memo));
    if (height > limit) break;
  }
  memo[c] = height;
  return height;
}

void WriteRect(Core::File& file, const NRectangle& r) { WriteNRectangle(file, r); }

}  // namespace

void Control::Save(Core::File& file) {
  Math::WriteVector2D(file, position_);
  WriteRect(file, rectangle_);
  WriteRect(file, clientRectangle_);
  WriteRect(file, clippedRectangle_);
  WriteRect(file, clippedClientRectangle_);
  Core::WriteObjectVector(file, children_);
  Core::WriteObjectVector(file, pendingRemovals_);
  file.WriteObject(parent_);
  file.WriteObject(lastAddedChild_);
  file.WriteObject(activeChild_);
  file.WriteString(name_);
  file.WriteObject(cursor_.Get());
  Math::WriteColor(file, modulationColor_);
  Math::WriteColor(file, textModulationColor_);
  file.WriteFloat(opacity_);
  file.WriteBool(visible_);
  file.WriteBool(enabled_);
  file.WriteBool(tabStop_);
  file.WriteBool(focused_);
  file.WriteBool(firstStepPending_);
  file.WriteInt32(tabIndex_);
  file.WriteString(text_);
  file.WriteString(fontName_);
  file.WriteString(skinName_);
  file.WriteFloat(updateStamp_);
  file.WriteInt32(clipMode_);
  file.WriteInt32(selectedTab_);
  file.WriteInt32(previousTab_);
  file.WriteObject(userData_.Get());
  Core::WriteObjectVector(file, tabOrder_);
  file.WriteFloat(width_);
  file.WriteFloat(height_);
  Math::WriteVector2D(file, previousMousePosition_);
  file.WriteBool(entered_);
  file.WriteBool(pressed_);
  file.WriteBool(delegatePress_);
  file.WriteBool(clickPending_);
  file.WriteFloat(doubleClickMinimum_);
  file.WriteFloat(doubleClickMaximum_);
  file.WriteFloat(doubleClickTimer_);
  file.WriteBool(clickOnReturn_);
  file.WriteBool(mouseOver_);
  Math::WriteVector2D(file, mousePosition_);
  file.WriteObject(childToFront_.Get());
}

void Control::Load(Core::File& file) {
  // While this record is read, children that name this control as parent
  // are noted; when it ends, those it does not list lose that parent.
  loading_ = true;
  claimedChildren_.clear();
  struct Finish {
    Control* self;
    ~Finish() {
      self->loading_ = false;
      for (Control* child : self->claimedChildren_)
        if (child->parent_ == self && !Lists(self->children_, child) && !Lists(self->pendingRemovals_, child))
          child->parent_ = nullptr;
      self->claimedChildren_.clear();
    }
  } finish{this};

  Math::Point2D position = position_, previousMouse, mouse;
  NRectangle rects[4];
  ControlVector children, pending, tabOrder;
  Control* parent = nullptr;
  Control* lastAdded = nullptr;
  Control* active = nullptr;
  Core::String name, text, fontName, skinName;
  Core::SmartPointer<Cursor> cursor;
  Math::Color color = modulationColor_, textColor = textModulationColor_;
  float opacity = 1.0f, stamp = 0.0f, width = 0.0f, height = 0.0f;
  float clickMinimum = 0.1f, clickMaximum = 0.5f, clickTimer = 0.0f;
  bool visible = true, enabled = true, tabStop = true, focused = false, firstStep = true;
  bool entered = false, pressed = false, delegatePress = false, clickPending = false, clickOnReturn = true,
       mouseOver = false;
  int32_t tabIndex = 0, clipMode = kClipParentClient, selected = -1, previous = -1;
  Core::SmartPointer<Core::Object> userData;
  ControlPointer childToFront;

  Math::ReadVector2D(file, position);
  for (NRectangle& r : rects) ReadNRectangle(file, r);
  Core::ReadObjectVector(file, children);
  Core::ReadObjectVector(file, pending);
  Core::ReadObjectReference(file, parent);
  Core::ReadObjectReference(file, lastAdded);
  Core::ReadObjectReference(file, active);
  file.ReadString(name);
  Core::ReadObjectRef(file, cursor);
  Math::ReadColor(file, color);
  Math::ReadColor(file, textColor);
  file.ReadFloat(opacity);
  file.ReadBool(visible);
  file.ReadBool(enabled);
  file.ReadBool(tabStop);
  file.ReadBool(focused);
  file.ReadBool(firstStep);
  file.ReadInt32(tabIndex);
  file.ReadString(text);
  file.ReadString(fontName);
  file.ReadString(skinName);
  file.ReadFloat(stamp);
  file.ReadInt32(clipMode);
  file.ReadInt32(selected);
  file.ReadInt32(previous);
  Core::ReadObjectRef(file, userData);
  Core::ReadObjectVector(file, tabOrder);
  file.ReadFloat(width);
  file.ReadFloat(height);
  Math::ReadVector2D(file, previousMouse);
  file.ReadBool(entered);
  file.ReadBool(pressed);
  file.ReadBool(delegatePress);
  file.ReadBool(clickPending);
  file.ReadFloat(clickMinimum);
  file.ReadFloat(clickMaximum);
  file.ReadFloat(clickTimer);
  file.ReadBool(clickOnReturn);
  file.ReadBool(mouseOver);
  Math::ReadVector2D(file, mouse);
  Core::ReadObjectRef(file, childToFront);
  if (file.IsFailed()) return;
  // Every entry of a list is a control (a null one would be stepped).
  if (HasNull(children) || HasNull(pending) || HasNull(tabOrder)) {
    file.SetFailed();
    return;
  }

  // Nothing this control holds may lead back to it.
  auto closesCycle = [this](Control* c) { return c && c->Reaches(this); };
  const bool cycle = std::any_of(children.begin(), children.end(), [&](const ControlPointer& c) { return closesCycle(c.Get()); }) ||
                     std::any_of(pending.begin(), pending.end(), [&](const ControlPointer& c) { return closesCycle(c.Get()); }) ||
                     std::any_of(tabOrder.begin(), tabOrder.end(), [&](const ControlPointer& c) { return closesCycle(c.Get()); }) ||
                     closesCycle(childToFront.Get()) || closesCycle(dynamic_cast<Control*>(userData.Get()));
  // Nor may its parent chain: following parents from here must end.
  bool parentLoop = false;
  int32_t chain = 0;
  for (const Control* p = parent; p; p = p->parent_) {
    if (p == this || ++chain > kMaxTreeDepth) {
      parentLoop = true;
      break;
    }
  }
  if (cycle || parentLoop) {
    file.SetFailed();
    return;
  }
  std::unordered_map<const Control*, int32_t> heights;
  int32_t treeHeight = 1;
  for (const ControlPointer& child : children)
    treeHeight = std::max(treeHeight, 1 + Height(child.Get(), kMaxTreeDepth, 1, heights));
  if (treeHeight > kMaxTreeDepth) {
    file.SetFailed();
    return;
  }

  // Children the record does not keep leave the tree (a default-built
  // control loaded over, or one loaded twice).
  for (const ControlPointer& old : children_) {
    if (Lists(children, old.Get())) continue;
    LetGo(old.Get());
    old->UnregisterTree();
  }
  position_ = position;
  rectangle_ = rects[0];
  clientRectangle_ = rects[1];
  clippedRectangle_ = rects[2];
  clippedClientRectangle_ = rects[3];
  children_.swap(children);
  pendingRemovals_.swap(pending);
  parent_ = parent;
  lastAddedChild_ = Lists(children_, lastAdded) ? lastAdded : nullptr;
  activeChild_ = Lists(children_, active) ? active : nullptr;
  name_ = name;
  cursor_ = cursor;
  modulationColor_ = color;
  textModulationColor_ = textColor;
  opacity_ = opacity;
  visible_ = visible;
  enabled_ = enabled;
  tabStop_ = tabStop;
  focused_ = focused;
  firstStepPending_ = firstStep;
  tabIndex_ = tabIndex;
  text_ = text;
  fontName_ = fontName;
  skinName_ = skinName;
  updateStamp_ = stamp;
  clipMode_ = clipMode;
  selectedTab_ = selected;
  previousTab_ = previous;
  userData_ = userData;
  tabOrder_.swap(tabOrder);
  width_ = width;
  height_ = height;
  previousMousePosition_ = previousMouse;
  entered_ = entered;
  pressed_ = pressed;
  delegatePress_ = delegatePress;
  clickPending_ = clickPending;
  doubleClickMinimum_ = clickMinimum;
  doubleClickMaximum_ = clickMaximum;
  doubleClickTimer_ = clickTimer;
  clickOnReturn_ = clickOnReturn;
  mouseOver_ = mouseOver;
  mousePosition_ = mouse;
  childToFront_ = childToFront;
  // As SetFont does, without the hook.
  font_ = fontName_.empty() ? nullptr : Engine::GetFont(GetFontPath(fontName_));

  // The parent keeps this pointer only if it lists this control.
  if (parent_) {
    if (parent_->loading_)
      parent_->claimedChildren_.push_back(this);
    else if (!Lists(parent_->children_, this) && !Lists(parent_->pendingRemovals_, this))
      parent_ = nullptr;
  }
}

}  // namespace GUI
