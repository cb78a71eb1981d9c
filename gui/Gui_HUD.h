// GUI::HUD: the root of the GUI and its single instance. The game creates
// it first, updates it after input each frame, renders it last, resets it
// at every level switch and deletes it at shut-down.
//
// Forms, controls, cursors and drawing arrive with the GUI itself; until
// then the HUD holds no control and draws nothing, but every call the
// frame makes already lands here.
#pragma once

struct lua_State;
class LuaScript;

namespace Core {
class File;
}

namespace GUI {

class HUD {
 public:
  // Becomes the instance.
  HUD();
  // Stops being the instance when it still is.
  virtual ~HUD();
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  // The instance, or null when none exists.
  static HUD* GetInstance();

  // The per-frame GUI step.
  virtual void Update(float dt);
  // Draws the screen-space GUI over the frame.
  virtual void Render();
  // Empties every form list and control pointer (level switch, load).
  virtual void Reset();

  // Whether the HUD shows the mouse cursor it draws.
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool IsCursorVisible() const { return cursorVisible_; }

  // The HUD's part of a saved game.
  void Save(Core::File& file);
  void Load(Core::File& file);

 private:
  bool cursorVisible_ = true;
};

}  // namespace GUI
