// Script method tables of the GUI: the four control classes ("Control",
// "Form", "Button", "RadioButton"), the HUD ("HUD") and the rectangles
// ("NRectangle").
//
// A method receives the object the script called it on and the script
// stack, on which the object itself is not: its arguments start at index
// 1. It pushes its results and returns how many. Setters return nothing,
// getters one value. Too few or wrongly typed arguments make a method do
// nothing and return nothing; a method never raises a script error.
// Points, colours and sizes travel as tables ({X, Y}, {R, G, B, A},
// {Width, Height}), controls as their own class's objects, rectangles a
// control hands out as copies the script owns (the collector frees them).
//
// The control tables hold Control entries: a subclass table lists the
// Control methods it keeps, bound to the Control's functions, and its own,
// which reach their class through the object. The tables are handed to
// every interpreter the script binding opens (Gui_Registration.cpp).
#pragma once

#include "gui/Gui_Control.h"
#include "gui/Gui_Rectangle.h"
#include "script/Lua_MethodTable.h"

struct lua_State;

namespace GUI {

class HUD;

const Script::MethodTable<Control>& GetControlScriptMethods();
const Script::MethodTable<Control>& GetFormScriptMethods();
const Script::MethodTable<Control>& GetButtonScriptMethods();
const Script::MethodTable<Control>& GetRadioButtonScriptMethods();
const Script::MethodTable<NRectangle>& GetRectangleScriptMethods();
const Script::MethodTable<HUD>& GetHudScriptMethods();

// Registers the GUI's classes with an interpreter.
void RegisterScriptClasses(lua_State* state);

}  // namespace GUI
