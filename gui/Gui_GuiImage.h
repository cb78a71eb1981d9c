// Skins and the nine-part images drawn from them.
//
// A skin is a texture <name>.png and a region file <name>.gui that cuts it
// into regions (little-endian: int32 count, then count × 8 float32: x, y,
// width, height, innerLeft, innerRight, innerBottom, innerTop, all in
// texture pixels from the texture's bottom-left corner). A region is drawn
// as a nine-part image: the corners keep their size, the edges stretch
// along one axis and the centre along both, so one small picture frames a
// control of any size.
//
// Design note: reading the region file.
// The file comes from disk and is not trusted. The count is capped by the
// regions the file really holds (whole 32-byte records), so no count makes
// the reader allocate more than the file's own size. A file that is
// missing or holds no whole region gives a one-region skin instead: the
// whole texture without borders. Either way the skin's path and the
// problem go to stderr, once per skin file for the run. A texture of no width
// or height (only a damaged saved record can give one) maps every part to
// texture coordinate 0 rather than dividing by it.
//
// GuiImage keeps nine parts (0 top-left, 1 top-middle, 2 top-right,
// 3 middle-left, 4 centre, 5 middle-right, 6 bottom-left, 7 bottom-middle,
// 8 bottom-right), each a screen rectangle with its texture corners, and
// one render context per part. Its setters mark it dirty only when a value
// really changes; Draw prepares the nine contexts through GUI::Graphics
// only when dirty (or when the clip rectangle changed) and otherwise just
// queues them, so an unchanged image costs at most nine queue appends a
// frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_Rectangle.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"
#include "renderer/Renderer_ITexture.h"

namespace Core {
class File;
}

namespace GUI {

struct SkinRegion {
  float x = 0.0f;       // left edge, from the texture's left edge
  float y = 0.0f;       // bottom edge, from the texture's bottom row
  float width = 0.0f;
  float height = 0.0f;
  float innerLeft = 0.0f;    // left border's width
  float innerRight = 0.0f;   // right border starts here (from the region's left)
  float innerBottom = 0.0f;  // bottom border's height
  float innerTop = 0.0f;     // top border starts here (from the region's bottom)
};

constexpr int32_t kSkinRegionBytes = 32;
// The most regions a skin file may announce; no skin comes near it, and a
// larger count is taken for a damaged file rather than allocated.
constexpr int32_t kMaxSkinRegions = 4096;

// Reads a region file's contents from `file` (read to its end). A file
// shorter than its count announces still gives the announced number of
// regions, every value past the end of the file 0. Returns false, with
// `regions` empty, when the file announces no region or more than
// kMaxSkinRegions. Any problem is described in `problem` (empty when the
// file was sound).
bool ReadSkinRegions(Core::File& file, std::vector<SkinRegion>& regions, std::string& problem);
void WriteSkinRegion(Core::File& file, const SkinRegion& region);
// All eight values or nothing.
bool ReadSkinRegion(Core::File& file, SkinRegion& region);

class GuiImage : public Core::Object {
 public:
  static constexpr int32_t kPartCount = 9;
  static constexpr int32_t kCentre = 4;

  // Reads <name>.gui and loads <name>.png (without mipmaps); `name` is a
  // skin path without extension (GetSkinPath). The empty name makes an
  // empty image (invisible, all values 0, no texture) for Load to fill.
  GuiImage(const Core::String& name, const Math::Vector2D& size);
  // A new image of skin `name` that takes over the look of `from`: its
  // visibility, opacity, size, depth, colour, position and (when the new
  // skin has it) its region.
  GuiImage(const Core::String& name, const GuiImage& from);
  ~GuiImage() override;
  GuiImage(const GuiImage&) = delete;
  GuiImage& operator=(const GuiImage&) = delete;

  // The registry's create function: an empty image.
  static Core::Object* Create();
  // GuiImage(name, *this).
  Core::SmartPointer<GuiImage> CloneWithSkin(const Core::String& name) const;

  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "GUI::GuiImage"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Setters mark the image dirty only when the value changes.
  void SetPosition(const Math::Vector2D& position);
  void SetWidth(float width);
  void SetHeight(float height);
  // Ignored when not below the region count (as unsigned) or current.
  void SetRegion(int32_t index);
  void SetDepth(float depth);
  void SetModulationColor(const Math::Color& color);
  void SetOpacity(float opacity);
  // Stops or resumes submission without touching the prepared contexts.
  void SetVisible(bool visible) { visible_ = visible ? 1 : 0; }

  float GetOpacity() const { return opacity_; }
  float GetWidth() const { return width_; }
  float GetHeight() const { return height_; }
  float GetDepth() const { return depth_; }
  bool IsVisible() const { return visible_ != 0; }
  bool IsDirty() const { return dirty_ != 0; }
  const Math::Color& GetModulationColor() const { return color_; }
  const Math::Vector2D& GetPosition() const { return position_; }
  int32_t GetRegionIndex() const { return regionIndex_; }
  int32_t GetRegionCount() const { return static_cast<int32_t>(regions_.size()); }
  const std::vector<SkinRegion>& GetRegions() const { return regions_; }
  const Core::String& GetName() const { return name_; }
  const TRectangle& GetPart(int32_t index) const { return parts_[index]; }
  float GetLeftBorder() const { return leftBorder_; }
  float GetRightBorder() const { return rightBorder_; }
  float GetTopBorder() const { return topBorder_; }
  float GetBottomBorder() const { return bottomBorder_; }
  float GetTextureWidth() const { return textureWidth_; }
  float GetTextureHeight() const { return textureHeight_; }
  Core::SmartPointer<Renderer::ITexture> GetTexture() const { return texture_; }
  Core::SmartPointer<ImageRenderContext> GetContext(int32_t index) const { return contexts_[index]; }
  const NRectangle& GetClipRectangle() const { return clip_; }

  // The layout: part sizes and texture corners from the current region,
  // then the parts' places from the position. Controls call both after
  // changing a region directly.
  void UpdatePartSizes();
  void UpdatePartPositions();

  // This frame's drawing, confined to `clip`.
  void Draw(const NRectangle& clip);

 private:
  // Reads the region file and loads the texture; the one-region fallback
  // when the file gives nothing.
  void LoadSkin();
  void MakeContexts();
  // Prepares the nine contexts when dirty or when `clip` is new.
  void UpdateParts(const NRectangle& clip);
  const SkinRegion& CurrentRegion() const;

  Core::String name_;
  TRectangle parts_[kPartCount];
  float leftBorder_ = 0.0f;
  float rightBorder_ = 0.0f;
  float topBorder_ = 0.0f;
  float bottomBorder_ = 0.0f;
  Core::SmartPointer<Renderer::ITexture> texture_;
  float textureWidth_ = 0.0f;
  float textureHeight_ = 0.0f;
  uint8_t visible_ = 0;
  Math::Color color_{0.0f, 0.0f, 0.0f, 1.0f};
  float opacity_ = 0.0f;
  float width_ = 0.0f;
  float height_ = 0.0f;
  float depth_ = 0.0f;
  Math::Vector2D position_;
  int32_t regionIndex_ = 0;
  std::vector<SkinRegion> regions_;
  Core::SmartPointer<ImageRenderContext> contexts_[kPartCount];
  uint8_t dirty_ = 0;
  NRectangle clip_;
};

}  // namespace GUI
