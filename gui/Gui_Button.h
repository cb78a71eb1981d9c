// GUI::Button: the push button. One skin image whose region follows the
// button's visual state (normal, pressed, hover, disabled, focused), its
// text centred in the image's centre part and, when the control passes its
// presses to its parent, a drop-down arrow in its middle. While the button
// or an ancestor is disabled its click, mouse and focus events (all but
// the double click and the extra mouse event) reach no handler and change
// no state.
//
// Visual states: mouse enters -> Hover; button goes down on it -> Pressed;
// released on it -> Hover; mouse leaves -> Focused if focused, else Normal;
// gains focus -> Focused (unless it is under the mouse with the left button
// held); loses focus -> Normal; enabled state changes -> Normal or
// Disabled. The state is applied to the image at the start of each drawn
// frame.
#pragma once
#include <cstdint>

#include "gui/Gui_Control.h"
#include "gui/Gui_GuiImage.h"
#include "renderer/Renderer_ITexture.h"

namespace GUI {

enum ButtonState : int32_t { kButtonNormal = 0, kButtonPressed, kButtonHover, kButtonDisabled, kButtonFocused };

class Button : public Control {
 public:
  Button();
  ~Button() override;

  static Core::Object* CreateInstance();

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "GUI::Button"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void SetPosition(const Math::Point2D& position) override;
  using Control::SetPosition;
  void SetVisible(bool visible) override;
  void SetModulationColor(const Math::Color& color) override;
  void OnClick() override;
  void OnExtraEvent() override;
  void OnMouseClick() override;
  void OnMouseDoubleClick() override;
  void OnMouseEnter() override;
  void OnMouseHover() override;
  void OnMouseLeave() override;
  void OnMouseMove(const MouseEvent* event) override;
  void OnMouseUp(const MouseEvent* event) override;
  void OnMouseDown(const MouseEvent* event) override;
  void OnResize() override;
  void OnSkinChanged() override;
  void PostUpdate(float dt) override;
  void UpdatePosition() override;
  void OnEnabledChanged() override;
  void OnOpacityChanged() override;
  void SetFocus() override;
  void KillFocus() override;

  void SetNormalRegion(int32_t region) { regions_[kButtonNormal] = region; }
  void SetPressedRegion(int32_t region) { regions_[kButtonPressed] = region; }
  void SetHoverRegion(int32_t region) { regions_[kButtonHover] = region; }
  void SetDisabledRegion(int32_t region) { regions_[kButtonDisabled] = region; }
  void SetFocusedRegion(int32_t region) { regions_[kButtonFocused] = region; }
  int32_t GetRegion(ButtonState state) const { return regions_[state]; }
  ButtonState GetState() const { return state_; }

  // The current state's region on the image (a state outside 0..4 selects
  // nothing).
  void ApplyVisualState();
  // ApplyVisualState, then the image's layout.
  void RefreshSkin();

  Core::SmartPointer<GuiImage> GetSkinImage() const { return skinImage_; }
  Core::SmartPointer<Engine::TextRenderContext> GetArrowContext() const { return arrowContext_; }

 private:
  // The gate of the events: the button and every ancestor enabled.
  bool Gate() const { return IsEnabled(); }
  void LoadArrows();

  // Normal, pressed, hover, disabled, focused.
  int32_t regions_[5] = {0, 1, 2, 4, 3};
  ButtonState state_ = kButtonNormal;
  Core::SmartPointer<GuiImage> skinImage_;
  Core::SmartPointer<Engine::TextRenderContext> arrowContext_;
  Core::SmartPointer<Renderer::ITexture> arrowTexture_;
  Core::SmartPointer<Renderer::ITexture> disabledArrowTexture_;
};

}  // namespace GUI
