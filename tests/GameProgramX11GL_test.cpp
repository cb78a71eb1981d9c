// The real program end to end: the built `zorvane`, run from a private
// copy of its folder (its own score files beside it), on a private X server
// (see X11Display.h), driven by synthetic key events (xdotool) and watched
// only from outside: the screen and the window through Xlib, the exit
// status and the score files. Every process a case starts is ended by its
// id whatever happens. The longest case plays for about half a minute on
// an idle machine, most of it the debug build loading the game level.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PAL_Files.h"
#include "platform/PAL_Image.h"
#include "tests/X11Display.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers
// above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The game draws 800 x 600 at the bottom-left of its window.
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
const char* const kWindowClass = "KEL3DRenderingWindow";

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The program's folder, privately: the executable (linked, or copied
// across file systems), every resource kind but "Platforms" linked, and
// "Platforms" with copies of the data files and the case's score files.
class GameFolder {
 public:
  GameFolder() {
    std::string pattern = (fs::temp_directory_path() / "zv_program_XXXXXX").string();
    if (!mkdtemp(&pattern[0])) return;
    path_ = pattern;
    const fs::path bin = PAL::GetExecutableDirectory();
    std::error_code error;
    fs::create_hard_link(bin / "zorvane", fs::path(path_) / "zorvane", error);
    if (error) fs::copy_file(bin / "zorvane", fs::path(path_) / "zorvane", error);
    fs::create_directories(Platforms());
    for (const fs::directory_entry& kind : fs::directory_iterator(bin / "Resources")) {
      const std::string name = kind.path().filename().string();
      if (name != "Platforms") fs::create_directory_symlink(kind.path(), fs::path(path_) / "Resources" / name, error);
    }
    for (const fs::directory_entry& file : fs::directory_iterator(bin / "Resources" / "Platforms")) {
      const std::string name = file.path().filename().string();
      if (name != "ScoreC.txt" && name != "ScoreS.txt") fs::copy_file(file.path(), fs::path(Platforms()) / name, error);
    }
  }
  ~GameFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  bool Ready() const { return !path_.empty() && fs::exists(Program()); }
  std::string Program() const { return path_ + "/zorvane"; }
  std::string Platforms() const { return path_ + "/Resources/Platforms"; }
  std::string Score(const char* name) const { return Platforms() + "/" + name; }
  std::string Log() const { return path_ + "/log.txt"; }

 private:
  std::string path_;
};

// The game running on the display. Ended (TERM, then KILL) if still
// running when the case ends.
class GameProcess {
 public:
  GameProcess(const GameFolder& folder, const std::string& display) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      FILE* log = std::fopen(folder.Log().c_str(), "w");
      if (log) {
        dup2(fileno(log), STDOUT_FILENO);
        dup2(fileno(log), STDERR_FILENO);
      }
      const std::string program = folder.Program();
      execl(program.c_str(), "zorvane", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~GameProcess() {
    if (pid_ <= 0 || Exited()) return;
    kill(pid_, SIGTERM);
    if (!WaitExit(5.0)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // True once the program has ended (its status is then kept).
  bool Exited() {
    if (done_) return true;
    if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
    return done_;
  }
  bool WaitExit(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!Exited() && Clock::now() < deadline) Pause(50);
    return Exited();
  }
  void Terminate() { kill(pid_, SIGTERM); }
  int ExitCode() const { return done_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool done_ = false;
};

// What is seen of the game's window from outside, through Xlib.
class Observer {
 public:
  explicit Observer(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // A window may go between finding it and asking about it: an error
    // fails the request instead of ending the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Observer() {
    if (display_) XCloseDisplay(display_);
  }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  bool Connected() const { return display_ != nullptr; }

  // The game's window (by its class), waited for up to `seconds`.
  bool FindWindow(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      window_ = Search(DefaultRootWindow(display_));
      if (window_) return true;
      Pause(100);
    }
    return false;
  }

  // The window's size on screen (found again if it was made anew).
  bool Size(int& width, int& height) {
    XWindowAttributes attributes{};
    if (!window_ || !XGetWindowAttributes(display_, window_, &attributes)) {
      window_ = Search(DefaultRootWindow(display_));
      if (!window_ || !XGetWindowAttributes(display_, window_, &attributes)) return false;
    }
    width = attributes.width;
    height = attributes.height;
    return true;
  }
  bool WaitForSize(int width, int height, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int w = 0, h = 0;
    while (Clock::now() < deadline) {
      if (Size(w, h) && w == width && h == height) return true;
      Pause(100);
    }
    return false;
  }

  // The 800 x 600 the game draws (the window's bottom-left), as RGB rows
  // from the top; empty when it cannot be read.
  std::vector<uint8_t> Shot() {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    Window child = 0;
    int x = 0, y = 0;
    if (!Size(width, height) || width < kViewWidth || height < kViewHeight) return rgb;
    const Window root = DefaultRootWindow(display_);
    if (!XTranslateCoordinates(display_, window_, root, 0, height - kViewHeight, &x, &y, &child)) return rgb;
    x = std::max(0, std::min(x, kScreenWidth - kViewWidth));
    y = std::max(0, std::min(y, kScreenHeight - kViewHeight));
    XImage* image = XGetImage(display_, root, x, y, kViewWidth, kViewHeight, AllPlanes, ZPixmap);
    if (!image) return rgb;
    rgb.resize(static_cast<size_t>(kViewWidth) * kViewHeight * 3);
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                        image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    for (int row = 0; row < kViewHeight; ++row) {
      const auto* line = reinterpret_cast<const uint8_t*>(image->data) + static_cast<size_t>(row) * image->bytes_per_line;
      uint8_t* out = &rgb[static_cast<size_t>(row) * kViewWidth * 3];
      for (int column = 0; column < kViewWidth; ++column, out += 3) {
        if (direct) {
          // B, G, R, unused.
          out[0] = line[column * 4 + 2];
          out[1] = line[column * 4 + 1];
          out[2] = line[column * 4];
          continue;
        }
        const unsigned long pixel = XGetPixel(image, column, row);
        out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
        out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
        out[2] = static_cast<uint8_t>(pixel & image->blue_mask);
      }
    }
    XDestroyImage(image);
    return rgb;
  }

 private:
  Window Search(Window parent) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display_, children[i], &hint)) {
        if (hint.res_class && std::string(hint.res_class) == kWindowClass) found = children[i];
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
      if (!found) found = Search(children[i]);
    }
    if (children) XFree(children);
    return found;
  }

  Display* display_;
  Window window_ = 0;
};

// ---- Pictures, compared loosely ----

// Mean of the three channels over the picture, 0..255.
double Brightness(const std::vector<uint8_t>& rgb) {
  if (rgb.empty()) return -1.0;
  uint64_t sum = 0;
  for (uint8_t v : rgb) sum += v;
  return static_cast<double>(sum) / static_cast<double>(rgb.size());
}

// Mean difference per channel, 0..255 (255 when either is missing).
double Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.empty() || a.size() != b.size()) return 255.0;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += static_cast<uint64_t>(std::abs(int(a[i]) - int(b[i])));
  return static_cast<double>(sum) / static_cast<double>(a.size());
}

// The main menu as the in-process screen tests keep it.
std::vector<uint8_t> MenuPicture() {
  const std::string path = (fs::path(ZV_SOURCE_DIR) / "tests" / "golden" / "ScreensGL_menu.png").string();
  PAL::DecodedImage image;
  std::vector<uint8_t> rgb;
  if (!PAL::DecodeImage(path.c_str(), image) || image.width != kViewWidth || image.height != kViewHeight) return rgb;
  for (size_t i = 0; i < image.pixels.size(); i += 4) rgb.insert(rgb.end(), &image.pixels[i], &image.pixels[i + 3]);
  return rgb;
}

// Loose: the menu's glow and fades may differ, another screen differs
// everywhere.
constexpr double kSameScreen = 12.0;
// The white veils and the splash's white backdrop.
constexpr double kWhite = 230.0;

// Polls the screen (every 200 ms) until `seen` holds for a shot.
bool WaitForScreen(Observer& observer, const std::function<bool(const std::vector<uint8_t>&)>& seen, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    if (seen(observer.Shot())) return true;
    Pause(200);
  }
  return false;
}

// A key held for 0.3 s, as a person presses it, and let go: long enough
// for a frame to see it down.
void Key(const char* name) {
  const std::string down = std::string("xdotool keydown ") + name;
  const std::string up = std::string("xdotool keyup ") + name;
  ASSERT_EQ(std::system(down.c_str()), 0) << down;
  Pause(300);
  ASSERT_EQ(std::system(up.c_str()), 0) << up;
  Pause(300);
}

// Presses the key until the screen shows `done` (watched for `seconds`
// after each press): a busy program's frame may miss a key, so a key whose
// effect does not show is given again.
bool PressUntil(Observer& observer, const char* key, const std::function<bool(const std::vector<uint8_t>&)>& done,
                double seconds, int attempts = 3) {
  for (int i = 0; i < attempts; ++i) {
    Key(key);
    if (WaitForScreen(observer, done, seconds)) return true;
  }
  return false;
}

// The case's own X server (with a window manager when asked), its display
// in this process's environment for xdotool.
class ProgramTest : public testing::Test {
 protected:
  void StartDisplay(bool windowManager) {
    using namespace X11Display;
    if (!OnPath("Xvfb") || !OnPath("xdotool") || (windowManager && !OnPath("evilwm"))) {
      GTEST_SKIP() << "needs Xvfb, xdotool and evilwm";
    }
    ASSERT_TRUE(folder_.Ready()) << "no program beside the tests";
    display_ = StartXvfb(server_, kScreenWidth, kScreenHeight);
    ASSERT_FALSE(display_.empty());
    setenv("DISPLAY", display_.c_str(), 1);
    if (windowManager) StartWindowManager(manager_, display_);
  }
  std::string Log() const { return "program said: " + ReadFile(folder_.Log()); }

  GameFolder folder_;
  X11Display::Child server_;
  X11Display::Child manager_;
  std::string display_;
};

// Full screen granted (a window manager runs): the stall screen, the splash
// and the main menu; F12 leaves full screen and returns to it; the menu
// leads through the level select to the first rotating level, Escape
// pauses it, Quit returns to the menu and Exit ends the program with 0,
// rewriting both score files with what they held.
TEST_F(ProgramTest, FromTheSplashThroughALevelAndItsPauseBackToTheMenuAndOut) {
  WriteFile(folder_.Score("ScoreC.txt"), "1200 2\n");
  WriteFile(folder_.Score("ScoreS.txt"), "800  1\n");
  const ino_t scoreC = InodeOf(folder_.Score("ScoreC.txt"));
  const ino_t scoreS = InodeOf(folder_.Score("ScoreS.txt"));
  StartDisplay(true);
  if (IsSkipped()) return;
  const std::vector<uint8_t> menu = MenuPicture();
  ASSERT_FALSE(menu.empty());

  GameProcess game(folder_, display_);
  ASSERT_TRUE(game.Started());
  Observer observer(display_);
  ASSERT_TRUE(observer.Connected());
  ASSERT_TRUE(observer.FindWindow(60.0)) << Log();
  EXPECT_TRUE(observer.WaitForSize(kScreenWidth, kScreenHeight, 10.0)) << "not full screen";

  // The splash's white backdrop with its logos, then the main menu.
  EXPECT_TRUE(WaitForScreen(observer, [](const auto& shot) { return Brightness(shot) > kWhite; }, 60.0)) << Log();
  ASSERT_TRUE(WaitForScreen(observer, [&](const auto& shot) { return Difference(shot, menu) < kSameScreen; }, 60.0))
      << "no main menu; " << Log();

  // F12 toggles full screen on any screen.
  Key("F12");
  EXPECT_TRUE(observer.WaitForSize(kViewWidth, kViewHeight, 10.0)) << "F12 did not leave full screen";
  ASSERT_TRUE(WaitForScreen(observer, [&](const auto& shot) { return Difference(shot, menu) < kSameScreen; }, 10.0));
  // Back to full screen; a window manager too busy to carry the request
  // out in time leaves the game windowed, and F12 then asks again.
  Key("F12");
  bool full = observer.WaitForSize(kScreenWidth, kScreenHeight, 10.0);
  if (!full) {
    Key("F12");
    full = observer.WaitForSize(kScreenWidth, kScreenHeight, 10.0);
  }
  EXPECT_TRUE(full) << "F12 did not return to full screen; " << Log();
  ASSERT_TRUE(WaitForScreen(observer, [&](const auto& shot) { return Difference(shot, menu) < kSameScreen; }, 10.0));

  // Play: the loading screen's white, then the level select; Return plays
  // the first rotating level, which shows once the white veil lifts.
  auto white = [](const std::vector<uint8_t>& shot) { return Brightness(shot) > kWhite; };
  auto dark = [](const std::vector<uint8_t>& shot) { return Brightness(shot) >= 0.0 && Brightness(shot) < 120.0; };
  ASSERT_TRUE(PressUntil(observer, "Return", white, 5.0)) << Log();
  ASSERT_TRUE(WaitForScreen(observer, dark, 30.0)) << "no level select; " << Log();
  Pause(1000);  // its fade-in is over
  const std::vector<uint8_t> levelSelect = observer.Shot();
  EXPECT_GT(Difference(levelSelect, menu), kSameScreen);
  ASSERT_TRUE(PressUntil(observer, "Return", white, 5.0)) << Log();
  ASSERT_TRUE(WaitForScreen(observer, dark, 120.0)) << "no game level; " << Log();
  Pause(1500);  // the intro's white veil has lifted
  const std::vector<uint8_t> level = observer.Shot();
  EXPECT_GT(Difference(level, levelSelect), kSameScreen);

  // Escape pauses (the overlay's half-black veil darkens the level);
  // Down, Down, Return is Quit, which returns to the main menu.
  EXPECT_TRUE(PressUntil(
      observer, "Escape", [&](const auto& shot) { return Brightness(shot) < 0.8 * Brightness(level); }, 3.0, 2));
  Key("Down");
  Key("Down");
  Key("Return");
  ASSERT_TRUE(WaitForScreen(observer, [&](const auto& shot) { return Difference(shot, menu) < kSameScreen; }, 15.0))
      << "Quit did not return to the menu; " << Log();

  // Exit is the menu's last entry (more Downs stay on it).
  for (int attempt = 0; attempt < 2 && !game.Exited(); ++attempt) {
    for (int i = 0; i < 5; ++i) Key("Down");
    Key("Return");
    game.WaitExit(10.0);
  }
  ASSERT_TRUE(game.Exited()) << Log();
  EXPECT_EQ(game.ExitCode(), 0) << Log();

  // Both files rewritten whole (new files renamed into place), nothing
  // lost: the level select's lookup added the rotating level 1.
  EXPECT_NE(InodeOf(folder_.Score("ScoreC.txt")), scoreC);
  EXPECT_NE(InodeOf(folder_.Score("ScoreS.txt")), scoreS);
  EXPECT_EQ(ReadFile(folder_.Score("ScoreC.txt")), "1200 2\n0 0\n");
  EXPECT_EQ(ReadFile(folder_.Score("ScoreS.txt")), "800 1\n");
}

// Without "ScoreC.txt" the program quits after its first frame by itself,
// and "ScoreS.txt" is left byte for byte (it is not even read).
TEST_F(ProgramTest, WithoutScoreCTheProgramQuitsAtOnceLeavingScoreSAsItWas) {
  const std::string kept = "800  1\nnot a record\n";
  WriteFile(folder_.Score("ScoreS.txt"), kept);
  StartDisplay(false);
  if (IsSkipped()) return;
  GameProcess game(folder_, display_);
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(game.WaitExit(60.0)) << "still running; " << Log();
  EXPECT_EQ(game.ExitCode(), 0) << Log();
  EXPECT_NE(ReadFile(folder_.Log()).find("ScoreC.txt"), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(folder_.Score("ScoreC.txt")));
  EXPECT_EQ(ReadFile(folder_.Score("ScoreS.txt")), kept);
}

// A score line that is no record is skipped: the start goes on to the
// splash (windowed: no window manager), and a request to end (TERM, as a
// session's end sends it) ends the program normally, writing the records
// it read.
TEST_F(ProgramTest, AScoreLineOfLettersDoesNotHangTheStart) {
  WriteFile(folder_.Score("ScoreC.txt"), "abc\n1200 2\n");
  WriteFile(folder_.Score("ScoreS.txt"), "abc\n");
  StartDisplay(false);
  if (IsSkipped()) return;
  GameProcess game(folder_, display_);
  ASSERT_TRUE(game.Started());
  Observer observer(display_);
  ASSERT_TRUE(observer.Connected());
  ASSERT_TRUE(observer.FindWindow(60.0)) << Log();
  EXPECT_TRUE(WaitForScreen(observer, [](const auto& shot) { return Brightness(shot) > kWhite; }, 60.0)) << Log();
  EXPECT_FALSE(game.Exited());
  game.Terminate();
  ASSERT_TRUE(game.WaitExit(15.0)) << Log();
  EXPECT_EQ(game.ExitCode(), 0) << Log();
  EXPECT_EQ(ReadFile(folder_.Score("ScoreC.txt")), "1200 2\n");
  EXPECT_EQ(ReadFile(folder_.Score("ScoreS.txt")), "");
}

}  // namespace
