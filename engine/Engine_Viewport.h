// A viewport: a rectangle of the window in pixels that drawing is confined
// to (viewport and scissor box), its clear colour and an optional
// background image drawn behind the scene.
#pragma once
#include <cstdint>
#include <string>

#include "core/Core_Object.h"
#include "math/Math_Color.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_ITexture.h"
#include "renderer/Renderer_ScissorState.h"

namespace Engine {

class Viewport : public Core::Object {
 public:
  // `reserved` is stored and not otherwise used (callers pass 0).
  Viewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t reserved);
  ~Viewport() override;

  void SetClearColor(const Math::Color& color) { clearColor_ = color; }
  const Math::Color& GetClearColor() const { return clearColor_; }
  // Loads the texture through the cache, without mipmaps, replacing any
  // earlier one.
  void SetBackgroundImage(const std::string& fileName);
  Core::SmartPointer<Renderer::ITexture> GetBackground() const { return background_; }

  int32_t GetX() const { return x_; }
  int32_t GetY() const { return y_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetReserved() const { return reserved_; }

  // Saves the renderer's viewport and scissor state, sets its own
  // rectangle as both.
  void Begin(Renderer::IRenderer* renderer);
  // Colour (clear colour), depth (1.0) and stencil (0) at once.
  void Clear(Renderer::IRenderer* renderer);
  // The colour buffer only.
  void ClearColor(Renderer::IRenderer* renderer);
  // With a background: one quad over the rectangle to the current render
  // queue's background list.
  void AddBackground();
  // Puts the saved viewport and scissor state back.
  void End(Renderer::IRenderer* renderer);

 private:
  int32_t x_;
  int32_t y_;
  int32_t width_;
  int32_t height_;
  int32_t reserved_;
  Math::Color clearColor_;
  Renderer::ViewportRecord savedViewport_;
  Renderer::ScissorState savedScissor_;
  Core::SmartPointer<Renderer::ITexture> background_;
};

}  // namespace Engine
