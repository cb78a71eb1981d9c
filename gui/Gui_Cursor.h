// The GUI's own mouse pointer. The HUD hides the system's pointer and shows
// a cursor image at the mouse position every frame instead, above every
// other overlay quad.
//
// A Cursor is one image with its hot spot (the image point that marks the
// mouse position, from the image's bottom-left corner, y up). It is always
// drawn 32 × 32 pixels, whatever the size of its picture: the GUI's
// default cursor "Arrow.png" with hot spot (0, 32) puts the image's
// top-left corner at the mouse.
//
// The CursorManager holds the cursor to show and draws it each frame. The
// HUD owns the one manager the GUI uses and publishes it as the instance;
// a manager made any other way (the class registry's create function) is
// never the instance, and a manager that is destroyed stops being it.
#pragma once

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_ScreenObject.h"
#include "math/Math_Vector2D.h"
#include "renderer/Renderer_ITexture.h"

namespace Core {
class File;
}

namespace GUI {

class Cursor : public Core::Object {
 public:
  // Side of the drawn square, in pixels.
  static constexpr float kSize = 32.0f;

  // Loads the picture at `path` (with mipmaps); the empty path loads none.
  explicit Cursor(const Core::String& path);
  ~Cursor() override;

  // The registry's create function: a cursor without a picture, for Load.
  static Core::Object* Create();

  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "GUI::Cursor"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  void SetHotSpot(const Math::Vector2D& hotSpot) { hotSpot_ = hotSpot; }
  const Math::Vector2D& GetHotSpot() const { return hotSpot_; }
  const Core::String& GetPath() const { return path_; }
  Core::SmartPointer<Renderer::ITexture> GetTexture() const { return texture_; }
  Core::SmartPointer<Engine::TextRenderContext> GetQuad() const { return quad_; }

  // Queues the cursor at the mouse position `mouse` (window pixels). The
  // elapsed time is not used: cursors are not animated.
  void Draw(const Math::Vector2D& mouse, float elapsed);

 private:
  Math::Vector2D hotSpot_;
  Core::String path_;
  Core::SmartPointer<Renderer::ITexture> texture_;
  Core::SmartPointer<Engine::TextRenderContext> quad_;
};

class CursorManager : public Core::Object {
 public:
  CursorManager() = default;
  ~CursorManager() override;

  static Core::Object* Create();
  // The HUD's manager, or null.
  static CursorManager* GetInstance();
  static void SetInstance(CursorManager* manager);

  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "GUI::CursorManager"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Counted; setting the current cursor again changes nothing.
  void SetCursor(Cursor* cursor) { cursor_ = cursor; }
  Core::SmartPointer<Cursor> GetCursor() const { return cursor_; }

  // Draws the current cursor, if any, at the polled mouse's position.
  void Update(float elapsed);

 private:
  Core::SmartPointer<Cursor> cursor_;
};

}  // namespace GUI
