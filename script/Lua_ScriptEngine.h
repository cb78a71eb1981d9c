// The script binding: the Lua 5.1 interpreter, the scripts that game
// objects, levels, the game and particle emitters carry, and the calls
// between them and the engine.
//
// Design note.
// - One interpreter (the master state) serves every script. Nothing opens
//   it but Script::OpenInterpreter: the game runs without one, and then no
//   script is created and every hook is a no-op. Opening makes the state
//   with the base, string, table and math libraries (no file, OS, package
//   or debug access; load and loadstring take source text only), defines
//   the value constructors scripts and engine share ("CreatePoint",
//   "CreateVector", "CreateColor", "CreateSize", "CreateMatrix", the
//   collision-record and array constructors; a script library may replace
//   them), and registers every class: the engine's own tables, then those
//   of each library that called AddClassRegistrar at start-up (the
//   framework; gui and network likewise). Objects reach scripts as handles
//   (core/Core_ScriptHandle.h) under their class's metatable
//   (script/Lua_Classes.h).
// - A LuaScript is one loaded script file: a Lua thread of the master,
//   kept by a registry reference (luaL_ref, released with luaL_unref), with
//   private globals that fall back to the shared ones. The first script of
//   a file compiles it; later ones load the compiled chunk kept in memory
//   (never bytecode from a file). Script files are source text read from
//   Resources/Scripts/ by plain file name only (ScriptPath).
// - Hooks (CallFunction) run a global function of the script's thread
//   protected, only when it is a function; the thread's stack top is
//   restored after every call, error or not. Script errors never unwind
//   through C++ frames: bindings return instead of raising, and the few
//   raises (a receiver of the wrong class, a property setter given a
//   non-number) happen in dispatch frames that hold no C++ object.
// - A compile error or a missing file prints "Script Error: <message>" on
//   stderr, shows a message box only where a person can see one (a
//   display and a terminal), and asks the application to quit. A runtime
//   error of a hook is printed the same way (once while it repeats) and
//   the game goes on.
// - A library's classes reach scripts in three steps: each class pushes
//   itself with Core::PushObjectToScript(state, this, "Name") (counted for
//   Core::Objects, borrowed otherwise; a plain class calls
//   Core::ForgetScriptObject(this) in its destructor); values made for a
//   script go over with Core::PushCopyToScript(state, new T(...)); and a
//   registrar given to AddClassRegistrar at start-up registers the tables
//   (Script::RegisterMethods, RegisterEntries or RegisterMethod, and
//   RegisterProperties: script/Lua_Classes.h). Points, vectors and colours
//   use the converters of script/Lua_Conversions.h, other value tables
//   Script::PushConstructedTable; records with script values use
//   script/Lua_ValueStream.h.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"

struct lua_State;

class LuaScript : public Core::Object {
 public:
  // A new thread of the master state with private globals; not running.
  LuaScript();
  ~LuaScript() override;
  LuaScript(const LuaScript&) = delete;
  LuaScript& operator=(const LuaScript&) = delete;

  // Compiles the file (source text only) and runs it once on the script's
  // thread; the script is then running whatever happened. A compile error
  // or a missing file is reported and asks the application to quit. Returns
  // 0 when the chunk ran, else the Lua error code.
  int LoadFile(const char* path);
  // Compiles the file and keeps its chunk on the thread and in memory.
  void Compile(const char* path);
  // Loads the compiled chunk of `source` (which another script compiled)
  // and runs it; running afterwards. 0 when the chunk ran.
  int CloneFrom(LuaScript* source);
  bool IsNotRunning() const { return state_ != 1 || !thread_; }

  lua_State* GetThread() const { return thread_; }
  const Core::String& GetFileName() const { return fileName_; }
  bool IsDead() const { return dead_; }
  const std::vector<uint8_t>& GetCompiledChunk() const { return compiledChunk_; }

  // Stores the object as a global of this script; with `borrowed` the
  // script holds no reference (a holder handing itself over as "self").
  void SetGlobalObject(const char* name, Core::Object* object, bool borrowed);

 private:
  friend class LuaScriptAccess;
  lua_State* thread_ = nullptr;
  int threadRef_ = -2;  // LUA_NOREF
  int32_t state_ = 0;
  bool dead_ = false;
  int32_t activeCalls_ = 0;  // calls into the thread under way
  std::vector<uint8_t> compiledChunk_;
  Core::String fileName_;
};

// A new script in the script list (null while no interpreter is open).
LuaScript* CreateLuaScript();
// The first script of the list compiled from that path, or null.
LuaScript* FindLuaScript(const char* path);
// Deletes a script of the list (at once, or when the call running on its
// thread returns); anything else is ignored.
void DestroyLuaScript(LuaScript* script);
// Every live script, in creation order.
const std::vector<LuaScript*>& GetLuaScripts();

// The master state, or null.
lua_State* GetMasterLuaState();

// Copies values from one script stack to another (see the .cpp); returns
// how many were pushed onto the target.
int CopyLuaValues(lua_State* source, lua_State* target, int skip, int last);

namespace Script {

using ClassRegistrar = void (*)(lua_State* state);

// Runs at every OpenInterpreter, after the engine's own classes. Libraries
// above the binding call it from their start-up registration.
void AddClassRegistrar(ClassRegistrar registrar);

// Opens the master state (see the design note); true when it is open.
bool OpenInterpreter();
// Closes it: scripts stop running (their objects stay until their holders
// destroy them), and what scripts held is released.
void CloseInterpreter();
bool IsInterpreterOpen();

// Registers the classes below the framework (geometry, input, collision,
// physics) with the state.
void RegisterEngineClasses(lua_State* state);

// "<executable folder>/Resources/Scripts/<name>"; empty (and said on
// stderr) for a name that is not a plain file name.
std::string ScriptPath(const std::string& name);

// Hooks: the script's global function `name`, called protected with the
// given argument and no results, when the script runs and the global is a
// function. False when nothing ran or the call failed (reported).
bool CallFunction(LuaScript* script, const char* name);
bool CallFunction(LuaScript* script, const char* name, double argument);
bool CallFunction(LuaScript* script, const char* name, Core::Object* argument);
// The same with `results` results, left on the thread's stack for
// `read` (index -results is the first); the top is restored afterwards.
bool CallFunctionForResults(LuaScript* script, const char* name, double argument, int results,
                            void (*read)(lua_State* thread, void* context), void* context);

// The "ObjectFunction" method: (function name, result count, values...)
// on `caller`'s stack runs that global function of `target` with the
// values and copies its results back; returns how many.
int CallObjectFunction(lua_State* caller, LuaScript* target);

// Prints "Script Error: <message>" on stderr; `fatal` also shows the box
// (display and terminal only) and asks the application to quit.
void ReportScriptError(const char* message, bool fatal);

}  // namespace Script
