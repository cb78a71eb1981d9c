// The program's entry: the arguments, joined by blanks, are the command
// line handed to the engine, whose result is the exit code.
#include <string>

#include "engine/Engine_Main.h"
#include "platform/PAL_Heap.h"
#include "platform/PAL_MessagePump.h"

int main(int argc, char** argv) {
  // Before anything else can start a thread: the heap the game's loads are
  // built for (platform/PAL_Heap.h says why).
  PAL::ApplyHeapPolicy();
  // First of all: a termination request that comes while the program is
  // still starting (a session ending, a test's time running out) must end
  // it through the normal quit, with exit code 0 and the files written,
  // not kill it.
  PAL::CatchQuitSignals();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return Engine::Main(commandLine.c_str());
}
