// Tandrel::Camera: a game object carrying an engine camera in its scene
// node, so that the camera is placed and moved like any other object. One
// camera at a time is the sound listener: the level moves the listener to
// it every frame.
#pragma once

#include "engine/Engine_Camera.h"
#include "framework/Tandrel_GameObject.h"

namespace Tandrel {

class Camera : public GameObject {
 public:
  // Near plane 0.1, far plane 10000. The first camera made becomes the
  // active listener.
  explicit Camera(float fieldOfView);
  Camera(const Camera& other);
  ~Camera() override;

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  Camera* Clone() override;
  const char* GetClassName() const override { return "Tandrel::Camera"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // Stops being the listener, then the game object's release.
  void Release() override;

  float GetFOV() const { return fieldOfView_; }
  void SetFOV(float degrees);
  Engine::Camera* GetEngineCamera() const { return camera_.Get(); }

  void MakeActiveListener();
  bool IsActiveListener() const;
  static Camera* GetActiveListener();

 private:
  Core::SmartPointer<Engine::Camera> camera_;
  float fieldOfView_;
  bool cameraReleased_ = false;
};

}  // namespace Tandrel
