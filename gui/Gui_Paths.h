// Where the GUI finds its skins, overlay pictures, fonts and cursors, and
// the script form of a size.
//
// Every path is built from the executable's folder through the platform's
// one resource-path rule, so the GUI works whatever the current folder is.
// A skin or a font named N lives in a folder of its own named N, in files
// whose names start with N: GetSkinPath("DefaultFormSkin") gives
// <exe>/Resources/Skins/DefaultFormSkin/DefaultFormSkin, which a skin
// image completes with ".gui" and ".png". Single pictures take their file
// name with its extension ("White.png", "ComboDown.png", "Arrow.png").
//
// Names may come from scripts and saved records, so each must be a plain
// file name: any other name (a path, "..", the empty name) gives the empty
// path, which loads nothing.
#pragma once

#include "core/Core_String.h"
#include "gui/Gui_Rectangle.h"

struct lua_State;

namespace GUI {

// "Resources".
const char* GetResourcesFolderName();
Core::String GetSkinsFolder();
// The skins folder's "Overlays".
Core::String GetOverlaysFolder();
Core::String GetFontsFolder();
Core::String GetCursorsFolder();

// skins folder / name / name
Core::String GetSkinPath(const Core::String& name);
// skins folder / name
Core::String GetSkinFilePath(const Core::String& name);
// overlays folder / name
Core::String GetOverlayPath(const Core::String& name);
// fonts folder / name / name (the font completes it with ".fbf", ".png")
Core::String GetFontPath(const Core::String& name);
// cursors folder / name
Core::String GetCursorPath(const Core::String& name);

// The file a saved or script-given path names inside this executable's
// resources folder: a path into the folder as it was when it was written
// (any executable's) is taken from its "Resources" part on. Empty for a
// path outside it, or one with a part that is not a plain file name.
Core::String ResolveResourceFile(const Core::String& path);

// A size from the script table at `index` (fields "Width", "Height"); any
// other value gives (0, 0). A field that is missing or not a number raises
// the script's argument error (fields read raw, as points and colours are).
Size LuaToSize(lua_State* state, int index);
// Leaves a new size table on the stack, made by the script global
// "CreateSize" when the script defines it, else a plain table; returns its
// stack index.
int PushSize(lua_State* state, float width, float height);

}  // namespace GUI
