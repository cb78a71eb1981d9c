// Tandrel::Camera: a game object carrying an engine camera in its scene
// node, so that the camera is placed and moved like any other object. One
// camera at a time is the sound listener: the level moves the listener to
// it every frame.
#pragma once

#include "engine/Engine_Camera.h"
#include "engine/Engine_Frustum.h"
#include "framework/Tandrel_GameObject.h"
#include "math/Math_Quaternion.h"
#include "math/Math_Vector3D.h"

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
  // The game-object record, then the released byte and the field of view.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Camera"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // Stops being the listener, then the game object's release.
  void Release() override;

  float GetFOV() const { return fieldOfView_; }
  void SetFOV(float degrees);
  Engine::Camera* GetEngineCamera() const { return camera_.Get(); }

  // The engine camera's frustum for a width × height target.
  void ComputeFrustum(Engine::Frustum& out, int32_t width, int32_t height) const;

  void MakeActiveListener();
  bool IsActiveListener() const;
  static Camera* GetActiveListener();
  // The active listener as an object reference of the saved game.
  static void SaveActiveListener(Core::File& file);
  static void LoadActiveListener(Core::File& file);

  // One step of the free-flying control from the keys held now: Up/Down
  // move along the view, Q/A up and down, X/Z right and left; W/S pitch,
  // Right/Left yaw, V/C roll, 4 units or 4 degrees a step; R returns to
  // the start. One pose is shared by all cameras; turns show from the next
  // step on.
  void UpdateFromKeyboard();
  // The shared pose of the free-flying control.
  static const Math::Vector3D& GetFreePosition();
  static const Math::Quaternion& GetFreeOrientation();
  static void ResetFreePose();

 private:
  Core::SmartPointer<Engine::Camera> camera_;
  float fieldOfView_;
  bool cameraReleased_ = false;
};

}  // namespace Tandrel
