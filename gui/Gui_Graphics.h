// GUI::Graphics: all GUI drawing goes through one object, which turns
// rectangles, textures and strings into screen-space quads for the render
// queue's overlay pass.
//
// Design note: retained drawing.
// - Graphics never draws by itself. A caller owns one render context per
//   drawn thing and keeps it from frame to frame; it lets Graphics fill the
//   context (DrawImage, DrawText) only when what it shows changes, and
//   queues it every frame (SubmitImage, SubmitText). The overlay pass draws
//   the queued contexts by increasing depth and forgets them.
// - The settings (colour, opacity, depth, flips, filtering, clip rectangle,
//   font) persist between calls; a caller resets before each thing it
//   draws and then sets what differs.
// - Every quad takes its alpha from the opacity, never from the colour's
//   alpha (which is stored, saved and loaded all the same).
// - Two image effects, nearest and linear, are shared by every GUI quad.
//   Skin parts use ImageRenderContexts, which copy their own filter into
//   their effect right before they are drawn; the cursor, pictures and
//   arrows use plain quads and draw with the filter their effect holds.
//
// One Graphics per HUD; the HUD publishes it as the instance.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/Core_Object.h"
#include "engine/Engine_BitmapFont.h"
#include "engine/Engine_ScreenObject.h"
#include "engine/Engine_StringRenderContext.h"
#include "gui/Gui_ImageEffect.h"
#include "gui/Gui_Rectangle.h"
#include "math/Math_Color.h"
#include "renderer/Renderer_ITexture.h"

namespace Core {
class File;
}

namespace GUI {

// A skin part's quad: a text render context that sets its effect's filter
// to its own just before it is drawn.
class ImageRenderContext : public Engine::TextRenderContext {
 public:
  ImageRenderContext() = default;
  ~ImageRenderContext() override;

  const char* GetClassName() const override { return "GUI::ImageRenderContext"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void Reset() override;
  void PreDraw() override;

  int32_t filterMode = 0;
};

class Graphics {
 public:
  // Longest text DrawText lays out: the 16-bit indices reach 4 × this
  // many vertices.
  static constexpr size_t kMaxGlyphs = 16383;

  Graphics();
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // The published instance (the HUD's), or null.
  static Graphics* GetInstance();
  static void SetInstance(Graphics* graphics);

  // Clip rectangle the whole screen (the renderer's current size), no
  // flips, depth 0, opacity 1, white, no stipple, nearest filtering.
  void Reset();

  void SetColor(const Math::Color& color) { color_ = color; }
  void SetOpacity(float opacity) { opacity_ = opacity; }
  void SetDepth(float depth) { depth_ = depth; }
  void SetLinearFiltering(bool on) { linearFiltering_ = on ? 1 : 0; }
  void SetClipRectangle(const NRectangle& clip) { clip_ = NRectangle(clip.left, clip.bottom, clip.width, clip.height); }
  void SetFont(Engine::BitmapFont* font) { font_ = font; }
  // No setters of their own: reset, saved and loaded.
  void SetFlips(bool horizontal, bool vertical) {
    flipHorizontal_ = horizontal ? 1 : 0;
    flipVertical_ = vertical ? 1 : 0;
  }

  const Math::Color& GetColor() const { return color_; }
  float GetOpacity() const { return opacity_; }
  float GetDepth() const { return depth_; }
  bool GetLinearFiltering() const { return linearFiltering_ != 0; }
  const NRectangle& GetClipRectangle() const { return clip_; }
  Core::SmartPointer<Engine::BitmapFont> GetFont() const { return font_; }
  bool GetFlipHorizontal() const { return flipHorizontal_ != 0; }
  bool GetFlipVertical() const { return flipVertical_ != 0; }
  int32_t GetStippleFactor() const { return stippleFactor_; }
  uint16_t GetStipplePattern() const { return stipplePattern_; }
  bool GetStippleEnabled() const { return stippleEnabled_ != 0; }

  Core::SmartPointer<ImageEffect> GetNearestEffect() const { return nearestEffect_; }
  Core::SmartPointer<ImageEffect> GetLinearEffect() const { return linearEffect_; }
  Core::SmartPointer<Renderer::Effect> GetGuiEffect() const { return guiEffect_; }
  Core::SmartPointer<Renderer::ITexture> GetWhiteTexture() const { return whiteTexture_; }

  // Fills `context` with the quad `t` clipped to the clip rectangle; an
  // empty clip leaves it invisible and otherwise untouched.
  void DrawImage(Engine::TextRenderContext& context, const TRectangle& t, Renderer::ITexture* texture);
  // Lays `text` out from (x, y) into `context`; text whose measured extent
  // misses the clip rectangle leaves it invisible.
  void DrawText(Engine::StringRenderContext& context, float x, float y, std::string_view text,
                Engine::BitmapFont* font);
  // Queue the context on the current render queue's overlay list when it
  // is visible.
  static void SubmitImage(Engine::ScreenObject& context);
  static void SubmitText(Engine::StringRenderContext& context);

  // The HUD's saved-game record of the settings.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

 private:
  Math::Color color_{1.0f, 1.0f, 1.0f, 1.0f};
  Core::SmartPointer<ImageEffect> nearestEffect_;
  Core::SmartPointer<ImageEffect> linearEffect_;
  Core::SmartPointer<Renderer::Effect> guiEffect_;
  Core::SmartPointer<Engine::BitmapFont> font_;
  Core::SmartPointer<Renderer::ITexture> whiteTexture_;
  NRectangle clip_;
  float depth_ = 0.0f;
  float opacity_ = 1.0f;
  int32_t stippleFactor_ = 1;
  uint16_t stipplePattern_ = 0xAAAA;
  uint8_t stippleEnabled_ = 0;
  uint8_t flipHorizontal_ = 0;
  uint8_t flipVertical_ = 0;
  uint8_t linearFiltering_ = 0;
};

// The current renderer's drawing area, (0, 0) without a renderer.
int32_t GetScreenWidth();
int32_t GetScreenHeight();

}  // namespace GUI
