/*
 * A Form is a Control framed by four skin images (caption, bottom, left, right), with a
 * close-button child, an optional background picture, caption text, dragging by the caption,
 * modality through the HUD and a timed colour flash. The constructor builds these parts unless the
 * HUD is loading, in which case Load supplies them. The border setters feed RebuildLayout, which
 * places the images, resizes them, sizes and places the button, then moves the children.
 * PostUpdate draws each frame: frame images, then the picture, then the caption text. The close
 * button's Click calls back into this form, and that handler is removed when the form is destroyed
 * or the button is replaced.
 */
#include "gui/Gui_Form.h"

#include <algorithm>

#include "core/Core_File.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Paths.h"
#include "input/Internal_Mouse.h"
#include "renderer/Renderer_Texture.h"

namespace GUI {

namespace {

// True only while a HUD instance exists and reports loading.
bool HudLoading() {
  HUD* hud = HUD::GetInstance();
  return hud && hud->IsLoading();
}

const Math::Color kFormColor(2.0f / 255.0f, 106.0f / 255.0f, 254.0f / 255.0f, 1.0f);
const Math::Color kInactiveColor(129.0f / 255.0f, 169.0f / 255.0f, 232.0f / 255.0f, 1.0f);
// A flash alternates the two colours every kFlashToggle seconds for
// kFlashDuration seconds.
constexpr float kFlashToggle = 0.1f;
// A flash toggles about every 0.1 s and ends after 0.8 s, so it shows about eight phases.
constexpr float kFlashDuration = 0.8f;

}  // namespace

Form::Form() : Control(Math::Point2D(0.0f, 0.0f), Size(64.0f, 64.0f)) {
  // While the HUD loads, the form stays bare; Load fills in its images, button and fields.
  if (HudLoading()) return;
  captionHeight_ = 32.0f;
  bottomBorder_ = 8.0f;
  leftBorder_ = 8.0f;
  rightBorder_ = 8.0f;
  modal_ = false;
  // The 64 × 64 base size is replaced before the images are sized from it.
  SetSizeDirect(256.0f, 256.0f);
  const float W = GetWidth(), H = GetHeight();
  const Core::String skin = GetSkinPath("DefaultFormSkin");
  // Each image takes its own region of the same skin. The side images get the height left between
  // caption and bottom border: 256 − 32 − 8 = 216.
  captionImage_ = new ("Gui_Form", __LINE__) GuiImage(skin, Math::Vector2D(W, captionHeight_));
  captionImage_->SetRegion(0);
  bottomImage_ = new ("Gui_Form", __LINE__) GuiImage(skin, Math::Vector2D(W, bottomBorder_));
  bottomImage_->SetRegion(3);
  leftImage_ = new ("Gui_Form", __LINE__) GuiImage(skin, Math::Vector2D(leftBorder_, H - captionHeight_ - bottomBorder_));
  leftImage_->SetRegion(1);
  rightImage_ = new ("Gui_Form", __LINE__) GuiImage(skin, Math::Vector2D(rightBorder_, H - captionHeight_ - bottomBorder_));
  rightImage_->SetRegion(2);

  dragging_ = false;
  closeButton_ = new ("Gui_Form", __LINE__) Button();
  // Sizing comes before placing, because placing reads the button's width and height.
  SizeCloseButton();
  PlaceCloseButton();
  closeButton_->SetSkin("DefaultFormSkin");
  closeButton_->SetNormalRegion(4);
  closeButton_->SetPressedRegion(5);
  closeButton_->SetHoverRegion(6);
  closeButton_->SetDisabledRegion(4);
  closeButton_->SetFocusedRegion(4);
  closeButton_->RefreshSkin();
  closeButton_->SetTabStop(false);
  closeButton_->SetClipMode(kClipParent);
  closeButton_->SetName("CloseCloseClose");
  closeButton_->SetClickOnReturn(false);
  // A click closes the form. The destructor and Load remove this handler again.
  AddMemberHandler(closeButton_->Click, this, &Form::CloseButtonClicked);
  AddControl(closeButton_.Get());

  picturePath_ = GetSkinFilePath("Gray.png");
  LoadPicture();

  // Calls Form's own SetPosition, which also places the frame images.
  Form::SetPosition(Math::Point2D(0.0f, 0.0f));
  SetFont("DefaultFont");
  flashToggleTimer_ = 0.0f;
  flashDurationTimer_ = 0.0f;
  closeButtonVisible_ = true;
  showOnlyControls_ = false;
  flashing_ = false;
  flashPhase_ = true;
  // The colour used while the form is active; inactiveColor_ is used otherwise.
  Control::SetModulationColor(kFormColor);
  inactiveColor_ = kInactiveColor;
}

Form::~Form() {
  // The close button may outlive the form (a script holds it): its click
  // must not reach a destroyed form.
  if (closeButton_) RemoveHandlersOf(closeButton_->Click, this);
  pictureTexture_.Reset();
  pictureContext_.Reset();
  closeButton_.Reset();
  rightImage_.Reset();
  leftImage_.Reset();
  bottomImage_.Reset();
  captionImage_.Reset();
}

Core::Object* Form::CreateInstance() { return new ("Gui_Form", __LINE__) Form(); }

void Form::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Form"); }

void Form::LoadPicture() {
  // An empty resolved file leaves no texture, and PostUpdate then skips the picture.
  const Core::String file = ResolveResourceFile(picturePath_);
  pictureTexture_.Reset();
  if (!file.empty()) pictureTexture_ = Renderer::LoadTexture(file.ToStdString(), true);
  pictureContext_ = new ("Gui_Form", __LINE__) Engine::TextRenderContext();
}

void Form::SetPicture(const Core::String& path) {
  picturePath_ = path;
  LoadPicture();
}

// ---- Layout ----

void Form::PlaceImages() {
  // A bare form has no images to place. The images come as all four or none, as Load requires.
  if (!captionImage_) return;
  const Math::Point2D p = GetAbsolutePosition();
  const float W = GetWidth(), H = GetHeight();
  // Positions are y-up: with the form at (10, 20), H = 256 and caption 32, the caption starts at y
  // = 244.
  captionImage_->SetPosition(Math::Vector2D(p.x, p.y + H - captionHeight_));
  bottomImage_->SetPosition(Math::Vector2D(p.x, p.y));
  leftImage_->SetPosition(Math::Vector2D(p.x, p.y + bottomBorder_));
  rightImage_->SetPosition(Math::Vector2D(p.x + W - rightBorder_, p.y + bottomBorder_));
}

void Form::ResizeSkinImages() {
  if (!captionImage_) return;
  const float W = GetWidth(), H = GetHeight();
  const float side = H - captionHeight_ - bottomBorder_;
  captionImage_->SetWidth(W);
  captionImage_->SetHeight(captionHeight_);
  bottomImage_->SetWidth(W);
  bottomImage_->SetHeight(bottomBorder_);
  leftImage_->SetWidth(leftBorder_);
  leftImage_->SetHeight(side);
  rightImage_->SetWidth(rightBorder_);
  rightImage_->SetHeight(side);
}

void Form::SizeCloseButton() {
  if (!closeButton_) return;
  // The side is the caption height less 2, clamped to 2..20: caption 32 gives 20, caption 10 gives
  // 8, caption 3 gives 2.
  const float s = std::min(std::max(captionHeight_ - 2.0f, 2.0f), 20.0f);
  closeButton_->SetControlSize(Size(s, s));
}

void Form::PlaceCloseButton() {
  if (!closeButton_) return;
  const float w = closeButton_->GetWidth(), h = closeButton_->GetHeight();
  // Relative to the form: a 256-wide form with 8-pixel borders and a 20-pixel button gives x = 256
  // − 8 − 20 − 2 = 226, and y = 226 likewise.
  closeButton_->SetPosition(Math::Point2D(GetWidth() - leftBorder_ - w - 2.0f, GetHeight() - bottomBorder_ - h - 2.0f));
}

void Form::UpdateClientRectangle() {
  const NRectangle& r = GetRectangle();
  // For a 256 × 256 form at (0, 0) with 8-pixel borders and a 32-pixel caption, the client area is
  // (8, 8), 240 × 216.
  SetClientRectangle(NRectangle(r.left + leftBorder_, r.bottom + bottomBorder_, r.width - rightBorder_ - leftBorder_,
                                r.height - captionHeight_ - bottomBorder_));
}

void Form::SetPosition(const Math::Point2D& position) {
  Control::SetPosition(position);
  PlaceImages();
}

void Form::UpdatePosition() {
  PlaceImages();
  // Children recompute their placement after the form itself has moved.
  for (size_t i = 0; i < GetChildren().size(); ++i) ControlPointer(GetChildren()[i])->UpdatePosition();
}

void Form::RebuildLayout() {
  // Setting the same position again places the images against the new border sizes.
  SetPosition(GetPosition());
  ResizeSkinImages();
  SizeCloseButton();
  PlaceCloseButton();
  UpdatePosition();
}

void Form::SetCaptionHeight(float height) {
  captionHeight_ = height;
  RebuildLayout();
}
void Form::SetBottomBorderHeight(float height) {
  bottomBorder_ = height;
  RebuildLayout();
}
void Form::SetLeftBorderWidth(float width) {
  leftBorder_ = width;
  RebuildLayout();
}
void Form::SetRightBorderWidth(float width) {
  rightBorder_ = width;
  RebuildLayout();
}

// Images and button are resized before the images are placed, and only then does the base handler
// run.
void Form::OnResize() {
  ResizeSkinImages();
  SizeCloseButton();
  PlaceCloseButton();
  SetPosition(GetPosition());
  Control::OnResize();
}

void Form::OnSkinChanged() {
  if (captionImage_) {
    const Core::String skin = GetSkinPath(GetSkin());
    // Each frame image is replaced by a copy that uses the new skin file.
    captionImage_ = captionImage_->CloneWithSkin(skin);
    bottomImage_ = bottomImage_->CloneWithSkin(skin);
    leftImage_ = leftImage_->CloneWithSkin(skin);
    rightImage_ = rightImage_->CloneWithSkin(skin);
  }
  if (closeButton_) closeButton_->SetSkin(GetSkin());
  // Places the replacement images.
  SetPosition(GetPosition());
}

void Form::OnOpacityChanged() {
  const float opacity = GetEffectiveOpacity();
  // The frame images and the close button follow the form's effective opacity.
  for (GuiImage* image : {captionImage_.Get(), bottomImage_.Get(), leftImage_.Get(), rightImage_.Get()})
    if (image) image->SetOpacity(opacity);
  if (closeButton_) closeButton_->SetOpacity(opacity);
}

// ---- Visibility ----

void Form::ApplyCloseButtonVisibility() {
  // The button shows only while the form is visible and not showing controls only, and then only
  // if closeButtonVisible_ is set.
  if (closeButton_) closeButton_->SetVisible(IsVisible() && !showOnlyControls_ ? closeButtonVisible_ : false);
}

void Form::SetVisible(bool visible) {
  Control::SetVisible(visible);
  ApplyCloseButtonVisibility();
}

void Form::SetShowOnlyControls(bool on) {
  showOnlyControls_ = on;
  ApplyCloseButtonVisibility();
}

void Form::SetCloseButtonVisible(bool on) {
  closeButtonVisible_ = on;
  ApplyCloseButtonVisibility();
}

void Form::KillFocus() {
  // A disabled form keeps its tab selection and its children's focus.
  if (!IsEnabled()) return;
  ResetTabSelection();
  for (size_t i = 0; i < GetChildren().size(); ++i) ControlPointer(GetChildren()[i])->KillFocus();
}

// ---- Closing, modality, flashing ----

void Form::Close() {
  OnClose();
  // OnClose runs first; the form is then only queued for destruction, not deleted here.
  QueueDestroy();
}

void Form::CloseButtonClicked(Control*) { Close(); }

void Form::SetModal(bool modal) {
  // An unchanged value does not touch the HUD.
  if (modal == modal_) return;
  modal_ = modal;
  HUD* hud = HUD::GetInstance();
  if (!hud) return;
  if (modal) {
    // Only one form is modal: the previous modal form's flag is cleared directly before the HUD
    // takes this one.
    if (auto* current = dynamic_cast<Form*>(hud->GetModalForm())) current->modal_ = false;
    hud->SetModalForm(this);
  } else if (hud->GetModalForm() == this) {
    hud->SetModalForm(nullptr);
  }
}

void Form::StartFlashing() {
  // Only the active form starts a flash. A running flash is not restarted, and its timers keep
  // going.
  if (IsActiveForm() && !flashing_) flashing_ = true;
}

// ---- Dragging ----

bool Form::IsMouseOverCaption() const {
  const Math::Point2D p = GetAbsolutePosition();
  // The caption strip is clipped to the parent's visible client area, so a part the parent hides
  // cannot start a drag.
  NRectangle strip(p.x, p.y + GetHeight() - captionHeight_, GetWidth(), captionHeight_);
  if (GetParent()) {
    NRectangle overlap;
    IntersectRectangles(overlap, strip, GetParent()->GetClippedClientRectangle());
    strip = overlap;
  }
  const Math::Point2D mouse = GetMousePosition();
  return strip.IsInside(mouse.x, mouse.y);
}

void Form::OnMouseDown(const MouseEvent* event) {
  if (IsMouseOverCaption() && !showOnlyControls_) {
    dragging_ = true;
    // Keeps the grab point under the mouse: mouse (120, 240) with the form at (100, 0) gives
    // offset (20, 240).
    dragOffset_ = GetMousePosition() - GetPosition();
  } else {
    dragging_ = false;
    dragOffset_ = Math::Point2D(0.0f, 0.0f);
  }
  Control::OnMouseDown(event);
}

void Form::OnMouseUp(const MouseEvent* event) {
  if (dragging_) {
    dragging_ = false;
    dragOffset_ = Math::Point2D(0.0f, 0.0f);
  }
  Control::OnMouseUp(event);
}

void Form::PreUpdate(float) {
  if (!dragging_) return;
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  // The form moves only on frames when the mouse moved, to the mouse position minus the grab
  // offset.
  if (mouse && mouse->IsMoved()) SetPosition(GetMousePosition() - dragOffset_);
}

// ---- Drawing ----

void Form::PostUpdate(float dt) {
  if (showOnlyControls_ || !IsVisible() || !captionImage_) return;
  // Frame images and picture share the update stamp as their depth; the caption text is drawn 0.1
  // above it.
  const float depth = GetUpdateStamp();
  Math::Color color = IsActiveForm() ? GetModulationColor() : inactiveColor_;
  // Each time the toggle timer passes 0.1 s the phase flips, and phase true shows the inactive
  // colour. Once 0.8 s has passed, the flash ends on the active colour with the phase back at
  // true.
  if (IsActiveForm() && flashing_) {
    flashToggleTimer_ += dt;
    if (flashToggleTimer_ > kFlashToggle) {
      flashToggleTimer_ = 0.0f;
      flashPhase_ = !flashPhase_;
    }
    color = flashPhase_ ? inactiveColor_ : GetModulationColor();
    flashDurationTimer_ += dt;
    if (flashDurationTimer_ > kFlashDuration) {
      flashToggleTimer_ = 0.0f;
      flashDurationTimer_ = 0.0f;
      color = GetModulationColor();
      flashing_ = false;
      flashPhase_ = true;
    }
  }
  drawnColor_ = color;
  GuiImage* images[4] = {captionImage_.Get(), bottomImage_.Get(), leftImage_.Get(), rightImage_.Get()};
  for (GuiImage* image : images) {
    image->SetDepth(depth);
    image->SetModulationColor(color);
  }
  // A top-level form is clipped to the screen.
  const NRectangle clip =
      GetParent() ? GetParent()->GetClientRectangle()
                  : NRectangle(0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
  for (GuiImage* image : images) image->Draw(clip);

  Graphics* graphics = Graphics::GetInstance();
  if (!graphics) return;
  graphics->Reset();
  // The picture uses the caption image's opacity.
  graphics->SetOpacity(captionImage_->GetOpacity());
  graphics->SetDepth(depth);
  if (pictureTexture_ && pictureContext_) {
    // Linear filtering is on only for the picture and is switched off after it is submitted.
    graphics->SetLinearFiltering(true);
    graphics->DrawImage(*pictureContext_, TRectangle(GetClippedClientRectangle()), pictureTexture_.Get());
    Graphics::SubmitImage(*pictureContext_);
    graphics->SetLinearFiltering(false);
  }

  Engine::BitmapFont* font = GetFontObject().Get();
  if (!font) return;
  const TRectangle& centre = captionImage_->GetPart(GuiImage::kCentre);
  graphics->SetClipRectangle(centre);
  graphics->SetFont(font);
  graphics->SetDepth(depth + 0.1f);
  graphics->SetColor(GetTextModulationColor());
  float y = centre.bottom;
  // Centres the text vertically: a centre 24 high with a 16-high line gives y = bottom + 4. A font
  // as tall as the centre, or taller, starts at the bottom.
  if (font->GetLineHeight() < centre.height) y = centre.bottom + (centre.height - font->GetLineHeight()) * 0.5f;
  graphics->DrawText(*GetTextContext(), centre.left, y, GetText(), font);
  Graphics::SubmitText(*GetTextContext());
}

// ---- Saved record ----

void Form::Save(Core::File& file) {
  Control::Save(file);
  file.WriteObject(captionImage_.Get());
  file.WriteObject(bottomImage_.Get());
  file.WriteObject(leftImage_.Get());
  file.WriteObject(rightImage_.Get());
  file.WriteObject(closeButton_.Get());
  file.WriteString(picturePath_);
  // The order of flags and values here must match the order Load reads them in.
  for (bool flag : {closeButtonVisible_, showOnlyControls_, flashing_, flashPhase_, modal_}) file.WriteBool(flag);
  for (float value : {flashToggleTimer_, flashDurationTimer_, captionHeight_, bottomBorder_, leftBorder_, rightBorder_})
    file.WriteFloat(value);
  Math::WriteColor(file, inactiveColor_);
  file.WriteBool(dragging_);
  Math::WriteVector2D(file, dragOffset_);
}

void Form::Load(Core::File& file) {
  Control::Load(file);
  Core::SmartPointer<GuiImage> caption, bottom, left, right;
  Core::SmartPointer<Button> close;
  Core::ReadObjectRef(file, caption);
  Core::ReadObjectRef(file, bottom);
  Core::ReadObjectRef(file, left);
  Core::ReadObjectRef(file, right);
  Core::ReadObjectRef(file, close);
  Core::String picture;
  file.ReadString(picture);
  // Everything is read into locals, so nothing changes unless the whole record is read.
  bool flags[5] = {};
  for (bool& flag : flags) file.ReadBool(flag);
  float values[6] = {};
  for (float& value : values) file.ReadFloat(value);
  Math::Color inactive = inactiveColor_;
  Math::ReadColor(file, inactive);
  bool dragging = false;
  Math::Point2D offset;
  file.ReadBool(dragging);
  Math::ReadVector2D(file, offset);
  if (file.IsFailed()) return;
  // The frame is four images or none (a form saved while bare).
  const int images = (caption ? 1 : 0) + (bottom ? 1 : 0) + (left ? 1 : 0) + (right ? 1 : 0);
  // A partial frame marks the file as failed and leaves the form unchanged.
  if (images != 0 && images != 4) {
    file.SetFailed();
    return;
  }
  captionImage_ = caption;
  bottomImage_ = bottom;
  leftImage_ = left;
  rightImage_ = right;
  // Detaches the old button, so its clicks no longer close this form.
  if (closeButton_ && closeButton_ != close) RemoveHandlersOf(closeButton_->Click, this);
  closeButton_ = close;
  picturePath_ = picture;
  closeButtonVisible_ = flags[0];
  showOnlyControls_ = flags[1];
  flashing_ = flags[2];
  flashPhase_ = flags[3];
  modal_ = flags[4];
  flashToggleTimer_ = values[0];
  flashDurationTimer_ = values[1];
  captionHeight_ = values[2];
  bottomBorder_ = values[3];
  leftBorder_ = values[4];
  rightBorder_ = values[5];
  inactiveColor_ = inactive;
  dragging_ = dragging;
  dragOffset_ = offset;
  // Reloads the picture from the restored path.
  LoadPicture();
  // AddMemberHandler skips duplicates, so a button kept from before does not get a second handler.
  if (closeButton_) AddMemberHandler(closeButton_->Click, this, &Form::CloseButtonClicked);
}

}  // namespace GUI
