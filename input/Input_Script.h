// Script methods of the keyboard ("KeyboardImp") and the mouse ("MouseImp").
//
// Each method receives the device the script called it on and the script
// stack (the device itself is not on it); it reads its arguments from index
// 1 on and returns how many results it pushed. A method that needs a key or
// button number and gets none (or no number) returns no result.
#pragma once

struct lua_State;

namespace Input {

class Keyboard;
class Mouse;

template <class T>
struct ScriptMethod {
  const char* name;
  int (*function)(T& self, lua_State* state);
};

// Tables end with an entry whose name is null.
const ScriptMethod<Keyboard>* GetKeyboardScriptMethods();
const ScriptMethod<Mouse>* GetMouseScriptMethods();

}  // namespace Input
