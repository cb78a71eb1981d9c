// Checked calls (the fatal report and its exit code) and message boxes on
// a headless run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_MessageBox.h"

namespace {

void FailWith(int32_t code, const char* text) {
  PAL::SetErrorContext("DestroyWindow", "PAL::Window::Destory", 669, "PAL_Window");
  PAL::SetLastError(code, text);
  PAL::ReportWin32Failure(true);
  std::exit(100);  // never reached when the report ends the process
}

TEST(ErrorCheckDeathTest, FailedCallPrintsTheFixedTextAndExitsWithTheCode) {
  EXPECT_EXIT(FailWith(5, "Access is denied."), ::testing::ExitedWithCode(5),
              "The \"DestroyWindow\" function failed with error 5: Access is denied\\.\n"
              "Enclosing Function: PAL::Window::Destory\n"
              "File: PAL_Window\n"
              "Line: 670");
}

TEST(ErrorCheckDeathTest, CodesBeyondEightBitsNeverExitAsSuccess) {
  // 256 kept to eight bits would read as 0, a normal end.
  EXPECT_EXIT(FailWith(256, "x"), ::testing::ExitedWithCode(1), "failed with error 256: x");
  EXPECT_EXIT(FailWith(1400, "Invalid window handle."), ::testing::ExitedWithCode(PAL::FoldExitCode(1400)),
              "error 1400");
}

TEST(ErrorCheckDeathTest, SystemTextLineBreaksAreFlattened) {
  EXPECT_EXIT(FailWith(2, "No such file\r\n"), ::testing::ExitedWithCode(2),
              "error 2: No such file  \nEnclosing Function");
}

TEST(ErrorCheck, FoldKeepsEightBitCodesAndNeverGivesZero) {
  struct Case {
    int32_t code, exit;
  } cases[] = {{1, 1}, {5, 5}, {255, 255}, {256, 1}, {263, 8}, {510, 255}, {511, 1}, {-1, 255}};
  for (const Case& c : cases) EXPECT_EQ(PAL::FoldExitCode(c.code), c.exit) << c.code;
  for (int32_t code = -3000; code <= 3000; ++code) {
    if (code == 0) continue;
    int32_t e = PAL::FoldExitCode(code);
    ASSERT_TRUE(e >= 1 && e <= 255) << code;
  }
}

TEST(ErrorCheck, FailureWithoutAnErrorCodeOrWithoutFailureIsLetThrough) {
  PAL::SetLastError(5, "stale");
  PAL::SetErrorContext("SwapBuffers", "Test", 10, "Test");
  EXPECT_EQ(PAL::GetLastError(), 0);  // recording clears the code
  PAL::ReportWin32Failure(true);      // code 0: returns

  PAL::SetLastError(5, "set");
  PAL::ReportWin32Failure(false);  // no failure: returns
  SUCCEED();
}

TEST(ErrorCheck, ErrnoBecomesTheLastError) {
  errno = ENOENT;
  PAL::SetLastErrorFromErrno();
  EXPECT_EQ(PAL::GetLastError(), ENOENT);
  EXPECT_STREQ(PAL::GetLastErrorText(), std::strerror(ENOENT));
}

TEST(ErrorCheck, MessageIsCutAt511Characters) {
  std::string longName(700, 'n');
  PAL::SetErrorContext(longName.c_str(), "F", 1, "File");
  char text[1024];
  PAL::FormatFailureMessage(text, sizeof text, 7, "text");
  EXPECT_EQ(std::strlen(text), 511u);
  EXPECT_EQ(std::string(text).rfind("The \"nnn", 0), 0u);
}

// This program started anew as a box process ends at once with the
// status ZV_TEST_BOX_PROCESS_EXIT gives, before anything else of it runs:
// what a sanitizer's report, or a loader or wrapper started in the
// program's place, may do.
__attribute__((constructor(101))) void EndABoxProcessAtOnce() {
  const char* status = std::getenv("ZV_TEST_BOX_PROCESS_EXIT");
  if (status && std::getenv("ZORVANE_BOX_PARENT")) _exit(std::atoi(status));
}

// An environment variable set, or removed (null), while a case runs.
class EnvironmentFor {
 public:
  EnvironmentFor(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    had_ = before != nullptr;
    if (had_) before_ = before;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentFor() {
    if (had_) {
      setenv(name_, before_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string before_;
};

// A box process that ends without answering showed nothing, whatever its
// exit status (0 to 2 once read as the buttons): the message is said on
// stderr and the set's default answer comes back, as for a run no one
// watches. No X server is needed: none is ever reached.
TEST(MessageBox, ABoxProcessThatEndsWithoutAnsweringIsAFailure) {
  EnvironmentFor display("DISPLAY", ":46999");
  EnvironmentFor driver("SDL_VIDEODRIVER", "x11");
  EnvironmentFor watched("ZORVANE_HEADLESS", nullptr);
  ASSERT_TRUE(PAL::CanShowMessageBoxes());
  for (const char* status : {"0", "1", "2"}) {
    SCOPED_TRACE(status);
    EnvironmentFor ending("ZV_TEST_BOX_PROCESS_EXIT", status);
    testing::internal::CaptureStderr();
    const PAL::MessageBoxResult answer =
        PAL::ShowMessageBox("Zorvane box test", "It broke.", PAL::kMessageBoxIconError, 274);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zorvane box test: It broke.\n");
    EXPECT_EQ(answer, PAL::DefaultMessageBoxAnswer(274));
  }
}

TEST(MessageBox, HeadlessRunsAnswerWithoutBlocking) {
  ASSERT_FALSE(PAL::CanShowMessageBoxes());
  // Abort alone is no known set: an OK box, answered OK.
  EXPECT_EQ(PAL::ShowMessageBox("Caption", "Text", PAL::kMessageBoxIconError, 0), PAL::kMessageBoxOK);
  EXPECT_EQ(PAL::ShowMessageBox("Caption", "Text", 99, 272), PAL::kMessageBoxYes);
}

// The test hook stands in for the screen: boxes count as shown, reach it
// with their caption, text, icon and buttons, and answer what it answers.
// An error box without a display adds nothing to what its caller said on
// stderr.
struct SeenBox {
  std::string caption, text;
  int32_t icon, buttons;
};
std::vector<SeenBox> g_seenBoxes;
PAL::MessageBoxResult RecordBox(const char* caption, const char* text, int32_t icon, int32_t buttons) {
  g_seenBoxes.push_back({caption, text, icon, buttons});
  return PAL::kMessageBoxNo;
}

TEST(MessageBox, TheTestHookTakesEveryBoxInPlaceOfTheScreen) {
  g_seenBoxes.clear();
  PAL::SetMessageBoxHook(RecordBox);
  EXPECT_TRUE(PAL::CanShowMessageBoxes());
  EXPECT_EQ(PAL::ShowMessageBox("Question", "Go on?", PAL::kMessageBoxIconQuestion, 272), PAL::kMessageBoxNo);
  PAL::ShowErrorBox("Zorvane", "It broke.");
  PAL::SetMessageBoxHook(nullptr);
  ASSERT_EQ(g_seenBoxes.size(), 2u);
  EXPECT_EQ(g_seenBoxes[0].caption, "Question");
  EXPECT_EQ(g_seenBoxes[0].buttons, 272);
  EXPECT_EQ(g_seenBoxes[1].caption, "Zorvane");
  EXPECT_EQ(g_seenBoxes[1].text, "It broke.");
  EXPECT_EQ(g_seenBoxes[1].icon, PAL::kMessageBoxIconError);
  EXPECT_EQ(g_seenBoxes[1].buttons, PAL::kMessageBoxOK);

  EXPECT_FALSE(PAL::CanShowMessageBoxes());
  testing::internal::CaptureStderr();
  PAL::ShowErrorBox("Zorvane", "It broke.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(g_seenBoxes.size(), 2u);
}

// A box is as wide as its longest line: every line is broken to fit, at a
// space (which goes), after a path separator (which stays), or where a
// word longer than a line fills it; the text's own breaks stay.
TEST(MessageBox, LongLinesAreBrokenToFitTheBox) {
  struct Case {
    const char* text;
    size_t width;
    const char* lines;
  } cases[] = {
      {"Go on?", 20, "Go on?"},
      {"", 20, ""},
      {"the quick brown fox jumps over", 10, "the quick\nbrown fox\njumps over"},
      {"abcde fghij", 5, "abcde\nfghij"},
      {"abc   def  ", 4, "abc\ndef"},
      {"/home/player/games/zorvane/Resources", 14, "/home/player/\ngames/zorvane/\nResources"},
      {"file \"/tmp/a/ScoreC.txt\" (kept)", 13, "file \"/tmp/a/\nScoreC.txt\"\n(kept)"},
      {"held: \"/tmp/ScoreC.txt\"", 11, "held:\n\"/tmp/\nScoreC.txt\""},
      {"a (/b/c)", 4, "a\n(/b/\nc)"},
      {"short\nline two is long here\n", 10, "short\nline two\nis long\nhere\n"},
      {"abcdefghijklmnop", 6, "abcdef\nghijkl\nmnop"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 3, "\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\n\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(PAL::WrapBoxText(c.text, c.width), c.lines) << c.text;

  // What a box gets: no line over the box's width.
  PAL::SetMessageBoxHook(RecordBox);
  g_seenBoxes.clear();
  const std::string folder = "/home/player/a folder with a long name/another one/Zorvane/Resources/Platforms";
  PAL::ShowErrorBox("Zorvane", ("Your best results could not be saved: \"" + folder + "/ScoreC.txt\" (" + folder +
                                "/ScoreC.txt is read-only: Permission denied)").c_str());
  PAL::SetMessageBoxHook(nullptr);
  ASSERT_EQ(g_seenBoxes.size(), 1u);
  const std::string& text = g_seenBoxes[0].text;
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 2) << text;
  for (size_t start = 0, end = 0; start <= text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    EXPECT_LE(end - start, PAL::kBoxLineWidth) << text.substr(start, end - start);
  }
}

TEST(MessageBox, DefaultAnswers) {
  struct Case {
    int32_t buttons, answer;
  } cases[] = {
      {0, PAL::kMessageBoxOK},      {32, PAL::kMessageBoxOK},      {34, PAL::kMessageBoxOK},
      {66, PAL::kMessageBoxCancel}, {72, PAL::kMessageBoxAbort},   {272, PAL::kMessageBoxYes},
      {274, PAL::kMessageBoxYes},   {134, PAL::kMessageBoxCancel}, {999, PAL::kMessageBoxOK},
  };
  for (const Case& c : cases) EXPECT_EQ(PAL::DefaultMessageBoxAnswer(c.buttons), c.answer) << c.buttons;
}

TEST(MessageBox, AnOffscreenDriverMeansNoDisplayEvenWithoutTheHeadlessSwitch) {
  std::string headless = std::getenv("ZORVANE_HEADLESS") ? std::getenv("ZORVANE_HEADLESS") : "";
  unsetenv("ZORVANE_HEADLESS");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_FALSE(PAL::CanShowMessageBoxes());
  if (!headless.empty()) setenv("ZORVANE_HEADLESS", headless.c_str(), 1);
}

}  // namespace
