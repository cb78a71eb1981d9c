// The rectangles' and the HUD's script methods, and the hand-over of every
// GUI table to an interpreter (see Gui_ScriptMethods.h).
#include "gui/Gui_ScriptMethods.h"

#include <lua.hpp>

#include <iterator>

#include "core/Core_Memory.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_ScriptArgs.h"
#include "script/Lua_Classes.h"

namespace GUI {

namespace {

namespace Args = ScriptArgs;

// ---- NRectangle ----

using R = Script::Method<NRectangle>;

// A single template serves every float getter, including the computed GetRight and GetTop, which
// get no matching setters.
template <float (NRectangle::*Getter)() const>
int GetField(NRectangle& r, lua_State* L) {
  lua_pushnumber(L, (r.*Getter)());
  return 1;
}

template <void (NRectangle::*Setter)(float)>
int SetField(NRectangle& r, lua_State* L) {
  float value = 0.0f;
  // A missing or non-number argument leaves the field unchanged.
  if (Args::Read(L, 1, value)) (r.*Setter)(value);
  return 0;
}

int Zeroize(NRectangle& r, lua_State*) {
  // Assignment through an NRectangle reference copies only the four NRectangle fields, so when the
  // object is a TRectangle its texture corners are kept.
  r = NRectangle();
  return 0;
}

int SetRectanglePosition(NRectangle& r, lua_State* L) {
  Math::Vector2D p;
  if (Args::Read(L, 1, p)) r.SetPosition(p);
  return 0;
}

int GetRectanglePosition(NRectangle& r, lua_State* L) {
  PushPoint(L, r.GetPosition());
  return 1;
}

int SetRectangleSize(NRectangle& r, lua_State* L) {
  Size size;
  if (!Args::Read(L, 1, size)) return 0;
  // Stored exactly as given; zero and negative sizes are accepted.
  r.width = size.Width;
  r.height = size.Height;
  return 0;
}

int GetRectangleSize(NRectangle& r, lua_State* L) {
  PushSize(L, r.width, r.height);
  return 1;
}

int IsInside(NRectangle& r, lua_State* L) {
  float x = 0.0f, y = 0.0f;
  // Both coordinates are required; with x alone the method returns nothing.
  if (!Args::Read(L, 1, x) || !Args::Read(L, 2, y)) return 0;
  lua_pushboolean(L, r.IsInside(x, y) ? 1 : 0);
  return 1;
}

int IsValid(NRectangle& r, lua_State* L) {
  lua_pushboolean(L, r.IsValid() ? 1 : 0);
  return 1;
}

int Translate(NRectangle& r, lua_State* L) {
  float dx = 0.0f, dy = 0.0f;
  if (!Args::Read(L, 1, dx) || !Args::Read(L, 2, dy)) return 0;
  r.left += dx;
  r.bottom += dy;
  return 0;
}

// The overlap of two rectangles, as a new rectangle the script owns (also
// an empty or negative one); nothing unless both arguments are rectangles.
int Intersect(NRectangle&, lua_State* L) {
  // The rectangle the method is called on is ignored, so the script passes both rectangles as
  // arguments 1 and 2.
  const auto* a = static_cast<const NRectangle*>(LuaToUserData(L, 1, "NRectangle"));
  const auto* b = static_cast<const NRectangle*>(LuaToUserData(L, 2, "NRectangle"));
  if (!a || !b) return 0;
  auto* overlap = new ("Gui_ScriptMethods", __LINE__) NRectangle();
  IntersectRectangles(*overlap, *a, *b);
  Core::PushCopyToScript(L, overlap);
  return 1;
}

// These names are the ones the script calls. GetRight and GetTop are read-only, being computed
// from the other fields.
const R kRectangleMethods[] = {
    {"LuaZeroize", &Zeroize},
    {"SetPosition", &SetRectanglePosition},
    {"GetPosition", &GetRectanglePosition},
    {"SetSize", &SetRectangleSize},
    {"GetSize", &GetRectangleSize},
    {"SetLeft", &SetField<&NRectangle::SetLeftValue>},
    {"GetLeft", &GetField<&NRectangle::GetLeftValue>},
    {"SetBottom", &SetField<&NRectangle::SetBottomValue>},
    {"GetBottom", &GetField<&NRectangle::GetBottomValue>},
    {"SetWidth", &SetField<&NRectangle::SetWidthValue>},
    {"GetWidth", &GetField<&NRectangle::GetWidthValue>},
    {"SetHeight", &SetField<&NRectangle::SetHeightValue>},
    {"GetHeight", &GetField<&NRectangle::GetHeightValue>},
    {"GetRight", &GetField<&NRectangle::GetRight>},
    {"GetTop", &GetField<&NRectangle::GetTop>},
    {"IsInside", &IsInside},
    {"IsValid", &IsValid},
    {"Translate", &Translate},
    {"Intersect", &Intersect},
};

// ---- HUD ----

using H = Script::Method<HUD>;

int ShowCursor(HUD& hud, lua_State* L) {
  bool visible = false;
  if (Args::Read(L, 1, visible)) hud.SetCursorVisible(visible);
  return 0;
}

int IsCursorVisible(HUD& hud, lua_State* L) {
  lua_pushboolean(L, hud.IsCursorVisible() ? 1 : 0);
  return 1;
}

// Anything but a form is refused.
int AddForm(HUD& hud, lua_State* L) {
  // The cast accepts any Control. A value that is not a handle yields null, and then nothing is
  // added.
  if (Control* form = dynamic_cast<Control*>(Args::Object(L, 1))) hud.AddForm(form);
  return 0;
}

// A number (or a string that reads as one) picks a form by position, 0 the
// back-most; any other string by name.
int GetForm(HUD& hud, lua_State* L) {
  // With no argument the method returns nothing.
  if (lua_gettop(L) < 1) return 0;
  Control* form = nullptr;
  // lua_isnumber also accepts numeric strings. Example: with three forms, "2" selects the
  // front-most; 3 or -1 selects nothing; 1.7 is truncated to 1.
  if (lua_isnumber(L, 1)) {
    int32_t index = 0;
    const int32_t count = static_cast<int32_t>(hud.GetForms().size());
    if (Args::Read(L, 1, index) && index >= 0 && index < count) form = hud.GetForms()[static_cast<size_t>(index)].Get();
  } else {
    Core::String name;
    // An unknown name makes FindForm return null, which returns nothing below.
    if (Args::Read(L, 1, name)) form = hud.FindForm(name);
  }
  if (!form) return 0;
  form->PushToScript(L);
  return 1;
}

int IsLoading(HUD& hud, lua_State* L) {
  lua_pushboolean(L, hud.IsLoading() ? 1 : 0);
  return 1;
}

const H kHudMethods[] = {
    {"ShowCursor", &ShowCursor}, {"IsCursorVisible", &IsCursorVisible}, {"AddForm", &AddForm},
    {"GetForm", &GetForm},       {"IsLoading", &IsLoading},
};

}  // namespace

const Script::MethodTable<NRectangle>& GetRectangleScriptMethods() {
  // The table is built once, on the first call, as a function-local static.
  static const Script::MethodTable<NRectangle> table{"NRectangle", kRectangleMethods, std::size(kRectangleMethods)};
  return table;
}

const Script::MethodTable<HUD>& GetHudScriptMethods() {
  static const Script::MethodTable<HUD> table{"HUD", kHudMethods, std::size(kHudMethods)};
  return table;
}

void RegisterScriptClasses(lua_State* state) {
  // A null interpreter is ignored. Otherwise the tables are registered in a fixed order: form,
  // control, button, radio button, rectangle, HUD.
  if (!state) return;
  Script::RegisterMethods(state, GetFormScriptMethods());
  Script::RegisterMethods(state, GetControlScriptMethods());
  Script::RegisterMethods(state, GetButtonScriptMethods());
  Script::RegisterMethods(state, GetRadioButtonScriptMethods());
  Script::RegisterMethods(state, GetRectangleScriptMethods());
  Script::RegisterMethods(state, GetHudScriptMethods());
}

}  // namespace GUI
