#include "gui/Gui_HUD.h"

#include "core/Core_Object.h"

namespace GUI {

namespace {
HUD* g_instance = nullptr;
}

HUD::HUD() { g_instance = this; }

HUD::~HUD() {
  if (g_instance == this) g_instance = nullptr;
}

void HUD::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "HUD"); }

HUD* HUD::GetInstance() { return g_instance; }

// No forms exist yet: nothing to step, draw or forget.
void HUD::Update(float) {}
void HUD::Render() {}
void HUD::Reset() {}
void HUD::Save(Core::File&) {}
void HUD::Load(Core::File&) {}

}  // namespace GUI
