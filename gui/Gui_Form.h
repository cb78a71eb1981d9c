// GUI::Form: the GUI's top-level window. A skinned frame (caption strip
// across the top, borders left, right and bottom, one skin image each)
// around its client area, its text as the caption, an optional picture
// over the client area, a close button in the caption's top-right corner,
// dragging by the caption, modality, and a second tint while it is not the
// HUD's active form (and, flashing, when a modal form is pressed around).
//
// Layout, with P the form's absolute position, W × H its size, C the
// caption height and B, L, R the bottom, left and right border sizes:
// caption image (P.x, P.y + H - C, W, C); bottom (P.x, P.y, W, B); left
// (P.x, P.y + B, L, H - C - B); right (P.x + W - R, P.y + B, R, H - C - B);
// client rectangle (P.x + L, P.y + B, W - L - R, H - C - B). The close
// button is a square of C - 2 (at least 2, at most 20) whose top-right
// corner sits 2 in from the form's.
//
// Skin regions: 0 caption, 1 left border, 2 right border, 3 bottom border,
// 4 close button (normal, focused, disabled), 5 pressed, 6 hover.
#pragma once
#include <cstdint>

#include "gui/Gui_Button.h"
#include "gui/Gui_Control.h"
#include "gui/Gui_GuiImage.h"
#include "renderer/Renderer_ITexture.h"

namespace GUI {

class Form : public Control {
 public:
  Form();
  ~Form() override;

  static Core::Object* CreateInstance();

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "GUI::Form"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void SetPosition(const Math::Point2D& position) override;
  using Control::SetPosition;
  void SetVisible(bool visible) override;
  void OnMouseUp(const MouseEvent* event) override;
  void OnMouseDown(const MouseEvent* event) override;
  void OnResize() override;
  void OnSkinChanged() override;
  void PreUpdate(float dt) override;
  void PostUpdate(float dt) override;
  Math::Point2D GetClientOffset() const override { return Math::Point2D(leftBorder_, bottomBorder_); }
  void UpdatePosition() override;
  void OnOpacityChanged() override;
  void KillFocus() override;
  void UpdateClientRectangle() override;
  // Hooks: the HUD added the form; Close is closing it.
  virtual void OnAdded() {}
  virtual void OnClose() {}

  // OnClose, then the HUD's destroy queue.
  void Close();
  // The close button's Click handler.
  void CloseButtonClicked(Control* sender);

  void SetModal(bool modal);
  bool GetModal() const { return modal_; }
  // Only while this is the active form and not flashing yet.
  void StartFlashing();
  bool IsFlashing() const { return flashing_; }
  bool GetFlashPhase() const { return flashPhase_; }

  // The path exactly as given (a file inside the resources folder; any
  // other path loads no picture).
  void SetPicture(const Core::String& path);
  const Core::String& GetPicture() const { return picturePath_; }
  void SetShowOnlyControls(bool on);
  bool GetShowOnlyControls() const { return showOnlyControls_; }
  void SetCloseButtonVisible(bool on);
  bool GetCloseButtonVisible() const { return closeButtonVisible_; }
  void SetInactiveModulationColor(const Math::Color& color) { inactiveColor_ = color; }
  const Math::Color& GetInactiveModulationColor() const { return inactiveColor_; }
  void SetCaptionHeight(float height);
  void SetBottomBorderHeight(float height);
  void SetLeftBorderWidth(float width);
  void SetRightBorderWidth(float width);
  float GetCaptionHeight() const { return captionHeight_; }
  float GetBottomBorderHeight() const { return bottomBorder_; }
  float GetLeftBorderWidth() const { return leftBorder_; }
  float GetRightBorderWidth() const { return rightBorder_; }
  bool IsDragging() const { return dragging_; }
  // The colour the frame was last drawn with.
  const Math::Color& GetDrawnColor() const { return drawnColor_; }

  bool IsMouseOverCaption() const;
  void ResizeSkinImages();
  void SizeCloseButton();
  void PlaceCloseButton();

  Core::SmartPointer<GuiImage> GetCaptionImage() const { return captionImage_; }
  Core::SmartPointer<GuiImage> GetBottomImage() const { return bottomImage_; }
  Core::SmartPointer<GuiImage> GetLeftImage() const { return leftImage_; }
  Core::SmartPointer<GuiImage> GetRightImage() const { return rightImage_; }
  Core::SmartPointer<Button> GetCloseButton() const { return closeButton_; }
  Core::SmartPointer<Engine::TextRenderContext> GetPictureContext() const { return pictureContext_; }

 private:
  // The images placed from the absolute position.
  void PlaceImages();
  void ApplyCloseButtonVisibility();
  void RebuildLayout();
  void LoadPicture();

  Core::SmartPointer<GuiImage> captionImage_;
  Core::SmartPointer<GuiImage> bottomImage_;
  Core::SmartPointer<GuiImage> leftImage_;
  Core::SmartPointer<GuiImage> rightImage_;
  Core::SmartPointer<Button> closeButton_;
  Core::String picturePath_;
  Core::SmartPointer<Engine::TextRenderContext> pictureContext_;
  Core::SmartPointer<Renderer::ITexture> pictureTexture_;
  bool closeButtonVisible_ = true;
  bool showOnlyControls_ = false;
  bool flashing_ = false;
  bool flashPhase_ = true;
  bool modal_ = false;
  float flashToggleTimer_ = 0.0f;
  float flashDurationTimer_ = 0.0f;
  float captionHeight_ = 32.0f;
  float bottomBorder_ = 8.0f;
  float leftBorder_ = 8.0f;
  float rightBorder_ = 8.0f;
  Math::Color inactiveColor_{0.0f, 0.0f, 0.0f, 1.0f};
  bool dragging_ = false;
  Math::Point2D dragOffset_;
  Math::Color drawnColor_;
};

}  // namespace GUI
