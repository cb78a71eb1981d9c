// Replacing a file whole: the one way saved games, replays and best
// results reach the disk. The old file stays unless the new one was
// written completely; nothing is left beside it either way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PAL_Files.h"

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
// why, naming the file.
TEST_F(PALFilesTest, AFailedReplacementKeepsTheOldFile) {
  ASSERT_TRUE(PAL::ReplaceFileContents(Path("save"), "old", nullptr));
  std::filesystem::create_directory(Path("folder"));
  struct Case {
    const char* what;
    std::string path;
    std::string contents;
    size_t sizeLimit;  // bytes any file of the process may reach (0: no limit)
  } cases[] = {
      {"a missing folder", Path("no/such/folder/save"), "new", 0},
      {"a folder in the way", Path("folder"), "new", 0},
      {"no file name", "", "new", 0},
      // The disk is full (the size limit makes every write past 4 KiB
      // fail): the write fails half-way.
      {"a write that stops half-way", Path("save"), std::string(64 * 1024, 'n'), 4096},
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
    EXPECT_FALSE(error.empty());
    if (!c.path.empty()) {
      EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    EXPECT_EQ(Contents("save"), "old");
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "save"}));
  }
  // And the next good write goes through.
  ASSERT_TRUE(PAL::ReplaceFileContents(Path("save"), "new", nullptr));
  EXPECT_EQ(Contents("save"), "new");
}

// The new file keeps the old one's permission bits; a file its owner may
// not write (made read-only to keep it) is not replaced at all, which is a
// failure like any other: old contents kept, nothing left beside.
TEST_F(PALFilesTest, ReplacingKeepsThePermissionsAndLeavesReadOnlyFilesAlone) {
  namespace fs = std::filesystem;
  struct Case {
    int before;  // the old file's mode; -1: no old file
    bool replaced;
    int after;
  } cases[] = {
      {-1, true, 0644},  {0600, true, 0600},  {0640, true, 0640}, {0664, true, 0664},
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
      EXPECT_NE(error.find(Path("save") + " is read-only"), std::string::npos) << error;
    }
    fs::permissions(Path("save"), fs::perms::owner_all, ignored);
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
