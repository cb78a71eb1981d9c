// What the Core library needs of the operating system: a mutex for the Core
// lock, a monotonic clock, and a safe way to open the files of disk
// streams.
//
// Core is the bottom of the engine and names no folder above it; the
// platform layer supplies these services instead (platform/PAL_CoreServices
// installs them while the program's statics are built, before main). Until
// then nothing can lock and the clock reads 0.
#pragma once
#include <cstdio>

namespace Core {

struct SystemServices {
  // A normal (non-recursive) mutex, or null when none can be made.
  void* (*createMutex)();
  bool (*destroyMutex)(void* mutex);
  // A bare lock and unlock of that mutex, the allocator's hot path: they
  // never allocate (they guard the allocator itself) and keep no holder
  // record. An unlock comes from the thread that locked.
  void (*lock)(void* mutex);
  void (*unlock)(void* mutex);
  // Milliseconds, monotonic, from any thread.
  double (*milliseconds)();
  // True when the fine monotonic clock answers.
  bool (*fineClock)();
  // The file at `path` for binary reading (`write` false) or for writing
  // from its start (`write` true, made when missing), by the platform's
  // one rule for opening files: only a regular file is handed out, the
  // open never waits on a pipe, and a pipe or a device at the path is
  // refused without being opened, even one renamed over the file while it
  // is opened (the platform names the one narrow exception). Null when
  // refused.
  std::FILE* (*openFile)(const char* path, bool write);
};

// Every member must be set. Called once, before any thread starts.
void InstallSystemServices(const SystemServices& services);
// Null until installed.
const SystemServices* GetSystemServices();

}  // namespace Core
