// The program's spine: Core start-up, the application from the game's
// factory, the frame loop, and the orderly end.
#pragma once

#include "core/Core_Object.h"
#include "engine/Engine_Application.h"

namespace Engine {

// Runs the whole program; returns the process exit code: the
// application's (0 after a normal run), 1 when there is no application.
int Main(const char* commandLine);

// The frame loop: pump, and while the pump reports no quit, BeginFrame,
// Update, EndFrame; then Shutdown once. The pump runs before every frame,
// the first one included. Returns the application's exit code as it
// stands after Shutdown.
int RunFrameLoop(Application& application);

}  // namespace Engine

// Supplied by the game: the application, holding one reference.
Core::SmartPointer<Engine::Application> CreateApplication(const char* commandLine);
