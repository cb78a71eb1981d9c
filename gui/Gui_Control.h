// GUI::Control: the base of every GUI element. A control is a node of a
// tree: a position relative to its parent's client area, a size, four
// derived screen rectangles, a name, a text with a font, a skin name, two
// modulation colours, an opacity, visibility and enabled flags, a cursor,
// a user-data object, a tab order over its children and thirteen lists of
// event handlers. Forms, buttons and radio buttons derive from it.
//
// Design note: who holds what.
// - A control holds its children, pending removals, tab order, cursor,
//   font, text context, child to front and user data by counted
//   references. Its parent, last added child and active child are plain
//   pointers, kept true by one rule: a control's parent pointer names a
//   control that lists it among its children (or pending removals). A
//   parent that lets a child go (removal, disposal, its own destruction)
//   clears the child's parent pointer when it names that parent, and forgets
//   it as last added or active child.
// - The HUD registers every control added to a parent or to the HUD and
//   holds it by a counted reference while it is registered. A control that
//   is destroyed still registered can therefore not exist; a control
//   destroyed while its children are registered (a parent that was never
//   shown) unregisters its whole subtree, and a destroyed control clears
//   every HUD pointer that names it. So no order of Destroy calls, from
//   code or scripts, reaches a freed control.
// - A tree never holds a cycle: AddControl refuses a child whose subtree
//   holds the new parent, and Load refuses a record that would make one.
//
// Coordinates are window pixels, origin at the bottom-left, y up.
// Events, focus and tab order (the per-frame step Tick) are in
// Gui_ControlEvents.cpp; saving, loading and the script methods in
// Gui_ControlRecord.cpp and Gui_ControlScript.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_BitmapFont.h"
#include "engine/Engine_StringRenderContext.h"
#include "gui/Gui_Cursor.h"
#include "gui/Gui_Events.h"
#include "gui/Gui_Rectangle.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

namespace GUI {

class Control;
using ControlPointer = Core::SmartPointer<Control>;
using ControlVector = std::vector<ControlPointer>;

class Control : public Core::Object {
 public:
  // Clip modes: to nothing, to the parent's clipped rectangle, to the
  // parent's clipped client rectangle.
  enum ClipMode : int32_t { kClipNone = 0, kClipParent = 1, kClipParentClient = 2 };
  // Deepest tree a saved record may hold.
  static constexpr int32_t kMaxTreeDepth = 256;

  Control(const Math::Point2D& position, const Size& size);
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The registry's create function: (0, 0), 64 × 64.
  static Core::Object* CreateInstance();

  // ---- Core::Object ----
  void PushToScript(lua_State* state) override;
  // Controls are not copied.
  Core::Object* Clone() override { return nullptr; }
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "GUI::Control"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // ---- Virtual operations ----
  virtual void SetPosition(const Math::Point2D& position);
  virtual void SetText(const Core::String& text) { text_ = text; }
  virtual Core::String GetText() const { return text_; }
  virtual void SetVisible(bool visible);
  virtual void SetFont(const Core::String& name);
  virtual void SetModulationColor(const Math::Color& color) { modulationColor_ = color; }
  virtual void SetOpacity(float opacity);
  virtual void SetEnabled(bool enabled);
  virtual void OnClick();
  virtual void OnDoubleClick();
  virtual void OnExtraEvent();
  virtual void OnMouseClick();
  virtual void OnMouseDoubleClick();
  virtual void OnMouseEnter();
  virtual void OnMouseHover();
  virtual void OnMouseLeave();
  virtual void OnMouseMove(const MouseEvent* event);
  virtual void OnMouseUp(const MouseEvent* event);
  virtual void OnMouseDown(const MouseEvent* event);
  virtual void OnExtraMouseEvent(const MouseEvent* event);
  virtual void OnResize();
  virtual void OnSkinChanged() {}
  virtual void OnFontChanged() {}
  virtual void NotifyTopLevelPressed() {}
  virtual void PreUpdate(float) {}
  virtual void PostUpdate(float) {}
  virtual bool IsMouseOver() const { return mouseOver_; }
  virtual Math::Point2D GetClientOffset() const { return Math::Point2D(0.0f, 0.0f); }
  virtual void UpdatePosition();
  virtual void MarkUpdateOrder();
  virtual void OnEnabledChanged() {}
  virtual void OnOpacityChanged() {}
  virtual void SetFocus();
  virtual void KillFocus();
  virtual void FocusNext();
  virtual bool AdvanceTabIndex();
  virtual bool SelectTabIndex(int32_t index);
  virtual void FocusSelected();
  virtual void FocusFirst();
  // Called by the HUD on every form each frame after its step.
  virtual void Update(float) {}
  virtual void UpdateClientRectangle() { clientRectangle_ = rectangle_; }

  // ---- Identity ----
  void SetName(const Core::String& name) { name_ = name; }
  const Core::String& GetName() const { return name_; }

  // ---- Tree ----
  // Ignored for null, for this control, and for a control whose subtree
  // holds this one (it would close a cycle).
  void AddControl(Control* child);
  // The index must lie in 0 .. count-1; null outside.
  Control* GetChildAt(int32_t index) const;
  int32_t GetControlsCount() const { return static_cast<int32_t>(children_.size()); }
  // The first direct child of that name (case-sensitive), or null.
  Control* FindControl(const Core::String& name) const;
  Control* GetParent() const { return parent_; }
  // Hands the control to the HUD's destroy queue.
  void QueueDestroy();
  // Moved to the end of the children at the next step.
  void BringChildToFront(Control* child) { childToFront_ = child; }
  Core::Object* GetUserData() const { return userData_.Get(); }
  void SetUserData(Core::Object* data) { userData_ = data; }
  // Whether `target` is this control or lies in its subtree.
  bool Reaches(const Control* target) const;

  // ---- Removal (the HUD's destroy queue) ----
  // Detaches the subtree, then leaves the parent (pending removal) or the
  // HUD's forms.
  void Dispose();
  // Unregisters the subtree and lets the children go.
  void DetachTree();

  // ---- Geometry ----
  void SetPosition(float x, float y) { SetPosition(Math::Point2D(x, y)); }
  const Math::Point2D& GetPosition() const { return position_; }
  Math::Point2D GetAbsolutePosition() const;
  void SetControlSize(const Size& size);
  Size GetControlSize() const { return Size(width_, height_); }
  void SetWidth(float width);
  void SetHeight(float height);
  float GetWidth() const { return width_; }
  float GetHeight() const { return height_; }
  const NRectangle& GetRectangle() const { return rectangle_; }
  const NRectangle& GetClientRectangle() const { return clientRectangle_; }
  const NRectangle& GetClippedRectangle() const { return clippedRectangle_; }
  const NRectangle& GetClippedClientRectangle() const { return clippedClientRectangle_; }
  void SetClipMode(int32_t mode) { clipMode_ = mode; }
  int32_t GetClipMode() const { return clipMode_; }
  void RecalculateRectangles();
  void ClipRectangles();
  // What the control's own drawing is confined to: the screen without a
  // parent, else the parent's clipped client rectangle (clip mode 2) or
  // clipped rectangle.
  NRectangle GetClipRectangle() const;
  static int32_t GetScreenWidth();
  static int32_t GetScreenHeight();

  // ---- Appearance ----
  const Core::String& GetFont() const { return fontName_; }
  Core::SmartPointer<Engine::BitmapFont> GetFontObject() const { return font_; }
  // OnSkinChanged when the name differs.
  void SetSkin(const Core::String& name);
  const Core::String& GetSkin() const { return skinName_; }
  const Math::Color& GetModulationColor() const { return modulationColor_; }
  void SetTextModulationColor(const Math::Color& color) { textModulationColor_ = color; }
  const Math::Color& GetTextModulationColor() const { return textModulationColor_; }
  float GetOpacity() const { return opacity_; }
  // The opacity, multiplied by the parent's effective opacity only when
  // that is below 1.
  float GetEffectiveOpacity() const;
  // The control and every ancestor.
  bool IsVisible() const;
  bool IsEnabled() const;
  bool GetOwnVisible() const { return visible_; }
  bool GetOwnEnabled() const { return enabled_; }
  void PropagateOpacityChanged();
  void PropagateEnabledChanged();
  Core::SmartPointer<Cursor> GetCursor() const { return cursor_; }
  void SetCursor(Cursor* cursor) { cursor_ = cursor; }
  Core::SmartPointer<Engine::StringRenderContext> GetTextContext() const { return textContext_; }

  // ---- Events, focus and tab order (Gui_ControlEvents.cpp) ----
  void Tick(float dt);
  void UpdateChildren(float dt);
  void RemovePendingChildren();
  void CheckFirstRadioButton();
  void UpdateMouseOver();
  void ApplyCursor();
  void CheckMouseHover();
  void CheckMouseMove();
  void CheckMouseDown();
  void CheckMouseUp();
  static void Activate(Control* control);
  void MakeActiveControl();
  void RestoreActiveChild();
  void SortTabOrder();
  void ResetTabSelection() { selectedTab_ = previousTab_ = -1; }
  void SetTabStop(bool on);
  bool GetTabStop() const { return tabStop_; }
  // Stored only: the order changes at the next sort.
  void SetTabIndex(int32_t index) { tabIndex_ = index; }
  int32_t GetTabIndex() const { return tabIndex_; }
  bool IsHovered() const;
  bool IsActiveForm() const;
  bool IsMouseInside() const;
  bool IsFocused() const { return focused_; }
  bool IsUsable() const { return IsEnabled() && IsVisible(); }
  void SetClickOnReturn(bool on) { clickOnReturn_ = on; }
  bool GetClickOnReturn() const { return clickOnReturn_; }
  Math::Point2D GetMousePosition() const;
  // Whether the modal form lets events reach this control: no modal form,
  // this is it, or its parent is.
  bool IsAllowedByModal() const;
  float GetUpdateStamp() const { return updateStamp_; }
  void ResetUpdateStamps();
  int32_t GetSelectedTab() const { return selectedTab_; }
  int32_t GetPreviousTab() const { return previousTab_; }
  const ControlVector& GetTabOrder() const { return tabOrder_; }
  const ControlVector& GetChildren() const { return children_; }
  Control* GetActiveChild() const { return activeChild_; }
  Control* GetLastAddedChild() const { return lastAddedChild_; }
  bool IsPressed() const { return pressed_; }
  bool IsEntered() const { return entered_; }
  bool IsClickPending() const { return clickPending_; }
  bool GetDelegatePress() const { return delegatePress_; }
  bool IsFirstStepPending() const { return firstStepPending_; }

  // The thirteen handler lists.
  EventHandlerList Click;
  EventHandlerList DoubleClick;
  EventHandlerList ExtraEvent;
  EventHandlerList MouseClick;
  EventHandlerList MouseDoubleClick;
  EventHandlerList MouseEnter;
  EventHandlerList MouseHover;
  EventHandlerList MouseLeave;
  MouseEventHandlerList MouseMove;
  MouseEventHandlerList MouseUp;
  MouseEventHandlerList MouseDown;
  MouseEventHandlerList ExtraMouseEvent;
  EventHandlerList Resize;

 protected:
  // Lets a derived class's constructor set the size without a resize
  // notification.
  void SetSizeDirect(float width, float height) {
    width_ = width;
    height_ = height;
  }
  void SetSkinDirect(const Core::String& name) { skinName_ = name; }
  void SetClientRectangle(const NRectangle& r) { clientRectangle_ = r; }
  // The base SetPosition without the derived class's additions.
  void SetPositionBase(const Math::Point2D& position) { Control::SetPosition(position); }
  // Index into the tab order, or -1 when out of range.
  int32_t ValidTab(int32_t index) const;

 private:
  friend class HUD;
  // Lets `child` go: its parent pointer (when it names this control) and
  // this control's last added and active child (when they name it).
  void LetGo(Control* child);
  // Unregisters this control and its subtree from the HUD.
  void UnregisterTree();

  Math::Point2D position_;
  NRectangle rectangle_;
  NRectangle clientRectangle_;
  NRectangle clippedRectangle_;
  NRectangle clippedClientRectangle_;
  ControlVector children_;
  ControlVector pendingRemovals_;
  Control* parent_ = nullptr;
  Control* lastAddedChild_ = nullptr;
  Control* activeChild_ = nullptr;
  Core::String name_;
  Core::SmartPointer<Cursor> cursor_;
  Math::Color modulationColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Math::Color textModulationColor_{1.0f, 1.0f, 1.0f, 1.0f};
  float opacity_ = 1.0f;
  bool visible_ = true;
  bool enabled_ = true;
  bool tabStop_ = true;
  bool focused_ = false;
  bool firstStepPending_ = true;
  int32_t tabIndex_ = 0;
  Core::String text_;
  Core::String fontName_;
  Core::SmartPointer<Engine::BitmapFont> font_;
  Core::SmartPointer<Engine::StringRenderContext> textContext_;
  Core::String skinName_;
  float updateStamp_ = 0.0f;
  int32_t clipMode_ = kClipParentClient;
  int32_t selectedTab_ = -1;
  int32_t previousTab_ = -1;
  Core::SmartPointer<Core::Object> userData_;
  ControlVector tabOrder_;
  float width_ = 0.0f;
  float height_ = 0.0f;
  Math::Point2D previousMousePosition_;
  bool entered_ = false;
  bool pressed_ = false;
  bool delegatePress_ = false;
  bool clickPending_ = false;
  float doubleClickMinimum_ = 0.1f;
  float doubleClickMaximum_ = 0.5f;
  float doubleClickTimer_ = 0.0f;
  bool clickOnReturn_ = true;
  bool mouseOver_ = false;
  Math::Point2D mousePosition_;
  ControlPointer childToFront_;

  // Load's bookkeeping: whether this control's record is being read, the
  // controls that named it as parent meanwhile, and the tree's height.
  bool loading_ = false;
  std::vector<Control*> claimedChildren_;
  int32_t loadedHeight_ = 1;
};

}  // namespace GUI
