/*
 * A skinned image made of nine parts in a 3×3 grid, laid out from one region of a skin. A skin is
 * the region list in the name's ".gui" file plus the texture in its ".png". UpdatePartSizes
 * derives each part's size and texture span from the current region's inner rectangle and the
 * image size, and UpdatePartPositions places the parts from the position. Setters record changes
 * in a dirty flag. Draw refills the per-part render contexts through the published Graphics only
 * when the image is dirty or the clip has changed, then queues the valid parts every frame. Save
 * and Load keep the whole state, parts included, in a saved-game record.
 */
#include "gui/Gui_GuiImage.h"

#include <cstdio>
#include <set>

#include "core/Core_File.h"
#include "gui/Gui_Paths.h"
#include "renderer/Renderer_Texture.h"

namespace GUI {

namespace {

// All-zero region, returned for an index outside the list, which gives zero borders and texture
// spans.
const SkinRegion kNoRegion{};

// A part's extent: a value above the limit becomes the limit, else a
// negative one becomes 0.
float Limit(float value, float limit) {
  // Example: a width of 20 with borders 8 and 8 gives columns 8, 4 and 8. A width of 10 gives 8, 0
  // and 8, because the middle value, -6, becomes 0.
  if (value > limit) return limit;
  return value < 0.0f ? 0.0f : value;
}

// A texture coordinate; 0 for a texture with no extent.
float TexCoord(float pixels, float extent) { return extent > 0.0f ? pixels / extent : 0.0f; }

bool SameColor(const Math::Color& a, const Math::Color& b) {
  // Exact float comparison of all four channels, alpha included.
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

// A skin path as saved holds this executable's folder when it was written;
// only its last part (the skin's name) is taken, and looked up in this
// executable's skins folder.
Core::String SkinPathFromRecord(const Core::String& saved) {
  return GetSkinPath(Core::String::StripDirectory(saved));
}

}  // namespace

// ---- Region files ----

void WriteSkinRegion(Core::File& file, const SkinRegion& r) {
  // Fixed order of eight floats; ReadSkinRegion reads them back in the same order.
  const float v[8] = {r.x, r.y, r.width, r.height, r.innerLeft, r.innerRight, r.innerBottom, r.innerTop};
  file.WriteFloats(v, 8);
}

bool ReadSkinRegion(Core::File& file, SkinRegion& r) {
  float v[8];
  // On a failed read the region is left as it was.
  if (!file.ReadFloats(v, 8)) return false;
  r = SkinRegion{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  return true;
}

bool ReadSkinRegions(Core::File& file, std::vector<SkinRegion>& regions, std::string& problem) {
  regions.clear();
  problem.clear();
  int32_t count = 0;
  if (!file.ReadInt32(count)) {
    problem = "holds no region count";
    return false;
  }
  // A count of zero, a negative count or one over the limit leaves the list empty, so LoadSkin
  // falls back to the whole texture.
  if (count <= 0 || count > kMaxSkinRegions) {
    problem = "announces " + std::to_string(count) + " regions (at most " + std::to_string(kMaxSkinRegions) +
              " are read)";
    return false;
  }
  // Zero-filled first, then read value by value: whatever the file lacks
  // stays 0, so a short file still gives every region it announces.
  regions.assign(static_cast<size_t>(count), SkinRegion{});
  for (int32_t i = 0; i < count; ++i) {
    SkinRegion& r = regions[static_cast<size_t>(i)];
    float* const values[8] = {&r.x, &r.y, &r.width, &r.height, &r.innerLeft, &r.innerRight, &r.innerBottom,
                              &r.innerTop};
    for (int32_t k = 0; k < 8; ++k) {
      if (!file.ReadFloat(*values[k])) {
        *values[k] = 0.0f;
        problem = "announces " + std::to_string(count) + " regions but ends inside region " + std::to_string(i) +
                  ": the rest are 0";
        // A short file still counts as success; the caller learns of it only through the problem
        // text.
        return true;
      }
    }
  }
  return true;
}

// ---- GuiImage ----

GuiImage::GuiImage(const Core::String& name, const Math::Vector2D& size) {
  // With an empty name no skin is loaded and no contexts are made, so Draw returns early; Create
  // uses this for objects filled later by Load.
  if (name.empty()) return;
  name_ = name;
  opacity_ = 1.0f;
  visible_ = 1;
  width_ = size.x;
  height_ = size.y;
  depth_ = 0.0f;
  // The skin must be loaded before the part sizes, which need the regions and the texture size.
  LoadSkin();
  color_ = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
  regionIndex_ = 0;
  UpdatePartSizes();
  dirty_ = 1;
  MakeContexts();
  UpdatePartPositions();
}

GuiImage::GuiImage(const Core::String& name, const GuiImage& from) {
  if (name.empty()) return;
  name_ = name;
  visible_ = from.visible_;
  opacity_ = from.opacity_;
  LoadSkin();
  width_ = from.width_;
  height_ = from.height_;
  depth_ = from.depth_;
  color_ = from.color_;
  position_ = from.position_;
  // Example: copying an image on region 5 onto a skin with 3 regions selects region 0.
  regionIndex_ = from.regionIndex_ >= 0 && from.regionIndex_ < GetRegionCount() ? from.regionIndex_ : 0;
  UpdatePartSizes();
  UpdatePartPositions();
  dirty_ = 1;
  MakeContexts();
}

GuiImage::~GuiImage() {
  // The contexts are released last to first, before the regions and the texture.
  for (int32_t k = kPartCount - 1; k >= 0; --k) contexts_[k].Reset();
  regions_.clear();
  texture_.Reset();
}

Core::Object* GuiImage::Create() {
  return new ("Gui_GuiImage", __LINE__) GuiImage(Core::String(), Math::Vector2D(32.0f, 32.0f));
}

Core::SmartPointer<GuiImage> GuiImage::CloneWithSkin(const Core::String& name) const {
  return Core::SmartPointer<GuiImage>(new ("Gui_GuiImage", __LINE__) GuiImage(name, *this));
}

void GuiImage::LoadSkin() {
  std::string problem;
  {
    // The region file is closed at the end of this scope, before the texture loads.
    Core::DiskFile file(name_ + ".gui", Core::DiskFile::kRead);
    if (file.IsFailed())
      problem = "cannot be read";
    else
      ReadSkinRegions(file, regions_, problem);
  }
  texture_ = Renderer::LoadTexture(Core::String(name_ + ".png").ToStdString(), false);
  textureWidth_ = static_cast<float>(texture_->GetWidth());
  textureHeight_ = static_cast<float>(texture_->GetHeight());
  // Fallback example: a 64 × 32 texture gives one region whose inner rectangle is the whole
  // texture. All four borders are then 0, and the middle part stretches the entire texture.
  const bool fallback = regions_.empty();
  if (fallback) {
    regions_.push_back(SkinRegion{0.0f, 0.0f, textureWidth_, textureHeight_, 0.0f, textureWidth_, 0.0f,
                                  textureHeight_});
  }
  // Said once per skin file for the run: forms made again and again with
  // the same damaged skin do not repeat it.
  static std::set<std::string> told;
  // insert reports true only the first time a name is seen, so each skin is reported at most once.
  if (!problem.empty() && told.insert(name_.ToStdString()).second) {
    std::fprintf(stderr, "Skin file \"%s.gui\" %s%s\n", name_.c_str(), problem.c_str(),
                 fallback ? ": the whole texture is drawn as one region" : "");
  }
}

void GuiImage::MakeContexts() {
  // Each call makes fresh contexts and replaces any held before.
  for (auto& context : contexts_) context = new ("Gui_GuiImage", __LINE__) ImageRenderContext();
}

const SkinRegion& GuiImage::CurrentRegion() const {
  if (regionIndex_ < 0 || regionIndex_ >= GetRegionCount()) return kNoRegion;
  return regions_[static_cast<size_t>(regionIndex_)];
}

void GuiImage::UpdatePartSizes() {
  const SkinRegion& r = CurrentRegion();
  // Inner edges are measured from the region's origin. Example: width 32 with innerLeft 8 and
  // innerRight 24 gives left and right borders of 8.
  leftBorder_ = r.innerLeft;
  rightBorder_ = r.width - r.innerRight;
  topBorder_ = r.height - r.innerTop;
  bottomBorder_ = r.innerBottom;
  const float L = leftBorder_, R = rightBorder_, T = topBorder_, B = bottomBorder_;
  // Each border and the middle span are limited to the image's extent, with negatives raised to 0.
  const float columnWidths[3] = {Limit(L, width_), Limit(width_ - L - R, width_), Limit(R, width_)};
  const float rowHeights[3] = {Limit(T, height_), Limit(height_ - T - B, height_), Limit(B, height_)};

  const float TW = textureWidth_, TH = textureHeight_;
  // The region's origin becomes (x0, y0) in texture space; the spans below are added to it.
  const float x0 = TexCoord(r.x, TW), y0 = TexCoord(r.y, TH);
  const float a = TexCoord(r.width, TW), b = TexCoord(r.height, TH);
  const float c = TexCoord(r.innerLeft, TW), d = TexCoord(r.innerRight, TW);
  const float e = TexCoord(r.innerBottom, TH), f = TexCoord(r.innerTop, TH);
  // Texture spans per column (left to right) and per row (top to bottom).
  const float us[3][2] = {{0.0f, c}, {c, d}, {d, a}};
  // v grows upward from the region's origin: the top row spans innerTop to the height, the bottom
  // row 0 to innerBottom.
  const float vs[3][2] = {{f, b}, {e, f}, {0.0f, e}};

  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Part index is row × 3 + column, with row 0 the top row.
      TRectangle& part = parts_[row * 3 + column];
      part.width = columnWidths[column];
      part.height = rowHeights[row];
      const float u0 = x0 + us[column][0], u1 = x0 + us[column][1];
      const float v0 = y0 + vs[row][0], v1 = y0 + vs[row][1];
      // Texture corners follow DrawImage's corner order: bottom-left, bottom-right, top-right,
      // top-left.
      part.texCoords[0] = Math::Vector2D(u0, v0);
      part.texCoords[1] = Math::Vector2D(u1, v0);
      part.texCoords[2] = Math::Vector2D(u1, v1);
      part.texCoords[3] = Math::Vector2D(u0, v1);
    }
  }
}

void GuiImage::UpdatePartPositions() {
  const float X = position_.x, Y = position_.y;
  // Positions use the unlimited border sizes, not the limited part sizes.
  const float lefts[3] = {X, X + leftBorder_, X + width_ - rightBorder_};
  const float bottoms[3] = {Y + height_ - topBorder_, Y + bottomBorder_, Y};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      parts_[row * 3 + column].left = lefts[column];
      parts_[row * 3 + column].bottom = bottoms[row];
    }
  }
}

void GuiImage::SetPosition(const Math::Vector2D& position) {
  // An unchanged value leaves the dirty flag as it was; a move needs only new positions, not new
  // sizes.
  if (position == position_) return;
  position_ = position;
  dirty_ = 1;
  UpdatePartPositions();
}

void GuiImage::SetWidth(float width) {
  if (width == width_) return;
  width_ = width;
  dirty_ = 1;
  UpdatePartSizes();
  UpdatePartPositions();
}

void GuiImage::SetHeight(float height) {
  if (height == height_) return;
  height_ = height;
  dirty_ = 1;
  UpdatePartSizes();
  UpdatePartPositions();
}

void GuiImage::SetRegion(int32_t index) {
  // A negative index becomes a huge unsigned value, so it fails the bounds test like any index
  // past the end.
  if (static_cast<uint32_t>(index) >= regions_.size() || index == regionIndex_) return;
  regionIndex_ = index;
  dirty_ = 1;
  UpdatePartSizes();
  UpdatePartPositions();
}

void GuiImage::SetDepth(float depth) {
  if (depth == depth_) return;
  // Depth, colour and opacity change only the filled contexts, not the part geometry.
  depth_ = depth;
  dirty_ = 1;
}

void GuiImage::SetModulationColor(const Math::Color& color) {
  if (SameColor(color, color_)) return;
  color_ = color;
  dirty_ = 1;
}

void GuiImage::SetOpacity(float opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  dirty_ = 1;
}

void GuiImage::UpdateParts(const NRectangle& clip) {
  // A new clip rectangle forces a refill, just as a change made through any setter does.
  if (NotEqualNRectangle(clip, clip_)) {
    dirty_ = 1;
    clip_ = NRectangle(clip.left, clip.bottom, clip.width, clip.height);
  }
  if (!dirty_) return;
  Graphics* graphics = Graphics::GetInstance();
  // Without a published Graphics the image stays dirty and is refilled on a later call.
  if (!graphics) return;
  // Reset leaves linear filtering off, so every part gets the nearest effect.
  graphics->Reset();
  graphics->SetClipRectangle(clip_);
  graphics->SetDepth(depth_);
  graphics->SetOpacity(opacity_);
  graphics->SetColor(color_);
  for (int32_t k = 0; k < kPartCount; ++k) graphics->DrawImage(*contexts_[k], parts_[k], texture_.Get());
  dirty_ = 0;
}

void GuiImage::Draw(const NRectangle& clip) {
  // An empty image (no skin) has nothing to draw, visible or not.
  if (!visible_ || !contexts_[0]) return;
  UpdateParts(clip);
  // Still dirty here means no Graphics existed, so nothing is queued this frame.
  if (dirty_) return;
  for (int32_t k = 0; k < kPartCount; ++k)
    if (parts_[k].IsValid()) Graphics::SubmitImage(*contexts_[k]);
}

// ---- Saved record ----

void GuiImage::Save(Core::File& file) {
  // The name is written with its full path; Load keeps only its last part.
  file.WriteString(name_);
  for (const TRectangle& part : parts_) WriteTRectangle(file, part);
  const float borders[4] = {leftBorder_, rightBorder_, topBorder_, bottomBorder_};
  file.WriteFloats(borders, 4);
  file.WriteFloat(textureWidth_);
  file.WriteFloat(textureHeight_);
  file.WriteUInt8(visible_);
  Math::WriteColor(file, color_);
  const float look[4] = {opacity_, width_, height_, depth_};
  file.WriteFloats(look, 4);
  Math::WriteVector2D(file, position_);
  file.WriteInt32(regionIndex_);
  // A count, then each region in WriteSkinRegion's layout, which ReadArray reads back.
  file.WriteCount(regions_.size());
  for (const SkinRegion& region : regions_) WriteSkinRegion(file, region);
  WriteNRectangle(file, clip_);
}

void GuiImage::Load(Core::File& file) {
  // Everything is read into locals first, so a failed or inconsistent record changes nothing.
  Core::String name;
  TRectangle parts[kPartCount];
  float borders[4] = {};
  float textureWidth = 0.0f, textureHeight = 0.0f;
  bool visible = false;
  Math::Color color = color_;
  float look[4] = {};
  Math::Vector2D position;
  int32_t regionIndex = 0;
  std::vector<SkinRegion> regions;
  NRectangle clip;

  file.ReadString(name);
  for (TRectangle& part : parts) ReadTRectangle(file, part);
  file.ReadFloats(borders, 4);
  file.ReadFloat(textureWidth);
  file.ReadFloat(textureHeight);
  file.ReadBool(visible);
  Math::ReadColor(file, color);
  file.ReadFloats(look, 4);
  Math::ReadVector2D(file, position);
  file.ReadInt32(regionIndex);
  file.ReadArray(regions, kSkinRegionBytes, [](Core::File& f, SkinRegion& r) { return ReadSkinRegion(f, r); });
  ReadNRectangle(file, clip);
  if (file.IsFailed()) return;
  // The current region must exist (an image without regions keeps 0).
  const bool indexOk = regions.empty() ? regionIndex == 0
                                       : regionIndex >= 0 && regionIndex < static_cast<int32_t>(regions.size());
  // A bad region index marks the file failed, so the caller sees the record as unreadable.
  if (!indexOk) {
    file.SetFailed();
    return;
  }

  // An empty name stays empty and loads no texture.
  name_ = name.empty() ? Core::String() : SkinPathFromRecord(name);
  for (int32_t k = 0; k < kPartCount; ++k) parts_[k] = parts[k];
  leftBorder_ = borders[0];
  rightBorder_ = borders[1];
  topBorder_ = borders[2];
  bottomBorder_ = borders[3];
  textureWidth_ = textureWidth;
  textureHeight_ = textureHeight;
  visible_ = visible ? 1 : 0;
  color_ = color;
  opacity_ = look[0];
  width_ = look[1];
  height_ = look[2];
  depth_ = look[3];
  position_ = position;
  regionIndex_ = regionIndex;
  regions_.swap(regions);
  clip_ = clip;
  // Parts, borders and texture sizes come from the record and are not recomputed; only the texture
  // is reloaded from the name.
  texture_.Reset();
  if (!name_.empty()) texture_ = Renderer::LoadTexture(Core::String(name_ + ".png").ToStdString(), false);
  // Fresh contexts plus the dirty flag make the next Draw refill everything with the loaded clip.
  MakeContexts();
  dirty_ = 1;
}

}  // namespace GUI
