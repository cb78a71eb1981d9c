// The control classes' script methods (see Gui_ScriptMethods.h).
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "core/Core_Memory.h"
#include "core/Core_ScriptHandle.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_Paths.h"
#include "gui/Gui_RadioButton.h"
#include "gui/Gui_ScriptArgs.h"
#include "gui/Gui_ScriptMethods.h"
#include "script/Lua_Conversions.h"

namespace GUI {

namespace {

namespace Args = ScriptArgs;
using M = Script::Method<Control>;

// ---- Generic getters and setters over a member function ----

template <class>
struct MemberOf;
// One specialization extracts the class from a const getter; the other extracts the class and the
// decayed argument type from a one-argument void setter, so a `const String&` parameter is read as
// a plain String.
template <class C, class R>
struct MemberOf<R (C::*)() const> {
  using Class = C;
};
template <class C, class A>
struct MemberOf<void (C::*)(A)> {
  using Class = C;
  using Argument = std::decay_t<A>;
};

// The receiver as the member's class, or null.
template <class C>
C* As(Control& c) {
  // Control itself needs no cast; subclasses go through dynamic_cast, so a subclass method called
  // on the wrong kind of control gets null.
  if constexpr (std::is_same_v<C, Control>) {
    return &c;
  } else {
    return dynamic_cast<C*>(&c);
  }
}

// Pushes what the getter returns.
template <auto Getter>
int Get(Control& c, lua_State* L) {
  // Gives no results when the receiver is not of the getter's class, and otherwise exactly one
  // pushed value.
  auto* self = As<typename MemberOf<decltype(Getter)>::Class>(c);
  if (!self) return 0;
  Args::Push(L, (self->*Getter)());
  return 1;
}

// Calls the setter with the first argument, read as the setter's type.
template <auto Setter>
int Set(Control& c, lua_State* L) {
  using Member = MemberOf<decltype(Setter)>;
  auto* self = As<typename Member::Class>(c);
  // Value-initialized before reading; the setter is skipped if the receiver has the wrong class or
  // argument 1 does not read as the setter's type.
  typename Member::Argument value{};
  if (!self || !Args::Read(L, 1, value)) return 0;
  (self->*Setter)(value);
  return 0;
}

// Calls an operation without arguments.
template <class C, void (C::*Operation)()>
int Call(Control& c, lua_State*) {
  // Does nothing when the receiver is not of class C.
  if (C* self = As<C>(c)) (self->*Operation)();
  return 0;
}

// Pushes a control through its own push operation; nothing for none.
int PushControl(lua_State* L, Core::Object* object) {
  // A null object gives zero results rather than pushing anything.
  if (!object) return 0;
  object->PushToScript(L);
  return 1;
}

int PushRectangleCopy(lua_State* L, const NRectangle& r) {
  // Pushes a newly allocated copy, so the script value does not point into the control; the
  // placement arguments pass this file's name and line to the allocator.
  Core::PushCopyToScript(L, new ("Gui_ControlScript", __LINE__) NRectangle(r));
  return 1;
}

// ---- Control ----

// One point table, or numbers x and y.
int SetPosition(Control& c, lua_State* L) {
  // One argument is read as a point and two or more as x and y; zero arguments or a failed read
  // change nothing.
  const int n = lua_gettop(L);
  if (n == 1) {
    Math::Point2D p;
    if (Args::Read(L, 1, p)) c.SetPosition(p);
  } else if (n >= 2) {
    float x = 0.0f, y = 0.0f;
    if (Args::Read(L, 1, x) && Args::Read(L, 2, y)) c.SetPosition(x, y);
  }
  return 0;
}

int SetPositionX(Control& c, lua_State* L) {
  float x = 0.0f;
  // The other coordinate is kept by reading the current position.
  if (Args::Read(L, 1, x)) c.SetPosition(x, c.GetPosition().y);
  return 0;
}

int SetPositionY(Control& c, lua_State* L) {
  float y = 0.0f;
  if (Args::Read(L, 1, y)) c.SetPosition(c.GetPosition().x, y);
  return 0;
}

int GetPositionX(Control& c, lua_State* L) {
  lua_pushnumber(L, c.GetPosition().x);
  return 1;
}

int GetPositionY(Control& c, lua_State* L) {
  lua_pushnumber(L, c.GetPosition().y);
  return 1;
}

int SetControlSize(Control& c, lua_State* L) {
  // A non-table argument is ignored.
  if (!lua_istable(L, 1)) return 0;
  c.SetControlSize(LuaToSize(L, 1));
  return 0;
}

int GetControlSize(Control& c, lua_State* L) {
  PushSize(L, c.GetWidth(), c.GetHeight());
  return 1;
}

int GetRectangle(Control& c, lua_State* L) { return PushRectangleCopy(L, c.GetRectangle()); }
int GetClientRectangle(Control& c, lua_State* L) { return PushRectangleCopy(L, c.GetClientRectangle()); }

// Any engine object; nil clears it.
int SetUserData(Control& c, lua_State* L) {
  // nil clears the user data; a value that is neither nil nor an engine object leaves it
  // unchanged.
  if (lua_gettop(L) < 1) return 0;
  if (lua_isnil(L, 1)) {
    c.SetUserData(nullptr);
  } else if (Core::Object* object = Args::Object(L, 1)) {
    c.SetUserData(object);
  }
  return 0;
}

int GetUserData(Control& c, lua_State* L) { return PushControl(L, c.GetUserData()); }

int AddControl(Control& c, lua_State* L) {
  // Objects that are not controls are ignored.
  if (Control* child = dynamic_cast<Control*>(Args::Object(L, 1))) c.AddControl(child);
  return 0;
}

// A number (or a string that reads as one) picks a child by index, any
// other string by name.
int GetControl(Control& c, lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  int32_t index = 0;
  // lua_isnumber is also true for numeric strings, so "3" selects index 3 and never a child named
  // "3".
  if (lua_isnumber(L, 1)) return Args::Read(L, 1, index) ? PushControl(L, c.GetChildAt(index)) : 0;
  Core::String name;
  if (!Args::Read(L, 1, name)) return 0;
  return PushControl(L, c.FindControl(name));
}

int GetParent(Control& c, lua_State* L) { return PushControl(L, c.GetParent()); }

int GetControlsCount(Control& c, lua_State* L) {
  lua_pushinteger(L, c.GetControlsCount());
  return 1;
}

int Destroy(Control& c, lua_State*) {
  // Destruction is only queued here, so the control stays valid for the rest of this call.
  c.QueueDestroy();
  return 0;
}

// ---- The tables ----

const M kControlMethods[] = {
    {"SetPosition", &SetPosition},
    {"SetPositionX", &SetPositionX},
    {"SetPositionY", &SetPositionY},
    {"GetPosition", &Get<&Control::GetPosition>},
    {"GetPositionX", &GetPositionX},
    {"GetPositionY", &GetPositionY},
    {"SetWidth", &Set<&Control::SetWidth>},
    {"SetHeight", &Set<&Control::SetHeight>},
    {"GetWidth", &Get<&Control::GetWidth>},
    {"GetHeight", &Get<&Control::GetHeight>},
    {"SetControlSize", &SetControlSize},
    {"GetControlSize", &GetControlSize},
    {"SetSkin", &Set<&Control::SetSkin>},
    {"GetSkin", &Get<&Control::GetSkin>},
    {"SetText", &Set<&Control::SetText>},
    {"GetText", &Get<&Control::GetText>},
    {"SetVisible", &Set<&Control::SetVisible>},
    {"GetVisible", &Get<&Control::IsVisible>},
    {"SetFont", &Set<&Control::SetFont>},
    {"GetFont", &Get<&Control::GetFont>},
    {"SetModulationColor", &Set<&Control::SetModulationColor>},
    {"GetModulationColor", &Get<&Control::GetModulationColor>},
    {"SetTextModulationColor", &Set<&Control::SetTextModulationColor>},
    {"GetTextModulationColor", &Get<&Control::GetTextModulationColor>},
    {"SetOpacity", &Set<&Control::SetOpacity>},
    {"GetOpacity", &Get<&Control::GetEffectiveOpacity>},
    {"SetEnabled", &Set<&Control::SetEnabled>},
    {"GetEnabled", &Get<&Control::IsEnabled>},
    {"SetName", &Set<&Control::SetName>},
    {"GetName", &Get<&Control::GetName>},
    {"SetTabStop", &Set<&Control::SetTabStop>},
    {"GetTabStop", &Get<&Control::GetTabStop>},
    {"SetTabIndex", &Set<&Control::SetTabIndex>},
    {"GetTabIndex", &Get<&Control::GetTabIndex>},
    {"Destroy", &Destroy},
    {"GetRectangle", &GetRectangle},
    {"GetClientRectangle", &GetClientRectangle},
    {"GetFocused", &Get<&Control::IsFocused>},
    {"SetUserData", &SetUserData},
    {"GetUserData", &GetUserData},
    {"AddControl", &AddControl},
    {"GetControl", &GetControl},
    {"GetParent", &GetParent},
    {"GetControlsCount", &GetControlsCount},
    {"UpdatePosition", &Call<Control, &Control::UpdatePosition>},
};

// Form's own entries replace the Control ones that share their names; kFormControlNames leaves
// those names out, so each name appears once in the composed table.
const M kFormOwnMethods[] = {
    {"Close", &Call<Form, &Form::Close>},
    {"SetPosition", &SetPosition},
    {"SetOpacity", &Set<&Control::SetOpacity>},
    {"SetVisible", &Set<&Control::SetVisible>},
    {"SetModal", &Set<&Form::SetModal>},
    {"GetModal", &Get<&Form::GetModal>},
    {"SetShowOnlyControls", &Set<&Form::SetShowOnlyControls>},
    {"GetShowOnlyControls", &Get<&Form::GetShowOnlyControls>},
    {"SetPicture", &Set<&Form::SetPicture>},
    {"GetPicture", &Get<&Form::GetPicture>},
    {"SetInactiveModulationColor", &Set<&Form::SetInactiveModulationColor>},
    {"GetInactiveModulationColor", &Get<&Form::GetInactiveModulationColor>},
    {"SetCloseButtonVisible", &Set<&Form::SetCloseButtonVisible>},
    {"GetCloseButtonVisible", &Get<&Form::GetCloseButtonVisible>},
    {"SetCaptionHeight", &Set<&Form::SetCaptionHeight>},
    {"SetBottomBorderHeight", &Set<&Form::SetBottomBorderHeight>},
    {"SetLeftBorderWidth", &Set<&Form::SetLeftBorderWidth>},
    {"SetRightBorderWidth", &Set<&Form::SetRightBorderWidth>},
    {"GetCaptionHeight", &Get<&Form::GetCaptionHeight>},
    {"GetBottomBorderHeight", &Get<&Form::GetBottomBorderHeight>},
    {"GetLeftBorderWidth", &Get<&Form::GetLeftBorderWidth>},
    {"GetRightBorderWidth", &Get<&Form::GetRightBorderWidth>},
};

// The virtual operations do what each class adds (the skin image follows
// a button's position, a form's close button its visibility), so the
// buttons share the Control's functions.
const M kButtonOwnMethods[] = {
    {"SetModulationColor", &Set<&Control::SetModulationColor>},
    {"SetPosition", &SetPosition},
    {"SetOpacity", &Set<&Control::SetOpacity>},
    {"SetVisible", &Set<&Control::SetVisible>},
    {"SetEnabled", &Set<&Control::SetEnabled>},
    {"UpdatePosition", &Call<Control, &Control::UpdatePosition>},
};

// Besides the shared button entries, this table adds SetChecked and GetChecked, which reach
// RadioButton through the dynamic_cast in Set and Get.
const M kRadioButtonOwnMethods[] = {
    {"UpdatePosition", &Call<Control, &Control::UpdatePosition>},
    {"SetModulationColor", &Set<&Control::SetModulationColor>},
    {"SetPosition", &SetPosition},
    {"SetOpacity", &Set<&Control::SetOpacity>},
    {"SetVisible", &Set<&Control::SetVisible>},
    {"SetEnabled", &Set<&Control::SetEnabled>},
    {"SetChecked", &Set<&RadioButton::SetChecked>},
    {"GetChecked", &Get<&RadioButton::GetChecked>},
};

// The Control methods the subclass tables keep after their own.
const char* const kFormControlNames[] = {
    "SetPositionX", "SetPositionY", "GetPosition", "GetPositionX", "GetPositionY", "SetWidth", "GetWidth",
    "SetHeight", "GetHeight", "SetControlSize", "GetControlSize", "SetSkin", "GetSkin", "SetText", "GetText",
    "GetVisible", "SetFont", "GetFont", "SetModulationColor", "GetModulationColor", "SetTextModulationColor",
    "GetTextModulationColor", "GetOpacity", "SetEnabled", "GetEnabled", "SetName", "GetName", "SetTabStop",
    "GetTabStop", "SetTabIndex", "GetTabIndex", "Destroy", "GetRectangle", "GetClientRectangle", "GetFocused",
    "SetUserData", "GetUserData", "AddControl", "GetControl", "GetParent", "GetControlsCount",
};
// Leaves out the names that kButtonOwnMethods defines, such as SetModulationColor and SetEnabled,
// so each appears once; the radio-button table reuses this list.
const char* const kButtonControlNames[] = {
    "SetPositionX", "SetPositionY", "GetPosition", "GetPositionX", "GetPositionY", "SetWidth", "GetWidth",
    "SetHeight", "GetHeight", "SetControlSize", "GetControlSize", "SetSkin", "GetSkin", "SetText", "GetText",
    "GetVisible", "SetFont", "GetFont", "GetModulationColor", "SetTextModulationColor", "GetTextModulationColor",
    "GetOpacity", "GetEnabled", "SetName", "GetName", "SetTabStop", "GetTabStop", "SetTabIndex", "GetTabIndex",
    "Destroy", "GetRectangle", "GetClientRectangle", "GetFocused", "SetUserData", "GetUserData", "AddControl",
    "GetControl", "GetParent", "GetControlsCount",
};

// A subclass's own entries, then the named Control entries.
template <std::size_t Own, std::size_t Names>
std::vector<M> Compose(const M (&own)[Own], const char* const (&names)[Names]) {
  // Own entries come first, then each listed name is looked up in kControlMethods in list order; a
  // name missing from kControlMethods is skipped without any error.
  std::vector<M> methods(own, own + Own);
  for (const char* name : names) {
    for (const M& entry : kControlMethods) {
      if (std::strcmp(entry.name, name) == 0) {
        methods.push_back(entry);
        break;
      }
    }
  }
  return methods;
}

}  // namespace

const Script::MethodTable<Control>& GetControlScriptMethods() {
  // Built on the first call and kept for the rest of the program; initialization of a
  // function-local static is thread-safe in C++11.
  static const Script::MethodTable<Control> table{"Control", kControlMethods, std::size(kControlMethods)};
  return table;
}

const Script::MethodTable<Control>& GetFormScriptMethods() {
  // The vector is static so that methods.data() stays valid for the table that points into it;
  // both are built on the first call.
  static const std::vector<M> methods = Compose(kFormOwnMethods, kFormControlNames);
  static const Script::MethodTable<Control> table{"Form", methods.data(), methods.size()};
  return table;
}

const Script::MethodTable<Control>& GetButtonScriptMethods() {
  static const std::vector<M> methods = Compose(kButtonOwnMethods, kButtonControlNames);
  static const Script::MethodTable<Control> table{"Button", methods.data(), methods.size()};
  return table;
}

const Script::MethodTable<Control>& GetRadioButtonScriptMethods() {
  static const std::vector<M> methods = Compose(kRadioButtonOwnMethods, kButtonControlNames);
  static const Script::MethodTable<Control> table{"RadioButton", methods.data(), methods.size()};
  return table;
}

}  // namespace GUI
