// The window the rendering application owns and the renderer draws into.
#pragma once

#include "platform/PAL_Window.h"

namespace Engine {

class RenderingWindow : public PAL::Window {
 public:
  using PAL::Window::Window;
};

}  // namespace Engine
