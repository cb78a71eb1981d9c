// Entries that are not regular files (a named pipe, a device node, a
// socket, a link that leads nowhere), for the tests of what the engine and
// the game do when one stands where a file should be: they never open it,
// never wait on it, and never write or replace it.
//
// Design: a named pipe comes with a watcher at its other end, so that a
// reader or writer that opens it after all is seen doing so and is let go
// at once (it meets the end of the file, or a reader that takes what it
// writes), instead of hanging the test for ever. A device node is a copy
// of the null device (reading it ends at once, writing it loses the bytes):
// making one needs the right to (root in CI); where that is refused the
// case says why and is skipped.
#pragma once
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace SpecialFiles {

enum class Kind { kPipe, kDevice, kSocket, kDanglingLink };

inline const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kPipe: return "a named pipe";
    case Kind::kDevice: return "a device node";
    case Kind::kSocket: return "a socket";
    case Kind::kDanglingLink: return "a link that leads nowhere";
  }
  return "";
}

// Makes an entry of `kind` at `path`: an empty string when made, else why
// it could not be (a device node needs the right to make one).
inline std::string Make(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::kPipe:
      if (mkfifo(path.c_str(), 0644) == 0) return "";
      return std::string("mkfifo: ") + std::strerror(errno);
    case Kind::kDevice:
      if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return "";
      return std::string("no device node can be made here (mknod: ") + std::strerror(errno) + ")";
    case Kind::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() >= sizeof address.sun_path) return "the socket's path is too long";
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return std::string("socket: ") + std::strerror(errno);
      // The entry stays once the socket is closed: a socket file that no
      // one listens on, as a crashed server leaves.
      const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      const int code = errno;
      close(fd);
      return bound ? "" : std::string("bind: ") + std::strerror(code);
    }
    case Kind::kDanglingLink: {
      std::error_code error;
      std::filesystem::create_symlink(path + ".nowhere", path, error);
      return error ? error.message() : "";
    }
  }
  return "no such kind";
}

// What an entry is, as far as a test can tell that it is still the same:
// its kind, its inode and, for a device, which device. Links are not
// followed.
struct Identity {
  mode_t type = 0;
  ino_t inode = 0;
  dev_t device = 0;
  bool operator==(const Identity& other) const {
    return type == other.type && inode == other.inode && device == other.device;
  }
};

inline Identity IdentityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  return {static_cast<mode_t>(st.st_mode & S_IFMT), st.st_ino, st.st_rdev};
}

// A named pipe's other end, held by a thread of the test, for code under
// test that must not open the pipe as a reader (`kReaders`: the watcher
// writes) or as a writer (`kWriters`: the watcher reads). Should the code
// open it after all, the watcher's open, which waits for the other side,
// returns and lets the code go: a reader meets the end of the file, a
// writer's bytes are taken until it closes. Whether the code opened it is
// told by the system (inotify), which notes every open of the pipe as the
// open returns: the test's own looks at the entry open nothing.
class PipeWatch {
 public:
  enum Side { kReaders, kWriters };

  PipeWatch(const std::string& path, Side side) : side_(side) {
    // The pipe itself, whatever comes to stand at its path later (a faulty
    // replacement, say): the watcher reaches it through this handle, which
    // opens nothing.
    pipe_ = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (pipe_ >= 0) {
      through_ = "/proc/self/fd/" + std::to_string(pipe_);
    } else {
      why_ = std::string("the pipe cannot be reached (open: ") + std::strerror(errno) + ")";
    }
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) {
      why_ = std::string("no open of the pipe can be seen (inotify_init1: ") + std::strerror(errno) + ")";
    } else if (inotify_add_watch(notify_, path.c_str(), IN_OPEN) < 0) {
      why_ = std::string("no open of the pipe can be seen (inotify_add_watch: ") + std::strerror(errno) + ")";
      close(notify_);
      notify_ = -1;
    }
    // Every open of the code is met, however many it makes.
    thread_ = std::thread([this] {
      while (!stop_ && !through_.empty()) {
        const int fd = open(through_.c_str(), (side_ == kReaders ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) break;
        if (side_ == kWriters) {
          char buffer[4096];
          while (read(fd, buffer, sizeof buffer) > 0) {
          }
        }
        close(fd);
      }
      done_ = true;
    });
  }
  ~PipeWatch() {
    // The watcher's open waits for the other side: it is given here, until
    // the watcher has seen that it is to stop.
    stop_ = true;
    while (!done_) {
      const int fd = open(through_.c_str(), (side_ == kReaders ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
      std::this_thread::yield();
    }
    thread_.join();
    if (notify_ >= 0) close(notify_);
    if (pipe_ >= 0) close(pipe_);
  }
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;

  // The test's check that nothing opened the pipe since the watch began
  // (`what` says which open that would have been). With the watch off it
  // checks nothing and sets `skipped` to why, so that the test skips with
  // the reason once its other checks have run, rather than passing.
  void ExpectUnopened(const std::string& what, std::string& skipped) {
    if (!Watching()) {
      skipped = why_;
      return;
    }
    EXPECT_FALSE(Opened()) << what;
  }

 private:
  // Whether the pipe is watched at all: inotify may be unavailable, or
  // out of instances when many tests run at once (`why_` says which).
  // Unwatched, no open of the pipe can be seen.
  bool Watching() const { return notify_ >= 0 && pipe_ >= 0; }
  bool Opened() {
    char events[4096];
    while (notify_ >= 0 && read(notify_, events, sizeof events) > 0) opened_ = true;
    return opened_;
  }

  Side side_;
  int pipe_ = -1;
  std::string through_;
  int notify_ = -1;
  std::string why_;
  bool opened_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace SpecialFiles
