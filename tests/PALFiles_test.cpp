// Replacing a file whole: the one way saved games, replays and best
// results reach the disk. The old file stays unless the new one was
// written completely; nothing is left beside it either way.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/PAL_Files.h"
#include "tests/SpecialFiles.h"

namespace {

class PALFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zv_palfiles_XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};


// The processor a call filter is written for (0: none here).
#if defined(__x86_64__)
constexpr uint32_t kFilterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kFilterArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kFilterArch = 0;
#endif

// How a replacement went in a child whose system calls pass a filter: its
// exit status (0 refused, 1 replaced, 2 the system takes no call filter,
// 3 `ready` found the filter not doing what it is meant to) and the reason
// the replacement gave.
struct FilteredReplacement {
  int status = -1;
  std::string error;
};

// Replaces `path` with "new" in a child that runs under `rules` (the
// filter's own check of the processor goes first), once `ready` agrees.
FilteredReplacement ReplaceUnderCallFilter(const std::string& path, std::vector<sock_filter> rules,
                                           const std::function<bool()>& ready = nullptr) {
  FilteredReplacement result;
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFilterArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  filter.insert(filter.end(), rules.begin(), rules.end());
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    close(fds[0]);
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(2);
    }
    if (ready && !ready()) _exit(3);
    std::string error;
    const bool replaced = PAL::ReplaceFileContents(path, "new", &error);
    const ssize_t ignored = write(fds[1], error.data(), error.size());
    (void)ignored;
    _exit(replaced ? 1 : 0);
  }
  close(fds[1]);
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.error.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

TEST_F(PALFilesTest, ReplacingWritesTheWholeFileAndLeavesNothingBeside) {
  const std::string binary("zero\0in the middle\xff", 20);
  const std::string texts[] = {"first", "a longer second text", "", binary, "short"};
  for (const std::string& text : texts) {
    std::string error = "left from before";
    ASSERT_TRUE(PAL::ReplaceFileContents(Path("save"), text, &error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Contents("save"), text);
    EXPECT_EQ(Entries(), std::vector<std::string>{"save"});
  }
  // The raw-bytes form writes the same.
  const uint8_t bytes[] = {1, 0, 2, 0, 255};
  ASSERT_TRUE(PAL::ReplaceFileContents(Path("save"), bytes, sizeof bytes, nullptr));
  EXPECT_EQ(Contents("save"), std::string("\x01\0\x02\0\xff", 5));
}

// Every failure keeps what was there, leaves no temporary file and says
// why, in words about the file without its path: the caller names it,
// once.
TEST_F(PALFilesTest, AFailedReplacementKeepsTheOldFile) {
  ASSERT_TRUE(PAL::ReplaceFileContents(Path("save"), "old", nullptr));
  std::filesystem::create_directory(Path("folder"));
  struct Case {
    const char* what;
    std::string path;
    std::string contents;
    size_t sizeLimit;  // bytes any file of the process may reach (0: no limit)
    const char* reason;
  } cases[] = {
      {"a missing folder", Path("no/such/folder/save"), "new", 0,
       "no new file can be made in its folder (No such file or directory)"},
      {"a folder in the way", Path("folder"), "new", 0, "it is a folder"},
      {"no file name", "", "new", 0, "no file name"},
      // The disk is full (the size limit makes every write past 4 KiB
      // fail): the write fails half-way.
      {"a write that stops half-way", Path("save"), std::string(64 * 1024, 'n'), 4096,
       "the new contents cannot be written (File too large)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*oldHandler)(int) = SIG_DFL;
    if (c.sizeLimit) {
      oldHandler = signal(SIGXFSZ, SIG_IGN);  // the write reports EFBIG instead
      rlimit limited = before;
      limited.rlim_cur = c.sizeLimit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    std::string error;
    const bool replaced = PAL::ReplaceFileContents(c.path, c.contents, &error);
    if (c.sizeLimit) {
      setrlimit(RLIMIT_FSIZE, &before);
      signal(SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(error.find(dir_), std::string::npos) << error;
    EXPECT_EQ(Contents("save"), "old");
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "save"}));
  }
  // And the next good write goes through.
  ASSERT_TRUE(PAL::ReplaceFileContents(Path("save"), "new", nullptr));
  EXPECT_EQ(Contents("save"), "new");
}

// The umask of the process while a case runs; the old one comes back.
class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : before_(umask(mask)) {}
  ~UmaskFor() { umask(before_); }
  UmaskFor(const UmaskFor&) = delete;
  UmaskFor& operator=(const UmaskFor&) = delete;

 private:
  mode_t before_;
};

// The new file keeps the old one's permission bits; a file its owner may
// not write (made read-only to keep it) is not replaced at all, which is a
// failure like any other: old contents kept, nothing left beside.
TEST_F(PALFilesTest, ReplacingKeepsThePermissionsAndLeavesReadOnlyFilesAlone) {
  namespace fs = std::filesystem;
  // The umask cuts nothing from an old file's bits.
  UmaskFor mask(077);
  struct Case {
    int before;  // the old file's mode; -1: no old file
    bool replaced;
    int after;
  } cases[] = {
      {-1, true, 0600},  {0600, true, 0600},  {0640, true, 0640}, {0664, true, 0664},
      {0444, false, 0444}, {0400, false, 0400}, {0555, false, 0555}, {0460, false, 0460},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before));
    std::error_code ignored;
    fs::remove(Path("save"), ignored);
    if (c.before >= 0) {
      std::ofstream(Path("save")) << "old";
      fs::permissions(Path("save"), static_cast<fs::perms>(c.before));
    }
    std::string error;
    EXPECT_EQ(PAL::ReplaceFileContents(Path("save"), "new", &error), c.replaced);
    EXPECT_EQ(Contents("save"), c.replaced ? "new" : "old");
    EXPECT_EQ(static_cast<int>(fs::status(Path("save")).permissions()), c.after);
    EXPECT_EQ(Entries(), std::vector<std::string>{"save"});
    if (!c.replaced) {
      EXPECT_EQ(error, "it is read-only (Permission denied)");
    }
    fs::permissions(Path("save"), fs::perms::owner_all, ignored);
  }
}

// A first file gets the rights any new file of the player gets: 0666
// less the umask.
TEST_F(PALFilesTest, AFirstFileGetsTheUsualRightsUnderTheUmask) {
  namespace fs = std::filesystem;
  struct Case {
    mode_t mask;
    int mode;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mask));
    std::error_code ignored;
    fs::remove(Path("first"), ignored);
    {
      UmaskFor mask(c.mask);
      ASSERT_TRUE(PAL::ReplaceFileContents(Path("first"), "new", nullptr));
    }
    EXPECT_EQ(static_cast<int>(fs::status(Path("first")).permissions()), c.mode);
    EXPECT_EQ(Contents("first"), "new");
  }
}

// Whether the player could write the file where it stands is what
// counts: for another user's file, the group's or the others' bits,
// whichever apply. Here as root, which makes the files of other users and
// plays, in a child, as a user of its own in two groups; and as root
// itself, which goes by the same bits (a file not open to it is another
// user's to keep).
TEST_F(PALFilesTest, AnotherUsersFileIsReplacedOnlyWhereItsBitsLetThePlayerWrite) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "needs root: files of other users, and a child that plays as one";
  constexpr uid_t kPlayer = 46101, kOther = 46102;
  constexpr gid_t kPlayerGroup = 46101, kSharedGroup = 46103, kOtherGroup = 46104;
  struct Case {
    const char* name;
    bool asRoot;  // else as the player
    uid_t owner;
    gid_t group;
    int mode;
    bool replaced;
  } cases[] = {
      {"own", false, kPlayer, kPlayerGroup, 0644, true},
      {"own-read-only", false, kPlayer, kPlayerGroup, 0444, false},
      // The owner's bits are the owner's, whatever the group may do.
      {"own-group-writes", false, kPlayer, kSharedGroup, 0464, false},
      {"group-writes", false, kOther, kSharedGroup, 0464, true},
      {"group-reads", false, kOther, kSharedGroup, 0644, false},
      {"others-write", false, kOther, kOtherGroup, 0646, true},
      {"others-read", false, kOther, kOtherGroup, 0644, false},
      {"root-own-read-only", true, 0, 0, 0444, false},
      {"root-others-read", true, kOther, kOtherGroup, 0644, false},
      {"root-group-writes", true, kOther, 0, 0464, true},
  };
  // The player makes its temporary files in the folder.
  ASSERT_EQ(chown(dir_.c_str(), kPlayer, kPlayerGroup), 0);
  for (const Case& c : cases) {
    std::ofstream(Path(c.name)) << "old";
    ASSERT_EQ(chown(Path(c.name).c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(Path(c.name).c_str(), static_cast<mode_t>(c.mode)), 0);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {kPlayerGroup, kSharedGroup};
    if (setgroups(2, groups) != 0 || setresgid(kPlayerGroup, kPlayerGroup, kPlayerGroup) != 0 ||
        setresuid(kPlayer, kPlayer, kPlayer) != 0) {
      _exit(2);
    }
    for (const Case& c : cases) {
      if (!c.asRoot) PAL::ReplaceFileContents(Path(c.name), "new", nullptr);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not play as another user";
  for (const Case& c : cases) {
    if (c.asRoot) PAL::ReplaceFileContents(Path(c.name), "new", nullptr);
  }
  std::vector<std::string> names;
  for (const Case& c : cases) {
    EXPECT_EQ(Contents(c.name), c.replaced ? "new" : "old") << c.name;
    EXPECT_EQ(static_cast<int>(fs::status(Path(c.name)).permissions()), c.mode) << c.name;
    names.push_back(c.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Entries(), names);
}

// New permission bits that cannot be set leave the new file private: a
// failed replacement, the old file kept. The system refuses them to a
// child (a filter on its calls), as a file system without permissions
// would.
TEST_F(PALFilesTest, ANewFileThatCannotTakeTheOldBitsIsAFailure) {
  namespace fs = std::filesystem;
  if (kFilterArch == 0) GTEST_SKIP() << "no call filter written for this processor";
  std::ofstream(Path("save")) << "old";
  fs::permissions(Path("save"), static_cast<fs::perms>(0640));
  const FilteredReplacement run = ReplaceUnderCallFilter(
      Path("save"), {
                        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 2, 0),
                        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmodat, 1, 0),
                        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
                    });
  if (run.status == 2) GTEST_SKIP() << "the system takes no call filter here";
  EXPECT_EQ(run.status, 0) << "replaced with a private file";
  EXPECT_EQ(run.error, "the new file cannot be given its permissions (Operation not permitted)");
  EXPECT_EQ(Contents("save"), "old");
  EXPECT_EQ(static_cast<int>(fs::status(Path("save")).permissions()), 0640);
  EXPECT_EQ(Entries(), std::vector<std::string>{"save"});
}

// A file reached through symbolic links is replaced where it lies, with
// its temporary file beside it; every link stays the link it was. A link
// that leads to nothing yet makes the file there, as opening it would.
TEST_F(PALFilesTest, ALinkedFileIsReplacedWhereItLiesAndTheLinkStays) {
  namespace fs = std::filesystem;
  fs::create_directory(Path("real"));
  std::ofstream(Path("real/save")) << "old";
  fs::permissions(Path("real/save"), static_cast<fs::perms>(0640));
  fs::create_symlink("real/save", Path("relative"));
  // A relative link is read from its own folder.
  fs::create_symlink("save", Path("real/inner"));
  fs::create_symlink(Path("real/inner"), Path("chain"));
  fs::create_symlink("real/none", Path("dangling"));
  fs::create_symlink("round-b", Path("round-a"));
  fs::create_symlink("round-a", Path("round-b"));
  const std::vector<std::string> links = {"chain", "dangling", "real/inner", "relative", "round-a", "round-b"};
  struct Case {
    const char* link;
    const char* file;  // what it leads to
    bool replaced;
  } cases[] = {
      {"relative", "real/save", true},
      {"chain", "real/save", true},
      {"dangling", "real/none", true},
      {"round-a", "", false},
  };
  UmaskFor mask(022);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string text = "new " + std::to_string(++round);
    std::string error;
    EXPECT_EQ(PAL::ReplaceFileContents(Path(c.link), text, &error), c.replaced) << error;
    if (c.replaced) {
      EXPECT_EQ(Contents(c.file), text);
      EXPECT_EQ(static_cast<int>(fs::status(Path(c.file)).permissions()),
                std::string(c.file) == "real/save" ? 0640 : 0644);
    } else {
      EXPECT_EQ(error, "its symbolic links lead nowhere (Too many levels of symbolic links)");
    }
    for (const std::string& link : links) EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
  }
  EXPECT_EQ(fs::read_symlink(Path("relative")), "real/save");
  std::vector<std::string> inFolder;
  for (const auto& entry : fs::directory_iterator(Path("real"))) inFolder.push_back(entry.path().filename());
  std::sort(inFolder.begin(), inFolder.end());
  EXPECT_EQ(inFolder, (std::vector<std::string>{"inner", "none", "save"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"chain", "dangling", "real", "relative", "round-a", "round-b"}));

  // A read-only file is kept however it is reached.
  fs::permissions(Path("real/save"), static_cast<fs::perms>(0444));
  const std::string kept = Contents("real/save");
  std::string error;
  EXPECT_FALSE(PAL::ReplaceFileContents(Path("relative"), "newer", &error));
  EXPECT_EQ(error, "it is read-only (Permission denied)");
  EXPECT_EQ(Contents("real/save"), kept);
  EXPECT_TRUE(fs::is_symlink(Path("relative")));
}

// The unfinished replacements anywhere under `folder`, by name.
std::vector<std::string> PartialFilesUnder(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (PAL::IsUnfinishedReplacement(entry.path().filename())) found.push_back(entry.path());
  }
  return found;
}

// Only a regular file is opened, written or replaced. A pipe, a device or a
// socket, there or at the end of links, is refused by what it is, and is
// never opened (a pipe would hold the open for ever; opening a device can
// have effects): it is there afterwards as it was, and nothing is made
// beside it or beside the link. A link that leads nowhere is a missing
// file: nothing to read, and the place a new file goes.
TEST_F(PALFilesTest, OnlyARegularFileIsOpenedWrittenOrReplaced) {
  using SpecialFiles::Kind;
  using SpecialFiles::PipeWatch;
  struct Case {
    Kind kind;
    bool linked;  // reached through a link from another folder
  } cases[] = {
      {Kind::kPipe, false},         {Kind::kPipe, true},    {Kind::kSocket, false}, {Kind::kSocket, true},
      {Kind::kDanglingLink, false}, {Kind::kDevice, false}, {Kind::kDevice, true},
  };
  std::filesystem::create_directory(Path("elsewhere"));
  std::string skipped;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SpecialFiles::Name(c.kind)) + (c.linked ? " through a link" : ""));
    const std::string name = "entry" + std::to_string(++round);
    const std::string path = Path(name);
    // What the path leads to.
    const std::string target = c.linked ? Path("elsewhere/" + name) : path;
    const std::string made = SpecialFiles::Make(c.kind, target);
    if (!made.empty()) {
      skipped = made;
      continue;
    }
    if (c.linked) std::filesystem::create_symlink("elsewhere/" + name, path);
    const SpecialFiles::Identity before = SpecialFiles::IdentityOf(target);
    const bool missing = c.kind == Kind::kDanglingLink;
    const char* const reason = missing ? "No such file or directory" : "it is not a regular file";

    {
      std::unique_ptr<PipeWatch> watch;
      if (c.kind == Kind::kPipe) watch = std::make_unique<PipeWatch>(target, PipeWatch::kReaders);
      PAL::FileOpenError error;
      std::FILE* read = PAL::OpenFileForReading(path.c_str(), &error);
      EXPECT_EQ(read, nullptr);
      if (read) std::fclose(read);
      EXPECT_EQ(error.kind, missing ? PAL::FileOpenError::kMissing : PAL::FileOpenError::kNotRegularFile);
      EXPECT_EQ(error.reason, reason);
      EXPECT_EQ(PAL::WhyUnreadable(path.c_str()), reason);
      if (watch) watch->ExpectUnopened("the pipe was opened to be read", skipped);
    }
    {
      std::unique_ptr<PipeWatch> watch;
      if (c.kind == Kind::kPipe) watch = std::make_unique<PipeWatch>(target, PipeWatch::kWriters);
      PAL::FileOpenError error;
      std::FILE* written = PAL::OpenFileForWriting(path.c_str(), &error);
      // A link that leads nowhere makes the file where it leads, as any
      // open for writing does.
      EXPECT_EQ(written != nullptr, missing);
      if (written) std::fclose(written);
      if (!missing) {
        EXPECT_EQ(error.kind, PAL::FileOpenError::kNotRegularFile);
        EXPECT_EQ(error.reason, reason);
      }
      if (watch) watch->ExpectUnopened("the pipe was opened to be written", skipped);
    }
    if (missing) {
      EXPECT_TRUE(std::filesystem::is_symlink(path));
      EXPECT_EQ(Contents(name + ".nowhere"), "");
      std::filesystem::remove(path + ".nowhere");
    }
    std::string error;
    EXPECT_EQ(PAL::ReplaceFileContents(path, "new", &error), missing) << error;
    if (missing) {
      EXPECT_TRUE(std::filesystem::is_symlink(path));
      EXPECT_EQ(Contents(name + ".nowhere"), "new");
    } else {
      EXPECT_EQ(error, reason);
      EXPECT_TRUE(SpecialFiles::IdentityOf(target) == before) << "the entry was replaced";
      if (c.linked) {
        EXPECT_TRUE(std::filesystem::is_symlink(path));
      }
    }
    EXPECT_EQ(PartialFilesUnder(dir_), std::vector<std::string>());
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The file opened is the file looked at. Here a pipe and a regular file
// trade places over and over while the path is opened: each open gives
// the file or refuses the pipe by what it is, and the pipe is never
// opened, as it would be by an open that lands between a look at the path
// and the opening of it. The swaps are many and the opens as many as it
// takes to meet both entries a few thousand times, within a bound.
TEST_F(PALFilesTest, AnEntrySwappedInWhileTheFileIsOpenedIsNeverOpened) {
  using SpecialFiles::PipeWatch;
  const std::string path = Path("swapped");
  const std::string other = Path("other");
  std::ofstream(path) << "file";
  ASSERT_EQ(SpecialFiles::Make(SpecialFiles::Kind::kPipe, other), "");
  std::string skipped;
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "writing" : "reading");
    // The pipe back at its own name, for the watch to find it there.
    if (SpecialFiles::IdentityOf(other).type != S_IFIFO) {
      ASSERT_EQ(renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
    }
    PipeWatch watch(other, write ? PipeWatch::kWriters : PipeWatch::kReaders);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
      while (!stop) {
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      }
    });
    int files = 0;
    int pipes = 0;
    for (int i = 0; i < 400000 && (i < 20000 || files < 2000 || pipes < 2000); ++i) {
      PAL::FileOpenError error;
      std::FILE* file = write ? PAL::OpenFileForWriting(path.c_str(), &error) : PAL::OpenFileForReading(path.c_str(), &error);
      if (file) {
        ++files;
        std::fclose(file);
      } else {
        ++pipes;
        if (error.kind != PAL::FileOpenError::kNotRegularFile) {
          ADD_FAILURE() << "refused for another reason: " << error.reason;
          break;
        }
      }
    }
    stop = true;
    swapper.join();
    watch.ExpectUnopened("the pipe was opened", skipped);
    EXPECT_GT(files, 0);
    EXPECT_GT(pipes, 0);
    EXPECT_GT(swaps.load(), 0);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The calling thread's opens as where /proc is not mounted (a chroot, a
// sandbox): a handle is reopened through a folder that does not exist, as
// /proc/self/fd does not there. /proc comes back at the end of the scope.
class WithoutProc {
 public:
  explicit WithoutProc(const std::string& missingFolder) { PAL::SetHandleFolderForTests(missingFolder + "/self/fd"); }
  ~WithoutProc() { PAL::SetHandleFolderForTests(""); }
  WithoutProc(const WithoutProc&) = delete;
  WithoutProc& operator=(const WithoutProc&) = delete;
};

// Where /proc is not mounted, the file is opened by its path: every file
// opens, reads and is written as through /proc, directly, through a link
// or made at the end of one, and is handed out as a regular file that
// blocks like any other; what is no file is refused as before.
TEST_F(PALFilesTest, FilesOpenAsWellWithoutProc) {
  using Kind = PAL::FileOpenError::Kind;
  std::filesystem::create_directory(Path("folder"));
  std::filesystem::create_symlink("file", Path("link"));
  std::filesystem::create_symlink("made", Path("dangling"));
  struct Case {
    const char* name;
    bool write;
    Kind kind;
    const char* file;  // what was read, or holds what was written
  } cases[] = {
      {"file", false, Kind::kNone, "file"},       {"link", false, Kind::kNone, "file"},
      {"file", true, Kind::kNone, "file"},        {"link", true, Kind::kNone, "file"},
      {"dangling", true, Kind::kNone, "made"},    {"missing", false, Kind::kMissing, nullptr},
      {"folder", false, Kind::kFolder, nullptr},  {"folder", true, Kind::kFolder, nullptr},
  };
  for (bool proc : {true, false}) {
    SCOPED_TRACE(proc ? "through /proc" : "without /proc");
    std::unique_ptr<WithoutProc> noProc;
    if (!proc) noProc = std::make_unique<WithoutProc>(Path("no-proc"));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.write ? "writing " : "reading ") + c.name);
      std::ofstream(Path("file")) << "old contents";
      std::error_code ignored;
      std::filesystem::remove(Path("made"), ignored);
      PAL::FileOpenError error;
      std::FILE* file = c.write ? PAL::OpenFileForWriting(Path(c.name).c_str(), &error)
                                : PAL::OpenFileForReading(Path(c.name).c_str(), &error);
      EXPECT_EQ(error.kind, c.kind) << error.reason;
      EXPECT_EQ(file != nullptr, c.kind == Kind::kNone);
      if (!file) continue;
      struct stat st {};
      EXPECT_EQ(fstat(fileno(file), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0) << "handed out non-blocking";
      std::string text;
      if (c.write) {
        std::fputs("new", file);
      } else {
        char buffer[64];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
      }
      std::fclose(file);
      EXPECT_EQ(c.write ? Contents(c.file) : text, c.write ? "new" : "old contents");
    }
  }
}

// Without /proc, the path is opened anew after the look, and only the file
// looked at is handed out. Here the file trades places over and over with
// a pipe or with another file while it is opened: every stream handed out
// is a regular file, and the other entry, when the open meets it (at the
// look or after it), is refused as the pipe it is or as another file. The
// opens are as many as it takes to meet both outcomes a few hundred times,
// within a bound.
TEST_F(PALFilesTest, WithoutProcOnlyTheFileLookedAtIsHandedOut) {
  using Kind = PAL::FileOpenError::Kind;
  struct Case {
    const char* what;
    bool pipe;  // else another regular file
    bool write;
    Kind kind;
    const char* reason;
  } cases[] = {
      {"a pipe, reading", true, false, Kind::kNotRegularFile, "it is not a regular file"},
      {"another file, reading", false, false, Kind::kOther, "another file took its place as it was opened"},
      {"another file, writing", false, true, Kind::kOther, "another file took its place as it was opened"},
  };
  WithoutProc noProc(Path("no-proc"));
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("swapped" + std::to_string(++round));
    const std::string other = Path("other" + std::to_string(round));
    std::ofstream(path) << "file";
    if (c.pipe) {
      ASSERT_EQ(SpecialFiles::Make(SpecialFiles::Kind::kPipe, other), "");
    } else {
      std::ofstream(other) << "other";
    }
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop) renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    int handed = 0;
    int refused = 0;
    for (int i = 0; i < 400000 && (i < 20000 || handed < 500 || refused < 500); ++i) {
      PAL::FileOpenError error;
      std::FILE* file =
          c.write ? PAL::OpenFileForWriting(path.c_str(), &error) : PAL::OpenFileForReading(path.c_str(), &error);
      if (file) {
        ++handed;
        struct stat st {};
        const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
        std::fclose(file);
        if (!regular) {
          ADD_FAILURE() << "handed out something that is no regular file";
          break;
        }
      } else {
        ++refused;
        if (error.kind != c.kind || error.reason != c.reason) {
          ADD_FAILURE() << "refused for another reason: " << error.reason;
          break;
        }
      }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(handed, 0);
    EXPECT_GT(refused, 0) << "the other entry was never met";
  }
}

// A child that holds a read lease on a file, as a file server would, until
// the lease is broken: the system then sends it SIGIO, whose default
// action ends it, and the lease goes with it. It ends by itself after half
// a minute should no one break it, and at the latest with the case.
class LeaseHolder {
 public:
  explicit LeaseHolder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) {
      why_ = "no pipe to the child";
      return;
    }
    child_ = fork();
    const int forkError = errno;
    if (child_ == 0) {
      // Only calls that are safe after a fork of a process with threads.
      close(ready[0]);
      signal(SIGIO, SIG_DFL);
      sigset_t io;
      sigemptyset(&io);
      sigaddset(&io, SIGIO);
      sigprocmask(SIG_UNBLOCK, &io, nullptr);
      alarm(30);  // should no one break the lease
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const int code = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 0 : errno;
      const ssize_t ignored = write(ready[1], &code, sizeof code);
      (void)ignored;
      for (;;) pause();
    }
    close(ready[1]);
    if (child_ < 0) {
      why_ = std::string("fork: ") + std::strerror(forkError);
    } else {
      int code = 0;
      pollfd told{ready[0], POLLIN, 0};
      if (poll(&told, 1, 10000) != 1 || read(ready[0], &code, sizeof code) != sizeof code) {
        why_ = "the child never said whether it holds the lease";
      } else if (code != 0) {
        why_ = std::string("the file system takes no lease here (F_SETLEASE: ") + std::strerror(code) + ")";
      }
    }
    close(ready[0]);
  }
  ~LeaseHolder() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Empty while the lease is held, else why it is not.
  const std::string& Why() const { return why_; }
  // Whether the break of its lease ended the child, waited for within ten
  // seconds.
  bool EndedByTheBreak() {
    int status = 0;
    for (int i = 0; i < 1000 && !ended_; ++i) {
      ended_ = waitpid(child_, &status, WNOHANG) == child_;
      if (!ended_) usleep(10000);
    }
    return ended_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGIO;
  }

 private:
  pid_t child_ = -1;
  bool ended_ = false;
  std::string why_;
};

// A file under another process's lease (a file server, a sync tool) is
// opened once the holder has let go, as any program's open waits for it,
// through /proc and without it alike: it is never refused for the lease.
// Here a child holds a read lease, which opening the file for writing
// breaks.
TEST_F(PALFilesTest, AFileUnderALeaseIsOpenedOnceItsHolderLetsGo) {
  for (bool proc : {true, false}) {
    SCOPED_TRACE(proc ? "through /proc" : "without /proc");
    std::ofstream(Path("scores")) << "old";
    LeaseHolder holder(Path("scores"));
    if (!holder.Why().empty()) GTEST_SKIP() << holder.Why();
    {
      std::unique_ptr<WithoutProc> noProc;
      if (!proc) noProc = std::make_unique<WithoutProc>(Path("no-proc"));
      PAL::FileOpenError error;
      std::FILE* file = PAL::OpenFileForWriting(Path("scores").c_str(), &error);
      EXPECT_NE(file, nullptr) << error.reason;
      if (file) {
        std::fputs("new", file);
        std::fclose(file);
      }
    }
    EXPECT_TRUE(holder.EndedByTheBreak()) << "the lease was not broken by the open";
    EXPECT_EQ(Contents("scores"), "new");
  }
}

// Only "no such file" means that there is no old file. An entry that
// cannot be looked at for another reason, on the way through links or at
// the end, may be a file all the same: the replacement fails with the
// system's reason, and nothing is made or replaced. Here the system's
// answer is a failing disk, given to a child by a filter on its calls:
// where the link cannot be looked at, a replacement would have put a plain
// file in the link's place; where the file cannot, it would have replaced
// a read-only file with one of the usual rights.
TEST_F(PALFilesTest, AnEntryThatCannotBeLookedAtIsNoMissingFile) {
  namespace fs = std::filesystem;
  if (kFilterArch == 0) GTEST_SKIP() << "no call filter written for this processor";
  // Names the system refuses to look at, without any filter.
  const std::string tooLong = Path(std::string(300, 'n'));
  std::ofstream(Path("plain")) << "old";
  struct Plain {
    std::string path;
    const char* reason;
  } plain[] = {
      {tooLong, "it cannot be looked up (File name too long)"},
      {Path("plain/save"), "it cannot be looked up (Not a directory)"},
  };
  for (const Plain& c : plain) {
    std::string error;
    EXPECT_FALSE(PAL::ReplaceFileContents(c.path, "new", &error));
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_EQ(Contents("plain"), "old");

  fs::create_directory(Path("real"));
  std::ofstream(Path("real/open")) << "old";
  fs::create_symlink("real/open", Path("link"));
  std::ofstream(Path("real/save")) << "old";
  fs::permissions(Path("real/save"), static_cast<fs::perms>(0444));
  struct Case {
    const char* what;
    std::string path;
    uint32_t flags;  // of the look (fstatat) that fails
  } cases[] = {
      {"the link", Path("link"), AT_SYMLINK_NOFOLLOW},
      {"the file", Path("real/save"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // fstatat with exactly these flags fails with EIO; every other call,
    // and every other look, goes through.
    const std::vector<sock_filter> rules = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[3])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, c.flags, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The filter must catch the look it is meant for, and that one only.
    const FilteredReplacement run = ReplaceUnderCallFilter(c.path, rules, [&] {
      struct stat st;
      const int looked = c.flags ? lstat(c.path.c_str(), &st) : stat(c.path.c_str(), &st);
      return looked != 0 && errno == EIO &&
             (c.flags ? stat(c.path.c_str(), &st) : lstat(c.path.c_str(), &st)) == 0;
    });
    if (run.status == 2) GTEST_SKIP() << "the system takes no call filter here";
    if (run.status == 3) GTEST_SKIP() << "the C library looks at files by another call here";
    EXPECT_EQ(run.status, 0) << "replaced";
    EXPECT_EQ(run.error, "it cannot be looked up (Input/output error)");
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(Contents("real/open"), "old");
    EXPECT_EQ(Contents("real/save"), "old");
    EXPECT_EQ(static_cast<int>(fs::status(Path("real/save")).permissions()), 0444);
    EXPECT_EQ(PartialFilesUnder(dir_), std::vector<std::string>());
  }
}

TEST(PALFiles, UnfinishedReplacementsAreKnownByName) {
  struct Case {
    const char* name;
    bool unfinished;
  } cases[] = {
      {"slot.partial.a1B2c3", true},
      {"run_replayData.partial.XyZ019", true},
      {"slot", false},
      {"slot.partial", false},              // no unique part
      {"slot.partial.abc", false},          // too short
      {"slot.partial.abcdefg", false},      // too long
      {"slot.partial.ab-de_", false},       // not letters and digits
      {"slot.partialXabcdef", false},
      {"partial.abcdef", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PAL::IsUnfinishedReplacement(c.name), c.unfinished) << c.name;
}

}  // namespace
