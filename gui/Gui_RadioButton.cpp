/*
 * Implements a radio button whose whole look is one skin image switched between regions.
 * ShowRegion takes an unchecked region and adds five when checked_ is set, so any code that
 * changes the flag, focus or enabled state calls it again to keep the picture in step. SetChecked
 * keeps the group rule by walking the parent's children. The event overrides pass an event on to
 * Control only while Gate allows it. Save and Load use the same order: the Control record, the
 * skin image object, then the flag.
 */
#include "gui/Gui_RadioButton.h"

#include "core/Core_File.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Paths.h"

namespace GUI {

namespace {

// False when no HUD instance exists yet, so a button built before the HUD is set up does its full
// construction.
bool HudLoading() {
  HUD* hud = HUD::GetInstance();
  return hud && hud->IsLoading();
}

// Unchecked regions; the checked ones are five further on.
constexpr int32_t kFocused = 0;
constexpr int32_t kNormal = 1;
constexpr int32_t kDisabled = 2;
constexpr int32_t kHover = 3;
constexpr int32_t kPressed = 4;

}  // namespace

RadioButton::RadioButton() : Control(Math::Point2D(0.0f, 0.0f), Size(64.0f, 64.0f)) {
  // While the HUD is loading, construction stops here: the size stays 64 × 64, checked_ keeps its
  // default and skinImage_ stays null until Load assigns one, which is why every use of skinImage_
  // checks it first.
  if (HudLoading()) return;
  checked_ = false;
  // Replaces the 64 × 64 from the Control constructor with the 13 × 13 that the default skin image
  // is created with below.
  SetSizeDirect(13.0f, 13.0f);
  skinImage_ =
      new ("Gui_RadioButton", __LINE__) GuiImage(GetSkinPath("DefaultRadioButtonSkin"), Math::Vector2D(13.0f, 13.0f));
  skinImage_->SetPosition(Math::Vector2D(0.0f, 0.0f));
  // checked_ is false here, so this shows region 0 or 1.
  ShowRegion(IsFocused() ? kFocused : kNormal);
}

RadioButton::~RadioButton() {
  skinImage_.Reset();
  CheckedChanged.clear();
}

Core::Object* RadioButton::CreateInstance() { return new ("Gui_RadioButton", __LINE__) RadioButton(); }

void RadioButton::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "RadioButton"); }

void RadioButton::ShowRegion(int32_t unchecked) {
  // Example: checked with kHover (3) selects region 8. Without an image nothing changes.
  if (skinImage_) skinImage_->SetRegion(checked_ ? unchecked + 5 : unchecked);
}

void RadioButton::OnCheckedChanged() { FireEvent(CheckedChanged, this); }

void RadioButton::SetChecked(bool checked) {
  // Only a change from false to true fires the event and clears siblings. Setting true when
  // already true, or setting false, only stores the flag.
  if (!checked_ && checked) {
    checked_ = true;
    // The event fires before the siblings are cleared, so a handler that reads the group still
    // finds the previously checked sibling set.
    OnCheckedChanged();
    if (Control* parent = GetParent()) {
      for (int32_t i = 0; i < parent->GetControlsCount(); ++i) {
        auto* sibling = dynamic_cast<RadioButton*>(parent->GetChildAt(i));
        // The recursive call passes false, which takes the else branch: the sibling fires nothing
        // and scans no further, but it does refresh its own region.
        if (sibling && sibling != this && sibling->checked_) sibling->SetChecked(false);
      }
    }
  } else {
    checked_ = checked;
  }
  // Runs on every call, even when nothing changed, so a hover or pressed look is replaced by the
  // focused, normal or disabled one.
  if (IsFocused())
    ShowRegion(kFocused);
  else
    ShowRegion(IsEnabled() ? kNormal : kDisabled);
}

// ---- Geometry and look ----

void RadioButton::SetPosition(const Math::Point2D& position) {
  Control::SetPosition(position);
  // The image is placed at the absolute position, not at the parent-relative one just passed to
  // Control.
  if (skinImage_) skinImage_->SetPosition(GetAbsolutePosition());
}

void RadioButton::UpdatePosition() {
  if (skinImage_) skinImage_->SetPosition(GetAbsolutePosition());
  // The base handling is not called here, so this loop repositions the children itself.
  for (size_t i = 0; i < GetChildren().size(); ++i) ControlPointer(GetChildren()[i])->UpdatePosition();
}

void RadioButton::SetVisible(bool visible) {
  Control::SetVisible(visible);
  if (skinImage_) skinImage_->SetVisible(visible);
}

void RadioButton::SetModulationColor(const Math::Color& color) {
  Control::SetModulationColor(color);
  if (skinImage_) skinImage_->SetModulationColor(color);
}

void RadioButton::OnResize() {
  if (skinImage_) {
    skinImage_->SetWidth(GetWidth());
    skinImage_->SetHeight(GetHeight());
  }
  Control::OnResize();
}

void RadioButton::OnSkinChanged() {
  // Swaps in a clone that uses the new skin's path; without an existing image no skin is loaded.
  if (skinImage_) skinImage_ = skinImage_->CloneWithSkin(GetSkinPath(GetSkin()));
}

void RadioButton::OnOpacityChanged() {
  if (skinImage_) skinImage_->SetOpacity(GetEffectiveOpacity());
}

void RadioButton::OnEnabledChanged() { ShowRegion(IsEnabled() ? kNormal : kDisabled); }

// ---- Events (gated) ----

void RadioButton::OnClick() {
  if (!Gate()) return;
  // Checking happens before Control::OnClick, so click handlers already see the new state.
  SetChecked(true);
  Control::OnClick();
}
void RadioButton::OnExtraEvent() {
  if (Gate()) Control::OnExtraEvent();
}
void RadioButton::OnMouseClick() {
  if (Gate()) Control::OnMouseClick();
}
void RadioButton::OnMouseDoubleClick() {
  if (Gate()) Control::OnMouseDoubleClick();
}
void RadioButton::OnMouseHover() {
  if (Gate()) Control::OnMouseHover();
}
void RadioButton::OnMouseMove(const MouseEvent* event) {
  if (Gate()) Control::OnMouseMove(event);
}

void RadioButton::OnMouseEnter() {
  if (!Gate()) return;
  ShowRegion(kHover);
  Control::OnMouseEnter();
}

void RadioButton::OnMouseLeave() {
  if (!Gate()) return;
  // Leaving restores the focused or normal look, whichever applies.
  ShowRegion(IsFocused() ? kFocused : kNormal);
  Control::OnMouseLeave();
}

void RadioButton::OnMouseUp(const MouseEvent* event) {
  if (!Gate()) return;
  // Releasing over the button returns to hover, because the pointer is still inside.
  ShowRegion(kHover);
  Control::OnMouseUp(event);
}

void RadioButton::OnMouseDown(const MouseEvent* event) {
  if (!Gate()) return;
  ShowRegion(kPressed);
  Control::OnMouseDown(event);
}

void RadioButton::SetFocus() {
  if (!Gate()) return;
  Control::SetFocus();
  // The region is set after the base call so that IsFocused agrees with the look.
  ShowRegion(kFocused);
}

void RadioButton::KillFocus() {
  if (!Gate()) return;
  Control::KillFocus();
  // Shows the normal region even if the pointer is still over the button.
  ShowRegion(kNormal);
}

// ---- Drawing ----

void RadioButton::PostUpdate(float) {
  if (!IsVisible() || !skinImage_) return;
  // The update stamp serves as the draw depth, so the image is layered in update order.
  skinImage_->SetDepth(GetUpdateStamp());
  skinImage_->Draw(GetClipRectangle());
}

// ---- Saved record ----

void RadioButton::Save(Core::File& file) {
  Control::Save(file);
  file.WriteObject(skinImage_.Get());
  file.WriteBool(checked_);
}

void RadioButton::Load(Core::File& file) {
  Control::Load(file);
  Core::SmartPointer<GuiImage> image;
  bool checked = false;
  Core::ReadObjectRef(file, image);
  file.ReadBool(checked);
  // Both values are read into locals first, so a failed read keeps the previous image and flag.
  // The Control part has already been loaded by then.
  if (file.IsFailed()) return;
  skinImage_ = image;
  checked_ = checked;
}

}  // namespace GUI
