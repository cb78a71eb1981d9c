#include "framework/Tandrel_Camera.h"

#include "core/Core_ClassRegistry.h"

namespace Tandrel {

namespace {
// Not counted: a camera stops being the listener when it is released.
Camera* g_activeListener = nullptr;

Core::Object* CreateCamera() { return new ("Tandrel_Camera", 14) Camera(45.0f); }
Core::ClassRegistration s_registration("Tandrel::Camera", &CreateCamera);
}  // namespace

Camera::Camera(float fieldOfView)
    : camera_(new ("Tandrel_Camera", 20) Engine::Camera(fieldOfView, 0.1f, 10000.0f)), fieldOfView_(fieldOfView) {
  node_->AddChild(camera_.Get());
  if (!g_activeListener) g_activeListener = this;
}

Camera::Camera(const Camera& other)
    : GameObject(other),
      camera_(other.camera_->Clone()),
      fieldOfView_(other.fieldOfView_),
      cameraReleased_(other.cameraReleased_) {
  node_->AddChild(camera_.Get());
}

Camera::~Camera() { Camera::Release(); }

Core::Object* Camera::Create() { return CreateCamera(); }

void Camera::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Camera"); }

Camera* Camera::Clone() { return new ("Tandrel_Camera", 204) Camera(*this); }

void Camera::Release() {
  // Tested on every call: a copy of a released camera may have been made
  // the listener since.
  if (g_activeListener == this) g_activeListener = nullptr;
  cameraReleased_ = true;
  GameObject::Release();
}

void Camera::SetFOV(float degrees) {
  fieldOfView_ = degrees;
  camera_->SetFieldOfView(degrees);
}

void Camera::MakeActiveListener() { g_activeListener = this; }
bool Camera::IsActiveListener() const { return g_activeListener == this; }
Camera* Camera::GetActiveListener() { return g_activeListener; }

}  // namespace Tandrel
