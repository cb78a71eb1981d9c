// main() for every test executable: the tests never need a display, a
// sound card or a person at the keyboard.
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>

namespace ZvTest {
std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace ZvTest

// Sanitizer settings baked into the test executables. Allocation-failure
// tests need a null from malloc rather than an abort. Leaks are checked in
// every executable, those that open an OpenGL context too: the sanitizer
// build keeps the driver loaded, so tests/lsan.supp names its blocks.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

int main(int argc, char** argv) {
  setenv("ZORVANE_HEADLESS", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  // Network traffic stays on loopback: this address stands for the host,
  // and sockets refuse any destination outside 127.0.0.0/8.
  setenv("ZORVANE_NET_TEST_ADDRESS", "127.0.0.1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  return RUN_ALL_TESTS();
}
