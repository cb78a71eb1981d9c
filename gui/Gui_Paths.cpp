/*
 * Builds GUI resource paths by passing a kind folder and a name to the platform's resource-path
 * rule. It resolves saved paths back into this executable's resources folder, checking each part
 * is a plain file name. It also converts sizes between script tables and Size.
 */
#include "gui/Gui_Paths.h"

#include <lua.hpp>

#include <string>

#include "platform/PAL_Files.h"
#include "script/Lua_Conversions.h"

namespace GUI {

namespace {

// The resource path of a name in a kind folder; the empty name is refused
// quietly (it is the usual "nothing saved"), other refusals are reported
// by the platform's rule.
Core::String PathIn(const char* kind, const Core::String& name) {
  // The empty name returns the empty path without consulting the platform.
  if (name.empty()) return Core::String();
  return Core::String(PAL::ResourcePath(kind, name.ToStdString()));
}

// kind / name / name
Core::String PathInOwnFolder(const char* kind, const Core::String& name) {
  const Core::String folder = PathIn(kind, name);
  // An empty folder stays empty instead of becoming "/name".
  if (folder.empty()) return folder;
  return folder + "/" + name;
}

}  // namespace

const char* GetResourcesFolderName() { return "Resources"; }
Core::String GetSkinsFolder() { return Core::String(PAL::ResourceFolder("Skins")); }
Core::String GetOverlaysFolder() { return Core::String(PAL::ResourceFolder("Skins/Overlays")); }
Core::String GetFontsFolder() { return Core::String(PAL::ResourceFolder("Fonts")); }
Core::String GetCursorsFolder() { return Core::String(PAL::ResourceFolder("Cursors")); }

Core::String GetSkinPath(const Core::String& name) { return PathInOwnFolder("Skins", name); }
Core::String GetSkinFilePath(const Core::String& name) { return PathIn("Skins", name); }
Core::String GetOverlayPath(const Core::String& name) { return PathIn("Skins/Overlays", name); }
Core::String GetFontPath(const Core::String& name) { return PathInOwnFolder("Fonts", name); }
Core::String GetCursorPath(const Core::String& name) { return PathIn("Cursors", name); }

Core::String ResolveResourceFile(const Core::String& path) {
  const std::string full = path.ToStdString();
  const std::string folder = PAL::ResourceFolder("") + "/";
  std::string rest;
  // Example: with resources folder F, "F/Skins/A.png" keeps "Skins/A.png". A path from elsewhere
  // is cut after its last "/Resources/", so "/x/Resources/Skins/A.png" also keeps "Skins/A.png".
  if (full.compare(0, folder.size(), folder) == 0) {
    rest = full.substr(folder.size());
  } else {
    const std::string marker = std::string("/") + GetResourcesFolderName() + "/";
    const size_t at = full.rfind(marker);
    if (at == std::string::npos) return Core::String();
    rest = full.substr(at + marker.size());
  }
  // Every part a plain name: no "..", no empty part, no backslash.
  size_t start = 0;
  // Splits on '/' and checks every part, the last included, before rebuilding the path under this
  // executable's folder.
  while (true) {
    const size_t slash = rest.find('/', start);
    const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!PAL::IsPlainFileName(part)) return Core::String();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return Core::String(folder + rest);
}

Size LuaToSize(lua_State* state, int index) {
  // A non-table gives (0, 0) without raising an error.
  if (!lua_istable(state, index)) return Size();
  static const char* const kFields[2] = {"Width", "Height"};
  float v[2];
  Script::CheckNumberFields(state, index, kFields, 2, v);
  return Size(v[0], v[1]);
}

int PushSize(lua_State* state, float width, float height) {
  Script::PushConstructedTable(state, "CreateSize", "Size");
  // An absolute index, so the keys and values pushed below do not shift the table's position.
  const int table = lua_gettop(state);
  lua_pushliteral(state, "Width");
  lua_pushnumber(state, width);
  lua_rawset(state, table);
  lua_pushliteral(state, "Height");
  lua_pushnumber(state, height);
  lua_rawset(state, table);
  return table;
}

}  // namespace GUI
