// The program's entry: the arguments, joined by blanks, are the command
// line handed to the engine, whose result is the exit code.
#include <string>

#include "engine/Engine_Main.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return Engine::Main(commandLine.c_str());
}
