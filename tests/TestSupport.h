// Shared helpers for the test executables.
#pragma once
#include <string>

namespace ZvTest {
// Folder of the running test executable (Resources/ lies beside it).
std::string ExecutableDir();
}
