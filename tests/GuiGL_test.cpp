// GUI drawing through the real OpenGL pipeline (Mesa, SDL's offscreen
// driver): the cursor with its tip at the mouse, shrunk to 32 × 32 and cut
// at the window's edge; text drawn and measured with the default font; the
// image effect's filters, transparent texels and depth.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine_BitmapFont.h"
#include "engine/Engine_RenderingApplication.h"
#include "engine/Internal_RenderQueue.h"
#include "gui/Gui_Cursor.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_Paths.h"
#include "platform/PAL_MessagePump.h"
#include "renderer/Renderer_Texture.h"
#include "tests/ImageFiles.h"

namespace {

using Core::SmartPointer;
using GUI::NRectangle;
using GUI::TRectangle;
using Math::Vector2D;

const Engine::ApplicationSettings kSettings{800, 600, 60, 0, false, false};

class TestApp : public Engine::RenderingApplication {
 public:
  explicit TestApp(const Engine::ApplicationSettings& s) : Engine::RenderingApplication(s) {}
};

struct Rgb {
  int r, g, b;
};

// A PNG of `w` × `h` from a colour function over (x, y from the top).
void WritePicture(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& rgba) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgba(x, y);
      uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
      p[0] = static_cast<uint8_t>(c >> 24);
      p[1] = static_cast<uint8_t>(c >> 16);
      p[2] = static_cast<uint8_t>(c >> 8);
      p[3] = static_cast<uint8_t>(c);
    }
  ImageFiles::WritePng(path, w, h, px);
}

class GuiGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = new ("GuiGL_test", __LINE__) TestApp(kSettings);
    while (!PAL::PumpMessages()) {
    }
  }
  static void TearDownTestSuite() { app_.Reset(); }

  void SetUp() override {
    queue_.SetRenderer(app_->GetRenderer().Get());
    graphics_ = new GUI::Graphics();
    GUI::Graphics::SetInstance(graphics_);
    manager_ = new ("GuiGL_test", __LINE__) GUI::CursorManager();
    GUI::CursorManager::SetInstance(manager_.Get());
  }
  void TearDown() override {
    manager_.Reset();
    delete graphics_;
  }

  Renderer::IRenderer* Gl() { return app_->GetRenderer().Get(); }

  // Clears to the test's dark blue, draws the queued overlays, reads the
  // window back (bottom row first, RGB).
  std::vector<uint8_t> DrawOverlays() {
    Gl()->Clear(Math::Color(20 / 255.0f, 30 / 255.0f, 60 / 255.0f, 1), 1.0f, 0);
    queue_.RenderOverlayObjects();
    std::vector<uint8_t> shot(800 * 600 * 3);
    Gl()->ReadBackBuffer(shot.data(), shot.size());
    return shot;
  }
  // Window pixel (x, y), y from the bottom as the GUI counts.
  static Rgb At(const std::vector<uint8_t>& shot, int x, int y) {
    const uint8_t* p = &shot[static_cast<size_t>((y * 800 + x) * 3)];
    return Rgb{p[0], p[1], p[2]};
  }
  static bool Near(const Rgb& p, const Rgb& c, int tolerance = 8) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
  }

  static SmartPointer<TestApp> app_;
  Engine::RenderQueue queue_;
  GUI::Graphics* graphics_ = nullptr;
  SmartPointer<GUI::CursorManager> manager_;
  ImageFiles::TempDir dir_{"zv_guigl_"};
};
SmartPointer<TestApp> GuiGLTest::app_;

const Rgb kClear{20, 30, 60};
const Rgb kRed{255, 0, 0};

TEST_F(GuiGLTest, CursorTipSitsAtTheMousePosition) {
  // A 32 × 32 picture, transparent but for a red 4 × 4 tip at its top-left.
  WritePicture(dir_.File("tip.png"), 32, 32, [](int x, int y) { return x < 4 && y < 4 ? 0xFF0000FFu : 0u; });
  SmartPointer<GUI::Cursor> cursor(new ("GuiGL_test", __LINE__) GUI::Cursor(dir_.File("tip.png").c_str()));
  cursor->SetHotSpot(Vector2D(0, 32));
  manager_->SetCursor(cursor.Get());

  app_->GetMouse()->SetPosition(100, 200);
  manager_->Update(0.016f);
  // The quad hangs down from the mouse: (100, 168, 32, 32), on top of all.
  const Engine::TextRenderContext& quad = *cursor->GetQuad();
  EXPECT_EQ(quad.corners[0].x, 100);
  EXPECT_EQ(quad.corners[0].y, 168);
  EXPECT_EQ(quad.corners[2].x, 132);
  EXPECT_EQ(quad.corners[2].y, 200);
  EXPECT_EQ(quad.zOrder, std::numeric_limits<float>::max());
  const std::vector<uint8_t> shot = DrawOverlays();
  // The tip covers pixels 100..103 and rows 196..199 (the top of the quad).
  for (int x : {100, 103})
    for (int y : {196, 199}) EXPECT_TRUE(Near(At(shot, x, y), kRed)) << x << "," << y;
  for (auto [x, y] : {std::pair{99, 198}, {104, 198}, {101, 200}, {101, 195}, {110, 180}})
    EXPECT_TRUE(Near(At(shot, x, y), kClear)) << x << "," << y;

  // No current cursor: nothing queued.
  manager_->SetCursor(nullptr);
  manager_->Update(0.016f);
  EXPECT_TRUE(queue_.GetOverlayObjects().empty());
}

TEST_F(GuiGLTest, LargerPicturesShrinkAndTheEdgeCutsTheCursor) {
  // 64 × 64 in four quadrants: red, green / blue, white (from the top).
  WritePicture(dir_.File("big.png"), 64, 64, [](int x, int y) {
    if (y < 32) return x < 32 ? 0xFF0000FFu : 0x00FF00FFu;
    return x < 32 ? 0x0000FFFFu : 0xFFFFFFFFu;
  });
  SmartPointer<GUI::Cursor> cursor(new ("GuiGL_test", __LINE__) GUI::Cursor(dir_.File("big.png").c_str()));
  cursor->SetHotSpot(Vector2D(0, 32));
  manager_->SetCursor(cursor.Get());
  app_->GetMouse()->SetPosition(300, 300);
  manager_->Update(0.0f);
  std::vector<uint8_t> shot = DrawOverlays();
  // Drawn 32 × 32 from (300, 268): each quadrant is 16 pixels.
  EXPECT_TRUE(Near(At(shot, 308, 292), kRed, 40));
  EXPECT_TRUE(Near(At(shot, 324, 292), Rgb{0, 255, 0}, 40));
  EXPECT_TRUE(Near(At(shot, 308, 276), Rgb{0, 0, 255}, 40));
  EXPECT_TRUE(Near(At(shot, 324, 276), Rgb{255, 255, 255}, 40));
  EXPECT_TRUE(Near(At(shot, 333, 280), kClear));

  // Hanging over the bottom-right corner: the quad is cut to (790, 0, 10, 5)
  // and its texture in proportion.
  app_->GetMouse()->SetPosition(790, 5);
  manager_->Update(0.0f);
  const Engine::TextRenderContext& quad = *cursor->GetQuad();
  EXPECT_EQ(quad.corners[0].x, 790);
  EXPECT_EQ(quad.corners[0].y, 0);
  EXPECT_EQ(quad.corners[2].x, 800);
  EXPECT_EQ(quad.corners[2].y, 5);
  EXPECT_FLOAT_EQ(quad.texCoords[1].u, 10.0f / 32.0f);
  EXPECT_FLOAT_EQ(quad.texCoords[0].v, 27.0f / 32.0f);
  EXPECT_FLOAT_EQ(quad.texCoords[2].v, 1.0f);
  shot = DrawOverlays();
  EXPECT_TRUE(Near(At(shot, 795, 2), kRed, 40));
}

TEST_F(GuiGLTest, TextIsDrawnWithinItsMeasuredBox) {
  SmartPointer<Engine::BitmapFont> font = Engine::GetFont(GUI::GetFontPath("DefaultFont"));
  ASSERT_TRUE(font->HasMetrics());
  const std::string text = "Zorvane GUI";
  float w = 0, h = 0;
  font->MeasureText(text, w, h);
  EXPECT_GT(w, 60);
  EXPECT_GT(h, 8);

  SmartPointer<Engine::StringRenderContext> context(new ("GuiGL_test", __LINE__) Engine::StringRenderContext());
  graphics_->Reset();
  graphics_->SetColor(Math::Color(1, 1, 0, 1));
  graphics_->DrawText(*context, 200, 300, text, font.Get());
  EXPECT_EQ(context->GetIndexCount(), 6 * 10);  // the space adds no quad
  GUI::Graphics::SubmitText(*context);
  const std::vector<uint8_t> shot = DrawOverlays();

  // Yellow ink inside the measured extent (allowing for the glyph cells'
  // offsets), the clear colour everywhere else.
  int inkLeft = 800, inkRight = -1, inkBottom = 600, inkTop = -1, ink = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const Rgb p = At(shot, x, y);
      if (p.r > 120 && p.g > 120 && p.b < 100) {
        ++ink;
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
        inkBottom = std::min(inkBottom, y);
        inkTop = std::max(inkTop, y);
      }
    }
  EXPECT_GT(ink, 150);
  EXPECT_GE(inkLeft, 200 - 4);
  EXPECT_LE(inkRight, 200 + static_cast<int>(w) + 4);
  EXPECT_GE(inkBottom, 300 - 2);
  EXPECT_LE(inkTop, 300 + font->GetCellSize());
  EXPECT_GE(inkRight - inkLeft, static_cast<int>(w) - 6);
}

TEST_F(GuiGLTest, ImageEffectFiltersDropsClearTexelsAndKeepsDepth) {
  // A 2 × 2 checker: black, white / white, black (from the top). Over one
  // copy, a picture whose top-left texel is fully transparent, top-right
  // half-transparent red and bottom row green.
  WritePicture(dir_.File("check.png"), 2, 2, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0x000000FFu; });
  WritePicture(dir_.File("alpha.png"), 2, 2, [](int x, int y) {
    if (y == 0) return x == 0 ? 0xFF000000u : 0xFF000080u;
    return 0x00FF00FFu;
  });
  SmartPointer<Renderer::ITexture> check = Renderer::LoadTexture(dir_.File("check.png"), false);
  SmartPointer<Renderer::ITexture> alpha = Renderer::LoadTexture(dir_.File("alpha.png"), false);
  std::vector<SmartPointer<Engine::TextRenderContext>> quads;
  for (int i = 0; i < 3; ++i) quads.emplace_back(new ("GuiGL_test", __LINE__) Engine::TextRenderContext());
  SmartPointer<GUI::ImageRenderContext> over(new ("GuiGL_test", __LINE__) GUI::ImageRenderContext());

  graphics_->Reset();
  graphics_->DrawImage(*quads[0], TRectangle(0, 0, 64, 64), check.Get());
  graphics_->DrawImage(*quads[1], TRectangle(200, 0, 64, 64), check.Get());
  graphics_->SetLinearFiltering(true);
  graphics_->DrawImage(*quads[2], TRectangle(100, 0, 64, 64), check.Get());
  graphics_->Reset();
  graphics_->SetColor(Math::Color(1, 1, 1, 0));  // the colour's alpha is not drawn
  graphics_->SetDepth(1);
  graphics_->DrawImage(*over, TRectangle(0, 0, 64, 64), alpha.Get());
  for (auto& q : quads) GUI::Graphics::SubmitImage(*q);
  GUI::Graphics::SubmitImage(*over);
  const std::vector<uint8_t> shot = DrawOverlays();

  // Nearest keeps the texels flat; linear filtering ramps between them.
  EXPECT_TRUE(Near(At(shot, 200 + 24, 40), Rgb{0, 0, 0}));
  EXPECT_TRUE(Near(At(shot, 200 + 40, 40), Rgb{255, 255, 255}));
  const Rgb ramp = At(shot, 100 + 24, 40);
  EXPECT_GT(ramp.r, 30);
  EXPECT_LT(ramp.r, 225);
  // Over the first checker: the transparent texel leaves it unchanged, the
  // half-transparent one blends half, the opaque one covers it.
  EXPECT_TRUE(Near(At(shot, 5, 40), Rgb{0, 0, 0}));
  const Rgb half = At(shot, 50, 50);
  EXPECT_NEAR(half.r, 255, 12);
  EXPECT_NEAR(half.g, 128, 12);
  EXPECT_TRUE(Near(At(shot, 5, 5), Rgb{0, 255, 0}));
  // GUI quads never write depth: the depth buffer is still clear.
  float depth = 0;
  glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
}

}  // namespace
