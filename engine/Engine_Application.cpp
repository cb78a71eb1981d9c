/*
 * Remembers the most recently constructed Application in one pointer, cleared only when that same
 * object is destroyed. The frame hooks are empty defaults, and Quit leaves ending the loop to the
 * platform's message pump.
 */
#include "engine/Engine_Application.h"

#include "platform/PAL_MessagePump.h"

namespace Engine {

namespace {
Application* g_application = nullptr;
}

Application::Application() { g_application = this; }

Application::~Application() {
  if (g_application == this) g_application = nullptr;
}

void Application::BeginFrame() {}
void Application::Update() {}
void Application::EndFrame() {}
void Application::Shutdown() {}

Application* Application::GetInstance() { return g_application; }

void Application::Quit() { PAL::PostQuit(); }

}  // namespace Engine
