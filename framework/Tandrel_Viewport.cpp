#include "framework/Tandrel_Viewport.h"

#include <algorithm>

#include "core/Core_ClassRegistry.h"
#include "engine/Engine_SceneGraph.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"

namespace Tandrel {

namespace {
Core::Object* CreateViewport() { return new ("Tandrel_Viewport", 9) Viewport(0, 0, 800, 600); }
Core::ClassRegistration s_registration("Tandrel::Viewport", &CreateViewport);
}  // namespace

Viewport::Viewport(int32_t x, int32_t y, int32_t width, int32_t height)
    : viewport_(new ("Tandrel_Viewport", 23) Engine::Viewport(x, y, std::max(width, 0), std::max(height, 0), 0)) {}

Viewport::~Viewport() = default;

Core::Object* Viewport::Create() { return CreateViewport(); }

void Viewport::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Viewport"); }

Math::Point2D Viewport::GetPosition() const {
  return Math::Point2D(static_cast<float>(viewport_->GetX()), static_cast<float>(viewport_->GetY()));
}

void Viewport::Render(float) {
  if (!camera_) return;
  Game* game = Game::GetInstance();
  Engine::SceneGraph* scene = game ? game->GetSceneGraph() : nullptr;
  if (scene) scene->Render(camera_->GetEngineCamera(), viewport_.Get());
}

}  // namespace Tandrel
