// Helpers for tests that run the real program, the built `zorvane`, from
// outside: a private X server (with a window manager when asked), the
// program in a folder of its own, synthetic keys (xdotool), and the screen
// read back through Xlib and compared with the game's own pictures.
//
// Design: every step waits on what the screen shows, polling it within a
// generous bound, never on time alone: on a loaded machine (or in the
// sanitizer build) frames slow down and a level takes seconds to load, with
// the last picture standing still meanwhile. A key is held over several
// frames, since the game reads the key state once a frame. Every process
// runs in a process group of its own, ended (TERM, then KILL) however the
// case ends; each also dies with the test process.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/PAL_Files.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "tests/ImageFiles.h"
#include "tests/X11Display.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers
// above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool

namespace GameProgram {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The screen of most cases: the game's 800 x 600 fits it with room, and
// in full screen it is shown scaled to the whole screen (same aspect).
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The picture the game draws: its whole window when windowed, scaled into
// the screen (aspect kept, centred) in full screen.
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;

inline void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

inline Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct FileStamp {
  ino_t inode = 0;
  int64_t modified = 0;  // nanoseconds
  bool operator==(const FileStamp& other) const { return inode == other.inode && modified == other.modified; }
};

inline FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// ---- Processes ----

// A program started in a process group of its own. Its end is noticed
// without reaping it, so the group's id stays ours until the destructor
// ends the whole group and reaps the leader.
class Process {
 public:
  Process() = default;
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // `environment` holds NAME=VALUE settings added to the test's own; the
  // output goes to `log` (or nowhere); `keepFd` stays open in the program.
  bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const std::string& log = "", int keepFd = -1) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      // Dies with the test, whatever ends it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      const int out = log.empty() ? open("/dev/null", O_WRONLY) : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
      }
      const int in = open("/dev/null", O_RDONLY);
      if (in >= 0) dup2(in, STDIN_FILENO);
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) close(fd);
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);  // either side may win the race; both ask the same
    return true;
  }

  bool Started() const { return pid_ > 0; }
  pid_t Id() const { return pid_; }

  bool Exited() {
    if (pid_ <= 0) return true;
    if (exited_) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
      exited_ = true;
      exitCode_ = info.si_code == CLD_EXITED ? info.si_status : -1;
      signal_ = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED ? info.si_status : 0;
    }
    return exited_;
  }
  bool WaitExit(double seconds) {
    const auto deadline = After(seconds);
    while (!Exited() && Clock::now() < deadline) Pause(0.02);
    return Exited();
  }
  // The exit code of a normal end; -1 for a signal, or while running.
  int ExitCode() { return Exited() ? exitCode_ : -1; }
  // Whether it ended by `signal`'s default action.
  bool KilledBy(int signal) { return Exited() && signal_ == signal; }
  void Signal(int signal) {
    if (pid_ > 0 && !Exited()) kill(pid_, signal);
  }

  // Ends the group (the leader asked first), then reaps the leader.
  void Stop() {
    if (pid_ <= 0) return;
    if (!Exited()) {
      kill(-pid_, SIGTERM);
      WaitExit(5.0);
    }
    kill(-pid_, SIGKILL);  // stragglers of the group, or a leader that hung
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  int signal_ = 0;
};

// Runs a short helper (xdotool) to its end, bounded in time.
inline bool RunTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  Process tool;
  if (!tool.Start(arguments, environment)) return false;
  return tool.WaitExit(10.0) && tool.ExitCode() == 0;
}

// ---- The program's folder ----

// The executable is hard-linked (or copied across file systems): the
// program finds Resources/ beside the file it was started from, after
// symbolic links are resolved. Every resource kind but "Platforms" is
// linked; the data files of "Platforms" are copied, and the score files are
// the case's own.
class GameFolder {
 public:
  GameFolder() {
    std::string pattern = (fs::temp_directory_path() / "zv_program_XXXXXX").string();
    if (!mkdtemp(&pattern[0])) return;
    path_ = pattern;
    const fs::path bin = PAL::GetExecutableDirectory();
    std::error_code error;
    fs::create_hard_link(bin / "zorvane", fs::path(path_) / "zorvane", error);
    if (error) {
      error.clear();
      fs::copy_file(bin / "zorvane", fs::path(path_) / "zorvane", error);
    }
    fs::create_directories(Platforms(), error);
    for (const fs::directory_entry& kind : fs::directory_iterator(bin / "Resources", error)) {
      const std::string name = kind.path().filename().string();
      if (name != "Platforms") fs::create_directory_symlink(kind.path(), fs::path(path_) / "Resources" / name, error);
    }
    for (const fs::directory_entry& file : fs::directory_iterator(bin / "Resources" / "Platforms", error)) {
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

  bool Ready() const { return !path_.empty() && fs::exists(Program()) && fs::exists(Platforms() + "/Level1c.txt"); }
  std::string Program() const { return path_ + "/zorvane"; }
  std::string Platforms() const { return path_ + "/Resources/Platforms"; }
  std::string Score(const char* name) const { return Platforms() + "/" + name; }
  std::string Log() const { return path_ + "/output.txt"; }

 private:
  std::string path_;
};

// ---- Pictures ----

// The 800 x 600 the game draws, as RGB rows from the top; empty when the
// screen could not be read.
using Picture = std::vector<uint8_t>;

// The measures below read every other pixel of every other row: means
// over a screen need no more, and the test leaves the processor to the
// program it watches.
constexpr int kStride = 2;

// Mean of the three channels over the picture, 0..255 (-1 when empty).
inline double Brightness(const Picture& rgb) {
  if (rgb.empty()) return -1.0;
  uint64_t sum = 0, count = 0;
  for (int y = 0; y < kViewHeight; y += kStride) {
    const uint8_t* row = &rgb[static_cast<size_t>(y) * kViewWidth * 3];
    for (int x = 0; x < kViewWidth; x += kStride, count += 3) sum += row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2];
  }
  return static_cast<double>(sum) / static_cast<double>(count);
}

// Mean difference per channel over a box (the whole picture by default),
// 0..255; 255 when either picture is missing.
struct Box {
  int left = 0, top = 0, right = kViewWidth, bottom = kViewHeight;
};
inline double Difference(const Picture& a, const Picture& b, Box box = Box()) {
  if (a.empty() || a.size() != b.size()) return 255.0;
  uint64_t sum = 0, count = 0;
  for (int y = box.top; y < box.bottom; y += kStride) {
    const size_t row = static_cast<size_t>(y) * kViewWidth * 3;
    for (int x = box.left; x < box.right; x += kStride, count += 3) {
      const size_t i = row + static_cast<size_t>(x) * 3;
      for (size_t c = i; c < i + 3; ++c) sum += static_cast<uint64_t>(a[c] > b[c] ? a[c] - b[c] : b[c] - a[c]);
    }
  }
  return count == 0 ? 255.0 : static_cast<double>(sum) / static_cast<double>(count);
}

// A picture file as RGB (alpha over black) placed with its top left corner
// at (left, top) of an 800 x 600 black picture; empty if unreadable or if
// it does not fit.
inline Picture PictureFile(const std::string& path, int left = 0, int top = 0) {
  PAL::DecodedImage image;
  Picture rgb;
  if (!PAL::DecodeImage(path.c_str(), image) || left < 0 || top < 0 || left + image.width > kViewWidth ||
      top + image.height > kViewHeight) {
    return rgb;
  }
  rgb.assign(static_cast<size_t>(kViewWidth) * kViewHeight * 3, 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* texel = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      uint8_t* pixel = &rgb[(static_cast<size_t>(top + y) * kViewWidth + left + x) * 3];
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(texel[c] * texel[3] / 255);
    }
  }
  return rgb;
}

// ---- What the screens look like ----
// Thresholds are mean differences per channel, 0..255. The screens blink
// and glow (two-frame buttons, animated glows) by a few units; another
// screen differs by tens.

// The main menu as the in-process screen tests keep it.
inline Picture MenuPicture() { return PictureFile(ImageFiles::GoldenPath("ScreensGL_menu.png")); }
constexpr double kMenuLike = 12.0;
// The level select's backdrop covers most of its screen.
constexpr double kLevelSelectLike = 20.0;
// The white veils, the splash's backdrop and the loading screen.
constexpr double kWhite = 225.0;
// A screen of its own, neither veiled nor on its way to white.
constexpr double kNotVeiled = 170.0;
// Two shots of one still screen (animation aside).
constexpr double kSameScreen = 6.0;
// The highlighted entry of a menu against the same place unlit: the
// highlights are bright (tens), where a still screen varies by 0.2.
constexpr double kMenuEntryLit = 10.0;
constexpr double kPauseEntryLit = 10.0;
// How far the brightness of a steady screen may wander (the play level's
// moving platforms, blinking highlights).
constexpr double kSteadyBrightness = 4.0;
// The entries' places on the 800 x 600 picture (centre (400, 300), y down).
constexpr Box kMenuExitEntry{60, 440, 260, 490};
constexpr Box kPauseQuitEntry{220, 420, 580, 485};
// The pause panel (640 x 500, centred) as its picture file has it: the
// line of key hints along its foot, below the entries, differs from a
// paused screen by a few units (the dimmed level shows through a little)
// and from the running level by tens.
constexpr Box kPauseHints{100, 500, 700, 535};
constexpr double kPanelLike = 15.0;
// The results screen as the in-process screen tests keep it, told by its
// title (the same on every results screen; tens of units from any other
// screen). Its entries show once the score has counted up, Next Level lit
// as in the picture, Main Menu (the last) not.
inline Picture ResultsPicture() { return PictureFile(ImageFiles::GoldenPath("ScreensGL_results.png")); }
constexpr Box kResultsTitle{240, 130, 560, 205};
constexpr Box kResultsNextLevelEntry{215, 457, 585, 500};
constexpr Box kResultsMainMenuEntry{215, 505, 585, 548};
constexpr double kResultsLike = 12.0;

// ---- The X server as seen from outside ----

class Screen {
 public:
  Screen(const std::string& display, int width, int height)
      : display_(XOpenDisplay(display.c_str())), width_(width), height_(height) {
    // A window may go between finding it and asking about it: an error
    // fails that request instead of ending the test.
    previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (const char* folder = std::getenv("ZV_PROGRAM_SHOTS")) shotFolder_ = folder;
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
    XSetErrorHandler(previous_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool Connected() const { return display_ != nullptr; }

  // A window manager has taken the screen (it redirects the root's
  // children), waited for up to `seconds`.
  bool WaitForWindowManager(double seconds) {
    const auto deadline = After(seconds);
    while (Clock::now() < deadline) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, DefaultRootWindow(display_), &attributes) &&
          (attributes.all_event_masks & SubstructureRedirectMask)) {
        return true;
      }
      Pause(0.05);
    }
    return false;
  }

  // The game's window (by its class), waited for up to `seconds`.
  bool FindWindow(double seconds) {
    const auto deadline = After(seconds);
    while (Clock::now() < deadline) {
      window_ = Search(DefaultRootWindow(display_));
      if (window_) return true;
      Pause(0.1);
    }
    return false;
  }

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
  bool FullSize() {
    int w = 0, h = 0;
    return Size(w, h) && w == width_ && h == height_;
  }
  bool WindowedSize() {
    int w = 0, h = 0;
    return Size(w, h) && w == kViewWidth && h == kViewHeight;
  }
  std::string SizeText() {
    int w = 0, h = 0;
    if (!Size(w, h)) return "no window";
    return std::to_string(w) + "x" + std::to_string(h);
  }
  // The window manager's record of full screen on the window.
  bool FullscreenState() {
    if (!window_) return false;
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display_, window_, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == fullscreen;
    }
    if (data) XFree(data);
    return found;
  }
  bool WaitFor(const std::function<bool()>& condition, double seconds) {
    const auto deadline = After(seconds);
    while (Clock::now() < deadline) {
      if (condition()) return true;
      Pause(0.1);
    }
    return condition();
  }

  // The window's client area: its top-left corner on the screen and its
  // size.
  bool Placement(int& x, int& y, int& width, int& height) {
    ::Window child = 0;
    return Size(width, height) &&
           XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  }

  // A rectangle of the screen as RGB rows from the top; empty when it does
  // not lie on the screen or cannot be read.
  Picture Grab(int left, int top, int width, int height) {
    Picture rgb;
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > width_ || top + height > height_) {
      return rgb;
    }
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return rgb;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                        image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    for (int row = 0; row < height; ++row) {
      const auto* line =
          reinterpret_cast<const uint8_t*>(image->data) + static_cast<size_t>(row) * image->bytes_per_line;
      uint8_t* out = &rgb[static_cast<size_t>(row) * width * 3];
      for (int column = 0; column < width; ++column, out += 3) {
        if (direct) {  // B, G, R, unused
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

  // The game's picture at 800 x 600. Where the window is larger (full
  // screen), the picture fitted into it by the game's rule is read and
  // sampled back to 800 x 600, each pixel from the screen pixel under its
  // centre.
  Picture Shot() {
    Picture rgb;
    int x = 0, y = 0, width = 0, height = 0;
    if (!Placement(x, y, width, height) || width < kViewWidth || height < kViewHeight) return rgb;
    const PAL::PictureRect fit = PAL::FitPicture(kViewWidth, kViewHeight, width, height);
    const Picture shown = Grab(x + fit.x, y + fit.y, fit.width, fit.height);
    if (shown.empty()) return rgb;
    rgb.resize(static_cast<size_t>(kViewWidth) * kViewHeight * 3);
    for (int row = 0; row < kViewHeight; ++row) {
      const size_t from = static_cast<size_t>((row + 0.5) * fit.height / kViewHeight) * fit.width;
      for (int column = 0; column < kViewWidth; ++column) {
        const uint8_t* p = &shown[(from + static_cast<size_t>((column + 0.5) * fit.width / kViewWidth)) * 3];
        std::copy(p, p + 3, &rgb[(static_cast<size_t>(row) * kViewWidth + column) * 3]);
      }
    }
    Keep(rgb);
    return rgb;
  }

  // Polls the picture every 100 ms until `seen` holds for a shot, for up to
  // `seconds`; `last` gets the last shot taken.
  bool WaitForPicture(const std::function<bool(const Picture&)>& seen, double seconds, Picture* last = nullptr) {
    const auto deadline = After(seconds);
    Picture shot;
    bool found = false;
    do {
      shot = Shot();
      found = seen(shot);
      if (!found) Pause(0.1);
    } while (!found && Clock::now() < deadline);
    if (last) *last = shot;
    return found;
  }

  // Waits until `seen` has held for every shot over `steady` seconds with
  // the brightness all but constant: a screen arrived and no veil is
  // moving over it. Frames that stall for so long under load are rarer
  // than the fades this waits out.
  bool WaitForSteady(const std::function<bool(const Picture&)>& seen, double steady, double seconds,
                     Picture* last = nullptr) {
    const auto deadline = After(seconds);
    const auto span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(steady));
    Clock::time_point since{};
    double low = 0.0, high = 0.0;
    Picture shot;
    bool held = false;
    while (Clock::now() < deadline) {
      shot = Shot();
      const double brightness = Brightness(shot);
      if (!seen(shot)) {
        held = false;
      } else if (!held || std::max(high, brightness) - std::min(low, brightness) > kSteadyBrightness) {
        held = true;
        since = Clock::now();
        low = high = brightness;
      } else {
        low = std::min(low, brightness);
        high = std::max(high, brightness);
        if (Clock::now() - since >= span) break;
      }
      Pause(0.1);
    }
    if (last) *last = shot;
    return held && Clock::now() - since >= span;
  }

  // Puts the keyboard focus on the game's window when it is elsewhere: the
  // synthetic keys go where the focus is.
  void FocusGame() {
    if (!window_) return;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == window_) return;
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

 private:
  ::Window Search(::Window parent) {
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display_, children[i], &hint)) {
        if (hint.res_class && std::string(hint.res_class) == PAL::kWindowClassName) found = children[i];
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
      if (!found) found = Search(children[i]);
    }
    if (children) XFree(children);
    return found;
  }

  // With ZV_PROGRAM_SHOTS set to a folder, every shot is kept there, to see
  // afterwards what a case saw.
  void Keep(const Picture& rgb) {
    if (shotFolder_.empty()) return;
    std::vector<uint8_t> rgba;
    rgba.reserve(rgb.size() / 3 * 4);
    for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    static int number = 0;
    char name[32];
    std::snprintf(name, sizeof name, "/shot%05d.png", number++);
    ImageFiles::WritePng(shotFolder_ + name, kViewWidth, kViewHeight, rgba);
  }

  Display* display_;
  int width_;
  int height_;
  XErrorHandler previous_ = nullptr;
  ::Window window_ = 0;
  std::string shotFolder_;
};

// ---- The fixture: a private X server, the program's folder, the game ----

class Fixture : public testing::Test {
 protected:
  // Starts the X server (and the window manager when asked); skips where
  // the tools are not installed.
  void StartDisplay(bool windowManager, int width = kScreenWidth, int height = kScreenHeight) {
    using X11Display::OnPath;
    if (!OnPath("Xvfb") || !OnPath("xdotool") || (windowManager && !OnPath("evilwm"))) {
      GTEST_SKIP() << "needs Xvfb, xdotool and evilwm";
    }
    ASSERT_TRUE(folder_.Ready()) << "no program with its resources beside the tests";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Only the server's end crosses into the server.
    fcntl(fds[1], F_SETFD, 0);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const bool started = server_.Start(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}, "",
        fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = After(20.0);
    while (started && Clock::now() < deadline) {
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
    display_ = ":" + number;
    screen_ = std::make_unique<Screen>(display_, width, height);
    ASSERT_TRUE(screen_->Connected());
    if (windowManager) {
      // evilwm needs a font: Xvfb has only its built-in "fixed".
      ASSERT_TRUE(manager_.Start({"evilwm", "-fn", "fixed"}, {"DISPLAY=" + display_}));
      ASSERT_TRUE(screen_->WaitForWindowManager(20.0)) << "evilwm did not take the screen";
    }
  }

  // With `boxes`, the program shows its message boxes on the display as
  // for a player; otherwise it says them on its output only.
  void StartGame(bool boxes = false) {
    ASSERT_TRUE(game_.Start({folder_.Program()},
                            {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                             "ALSOFT_DRIVERS=null", boxes ? "ZORVANE_HEADLESS=0" : "ZORVANE_HEADLESS=1"},
                            folder_.Log()));
  }

  // The key held over several frames, then let go for as long: the game
  // sees each press on its own.
  void Key(const char* name) {
    screen_->FocusGame();
    const std::vector<std::string> environment = {"DISPLAY=" + display_};
    EXPECT_TRUE(RunTool({"xdotool", "keydown", name}, environment)) << "xdotool keydown " << name;
    Pause(0.25);
    EXPECT_TRUE(RunTool({"xdotool", "keyup", name}, environment)) << "xdotool keyup " << name;
    Pause(0.25);
  }

  // Presses `key` until `done` shows, watching `seconds` after each press.
  // Pressed again only while `unchanged` holds (the press was not seen); a
  // screen that changed otherwise is waited out.
  bool PressUntil(const char* key, const std::function<bool(const Picture&)>& done, double seconds,
                  const std::function<bool(const Picture&)>& unchanged, int attempts = 3) {
    for (int i = 0; i < attempts; ++i) {
      Key(key);
      Picture last;
      if (screen_->WaitForPicture(done, seconds, &last)) return true;
      if (!unchanged(last)) return screen_->WaitForPicture(done, seconds);
    }
    return false;
  }

  // Presses F12 until the window has the size `full` asks for.
  bool ToggleTo(bool full) {
    auto reached = [&] { return full ? screen_->FullSize() : screen_->WindowedSize(); };
    auto before = [&] { return full ? screen_->WindowedSize() : screen_->FullSize(); };
    for (int i = 0; i < 3; ++i) {
      Key("F12");
      if (screen_->WaitFor(reached, 15.0)) return true;
      // A window system too slow to confirm in time leaves the game as it
      // was, and another F12 asks again.
      if (!before()) return screen_->WaitFor(reached, 15.0);
    }
    return false;
  }

  // Says on the test's output where the case is and when: a case that
  // fails on a loaded machine shows which step took how long.
  void Step(const char* what) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    std::fprintf(stderr, "[%6.1f s] %s\n", seconds, what);
  }

  std::string Log() const { return "; the program said: " + ReadFile(folder_.Log()); }
  std::string Seen(const Picture& shot) {
    std::ostringstream out;
    out << "window " << screen_->SizeText() << ", brightness " << Brightness(shot) << ", from the menu "
        << Difference(shot, menu_) << Log();
    return out.str();
  }

  bool IsMenu(const Picture& shot) const { return Difference(shot, menu_) < kMenuLike; }

  // From the main menu into the first rotating level (Level1c), as a
  // player does: Return fades the menu to white, the loading screen is
  // white, the level select fades in and takes keys once its fade is over;
  // Return there fades it to white, the white loading screen stays while
  // the level is built, then the level's own white veil lifts. `level` is
  // the level's first steady picture. Fails the test (fatally) at the step
  // whose screen does not come; the caller checks HasFatalFailure().
  void EnterFirstLevelFromMenu(Picture* level) {
    Screen& screen = *screen_;
    Step("main menu, Return");
    const Picture backdrop = PictureFile(PAL::ResourcePath("Animations", "Level_Select_BG.png"));
    ASSERT_FALSE(backdrop.empty());
    auto isLevelSelect = [&](const Picture& p) {
      return Brightness(p) < kNotVeiled && Difference(p, backdrop) < kLevelSelectLike;
    };
    ASSERT_TRUE(PressUntil(
        "Return", [&](const Picture& p) { return !IsMenu(p); }, 10.0, [&](const Picture& p) { return IsMenu(p); }))
        << "Return did not leave the menu; " << Seen(screen.Shot());
    Picture levelSelect;
    ASSERT_TRUE(screen.WaitForSteady(isLevelSelect, 0.6, 60.0, &levelSelect))
        << "no level select; " << Seen(levelSelect) << ", from its backdrop " << Difference(levelSelect, backdrop);

    Step("level select, Return");
    bool loading = false;
    auto leftLevelSelect = [&](const Picture& p) {
      loading = loading || Brightness(p) > kWhite;
      return Difference(p, levelSelect) > 2 * kSameScreen;
    };
    ASSERT_TRUE(PressUntil("Return", leftLevelSelect, 10.0, isLevelSelect))
        << "Return did not leave the level select; " << Seen(screen.Shot());
    ASSERT_TRUE(screen.WaitForSteady(
        [&](const Picture& p) {
          loading = loading || Brightness(p) > kWhite;
          return loading && Brightness(p) < kNotVeiled && !isLevelSelect(p) && !IsMenu(p);
        },
        0.5, 180.0, level))
        << "no game level" << (loading ? "" : " (no loading screen either)") << "; " << Seen(*level);
  }

  GameFolder folder_;
  const Picture menu_ = MenuPicture();
  // Declared in the order they end in reverse: the game, then the
  // observer, the window manager, the server.
  Process server_;
  Process manager_;
  std::unique_ptr<Screen> screen_;
  Process game_;
  std::string display_;
  const Clock::time_point started_ = Clock::now();
};

}  // namespace GameProgram
