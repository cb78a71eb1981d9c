// The window's placement rule, the executable's name and folder, and the
// folder listing and attribute tests. (Tests that open a window are in
// WindowGL_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/PAL_Files.h"
#include "platform/PAL_Window.h"
#include "tests/TestSupport.h"

namespace {

TEST(WindowPlacement, CentresOnlyWhenStrictlySmallerThanTheArea) {
  struct Case {
    int32_t w, h, areaW, areaH, left, top;
  } cases[] = {
      {800, 600, 1024, 768, 112, 84},
      {801, 601, 1024, 768, 111, 83},  // integer halves
      {1024, 600, 1024, 768, 0, 0},    // exactly as wide: not centred
      {800, 768, 1024, 768, 0, 0},     // exactly as high: not centred
      {1280, 600, 1024, 768, 0, 0},
      {800, 600, 0, 0, 0, 0},          // no display size known
  };
  for (const Case& c : cases) {
    int32_t left = -1, top = -1;
    PAL::CentreClientArea(c.w, c.h, c.areaW, c.areaH, &left, &top);
    EXPECT_EQ(left, c.left) << c.w << "x" << c.h << " in " << c.areaW << "x" << c.areaH;
    EXPECT_EQ(top, c.top) << c.w << "x" << c.h << " in " << c.areaW << "x" << c.areaH;
  }
}

// The picture shown in a window of another size: as large as fits, aspect
// kept, centred; and the mapping of points between the two.
TEST(WindowPicture, FitsTheAreaCentredWithTheAspectKept) {
  struct Case {
    int32_t pw, ph, aw, ah;
    PAL::PictureRect fit;
  } cases[] = {
      {800, 600, 800, 600, {0, 0, 800, 600}},
      {800, 600, 1024, 768, {0, 0, 1024, 768}},    // same aspect: no bars
      {800, 600, 1280, 720, {160, 0, 960, 720}},   // wide: bars left and right
      {800, 600, 1920, 1080, {240, 0, 1440, 1080}},
      {800, 600, 1280, 1024, {0, 32, 1280, 960}},  // tall: bars above and below
      {800, 600, 640, 480, {0, 0, 640, 480}},      // smaller screen: scaled down
      {800, 600, 1365, 768, {170, 0, 1024, 768}},  // odd bars: the extra pixel right
      {800, 600, 1000, 1, {499, 0, 1, 1}},         // never wider than the area
      {0, 0, 1024, 768, {0, 0, 1024, 768}},        // no picture size: the area
      {800, 600, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PAL::PictureRect r = PAL::FitPicture(c.pw, c.ph, c.aw, c.ah);
    EXPECT_TRUE(r == c.fit) << c.pw << "x" << c.ph << " in " << c.aw << "x" << c.ah << ": got " << r.x << ","
                            << r.y << " " << r.width << "x" << r.height;
  }
}

TEST(ExecutablePath, NameAndFolderOfThisProgram) {
  std::string dir = PAL::GetExecutableDirectory();
  std::string name = PAL::GetExecutableName();
  EXPECT_EQ(name, "zv_test_Window");
  EXPECT_EQ(dir, ZvTest::ExecutableDir());
  EXPECT_NE(dir.back(), '/');

  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {{"/games/Run", "/games", "Run"}, {"Run", "Run", "Run"}, {"/Run", "", "Run"}};
  for (const Case& c : cases) {
    std::string d, n;
    PAL::SplitExecutablePath(c.path, &d, &n);
    EXPECT_EQ(d, c.dir) << c.path;
    EXPECT_EQ(n, c.name) << c.path;
  }
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv_window_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) remove(it->c_str());
    rmdir(root_.c_str());
  }
  std::string MakeDir(const std::string& path) {
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    made_.push_back(path);
    return path;
  }
  std::string MakeFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    made_.push_back(path);
    return path;
  }
  std::string root_;
  std::vector<std::string> made_;
};

TEST_F(FolderTest, AttributeTests) {
  std::string file = MakeFile(root_ + "/save.txt");
  std::string missing = root_ + "/missing";
  struct Case {
    std::string path;
    bool directory, system;
  } cases[] = {
      {root_, true, false},
      {file, false, false},
      {"/dev/null", false, true},
      {missing, true, true},  // unreadable attributes report every bit set
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PAL::IsDirectory(c.path.c_str()), c.directory) << c.path;
    EXPECT_EQ(PAL::IsSystemFile(c.path.c_str()), c.system) << c.path;
  }
}

TEST_F(FolderTest, ListingAppendsEveryEntryWithDotAndDotDot) {
  std::vector<std::string> list;
  PAL::ListDirectory(root_.c_str(), list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{".", ".."}));

  MakeFile(root_ + "/a");
  list.assign(1, "kept");
  PAL::ListDirectory(root_.c_str(), list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{".", "..", "a", "kept"}));

  list.clear();
  PAL::ListDirectory((root_ + "/missing").c_str(), list);
  EXPECT_TRUE(list.empty());
}

TEST_F(FolderTest, PathsLongerThanTheOldLimitWork) {
  // Well past 260 characters: no fixed buffer may cut the path.
  std::string path = root_;
  for (int i = 0; i < 5; ++i) path = MakeDir(path + "/" + std::string(60, 'a' + i));
  ASSERT_GT(path.size(), 300u);
  MakeFile(path + "/deep");
  std::vector<std::string> list;
  PAL::ListDirectory(path.c_str(), list);
  EXPECT_NE(std::find(list.begin(), list.end(), "deep"), list.end());
  EXPECT_TRUE(PAL::IsDirectory(path.c_str()));
  EXPECT_FALSE(PAL::IsDirectory((path + "/deep").c_str()));
}

}  // namespace

TEST(ResourcePathTest, AMissingResourcesFolderIsSaidAtStart) {
  char folder[] = "/tmp/zv_resources_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string base = folder;
  const std::string file = base + "/plain-file";
  std::fclose(std::fopen(file.c_str(), "w"));
  struct Case {
    std::string folder;
    bool present;
    const char* said;
  };
  for (const Case& c : {Case{base, true, ""}, Case{base + "/Resources", false, "is missing (No such file or directory)"},
                        Case{file, false, "is not a folder"}}) {
    SCOPED_TRACE(c.folder);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PAL::CheckResourceFolder(c.folder, "what follows"), c.present);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.present) {
      EXPECT_EQ(said, "");
    } else {
      // One line: what is wrong, and what the caller says follows.
      EXPECT_EQ(said, "The resources folder \"" + c.folder + "\" " + c.said + ": what follows.\n");
    }
  }
  // The game's own folder is there in every test run.
  EXPECT_TRUE(PAL::CheckResourceFolder(PAL::ResourceFolder(nullptr), "what follows"));
  std::remove(file.c_str());
  rmdir(folder);
}

TEST(ResourcePathTest, OnlyPlainFileNamesJoinTheResourcesFolder) {
  const std::string base = std::string(PAL::GetExecutableDirectory()) + "/Resources";
  EXPECT_EQ(PAL::ResourceFolder("Sounds"), base + "/Sounds");
  EXPECT_EQ(PAL::ResourcePath("Layers Collisions", "level0_layer1.txt"), base + "/Layers Collisions/level0_layer1.txt");
  EXPECT_EQ(PAL::ResourcePath("Scripts", "..hidden.lua"), base + "/Scripts/..hidden.lua");
  for (const char* bad : {"", ".", "..", "../x.lua", "a/b.png", "a\\b.png", "/etc/passwd"}) {
    EXPECT_FALSE(PAL::IsPlainFileName(bad)) << bad;
    EXPECT_EQ(PAL::ResourcePath("Scripts", bad), "") << bad;
  }
}
