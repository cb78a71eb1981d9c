// The application that owns the window, the renderer, the keyboard and the
// mouse, and that measures and limits the frame rate.
#pragma once
#include <cstdint>

#include "core/Core_Time.h"
#include "engine/Engine_Application.h"
#include "engine/Engine_BitmapFont.h"
#include "engine/Engine_RenderingWindow.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_IRenderer.h"

namespace Engine {

struct ApplicationSettings {
  int32_t width;        // client size in pixels
  int32_t height;
  int32_t refreshRate;  // Hz
  int32_t multisampleCount;
  bool fullscreen;
  bool vsync;
};

class RenderingApplication : public Application {
 public:
  explicit RenderingApplication(const ApplicationSettings& settings);
  ~RenderingApplication() override;

  // Starts the frame timer.
  void BeginFrame() override;
  // Presents, waits out the period when the lock is on, measures the rate.
  void EndFrame() override;
  // What the lock's wait does: sleep through the most of it (Rest), then
  // yield (Idle) between two clock readings for the last kWakeMargin ms.
  virtual void Rest(double milliseconds);
  virtual void Idle();
  static constexpr double kWakeMargin = 0.25;

  static RenderingApplication* GetInstance();

  void SetFrameLock(bool on) { frameLock_ = on; }
  bool IsFrameLocked() const { return frameLock_; }
  // Stores the rate (frames per second) and the period 1000 / rate ms.
  void SetFrameRate(double framesPerSecond);
  double GetFrameRate() const { return frameRate_; }
  double GetFramePeriod() const { return framePeriod_; }
  // Frames per second measured by the last EndFrame.
  double GetActualFrameRate() const { return actualFrameRate_; }

  RenderingWindow* GetWindow() { return &window_; }
  // One font per name for the run (also reached through
  // FontCache::GetInstance).
  FontCache* GetFontCache() { return &fontCache_; }
  Core::SmartPointer<Renderer::IRenderer> GetRenderer() const { return renderer_; }
  Core::SmartPointer<Input::Keyboard> GetKeyboard() const { return keyboard_; }
  Core::SmartPointer<Input::Mouse> GetMouse() const { return mouse_; }

  void SetVSync(bool on);
  bool GetVSync() const;
  bool IsFullscreen() const;
  // Toggles only when the requested state differs from the current one.
  void SetFullscreen(bool on);
  void ToggleFullscreen();

  // The window's close callback: quits, never vetoes.
  static void OnWindowClose(PAL::Window* window, bool* veto);

 private:
  // Member order is construction order; teardown runs in reverse: the
  // renderer, keyboard and mouse go before the window, the adapter last.
  // The fonts are released first of all (their textures need the
  // renderer's context).
  Renderer::AdapterReference adapter_;
  Core::Timer frameTimer_;
  RenderingWindow window_;
  FontCache fontCache_;
  Core::SmartPointer<Input::Mouse> mouse_;
  Core::SmartPointer<Input::Keyboard> keyboard_;
  Core::SmartPointer<Renderer::IRenderer> renderer_;
  double framePeriod_ = 1.0;
  double frameRate_ = 1000.0;
  double actualFrameRate_ = 0.0;
  bool frameLock_ = false;
};

}  // namespace Engine
