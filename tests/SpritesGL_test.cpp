// Sprites, text and the drawn level over a real OpenGL context with the
// real engines: a framework level drawn through its viewport and camera
// (an animated sprite from a generated strip at two frames, a flipped
// sprite, a HUD sprite, a line of text in the default font, a circle and a
// line) compared with golden pictures; the collision frame a sprite hands
// its collision object; the collision display objects; the collision
// queries; the framework viewport and camera.
//
// The reference pictures are tests/golden/SpritesGL_frame0.png and
// SpritesGL_frame1.png. To make them again after a deliberate change, run
// this test with ZV_UPDATE_GOLDEN=1, look at the pictures, and keep them
// only if they are right.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio/Sound_Engine.h"
#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "engine/Engine_BitmapFont.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Internal_RenderQueue.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Circle.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_LevelFactory.h"
#include "framework/Tandrel_Line.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_SpriteAnimation.h"
#include "framework/Tandrel_Viewport.h"
#include "gui/Gui_HUD.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_MessagePump.h"
#include "tests/ImageFiles.h"
#include "renderer/Renderer_Effect.h"
#include "tests/CollisionScenes.h"

namespace {

using Core::SmartPointer;
using Math::Point2D;
using Tandrel::Game;

const Engine::ApplicationSettings kSettings{800, 600, 60, 0, false, false};
// Where one unit at z = 0 is one pixel for a 45-degree camera.
const float kEyeDistance = 600.0f / (2.0f * std::tan(22.5f * 0.017453292f));
// The camera's place in the layer: world (kCamera + (x, y)) shows at
// window pixel (400 + x, 300 - y) from the top.
const Point2D kCamera(200.0f, 100.0f);

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("zv_spritesgl_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct Rgb {
  uint8_t r, g, b;
};

// A picture painted by `paint` (x, y from the top-left) into a PNG file.
template <class Paint>
void WritePng(const std::string& path, int w, int h, Paint paint) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = paint(x, y);
      uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
  SDL_FreeSurface(s);
}

const Rgb kFrameColours[4] = {{230, 40, 40}, {40, 200, 60}, {50, 80, 230}, {240, 220, 40}};
const Rgb kOrange{250, 140, 20};
const Rgb kWhite{255, 255, 255};
const Rgb kMagenta{200, 40, 200};

// Draws one line of text with the default font as the GUI does: one
// overlay quad per glyph cell, in window pixels from the bottom-left.
class TextHUD : public GUI::HUD {
 public:
  void Render() override {
    Engine::RenderQueue* queue = Engine::RenderQueue::Instance();
    if (!queue || text.empty()) return;
    SmartPointer<Engine::BitmapFont> font = Engine::GetFont(Core::String());
    const float cell = static_cast<float>(font->GetCellSize());
    float pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
      const int32_t c = static_cast<unsigned char>(text[i]);
      const Engine::Glyph g = font->GetGlyph(c);
      if (i > 0) pen += static_cast<float>(g.spacing);
      SmartPointer<Engine::TextRenderContext> quad(new ("SpritesGL_test", __LINE__) Engine::TextRenderContext());
      quad->effect = effect_;
      quad->texture = font->GetTexture();
      quad->color = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
      const float left = pen - g.leftOffset;
      quad->corners[0] = Math::Vector3D(left, y, 0.0f);
      quad->corners[1] = Math::Vector3D(left + cell, y, 0.0f);
      quad->corners[2] = Math::Vector3D(left + cell, y + cell, 0.0f);
      quad->corners[3] = Math::Vector3D(left, y + cell, 0.0f);
      const Engine::GlyphTexCoords t = font->GetGlyphTexCoords(c);
      for (int k = 0; k < 4; ++k) quad->texCoords[k] = t.corners[k];
      quad->zOrder = static_cast<float>(i);
      queue->AddOverlayObject(quad.Get());
      pen += static_cast<float>(g.advance - g.spacing);
    }
    queue->RenderOverlayObjects();
  }
  std::string text;
  float x = 40.0f;
  float y = 30.0f;

 private:
  SmartPointer<Renderer::Effect> effect_ = Renderer::CreateGuiEffect();
};

// One level of one layer: the camera and its viewport, then whatever the
// test adds.
class SpritesFactory : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 1; }
  Tandrel::Level* CreateLevel(uint32_t) override {
    auto* level = new ("SpritesGL_test", __LINE__) Tandrel::Level();
    level->SetName("MainMenu");
    layer = new ("SpritesGL_test", __LINE__) Tandrel::Layer(0.0f);
    level->AddLayer(layer);
    camera = new ("SpritesGL_test", __LINE__) Tandrel::Camera(45.0f);
    camera->SetPosition(kCamera);
    camera->SetZOrder(kEyeDistance);
    layer->AddGameObject(camera);
    viewport = new ("SpritesGL_test", __LINE__) Tandrel::Viewport(0, 0, 800, 600);
    viewport->SetCamera(camera);
    viewport->SetClearColor(Math::Color(0.08f, 0.08f, 0.15f, 1.0f));
    level->AddViewport(viewport);
    return level;
  }
  void ResetLevelData() override {}
  bool GetLevelIndex(const Core::String&, uint32_t& index) override {
    index = 0;
    return true;
  }
  Tandrel::Layer* layer = nullptr;
  Tandrel::Camera* camera = nullptr;
  Tandrel::Viewport* viewport = nullptr;
};

class SpritesGame : public Game {
 public:
  explicit SpritesGame(Tandrel::LevelFactory* factory) : Game(factory, kSettings, 0) {}
  // One frame of the given length, as the frame loop runs it.
  void Step(float dt) { UpdateFrame(dt); }
};

class SpritesGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = new ("SpritesGL_test", __LINE__) SpritesFactory();
    game_ = new ("SpritesGL_test", __LINE__) SpritesGame(factory_.Get());
    hud_ = new ("SpritesGL_test", __LINE__) TextHUD();
    while (!PAL::PumpMessages()) {
    }
    game_->Update();  // builds and starts the level
    ASSERT_TRUE(game_->GetCurrentLevel());
  }
  void TearDown() override {
    game_.Reset();
    delete hud_;
  }
  Tandrel::Layer* Layer() const { return factory_->layer; }
  // A strip of `frames` cells of 64 × 64 in the frame colours.
  SmartPointer<Tandrel::SpriteAnimation> Strip(const std::string& file, int frames, float delay) {
    WritePng(dir_.File(file), 64 * frames, 64, [](int x, int y) {
      // A dark cross marks the cell's centre.
      if (std::abs(x % 64 - 32) < 3 || std::abs(y - 32) < 3) return Rgb{20, 20, 20};
      return kFrameColours[(x / 64) % 4];
    });
    return SmartPointer<Tandrel::SpriteAnimation>(new ("SpritesGL_test", __LINE__) Tandrel::SpriteAnimation(
        dir_.File(file).c_str(), frames, 1, std::vector<float>(static_cast<size_t>(frames), delay)));
  }
  SmartPointer<Tandrel::Sprite> MakeSprite(const std::vector<Tandrel::SpriteAnimation*>& animations,
                                           const Point2D& offset) {
    SmartPointer<Tandrel::Sprite> s(new ("SpritesGL_test", __LINE__) Tandrel::Sprite(animations));
    s->SetPosition(kCamera + offset);
    return s;
  }
  // RGB of the window, top row first.
  std::vector<uint8_t> ReadWindow() {
    std::vector<uint8_t> bottomUp(800 * 600 * 3);
    game_->GetRenderer()->ReadBackBuffer(bottomUp.data(), bottomUp.size());
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < 600; ++y)
      std::copy_n(&bottomUp[static_cast<size_t>((599 - y) * 800 * 3)], 800 * 3,
                  &topDown[static_cast<size_t>(y * 800 * 3)]);
    return topDown;
  }

  TempDir dir_;
  SmartPointer<SpritesFactory> factory_;
  SmartPointer<SpritesGame> game_;
  TextHUD* hud_ = nullptr;
};

const uint8_t* PixelAt(const std::vector<uint8_t>& rgb, int x, int yFromTop) {
  return &rgb[static_cast<size_t>((yFromTop * 800 + x) * 3)];
}

bool Near(const uint8_t* p, const Rgb& c, int tolerance = 24) {
  return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

// Whether some pixel within `radius` of (x, y) passes `test`. Thin lines
// are blended at their edges, so their pixels are tested for the hue, not
// the exact colour.
template <class Test>
bool Around(const std::vector<uint8_t>& shot, int x, int y, int radius, Test test) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (test(PixelAt(shot, x + dx, y + dy))) return true;
  return false;
}
bool Cyan(const uint8_t* p) { return p[1] > 90 && p[2] > 110 && p[0] < p[1] / 2 + 20; }
bool Yellow(const uint8_t* p) { return p[0] > 100 && p[1] > 90 && p[2] < p[1] / 2 + 10; }

void CompareWithGolden(const std::vector<uint8_t>& shot, const std::string& name) {
  const std::string golden = ImageFiles::GoldenPath(name);
  if (std::getenv("ZV_UPDATE_GOLDEN")) {
    std::vector<uint8_t> rgba(800 * 600 * 4);
    for (size_t i = 0, j = 0; i < shot.size(); i += 3, j += 4) {
      rgba[j] = shot[i], rgba[j + 1] = shot[i + 1], rgba[j + 2] = shot[i + 2], rgba[j + 3] = 255;
    }
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), 800, 600, 32, 800 * 4, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(IMG_SavePNG(s, golden.c_str()), 0);
    SDL_FreeSurface(s);
    std::fprintf(stderr, "wrote %s\n", golden.c_str());
    return;
  }
  PAL::DecodedImage reference;
  ASSERT_TRUE(PAL::DecodeImage(golden.c_str(), reference)) << golden;
  ASSERT_EQ(reference.width, 800);
  ASSERT_EQ(reference.height, 600);
  // Rasterisers differ in the last bit of a blend or an edge pixel: allow
  // a small difference per channel, and a few pixels beyond it.
  int64_t total = 0;
  int outliers = 0;
  for (int i = 0; i < 800 * 600; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const size_t at = static_cast<size_t>(i);
      const int d = std::abs(int(shot[at * 3 + c]) - int(reference.pixels[at * 4 + c]));
      total += d;
      worst = std::max(worst, d);
    }
    if (worst > 24) ++outliers;
  }
  EXPECT_LT(outliers, 800 * 600 / 200) << name << ": pixels differing by more than 24 in a channel";
  EXPECT_LT(static_cast<double>(total) / (800.0 * 600.0 * 3.0), 1.5) << name << ": mean difference per channel";
}

// ---- The drawn level ----

TEST_F(SpritesGLTest, GoldenLevelWithSpritesTextCircleAndLine) {
  SmartPointer<Tandrel::SpriteAnimation> strip = Strip("strip.png", 4, 0.1f);
  WritePng(dir_.File("arrow.png"), 64, 64, [](int x, int) { return x < 32 ? kOrange : kWhite; });
  SmartPointer<Tandrel::SpriteAnimation> arrow(
      new ("SpritesGL_test", __LINE__) Tandrel::SpriteAnimation(dir_.File("arrow.png").c_str(), 1, 1, {1.0f}));
  WritePng(dir_.File("badge.png"), 96, 48, [](int x, int y) {
    return (x < 4 || x >= 92 || y < 4 || y >= 44) ? kWhite : kMagenta;
  });
  SmartPointer<Tandrel::SpriteAnimation> badge(
      new ("SpritesGL_test", __LINE__) Tandrel::SpriteAnimation(dir_.File("badge.png").c_str(), 1, 1, {1.0f}));

  SmartPointer<Tandrel::Sprite> animated = MakeSprite({strip.Get()}, Point2D(-250, 150));
  animated->Play();
  SmartPointer<Tandrel::Sprite> plain = MakeSprite({arrow.Get()}, Point2D(50, 150));
  SmartPointer<Tandrel::Sprite> flipped = MakeSprite({arrow.Get()}, Point2D(-100, 150));
  flipped->SetFlipHorizontal(true);
  // A HUD sprite sits at screen coordinates (centre origin, y up), not
  // moved by the camera.
  SmartPointer<Tandrel::Sprite> hud(new ("SpritesGL_test", __LINE__) Tandrel::Sprite({badge.Get()}));
  hud->SetHUDObject(true);
  hud->SetPosition(Point2D(300, -230));
  SmartPointer<Tandrel::Circle> circle(new ("SpritesGL_test", __LINE__) Tandrel::Circle(80.0f));
  circle->SetPosition(kCamera + Point2D(200, 50));
  circle->SetModulationColor(Math::Color(0.3f, 0.9f, 1.0f, 1.0f));
  SmartPointer<Tandrel::Line> line(new ("SpritesGL_test", __LINE__)
                                       Tandrel::Line(Point2D(-350, -120), Point2D(350, -60)));
  line->SetPosition(kCamera);
  line->SetModulationColor(Math::Color(1.0f, 0.9f, 0.2f, 1.0f));
  for (Tandrel::GameObject* o : std::initializer_list<Tandrel::GameObject*>{
           animated.Get(), plain.Get(), flipped.Get(), hud.Get(), circle.Get(), line.Get()}) {
    ASSERT_TRUE(Layer()->AddGameObject(o));
  }
  hud_->text = "Zorvane: sprites & text 0123";

  // Frame 0 of the strip: 0.05 s into a 0.1 s frame.
  game_->Step(0.05f);
  const std::vector<uint8_t> first = ReadWindow();
  EXPECT_EQ(animated->GetCurrentFrameIndex(), 0);
  // Then past the delay: frame 1.
  game_->Step(0.06f);
  const std::vector<uint8_t> second = ReadWindow();
  EXPECT_EQ(animated->GetCurrentFrameIndex(), 1);

  // Window pixels: world offset (x, y) from the camera at (400 + x, 300 - y).
  EXPECT_TRUE(Near(PixelAt(first, 150 - 16, 150 - 16), kFrameColours[0])) << "frame 0";
  EXPECT_TRUE(Near(PixelAt(second, 150 - 16, 150 - 16), kFrameColours[1])) << "frame 1";
  EXPECT_TRUE(Near(PixelAt(second, 450 - 16, 150), kOrange)) << "unflipped: orange on the left";
  EXPECT_TRUE(Near(PixelAt(second, 450 + 16, 150), kWhite));
  EXPECT_TRUE(Near(PixelAt(second, 300 - 16, 150), kWhite)) << "flipped: white on the left";
  EXPECT_TRUE(Near(PixelAt(second, 300 + 16, 150), kOrange));
  EXPECT_TRUE(Near(PixelAt(second, 700, 530), kMagenta)) << "the HUD sprite at its screen place";
  EXPECT_TRUE(Around(second, 600 + 80, 250, 2, Cyan)) << "the circle's rightmost point";
  EXPECT_TRUE(Around(second, 400, 300 + 90, 2, Yellow)) << "the line's middle";
  // The text: white pixels on the baseline band of the first glyphs.
  int lit = 0;
  for (int y = 600 - 30 - 24; y < 600 - 30; ++y)
    for (int x = 40; x < 240; ++x) lit += Near(PixelAt(second, x, y), kWhite, 40) ? 1 : 0;
  EXPECT_GT(lit, 200) << "text drawn";

  CompareWithGolden(first, "SpritesGL_frame0.png");
  CompareWithGolden(second, "SpritesGL_frame1.png");
}

TEST_F(SpritesGLTest, TheActiveCameraMovesTheSoundListener) {
  game_->Step(0.01f);
  const Math::Vector3D& listener = game_->GetSoundEngine()->GetListenerPosition();
  EXPECT_EQ(listener.x, kCamera.x);
  EXPECT_EQ(listener.y, kCamera.y);
  factory_->camera->SetPosition(Point2D(-7.0f, 3.0f));
  game_->Step(0.01f);
  EXPECT_EQ(game_->GetSoundEngine()->GetListenerPosition().x, -7.0f);
  EXPECT_EQ(game_->GetSoundEngine()->GetListenerPosition().y, 3.0f);
}

// ---- Collision frames and displays ----

class SpriteCollisionTest : public SpritesGLTest {
 protected:
  // A sprite of two animations of three frames with a collision object
  // bound to `actor` (which the game must hold), in the layer.
  SmartPointer<Tandrel::Sprite> CollidingSprite(Collision2D::CollisionActor* actor, const Point2D& offset,
                                                uint8_t collisionType = 0) {
    if (!walk_) walk_ = Strip("walk.png", 3, 0.1f);
    if (!jump_) jump_ = Strip("jump.png", 3, 0.1f);
    SmartPointer<Tandrel::Sprite> s = MakeSprite({walk_.Get(), jump_.Get()}, offset);
    // Tested every frame, moving or not.
    s->AddCollision(CollisionScenes::MakeObject(actor, collisionType, true), Layer()->GetCollisionId());
    EXPECT_TRUE(Layer()->AddGameObject(s.Get()));
    return s;
  }
  SmartPointer<Tandrel::SpriteAnimation> walk_, jump_;
};

TEST_F(SpriteCollisionTest, TheSpriteHandsItsFrameAndFlipsToItsCollisionObject) {
  // Asymmetric, so that each flip picks a rectangle of its own.
  Collision2D::CollisionActor* actor = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(10, -5, 20, -30), 2, 3);
  game_->AddCollisionActor(actor);
  SmartPointer<Tandrel::Sprite> s = CollidingSprite(actor, Point2D(0, 0));
  game_->Step(0.01f);
  Collision2D::DynamicObject* d = s->GetDynamicObject();
  ASSERT_TRUE(d);

  struct Case {
    int32_t animation, frame;
    bool horizontal, vertical;
    float left, right, top, bottom;  // the frame rectangle of that variant
  };
  const Case cases[] = {{0, 0, false, false, -5, 20, 10, -30},
                        {1, 2, false, false, -5, 20, 10, -30},
                        {1, 1, true, false, -20, 5, 10, -30},
                        {0, 2, false, true, -5, 20, 30, -10},
                        {1, 0, true, true, -20, 5, 30, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.animation) + "/" + std::to_string(c.frame));
    s->SetCurrentAnimationIndex(c.animation);
    s->SetCurrentFrameIndex(c.frame);
    s->SetFlipHorizontal(c.horizontal);
    s->SetFlipVertical(c.vertical);
    // The layer's step runs the sprite's FrameUpdate; the collision update
    // later in the frame poses the frame shown.
    game_->Step(0.01f);
    EXPECT_EQ(d->animationIndex, c.animation);
    EXPECT_EQ(d->frameIndex, c.frame);
    EXPECT_EQ(d->horizontalMirror, c.horizontal ? 1 : 0);
    EXPECT_EQ(d->verticalMirror, c.vertical ? 1 : 0);
    EXPECT_EQ(d->GetCurrentFrame(), actor->GetFrame(c.animation, c.frame));
    const Collision2D::KelRect& r = d->GetFrameRectangle();
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.bottom, c.bottom);
  }
}

TEST_F(SpriteCollisionTest, CollisionShapesAndTheRectangleAreShownWithLayerObjects) {
  Collision2D::CollisionActor* actor = CollisionScenes::MakeShapeActor(
      Collision2D::KelRect(10, -10, 10, -10), {{{-10, 0}, {10, 0}, 1}, {{0, -10}, {0, 10}, 2}}, {{{0, 0}, 5.0f, 3}});
  game_->AddCollisionActor(actor);
  SmartPointer<Tandrel::Sprite> s = CollidingSprite(actor, Point2D(0, 0), 1);
  s->SetVisibleCollisionData(true);
  s->SetVisibleBoundingRectangle(true);
  s->SetCollisionDataColor(Math::Color(1, 0, 0, 1));
  game_->Step(0.01f);
  EXPECT_TRUE(s->GetSegmentDisplays().empty()) << "index -1: no collision frame is shown";

  s->SetCollisionActorIndex(0);
  game_->Step(0.01f);
  game_->Step(0.01f);
  ASSERT_EQ(s->GetSegmentDisplays().size(), 2u);
  ASSERT_EQ(s->GetCircleDisplays().size(), 1u);
  EXPECT_EQ(s->GetSegmentDisplaysInUse(), 2);
  Collision2D::DynamicObject* d = s->GetDynamicObject();
  EXPECT_EQ(s->GetSegmentDisplays()[0]->GetStartPoint(), d->GetCurrentLineSegments()[0].A);
  EXPECT_EQ(s->GetSegmentDisplays()[1]->GetEndPoint(), d->GetCurrentLineSegments()[1].B);
  EXPECT_EQ(s->GetCircleDisplays()[0]->GetRadius(), 5.0f);
  EXPECT_EQ(s->GetCircleDisplays()[0]->GetPosition(), d->GetCurrentCircles()[0].centre);
  EXPECT_EQ(s->GetSegmentDisplays()[0]->GetModulationColor(), Math::Color(1, 0, 0, 1));
  EXPECT_NEAR(s->GetSegmentDisplays()[0]->GetZOrder(), s->GetZOrder() + 0.1f, 1e-6f);
  EXPECT_EQ(s->GetSegmentDisplays()[0]->GetLayer(), Layer());
  // Sprite, camera, 2 segments, 1 circle, 4 rectangle sides.
  EXPECT_EQ(Layer()->GetGameObjectsCount(), 9);

  // Off: the displays go at the next layer pass; on again makes new ones.
  Tandrel::Line* old = s->GetSegmentDisplays()[0].Get();
  SmartPointer<Tandrel::Line> keep(old);
  s->SetVisibleCollisionData(false);
  s->SetVisibleBoundingRectangle(false);
  EXPECT_TRUE(s->GetSegmentDisplays().empty());
  EXPECT_TRUE(old->IsDestroyRequested());
  game_->Step(0.01f);
  EXPECT_EQ(Layer()->GetGameObjectsCount(), 2);
  s->SetVisibleCollisionData(true);
  game_->Step(0.01f);
  ASSERT_EQ(s->GetSegmentDisplays().size(), 2u);
  EXPECT_NE(s->GetSegmentDisplays()[0].Get(), old);
}

TEST_F(SpriteCollisionTest, ASavedActorIndexBindsOnlyAnActorOfTheGamesList) {
  Collision2D::CollisionActor* actor = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(10, -10, 10, -10));
  game_->AddCollisionActor(actor);
  // Animations from the generated content, which a loaded sprite finds.
  SmartPointer<Tandrel::SpriteAnimation> digits(new ("SpritesGL_test", __LINE__) Tandrel::SpriteAnimation(
      (Game::GetDirectory() + "/Resources/Animations/Blue_Digits.png").c_str(), 10, 1, {0.1f, 0.1f}));
  for (int32_t index : {0, -1, 1, 1 << 30}) {
    SCOPED_TRACE(index);
    SmartPointer<Tandrel::Sprite> s = MakeSprite({digits.Get()}, Point2D(0, 0));
    // A collision object bound to no actor yet.
    s->AddCollision(new ("SpritesGL_test", __LINE__) Collision2D::DynamicObject(), Layer()->GetCollisionId());
    s->SetCollisionActorIndex(index);
    s->SetCurrentFrameIndex(1);
    Core::MemoryFile out;
    out.WriteObject(s.Get());
    Core::MemoryFile in(out.GetData(), out.GetSize());
    SmartPointer<Tandrel::Sprite> loaded(in.ReadObjectAs<Tandrel::Sprite>());
    ASSERT_FALSE(in.IsFailed());
    ASSERT_TRUE(loaded);
    Collision2D::DynamicObject* d = loaded->GetDynamicObject();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetUserData(), loaded.Get()) << "the loaded sprite owns the collision object again";
    EXPECT_EQ(d->GetCollisionActor(), index == 0 ? actor : nullptr);
    EXPECT_EQ(loaded->GetCollisionActorIndex(), index);
    EXPECT_EQ(loaded->GetCurrentFrameIndex(), 1);
    ASSERT_EQ(loaded->GetAnimationsCount(), 1);
    const auto texture = loaded->GetRenderSprite()->GetAnimation(0)->GetTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetFileName(), (Game::GetDirectory() + "/Resources/Animations/Blue_Digits.png").c_str());
  }
}

TEST_F(SpriteCollisionTest, TheLevelRecordCarriesWhatEachSpritesResultsTouch) {
  Collision2D::CollisionActor* actor = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(10, -10, 10, -10));
  game_->AddCollisionActor(actor);
  SmartPointer<Tandrel::Sprite> a = CollidingSprite(actor, Point2D(0, 0));
  SmartPointer<Tandrel::Sprite> b = CollidingSprite(actor, Point2D(5, 5));
  SmartPointer<Tandrel::Sprite> far = CollidingSprite(actor, Point2D(300, 0));
  b->SetName("b");
  game_->Step(0.01f);
  game_->Step(0.01f);
  // Three current results: a's and b's rectangle records, and a geometry
  // record of a's written by hand.
  Collision2D::CollisionResults& ra = *a->GetCollisionResults();
  Collision2D::CollisionResults& rb = *b->GetCollisionResults();
  ASSERT_EQ(ra.currentBoundingRectanglesNumber, 1);
  ASSERT_EQ(rb.currentBoundingRectanglesNumber, 1);
  ASSERT_EQ(far->GetCollisionResults()->currentBoundingRectanglesNumber, 0);
  Collision2D::DGEO_C& g = ra.OpenGeometry();
  g.id = static_cast<int32_t>(b->GetCollisionId());
  ra.CommitDGEO_C();

  Tandrel::Level* level = game_->GetCurrentLevel();
  Core::MemoryFile out;
  out.WriteObject(level);
  ASSERT_FALSE(out.IsFailed());
  // The record ends with the (empty) script name, then the ids the
  // sprites' results touch, sprite by sprite in id order: a's rectangle
  // and geometry (b, b), then b's rectangle (a).
  ASSERT_GE(out.GetSize(), 16);
  const uint8_t* end = out.GetData() + out.GetSize();
  int32_t tail[4];
  std::memcpy(tail, end - 16, 16);
  EXPECT_EQ(tail[0], 0) << "the empty script name";
  EXPECT_EQ(tail[1], b->GetID());
  EXPECT_EQ(tail[2], b->GetID());
  EXPECT_EQ(tail[3], a->GetID());

  // Reading the record back restores what the records touch: for a
  // rectangle the sprite of that id in the level being read (the level a
  // saved game makes current), for a geometry record the one in the reading
  // sprite's own layer; here both are the copies.
  ra.boundingRectangles[0].otherUserData = nullptr;
  ra.geometries[0].otherUserData = nullptr;
  rb.boundingRectangles[0].otherUserData = nullptr;
  Core::MemoryFile in(out.GetData(), out.GetSize());
  SmartPointer<Tandrel::Level> loaded(in.ReadObjectAs<Tandrel::Level>());
  ASSERT_FALSE(in.IsFailed());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(in.GetReadPosition(), in.GetSize()) << "every byte read";
  auto copyOf = [&](const Tandrel::Sprite& original) {
    std::vector<Tandrel::GameObject*> copies;
    loaded->GetGameObjectsByName(original.GetName(), copies);
    for (Tandrel::GameObject* o : copies) {
      if (o->GetID() == original.GetID()) return o;
    }
    return static_cast<Tandrel::GameObject*>(nullptr);
  };
  Tandrel::GameObject* copyOfA = copyOf(*a);
  Tandrel::GameObject* copyOfB = copyOf(*b);
  ASSERT_NE(copyOfA, nullptr);
  ASSERT_NE(copyOfB, nullptr);
  EXPECT_NE(copyOfB, b.Get());
  EXPECT_EQ(ra.boundingRectangles[0].otherUserData, copyOfB);
  EXPECT_EQ(rb.boundingRectangles[0].otherUserData, copyOfA);
  EXPECT_EQ(ra.geometries[0].otherUserData, copyOfB);
}

// ---- Collision queries ----

TEST_F(SpriteCollisionTest, QueriesReadOnlyThisFramesResults) {
  Collision2D::CollisionActor* actor = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(10, -10, 10, -10));
  game_->AddCollisionActor(actor);
  SmartPointer<Tandrel::Sprite> a = CollidingSprite(actor, Point2D(0, 0));
  SmartPointer<Tandrel::Sprite> b = CollidingSprite(actor, Point2D(5, 5));
  SmartPointer<Tandrel::Sprite> far = CollidingSprite(actor, Point2D(300, 0));
  a->SetName("a");
  b->SetName("b");
  game_->Step(0.01f);
  game_->Step(0.01f);
  // Rectangle-only objects: rectangle results, no geometry.
  EXPECT_EQ(a->GetNumberOfCollidedSprites(false), 1);
  EXPECT_EQ(a->GetNumberOfCollidedSprites(true), 0);
  EXPECT_TRUE(a->IsCollidedWithSprite("b", false));
  EXPECT_FALSE(a->IsCollidedWithSprite("b", true));
  EXPECT_FALSE(a->IsCollidedWithSprite("B", false));
  EXPECT_EQ(a->GetCollidedSprite(0, false), b.Get());
  EXPECT_EQ(a->GetCollidedSprite(1, false), nullptr);
  EXPECT_EQ(a->GetCollidedSprite(-1, false), nullptr);
  EXPECT_TRUE(a->IsInCollision());
  EXPECT_FALSE(far->IsInCollision());
  EXPECT_EQ(far->GetCollidedBoundingRectangleData(0), nullptr);

  // Shape records, written by hand after the frame.
  Collision2D::CollisionResults& r = *a->GetCollisionResults();
  Collision2D::DGEO_C& g = r.OpenGeometry();
  g.id = static_cast<int32_t>(b->GetCollisionId());
  Collision2D::LNS_C& l = g.OpenLineSegment();
  l.userId = 7;
  l.numberOfIntersectedPoints = 1;
  l.myLineSegmentUserId[0] = 3;
  g.CommitLNS_C();
  r.CommitDGEO_C();
  Collision2D::CIR_C& c = r.OpenCircle();
  c.userId = 5;
  c.numberOfIntersectedPoints = 2;
  c.myCircleUserId[0] = 9;
  c.myCircleUserId[1] = 3;
  r.CommitCIR_C();
  EXPECT_TRUE(a->IsCollidedWithSprite("b", true));
  EXPECT_TRUE(a->IsCollidedWithSpriteLineSegment(7));
  EXPECT_FALSE(a->IsCollidedWithSpriteCircle(7));
  EXPECT_TRUE(a->IsCollidedWithCircle(5));
  EXPECT_FALSE(a->IsCollidedWithLineSegment(5));
  EXPECT_TRUE(a->IsMyLineSegmentCollided(3));
  EXPECT_TRUE(a->IsMyLineSegmentCollided(3, 7));
  EXPECT_FALSE(a->IsMyLineSegmentCollided(3, 5));
  EXPECT_TRUE(a->IsMyCircleCollided(3));
  EXPECT_TRUE(a->IsMyCircleCollided(3, 5));
  EXPECT_FALSE(a->IsMyCircleCollided(3, 7)) << "circle 3 touched shape 5";
  EXPECT_EQ(a->GetNumberOfCollidedCircles(), 1);
  // Tile-map entries: every criterion at its wildcard gives every index
  // from the first entry on; each active criterion narrows the list.
  Collision2D::TMAP_C& t = r.OpenTileMap();
  for (int32_t i = 0; i < 4; ++i) t.AddStaticEntry(static_cast<uint8_t>(i % 2 ? 9 : 4), i, 7, i == 3 ? 6 : 1, i);
  r.CommitTMAP_C();
  EXPECT_EQ(a->GetTileMapStaticEntries_UsingBoundingRectangle(255, -1, -1, 0, 0, 1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(a->GetTileMapStaticEntries_UsingBoundingRectangle(9, -1, -1, 0, 0, 0), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(a->GetTileMapStaticEntries_UsingBoundingRectangle(9, -1, 7, 6, 0, 0), (std::vector<int32_t>{3}));
  EXPECT_EQ(a->GetTileMapStaticEntries_UsingHotSpot(255, 2, -1, -1, 0, 0), (std::vector<int32_t>{2}));
  EXPECT_TRUE(a->GetTileMapNewEntries_UsingHotSpot(255, -1, -1, -1, 0, 0, 0).empty());
  EXPECT_TRUE(a->GetTileMapStaticEntries_UsingBoundingRectangle(255, -1, -1, 0, 1, 0).empty()) << "no result 1";

  // A record count no larger than the slots is trusted no further.
  r.currentCirclesNumber = 1000;
  EXPECT_EQ(a->GetNumberOfCollidedCircles(), static_cast<int32_t>(r.circles.size()));
}

// ---- Framework viewport and camera ----

TEST_F(SpritesGLTest, ViewportRectanglesAndSavedBackgrounds) {
  Tandrel::Viewport v(10, 20, -5, 30);
  EXPECT_EQ(v.GetWidth(), 0);
  EXPECT_EQ(v.GetHeight(), 30);
  v.Set(1, 2, 300, -1);
  EXPECT_EQ(v.GetX(), 1);
  EXPECT_EQ(v.GetHeight(), 0);
  v.SetWidth(640);
  v.SetHeight(480);
  v.SetPosition(5, 6);
  v.SetClearColor(Math::Color(0.1f, 0.2f, 0.3f, 1.0f));
  EXPECT_EQ(v.GetPosition(), Point2D(5, 6));
  EXPECT_EQ(v.GetClearColor(), Math::Color(0.1f, 0.2f, 0.3f, 1.0f));

  // Saved in level "MainMenu": the background comes back from that level's
  // folder, whatever folder the name had.
  SmartPointer<Tandrel::Viewport> saved(new ("SpritesGL_test", __LINE__) Tandrel::Viewport(5, 6, 640, 480));
  saved->SetName("main");
  saved->SetCamera(factory_->camera);
  saved->SetBackground("/somewhere/else/sky.png");
  Core::MemoryFile out;
  out.WriteObject(saved.Get());
  Core::MemoryFile in(out.GetData(), out.GetSize());
  SmartPointer<Tandrel::Viewport> loaded(in.ReadObjectAs<Tandrel::Viewport>());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetName(), "main");
  // The camera comes back as an object of the stream.
  ASSERT_TRUE(loaded->GetCamera());
  EXPECT_EQ(loaded->GetCamera()->GetPosition(), factory_->camera->GetPosition());
  EXPECT_EQ(loaded->GetWidth(), 640);
  EXPECT_EQ(loaded->GetBackground(), Tandrel::Viewport::GetBackgroundPath("MainMenu", "sky.png"));
  EXPECT_EQ(loaded->GetBackground(),
            Game::GetDirectory() + "/Resources/Viewports Backgrounds/MainMenu/sky.png");

  // A record naming folders outside is not followed.
  for (auto names : {std::pair<const char*, const char*>{"..", "sky.png"}, {"MainMenu", "../../x.png"},
                     {"a/b", "sky.png"}}) {
    Core::MemoryFile f;
    f.WriteUInt8(1);
    f.WriteString("Tandrel::Viewport");
    f.WriteInt32(1);
    f.WriteString("v");
    f.WriteUInt8(0);  // no camera
    for (int32_t n : {0, 0, 100, 100}) f.WriteInt32(n);
    Math::WriteColor(f, Math::Color(0, 0, 0, 1));
    f.WriteString(names.first);
    f.WriteString(names.second);
    Core::MemoryFile hostile(f.GetData(), f.GetSize());
    SmartPointer<Tandrel::Viewport> h(hostile.ReadObjectAs<Tandrel::Viewport>());
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->GetBackground().empty()) << names.first << " " << names.second;
    EXPECT_FALSE(h->GetEngineViewport()->GetBackground());
  }
}

TEST_F(SpritesGLTest, CamerasShareTheListenerAndTheFreeFlyingControl) {
  // The factory's camera is the listener; a second one takes over when
  // asked, and releasing it leaves none.
  EXPECT_TRUE(factory_->camera->IsActiveListener());
  SmartPointer<Tandrel::Camera> second(new ("SpritesGL_test", __LINE__) Tandrel::Camera(60.0f));
  EXPECT_FALSE(second->IsActiveListener());
  second->MakeActiveListener();
  EXPECT_EQ(Tandrel::Camera::GetActiveListener(), second.Get());
  second->Release();
  EXPECT_EQ(Tandrel::Camera::GetActiveListener(), nullptr);
  factory_->camera->MakeActiveListener();

  // Saved and loaded with its field of view.
  SmartPointer<Tandrel::Camera> third(new ("SpritesGL_test", __LINE__) Tandrel::Camera(30.0f));
  Core::MemoryFile out;
  out.WriteObject(third.Get());
  Core::MemoryFile in(out.GetData(), out.GetSize());
  SmartPointer<Tandrel::Camera> loaded(in.ReadObjectAs<Tandrel::Camera>());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetFOV(), 30.0f);
  EXPECT_EQ(loaded->GetEngineCamera()->GetFieldOfView(), 30.0f);

  // Up and Left held for one step: 4 units forward; the turn shows from
  // the next step on.
  Tandrel::Camera::ResetFreePose();
  auto* keyboard = dynamic_cast<Input::KeyboardImp*>(game_->GetKeyboard().Get());
  ASSERT_TRUE(keyboard);
  keyboard->EndReleaseWait();
  Input::KeyState down{1, 1, 0, 1, 0};
  keyboard->ApplyChanges({Input::KeyIdToVirtualKey(Input::kKeyUp), Input::KeyIdToVirtualKey(Input::kKeyLeft)},
                         {down, down});
  ASSERT_TRUE(keyboard->IsPressed(Input::kKeyUp));
  third->UpdateFromKeyboard();
  const Math::Matrix4x4 m1 = third->GetSceneNode()->GetLocalTransform();
  EXPECT_NEAR(m1.At(2, 3), -4.0f, 1e-5f);
  EXPECT_NEAR(m1.At(0, 0), 1.0f, 1e-5f) << "not turned yet";
  keyboard->ApplyChanges({}, {});
  third->UpdateFromKeyboard();
  const Math::Matrix4x4 m2 = third->GetSceneNode()->GetLocalTransform();
  EXPECT_NEAR(m2.At(2, 3), -4.0f, 1e-5f);
  EXPECT_NEAR(m2.At(0, 0), std::cos(4.0f * 0.017453292f), 1e-5f) << "turned 4 degrees about up";
  // R returns to the start.
  keyboard->ApplyChanges({Input::KeyIdToVirtualKey(Input::kKeyR)}, {down});
  third->UpdateFromKeyboard();
  EXPECT_EQ(Tandrel::Camera::GetFreePosition(), Math::Vector3D());
  keyboard->ApplyChanges({}, {});
  Tandrel::Camera::ResetFreePose();
}

TEST_F(SpriteCollisionTest, ASpriteIsInAViewportWhenItsBoxIsNotWhollyOutside) {
  SmartPointer<Tandrel::SpriteAnimation> strip = Strip("s.png", 1, 1.0f);
  SmartPointer<Tandrel::Sprite> near = MakeSprite({strip.Get()}, Point2D(0, 0));
  SmartPointer<Tandrel::Sprite> edge = MakeSprite({strip.Get()}, Point2D(420, 0));  // half inside
  SmartPointer<Tandrel::Sprite> far = MakeSprite({strip.Get()}, Point2D(2000, 0));
  for (auto* s : {near.Get(), edge.Get(), far.Get()}) Layer()->AddGameObject(s);
  game_->Step(0.01f);
  EXPECT_TRUE(near->IsInViewport(factory_->viewport));
  EXPECT_TRUE(edge->IsInViewport(factory_->viewport));
  EXPECT_FALSE(far->IsInViewport(factory_->viewport));
  Tandrel::Viewport none(0, 0, 800, 600);
  EXPECT_FALSE(near->IsInViewport(&none));
}

}  // namespace
