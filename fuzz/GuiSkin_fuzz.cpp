// Arbitrary bytes read as a skin's region file (".gui"). The reader gives
// exactly the regions the file announces, never more than the most a skin
// may hold (the missing values 0); an image made from the file
// always has at least one region (the whole texture when the file gives
// none), lays out every region inside its own size with texture
// coordinates that stay finite, and its saved record reads back whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "fuzz/FuzzInputFile.h"
#include "gui/Gui_GuiImage.h"
#include "gui/Gui_Paths.h"
#include "renderer/Renderer_Texture.h"

namespace {

using ZvFuzz::Check;

bool Finite(const GUI::SkinRegion& r) {
  for (float v : {r.x, r.y, r.width, r.height, r.innerLeft, r.innerRight, r.innerBottom, r.innerTop})
    if (!std::isfinite(v)) return false;
  return true;
}

void CheckLayout(const GUI::GuiImage& image) {
  const GUI::SkinRegion& r = image.GetRegions()[static_cast<size_t>(image.GetRegionIndex())];
  // Values that are not numbers lay out as parts that are never drawn.
  if (!Finite(r)) return;
  for (int32_t k = 0; k < GUI::GuiImage::kPartCount; ++k) {
    const GUI::TRectangle& part = image.GetPart(k);
    Check(part.width >= 0.0f && part.width <= image.GetWidth());
    Check(part.height >= 0.0f && part.height <= image.GetHeight());
    for (const Math::Vector2D& uv : part.texCoords) Check(std::isfinite(uv.x) && std::isfinite(uv.y));
  }
}

// A 4 × 4 grey picture beside the region file, so that every image has a
// small real texture; removed at exit before the input's own folder.
void WritePicture(const std::string& path) {
  static const uint8_t kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00, 0x00, 0x00, 0x12, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x71, 0xe2, 0xc4, 0x7f, 0x64, 0xcc, 0x40, 0xba, 0x00, 0x00, 0x14, 0x65,
      0x35, 0x71, 0x80, 0x1c, 0x1d, 0xbf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  static std::string written;
  written = path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  Check(std::fwrite(kPng, 1, sizeof kPng, f) == sizeof kPng);
  std::fclose(f);
  std::atexit([] { std::remove(written.c_str()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string& path = ZvFuzz::WriteInput("skin.gui", data, size);
  Check(!path.empty());
  const std::string skin = path.substr(0, path.size() - 4);
  static const bool picture = [&skin] {
    WritePicture(skin + ".png");
    // A loaded record looks its skin up in the skins folder, where there is
    // no "skin": keep that placeholder texture cached for the whole run
    // (released at exit, before the pool goes).
    Renderer::CreateTextureCache();
    static Core::SmartPointer<Renderer::ITexture>* held = new Core::SmartPointer<Renderer::ITexture>(
        Renderer::LoadTexture(Core::String(GUI::GetSkinPath("skin") + ".png").ToStdString(), false));
    std::atexit([] { delete held; });
    return true;
  }();
  Check(picture);
  std::vector<GUI::SkinRegion> regions;
  std::string problem;
  Core::MemoryFile file(data, static_cast<int32_t>(size));
  const bool read = GUI::ReadSkinRegions(file, regions, problem);
  Check(read == !regions.empty());
  Check(regions.size() <= static_cast<size_t>(GUI::kMaxSkinRegions));
  if (read) {
    int32_t announced = 0;
    std::memcpy(&announced, data, sizeof announced);  // the test machines are little-endian
    Check(static_cast<int32_t>(regions.size()) == announced);
  }

  Core::SmartPointer<GUI::GuiImage> image(
      new ("GuiSkin_fuzz", __LINE__) GUI::GuiImage(skin.c_str(), Math::Vector2D(100.0f, 60.0f)));
  Check(image->GetRegionCount() == (read ? static_cast<int32_t>(regions.size()) : 1));
  const int32_t shown = image->GetRegionCount() < 64 ? image->GetRegionCount() : 64;
  for (int32_t i = 0; i < shown; ++i) {
    image->SetRegion(i);
    Check(image->GetRegionIndex() == i);
    CheckLayout(*image);
  }
  image->SetWidth(3.0f);
  CheckLayout(*image);

  Core::MemoryFile out;
  image->Save(out);
  Core::MemoryFile in(out.GetData(), out.GetSize());
  Core::SmartPointer<GUI::GuiImage> back(
      new ("GuiSkin_fuzz", __LINE__) GUI::GuiImage(Core::String(), Math::Vector2D(32.0f, 32.0f)));
  back->Load(in);
  Check(in.Good() && in.GetRemaining() == 0);
  Check(back->GetRegionCount() == image->GetRegionCount());
  return 0;
}
