// Start-up registration of the GUI classes: before main runs, every
// serialisable GUI class enters the class registry under the name its
// GetClassName returns, so that a saved HUD and scripts can create it by
// name. The HUD, the rectangles, Graphics and the image effect and context
// are not registered.
//
// The script method tables of the controls, the HUD and the rectangles are
// offered to the script binding, which hands them to every interpreter it
// opens.
//
// The list sits in this one unit so that it runs in one fixed order. The
// engine archive is linked whole, so nothing has to name this unit.
#include "core/Core_ClassRegistry.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Control.h"
#include "gui/Gui_Cursor.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_GuiImage.h"
#include "gui/Gui_RadioButton.h"
#include "gui/Gui_ScriptMethods.h"
#include "script/Lua_ScriptEngine.h"

namespace GUI {

namespace {

const Core::ClassRegistration s_classes[] = {
    {"GUI::Form", &Form::CreateInstance},
    {"GUI::Control", &Control::CreateInstance},
    {"GUI::Cursor", &Cursor::Create},
    {"GUI::CursorManager", &CursorManager::Create},
    {"GUI::GuiImage", &GuiImage::Create},
    {"GUI::Button", &Button::CreateInstance},
    {"GUI::RadioButton", &RadioButton::CreateInstance},
};

const bool s_scriptClasses = (Script::AddClassRegistrar(&RegisterScriptClasses), true);

}  // namespace

}  // namespace GUI
