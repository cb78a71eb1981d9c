/*
 * Builds the push button's skin image, arrow textures and arrow text context, then keeps the image
 * in step with the control. Each geometry or look change runs the base Control first and then
 * forwards the change to the skin image. Each event override runs only when Gate allows it, and
 * most of them set state_ before the base handler. PostUpdate applies state_'s region, then draws
 * the skin, the centred text and, for a control that passes its presses on, the arrow. Save and
 * Load write and read the base record, regions, state and image in the same order.
 */
#include "gui/Gui_Button.h"

#include "core/Core_File.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Paths.h"
#include "input/Internal_Mouse.h"
#include "renderer/Renderer_Texture.h"

namespace GUI {

namespace {

bool HudLoading() {
  HUD* hud = HUD::GetInstance();
  return hud && hud->IsLoading();
}

// Text of a disabled button.
const Math::Color kDisabledText(172.0f / 255.0f, 168.0f / 255.0f, 153.0f / 255.0f, 1.0f);

}  // namespace

Button::Button() : Control(Math::Point2D(0.0f, 0.0f), Size(64.0f, 64.0f)) {
  // While the HUD is loading, the constructor returns before any font, skin or image is made, so
  // skinImage_ stays null. Every method below checks skinImage_ first, and Load later supplies the
  // image and calls LoadArrows.
  if (HudLoading()) return;
  SetFont("DefaultFont");
  SetSkinDirect("DefaultButtonSkin");
  skinImage_ = new ("Gui_Button", __LINE__) GuiImage(GetSkinPath("DefaultButtonSkin"), Math::Vector2D(75.0f, 25.0f));
  skinImage_->SetPosition(Math::Vector2D(0.0f, 0.0f));
  state_ = IsFocused() ? kButtonFocused : kButtonNormal;
  LoadArrows();
}

Button::~Button() {
  disabledArrowTexture_.Reset();
  arrowTexture_.Reset();
  arrowContext_.Reset();
  skinImage_.Reset();
}

Core::Object* Button::CreateInstance() { return new ("Gui_Button", __LINE__) Button(); }

void Button::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Button"); }

void Button::LoadArrows() {
  arrowTexture_ = Renderer::LoadTexture(GetOverlayPath("ComboDown.png").ToStdString(), true);
  disabledArrowTexture_ = Renderer::LoadTexture(GetOverlayPath("ComboDownDisabled.png").ToStdString(), true);
  arrowContext_ = new ("Gui_Button", __LINE__) Engine::TextRenderContext();
}

// ---- Geometry and look ----

void Button::SetPosition(const Math::Point2D& position) {
  Control::SetPosition(position);
  if (skinImage_) skinImage_->SetPosition(GetAbsolutePosition());
}

void Button::UpdatePosition() {
  if (skinImage_) skinImage_->SetPosition(GetAbsolutePosition());
  for (size_t i = 0; i < GetChildren().size(); ++i) ControlPointer(GetChildren()[i])->UpdatePosition();
}

void Button::SetVisible(bool visible) {
  Control::SetVisible(visible);
  if (skinImage_) skinImage_->SetVisible(visible);
}

void Button::SetModulationColor(const Math::Color& color) {
  Control::SetModulationColor(color);
  if (skinImage_) skinImage_->SetModulationColor(color);
}

void Button::OnResize() {
  if (skinImage_) {
    skinImage_->SetWidth(GetWidth());
    skinImage_->SetHeight(GetHeight());
  }
  Control::OnResize();
}

void Button::OnSkinChanged() {
  // The old image is not altered: the pointer is switched to a clone made with the new skin's
  // path.
  if (skinImage_) skinImage_ = skinImage_->CloneWithSkin(GetSkinPath(GetSkin()));
}

void Button::OnOpacityChanged() {
  if (skinImage_) skinImage_->SetOpacity(GetEffectiveOpacity());
}

// Enabling or disabling drops any Hover, Pressed or Focused state. PropagateEnabledChanged calls
// this on every descendant button, because IsEnabled depends on the ancestors.
void Button::OnEnabledChanged() { state_ = IsEnabled() ? kButtonNormal : kButtonDisabled; }

void Button::ApplyVisualState() {
  // state_ can come unchecked from Load, so anything outside 0..4 is refused before indexing
  // regions_. With the default regions, Disabled (3) selects region 4 and Focused (4) selects
  // region 3.
  if (state_ < kButtonNormal || state_ > kButtonFocused || !skinImage_) return;
  skinImage_->SetRegion(regions_[state_]);
}

void Button::RefreshSkin() {
  ApplyVisualState();
  if (!skinImage_) return;
  skinImage_->UpdatePartPositions();
  skinImage_->UpdatePartSizes();
}

// ---- Events (gated) ----

void Button::OnClick() {
  // Gate walks the ancestors, so a disabled form silences its buttons without touching their own
  // enabled flags.
  if (Gate()) Control::OnClick();
}
void Button::OnExtraEvent() {
  if (Gate()) Control::OnExtraEvent();
}
void Button::OnMouseClick() {
  if (Gate()) Control::OnMouseClick();
}
void Button::OnMouseDoubleClick() {
  if (Gate()) Control::OnMouseDoubleClick();
}
void Button::OnMouseHover() {
  if (Gate()) Control::OnMouseHover();
}
void Button::OnMouseMove(const MouseEvent* event) {
  if (Gate()) Control::OnMouseMove(event);
}

void Button::OnMouseEnter() {
  if (!Gate()) return;
  state_ = kButtonHover;
  Control::OnMouseEnter();
}

void Button::OnMouseLeave() {
  if (!Gate()) return;
  state_ = IsFocused() ? kButtonFocused : kButtonNormal;
  Control::OnMouseLeave();
}

void Button::OnMouseUp(const MouseEvent* event) {
  if (!Gate()) return;
  state_ = kButtonHover;
  Control::OnMouseUp(event);
}

void Button::OnMouseDown(const MouseEvent* event) {
  if (!Gate()) return;
  state_ = kButtonPressed;
  Control::OnMouseDown(event);
}

void Button::SetFocus() {
  if (!Gate()) return;
  Control::SetFocus();
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  // A focus change that arrives while the left button is held over the button keeps the Pressed or
  // Hover look. Without a mouse object the state becomes Focused.
  const bool heldOver = IsHovered() && mouse && mouse->IsPressed(Input::kMouseLeft);
  if (!heldOver) state_ = kButtonFocused;
}

void Button::KillFocus() {
  if (!Gate()) return;
  Control::KillFocus();
  state_ = kButtonNormal;
}

// ---- Drawing ----

void Button::PostUpdate(float) {
  if (!IsVisible() || !skinImage_) return;
  // The update stamp serves as the skin's depth; the text is drawn at stamp + 0.1 and the arrow at
  // stamp + 0.01, each relative to the skin.
  const float stamp = GetUpdateStamp();
  ApplyVisualState();
  skinImage_->SetDepth(stamp);
  const NRectangle clip = GetClipRectangle();
  skinImage_->Draw(clip);
  const float opacity = GetEffectiveOpacity();
  Graphics* graphics = Graphics::GetInstance();
  if (!graphics) return;

  Engine::BitmapFont* font = GetFontObject().Get();
  if (!GetText().empty() && font) {
    graphics->Reset();
    graphics->SetOpacity(opacity);
    const TRectangle& centre = skinImage_->GetPart(GuiImage::kCentre);
    NRectangle textClip;
    // The text is confined to the part of the skin's centre that lies inside the control's clip.
    IntersectRectangles(textClip, centre, clip);
    graphics->SetClipRectangle(textClip);
    graphics->SetColor(IsEnabled() ? GetTextModulationColor() : kDisabledText);
    graphics->SetDepth(stamp + 0.1f);
    float textWidth = 0.0f, textHeight = 0.0f;
    const Core::String text = GetText();
    font->MeasureText(text, textWidth, textHeight);
    // Text is centred in the centre part only when it fits. For a centre with left 10 and width 60
    // and text 40 wide, x = 10 + 10 + 2 = 22; wider text starts at left + 2. The vertical centring
    // uses the font's line height, measured from the bottom because y points up.
    float x = centre.left, y = centre.bottom;
    if (centre.width - textWidth > 0.0f) x += (centre.width - textWidth) * 0.5f;
    if (centre.height - font->GetLineHeight() > 0.0f) y += (centre.height - font->GetLineHeight()) * 0.5f;
    x += 2.0f;
    graphics->DrawText(*GetTextContext(), x, y, text, font);
    Graphics::SubmitText(*GetTextContext());
  }

  if (GetDelegatePress() && arrowContext_ && arrowTexture_) {
    graphics->Reset();
    graphics->SetOpacity(opacity);
    graphics->SetClipRectangle(clip);
    graphics->SetDepth(stamp + 0.01f);
    graphics->SetLinearFiltering(true);
    graphics->SetColor(GetModulationColor());
    const Math::Point2D p = GetAbsolutePosition();
    const float w = GetWidth(), h = GetHeight();
    // The arrow is a square whose side is the smaller of width, height and texture width. For a
    // 100 × 30 button and a 16-pixel texture, s = 16 and the square starts at p + (42, 7).
    float s = w < h ? w : h;
    const float arrowWidth = static_cast<float>(arrowTexture_->GetWidth());
    if (arrowWidth < s) s = arrowWidth;
    const TRectangle square(p.x + (w - s) * 0.5f, p.y + (h - s) * 0.5f, s, s);
    graphics->DrawImage(*arrowContext_, square, IsEnabled() ? arrowTexture_.Get() : disabledArrowTexture_.Get());
    Graphics::SubmitImage(*arrowContext_);
  }
}

// ---- Saved record ----

void Button::Save(Core::File& file) {
  Control::Save(file);
  // The order here must match Load: base record, five regions, state, then the image object.
  for (int32_t region : regions_) file.WriteInt32(region);
  file.WriteInt32(state_);
  file.WriteObject(skinImage_.Get());
}

void Button::Load(Core::File& file) {
  Control::Load(file);
  int32_t regions[5] = {};
  int32_t state = kButtonNormal;
  for (int32_t& region : regions) file.ReadInt32(region);
  file.ReadInt32(state);
  Core::SmartPointer<GuiImage> image;
  Core::ReadObjectRef(file, image);
  // When any read fails, nothing is assigned, and the button keeps its previous regions, state and
  // image.
  if (file.IsFailed()) return;
  // A state outside 0..4 is kept: it selects no region.
  for (int i = 0; i < 5; ++i) regions_[i] = regions[i];
  state_ = static_cast<ButtonState>(state);
  skinImage_ = image;
  // The arrow textures and their context are not in the record, so they are rebuilt here.
  LoadArrows();
}

}  // namespace GUI
