#include "renderer/Renderer_AdapterInformation.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_EntryPoints.h"

namespace Renderer {

namespace {

const char kSourceFile[] = "Renderer_AdapterInformation";

// The adapter's starting guess for both the requested and the desktop mode.
const DisplayModeRecord kUnknownMode{100, 100, 16, 60};

int32_t g_liveHandles = 0;
// Not a reference: the handles own the adapter; this only finds it.
Adapter* g_adapter = nullptr;

DisplayModeRecord FromSDL(const SDL_DisplayMode& m) {
  return DisplayModeRecord{m.w, m.h, static_cast<int32_t>(SDL_BITSPERPIXEL(m.format)),
                           m.refresh_rate};
}

// The display's own mode nearest to `mode`, for the window system's calls.
bool ToSDL(const DisplayModeRecord& mode, SDL_DisplayMode* out) {
  SDL_DisplayMode want{};
  want.w = mode.width;
  want.h = mode.height;
  want.refresh_rate = mode.refreshRate;
  return SDL_GetClosestDisplayMode(0, &want, out) != nullptr;
}

}  // namespace

// ---- Display modes ----

DisplayModes::DisplayModes() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) break;
      if (m.w <= 0 || m.h <= 0) continue;
      modes_.push_back(FromSDL(m));
    }
    // Offscreen displays list a single mode of no size: their current mode
    // is the only one there is.
    if (modes_.empty()) {
      SDL_DisplayMode m;
      if (SDL_GetCurrentDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
        modes_.push_back(FromSDL(m));
      }
    }
  }
  BuildIndex();
  if (g_diagnostics) WriteFile(std::string(PAL::GetExecutableDirectory()) + "/DisplayModes.txt");
}

DisplayModes::DisplayModes(const std::vector<DisplayModeRecord>& modes) : modes_(modes) {
  BuildIndex();
}

void DisplayModes::BuildIndex() {
  index_.clear();
  for (const DisplayModeRecord& m : modes_) {
    index_[m.colorBits][Resolution(m.width, m.height)].insert(m.refreshRate);
  }
}

DisplayModeRecord DisplayModes::GetCurrentDisplayMode() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return kUnknownMode;
  SDL_DisplayMode m;
  PAL::SetErrorContext("EnumDisplaySettings", "Renderer::DisplayModes::GetCurrentDisplayMode",
                       __LINE__, kSourceFile);
  bool ok = SDL_GetCurrentDisplayMode(0, &m) == 0;
  if (!ok) PAL::SetLastErrorFromSDL();
  PAL::ReportWin32Failure(!ok);
  return FromSDL(m);
}

DisplayModeRecord DisplayModes::FindClosestMode(const DisplayModeRecord& request) const {
  if (index_.empty()) return request;

  auto depth = index_.lower_bound(request.colorBits);
  if (depth == index_.end()) depth = std::prev(index_.end());
  const auto& resolutions = depth->second;

  auto resolution = resolutions.end();
  for (auto it = resolutions.begin(); it != resolutions.end(); ++it) {
    const Resolution& r = it->first;
    if ((r.first == request.width && r.second >= request.height) || r.first > request.width) {
      resolution = it;
      break;
    }
  }
  if (resolution == resolutions.end()) resolution = std::prev(resolutions.end());
  const std::set<int32_t>& rates = resolution->second;

  auto rate = rates.lower_bound(request.refreshRate);
  if (rate == rates.end()) rate = std::prev(rates.end());

  return DisplayModeRecord{resolution->first.first, resolution->first.second, depth->first, *rate};
}

std::vector<int32_t> DisplayModes::GetColorDepths() const {
  std::vector<int32_t> depths;
  for (const auto& d : index_) depths.push_back(d.first);
  return depths;
}

std::vector<DisplayModes::Resolution> DisplayModes::GetResolutions(int32_t depth) const {
  std::vector<Resolution> list;
  auto d = index_.find(depth);
  if (d != index_.end()) {
    for (const auto& r : d->second) list.push_back(r.first);
  }
  return list;
}

std::vector<int32_t> DisplayModes::GetRefreshRates(int32_t depth,
                                                   const Resolution& resolution) const {
  std::vector<int32_t> list;
  auto d = index_.find(depth);
  if (d == index_.end()) return list;
  auto r = d->second.find(resolution);
  if (r != d->second.end()) list.assign(r->second.begin(), r->second.end());
  return list;
}

void DisplayModes::WriteFile(const std::string& path) const {
  // Only a regular file (or none yet): a pipe of that name would hold the
  // start for ever, and a device is not ours to write.
  std::FILE* f = PAL::OpenFileForWriting(path.c_str());
  if (!f) return;
  std::fprintf(f, "Color Bits    Resolution    Refresh Rates\n");
  std::fprintf(f, "==========    ==========    =============\n");
  for (const auto& d : index_) {
    std::fprintf(f, "%d\n", d.first);
    for (const auto& r : d.second) {
      std::fprintf(f, "%17d", r.first.first);
      std::fprintf(f, " X ");
      std::fprintf(f, "%4d", r.first.second);
      std::fprintf(f, "    ");
      for (int32_t rate : r.second) std::fprintf(f, "%d ", rate);
      std::fprintf(f, "\n");
    }
  }
  std::fclose(f);
}

// ---- Adapter ----

// The adapter is made before any window: it starts the window system
// before it lists the display modes.
Adapter::Adapter()
    : videoStarted_(PAL::InitVideo()), requestedMode_(kUnknownMode), desktopMode_(kUnknownMode) {
  desktopMode_ = DisplayModes::GetCurrentDisplayMode();
  if (!videoStarted_) return;

  PixelFormatRecord request;
  request.colorBits = desktopMode_.colorBits;
  request.depthBits = 24;
  request.stencilBits = 8;
  DummyRenderContext dummy(request);
  FillWGLExtensions();
  swapControl_ = HasWGLExtension("WGL_EXT_swap_control");
  multisample_ = HasWGLExtension("WGL_ARB_multisample");
  if (!dummy.IsValid()) return;
  if (HasWGLExtension("WGL_ARB_pixel_format") && multisample_) {
    FillExtendedPixelFormats();
  } else {
    FillNormalPixelFormats();
  }
}

Adapter::~Adapter() {
  if (g_adapter == this) g_adapter = nullptr;
  if (videoStarted_) PAL::QuitVideo();
}

void Adapter::FillWGLExtensions() {
  const char* text = nullptr;
  if (g_entryPoints.wglGetExtensionsStringARB) {
    PAL::SetErrorContext("wglGetExtensionsStringARB", "Renderer::Adapter::FillWGLExtensions",
                         __LINE__, kSourceFile);
    text = g_entryPoints.wglGetExtensionsStringARB(nullptr);
    PAL::ReportWin32Failure(text == nullptr);
  } else if (g_entryPoints.wglGetExtensionsStringEXT) {
    PAL::SetErrorContext("wglGetExtensionsStringEXT", "Renderer::Adapter::FillWGLExtensions",
                         __LINE__, kSourceFile);
    text = g_entryPoints.wglGetExtensionsStringEXT();
    PAL::ReportWin32Failure(text == nullptr);
  }
  SplitExtensionString(text, wglExtensions_);
}

bool Adapter::HasWGLExtension(const char* name) const {
  return std::find(wglExtensions_.begin(), wglExtensions_.end(), name) != wglExtensions_.end();
}

int32_t Adapter::AddPixelFormat(PixelFormatRecord format) {
  for (const PixelFormatRecord& known : pixelFormats_) {
    if (known.SameFormat(format)) return known.number;
  }
  format.number = static_cast<int32_t>(pixelFormats_.size()) + 1;
  pixelFormats_.push_back(format);
  return format.number;
}

// Both fills list what the current (dummy) context got: the window system
// offers no list to walk.
void Adapter::FillNormalPixelFormats() {
  PixelFormatRecord format = ReadCurrentPixelFormat();
  format.samples = 0;
  format.multisample = false;
  AddPixelFormat(format);
}

void Adapter::FillExtendedPixelFormats() {
  PixelFormatRecord format = ReadCurrentPixelFormat();
  AddPixelFormat(format);
  if (std::find(multisampleCounts_.begin(), multisampleCounts_.end(), format.samples) ==
      multisampleCounts_.end()) {
    multisampleCounts_.push_back(format.samples);
  }
  std::sort(multisampleCounts_.begin(), multisampleCounts_.end());
}

int32_t Adapter::ChoosePixelFormat(const PixelFormatRecord& request) {
  if (!videoStarted_) return 0;
  if (HasWGLExtension("WGL_ARB_pixel_format") && multisample_) {
    return GetExtendedPixelFormat(request);
  }
  return GetNormalPixelFormat(request);
}

int32_t Adapter::GetExtendedPixelFormat(const PixelFormatRecord& request) {
  DummyRenderContext dummy(request);
  if (!dummy.IsValid()) return 0;
  return AddPixelFormat(ReadCurrentPixelFormat());
}

int32_t Adapter::GetNormalPixelFormat(const PixelFormatRecord& request) {
  PixelFormatRecord basic = request;
  basic.samples = 0;
  basic.multisample = false;
  DummyRenderContext dummy(basic);
  if (!dummy.IsValid()) return 0;
  return AddPixelFormat(ReadCurrentPixelFormat());
}

bool Adapter::TestRequestedMode() const {
  if (!videoStarted_ || displayModes_.GetModes().empty()) return false;
  SDL_DisplayMode mode;
  return ToSDL(displayModes_.FindClosestMode(requestedMode_), &mode);
}

bool Adapter::SetFullscreenMode(bool on, PAL::Window* window) {
  if (on) {
    if (displayModeChanged_) return true;
    SDL_Window* handle = window ? window->GetHandle() : nullptr;
    if (!handle) return false;
    // The closest mode first; a display that refuses it (or cannot change
    // modes at all) still has its desktop's full screen, at the size the
    // screen has. Either way the window may end up larger than the
    // request: the renderer then scales the picture into it.
    const DisplayModeRecord closest = displayModes_.FindClosestMode(requestedMode_);
    SDL_DisplayMode mode;
    bool switched = false;
    if (ToSDL(closest, &mode) && SDL_SetWindowDisplayMode(handle, &mode) == 0 &&
        SDL_SetWindowFullscreen(handle, SDL_WINDOW_FULLSCREEN) == 0) {
      fullscreenMode_ = FromSDL(mode);
      switched = true;
    }
    SDL_DisplayMode desktop;
    if (!switched && SDL_GetDesktopDisplayMode(0, &desktop) == 0 &&
        SDL_SetWindowFullscreen(handle, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
      fullscreenMode_ = FromSDL(desktop);
      switched = true;
    }
    // A refused mode is reported, not fatal: the renderer stays windowed.
    if (!switched) return false;
    displayModeChanged_ = true;
    fullscreenWindow_ = window;
    return true;
  }
  if (!displayModeChanged_) return true;
  PAL::Window* switched = window ? window : fullscreenWindow_;
  SDL_Window* handle = switched ? switched->GetHandle() : nullptr;
  if (!handle || SDL_SetWindowFullscreen(handle, 0) != 0) return false;
  displayModeChanged_ = false;
  fullscreenWindow_ = nullptr;
  return true;
}

// ---- The process's adapter ----

Core::SmartPointer<Adapter> CreateAdapter() {
  g_adapter = new ("Renderer_AdapterInformation", __LINE__) Adapter();
  return Core::SmartPointer<Adapter>(g_adapter);
}

Core::SmartPointer<Adapter> GetAdapter() { return Core::SmartPointer<Adapter>(g_adapter); }

AdapterReference::AdapterReference() {
  if (g_liveHandles++ == 0) {
    adapter_ = CreateAdapter();
  } else {
    adapter_ = g_adapter;
  }
}

AdapterReference::~AdapterReference() {
  // The last handle forgets the adapter before letting go of it, so it
  // dies now unless someone else still holds it.
  if (--g_liveHandles == 0) g_adapter = nullptr;
  adapter_.Reset();
}

int32_t AdapterReference::LiveCount() { return g_liveHandles; }

}  // namespace Renderer
