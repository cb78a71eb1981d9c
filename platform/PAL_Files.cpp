#include "platform/PAL_Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace PAL {

namespace {

// What the symbolic link at `path` holds; false (errno set) when it
// cannot be read.
bool ReadLink(const char* path, std::string* text) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink(path, &buf[0], buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      *text = buf;
      return true;
    }
    buf.resize(buf.size() * 2);  // may have been cut: try a larger buffer
  }
}

std::string ReadExecutablePath() {
  std::string path;
  return ReadLink("/proc/self/exe", &path) ? path : ".";
}

std::string g_executableName;
std::string g_executableDirectory;

}  // namespace

void SplitExecutablePath(const std::string& path, std::string* directory, std::string* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    if (directory) *directory = path;
    if (name) *name = path;
    return;
  }
  if (directory) *directory = path.substr(0, slash);
  if (name) *name = path.substr(slash + 1);
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string ResourceFolder(const char* kind) {
  std::string folder;
  SplitExecutablePath(ReadExecutablePath(), &folder, nullptr);
  folder += "/Resources";
  if (kind && *kind) {
    folder += '/';
    folder += kind;
  }
  return folder;
}

std::string ResourcePath(const char* kind, const std::string& name) {
  if (!IsPlainFileName(name)) {
    std::fprintf(stderr, "Refused resource name \"%s\" under %s: not a plain file name\n", name.c_str(),
                 kind ? kind : "Resources");
    return std::string();
  }
  return ResourceFolder(kind) + "/" + name;
}

// ---- Opening a file ----

namespace {

bool Refuse(FileOpenError* error, FileOpenError::Kind kind, const std::string& reason) {
  if (error) {
    error->kind = kind;
    error->reason = reason;
  }
  return false;
}

// The system's reason for `code`; "no such file" is the one that says the
// file is missing.
bool RefuseFor(FileOpenError* error, int code) {
  return Refuse(error, code == ENOENT ? FileOpenError::kMissing : FileOpenError::kOther, std::strerror(code));
}

// True for a regular file; anything else is refused by what it is.
bool IsRegularFile(const struct stat& st, FileOpenError* error) {
  if (S_ISREG(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) return Refuse(error, FileOpenError::kFolder, "it is a folder");
  return Refuse(error, FileOpenError::kNotRegularFile, "it is not a regular file");
}

// Where a handle is reopened: the system's folder of the process's own
// descriptors, unless a test has put a stand-in in its place for its
// thread.
const char* const kHandleFolder = "/proc/self/fd";
thread_local std::string t_handleFolderForTests;

// Without /proc, how long a lease holder is waited for: a little over the
// system's default lease-break time (45 s), after which the system takes
// the lease back itself and the open goes through. A system set to a
// longer time outlasts it, and the open is refused with the system's word
// for the wait ("Resource temporarily unavailable").
constexpr std::chrono::seconds kLeaseWait{60};
// Between two tries of the open while the holder lets go.
constexpr std::chrono::milliseconds kLeaseRetry{5};

// True when `now` is the regular file the handle looked at (`looked`):
// anything else is refused, by what it is or as another file.
bool IsFileLookedAt(const struct stat& now, const struct stat& looked, FileOpenError* error) {
  if (!IsRegularFile(now, error)) return false;
  if (now.st_dev == looked.st_dev && now.st_ino == looked.st_ino) return true;
  return Refuse(error, FileOpenError::kOther, "another file took its place as it was opened");
}

// True while `path` still leads to the file looked at; else refused as
// above, or for why it cannot be looked at (nothing there: missing).
bool PathLeadsToFileLookedAt(const char* path, const struct stat& looked, FileOpenError* error) {
  struct stat now;
  if (stat(path, &now) != 0) return RefuseFor(error, errno);
  return IsFileLookedAt(now, looked, error);
}

// The file looked at, opened by its path where its handle cannot be
// reopened (no /proc), by an open that cannot wait; -1 when refused. A
// lease is the one thing waited for (see OpenRegularFile).
int OpenLookedAtByPath(const char* path, int access, const struct stat& looked, FileOpenError* error) {
  const auto giveUp = std::chrono::steady_clock::now() + kLeaseWait;
  for (;;) {
    const int fd = open(path, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      struct stat now;
      if (fstat(fd, &now) != 0) {
        RefuseFor(error, errno);
      } else if (IsFileLookedAt(now, looked, error)) {
        // Handed out blocking, as the /proc path hands it.
        const int mode = fcntl(fd, F_GETFL);
        if (mode >= 0 && fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) == 0) return fd;
        RefuseFor(error, errno);
      }
      close(fd);
      return -1;
    }
    const int code = errno;
    // What the open met may not be the file looked at (a socket or a pipe
    // without a reader refuses a non-blocking open): it is refused for
    // what stands there now, and only the file itself for the system's
    // reason.
    if (!PathLeadsToFileLookedAt(path, looked, error)) return -1;
    // The refused open has told the lease holder to let go: the same open
    // goes through once it has (or once the system has taken the lease).
    if (code != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
      RefuseFor(error, code);
      return -1;
    }
    std::this_thread::sleep_for(kLeaseRetry);
  }
}

// A descriptor of the regular file at `path`, or -1.
//
// Design: the entry is first taken by a handle that opens nothing
// (O_PATH): no pipe is waited on and no device's driver is called. What
// that handle refers to is looked at, and only a regular file is then
// opened. Where /proc is mounted, it is opened through the handle
// (/proc/self/fd), so the file opened is the file looked at, whatever is
// renamed over its path meanwhile. Where it is not (a chroot, a sandbox or
// container that leaves it out: the reopen finds no such file), the path
// itself is opened, by an open that cannot wait (O_NONBLOCK, cleared once
// the file is known), and the descriptor is handed out only if it is the
// file looked at (same device and inode, a regular file). Only the file
// looked at is handed out on both paths; but without /proc, an entry
// renamed over the path between the look and the open is opened before it
// is refused: a pipe without waiting for its other end, a device by its
// driver's own open.
//
// Leases: another process may hold a lease on the file (fcntl F_SETLEASE:
// a file server, a sync tool). An open that conflicts with it tells the
// holder to let go and waits until it has, as any program's open does, for
// at most the system's lease-break time (45 s by default), after which the
// system takes the lease back. Refusing at once would keep the game from
// starting whenever a file server holds its best results, so the wait is
// kept. Through /proc, the open waits in the system. Without /proc, the
// non-blocking open is refused (EWOULDBLOCK) once it has told the holder;
// it is tried again every few milliseconds while the path still leads to
// the regular file looked at (anything else there is refused at once), for
// at most kLeaseWait, and the path is never opened in a way that waits.
// Either way the open waits for a lease and for nothing else.
//
// A missing file that is to be written is made only where nothing stands
// (O_EXCL); should something take its name first, it is looked at as
// above. The one exception is a link that leads nowhere, where writing
// makes the file at the link's end as any open for writing does, by an
// open that cannot wait (O_NONBLOCK), before it too is looked at as above:
// only a regular file is ever handed out, but something made at the link's
// end between the look and that open is opened (and refused) before it is
// seen.
int OpenRegularFile(const char* path, int flags, FileOpenError* error) {
  if (!path || !*path) {
    Refuse(error, FileOpenError::kOther, "no file name");
    return -1;
  }
  const int access = flags & O_ACCMODE;
  // A look, then a making where nothing stands; a name with nothing to
  // look at behind it after that is a link that leads nowhere: the file
  // is made at its end and looked at once more.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int entry = open(path, O_PATH | O_CLOEXEC);
    if (entry >= 0) {
      struct stat st;
      int fd = -1;
      if (fstat(entry, &st) != 0) {
        RefuseFor(error, errno);
      } else if (IsRegularFile(st, error)) {
        const std::string through =
            (t_handleFolderForTests.empty() ? kHandleFolder : t_handleFolderForTests) + "/" + std::to_string(entry);
        fd = open(through.c_str(), access | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno == ENOENT) {
          fd = OpenLookedAtByPath(path, access, st, error);
        } else if (fd < 0) {
          RefuseFor(error, errno);
        }
      }
      close(entry);
      if (fd >= 0 && error) *error = FileOpenError();
      return fd;
    }
    if (errno != ENOENT || !(flags & O_CREAT)) break;
    int fd = open(path, access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      if (error) *error = FileOpenError();
      return fd;
    }
    if (errno != EEXIST) break;
    if (attempt > 0) {
      fd = open(path, access | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0) break;
      close(fd);
    }
  }
  RefuseFor(error, errno);
  return -1;
}

std::FILE* OpenStream(const char* path, int flags, const char* mode, FileOpenError* error) {
  const int fd = OpenRegularFile(path, flags, error);
  if (fd < 0) return nullptr;
  // Emptied only now that it is known to be a regular file: a pipe or a
  // device in its place is never cut.
  if ((flags & O_WRONLY) && ftruncate(fd, 0) != 0) {
    RefuseFor(error, errno);
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, mode);
  if (!file) {
    RefuseFor(error, errno);
    close(fd);
  }
  return file;
}

}  // namespace

std::FILE* OpenFileForReading(const char* path, FileOpenError* error) {
  return OpenStream(path, O_RDONLY, "rb", error);
}

std::FILE* OpenFileForWriting(const char* path, FileOpenError* error) {
  return OpenStream(path, O_WRONLY | O_CREAT, "wb", error);
}

void SetHandleFolderForTests(const std::string& folder) { t_handleFolderForTests = folder; }

std::string WhyUnreadable(const char* path) {
  FileOpenError error;
  std::FILE* f = OpenFileForReading(path, &error);
  if (!f) return error.reason;
  std::fclose(f);
  return std::string();
}

namespace {
std::atomic<bool> g_fileReportsQuiet{false};
}  // namespace

void SetFileReportsQuiet(bool quiet) { g_fileReportsQuiet = quiet; }

void ReportFileProblem(const char* format, ...) {
  if (g_fileReportsQuiet) return;
  va_list args;
  va_start(args, format);
  flockfile(stderr);  // the line whole, whichever thread reports too
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  funlockfile(stderr);
  va_end(args);
}

void ReportUnloadableFile(const std::string& path, const std::string& reason) {
  if (g_fileReportsQuiet) return;
  // Loaders run on the main thread and the sound engine's; the set is the
  // one piece both touch.
  static std::mutex lock;
  static std::set<std::string>* reported = new std::set<std::string>();  // lives to the end of the process
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!reported->insert(path).second) return;
  }
  std::fprintf(stderr, "Could not load \"%s\": %s\n", path.c_str(), reason.c_str());
}

std::string WhyNotAReadableFolder(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return std::string("is missing (") + std::strerror(errno) + ")";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::string("cannot be read (") + std::strerror(errno) + ")";
  closedir(dir);
  return std::string();
}

bool CheckResourceFolder(const std::string& folder, const char* consequence) {
  const std::string why = WhyNotAReadableFolder(folder);
  if (why.empty()) return true;
  std::fprintf(stderr, "The resources folder \"%s\" %s: %s.\n", folder.c_str(), why.c_str(),
               consequence ? consequence : "");
  return false;
}

std::string SaveFolder() {
  std::string folder;
  SplitExecutablePath(ReadExecutablePath(), &folder, nullptr);
  return folder + "/Saves";
}

std::string SavePath(const std::string& name) {
  if (!IsPlainFileName(name)) {
    std::fprintf(stderr, "Refused saved-game name \"%s\": not a plain file name\n", name.c_str());
    return std::string();
  }
  return SaveFolder() + "/" + name;
}

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !CreateFolder(path.substr(0, slash))) return false;
  return mkdir(path.c_str(), 0755) == 0 || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

const char* GetExecutableName() {
  SplitExecutablePath(ReadExecutablePath(), nullptr, &g_executableName);
  return g_executableName.c_str();
}

const char* GetExecutableDirectory() {
  SplitExecutablePath(ReadExecutablePath(), &g_executableDirectory, nullptr);
  return g_executableDirectory.c_str();
}

bool IsDirectory(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return true;
  return S_ISDIR(st.st_mode);
}

bool IsSystemFile(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return true;
  return !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

void ListDirectory(const char* folder, std::vector<std::string>& list) {
  if (!folder) return;
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (dirent* entry = readdir(dir)) list.emplace_back(entry->d_name);
  closedir(dir);
}

// ---- Replacing a file whole ----

namespace {

// Temporary files of ReplaceFileContents: "<path>.partial." and six
// letters or digits.
const char* const kPartialInfix = ".partial.";
constexpr size_t kUniqueLength = 6;

// The reason, and the system's word for it: the caller names the file.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + " (" + std::strerror(errno) + ")";
  return false;
}

// The folder a path's last name lies in: "." for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where following the links of a path ended.
enum class LinkEnd {
  kReached,  // the target, a link no more (or nothing yet: no such file)
  kNowhere,  // links that go round or cannot be read; errno set
  kUnknown,  // an entry on the way that cannot be looked at; errno set
};

// The file that opening `path` would reach: its symbolic links followed,
// each relative one from its own folder, to whatever is not a link (or
// does not exist yet: that is where a new file goes). Only "no such file"
// says that nothing is there: an entry that cannot be looked at for any
// other reason (no right to search its folder, a name too long, a failing
// disk) may well be a file, and is not taken for a missing one.
LinkEnd FollowLinks(std::string path, std::string* target) {
  for (int links = 0; links < 40; ++links) {  // the system's own limit
    struct stat st;
    const bool missing = lstat(path.c_str(), &st) != 0;
    if (missing && errno != ENOENT) return LinkEnd::kUnknown;
    if (missing || !S_ISLNK(st.st_mode)) {
      *target = path;
      return LinkEnd::kReached;
    }
    std::string next;
    if (!ReadLink(path.c_str(), &next)) return LinkEnd::kNowhere;
    path = next.empty() || next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  errno = ELOOP;
  return LinkEnd::kNowhere;
}

bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

// Whether the player could write the file where it stands. For any user
// that is the system's answer for the program's effective user and groups
// (the bits of the owner, the group or the others, whichever apply, and
// any access list). The superuser may write every file, so for it the
// bits of the class it falls in decide, as for anyone: a file made
// read-only, or one of another user's that is not open to others, was not
// meant to be rewritten by whoever runs the game (and a rename would make
// that user's file the superuser's).
bool PlayerMayWrite(const std::string& path, const struct stat& st) {
  if (geteuid() != 0) return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  mode_t bit = S_IWOTH;
  if (st.st_uid == 0) {
    bit = S_IWUSR;
  } else if (InGroup(st.st_gid)) {
    bit = S_IWGRP;
  }
  if (st.st_mode & bit) return true;
  errno = EACCES;
  return false;
}

// Makes "<path>.partial.XXXXXX" anew with `mode` under the umask, as open
// makes any file (mkstemp would make it private whatever the umask); the
// descriptor, or -1 with errno set.
int CreateTemporary(const std::string& path, mode_t mode, std::string* temporary) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr uint64_t kCount = sizeof kLetters - 1;
  for (uint64_t attempt = 0; attempt < 100; ++attempt) {
    uint64_t unique = 0;
    if (getrandom(&unique, sizeof unique, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof unique)) {
      // Unpredictable names only spare the retries: the exclusive open
      // below is what keeps the name ours.
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      unique = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 16) ^ (attempt * 0x9E3779B97F4A7C15ull);
    }
    std::string name = path + kPartialInfix;
    for (size_t i = 0; i < kUniqueLength; ++i, unique /= kCount) name += kLetters[unique % kCount];
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      *temporary = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const void* data, size_t size, std::string* error) {
  if (error) error->clear();
  if (path.empty()) {
    if (error) *error = "no file name";
    return false;
  }
  if (!data && size > 0) {
    if (error) *error = "no bytes to write";
    return false;
  }
  // A file reached through symbolic links is replaced where it lies and
  // the links stay: a rename over a link would put a plain file in its
  // place.
  std::string target;
  switch (FollowLinks(path, &target)) {
    case LinkEnd::kReached: break;
    case LinkEnd::kNowhere: return Fail(error, "its symbolic links lead nowhere");
    case LinkEnd::kUnknown: return Fail(error, "it cannot be looked up");
  }
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(error, "it cannot be looked up");
  // Only a regular file is replaced: a rename over a pipe or a device
  // would put a plain file in its place (for a link to the system's own
  // null device, for the whole machine), and a folder cannot take one.
  FileOpenError kind;
  if (exists && !IsRegularFile(st, &kind)) {
    if (error) *error = kind.reason;
    return false;
  }
  // The rename would replace a file the player may not write all the
  // same, so it is refused here.
  if (exists && !PlayerMayWrite(target, st)) return Fail(error, "it is read-only");
  // A first file gets the usual rights under the umask; a new file in the
  // place of an old one, the old one's bits, which the umask must not cut.
  std::string temporary;
  const int fd = CreateTemporary(target, exists ? S_IRUSR | S_IWUSR : 0666, &temporary);
  if (fd < 0) return Fail(error, "no new file can be made in its folder");
  auto abandon = [&](const char* what) {
    Fail(error, what);
    close(fd);
    unlink(temporary.c_str());
    return false;
  };
  if (exists && fchmod(fd, st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) != 0) {
    return abandon("the new file cannot be given its permissions");
  }
  const char* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return abandon("the new contents cannot be written");
    }
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return abandon("the new contents cannot be flushed to disk");
  if (close(fd) != 0) {
    Fail(error, "the new contents cannot be written");
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    Fail(error, "the new file cannot take its place");
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry; a folder
  // that cannot be flushed leaves the file in place all the same.
  const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& contents, std::string* error) {
  return ReplaceFileContents(path, contents.data(), contents.size(), error);
}

bool IsUnfinishedReplacement(const std::string& name) {
  const size_t infix = std::strlen(kPartialInfix);
  if (name.size() < infix + kUniqueLength) return false;
  const size_t at = name.size() - kUniqueLength - infix;
  if (name.compare(at, infix, kPartialInfix) != 0) return false;
  for (size_t i = name.size() - kUniqueLength; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace PAL
