// Tandrel::Viewport: a rectangle of the window showing the scene through
// one camera. A level draws its viewports in order each frame.
//
// A saved viewport names its background by bare file name; loading finds
// it in Resources/Viewports Backgrounds/<level name>/ beside the
// executable, and refuses a level or file name with a directory part.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_Viewport.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

namespace Tandrel {

class Camera;

class Viewport : public Core::Object {
 public:
  // A negative width or height becomes 0.
  Viewport(int32_t x, int32_t y, int32_t width, int32_t height);
  ~Viewport() override;

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  // Name, camera, rectangle, clear colour, the current level's name and
  // the background's file name without its directory.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Viewport"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Not counted: the camera belongs to its layer.
  void SetCamera(Camera* camera) { camera_ = camera; }
  Camera* GetCamera() const { return camera_; }

  // ---- Rectangle (negative sizes become 0) ----
  void Set(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetPosition(int32_t x, int32_t y);
  void SetPositionX(int32_t x);
  void SetPositionY(int32_t y);
  int32_t GetX() const { return viewport_->GetX(); }
  int32_t GetY() const { return viewport_->GetY(); }
  int32_t GetWidth() const { return viewport_->GetWidth(); }
  int32_t GetHeight() const { return viewport_->GetHeight(); }
  Math::Point2D GetPosition() const;

  void SetClearColor(const Math::Color& color) { viewport_->SetClearColor(color); }
  const Math::Color& GetClearColor() const { return viewport_->GetClearColor(); }
  void SetName(const Core::String& name) { name_ = name; }
  const Core::String& GetName() const { return name_; }
  // The file name is stored unchanged and loaded at once (a program's own
  // path; names from scripts go through SetBackgroundByName).
  void SetBackground(const Core::String& fileName);
  // A plain file name from a script or record, found in the backgrounds
  // folder of the level `levelName`; false (nothing changed) when either
  // name is not plain.
  bool SetBackgroundByName(const Core::String& levelName, const Core::String& fileName);
  const Core::String& GetBackground() const { return background_; }
  // <game folder>/Resources/Viewports Backgrounds/<level>/<file>; empty when
  // either name is not a plain file name.
  static Core::String GetBackgroundPath(const Core::String& levelName, const Core::String& fileName);

  Engine::Viewport* GetEngineViewport() const { return viewport_.Get(); }

  // Draws the game's scene graph through the camera; nothing without one.
  virtual void Render(float dt);

 private:
  // The engine viewport holds its rectangle for good: a new one takes the
  // clear colour and background over.
  void Rebuild(int32_t x, int32_t y, int32_t width, int32_t height);

  Core::SmartPointer<Engine::Viewport> viewport_;
  Core::String name_;
  Core::String background_;
  Camera* camera_ = nullptr;
};

}  // namespace Tandrel
