// Every screen of the game as built and started, sprite by sprite: where
// each visible sprite lands in the 800 x 600 window. A sprite is drawn as
// its frame-sized quad through its node's world transform and then the
// projection and view of its pass: the screen pass for HUD objects, the
// level camera for the rest. The corners below go through exactly those
// matrices, so a picture that is too large for the place its level puts it
// shows here as a rectangle that leaves the window.
//
// A short list of sprites leaves the window on purpose: the full-window
// sheets (which overhang it by the fraction of a pixel their depth adds),
// the backdrops of the field (drawn about the field's centre, which the
// camera puts left of the window's), the level-select strip that slides
// its chosen picture under the window's centre, and the sprites that wait
// outside until the game moves them in, each checked to be wholly outside;
// the ability notice is also followed in. The health meter must stand
// inside its frame, and the tutorial's pages, which the side bar covers in
// part, must leave that part empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine_Camera.h"
#include "engine/Engine_Sprite.h"
#include "engine/Internal_RenderQueue.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_ObjectLookup.h"
#include "math/Math_Vector4D.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_Image.h"
#include "tests/GameHarness.h"

namespace {

using GameHarness::Session;

constexpr float kWidth = 800.0f, kHeight = 600.0f;
// Float rounding of the transforms, not a visible pixel.
constexpr float kSlack = 0.25f;

// A drawn rectangle in window pixels, origin bottom-left.
struct Rect {
  float left, bottom, right, top;
  bool Inside() const {
    return left >= -kSlack && bottom >= -kSlack && right <= kWidth + kSlack && top <= kHeight + kSlack;
  }
  bool WhollyOutside() const {
    return right <= kSlack || left >= kWidth - kSlack || top <= kSlack || bottom >= kHeight - kSlack;
  }
  std::string Text() const {
    return "(" + std::to_string(left) + ", " + std::to_string(bottom) + ") to (" + std::to_string(right) + ", " +
           std::to_string(top) + ")";
  }
};

// The window rectangle of a sprite as the render queue draws it.
Rect DrawnRect(Tandrel::Sprite* sprite, Tandrel::Level* level) {
  Engine::Sprite* node = sprite->GetRenderSprite();
  const Math::Matrix4x4 parent =
      node->GetParent() ? node->GetParent()->GetStoredWorldTransform() : Math::Matrix4x4();
  const Math::Matrix4x4 world = node->GetFrameTransform(parent);
  Math::Matrix4x4 projection, view;
  if (node->IsHudObject()) {
    Engine::RenderQueue::GetScreenPassMatrices(int32_t(kWidth), int32_t(kHeight), projection, view);
  } else {
    std::vector<Tandrel::GameObject*> cameras;
    level->GetLayer(2)->GetGameObjectsByName("camera0", cameras);
    auto* camera = cameras.empty() ? nullptr : dynamic_cast<Tandrel::Camera*>(cameras[0]);
    EXPECT_NE(camera, nullptr);
    if (!camera) return Rect{0, 0, 0, 0};
    Engine::Frustum frustum;
    camera->GetEngineCamera()->ComputeFrustum(frustum, int(kWidth), int(kHeight));
    projection = frustum.projection;
    view = Math::InverseMatrix4x4(camera->GetEngineCamera()->GetWorldTransform());
  }
  const Math::Matrix4x4 all = projection * view * world;
  Rect r{1e9f, 1e9f, -1e9f, -1e9f};
  for (float x : {-0.5f, 0.5f}) {
    for (float y : {-0.5f, 0.5f}) {
      const Math::Vector4D clip = all * Math::Vector4D(x, y, 0.0f, 1.0f);
      const float wx = (clip.x / clip.w + 1.0f) * 0.5f * kWidth;
      const float wy = (clip.y / clip.w + 1.0f) * 0.5f * kHeight;
      r.left = std::min(r.left, wx);
      r.right = std::max(r.right, wx);
      r.bottom = std::min(r.bottom, wy);
      r.top = std::max(r.top, wy);
    }
  }
  return r;
}

// The visible sprites of every layer of the current level.
std::vector<Tandrel::Sprite*> VisibleSprites(Tandrel::Level* level) {
  std::vector<Tandrel::Sprite*> sprites;
  for (int32_t m = 0; m < level->GetLayersCount(); ++m) {
    std::vector<Tandrel::GameObject*> objects;
    level->GetLayer(m)->GetGameObjects(objects);
    for (Tandrel::GameObject* object : objects) {
      auto* sprite = dynamic_cast<Tandrel::Sprite*>(object);
      if (sprite && sprite->GetVisible() && sprite->GetRenderSprite()) sprites.push_back(sprite);
    }
  }
  return sprites;
}

enum class Leaves {
  kCoversWindow,  // a sheet over the whole window
  kBackdrop,      // behind the field: covers the window left of the side bar
  kSlides,        // slides across the window's centre
  kWaitsOutside,  // outside until the game moves it in
};

struct Exception {
  const char* sprite;
  Leaves how;
};

struct Screen {
  const char* name;
  uint32_t level;
  int8_t levelNumber;     // the game's level number while entering
  uint8_t platformStyle;  // and its platform style
  std::vector<Exception> exceptions;
};

// Both play screens: the two sheets, the ability notice, the backdrops and
// the pick-up sprite that items copy and fly to the side bar.
const std::vector<Exception> kPlay = {{"Blank", Leaves::kCoversWindow},
                                      {"Pause_Blank", Leaves::kCoversWindow},
                                      {"AbilityNotification", Leaves::kWaitsOutside},
                                      {"Background", Leaves::kBackdrop},
                                      {"DamagedFrame", Leaves::kBackdrop},
                                      {"ItemAnimSprite", Leaves::kWaitsOutside}};
const std::vector<Exception> kVeil = {{"Blank", Leaves::kCoversWindow}};

const std::vector<Screen> kScreens = {
    {"play, rotating", MyGame::kGameLevel, 1, 0, kPlay},
    {"play, sliding", MyGame::kGameLevel, 1, 1, kPlay},
    {"tutorial, first stage", MyGame::kTutorialLevel, 10, 0, kPlay},
    {"tutorial, second stage", MyGame::kTutorialLevel, 11, 0, kPlay},
    {"main menu", 1, 1, 0, kVeil},
    {"level select", 2, 1, 0, {{"Blank", Leaves::kCoversWindow}, {"LevelStrip", Leaves::kSlides}}},
    {"loading", 3, 1, 0, kVeil},
    {"results", 4, 1, 0, kVeil},
    {"options", 6, 1, 0, kVeil},
    {"credits", 7, 1, 0, kVeil},
    {"splash", MyGame::kSplashLevel, 1, 0, kVeil},
    {"stall", MyGame::kStallLevel, 1, 0, {}},
};

// Where the side bar begins, as the HUD draws it.
float SideBarLeft(Tandrel::Level* level) {
  Tandrel::Sprite* bar = FindSprite("Sidebar");
  EXPECT_NE(bar, nullptr);
  return bar ? DrawnRect(bar, level).left : kWidth;
}

// One game for the whole suite: its pictures stay loaded from screen to
// screen, and each test enters the screens it reads afresh.
class ScreenBoundsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new Session();
    session_->Start();
    session_->SetDrawing(false);
    session_->KeepTexturesLoaded();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  // The screen entered: its start and first update have run.
  Tandrel::Level* Enter(uint32_t index, int8_t levelNumber, uint8_t style) {
    for (const Screen& screen : kScreens) {
      if (screen.level == index && screen.levelNumber == levelNumber && screen.platformStyle == style)
        return Enter(screen);
    }
    ADD_FAILURE() << "no such screen";
    return nullptr;
  }
  Tandrel::Level* Enter(const Screen& screen) {
    session_->Game()->levelNumber = screen.levelNumber;
    session_->Game()->platformStyle = screen.platformStyle;
    session_->GoTo(screen.level);
    EXPECT_EQ(session_->LevelIndex(), screen.level) << screen.name;
    return session_->Game()->GetCurrentLevel();
  }

  static Session* session_;
};

Session* ScreenBoundsTest::session_ = nullptr;

TEST_F(ScreenBoundsTest, EverySpriteOfEveryScreenLiesInsideTheWindowButTheListedFew) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    Tandrel::Level* level = Enter(screen);
    ASSERT_NE(level, nullptr);
    const std::vector<Tandrel::Sprite*> sprites = VisibleSprites(level);
    if (screen.level != MyGame::kStallLevel) {
      EXPECT_FALSE(sprites.empty());
    }
    for (Tandrel::Sprite* sprite : sprites) {
      const std::string name = sprite->GetName().c_str();
      const Rect r = DrawnRect(sprite, level);
      auto listed = std::find_if(screen.exceptions.begin(), screen.exceptions.end(),
                                 [&](const Exception& e) { return name == e.sprite; });
      if (listed == screen.exceptions.end()) {
        EXPECT_TRUE(r.Inside()) << name << " is drawn at " << r.Text();
      } else if (listed->how == Leaves::kCoversWindow) {
        EXPECT_TRUE(r.left <= kSlack && r.bottom <= kSlack && r.right >= kWidth - kSlack &&
                    r.top >= kHeight - kSlack && r.left > -2 && r.bottom > -2 && r.right < kWidth + 2 &&
                    r.top < kHeight + 2)
            << name << " is drawn at " << r.Text();
      } else if (listed->how == Leaves::kBackdrop) {
        EXPECT_TRUE(r.left <= kSlack && r.bottom <= kSlack && r.right >= SideBarLeft(level) &&
                    r.top >= kHeight - kSlack)
            << name << " is drawn at " << r.Text();
      } else if (listed->how == Leaves::kSlides) {
        EXPECT_TRUE(r.left <= kWidth / 2 && r.right >= kWidth / 2 && r.bottom >= -kSlack &&
                    r.top <= kHeight + kSlack)
            << name << " is drawn at " << r.Text();
      } else {
        EXPECT_TRUE(r.WhollyOutside()) << name << " is drawn at " << r.Text();
      }
    }
  }
}

// The notice waits wholly above the window and, once the power bar is
// full, slides down into it, wholly.
TEST_F(ScreenBoundsTest, TheAbilityNoticeSlidesFromWhollyOutsideToWhollyInside) {
  Tandrel::Level* level = Enter(MyGame::kGameLevel, 1, 0);
  ASSERT_NE(level, nullptr);
  Tandrel::Sprite* notice = FindSprite("AbilityNotification");
  CPlayer* player = FindPlayer("Player");
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(DrawnRect(notice, level).WhollyOutside()) << DrawnRect(notice, level).Text();
  player->ShowAbilityNotification();
  session_->Frames(1);
  EXPECT_TRUE(DrawnRect(notice, level).WhollyOutside()) << DrawnRect(notice, level).Text();
  // The intro holds the run for 3 s; the notice then takes 0.5 s.
  ASSERT_TRUE(session_->RunUntil([&] { return notice->GetPosition().y <= 260.0f; }, 5 * 60));
  session_->Frames(1);
  EXPECT_TRUE(DrawnRect(notice, level).Inside()) << DrawnRect(notice, level).Text();
}

// The health meter stands inside its frame on both play screens, also
// where a hit shakes it (up to 5 units each way).
TEST_F(ScreenBoundsTest, TheHealthMeterStaysInsideItsFrameWhenShaken) {
  for (uint32_t index : {MyGame::kGameLevel, MyGame::kTutorialLevel}) {
    Tandrel::Level* level = Enter(index, index == MyGame::kGameLevel ? 1 : 10, 0);
    ASSERT_NE(level, nullptr);
    Tandrel::Sprite* meter = FindSprite("HealthMeter");
    Tandrel::Sprite* frame = FindSprite("HealthFrame");
    ASSERT_TRUE(meter && frame);
    const Rect outer = DrawnRect(frame, level);
    const Math::Point2D place = meter->GetPosition();
    for (float dx : {-5.0f, 0.0f, 5.0f}) {
      for (float dy : {-5.0f, 0.0f, 5.0f}) {
        meter->SetPosition(Math::Point2D(place.x + dx, place.y + dy));
        session_->Frames(1);
        const Rect inner = DrawnRect(meter, level);
        EXPECT_TRUE(inner.left >= outer.left && inner.right <= outer.right && inner.bottom >= outer.bottom &&
                    inner.top <= outer.top)
            << "meter " << inner.Text() << " in frame " << outer.Text();
      }
    }
  }
}

// What a page says stays left of the side bar: every pixel of every page
// that lands under the bar is empty.
TEST_F(ScreenBoundsTest, TutorialPagesLeaveThePartUnderTheSideBarEmpty) {
  Tandrel::Level* level = Enter(MyGame::kTutorialLevel, 10, 0);
  ASSERT_NE(level, nullptr);
  Tandrel::Sprite* pages = FindSprite("TutorialImg");
  ASSERT_NE(pages, nullptr);
  const Rect page = DrawnRect(pages, level);
  const float bar = SideBarLeft(level);
  ASSERT_LT(bar, page.right) << "the pages no longer reach under the side bar";
  Engine::Sprite* node = pages->GetRenderSprite();
  ASSERT_EQ(node->GetAnimationsCount(), 2);
  for (int32_t a = 0; a < node->GetAnimationsCount(); ++a) {
    const Core::SmartPointer<Engine::SpriteAnimation> animation = node->GetAnimation(a);
    const std::string file = PAL::ResourcePath("Animations", animation->GetName() + ".png");
    PAL::DecodedImage picture;
    ASSERT_TRUE(PAL::DecodeImage(file.c_str(), picture)) << file;
    const int32_t w = animation->GetFrameWidth(), h = animation->GetFrameHeight();
    // The first picture column drawn under the bar (rounded towards it).
    const int32_t from = int32_t(std::floor((bar - page.left) / (page.right - page.left) * float(w)));
    ASSERT_GT(from, 0);
    for (int32_t f = 0; f < animation->GetFramesCount(); ++f) {
      const Engine::SpriteFrame cell = animation->GetFrame(f);
      int inked = 0;
      for (int32_t y = 0; y < h; ++y) {
        // Cell rows count from the bottom of the picture.
        const int32_t py = picture.height - (cell.row + 1) * h + y;
        for (int32_t x = from; x < w; ++x) {
          const int32_t px = cell.column * w + x;
          inked += picture.pixels[(size_t(py) * picture.width + px) * 4 + 3] != 0;
        }
      }
      EXPECT_EQ(inked, 0) << animation->GetName() << " page " << f << " draws under the side bar";
    }
  }
}

}  // namespace
