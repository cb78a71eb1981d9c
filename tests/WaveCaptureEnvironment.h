// The test environment of an executable that listens to OpenAL Soft through
// its wave-file backend: a folder of this process for fixtures and the
// capture, made before the first OpenAL call. Apart from SoundCapture.h so
// that the benchmark, which has no test framework, can use that one.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Core_Initializer.h"
#include "tests/SoundCapture.h"

namespace SoundCapture {

// This process's folder and the capture file in it, set by the environment.
inline std::string& CaptureDir() {
  static std::string dir;
  return dir;
}
inline std::string& CapturePath() {
  static std::string path;
  return path;
}

class WaveCaptureEnvironment : public ::testing::Environment {
 public:
  // `prefix` names the folder under /tmp; `extraConfig` adds lines to the
  // backend's [general] section.
  explicit WaveCaptureEnvironment(const char* prefix, const char* extraConfig = "")
      : prefix_(prefix), extra_(extraConfig) {}

  void SetUp() override {
    // Static, so that it goes after everything the tests made and before
    // the global thread manager at exit, also in a death test's child.
    static Core::Initializer core;
    std::string pattern = "/tmp/" + prefix_ + "XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    CaptureDir() = pattern;
    // Also for a death test's child, which leaves through exit() without
    // tearing the environment down.
    std::atexit([] { RemoveDir(); });
    CapturePath() = UseWaveBackend(CaptureDir(), extra_);
    ASSERT_FALSE(CapturePath().empty());
  }
  void TearDown() override { RemoveDir(); }

 private:
  static void RemoveDir() {
    std::error_code ec;
    if (!CaptureDir().empty()) std::filesystem::remove_all(CaptureDir(), ec);
  }

  std::string prefix_;
  const char* extra_;
};

// A death test's child, where the framework's checks do not reach the
// parent: OpenAL Soft starts with a backend list that opens nothing, as on a
// machine without a sound card, and each failed check is named on stderr
// and counted for the exit code.
class NoDeviceChild {
 public:
  NoDeviceChild() { setenv("ALSOFT_DRIVERS", "no-such-backend", 1); }
  void operator()(bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failures_;
    }
  }
  int Failures() const { return failures_; }

 private:
  int failures_ = 0;
};

}  // namespace SoundCapture
