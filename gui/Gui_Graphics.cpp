/*
 * Implements the GUI's drawing object. Construction builds two shared image effects (nearest, and
 * linear with filter mode 1), the GUI effect and a white skin texture, and sets the clip to the
 * screen. DrawImage and DrawText read the current settings to fill a caller's render context with
 * clipped quads. SubmitImage and SubmitText hand visible contexts to the render queue's overlay
 * list. Save and Load persist the settings: Load reads everything into locals and commits them
 * only if the file has not failed. One pointer, set by SetInstance, holds the published instance.
 */
#include "gui/Gui_Graphics.h"

#include <cmath>
#include <limits>

#include "core/Core_File.h"
#include "engine/Internal_RenderQueue.h"
#include "gui/Gui_Paths.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_Texture.h"

namespace GUI {

namespace {

// Set only through SetInstance; the destructor clears it only when it points at the object being
// destroyed.
Graphics* g_instance = nullptr;

// Without a renderer this gives default-constructed settings, so the clip built from them takes
// that default width and height.
Renderer::RendererSettings CurrentSettings() {
  Core::SmartPointer<Renderer::IRenderer> renderer = Renderer::GetRenderer();
  return renderer ? renderer->GetSettings() : Renderer::RendererSettings();
}

// Which corner of the clipped quad each texture corner takes, by
// (flip horizontal, flip vertical).
constexpr int kFlipOrder[2][2][4] = {{{0, 1, 2, 3}, {3, 2, 1, 0}}, {{1, 0, 3, 2}, {2, 3, 0, 1}}};

// Copies x into u and y into v.
Engine::TexCoord ToTexCoord(const Math::Vector2D& v) { return Engine::TexCoord{v.x, v.y}; }

}  // namespace

// ---- ImageRenderContext ----

ImageRenderContext::~ImageRenderContext() {
  texture.Reset();
  effect.Reset();
}

// Filter mode goes back to 0 (nearest) before the base context resets itself.
void ImageRenderContext::Reset() {
  filterMode = 0;
  TextRenderContext::Reset();
}

// The effect is shared with every other quad that DrawImage gave it. Writing this context's filter
// into it therefore changes the filter for any later user, until another ImageRenderContext writes
// its own.
void ImageRenderContext::PreDraw() {
  if (auto* image = dynamic_cast<ImageEffect*>(effect.Get())) {
    image->filterMode = filterMode;
    image->ApplyFilterMode();
  }
}

// ---- Graphics ----

Graphics::Graphics() {
  // The nearest effect keeps its default filter mode; only the linear one is switched to mode 1.
  nearestEffect_ = new ("Gui_Graphics", __LINE__) ImageEffect();
  linearEffect_ = new ("Gui_Graphics", __LINE__) ImageEffect();
  linearEffect_->filterMode = 1;
  linearEffect_->ApplyFilterMode();
  guiEffect_ = Renderer::CreateGuiEffect();
  whiteTexture_ = Renderer::LoadTexture(GetSkinFilePath("White.png").ToStdString(), true);
  const Renderer::RendererSettings settings = CurrentSettings();
  clip_ = NRectangle(0.0f, 0.0f, static_cast<float>(settings.width), static_cast<float>(settings.height));
}

Graphics::~Graphics() {
  // Destroying a Graphics that was never published leaves the published pointer alone.
  if (g_instance == this) g_instance = nullptr;
  whiteTexture_.Reset();
  font_.Reset();
  guiEffect_.Reset();
  linearEffect_.Reset();
  nearestEffect_.Reset();
}

Graphics* Graphics::GetInstance() { return g_instance; }
void Graphics::SetInstance(Graphics* graphics) { g_instance = graphics; }

// The font is not reset, so a font set earlier stays in use across Reset.
void Graphics::Reset() {
  const Renderer::RendererSettings settings = CurrentSettings();
  clip_ = NRectangle(0.0f, 0.0f, static_cast<float>(settings.width), static_cast<float>(settings.height));
  flipHorizontal_ = 0;
  flipVertical_ = 0;
  depth_ = 0.0f;
  opacity_ = 1.0f;
  color_ = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
  stippleEnabled_ = 0;
  stippleFactor_ = 1;
  stipplePattern_ = 0xAAAA;
  linearFiltering_ = 0;
}

void Graphics::DrawImage(Engine::TextRenderContext& context, const TRectangle& t, Renderer::ITexture* texture) {
  TRectangle c;
  // When the clip leaves nothing, only the visible flag changes, and the context's old corners and
  // coordinates stay.
  if (!ClipTexturedRectangle(c, t, clip_)) {
    context.visible = 0;
    return;
  }
  context.visible = 1;
  context.effect = linearFiltering_ ? linearEffect_.Get() : nearestEffect_.Get();
  context.texture = texture;
  context.color = Math::Color(color_.R, color_.G, color_.B, opacity_);
  // Corners run bottom-left, bottom-right, top-right, top-left, with y growing upward: the top is
  // the bottom plus the height.
  context.corners[0] = Math::Vector3D(c.left, c.bottom, 0.0f);
  context.corners[1] = Math::Vector3D(c.GetRight(), c.bottom, 0.0f);
  context.corners[2] = Math::Vector3D(c.GetRight(), c.GetTop(), 0.0f);
  context.corners[3] = Math::Vector3D(c.left, c.GetTop(), 0.0f);
  context.zOrder = depth_;
  // With only the horizontal flip, the order is {1, 0, 3, 2}: bottom-left takes the clipped
  // bottom-right texture corner and so on, which mirrors u.
  const int* order = kFlipOrder[flipHorizontal_ ? 1 : 0][flipVertical_ ? 1 : 0];
  for (int k = 0; k < 4; ++k) context.texCoords[k] = ToTexCoord(c.texCoords[order[k]]);
}

// The pen rule is the layout's own: a glyph that does not sit at x = 0
// exactly (the absolute pen position, not the position within the line)
// rounds its left offset up and is moved right by its spacing first; the
// pen then advances by the advance less the spacing unless it lands on 0.
void Graphics::DrawText(Engine::StringRenderContext& context, float x, float y, std::string_view text,
                        Engine::BitmapFont* font) {
  // Cleared first, so glyphs from the previous layout never linger, even when the text now turns
  // out invisible.
  context.Clear();
  if (!font) {
    context.SetVisible(false);
    return;
  }
  float w = 0.0f, h = 0.0f;
  // The measured extent only decides visibility; each glyph quad is clipped on its own below.
  font->MeasureText(text, w, h);
  NRectangle overlap;
  if (!IntersectRectangles(overlap, NRectangle(x, y, w, h), clip_)) {
    context.SetVisible(false);
    return;
  }
  context.SetVisible(true);
  // Truncation counts characters, whitespace included. For example, 16383 quads use 65532
  // vertices, so the highest index, 65531, still fits in 16 bits.
  if (text.size() > kMaxGlyphs) text = text.substr(0, kMaxGlyphs);
  context.Reserve(text.size());

  const float cell = static_cast<float>(font->GetCellSize());
  const float lineHeight = font->GetLineHeight();
  const float spaceAdvance = static_cast<float>(font->GetGlyph(' ').advance);
  const Math::Color color(color_.R, color_.G, color_.B, opacity_);
  float penX = x, penY = y;
  uint16_t quads = 0;
  for (const char ch : text) {
    const int32_t c = static_cast<unsigned char>(ch);
    switch (c) {
      // Whitespace moves the pen but makes no quad; a tab is four space advances.
      case '\t': penX += 4.0f * spaceAdvance; continue;
      case ' ': penX += spaceAdvance; continue;
      case '\n':
        // Lines go downward, so y falls by the line height and the pen returns to the starting x.
        penY -= lineHeight;
        penX = x;
        continue;
      case '\r': continue;
      default: break;
    }
    const Engine::Glyph glyph = font->GetGlyph(c);
    const Engine::GlyphTexCoords cellCorners = font->GetGlyphTexCoords(c);
    const float spacing = static_cast<float>(glyph.spacing);
    float b = glyph.leftOffset;
    // Example: at x = 10 with leftOffset 1.4, spacing 1 and advance 8, b becomes 2, the pen moves
    // to 11, the quad's left is 9 and the pen ends at 18. At x = 0, b stays 1.4, s is 0 and the
    // pen ends at 7.
    if (penX != 0.0f) {
      b = std::ceil(b);
      penX += spacing;
    }
    const float s = penX;
    penX = s + static_cast<float>(glyph.advance);
    if (penX != 0.0f) penX -= spacing;

    // Each glyph quad is a whole font cell, placed at the rounded left offset from the pen.
    TRectangle quad(s - b, penY, cell, cell);
    for (int k = 0; k < 4; ++k)
      quad.texCoords[k] = Math::Vector2D(cellCorners.corners[k].u, cellCorners.corners[k].v);
    TRectangle clipped;
    // A clipped-away glyph adds nothing, and the quad count stays put, so the indices of the next
    // glyphs stay contiguous.
    if (!ClipTexturedRectangle(clipped, quad, clip_)) continue;

    context.SetEffect(nearestEffect_.Get());
    context.SetTexture(font->GetTexture().Get());
    context.SetColor(color);
    context.SetDepth(depth_);
    context.AddVertex(Math::Vector3D(clipped.left, clipped.bottom, 0.0f));
    context.AddVertex(Math::Vector3D(clipped.GetRight(), clipped.bottom, 0.0f));
    context.AddVertex(Math::Vector3D(clipped.GetRight(), clipped.GetTop(), 0.0f));
    context.AddVertex(Math::Vector3D(clipped.left, clipped.GetTop(), 0.0f));
    for (int k = 0; k < 4; ++k) context.AddTexCoord(ToTexCoord(clipped.texCoords[k]));
    // Each quad's four vertices are indexed as two triangles, (0, 1, 2) and (0, 2, 3), offset by
    // four per quad already added.
    const uint16_t first = static_cast<uint16_t>(4 * quads);
    for (uint16_t index : {0, 1, 2, 0, 2, 3}) context.AddIndex(static_cast<uint16_t>(first + index));
    ++quads;
  }
}

void Graphics::SubmitImage(Engine::ScreenObject& context) {
  if (!context.IsVisible()) return;
  // Nothing is queued when there is no render queue.
  if (Engine::RenderQueue* queue = Engine::RenderQueue::Instance()) queue->AddOverlayObject(&context);
}

void Graphics::SubmitText(Engine::StringRenderContext& context) { SubmitImage(context); }

// Load reads the fields in this exact order. The font goes in as a file name with its directory
// stripped, or as the empty string when there is none.
void Graphics::Save(Core::File& file) const {
  Math::WriteColor(file, color_);
  WriteNRectangle(file, clip_);
  file.WriteFloat(depth_);
  file.WriteFloat(opacity_);
  file.WriteInt32(stippleFactor_);
  file.WriteUInt16(stipplePattern_);
  file.WriteUInt8(stippleEnabled_);
  file.WriteUInt8(flipHorizontal_);
  file.WriteUInt8(flipVertical_);
  file.WriteUInt8(linearFiltering_);
  file.WriteString(font_ ? Core::String::StripDirectory(font_->GetName()) : Core::String());
}

void Graphics::Load(Core::File& file) {
  // The colour starts from the current one, so a failed ReadColor cannot leave it uninitialised
  // before the failure check.
  Math::Color color = color_;
  NRectangle clip;
  float depth = 0.0f, opacity = 1.0f;
  int32_t stippleFactor = 1;
  uint16_t stipplePattern = 0xAAAA;
  bool stippleEnabled = false, flipHorizontal = false, flipVertical = false, linearFiltering = false;
  Core::String fontName;
  Math::ReadColor(file, color);
  ReadNRectangle(file, clip);
  file.ReadFloat(depth);
  file.ReadFloat(opacity);
  file.ReadInt32(stippleFactor);
  file.ReadUInt16(stipplePattern);
  file.ReadBool(stippleEnabled);
  file.ReadBool(flipHorizontal);
  file.ReadBool(flipVertical);
  file.ReadBool(linearFiltering);
  file.ReadString(fontName);
  // On any read failure no setting changes, and the font is not reloaded.
  if (file.IsFailed()) return;
  color_ = color;
  clip_ = clip;
  depth_ = depth;
  opacity_ = opacity;
  stippleFactor_ = stippleFactor;
  stipplePattern_ = stipplePattern;
  stippleEnabled_ = stippleEnabled ? 1 : 0;
  flipHorizontal_ = flipHorizontal ? 1 : 0;
  flipVertical_ = flipVertical ? 1 : 0;
  linearFiltering_ = linearFiltering ? 1 : 0;
  // The empty name (no font was saved) gives the default font.
  font_ = Engine::GetFont(GetFontPath(fontName));
}

// Each call queries the renderer anew, so a resize shows up at once.
int32_t GetScreenWidth() { return CurrentSettings().width; }
int32_t GetScreenHeight() { return CurrentSettings().height; }

}  // namespace GUI
