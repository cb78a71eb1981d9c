// Tandrel::Viewport: a rectangle of the window showing the scene through
// one camera. A level draws its viewports in order each frame.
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
  const char* GetClassName() const override { return "Tandrel::Viewport"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Not counted: the camera belongs to its layer.
  void SetCamera(Camera* camera) { camera_ = camera; }
  Camera* GetCamera() const { return camera_; }
  int32_t GetWidth() const { return viewport_->GetWidth(); }
  int32_t GetHeight() const { return viewport_->GetHeight(); }
  Math::Point2D GetPosition() const;
  void SetClearColor(const Math::Color& color) { viewport_->SetClearColor(color); }
  void SetName(const Core::String& name) { name_ = name; }
  const Core::String& GetName() const { return name_; }
  Engine::Viewport* GetEngineViewport() const { return viewport_.Get(); }

  // Draws the game's scene graph through the camera; nothing without one.
  virtual void Render(float dt);

 private:
  Core::SmartPointer<Engine::Viewport> viewport_;
  Core::String name_;
  Core::String background_;
  Camera* camera_ = nullptr;
};

}  // namespace Tandrel
