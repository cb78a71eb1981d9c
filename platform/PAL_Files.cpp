#include "platform/PAL_Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace PAL {

namespace {

std::string ReadExecutablePath() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", &buf[0], buf.size());
    if (n < 0) return ".";
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);  // may have been cut: try a larger buffer
  }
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

std::string WhyUnreadable(const char* path) {
  if (!path || !*path) return "no file name";
  struct stat st;
  if (stat(path, &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return std::strerror(errno);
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

bool CheckResourceFolder(const std::string& folder) {
  const std::string why = WhyNotAReadableFolder(folder);
  if (why.empty()) return true;
  std::fprintf(stderr,
               "The resources folder \"%s\" %s. The game runs on without it: no pictures (grey stand-ins), "
               "no sound, no level files.\n",
               folder.c_str(), why.c_str());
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

// Temporary files of ReplaceFileContents: "<path>.partial." and the six
// letters or digits mkstemp puts in place of "XXXXXX".
const char* const kPartialInfix = ".partial.";
constexpr size_t kUniqueLength = 6;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const void* data, size_t size, std::string* error) {
  if (error) error->clear();
  if (path.empty()) {
    if (error) *error = "no file name";
    return false;
  }
  if (!data && size > 0) {
    if (error) *error = "no bytes to write to " + path;
    return false;
  }
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    if (error) *error = path + " is a folder";
    return false;
  }
  // A file its owner may not write was made read-only to keep it as it
  // is; the rename would replace it all the same, so it is refused here.
  if (exists && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return Fail(error, path + " is read-only");
  }
  std::string temporary = path + kPartialInfix + "XXXXXX";
  const int fd = mkstemp(&temporary[0]);
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path);
  // mkstemp makes the file private: the new file takes the old one's
  // permission bits, a first file the usual rights.
  fchmod(fd, exists ? (st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) : 0644);
  const char* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      Fail(error, "cannot write " + temporary);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) {
    Fail(error, "cannot flush " + temporary);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  if (close(fd) != 0) {
    Fail(error, "cannot close " + temporary);
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    Fail(error, "cannot rename " + temporary + " to " + path);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry; a folder
  // that cannot be flushed leaves the file in place all the same.
  std::string folder;
  SplitExecutablePath(path, &folder, nullptr);
  if (path.find('/') == std::string::npos) folder = ".";
  if (folder.empty()) folder = "/";
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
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
