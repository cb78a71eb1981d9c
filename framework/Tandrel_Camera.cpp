/*
 * Wraps an engine camera as a child of the game object's node, and keeps two pieces of state
 * shared by every camera: a raw pointer to the sound listener and the free-flying pose. The first
 * camera built while no listener is set takes that role. Release gives it up if held, so a
 * released listener leaves null behind. UpdateFromKeyboard moves the shared pose from the held
 * keys and writes it into this camera's node.
 */
#include "framework/Tandrel_Camera.h"

#include "core/Core_File.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_ScriptHooks.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"

namespace Tandrel {

namespace {
// Not counted: a camera stops being the listener when it is released.
Camera* g_activeListener = nullptr;

// Registry create function: a 45-degree camera whose field of view Load later replaces through
// SetFOV.
Core::Object* CreateCamera() { return new ("Tandrel_Camera", __LINE__) Camera(45.0f); }

// The free-flying control's pose, shared by all cameras.
Math::Quaternion StartOrientation() {
  // A zero angle gives no rotation, so the start pose looks down -z with +y up, the basis
  // UpdateFromKeyboard derives its directions from.
  Math::Vector3D axis(0.0f, 0.0f, -1.0f);
  return Math::QuaternionFromAxisAngle(axis, 0.0f);
}
Math::Vector3D g_freePosition;
Math::Quaternion g_freeOrientation = StartOrientation();

constexpr float kFreeStep = 4.0f;     // units per step
constexpr float kFreeTurn = 4.0f;     // degrees per step

// The unit direction R·v (the transformed point less the transformed
// origin).
Math::Vector3D Direction(const Math::Matrix4x4& r, const Math::Vector3D& v) {
  // Subtracting the transformed origin leaves only the matrix's linear part, so any translation in
  // r drops out before normalizing.
  Math::Vector3D d = Math::TransformPoint3D(r, v) - Math::TransformPoint3D(r, Math::Vector3D());
  d.Normalize();
  return d;
}

void Turn(const Math::Vector3D& axis, float degrees) {
  Math::Vector3D a = axis;
  // Each turn is composed onto the current orientation and renormalized at once, so repeated
  // 4-degree steps don't let rounding drift it off unit length.
  g_freeOrientation *= Math::QuaternionFromAxisAngle(a, degrees);
  g_freeOrientation.Normalize();
}
}  // namespace

Camera::Camera(float fieldOfView)
    : camera_(new ("Tandrel_Camera", __LINE__) Engine::Camera(fieldOfView, 0.1f, 10000.0f)), fieldOfView_(fieldOfView) {
  node_->AddChild(camera_.Get());
  if (!g_activeListener) g_activeListener = this;
}

// A copy gets its own clone of the engine camera and keeps the released flag, but never takes the
// listener role; a running script is told through OnClone, with the source camera.
Camera::Camera(const Camera& other)
    : GameObject(other),
      camera_(other.camera_->Clone()),
      fieldOfView_(other.fieldOfView_),
      cameraReleased_(other.cameraReleased_) {
  node_->AddChild(camera_.Get());
  if (hasScript_ && script_ && IsScriptRunning(script_)) {
    CallScriptFunction(script_, "OnClone", const_cast<Camera*>(&other));
  }
}

Camera::~Camera() { Camera::Release(); }

Core::Object* Camera::Create() { return CreateCamera(); }

void Camera::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Camera"); }

Camera* Camera::Clone() { return new ("Tandrel_Camera", __LINE__) Camera(*this); }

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

void Camera::Save(Core::File& file) {
  GameObject::Save(file);
  file.WriteBool(cameraReleased_);
  file.WriteFloat(fieldOfView_);
}

void Camera::Load(Core::File& file) {
  GameObject::Load(file);
  // Reads go into copies so that a failed read leaves both fields as they were; on success SetFOV
  // pushes the angle into the engine camera too.
  bool released = cameraReleased_;
  float fieldOfView = fieldOfView_;
  file.ReadBool(released);
  file.ReadFloat(fieldOfView);
  if (file.IsFailed()) return;
  cameraReleased_ = released;
  SetFOV(fieldOfView);
}

void Camera::ComputeFrustum(Engine::Frustum& out, int32_t width, int32_t height) const {
  camera_->ComputeFrustum(out, width, height);
}

void Camera::SaveActiveListener(Core::File& file) { file.WriteObject(g_activeListener); }

void Camera::LoadActiveListener(Core::File& file) {
  Camera* camera = file.ReadObjectAs<Camera>();
  // A failed read keeps the previous listener.
  if (file.IsFailed()) return;
  g_activeListener = camera;
}

const Math::Vector3D& Camera::GetFreePosition() { return g_freePosition; }
const Math::Quaternion& Camera::GetFreeOrientation() { return g_freeOrientation; }

void Camera::ResetFreePose() {
  g_freePosition = Math::Vector3D();
  g_freeOrientation = StartOrientation();
}

void Camera::UpdateFromKeyboard() {
  Game* game = Game::GetInstance();
  Input::Keyboard* keyboard = game ? game->GetKeyboard().Get() : nullptr;
  if (!keyboard) return;

  g_freeOrientation.Normalize();
  Math::Matrix4x4 r;
  Math::QuaternionToMatrix4x4(g_freeOrientation, r);
  // The basis is taken once, from the orientation at the start of the step, so every move below
  // uses it. Held keys add up: Up and X together move 4 units forward plus 4 right, and Up with
  // Down cancel.
  const Math::Vector3D forward = Direction(r, Math::Vector3D(0.0f, 0.0f, -1.0f));
  const Math::Vector3D right = Direction(r, Math::Vector3D(1.0f, 0.0f, 0.0f));
  const Math::Vector3D up = Direction(r, Math::Vector3D(0.0f, 1.0f, 0.0f));

  if (keyboard->IsPressed(Input::kKeyUp)) g_freePosition += forward * kFreeStep;
  if (keyboard->IsPressed(Input::kKeyDown)) g_freePosition += forward * -kFreeStep;
  if (keyboard->IsPressed(Input::kKeyQ)) g_freePosition += up * kFreeStep;
  if (keyboard->IsPressed(Input::kKeyA)) g_freePosition += up * -kFreeStep;
  if (keyboard->IsPressed(Input::kKeyX)) g_freePosition += right * kFreeStep;
  if (keyboard->IsPressed(Input::kKeyZ)) g_freePosition += right * -kFreeStep;

  if (keyboard->IsPressed(Input::kKeyW)) Turn(right, -kFreeTurn);
  if (keyboard->IsPressed(Input::kKeyS)) Turn(right, kFreeTurn);
  if (keyboard->IsPressed(Input::kKeyRight)) Turn(up, kFreeTurn);
  if (keyboard->IsPressed(Input::kKeyLeft)) Turn(up, -kFreeTurn);
  if (keyboard->IsPressed(Input::kKeyV)) Turn(forward, kFreeTurn);
  if (keyboard->IsPressed(Input::kKeyC)) Turn(forward, -kFreeTurn);

  // Checked after the moves and turns, so reset wins. In this step the node still gets r, the
  // orientation from before the reset, with the zeroed position.
  if (keyboard->IsPressed(Input::kKeyR)) ResetFreePose();

  // The orientation of step 1: a turn shows from the next step on.
  node_->SetLocalTransform(Math::TranslationMatrix4x4(g_freePosition.x, g_freePosition.y, g_freePosition.z) * r);
}

void Camera::MakeActiveListener() { g_activeListener = this; }
bool Camera::IsActiveListener() const { return g_activeListener == this; }
Camera* Camera::GetActiveListener() { return g_activeListener; }

}  // namespace Tandrel
