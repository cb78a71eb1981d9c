// The display adapter: which window-system services exist, which pixel
// formats and multisample counts contexts got, which pixel format to give
// the window, which display modes exist and how to switch to the one
// closest to a request and back. One adapter per process, alive while any
// Renderer::AdapterReference lives.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Core_Object.h"
#include "renderer/Renderer_RenderingContext.h"

namespace PAL {
class Window;
}

namespace Renderer {

struct DisplayModeRecord {
  int32_t width = 0;
  int32_t height = 0;
  int32_t colorBits = 0;
  int32_t refreshRate = 0;  // 0 when the display does not say (virtual displays)

  bool operator==(const DisplayModeRecord& o) const {
    return width == o.width && height == o.height && colorBits == o.colorBits &&
           refreshRate == o.refreshRate;
  }
};

// Every mode the display reports, and an index colour depth -> resolution
// -> refresh rates, each level ascending (resolutions by width, then
// height).
class DisplayModes {
 public:
  using Resolution = std::pair<int32_t, int32_t>;

  // The modes of the first display. Modes the display cannot describe (no
  // size) are left out; a display that describes none offers its current
  // mode.
  DisplayModes();
  // A given list, in the order given.
  explicit DisplayModes(const std::vector<DisplayModeRecord>& modes);

  // The mode the first display shows now. Without a window system it
  // answers 100 x 100, 16 bits, 60 Hz.
  static DisplayModeRecord GetCurrentDisplayMode();

  // Depth: the first at least the requested bits, else the largest.
  // Resolution of that depth: the first with the requested width and at
  // least its height, or wider; else the largest. Refresh rate of those:
  // the first at least the requested one, else the highest. With no modes
  // the request is answered unchanged.
  DisplayModeRecord FindClosestMode(const DisplayModeRecord& request) const;

  std::vector<int32_t> GetColorDepths() const;
  std::vector<Resolution> GetResolutions(int32_t depth) const;
  std::vector<int32_t> GetRefreshRates(int32_t depth, const Resolution& resolution) const;
  const std::vector<DisplayModeRecord>& GetModes() const { return modes_; }

  // The diagnostics table ("DisplayModes.txt").
  void WriteFile(const std::string& path) const;

 private:
  void BuildIndex();

  std::vector<DisplayModeRecord> modes_;
  std::map<int32_t, std::map<Resolution, std::set<int32_t>>> index_;
};

class Adapter : public Core::Object {
 public:
  Adapter();
  ~Adapter() override;

  void SetRequestedMode(const DisplayModeRecord& mode) { requestedMode_ = mode; }
  const DisplayModeRecord& GetRequestedMode() const { return requestedMode_; }
  // Whether the display accepts the closest supported mode to the request.
  // Nothing changes.
  bool TestRequestedMode() const;
  // On: unless already switched, puts `window` in full screen: in the
  // closest mode to the request when the display takes it, else in the
  // desktop's full-screen mode (no mode change; the window covers the
  // screen at its present size). Off: when
  // switched, restores the desktop mode on the window that was switched.
  // False when the display refused.
  bool SetFullscreenMode(bool on, PAL::Window* window = nullptr);
  bool IsDisplayModeChanged() const { return displayModeChanged_; }
  // The size the window covers in the full screen switched to last.
  const DisplayModeRecord& GetFullscreenMode() const { return fullscreenMode_; }

  // A pixel format number for the request (0 when nothing fits): the
  // multisampling path when the window system offers it, else the basic
  // one, which asks for no multisampling.
  int32_t ChoosePixelFormat(const PixelFormatRecord& request);

  bool HasSwapControl() const { return swapControl_; }
  bool HasMultisample() const { return multisample_; }
  const DisplayModes& GetDisplayModes() const { return displayModes_; }
  const DisplayModeRecord& GetDesktopMode() const { return desktopMode_; }
  const std::vector<PixelFormatRecord>& GetPixelFormats() const { return pixelFormats_; }
  const std::vector<int32_t>& GetMultisampleCounts() const { return multisampleCounts_; }
  const std::vector<std::string>& GetWGLExtensions() const { return wglExtensions_; }
  bool HasWGLExtension(const char* name) const;

 private:
  void FillWGLExtensions();
  void FillNormalPixelFormats();
  void FillExtendedPixelFormats();
  int32_t GetExtendedPixelFormat(const PixelFormatRecord& request);
  int32_t GetNormalPixelFormat(const PixelFormatRecord& request);
  // The number of a format, entering it in the list when new.
  int32_t AddPixelFormat(PixelFormatRecord format);

  // First: the window system must run before the display modes are read.
  bool videoStarted_ = false;
  bool swapControl_ = false;
  bool displayModeChanged_ = false;
  bool multisample_ = false;
  DisplayModes displayModes_;
  DisplayModeRecord requestedMode_;
  DisplayModeRecord desktopMode_;
  std::vector<PixelFormatRecord> pixelFormats_;
  std::vector<int32_t> multisampleCounts_;
  std::vector<std::string> wglExtensions_;

  PAL::Window* fullscreenWindow_ = nullptr;
  DisplayModeRecord fullscreenMode_;
};

// A counted handle on the adapter singleton: the first live handle creates
// the adapter, the last one drops it. The rendering application holds one
// for its whole life, made before the window and the renderer.
class AdapterReference {
 public:
  AdapterReference();
  ~AdapterReference();
  AdapterReference(const AdapterReference&) = delete;
  AdapterReference& operator=(const AdapterReference&) = delete;

  Adapter* Get() const { return adapter_.Get(); }

  static int32_t LiveCount();

 private:
  Core::SmartPointer<Adapter> adapter_;
};

// Builds the adapter and makes it the process's adapter (the first handle
// calls it).
Core::SmartPointer<Adapter> CreateAdapter();
// The adapter while any handle lives (a new reference), else none.
Core::SmartPointer<Adapter> GetAdapter();

}  // namespace Renderer
