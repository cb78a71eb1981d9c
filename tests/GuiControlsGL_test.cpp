// GUI controls drawn through the real OpenGL pipeline (Mesa, SDL's
// offscreen driver) and compared with golden pictures: the default form,
// a button in each of its five states, and a radio group.
//
// The reference pictures are tests/golden/GuiControlsGL_*.png. To make them
// again after a deliberate change, run this test with ZV_UPDATE_GOLDEN=1,
// look at the pictures, and keep them only if they are right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Engine_RenderingApplication.h"
#include "engine/Internal_RenderQueue.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_RadioButton.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_MessagePump.h"
#include "tests/ImageFiles.h"

namespace {

using Core::SmartPointer;
using GUI::Form;
using GUI::Size;
using Math::Point2D;

const Engine::ApplicationSettings kSettings{800, 600, 60, 0, false, false};

class TestApp : public Engine::RenderingApplication {
 public:
  explicit TestApp(const Engine::ApplicationSettings& s) : Engine::RenderingApplication(s) {}
};

struct Rgb {
  int r, g, b;
};

class GuiControlsGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = new ("GuiControlsGL_test", __LINE__) TestApp(kSettings);
    while (!PAL::PumpMessages()) {
    }
  }
  static void TearDownTestSuite() { app_.Reset(); }

  void SetUp() override {
    queue_.SetRenderer(app_->GetRenderer().Get());
    hud_ = new GUI::HUD();
    // The goldens show the controls alone: the mouse rests in the window's
    // corner, no cursor is drawn.
    hud_->SetCursorVisible(false);
    app_->GetMouse()->SetPosition(799, 0);
    app_->GetMouse()->Update();
  }
  void TearDown() override { delete hud_; }

  // One GUI frame drawn over the clear colour; the window read back (RGB,
  // top row first).
  std::vector<uint8_t> Draw() {
    hud_->Update(0.016f);
    app_->GetRenderer()->Clear(Math::Color(20 / 255.0f, 30 / 255.0f, 60 / 255.0f, 1), 1.0f, 0);
    hud_->Render();
    std::vector<uint8_t> bottomUp(800 * 600 * 3), topDown(800 * 600 * 3);
    app_->GetRenderer()->ReadBackBuffer(bottomUp.data(), bottomUp.size());
    for (int y = 0; y < 600; ++y)
      std::copy_n(&bottomUp[static_cast<size_t>((599 - y) * 800 * 3)], 800 * 3, &topDown[static_cast<size_t>(y * 800 * 3)]);
    return topDown;
  }
  // Pixel (x, y) with y from the bottom, as the GUI counts.
  static Rgb At(const std::vector<uint8_t>& shot, int x, int y) {
    const uint8_t* p = &shot[static_cast<size_t>(((599 - y) * 800 + x) * 3)];
    return Rgb{p[0], p[1], p[2]};
  }

  // Compares with the golden picture, allowing a rasteriser's last-bit
  // differences.
  static void ExpectGolden(const std::vector<uint8_t>& shot, const std::string& name) {
    const std::string golden = ImageFiles::GoldenPath(name);
    if (std::getenv("ZV_UPDATE_GOLDEN")) {
      ImageFiles::WriteGolden(golden, 800, 600, shot);
      GTEST_SKIP() << "wrote " << golden;
    }
    PAL::DecodedImage reference;
    ASSERT_TRUE(PAL::DecodeImage(golden.c_str(), reference)) << golden;
    ASSERT_EQ(reference.width, 800);
    ASSERT_EQ(reference.height, 600);
    int64_t total = 0;
    int outliers = 0;
    for (int i = 0; i < 800 * 600; ++i) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(shot[static_cast<size_t>(i * 3 + c)]) - int(reference.pixels[static_cast<size_t>(i * 4 + c)]));
        total += d;
        worst = std::max(worst, d);
      }
      if (worst > 24) ++outliers;
    }
    EXPECT_LT(outliers, 800 * 600 / 400) << name << ": pixels differing by more than 24 in a channel";
    EXPECT_LT(static_cast<double>(total) / (800.0 * 600.0 * 3.0), 1.0) << name << ": mean difference per channel";
  }

  static SmartPointer<TestApp> app_;
  Engine::RenderQueue queue_;
  GUI::HUD* hud_ = nullptr;
};
SmartPointer<TestApp> GuiControlsGLTest::app_;

TEST_F(GuiControlsGLTest, DefaultForm) {
  SmartPointer<Form> form(new ("GuiControlsGL_test", __LINE__) Form());
  form->SetText("Zorvane");
  ASSERT_TRUE(hud_->AddForm(form.Get()));
  const std::vector<uint8_t> shot = Draw();

  // The layout: the caption's top 32 rows, the borders 8 wide, the grey
  // picture over the client area (8, 8) to (248, 224), the close button's
  // 20 × 20 square from (234, 234).
  const Rgb client = At(shot, 128, 116);
  EXPECT_NEAR(client.r, 128, 8);
  EXPECT_NEAR(client.g, 128, 8);
  EXPECT_NEAR(client.b, 128, 8);
  const Rgb caption = At(shot, 128, 230);
  EXPECT_GT(caption.b, caption.r + 40) << "the frame is tinted with the form's blue";
  const Rgb outside = At(shot, 300, 100);
  EXPECT_EQ(outside.r, 20);
  EXPECT_EQ(outside.b, 60);
  const Rgb close = At(shot, 237, 244);
  EXPECT_GT(close.r + close.g + close.b, 3 * 60) << "the close button";
  ExpectGolden(shot, "GuiControlsGL_form.png");
}

TEST_F(GuiControlsGLTest, ButtonInItsFiveStates) {
  SmartPointer<Form> form(new ("GuiControlsGL_test", __LINE__) Form());
  form->SetControlSize(Size(560, 120));
  form->SetPosition(100, 200);
  form->SetText("Buttons");
  ASSERT_TRUE(hud_->AddForm(form.Get()));
  const char* names[5] = {"Normal", "Pressed", "Hover", "Disabled", "Focused"};
  std::vector<SmartPointer<GUI::Button>> buttons;
  for (int i = 0; i < 5; ++i) {
    SmartPointer<GUI::Button> b(new ("GuiControlsGL_test", __LINE__) GUI::Button());
    b->SetControlSize(Size(100, 32));
    b->SetPosition(8 + 108.0f * static_cast<float>(i), 30);
    b->SetText(names[i]);
    b->SetTabIndex(i == 4 ? -1 : i);
    // Pressed without moving the focus (which would show Focused): out of
    // the tab order, with an index that selects no entry.
    if (i == 1) b->SetTabStop(false);
    form->AddControl(b.Get());
    if (i == 1) b->SetTabIndex(99);
    buttons.push_back(b);
  }
  hud_->Update(0.016f);  // the first step focuses the first tab entry
  GUI::MouseEvent down;
  down.button = 0;
  buttons[1]->OnMouseDown(&down);
  buttons[2]->OnMouseEnter();
  buttons[3]->SetEnabled(false);
  buttons[4]->SetFocus();
  buttons[4]->OnMouseLeave();
  const GUI::ButtonState expected[5] = {GUI::kButtonNormal, GUI::kButtonPressed, GUI::kButtonHover,
                                        GUI::kButtonDisabled, GUI::kButtonFocused};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buttons[static_cast<size_t>(i)]->GetState(), expected[i]) << names[i];
  const std::vector<uint8_t> shot = Draw();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(buttons[static_cast<size_t>(i)]->GetSkinImage()->GetRegionIndex(),
              buttons[static_cast<size_t>(i)]->GetRegion(expected[i]))
        << names[i];
  ExpectGolden(shot, "GuiControlsGL_buttons.png");
}

TEST_F(GuiControlsGLTest, RadioGroup) {
  SmartPointer<Form> form(new ("GuiControlsGL_test", __LINE__) Form());
  form->SetControlSize(Size(200, 150));
  form->SetPosition(300, 200);
  form->SetText("Radio");
  ASSERT_TRUE(hud_->AddForm(form.Get()));
  std::vector<SmartPointer<GUI::RadioButton>> radios;
  for (int i = 0; i < 4; ++i) {
    SmartPointer<GUI::RadioButton> r(new ("GuiControlsGL_test", __LINE__) GUI::RadioButton());
    r->SetControlSize(Size(26, 26));  // drawn at twice the skin's size
    r->SetPosition(20 + 40.0f * static_cast<float>(i), 40);
    form->AddControl(r.Get());
    radios.push_back(r);
  }
  radios[3]->SetEnabled(false);
  hud_->Update(0.016f);  // the group checks its first enabled button
  radios[2]->OnMouseEnter();
  EXPECT_TRUE(radios[0]->GetChecked());
  EXPECT_EQ(radios[0]->GetSkinImage()->GetRegionIndex(), 5);  // focused, checked
  EXPECT_EQ(radios[1]->GetSkinImage()->GetRegionIndex(), 1);
  EXPECT_EQ(radios[2]->GetSkinImage()->GetRegionIndex(), 3);
  EXPECT_EQ(radios[3]->GetSkinImage()->GetRegionIndex(), 2);
  ExpectGolden(Draw(), "GuiControlsGL_radios.png");
}

}  // namespace
