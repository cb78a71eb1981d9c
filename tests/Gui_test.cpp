// GUI foundations without a window: rectangles and textured clipping, the
// resource paths and script sizes, skin files and the nine-part image,
// the image effect, GUI drawing into render contexts (quads and text), the
// string render context, cursors and their saved records.
//
// Without a renderer the GUI's screen is 0 × 0, so every drawing test sets
// its clip rectangle itself after a Reset.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "engine/Engine_BitmapFont.h"
#include "engine/Engine_StringRenderContext.h"
#include "engine/Internal_RenderQueue.h"
#include "gui/Gui_Cursor.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_GuiImage.h"
#include "gui/Gui_ImageEffect.h"
#include "gui/Gui_Paths.h"
#include "gui/Gui_Rectangle.h"
#include "platform/PAL_Files.h"
#include "renderer/Renderer_Pass.h"
#include "renderer/Renderer_Texture.h"
#include "renderer/Renderer_Technique.h"
#include "tests/ImageFiles.h"

namespace {

using Core::SmartPointer;
using GUI::NRectangle;
using GUI::TRectangle;
using Math::Vector2D;

// Also called with TRectangle values, such as image parts, to check only their screen rectangle.
// The four fields are left, bottom, width and height, with y growing upward.
void ExpectRect(const NRectangle& r, float left, float bottom, float width, float height) {
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
  EXPECT_FLOAT_EQ(r.width, width);
  EXPECT_FLOAT_EQ(r.height, height);
}

// Expects exactly eight values: (u, v) for corners 0 to 3. Corner 0 is bottom-left, 1
// bottom-right, 2 top-right and 3 top-left, so v grows toward the top of the screen.
void ExpectCorners(const TRectangle& r, std::initializer_list<float> uv) {
  const float* v = uv.begin();
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(r.texCoords[k].x, v[2 * k]) << "corner " << k;
    EXPECT_FLOAT_EQ(r.texCoords[k].y, v[2 * k + 1]) << "corner " << k;
  }
}

// ------------------------------------------------------------ rectangles

TEST(GuiRectangle, EdgesAreInsideAndValidityStartsAtOnePixel) {
  // The arguments are left, bottom, width and height, so the right edge is 10 + 30 = 40 and the
  // top is 20 + 40 = 60.
  const NRectangle r(10, 20, 30, 40);
  EXPECT_FLOAT_EQ(r.GetRight(), 40);
  EXPECT_FLOAT_EQ(r.GetTop(), 60);
  // All four edges and corners count as inside, so the rectangle is closed. A point a hundredth
  // past any edge is outside.
  const struct {
    float x, y;
    bool inside;
  } points[] = {{10, 20, true},   {40, 60, true},    {10, 60, true},  {40, 20, true},   {25, 40, true},
                {9.99f, 40, false}, {40.01f, 40, false}, {25, 19.99f, false}, {25, 60.01f, false}};
  for (const auto& p : points) EXPECT_EQ(r.IsInside(p.x, p.y), p.inside) << p.x << "," << p.y;

  // A rectangle is valid only when both width and height are at least 1. Half a pixel, 0.999 and
  // negative widths all fail.
  EXPECT_FALSE(NRectangle(0, 0, 0.5f, 10).IsValid());
  EXPECT_FALSE(NRectangle(0, 0, 10, 0.999f).IsValid());
  EXPECT_TRUE(NRectangle(0, 0, 1, 1).IsValid());
  EXPECT_FALSE(NRectangle(0, 0, -5, 10).IsValid());
  // The comparison is exact, with no tolerance: a height off by 0.0001 already counts as
  // different.
  EXPECT_FALSE(GUI::NotEqualNRectangle(r, NRectangle(10, 20, 30, 40)));
  EXPECT_TRUE(GUI::NotEqualNRectangle(r, NRectangle(10, 20, 30, 40.0001f)));
}

// The overlap runs from the larger left and bottom to the smaller right and top. For "overlap"
// that is left 50, bottom 25, width 100 − 50 = 50 and height 100 − 25 = 75. For "disjoint" the
// width is 10 − 30 = −20, written as it is. The result is true only when the overlap is at least a
// pixel each way.
TEST(GuiRectangle, IntersectionWritesTheOverlapInEveryCase) {
  const struct {
    const char* what;
    NRectangle a, b;
    bool valid;
    float left, bottom, width, height;
  } cases[] = {
      {"overlap", {0, 0, 100, 100}, {50, 25, 100, 100}, true, 50, 25, 50, 75},
      {"contained", {0, 0, 100, 100}, {10, 10, 20, 30}, true, 10, 10, 20, 30},
      {"touching edge", {0, 0, 100, 100}, {100, 0, 50, 50}, false, 100, 0, 0, 50},
      {"disjoint", {0, 0, 10, 10}, {30, 40, 10, 10}, false, 30, 40, -20, -30},
      {"thinner than a pixel", {0, 0, 10, 10}, {9.5f, 0, 10, 10}, false, 9.5f, 0, 0.5f, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled with −1 first, so every case proves that all four fields are written, even when the
    // result is false.
    NRectangle out(-1, -1, -1, -1);
    EXPECT_EQ(GUI::IntersectRectangles(out, c.a, c.b), c.valid);
    ExpectRect(out, c.left, c.bottom, c.width, c.height);
  }
}

TEST(GuiRectangle, ClippingCutsTheTextureInProportion) {
  // A new textured rectangle maps the whole texture, from (0, 0) at the bottom-left to (1, 1) at
  // the top-right.
  TRectangle full(0, 0, 100, 100);
  ExpectCorners(full, {0, 0, 1, 0, 1, 1, 0, 1});

  TRectangle out;
  // The clip keeps x from 50 to 100 and y from 0 to 100. That is half of the width, so the left
  // corners' u moves from 0 to 0.5.
  ASSERT_TRUE(GUI::ClipTexturedRectangle(out, full, NRectangle(50, -10, 200, 200)));
  ExpectRect(out, 50, 0, 50, 100);
  ExpectCorners(out, {0.5f, 0, 1, 0, 1, 1, 0.5f, 1});

  // A sub-range of a texture (a skin part), cut on all four sides.
  TRectangle part(100, 200, 40, 20);
  // The part maps only u 0.25..0.75 and v 0.5..1, so clipping must scale within that span, not
  // within 0..1.
  part.SetTexCoord(0, Vector2D(0.25f, 0.5f));
  part.SetTexCoord(1, Vector2D(0.75f, 0.5f));
  part.SetTexCoord(2, Vector2D(0.75f, 1.0f));
  part.SetTexCoord(3, Vector2D(0.25f, 1.0f));
  ASSERT_TRUE(GUI::ClipTexturedRectangle(out, part, NRectangle(110, 205, 20, 10)));
  ExpectRect(out, 110, 205, 20, 10);
  // 10 of 40 pixels off each side: a quarter of the half-wide u span;
  // 5 of 20 off top and bottom: a quarter of the half-high v span.
  ExpectCorners(out, {0.375f, 0.625f, 0.625f, 0.625f, 0.625f, 0.875f, 0.375f, 0.875f});

  // Nothing left: false, and `out` keeps what it held.
  TRectangle untouched(1, 2, 3, 4);
  // The clip starts exactly at the right edge, so the overlap is 0 wide and nothing is written.
  EXPECT_FALSE(GUI::ClipTexturedRectangle(untouched, full, NRectangle(100, 0, 10, 10)));
  ExpectRect(untouched, 1, 2, 3, 4);
}

TEST(GuiRectangle, RecordsRoundTripAndAShortOneChangesNothing) {
  TRectangle t(1, 2, 3, 4);
  t.SetTexCoord(2, Vector2D(0.5f, 0.25f));
  Core::MemoryFile out;
  GUI::WriteNRectangle(out, NRectangle(5, 6, 7, 8));
  GUI::WriteTRectangle(out, t);
  // An NRectangle record is four floats (16 bytes). A TRectangle adds eight texture floats, so 16
  // + 32 = 48 bytes.
  ASSERT_EQ(out.GetSize(), 16 + 48);

  Core::MemoryFile in(out.GetData(), out.GetSize());
  NRectangle n;
  TRectangle r;
  // The records must be read in the order they were written. There is no tag to tell them apart.
  GUI::ReadNRectangle(in, n);
  GUI::ReadTRectangle(in, r);
  ASSERT_TRUE(in.Good());
  ExpectRect(n, 5, 6, 7, 8);
  ExpectRect(r, 1, 2, 3, 4);
  // Only corner 2 was changed before saving. The other three keep the defaults.
  ExpectCorners(r, {0, 0, 1, 0, 0.5f, 0.25f, 0, 1});

  // Twelve bytes are four short of an NRectangle. The read fails as a whole, so no field of `kept`
  // is partly overwritten.
  Core::MemoryFile shortFile(out.GetData(), 12);
  NRectangle kept(9, 9, 9, 9);
  GUI::ReadNRectangle(shortFile, kept);
  EXPECT_TRUE(shortFile.IsFailed());
  ExpectRect(kept, 9, 9, 9, 9);
}

// ------------------------------------------------------- paths and sizes

TEST(GuiPaths, ResourcesBesideTheExecutable) {
  // Every expected path is built from this base, so the checks hold wherever the executable runs.
  const std::string resources = PAL::ResourceFolder("");
  EXPECT_STREQ(GUI::GetResourcesFolderName(), "Resources");
  EXPECT_EQ(GUI::GetSkinsFolder(), Core::String(resources + "/Skins"));
  EXPECT_EQ(GUI::GetOverlaysFolder(), Core::String(resources + "/Skins/Overlays"));
  EXPECT_EQ(GUI::GetFontsFolder(), Core::String(resources + "/Fonts"));
  EXPECT_EQ(GUI::GetCursorsFolder(), Core::String(resources + "/Cursors"));
  EXPECT_EQ(GUI::GetSkinPath("DefaultFormSkin"), Core::String(resources + "/Skins/DefaultFormSkin/DefaultFormSkin"));
  EXPECT_EQ(GUI::GetSkinFilePath("White.png"), Core::String(resources + "/Skins/White.png"));
  EXPECT_EQ(GUI::GetOverlayPath("ComboDown.png"), Core::String(resources + "/Skins/Overlays/ComboDown.png"));
  EXPECT_EQ(GUI::GetFontPath("DefaultFont"), Core::String(resources + "/Fonts/DefaultFont/DefaultFont"));
  EXPECT_EQ(GUI::GetCursorPath("Arrow.png"), Core::String(resources + "/Cursors/Arrow.png"));
  // Names from scripts and records must be plain file names.
  testing::internal::CaptureStderr();
  // An empty name, a parent reference, any name with a separator and an absolute path all give an
  // empty path. Their complaints go to stderr, which is captured and thrown away.
  for (const char* bad : {"", "..", "../Fonts", "a/b", "/etc/passwd"}) {
    EXPECT_TRUE(GUI::GetSkinPath(bad).empty()) << bad;
    EXPECT_TRUE(GUI::GetCursorPath(bad).empty()) << bad;
    EXPECT_TRUE(GUI::GetFontPath(bad).empty()) << bad;
  }
  testing::internal::GetCapturedStderr();
}

TEST(GuiPaths, SizesCrossToScriptsAsTables) {
  // No standard libraries are opened. The chunks run below only define functions and call
  // registered ones.
  lua_State* L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  // Without "CreateSize": a plain table.
  const int top = lua_gettop(L);
  // PushSize returns the absolute stack index of the new table, one above the top taken before.
  const int index = GUI::PushSize(L, 12.5f, 7);
  EXPECT_EQ(index, top + 1);
  GUI::Size s = GUI::LuaToSize(L, -1);
  EXPECT_FLOAT_EQ(s.Width, 12.5f);
  EXPECT_FLOAT_EQ(s.Height, 7);
  lua_settop(L, 0);
  // With it: the script's own table, filled.
  ASSERT_EQ(luaL_dostring(L, "function CreateSize() return { className = 'Size' } end"), 0);
  GUI::PushSize(L, 3, 4);
  lua_getfield(L, -1, "className");
  EXPECT_STREQ(lua_tostring(L, -1), "Size");
  lua_pop(L, 1);
  s = GUI::LuaToSize(L, 1);
  EXPECT_FLOAT_EQ(s.Width, 3);
  EXPECT_FLOAT_EQ(s.Height, 4);
  // A table without "Height" raises the argument error.
  lua_register(L, "ToSize", [](lua_State* s) {
    GUI::LuaToSize(s, 1);
    return 0;
  });
  const int before = lua_gettop(L);
  ASSERT_NE(luaL_dostring(L, "ToSize({ Width = 2 })"), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("\"Height\", got nil"), std::string::npos) << lua_tostring(L, -1);
  lua_settop(L, before);
  // Anything else is (0, 0), without an error.
  lua_pushnumber(L, 5);
  lua_pushnil(L);
  // Index 2 holds a number, 3 holds nil and 9 is past the top. Each of them reads as (0, 0).
  for (int i : {2, 3, 9}) {
    s = GUI::LuaToSize(L, i);
    EXPECT_EQ(s.Width, 0);
    EXPECT_EQ(s.Height, 0);
  }
  lua_close(L);
}

// ------------------------------------------------------------- skin files

std::vector<uint8_t> SkinBytes(int32_t count, const std::vector<GUI::SkinRegion>& regions, int32_t extraBytes = 0) {
  // The count is written as given and need not match the regions that follow. This lets the cases
  // announce more, fewer, zero or negative regions. Any extra bytes are 0x40 filler.
  Core::MemoryFile f;
  f.WriteInt32(count);
  for (const auto& r : regions) GUI::WriteSkinRegion(f, r);
  for (int32_t i = 0; i < extraBytes; ++i) f.WriteUInt8(0x40);
  return std::vector<uint8_t>(f.GetData(), f.GetData() + f.GetSize());
}

// x, y, width and height cover the whole 64 × 64 picture. The fifth and sixth values, 8 and 56,
// are the inner left and right edges, which give 8-pixel borders on each side.
const GUI::SkinRegion kRegionA{0, 0, 64, 64, 8, 56, 8, 56};
const GUI::SkinRegion kRegionB{64, 0, 32, 32, 4, 28, 4, 28};

TEST(GuiSkinFile, AShortFileGivesEveryAnnouncedRegionAndBadCountsGiveNothing) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t regions;
    float firstInnerRight;  // of region 0
    float lastX;            // of the last region
    bool complaint;
  } cases[] = {
      {"sound", SkinBytes(2, {kRegionA, kRegionB}), 2, 56, 64, false},
      {"bytes after the last region", SkinBytes(1, {kRegionA, kRegionB}), 1, 56, 0, false},
      {"count larger than the file", SkinBytes(3, {kRegionA, kRegionB}), 3, 56, 0, true},
      {"count at the largest allowed", SkinBytes(GUI::kMaxSkinRegions, {kRegionA}), GUI::kMaxSkinRegions, 56, 0, true},
      {"count past the largest allowed", SkinBytes(GUI::kMaxSkinRegions + 1, {kRegionA}), 0, 0, 0, true},
      {"huge count", SkinBytes(0x7FFFFFFF, {kRegionA}), 0, 0, 0, true},
      // Half a region: its first four values are read (0x40404040 is
      // 3.0039...), the other four are 0.
      {"half a region at the end", SkinBytes(2, {kRegionA}, 16), 2, 56, 3.00392f, true},
      {"zero count", SkinBytes(0, {kRegionA}), 0, 0, 0, true},
      {"negative count", SkinBytes(-5, {kRegionA}), 0, 0, 0, true},
      {"count without regions", SkinBytes(4, {}), 4, 0, 0, true},
      {"shorter than a count", {1, 0}, 0, 0, 0, true},
  };
  // The stream starts after a 4-byte count, so the "shorter than a count" case has nothing
  // readable at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Core::MemoryFile file(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    // Starts with three stale regions, so the size check proves the vector is replaced (resized to
    // the count, or emptied), never appended to.
    std::vector<GUI::SkinRegion> regions{kRegionB, kRegionB, kRegionB};
    std::string problem;
    // The result is true exactly when at least one region comes back. Regions the file cannot fill
    // are zeros, which is why lastX is 0 for "count larger than the file".
    EXPECT_EQ(GUI::ReadSkinRegions(file, regions, problem), c.regions > 0);
    ASSERT_EQ(regions.size(), c.regions);
    if (c.regions > 0) {
      EXPECT_EQ(regions[0].innerRight, c.firstInnerRight);
      // EXPECT_NEAR, because the half-region case decodes filler bytes into a float that is not
      // exact.
      EXPECT_NEAR(regions.back().x, c.lastX, 1e-4f);
    }
    // A complaint can come with success: a short file still yields its announced regions but
    // reports the problem.
    EXPECT_EQ(!problem.empty(), c.complaint) << problem;
  }
}

// A skin <dir>/<name>.gui + .png: a `size` × `size` picture.
std::string WriteSkin(const ImageFiles::TempDir& dir, const std::string& name, const std::vector<uint8_t>& gui,
                      int size = 64) {
  // Every byte is 200, so each pixel is the same opaque grey. Only the picture's size matters to
  // these tests.
  std::vector<uint8_t> px(static_cast<size_t>(size * size * 4), 200);
  ImageFiles::WritePng(dir.File(name + ".png"), size, size, px);
  // An empty vector means no .gui file is written, which is the "missing" case below.
  if (!gui.empty()) ImageFiles::WriteBytes(dir.File(name + ".gui"), gui);
  // Returns the path without an extension, the form GuiImage takes.
  return dir.File(name);
}

// The GUI's drawing object for the tests that prepare images; the screen
// is 0 × 0 without a renderer.
class GuiDrawing : public ::testing::Test {
 protected:
  // The global instance points at the fixture's member and is cleared in TearDown, before that
  // member is destroyed.
  void SetUp() override { GUI::Graphics::SetInstance(&graphics_); }
  void TearDown() override { GUI::Graphics::SetInstance(nullptr); }
  GUI::Graphics graphics_;
  ImageFiles::TempDir dir_{"zv_gui_"};
};

TEST_F(GuiDrawing, NineSliceWorkedExample) {
  // A single region covering the whole 64 × 64 picture, with 8-pixel borders all round.
  const std::string skin = WriteSkin(dir_, "skin", SkinBytes(1, {kRegionA}));
  GUI::GuiImage image(skin.c_str(), Vector2D(200, 100));
  image.SetPosition(Vector2D(10, 20));
  EXPECT_FLOAT_EQ(image.GetLeftBorder(), 8);
  EXPECT_FLOAT_EQ(image.GetRightBorder(), 8);
  EXPECT_FLOAT_EQ(image.GetTopBorder(), 8);
  EXPECT_FLOAT_EQ(image.GetBottomBorder(), 8);
  // Rows list the top first. The top row's bottom is 20 + 100 − 8 = 112. The middle row is 100 −
  // 16 = 84 high, starting at 28. The middle column is 200 − 16 = 184 wide, starting at 18, and
  // the right column starts at 10 + 200 − 8 = 202.
  const float screen[9][4] = {{10, 112, 8, 8},  {18, 112, 184, 8},  {202, 112, 8, 8},
                              {10, 28, 8, 84},  {18, 28, 184, 84},  {202, 28, 8, 84},
                              {10, 20, 8, 8},   {18, 20, 184, 8},   {202, 20, 8, 8}};
  // Texture spans per column and row: [0, 1/8], [1/8, 7/8], [7/8, 1];
  // rows run from the top.
  const float spans[3][2] = {{0, 0.125f}, {0.125f, 0.875f}, {0.875f, 1}};
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE("part " + std::to_string(k));
    const TRectangle& p = image.GetPart(k);
    ExpectRect(p, screen[k][0], screen[k][1], screen[k][2], screen[k][3]);
    const float* u = spans[k % 3];
    // k / 3 = 0 is the top screen row and takes spans[2], because v grows toward the top of the
    // screen.
    const float* v = spans[2 - k / 3];
    ExpectCorners(p, {u[0], v[0], u[1], v[0], u[1], v[1], u[0], v[1]});
  }
}

TEST_F(GuiDrawing, NarrowImagesAndEmptyBorderColumns) {
  // Wider borders than the image: the middle column is 0 wide and never
  // submitted, the right column overlaps the left one.
  const std::string skin = WriteSkin(dir_, "narrow", SkinBytes(2, {kRegionA, {0, 0, 64, 64, 0, 56, 8, 56}}));
  // The image is 12 wide with 8-pixel borders on both sides, so 16 pixels of border need to fit
  // into 12.
  GUI::GuiImage image(skin.c_str(), Vector2D(12, 100));
  ExpectRect(image.GetPart(3), 0, 8, 8, 84);
  // The middle column would be 12 − 16 = −4 wide. It is held at 0 instead.
  ExpectRect(image.GetPart(4), 8, 8, 0, 84);
  ExpectRect(image.GetPart(5), 12 - 8, 8, 8, 84);
  // With a width of 5 the left column shrinks to 5. The right column starts at 5 − 8 = −3, left of
  // the image.
  image.SetWidth(5);
  EXPECT_FLOAT_EQ(image.GetPart(0).width, 5);  // min(L, W)
  EXPECT_FLOAT_EQ(image.GetPart(2).left, 5 - 8);

  // Region 1 has no left border: its left column is empty.
  image.SetWidth(100);
  // Region 1's inner left is 0, so its left column is 0 wide on every row, and the middle starts
  // at the image's left edge.
  image.SetRegion(1);
  for (int k : {0, 3, 6}) EXPECT_FALSE(image.GetPart(k).IsValid()) << k;
  EXPECT_FLOAT_EQ(image.GetPart(4).left, 0);
}

TEST_F(GuiDrawing, SettersReprepareOnlyOnChange) {
  const std::string skin = WriteSkin(dir_, "s", SkinBytes(2, {kRegionA, kRegionB}));
  GUI::GuiImage image(skin.c_str(), Vector2D(100, 50));
  const NRectangle clip(0, 0, 800, 600);
  // A new image starts dirty. The first Draw with a visible image prepares the parts and clears
  // the flag.
  EXPECT_TRUE(image.IsDirty());
  image.Draw(clip);
  EXPECT_FALSE(image.IsDirty());

  image.SetWidth(100);
  image.SetHeight(50);
  image.SetPosition(Vector2D(0, 0));
  image.SetOpacity(1);
  image.SetDepth(0);
  image.SetModulationColor(Math::Color(1, 1, 1, 1));
  // Only two regions exist, so −1 and 2 are ignored, and 0 is the current region.
  for (int32_t index : {-1, 2, 0}) image.SetRegion(index);  // out of range, or current
  EXPECT_FALSE(image.IsDirty());
  EXPECT_EQ(image.GetRegionIndex(), 0);
  // Visibility alone does not mark the image dirty.
  image.SetVisible(false);
  EXPECT_FALSE(image.IsDirty());

  // Only an actual change marks the image dirty. Alpha 1 to 0.5 counts.
  image.SetModulationColor(Math::Color(1, 1, 1, 0.5f));
  EXPECT_TRUE(image.IsDirty());
  image.Draw(clip);  // invisible: nothing prepared
  EXPECT_TRUE(image.IsDirty());
  image.SetVisible(true);
  image.Draw(clip);
  EXPECT_FALSE(image.IsDirty());
  // The clip is stored and compared on each Draw, so a different clip prepares the parts again.
  image.Draw(NRectangle(0, 0, 400, 300));  // a new clip prepares again
  EXPECT_EQ(image.GetClipRectangle().width, 400);
  image.SetRegion(1);
  EXPECT_TRUE(image.IsDirty());
  // kRegionB's inner left is 4, so the borders follow the region.
  EXPECT_FLOAT_EQ(image.GetLeftBorder(), 4);
}

TEST_F(GuiDrawing, BadSkinFilesFallBackToOneWholeTextureRegion) {
  const struct {
    const char* what;
    std::vector<uint8_t> gui;  // empty: no file at all
  } cases[] = {{"missing", {}},
               {"negative count", SkinBytes(-1, {kRegionA})},
               {"zero count", SkinBytes(0, {})},
               {"huge count, nothing after it", SkinBytes(0x40000000, {})}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own name, so no file from a previous case is reused. The picture is 32 ×
    // 32, the size the fallback region must match.
    const std::string skin = WriteSkin(dir_, "bad" + std::to_string(n++), c.gui, 32);
    testing::internal::CaptureStderr();
    GUI::GuiImage image(skin.c_str(), Vector2D(50, 40));
    const std::string said = testing::internal::GetCapturedStderr();
    // The complaint names the .gui file, whether it is missing or unreadable.
    EXPECT_NE(said.find(skin + ".gui"), std::string::npos) << said;
    ASSERT_EQ(image.GetRegionCount(), 1);
    const GUI::SkinRegion& r = image.GetRegions()[0];
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 32);
    // The fallback region has no borders, so the centre part alone covers the whole 50 × 40 image
    // with the full texture.
    EXPECT_EQ(image.GetLeftBorder() + image.GetRightBorder() + image.GetTopBorder() + image.GetBottomBorder(), 0);
    ExpectRect(image.GetPart(4), 0, 0, 50, 40);
    ExpectCorners(image.GetPart(4), {0, 0, 1, 0, 1, 1, 0, 1});
  }
  // A name the skins folder refuses gives an empty image that draws nothing.
  GUI::GuiImage empty(GUI::GetSkinPath(""), Vector2D(10, 10));
  EXPECT_FALSE(empty.IsVisible());
  EXPECT_EQ(empty.GetRegionCount(), 0);
  // Exercises Draw on an image with no regions, even after it is forced visible.
  empty.SetVisible(true);
  empty.Draw(NRectangle(0, 0, 10, 10));
}

TEST_F(GuiDrawing, TheShippedSkinsHoldTheRegionsTheControlsUse) {
  // Form: caption, left, right, bottom, close normal, pressed, hover.
  // Button: normal, pressed, hover, focused, disabled. Radio button:
  // focused, normal, disabled, hover, pressed, unchecked then checked.
  const struct {
    const char* skin;
    int32_t regions;
  } skins[] = {{"DefaultFormSkin", 7}, {"DefaultButtonSkin", 5}, {"DefaultRadioButtonSkin", 10}};
  for (const auto& s : skins) {
    SCOPED_TRACE(s.skin);
    // Nothing written to stderr shows that each shipped .gui file loads without a complaint.
    testing::internal::CaptureStderr();
    GUI::GuiImage image(GUI::GetSkinPath(s.skin), Vector2D(100, 100));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(image.GetRegionCount(), s.regions);
    const float tw = image.GetTextureWidth(), th = image.GetTextureHeight();
    EXPECT_GT(tw, 0);
    for (const GUI::SkinRegion& r : image.GetRegions()) {
      // Each region lies inside the texture, and its inner edges are ordered within the region.
      // The nine-part layout relies on these bounds.
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= tw && r.y + r.height <= th);
      EXPECT_TRUE(0 <= r.innerLeft && r.innerLeft <= r.innerRight && r.innerRight <= r.width);
      EXPECT_TRUE(0 <= r.innerBottom && r.innerBottom <= r.innerTop && r.innerTop <= r.height);
    }
  }
  // The form's close button is a square of the caption strip's size class.
  GUI::GuiImage form(GUI::GetSkinPath("DefaultFormSkin"), Vector2D(100, 100));
  // Regions 4 to 6 are the close button's normal, pressed and hover states.
  for (int k : {4, 5, 6}) EXPECT_EQ(form.GetRegions()[static_cast<size_t>(k)].width, 20);
  // The radio button's regions are drawn at their size: no borders.
  GUI::GuiImage radio(GUI::GetSkinPath("DefaultRadioButtonSkin"), Vector2D(13, 13));
  for (const GUI::SkinRegion& r : radio.GetRegions()) EXPECT_EQ(r.width, 13);
  SmartPointer<Renderer::ITexture> arrow = Renderer::LoadTexture(GUI::GetCursorPath("Arrow.png").ToStdString(), true);
  EXPECT_EQ(arrow->GetWidth(), 32);
  for (const char* overlay : {"ComboDown.png", "ComboDownDisabled.png"})
    EXPECT_EQ(Renderer::LoadTexture(GUI::GetOverlayPath(overlay).ToStdString(), true)->GetWidth(), 16);
}

// ------------------------------------------------------ image records

std::vector<uint8_t> Bytes(const Core::MemoryFile& f) { return std::vector<uint8_t>(f.GetData(), f.GetData() + f.GetSize()); }

TEST_F(GuiDrawing, ImageRecordRoundTripsThroughTheObjectStream) {
  const std::string skin = WriteSkin(dir_, "rt", SkinBytes(2, {kRegionA, kRegionB}));
  // Made with the GUI's own allocator and held by a smart pointer, because WriteObject and
  // ReadObjectAs work on registered objects.
  SmartPointer<GUI::GuiImage> image(new ("Gui_test", __LINE__) GUI::GuiImage(skin.c_str(), Vector2D(90, 45)));
  image->SetPosition(Vector2D(7, 9));
  image->SetRegion(1);
  image->SetDepth(3);
  image->SetOpacity(0.25f);
  image->SetModulationColor(Math::Color(0.5f, 0.25f, 1, 1));
  // The draw fixes a 300 × 200 clip, which the record must carry back.
  image->Draw(NRectangle(0, 0, 300, 200));

  Core::MemoryFile out;
  out.WriteObject(image.Get());
  Core::MemoryFile in(out.GetData(), out.GetSize());
  // The object stream creates a GuiImage by its registered class name, then loads the record into
  // it.
  SmartPointer<GUI::GuiImage> back(in.ReadObjectAs<GUI::GuiImage>());
  ASSERT_TRUE(in.Good());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetRegionCount(), 2);
  EXPECT_EQ(back->GetRegionIndex(), 1);
  EXPECT_EQ(back->GetDepth(), 3);
  EXPECT_EQ(back->GetOpacity(), 0.25f);
  EXPECT_EQ(back->GetModulationColor(), Math::Color(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(back->GetPosition(), Vector2D(7, 9));
  EXPECT_EQ(back->GetClipRectangle().width, 300);
  // The reloaded image is dirty, so its parts are prepared again on the next Draw. They still
  // match the saved parts right after the load.
  EXPECT_TRUE(back->IsDirty());
  for (int k = 0; k < 9; ++k) {
    EXPECT_FALSE(GUI::NotEqualNRectangle(back->GetPart(k), image->GetPart(k))) << k;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(back->GetPart(k).texCoords[c], image->GetPart(k).texCoords[c]);
  }
  // A skin from outside the skins folder is looked up by its name there:
  // this one is not in it, so the reloaded image has the texture's
  // placeholder, never the file the record named.
  EXPECT_EQ(back->GetName(), GUI::GetSkinPath("rt"));
}

TEST_F(GuiDrawing, CorruptedImageRecordsFailCleanly) {
  const std::string skin = WriteSkin(dir_, "c", SkinBytes(2, {kRegionA, kRegionB}));
  GUI::GuiImage image(skin.c_str(), Vector2D(90, 45));
  Core::MemoryFile out;
  image.Save(out);
  const std::vector<uint8_t> record = Bytes(out);
  // Offsets inside the record.
  const size_t nameBytes = 4 + skin.size();
  // These offsets follow the field order of Save. They must change whenever Save's layout changes,
  // or the patches below will hit the wrong fields.
  const size_t textureWidthAt = nameBytes + 9 * 48 + 16;
  const size_t regionIndexAt = textureWidthAt + 8 + 1 + 16 + 16 + 8;
  const size_t regionCountAt = regionIndexAt + 4;

  // Returns whether the stream is still good after Load, the signal a caller checks.
  auto loadInto = [](GUI::GuiImage& target, const std::vector<uint8_t>& bytes) {
    Core::MemoryFile in(bytes.data(), static_cast<int32_t>(bytes.size()));
    target.Load(in);
    return in.Good();
  };
  // Writes the value in the host's byte order, the order MemoryFile uses for the record itself.
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = record;
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
  };

  // Every truncation fails and leaves the image as it was.
  for (size_t n = 0; n < record.size(); n += 7) {
    // An empty name gives an image with no regions that is invisible. A failed load must leave it
    // exactly like that.
    GUI::GuiImage target(Core::String(), Vector2D(32, 32));
    // The cast is needed because iterator arithmetic takes a signed difference.
    std::vector<uint8_t> cut(record.begin(), record.begin() + static_cast<long>(n));
    EXPECT_FALSE(loadInto(target, cut)) << n;
    EXPECT_EQ(target.GetRegionCount(), 0) << n;
    EXPECT_FALSE(target.IsVisible()) << n;
  }
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"region index past the regions", patched(regionIndexAt, 2)},
      {"negative region index", patched(regionIndexAt, -1)},
      {"negative region count", patched(regionCountAt, -1)},
      {"region count past the record", patched(regionCountAt, 1000)},
      {"huge name length", patched(0, 0x7FFFFFF0)},
  };
  // Each bad field must fail the whole load, not leave an image with a partly applied record.
  for (const auto& c : bad) {
    GUI::GuiImage target(Core::String(), Vector2D(32, 32));
    EXPECT_FALSE(loadInto(target, c.bytes)) << c.what;
    EXPECT_EQ(target.GetRegionCount(), 0) << c.what;
  }

  // A texture of no width cannot make the layout divide by zero.
  std::vector<uint8_t> zeroWidth = record;
  const float zero = 0.0f;
  // A width of 0 is not a structural fault, so the load succeeds and the division case is reached.
  std::memcpy(&zeroWidth[textureWidthAt], &zero, 4);
  GUI::GuiImage target(Core::String(), Vector2D(32, 32));
  ASSERT_TRUE(loadInto(target, zeroWidth));
  // Switching regions forces a new layout, which computes u from the zero texture width. Every u
  // must come out as 0, not inf or NaN.
  target.SetRegion(1);
  for (int k = 0; k < 9; ++k)
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(std::isfinite(target.GetPart(k).texCoords[c].x));
      EXPECT_EQ(target.GetPart(k).texCoords[c].x, 0.0f);
    }
}

// --------------------------------------------------------------- drawing

TEST(GuiImageEffect, OnePassWithTheStatesInOrderAndASwitchableFilter) {
  SmartPointer<GUI::ImageEffect> effect(new ("Gui_test", __LINE__) GUI::ImageEffect());
  // The effect has one technique. Its first pass holds exactly the five states listed below, in
  // that order.
  ASSERT_EQ(effect->GetTechniqueCount(), 1);
  SmartPointer<Renderer::Pass> pass = effect->GetTechnique(0)->GetPass(0);
  ASSERT_EQ(pass->GetStateCount(), 5);
  const Renderer::StateKind kinds[] = {Renderer::StateKind::kTextureUnit0, Renderer::StateKind::kDepthBuffer,
                                       Renderer::StateKind::kAlphaBlending, Renderer::StateKind::kAlphaTesting,
                                       Renderer::StateKind::kLighting};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pass->GetState(i)->GetKind(), kinds[i]) << i;
  // The texture state's defaults are nearest filtering, clamped s wrap and modulate mode.
  auto texture = effect->GetTextureState();
  EXPECT_EQ(texture->filter, Renderer::kFilterNearest);
  EXPECT_EQ(texture->wrapS, Renderer::kWrapClampToEdge);
  EXPECT_EQ(texture->mode, Renderer::kEnvironmentModulate);
  // Setting the field alone changes nothing, as the next line shows. ApplyFilterMode copies it
  // into the texture state.
  effect->filterMode = 1;
  EXPECT_EQ(texture->filter, Renderer::kFilterNearest);  // only through the hook
  effect->ApplyFilterMode();
  EXPECT_EQ(texture->filter, Renderer::kFilterLinear);

  // An image context copies its own filter into its effect before drawing.
  SmartPointer<GUI::ImageRenderContext> context(new ("Gui_test", __LINE__) GUI::ImageRenderContext());
  context->effect = effect.Get();
  // The context's own filter is nearest, and PreDraw applies it. This undoes the linear filter set
  // above.
  context->PreDraw();
  EXPECT_EQ(texture->filter, Renderer::kFilterNearest);
}

TEST_F(GuiDrawing, ImagesAreClippedFlippedAndTakeTheirAlphaFromTheOpacity) {
  GUI::Graphics& g = graphics_;
  g.Reset();
  EXPECT_EQ(g.GetOpacity(), 1.0f);
  EXPECT_EQ(g.GetColor(), Math::Color(1, 1, 1, 1));
  // The default stipple pattern is pinned here as it stands.
  EXPECT_EQ(g.GetStipplePattern(), 0xAAAA);
  ExpectRect(g.GetClipRectangle(), 0, 0, 0, 0);  // no renderer: no screen

  g.SetClipRectangle(NRectangle(0, 0, 50, 600));
  // The colour's alpha 0 is replaced by the opacity. The next check sees 0.75.
  g.SetColor(Math::Color(0.2f, 0.4f, 0.6f, 0.0f));
  g.SetOpacity(0.75f);
  g.SetDepth(7);
  SmartPointer<GUI::ImageRenderContext> quad(new ("Gui_test", __LINE__) GUI::ImageRenderContext());
  // The 100 × 100 square is cut by the 50-wide clip. The right edge becomes 50 and the right
  // corners' u becomes 0.5. No texture is given.
  g.DrawImage(*quad, TRectangle(0, 0, 100, 100), nullptr);
  EXPECT_TRUE(quad->IsVisible());
  EXPECT_EQ(quad->color, Math::Color(0.2f, 0.4f, 0.6f, 0.75f));
  EXPECT_EQ(quad->zOrder, 7);
  // Linear filtering is off after Reset, so the shared nearest effect is chosen.
  EXPECT_EQ(quad->effect.Get(), g.GetNearestEffect().Get());
  EXPECT_EQ(quad->corners[2].x, 50);
  EXPECT_EQ(quad->corners[2].y, 100);
  EXPECT_FLOAT_EQ(quad->texCoords[1].u, 0.5f);

  // Both flips: the texture turned by 180 degrees.
  g.SetFlips(true, true);
  g.SetLinearFiltering(true);
  g.DrawImage(*quad, TRectangle(0, 0, 50, 50), nullptr);
  // Corner 0 (bottom-left) takes (1, 1) and corner 2 takes (0, 0). Each corner gets the opposite
  // corner's coordinates.
  const float turned[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(quad->texCoords[k].u, turned[k][0]) << k;
    EXPECT_EQ(quad->texCoords[k].v, turned[k][1]) << k;
  }
  EXPECT_EQ(quad->effect.Get(), g.GetLinearEffect().Get());

  // Entirely outside: invisible, otherwise untouched, and never queued.
  Engine::RenderQueue queue;
  // x from 60 to 70 lies wholly outside the clip, which ends at 50. The quad is only marked
  // invisible, so the corners from the last draw stay.
  g.DrawImage(*quad, TRectangle(60, 0, 10, 10), nullptr);
  EXPECT_FALSE(quad->IsVisible());
  EXPECT_EQ(quad->corners[2].x, 50);
  // An invisible quad is not submitted, so the queue stays empty.
  GUI::Graphics::SubmitImage(*quad);
  EXPECT_TRUE(queue.GetOverlayObjects().empty());
}

// A font <dir>/f.fbf + f.png: cell 16, line height 20, every glyph 8 × 10
// with advance 10, spacing 2 and left offset 1.5 (the space: advance 6).
std::string WriteTestFont(const ImageFiles::TempDir& dir) {
  Core::MemoryFile f;
  f.WriteUInt32(0);  // no face name
  // Eight int32 header values, ending with 96, which matches the 96 glyph records written next.
  for (int32_t m : {16, 2, 14, 16, 10, 12, 20, 96}) f.WriteInt32(m);
  for (int i = 0; i < 96; ++i) {
    // The glyphs cover character codes 32 to 127, in order. The first one (i == 0) is the space,
    // with advance 6.
    f.WriteUInt16(static_cast<uint16_t>(32 + i));
    for (int32_t v : {8, i == 0 ? 6 : 10, 10, 0, 0}) f.WriteInt32(v);
    f.WriteFloat(1.5f);
    f.WriteInt32(2);
    f.WriteInt32(0);
  }
  ImageFiles::WriteBytes(dir.File("f.fbf"), Bytes(f));
  // All 255, so the glyph texture is opaque white. The ink colour then comes only from the
  // modulation.
  std::vector<uint8_t> px(160 * 160 * 4, 255);
  ImageFiles::WritePng(dir.File("f.png"), 160, 160, px);
  return dir.File("f");
}

// The left edges of the glyph quads of a laid-out string.
std::vector<float> QuadLefts(const Engine::StringRenderContext& c) {
  std::vector<float> lefts;
  // Each glyph quad uses four vertices, so every fourth vertex is a quad's first, whose x is the
  // quad's left edge.
  for (int32_t v = 0; v < c.GetVertexCount(); v += 4) lefts.push_back(c.GetVertices()[static_cast<size_t>(v)].x);
  return lefts;
}

TEST_F(GuiDrawing, TextLayoutKeepsThePenRule) {
  SmartPointer<Engine::BitmapFont> font(new ("Gui_test", __LINE__) Engine::BitmapFont(WriteTestFont(dir_).c_str()));
  ASSERT_TRUE(font->HasMetrics());
  GUI::Graphics& g = graphics_;
  g.Reset();
  // The clip reaches below zero, so the −1.5 left edge in the first case is kept rather than cut.
  g.SetClipRectangle(NRectangle(-100, -100, 1000, 1000));
  SmartPointer<Engine::StringRenderContext> text(new ("Gui_test", __LINE__) Engine::StringRenderContext());

  const struct {
    const char* what;
    float x;
    std::string text;
    std::vector<float> lefts;
  } cases[] = {
      // At x = 0 the first glyph keeps its fractional offset and no
      // spacing; the pen then moves by the advance less the spacing.
      {"from x = 0", 0, "AB", {-1.5f, 8}},
      {"from x = 5", 5, "AB", {5 - 2 + 2, 15}},
      {"tab: four space advances", 5, "A\tB", {5, 15 + 24 + 2 - 2}},
      {"line feed returns the pen", 5, "A\nB", {5, 5}},
      {"carriage return moves nothing", 5, "A\rB", {5, 15}},
      // The byte 128 lays out as a space glyph (advance 6), not as a space.
      {"bytes outside 32..127 take the space", 5, "A\x80" "B", {5, 15, 21}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same context is reused for every case. DrawText replaces its previous contents.
    g.DrawText(*text, c.x, 50, c.text, font.Get());
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(QuadLefts(*text), c.lefts);
  }
  g.DrawText(*text, 5, 50, "A\nB", font.Get());
  // Vertex 4 is B's first vertex. After the line feed it sits one line height (20) below y = 50.
  EXPECT_EQ(text->GetVertices()[4].y, 50 - 20);

  // Three glyphs: 12 vertices, 12 texture pairs, 18 indices.
  g.SetOpacity(0.5f);
  g.SetDepth(4);
  g.DrawText(*text, 5, 50, "abc", font.Get());
  EXPECT_EQ(text->GetVertexCount(), 12);
  EXPECT_EQ(text->GetTexCoordCount(), 12);
  ASSERT_EQ(text->GetIndexCount(), 18);
  const uint16_t expected[6] = {8, 9, 10, 8, 10, 11};
  // The third quad uses vertices 8 to 11, drawn as the two triangles (8, 9, 10) and (8, 10, 11).
  for (int i = 0; i < 6; ++i) EXPECT_EQ(text->GetIndices()[12 + i], expected[i]);
  // The text's alpha is the opacity, and its z-order is the depth.
  EXPECT_EQ(text->GetColor().A, 0.5f);
  EXPECT_EQ(text->GetZOrder(), 4);
  EXPECT_TRUE(text->HasEffect());

  // A glyph clipped thinner than a pixel adds no quad; the next keeps its
  // place. From x = 0.5, A covers [0.5, 16.5] and B [10.5, 26.5].
  g.SetClipRectangle(NRectangle(16, 0, 1000, 1000));
  g.DrawText(*text, 0.5f, 50, "AB", font.Get());
  // A's visible part is [16, 16.5], only 0.5 wide, so it is dropped. B, cut to start at 16, is the
  // only quad.
  EXPECT_EQ(QuadLefts(*text), std::vector<float>{16});
  // Vertex 1 is the quad's right edge, which keeps B's unclipped right at 10.5 + 16 = 26.5.
  EXPECT_EQ(text->GetVertices()[1].x, 26.5f);

  // The measured extent decides visibility, even when a later line would
  // fall inside the clip.
  g.SetClipRectangle(NRectangle(0, 0, 1000, 40));
  // The clip's top is at 40, below the first line at 50, so the whole string is hidden. The lines
  // at 30 and 10 are hidden too, and no indices are left.
  g.DrawText(*text, 5, 50, "A\nB\nC", font.Get());
  EXPECT_FALSE(text->IsVisible());
  EXPECT_EQ(text->GetIndexCount(), 0);
  g.SetClipRectangle(NRectangle(0, 0, 1000, 1000));
  // An empty string leaves no index or corner buffer at all, rather than empty ones.
  g.DrawText(*text, 5, 50, "", font.Get());
  EXPECT_EQ(text->GetIndices(), nullptr);
  EXPECT_EQ(text->GetCorners(), nullptr);
}

TEST(GuiStringRenderContext, AFreshContextIsNotReady) {
  SmartPointer<Engine::StringRenderContext> c(new ("Gui_test", __LINE__) Engine::StringRenderContext());
  EXPECT_FALSE(c->HasEffect());
  EXPECT_TRUE(c->IsVisible());
  EXPECT_TRUE(c->IsString());
  EXPECT_EQ(c->GetIndexCount(), 0);
  // A new context's colour is opaque black.
  EXPECT_EQ(c->GetColor(), Math::Color(0, 0, 0, 1));
  EXPECT_EQ(c->GetPrimitiveType(), Renderer::kPrimitiveTriangles);
  Engine::RenderQueue queue;
  c->SetEffect(Renderer::CreateGuiEffect().Get());
  // An effect without a texture is not ready, so SubmitText queues nothing.
  GUI::Graphics::SubmitText(*c);
  EXPECT_TRUE(queue.GetOverlayObjects().empty()) << "no texture: not ready";
}

TEST_F(GuiDrawing, GraphicsSettingsRoundTripWithTheFontByName) {
  GUI::Graphics& g = graphics_;
  g.Reset();
  g.SetColor(Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
  g.SetClipRectangle(NRectangle(1, 2, 3, 4));
  g.SetDepth(5);
  g.SetOpacity(0.6f);
  g.SetFlips(true, false);
  g.SetLinearFiltering(true);
  g.SetFont(Engine::GetFont(GUI::GetFontPath("DefaultFont")).Get());
  Core::MemoryFile out;
  g.Save(out);
  // The record size is fixed by the settings plus the font's name. Any added or widened field
  // changes this count.
  EXPECT_EQ(out.GetSize(), 16 + 16 + 4 + 4 + 4 + 2 + 4 + 4 + 11);

  GUI::Graphics back;
  Core::MemoryFile in(out.GetData(), out.GetSize());
  back.Load(in);
  ASSERT_TRUE(in.Good());
  EXPECT_EQ(back.GetColor(), Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
  ExpectRect(back.GetClipRectangle(), 1, 2, 3, 4);
  EXPECT_EQ(back.GetDepth(), 5);
  EXPECT_EQ(back.GetOpacity(), 0.6f);
  EXPECT_TRUE(back.GetFlipHorizontal());
  EXPECT_FALSE(back.GetFlipVertical());
  EXPECT_TRUE(back.GetLinearFiltering());
  ASSERT_TRUE(back.GetFont());
  // The font is looked up again by name in the fonts folder, so the reloaded font is the same
  // file.
  EXPECT_EQ(back.GetFont()->GetName(), GUI::GetFontPath("DefaultFont"));

  // Without a saved font the default font comes back.
  GUI::Graphics noFont;
  Core::MemoryFile out2;
  noFont.Save(out2);
  Core::MemoryFile in2(out2.GetData(), out2.GetSize());
  // Loading a record without a font replaces the font loaded before with the default font.
  back.Load(in2);
  ASSERT_TRUE(back.GetFont());
  EXPECT_EQ(back.GetFont()->GetName(), Engine::BitmapFont::GetDefaultFontName());
}

// --------------------------------------------------------------- cursors

TEST(GuiCursor, OnlyTheOwnerMakesAManagerTheInstance) {
  SmartPointer<GUI::CursorManager> owned(new ("Gui_test", __LINE__) GUI::CursorManager());
  GUI::CursorManager::SetInstance(owned.Get());
  {
    // Creating a manager through the class registry, as a loader does, leaves the owner as the
    // instance. Destroying that copy at the end of the scope does not clear the instance.
    SmartPointer<Core::Object> made(Core::ClassRegistry::CreateObject("GUI::CursorManager"));
    ASSERT_TRUE(made);
    EXPECT_EQ(GUI::CursorManager::GetInstance(), owned.Get());
  }
  EXPECT_EQ(GUI::CursorManager::GetInstance(), owned.Get());
  // Destroying the owner clears the instance to null.
  owned.Reset();
  EXPECT_EQ(GUI::CursorManager::GetInstance(), nullptr);
}

TEST(GuiCursor, RecordsKeepTheHotSpotAndShareOneCursor) {
  SmartPointer<GUI::Cursor> cursor(new ("Gui_test", __LINE__) GUI::Cursor(GUI::GetCursorPath("Arrow.png")));
  cursor->SetHotSpot(Vector2D(0, 32));
  EXPECT_EQ(cursor->GetTexture()->GetWidth(), 32);
  SmartPointer<GUI::CursorManager> manager(new ("Gui_test", __LINE__) GUI::CursorManager());
  manager->SetCursor(cursor.Get());

  Core::MemoryFile out;
  manager->Save(out);
  out.WriteObject(cursor.Get());  // written again: a back-reference
  Core::MemoryFile in(out.GetData(), out.GetSize());
  SmartPointer<GUI::CursorManager> back(new ("Gui_test", __LINE__) GUI::CursorManager());
  back->Load(in);
  SmartPointer<GUI::Cursor> again(in.ReadObjectAs<GUI::Cursor>());
  ASSERT_TRUE(in.Good());
  ASSERT_TRUE(back->GetCursor());
  // The back-reference resolves to the cursor the manager loaded, so one object is shared, not two
  // copies.
  EXPECT_EQ(back->GetCursor().Get(), again.Get());
  EXPECT_EQ(again->GetHotSpot(), Vector2D(0, 32));
  EXPECT_EQ(again->GetPath(), GUI::GetCursorPath("Arrow.png"));

  // A saved path elsewhere is looked up by its file name in the cursors
  // folder; a null current cursor reads back as none.
  Core::MemoryFile crafted;
  // A Cursor record is its hot spot followed by its path string, in the order Cursor::Load reads
  // them.
  Math::WriteVector2D(crafted, Vector2D(3, 4));
  crafted.WriteString(Core::String("/somewhere/else/Arrow.png"));
  Core::MemoryFile craftedIn(crafted.GetData(), crafted.GetSize());
  SmartPointer<GUI::Cursor> loaded(new ("Gui_test", __LINE__) GUI::Cursor(Core::String()));
  loaded->Load(craftedIn);
  // Only the file name of the saved path is kept and looked up in the cursors folder, so a texture
  // still loads.
  EXPECT_EQ(loaded->GetPath(), GUI::GetCursorPath("Arrow.png"));
  EXPECT_TRUE(loaded->GetTexture());

  Core::MemoryFile none;
  SmartPointer<GUI::CursorManager> empty(new ("Gui_test", __LINE__) GUI::CursorManager());
  empty->Save(none);
  Core::MemoryFile noneIn(none.GetData(), none.GetSize());
  back->Load(noneIn);
  EXPECT_FALSE(back->GetCursor());
}

TEST(GuiRegistration, EveryFoundationClassIsMadeByItsName) {
  for (const char* name : {"GUI::Cursor", "GUI::CursorManager", "GUI::GuiImage"}) {
    // Each name creates an object whose class name reads back the same, which the object stream
    // relies on to rebuild saved records.
    SmartPointer<Core::Object> object(Core::ClassRegistry::CreateObject(name));
    ASSERT_TRUE(object) << name;
    EXPECT_STREQ(object->GetClassName(), name);
  }
}

}  // namespace
