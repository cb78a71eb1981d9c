// GUI::HUD: the root of the GUI and its single instance. The game creates
// it first, updates it after input each frame, renders it last, resets it
// at every level switch and saves it with a saved game.
//
// It owns the top-level controls (forms, back to front), steps them each
// frame, finds the control under the mouse, holds the mouse capture, the
// focus, activation and modal pointers, the GUI's drawing object and
// cursors, and disposes of controls queued for destruction.
//
// Design note: the frame (Update).
// 1. Show the system's pointer only while the mouse is outside the window.
// 2. Take disposed top-level controls out of the forms; counter := 0; move
//    the form to front to the end.
// 3. Step every form (Tick, then Update), back to front, then recompute
//    their rectangles. Each control's step takes the next update stamp, so
//    stamps rise in drawing order.
// 4. Draw the cursor chosen so far; find the control under the mouse (the
//    enabled one with the mouse inside and the highest stamp); with none,
//    choose the default cursor (or none) for the next frame.
// 5. Capture: while a button is held the first control hovered keeps the
//    mouse; released, nobody does.
// 6. Dispose of the destroy queue.
// Controls therefore see the hovered and captured controls of the previous
// frame.
//
// The registry and the destroy queue hold counted references; the seven
// control pointers (active form and control, focused, captured, hovered,
// form to front, modal form) are plain and are cleared by every removal
// and by the destruction of the control they name.
#pragma once
#include <cstdint>
#include <vector>

#include "gui/Gui_Control.h"
#include "gui/Gui_Cursor.h"
#include "gui/Gui_Graphics.h"

struct lua_State;
class LuaScript;

namespace Core {
class File;
}

namespace GUI {

class HUD {
 public:
  // Becomes the instance; publishes its drawing object and cursor manager
  // and hides the system's pointer.
  HUD();
  // Stops being the instance when it still is, then lets everything go.
  virtual ~HUD();
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  // The instance, or null when none exists.
  static HUD* GetInstance();

  // The per-frame GUI step (see the design note).
  virtual void Update(float dt);
  // Draws and empties the render queue's overlay list: the GUI, with the
  // cursor above everything.
  virtual void Render();
  // At every level switch: every form, the registry, the destroy queue and
  // the seven pointers go; the cursors, the drawing object and the
  // cursor-visible flag stay.
  virtual void Reset();

  // The HUD's part of a saved game.
  void Save(Core::File& file);
  void Load(Core::File& file);

  // ---- Forms and controls ----
  // Only a GUI::Form is taken (false otherwise); it becomes the active,
  // focused, front form.
  bool AddForm(Control* form);
  Control* FindForm(const Core::String& name) const;
  // The enabled, visible top-level registered control with the highest
  // stamp, or null.
  Control* FindTopForm() const;
  // The enabled registered control with the mouse inside and the highest
  // stamp, or null.
  Control* FindControlUnderMouse() const;
  void RegisterControl(Control* control);
  // Every occurrence, then ForgetControl.
  void UnregisterControl(Control* control);
  // Clears each of the seven pointers that names the control.
  void ForgetControl(const Control* control);
  // A disposed top-level control: taken out of the forms at the next update.
  void RemoveForm(Control* control);
  void AddToDestroyQueue(Control* control);

  Control* GetActiveForm() const { return activeForm_; }
  void SetActiveForm(Control* form) { activeForm_ = form; }
  Control* GetActiveControl() const { return activeControl_; }
  void SetActiveControl(Control* control) { activeControl_ = control; }
  Control* GetFocusedControl() const { return focusedControl_; }
  void SetFocusedControl(Control* control) { focusedControl_ = control; }
  Control* GetCapturedControl() const { return capturedControl_; }
  Control* GetHoveredControl() const { return hoveredControl_; }
  Control* GetModalForm() const { return modalForm_; }
  Control* GetFormToFront() const { return formToFront_; }
  void SetFormToFront(Control* form) { formToFront_ = form; }
  // Front, active and modal form at once.
  void SetModalForm(Control* form);
  // Makes the modal form flash.
  void SignalModalForm();

  // Whether the default cursor shows when nothing is under the mouse.
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool IsCursorVisible() const { return cursorVisible_; }
  bool IsSystemCursorShown() const { return systemCursorShown_; }
  // True only while Load runs: controls built then skip their defaults.
  bool IsLoading() const { return loading_; }

  const ControlVector& GetForms() const { return forms_; }
  const ControlVector& GetRegistry() const { return registry_; }
  const ControlVector& GetDestroyQueue() const { return destroyQueue_; }
  Graphics* GetGraphics() const { return graphics_; }
  Core::SmartPointer<CursorManager> GetCursorManager() const { return cursorManager_; }
  Core::SmartPointer<Cursor> GetDefaultCursor() const { return defaultCursor_; }

  // The update counter the controls' steps take their stamps from.
  static float& UpdateCounter();

 private:
  ControlVector forms_;
  ControlVector formsToRemove_;
  ControlVector registry_;
  ControlVector destroyQueue_;
  Graphics* graphics_ = nullptr;
  Core::SmartPointer<CursorManager> cursorManager_;
  Core::SmartPointer<Cursor> defaultCursor_;
  Control* activeForm_ = nullptr;
  Control* activeControl_ = nullptr;
  Control* focusedControl_ = nullptr;
  Control* capturedControl_ = nullptr;
  Control* hoveredControl_ = nullptr;
  Control* formToFront_ = nullptr;
  Control* modalForm_ = nullptr;
  bool cursorVisible_ = true;
  bool systemCursorShown_ = false;
  bool loading_ = false;
  // The forms stepped this frame (kept between frames).
  ControlVector stepping_;
};

}  // namespace GUI
