// GUI::RadioButton: a checkable control drawn by one skin image whose
// region shows both its checked flag and its look. The radio buttons that
// share a parent form one group: checking one unchecks the others, and a
// parent whose radio buttons are all unchecked checks its first enabled
// one at its first step. It draws no text.
//
// Regions (unchecked / checked): focused 0/5, normal 1/6, disabled 2/7,
// hover 3/8, pressed 4/9. While it or an ancestor is disabled, clicks and
// mouse events reach no handler and change neither the flag nor the region.
#pragma once
#include <cstdint>

#include "gui/Gui_Control.h"
#include "gui/Gui_GuiImage.h"

namespace GUI {

class RadioButton : public Control {
 public:
  RadioButton();
  ~RadioButton() override;

  static Core::Object* CreateInstance();

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "GUI::RadioButton"; }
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
  // Fires CheckedChanged with this control.
  virtual void OnCheckedChanged();

  // Checking notifies once, then unchecks the checked siblings (without
  // notifying them); unchecking never notifies.
  void SetChecked(bool checked);
  bool GetChecked() const { return checked_; }

  Core::SmartPointer<GuiImage> GetSkinImage() const { return skinImage_; }

  EventHandlerList CheckedChanged;

 private:
  bool Gate() const { return IsEnabled(); }
  // Region `unchecked`, or the checked one five further on.
  void ShowRegion(int32_t unchecked);

  Core::SmartPointer<GuiImage> skinImage_;
  bool checked_ = false;
};

}  // namespace GUI
