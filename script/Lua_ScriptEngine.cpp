/*
 * Runs one shared Lua interpreter and the scripts that game objects carry. OpenInterpreter builds
 * the master state with a reduced library set, the prelude constructors and every registered
 * class. Each LuaScript then gets a thread of that state with private globals, compiles or clones
 * its chunk, and runs it through RunChunk. Hooks and ObjectFunction calls are wrapped in
 * BeginCall/EndCall, so a script destroyed mid-call is deleted only when its last call returns.
 * CloseInterpreter detaches every script before lua_close, and g_closing keeps constructors,
 * destructors and callers off the state while the collectors run.
 */
#include "script/Lua_ScriptEngine.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>

#include "platform/PAL_Files.h"
#include "platform/PAL_MessageBox.h"
#include "platform/PAL_MessagePump.h"
#include "script/Lua_Classes.h"
#include "script/Lua_Conversions.h"

namespace {

// The master state. It is null until OpenInterpreter succeeds and again after CloseInterpreter,
// which is why CreateLuaScript and the script constructor do nothing without an interpreter.
lua_State* g_master = nullptr;
bool g_closing = false;  // lua_close is running the collectors
// Scratch target of lua_dump in Compile. It is cleared before and after each use, so it holds
// nothing between compiles.
std::vector<uint8_t> g_dumpBuffer;
// Last non-fatal message printed by ReportScriptError, kept so a repeating runtime error prints
// once. It is cleared when the interpreter closes.
std::string g_lastRuntimeError;

// Live scripts in creation order, built on first use whatever the order of static initialisation.
// DestroyLuaScript removes a script here before it is deleted.
std::vector<LuaScript*>& Scripts() {
  static std::vector<LuaScript*> scripts;
  return scripts;
}

// Registrars in order of first registration; OpenInterpreter runs them all each time it opens a
// state.
std::vector<Script::ClassRegistrar>& Registrars() {
  static std::vector<Script::ClassRegistrar> registrars;
  return registrars;
}

// Script files are small; anything larger is not a script.
constexpr long kMaxScriptBytes = 16L * 1024 * 1024;
// Registry key of the thread -> script lookup.
const char kScriptsByThread[] = "Zorvane.ScriptsByThread";

// Reads the error value that pcall or load left on top, without popping it. A value that is
// neither a string nor a number gets fixed text instead.
const char* ErrorText(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  return text ? text : "(an error value that is not text)";
}

// The whole file as text; refuses precompiled chunks.
bool ReadSourceText(const char* path, std::string& text, std::string& error) {
  PAL::FileOpenError unopened;
  std::FILE* file = PAL::OpenFileForReading(path, &unopened);
  if (!file) {
    error = std::string("cannot open ") + path + " (" + unopened.reason + ")";
    return false;
  }
  // Reads in 64 KiB pieces and checks the size before appending. The text therefore never exceeds
  // kMaxScriptBytes, and a file over the limit is refused rather than truncated.
  char buffer[65536];
  bool tooLarge = false;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    if (static_cast<long>(text.size() + n) > kMaxScriptBytes) {
      tooLarge = true;
      break;
    }
    text.append(buffer, n);
  }
  // A size error overwrites a read error. The precompiled test runs only on text that was read
  // fully, so at most one message is left.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) error = std::string("cannot read ") + path;
  if (tooLarge) error = std::string(path) + " is larger than a script can be";
  // Binary Lua chunks begin with the first byte of LUA_SIGNATURE. A file starting with that byte
  // is refused, even though luaL_loadbuffer would accept it.
  if (!failed && !tooLarge && !text.empty() && text[0] == LUA_SIGNATURE[0]) {
    error = std::string(path) + " is precompiled: scripts are loaded as source text only";
  }
  return error.empty();
}

// lua_Writer for Compile: appends each piece to the vector passed as user data. Returning 0 tells
// lua_dump to go on.
int DumpWriter(lua_State*, const void* bytes, size_t size, void* buffer) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  static_cast<std::vector<uint8_t>*>(buffer)->insert(static_cast<std::vector<uint8_t>*>(buffer)->end(), p, p + size);
  return 0;
}

// Reader state for lua_load in CloneFrom. The chunk is borrowed, not owned, and done makes the
// second call report the end.
struct ChunkReader {
  const std::vector<uint8_t>* chunk;
  bool done;
};

// Hands over the whole chunk at once.
const char* ReadChunk(lua_State*, void* data, size_t* size) {
  auto* reader = static_cast<ChunkReader*>(data);
  // An empty chunk, or any call after the first, returns null, which lua_load takes as the end of
  // input.
  if (reader->done || reader->chunk->empty()) {
    *size = 0;
    return nullptr;
  }
  reader->done = true;
  *size = reader->chunk->size();
  return reinterpret_cast<const char*>(reader->chunk->data());
}

// ---- Safe loading functions for scripts ----

int LoadText(lua_State* L, const char* text, size_t size, const char* chunkName) {
  // Same one-byte test as ReadSourceText, so scripts cannot load bytecode through loadstring or
  // load. A refusal returns nil plus a message, like the stock functions.
  if (size > 0 && text[0] == LUA_SIGNATURE[0]) {
    lua_pushnil(L);
    lua_pushliteral(L, "precompiled chunks are not loaded");
    return 2;
  }
  // On success the compiled function is the single result. On failure the message is moved under a
  // nil, so the pair (nil, message) is returned.
  if (luaL_loadbuffer(L, text, size, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// loadstring(text [, chunk name]) for source text.
int SafeLoadString(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  // The text itself is the default chunk name, as in the stock loadstring.
  const char* chunkName = luaL_optstring(L, 2, text);
  return LoadText(L, text, size, chunkName);
}

// load(reader [, chunk name]) for source text: the pieces are gathered
// first, then checked.
int SafeLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  // Drops extra arguments so the buffer starts from a known stack top of 2.
  lua_settop(L, 2);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    // A nil or an empty string ends the reading. The whole text is gathered before LoadText checks
    // its first byte, so a bytecode prefix returned as the first piece is still refused.
    if (lua_isnil(L, -1) || (lua_isstring(L, -1) && lua_objlen(L, -1) == 0)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  return LoadText(L, text, size, chunkName);
}

void OpenLibraries(lua_State* L) {
  // Each opener is called through Lua with its library name as argument. The base library, given
  // the empty name, sets its globals directly.
  const luaL_Reg libraries[] = {
      {"", luaopen_base},
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_MATHLIBNAME, luaopen_math},
  };
  for (const luaL_Reg& library : libraries) {
    lua_pushcfunction(L, library.func);
    lua_pushstring(L, library.name);
    lua_call(L, 1, 0);
  }
  // No file access; loading takes source text only.
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  // These replacements overwrite the base library's versions, so they must come after luaopen_base
  // above.
  lua_pushcfunction(L, &SafeLoadString);
  lua_setglobal(L, "loadstring");
  lua_pushcfunction(L, &SafeLoad);
  lua_setglobal(L, "load");
}

// The constructors of the values that cross between scripts and engine. A
// script library loaded later may define its own.
const char kPrelude[] = R"lua(
function CreatePoint() return { className = "Point2D", X = 0, Y = 0 } end
function CreateVector() return { className = "Vector2D", X = 0, Y = 0 } end
function CreateColor() return { className = "Color", R = 0, G = 0, B = 0, A = 1 } end
function CreateSize() return { className = "Size", Width = 0, Height = 0 } end
function CreateMatrix() return { className = "Matrix3x3" } end
function CreateBRECT_C() return { className = "BRECT_C" } end
function CreateCIR_C() return { className = "CIR_C" } end
function CreateLNS_C() return { className = "LNS_C" } end
function CreateDGEO_C() return { className = "DGEO_C" } end
function CreateTMAP_C() return { className = "TMAP_C" } end
function CreateTMAP_DATA_BASE() return { className = "TMAP_DATA_BASE" } end
function CreateTMAP_DATA() return { className = "TMAP_DATA" } end
function CreateArrayTable(a, b, c, d) return { a, b, c, d } end
function CreateArrayTableVar(...) return { ... } end
)lua";

}  // namespace

// Reaches the parts of a script that only the binding changes.
class LuaScriptAccess {
 public:
  // Paired with EndCall around every pcall into the script's thread. The count keeps
  // DestroyLuaScript from deleting a script whose thread is still running.
  static void BeginCall(LuaScript* s) { ++s->activeCalls_; }
  // Deletes a script destroyed while the call ran; false when it is gone.
  static bool EndCall(LuaScript* s) {
    // After false the caller must not touch s. For example, a hook that calls DestroyLuaScript on
    // its own script brings the count from 1 to 0 here, and the delete happens now.
    if (--s->activeCalls_ == 0 && s->dead_) {
      delete s;
      return false;
    }
    return true;
  }
  static int32_t ActiveCalls(const LuaScript* s) { return s->activeCalls_; }
  // A dead script is out of the list; EndCall deletes it once no call is under way.
  static void Kill(LuaScript* s) { s->dead_ = true; }
  // Cuts the script off an interpreter that is closing.
  static void Detach(LuaScript* s) {
    // Runs before lua_close. With no thread the destructor does no registry work, and with state_
    // at 0 IsNotRunning turns true.
    s->thread_ = nullptr;
    s->threadRef_ = LUA_NOREF;
    s->state_ = 0;
  }
  // Runs the chunk on top of the thread; reports a failure.
  static int RunChunk(LuaScript* s) {
    lua_State* thread = s->thread_;
    // The chunk is the top value, so base is the top without it. settop(base) afterwards also
    // drops an error message.
    const int base = lua_gettop(thread) - 1;
    BeginCall(s);
    const int result = lua_pcall(thread, 0, 0, 0);
    if (result != 0) Script::ReportScriptError(ErrorText(thread), false);
    lua_settop(thread, base);
    // The result of EndCall is ignored, and s is not used after it because it may have been
    // deleted.
    EndCall(s);
    return result;
  }
};

// ---- LuaScript ----

LuaScript::LuaScript() {
  // Does nothing without an open interpreter. thread_ stays null, so every method returns early
  // and IsNotRunning is true.
  lua_State* master = g_master;
  if (!master || g_closing) return;
  lua_checkstack(master, 4);
  // The new thread is pushed on the master, and luaL_ref pops it into the registry. That anchor
  // keeps the collector from freeing the thread while the script lives.
  thread_ = lua_newthread(master);
  threadRef_ = luaL_ref(master, LUA_REGISTRYINDEX);
  lua_checkstack(thread_, 100);
  // Private globals G whose misses fall through to the shared globals.
  lua_createtable(thread_, 0, 0);
  // In Lua 5.1 each thread can have its own globals table. This script's writes land in the
  // private table, while reads that miss go through __index to the master's globals. Every script
  // thus sees the prelude and class tables but not another script's globals.
  lua_createtable(thread_, 0, 1);
  lua_pushvalue(thread_, LUA_GLOBALSINDEX);
  lua_setfield(thread_, -2, "__index");
  lua_setmetatable(thread_, -2);
  lua_replace(thread_, LUA_GLOBALSINDEX);
  // The running thread's script, for whoever needs it.
  lua_getfield(master, LUA_REGISTRYINDEX, kScriptsByThread);
  // Keyed by the thread pointer, so code holding only a lua_State can find its LuaScript.
  lua_pushlightuserdata(master, thread_);
  lua_pushlightuserdata(master, this);
  lua_rawset(master, -3);
  lua_pop(master, 1);
}

LuaScript::~LuaScript() {
  // Skipped while closing: lua_close frees the registry and the thread itself, and Detach has
  // already cleared thread_.
  if (thread_ && g_master && !g_closing) {
    lua_getfield(g_master, LUA_REGISTRYINDEX, kScriptsByThread);
    lua_pushlightuserdata(g_master, thread_);
    lua_pushnil(g_master);
    lua_rawset(g_master, -3);
    lua_pop(g_master, 1);
    luaL_unref(g_master, LUA_REGISTRYINDEX, threadRef_);
  }
}

void LuaScript::Compile(const char* path) {
  if (!path || !thread_) return;
  g_dumpBuffer.clear();
  std::string text;
  std::string error;
  int result = 0;
  if (ReadSourceText(path, text, error)) {
    // The chunk name is '@' plus the bare file name, so Lua messages read like "name.lua:12: ..."
    // without the directory.
    const std::string chunkName = "@" + Core::String::StripDirectory(Core::String(path)).ToStdString();
    result = luaL_loadbuffer(thread_, text.data(), text.size(), chunkName.c_str());
  } else {
    lua_pushstring(thread_, error.c_str());
    result = LUA_ERRFILE;
  }
  if (result != 0) {
    // The message stays on the thread, where LoadFile finds no chunk.
    Script::ReportScriptError(ErrorText(thread_), true);
    return;
  }
  // lua_dump leaves the function on the stack for LoadFile to run. The bytes kept in
  // compiledChunk_ let CloneFrom skip reading and parsing the file again.
  lua_dump(thread_, &DumpWriter, &g_dumpBuffer);
  compiledChunk_ = g_dumpBuffer;
  g_dumpBuffer.clear();
}

int LuaScript::LoadFile(const char* path) {
  if (!path) return LUA_ERRFILE;
  fileName_ = path;
  // The base is taken before Compile. Exactly one more value afterwards means Compile pushed
  // either the chunk or an error message.
  const int base = thread_ ? lua_gettop(thread_) : 0;
  Compile(path);
  // Running is set before any check, so a script whose file failed to load still counts as
  // running.
  state_ = 1;
  if (!thread_) return LUA_ERRRUN;
  // After a compile error or a missing file the message is on top. It is not a function, so the
  // stack is restored and LUA_ERRSYNTAX is returned in both cases.
  if (lua_gettop(thread_) != base + 1 || !lua_isfunction(thread_, -1)) {
    lua_settop(thread_, base);
    return LUA_ERRSYNTAX;
  }
  return LuaScriptAccess::RunChunk(this);
}

int LuaScript::CloneFrom(LuaScript* source) {
  state_ = 1;
  if (!thread_) return LUA_ERRRUN;
  if (!source || source->compiledChunk_.empty()) {
    Script::ReportScriptError("a script was cloned from one that has no compiled chunk", false);
    return LUA_ERRSYNTAX;
  }
  // A script cloning itself keeps its own chunk rather than assigning it to itself.
  if (source != this) compiledChunk_ = source->compiledChunk_;
  ChunkReader reader{&compiledChunk_, false};
  // The chunk comes from memory that Compile filled; this is the one path that loads binary
  // chunks. Its errors carry the name "loaded_chunk".
  const int result = lua_load(thread_, &ReadChunk, &reader, "=loaded_chunk");
  if (result != 0) {
    Script::ReportScriptError(ErrorText(thread_), false);
    // Removes the error message left by lua_load.
    lua_pop(thread_, 1);
    return result;
  }
  return LuaScriptAccess::RunChunk(this);
}

void LuaScript::SetGlobalObject(const char* name, Core::Object* object, bool borrowed) {
  if (!thread_ || !name) return;
  if (!object) {
    lua_pushnil(thread_);
  } else if (borrowed) {
    Core::BorrowedScriptPush borrow;
    object->PushToScript(thread_);
  } else {
    object->PushToScript(thread_);
  }
  // Sets the name in this script's private globals table, so other scripts do not see it.
  lua_setfield(thread_, LUA_GLOBALSINDEX, name);
}

// ---- The script list ----

LuaScript* CreateLuaScript() {
  // Also null while closing, so collectors run by lua_close cannot create scripts.
  if (!g_master || g_closing) return nullptr;
  auto* script = new ("Lua_ScriptEngine", __LINE__) LuaScript();
  Scripts().push_back(script);
  return script;
}

LuaScript* FindLuaScript(const char* path) {
  if (!path || !*path) return nullptr;
  for (LuaScript* script : Scripts()) {
    // Compares the name stored by LoadFile. A script made by CloneFrom sets no name and is never
    // found here.
    if (!script->IsDead() && script->GetFileName() == path) return script;
  }
  return nullptr;
}

void DestroyLuaScript(LuaScript* script) {
  if (!script) return;
  std::vector<LuaScript*>& scripts = Scripts();
  auto it = std::find(scripts.begin(), scripts.end(), script);
  // A pointer not in the list, including a second destroy of the same script, is ignored.
  if (it == scripts.end()) return;
  scripts.erase(it);
  LuaScriptAccess::Kill(script);
  if (LuaScriptAccess::ActiveCalls(script) > 0) return;  // deleted when its call returns
  delete script;
}

const std::vector<LuaScript*>& GetLuaScripts() { return Scripts(); }

// Null while closing, so code run by the collectors gets no state.
lua_State* GetMasterLuaState() { return g_closing ? nullptr : g_master; }

// ---- Values between scripts ----

namespace {

// True when both stacks belong to one interpreter (values move directly).
bool SameInterpreter(lua_State* a, lua_State* b) {
  // Threads of one state share one registry table. Equal pointers therefore mean lua_xmove may be
  // used between the two stacks.
  return lua_topointer(a, LUA_REGISTRYINDEX) == lua_topointer(b, LUA_REGISTRYINDEX);
}

double RawNumber(lua_State* L, int table, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, table);
  // Missing or non-numeric fields read as 0, and rawget bypasses metatables.
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  return value;
}

// One value of the source pushed onto the target; 1 when pushed.
int CopyValue(lua_State* source, int index, lua_State* target, bool shared) {
  switch (lua_type(source, index)) {
    case LUA_TNIL:
      lua_pushnil(target);
      return 1;
    case LUA_TBOOLEAN:
      lua_pushboolean(target, lua_toboolean(source, index));
      return 1;
    case LUA_TLIGHTUSERDATA:
      lua_pushlightuserdata(target, lua_touserdata(source, index));
      return 1;
    case LUA_TNUMBER:
      lua_pushnumber(target, lua_tonumber(source, index));
      return 1;
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(source, index, &length);
      lua_pushlstring(target, text, length);  // embedded zero bytes included
      return 1;
    }
    case LUA_TTABLE: {
      // Only the three class names below are rebuilt. X and Y are read for every table, even when
      // they go unused.
      const std::string className = Script::TableClassName(source, index);
      const Math::Vector2D xy(static_cast<float>(RawNumber(source, index, "X")),
                              static_cast<float>(RawNumber(source, index, "Y")));
      if (className == "Point2D") {
        PushPoint(target, xy);
      } else if (className == "Vector2D") {
        PushVector(target, xy);
      } else if (className == "Color") {
        PushColor(target, Math::Color(static_cast<float>(RawNumber(source, index, "R")),
                                      static_cast<float>(RawNumber(source, index, "G")),
                                      static_cast<float>(RawNumber(source, index, "B")),
                                      static_cast<float>(RawNumber(source, index, "A"))));
      } else {
        // Any other table is dropped and not counted, so the target can receive fewer values than
        // were asked for.
        return 0;
      }
      return 1;
    }
    case LUA_TUSERDATA: {
      if (shared) {
        // The same handle: the object's count and ownership stay as they are.
        lua_pushvalue(source, index);
        if (source != target) lua_xmove(source, target, 1);
        return 1;
      }
      // Across interpreters the object pushes itself anew. A userdata without an object handle is
      // dropped.
      Core::ScriptHandle* handle = Core::ToScriptHandle(source, index);
      if (!handle || !handle->asObject) return 0;
      handle->asObject->PushToScript(target);
      return 1;
    }
    default:  // functions and threads stay where they are
      return 0;
  }
}

}  // namespace

// Copies a run of the source's values onto the target:
//  - skip != 0: values skip + 2 .. n (after a function name and a result
//    count); nothing when the source holds one value or none;
//  - else with last != 0 and n > last: the last `last` values;
//  - else values 1 .. last (none for 0; missing ones are not made up).
// nil, booleans, light userdata, numbers and strings are copied; point,
// vector and colour tables (by their "className") are made anew on the
// target; objects arrive as the same object; other tables, functions and
// threads are left out and not counted. The source's stack is unchanged.
int CopyLuaValues(lua_State* source, lua_State* target, int skip, int last) {
  if (!source || !target) return 0;
  const int n = lua_gettop(source);
  // Needs room for every value plus one; without it, 0 is returned and nothing is pushed.
  if (!lua_checkstack(target, n + 1)) return 0;
  // With skip set, the stack must hold at least the name and one more value.
  if (skip != 0 && n <= 1) return 0;
  if (last < 0) last = 0;
  int first = 1;
  int end = 0;
  if (skip != 0) {
    // For example, CallObjectFunction's stack (name, count, a, b) with skip 1 gives first 3 and
    // end 4, copying a and b.
    first = skip + 2;
    end = n;
  } else if (last != 0 && n > last) {
    // For example, n = 5 and last = 2 copy values 4 and 5.
    first = n - last + 1;
    end = n;
  } else {
    // For example, last = 3 with n = 2 copies values 1 and 2, and last = 0 copies nothing.
    end = std::min(last, n);
  }
  const bool shared = SameInterpreter(source, target);
  int pushed = 0;
  for (int i = first; i <= end; ++i) pushed += CopyValue(source, i, target, shared);
  return pushed;
}

namespace Script {

// Duplicates are ignored, so a library that registers twice is still called once per opening.
void AddClassRegistrar(ClassRegistrar registrar) {
  if (!registrar) return;
  std::vector<ClassRegistrar>& registrars = Registrars();
  if (std::find(registrars.begin(), registrars.end(), registrar) == registrars.end()) registrars.push_back(registrar);
}

bool OpenInterpreter() {
  // An interpreter already open is kept as it is, and the registrars are not run again.
  if (g_master) return true;
  lua_State* L = luaL_newstate();
  if (!L) return false;
  OpenLibraries(L);
  lua_newtable(L);
  // The thread-to-script table that the script constructor and destructor write to.
  lua_setfield(L, LUA_REGISTRYINDEX, kScriptsByThread);
  // The prelude runs before g_master is set. If it fails, the state is closed and g_master stays
  // null, so no script can be created.
  if (luaL_loadbuffer(L, kPrelude, sizeof kPrelude - 1, "=prelude") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    ReportScriptError(ErrorText(L), false);
    lua_close(L);
    return false;
  }
  // g_master is set before the registrars run, so a registrar that asks for the master state gets
  // it.
  g_master = L;
  RegisterClass(L, "Object");
  RegisterEngineClasses(L);
  for (ClassRegistrar registrar : Registrars()) registrar(L);
  // Discards anything the registrars left on the master's stack.
  lua_settop(L, 0);
  return true;
}

void CloseInterpreter() {
  if (!g_master) return;
  // From here, CreateLuaScript, GetMasterLuaState and IsInterpreterOpen see no interpreter.
  // Destructors run by lua_close also leave the registry alone.
  g_closing = true;
  // Detaching first means no script keeps a thread pointer that lua_close frees. The scripts
  // themselves stay until their holders destroy them.
  for (LuaScript* script : Scripts()) LuaScriptAccess::Detach(script);
  lua_close(g_master);
  g_master = nullptr;
  g_closing = false;
  // Clearing it means the first runtime error of a later interpreter prints, even if it repeats
  // the last one.
  g_lastRuntimeError.clear();
}

bool IsInterpreterOpen() { return g_master != nullptr && !g_closing; }

std::string ScriptPath(const std::string& name) { return PAL::ResourcePath("Scripts", name); }

namespace {

// The hook call shared by the forms below: `push` pushes the arguments and
// returns their count.
template <class Push>
bool CallHook(LuaScript* script, const char* name, int results, Push push,
              void (*read)(lua_State*, void*) = nullptr, void* context = nullptr) {
  // Returns false without touching any stack when there is no script, no name, or the script is
  // not running.
  if (!script || !name || script->IsNotRunning()) return false;
  lua_State* thread = script->GetThread();
  const int top = lua_gettop(thread);
  // Makes room for the function, the arguments and the results.
  if (!lua_checkstack(thread, 4 + results)) return false;
  Script::PushRawGlobal(thread, name);
  if (!lua_isfunction(thread, -1)) {
    lua_settop(thread, top);
    return false;
  }
  // Arguments are pushed only once the function is known to exist, so a missing hook costs no
  // pushes.
  const int arguments = push(thread);
  // The count keeps a DestroyLuaScript run by the hook from deleting the script until EndCall
  // below.
  LuaScriptAccess::BeginCall(script);
  const int result = lua_pcall(thread, arguments, results, 0);
  if (result != 0) {
    ReportScriptError(ErrorText(thread), false);
  } else if (read) {
    // pcall with a fixed count pads or trims to results values, so read finds exactly that many,
    // starting at index -results.
    read(thread, context);
  }
  // The stack is restored before EndCall, which may delete the script.
  lua_settop(thread, top);
  LuaScriptAccess::EndCall(script);
  return result == 0;
}

}  // namespace

bool CallFunction(LuaScript* script, const char* name) {
  return CallHook(script, name, 0, [](lua_State*) { return 0; });
}

bool CallFunction(LuaScript* script, const char* name, double argument) {
  return CallHook(script, name, 0, [argument](lua_State* thread) {
    lua_pushnumber(thread, argument);
    return 1;
  });
}

bool CallFunction(LuaScript* script, const char* name, Core::Object* argument) {
  return CallHook(script, name, 0, [argument](lua_State* thread) {
    if (argument) {
      argument->PushToScript(thread);
    } else {
      lua_pushnil(thread);
    }
    return 1;
  });
}

bool CallFunctionForResults(LuaScript* script, const char* name, double argument, int results,
                            void (*read)(lua_State* thread, void* context), void* context) {
  // A negative count is treated as 0, so read then sees no values.
  if (results < 0) results = 0;
  return CallHook(
      script, name, results,
      [argument](lua_State* thread) {
        lua_pushnumber(thread, argument);
        return 1;
      },
      read, context);
}

int CallObjectFunction(lua_State* caller, LuaScript* target) {
  // Expects (name, count, values...) on the caller. Without a string name nothing runs and 0 is
  // returned.
  if (!caller || !target || target->IsNotRunning() || lua_type(caller, 1) != LUA_TSTRING) return 0;
  int results = 0;
  if (lua_type(caller, 2) == LUA_TNUMBER) {
    const lua_Number n = lua_tonumber(caller, 2);
    // The count is truncated and capped at half the C stack limit. For example, 2.9 gives 2, and a
    // missing or negative count gives 0.
    results = n > 0 ? static_cast<int>(std::min<lua_Number>(n, LUAI_MAXCSTACK / 2)) : 0;
  }
  const char* name = lua_tostring(caller, 1);
  lua_State* thread = target->GetThread();
  const int callerTop = lua_gettop(caller);
  const int threadTop = lua_gettop(thread);
  // Makes room for the function and results on the thread, and for the copied results on the
  // caller.
  if (!lua_checkstack(thread, 2 + results) || !lua_checkstack(caller, results + 1)) return 0;
  Script::PushRawGlobal(thread, name);
  if (!lua_isfunction(thread, -1)) {
    lua_settop(thread, threadTop);
    return 0;
  }
  LuaScriptAccess::BeginCall(target);
  int pushed = 0;
  if (thread == caller) {
    // A script calling itself: the values are on this very stack.
    const int arguments = callerTop > 2 ? callerTop - 2 : 0;
    if (!lua_checkstack(caller, arguments + results)) {
      lua_settop(caller, callerTop);
      LuaScriptAccess::EndCall(target);
      return 0;
    }
    for (int i = 3; i <= callerTop; ++i) lua_pushvalue(caller, i);
    // On success the results stay on top of the caller's stack, which is where the binding returns
    // them from.
    if (lua_pcall(caller, arguments, results, 0) == 0) {
      pushed = results;
    } else {
      ReportScriptError(ErrorText(caller), false);
      // Drops the error message; pcall has already consumed the function and the arguments.
      lua_settop(caller, callerTop);
    }
  } else {
    // Copies values 3 onwards. Values the other interpreter cannot take are dropped, so copied may
    // be smaller than the number of arguments.
    const int copied = CopyLuaValues(caller, thread, 1, 0);
    if (lua_pcall(thread, copied, results, 0) == 0) {
      // Copies the last results values of the thread back. Dropped tables lower the count that is
      // returned.
      pushed = CopyLuaValues(thread, caller, 0, results);
    } else {
      ReportScriptError(ErrorText(thread), false);
    }
    // Restores the target's stack whether or not the call failed.
    lua_settop(thread, threadTop);
  }
  LuaScriptAccess::EndCall(target);
  return pushed;
}

void ReportScriptError(const char* message, bool fatal) {
  const std::string text = message ? message : "(no message)";
  // Only non-fatal messages are deduplicated, and only against the last one. A, A, B, A prints A,
  // B, A, and a fatal message is always printed and not recorded.
  if (!fatal) {
    if (text == g_lastRuntimeError) return;  // the same failure every frame
    g_lastRuntimeError = text;
  }
  std::fprintf(stderr, "Script Error: %s\n", text.c_str());
  std::fflush(stderr);
  if (!fatal) return;
  // A fatal error shows a box only where the platform can show one; the quit is posted either way.
  if (PAL::CanShowMessageBoxes()) {
    PAL::ShowMessageBox("Script Error", text.c_str(), PAL::kMessageBoxIconError, PAL::kMessageBoxOK);
  }
  PAL::PostQuit();
}

}  // namespace Script
