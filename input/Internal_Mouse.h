// Mouse state for a frame-based game.
#pragma once

#include "core/Core_Object.h"
#include "platform/PAL_Window.h"

namespace Input {

class Mouse : public Core::Object {
 public:
  ~Mouse() override = 0;
  // The window whose client area positions are measured in.
  virtual void SetWindow(PAL::WindowHandle window) = 0;
  virtual PAL::WindowHandle GetWindow() const = 0;
};

// The polled mouse of this machine.
class MouseImp : public Mouse {
 public:
  MouseImp() = default;
  ~MouseImp() override;
  void SetWindow(PAL::WindowHandle window) override { window_ = window; }
  PAL::WindowHandle GetWindow() const override { return window_; }

 private:
  PAL::WindowHandle window_ = nullptr;
};

// A new polled mouse, holding one reference.
Core::SmartPointer<Mouse> CreateMouse();

}  // namespace Input
