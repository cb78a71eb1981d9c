// Sprites, text and the framework's drawn objects without OpenGL: frame
// stepping, flips, placement and culling of scene sprites and their saved
// records; image strips cut into frames; the framework sprite's forwarding
// and copies; circle and line objects; bitmap-font files, glyph cells and
// text measuring against the generated default font; the contact builder
// over hand-made collision results.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "engine/Engine_BitmapFont.h"
#include "engine/Engine_Camera.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Engine_Sprite.h"
#include "engine/Engine_TransformationGroup.h"
#include "framework/Tandrel_Circle.h"
#include "framework/Tandrel_ContactBuilder.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Line.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_SpriteAnimation.h"
#include "physics/Physics_Engine.h"
#include "platform/PAL_Files.h"
#include "tests/CollisionScenes.h"
#include "tests/RenderScenes.h"
#include "tests/TestSupport.h"
#include "tests/WorldScenes.h"

namespace {

using Core::SmartPointer;
using Engine::SpriteFrame;
using Math::Point2D;

// Tolerance for values that pass through float arithmetic, such as transformed corners, matrix
// entries and accumulated timers; values that are stored and read back unchanged are compared
// exactly with EXPECT_EQ instead.
constexpr float kEps = 1e-4f;

// ---- Helpers ----

class TempDir {
 public:
  // The random suffix keeps concurrent test processes, and folders left by a crashed run, from
  // sharing a folder; create_directories also succeeds when the folder already exists.
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("zv_sprites_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  // Removes the folder and everything written into it through File(), so each test that owns a
  // TempDir leaves nothing behind.
  ~TempDir() { std::filesystem::remove_all(path_); }
  // Joins a bare file name onto the folder; tests use the same string both to write the file and
  // as the full name they expect a loaded texture to report.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Writes an opaque white w × h RGBA PNG: every byte of the 4-byte-per-pixel buffer is 255 and the
// row pitch is w * 4. The SDL "From" surface reads px directly, so px must outlive s, which it
// does because the surface is freed before px goes out of scope.
void WritePng(const std::string& path, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 255);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  // An ASSERT inside a void helper returns only from the helper; the calling test still runs on,
  // but it is already marked as failed.
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
  SDL_FreeSurface(s);
}

// A texture of a given size that owns no OpenGL object.
class SizedTexture : public Renderer::ITexture {
 public:
  // Reports a fixed size and file name but holds no GPU object, so animations and sprites can
  // compute texture matrices and be serialized without an OpenGL context. The default name
  // "strip.png" is the file the record tests write into the texture folder, which lets a reloaded
  // animation find a real picture under that name.
  SizedTexture(int32_t w, int32_t h, const std::string& name = "strip.png") : w_(w), h_(h), name_(name) {}
  int32_t GetWidth() const override { return w_; }
  int32_t GetHeight() const override { return h_; }
  int32_t GetFormat() const override { return 0; }
  int32_t GetKind() const override { return 1; }
  uint32_t GetName() const override { return 0; }
  void Reload() override {}
  void Release() override {}
  bool HasMipmaps() const override { return true; }
  std::string GetFileName() const override { return name_; }

 private:
  int32_t w_, h_;
  std::string name_;
};

// An animation of `delays.size()` frames in one row of 64 × 32 cells.
SmartPointer<Engine::SpriteAnimation> Strip(const std::vector<float>& delays, const std::string& name = "walk") {
  // Frame i sits at column i of row 0 and takes delays[i]; the 512 × 64 texture cut into 64 × 32
  // cells holds 8 columns and 2 rows. An empty delays vector gives an animation with no frames.
  std::vector<SpriteFrame> frames;
  for (size_t i = 0; i < delays.size(); ++i) frames.push_back(SpriteFrame{static_cast<int32_t>(i), 0, delays[i]});
  // The placement arguments tag each allocation with this file and line; the SmartPointer takes
  // the animation, and the texture is handed to the animation's constructor.
  SmartPointer<Engine::SpriteAnimation> a(new ("Sprites_test", __LINE__) Engine::SpriteAnimation(
      new ("Sprites_test", __LINE__) SizedTexture(512, 64), 64, 32, frames));
  // Names are what SetCurrentAnimationByName matches and what sprite records carry, so tests that
  // switch by name or reload records depend on them.
  a->SetName(name);
  return a;
}

// Wraps a render sprite built from a brace list of animations, so each test can write
// MakeSprite({a, b}) inline.
SmartPointer<Engine::Sprite> MakeSprite(const Engine::SpriteAnimationList& list) {
  return SmartPointer<Engine::Sprite>(new ("Sprites_test", __LINE__) Engine::Sprite(list));
}

// ---- Frame stepping ----

struct StepCase {
  // Shown by SCOPED_TRACE so a failing case can be identified among the others.
  const char* name;
  std::vector<float> delays;
  bool loop;
  // Set on the animation, not on the sprite; cases use values outside the frame list to check how
  // the sprite clamps or wraps them.
  int32_t loopStart;
  int32_t loopEnd;
  // Multiplies dt before it is added to the frame timer; 0 must freeze the animation.
  float speed;
  float dt;
  // The number of updates a case runs is taken from this vector, so frames and ends must have the
  // same length.
  std::vector<int32_t> frames;  // after each update
  std::vector<bool> ends;       // end-of-animation flag after each update
  bool playingAfter;
};

// Worked example, case two: with a delay of 0.25 and dt 0.25, the first update brings the timer to
// exactly 0.25, which does not exceed the delay, so the frame stays 0. The second update brings it
// to 0.5, so the frame advances to 1 and the timer resets. The pattern then repeats, which gives
// 0, 1, 1, 2. In the speed case, 0.15 × 0.5 adds 0.075 per update, so the frame only advances on
// every second update.
TEST(SpriteStepping, FramesAdvanceAtMostOnceAndWrapByTheLoopRules) {
  const std::vector<StepCase> cases = {
      {"one frame per update however long", {0.1f, 0.1f, 0.1f, 0.1f}, true, 0, 3, 1.0f, 0.25f, {1, 2, 3, 0},
       {false, false, false, true}, true},
      {"a delay exactly reached does not advance", {0.25f, 0.25f, 0.25f}, true, 0, 2, 1.0f, 0.25f, {0, 1, 1, 2},
       {false, false, false, false}, true},
      {"loop 2..4 of 6", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, true, 2, 4, 1.0f, 0.2f, {1, 2, 3, 4, 2, 3},
       {false, false, false, false, true, false}, true},
      {"without loop the last frame stays", {0.1f, 0.1f, 0.1f}, false, 0, 2, 1.0f, 0.2f, {1, 2, 2, 2},
       {false, false, true, true}, false},
      {"speed scales the frame time", {0.1f, 0.1f}, true, 0, 1, 0.5f, 0.15f, {0, 1, 1, 0},
       {false, false, false, true}, true},
      {"speed 0 never advances", {0.1f, 0.1f}, true, 0, 1, 0.0f, 1.0f, {0, 0}, {false, false}, true},
      {"a loop end past the list stops at its end", {0.1f, 0.1f, 0.1f}, true, 0, 99, 1.0f, 0.2f, {1, 2, 0, 1},
       {false, false, true, false}, true},
      {"a loop start outside the list restarts at 0", {0.1f, 0.1f, 0.1f}, true, 7, 2, 1.0f, 0.2f, {1, 2, 0},
       {false, false, true}, true},
      {"a negative loop end wraps every step", {0.1f, 0.1f, 0.1f}, true, 1, -1, 1.0f, 0.2f, {1, 1},
       {true, true}, true},
  };
  // Each case builds a fresh animation and sprite, so loop bounds, the timer and the end flag
  // never carry over from one case to the next.
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPointer<Engine::SpriteAnimation> a = Strip(c.delays);
    // Loop bounds belong to the animation, while the loop on/off switch belongs to the sprite;
    // both are set before Play so the first Update already follows them.
    a->SetLoopStartingFrame(c.loopStart);
    a->SetLoopEndingFrame(c.loopEnd);
    SmartPointer<Engine::Sprite> s = MakeSprite({a});
    s->SetLoop(c.loop);
    s->SetAnimationSpeed(c.speed);
    // Play(true) on a sprite that has never run starts it at frame 0 with a zero timer, which
    // every expected sequence assumes.
    s->Play(true);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      s->Update(c.dt);
      EXPECT_EQ(s->GetCurrentFrameIndex(), c.frames[i]) << "update " << i;
      EXPECT_EQ(s->IsEndOfAnimation(), c.ends[i]) << "update " << i;
    }
    EXPECT_EQ(s->IsPlaying(), c.playingAfter);
  }
}

// 0.25 covers two and a half delays of 0.1, yet the sprite moves only one frame, and the 0.15 left
// over is thrown away rather than carried forward. The later 0.05 therefore starts counting from
// zero.
TEST(SpriteStepping, AnAdvanceDropsTheRemainderOfTheTimer) {
  SmartPointer<Engine::Sprite> s = MakeSprite({Strip({0.1f, 0.1f, 0.1f})});
  s->Play(true);
  s->Update(0.25f);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 1);
  EXPECT_EQ(s->GetFrameTimer(), 0.0f);
  s->Update(0.05f);
  EXPECT_NEAR(s->GetFrameTimer(), 0.05f, kEps);
}

// Trace: an update of 0.2 advances to frame 1 and zeroes the timer, then 0.05 leaves the timer at
// 0.05. While paused, three updates of a whole second change nothing, and Play(true) picks up from
// exactly that frame and timer.
TEST(SpriteStepping, PauseStopAndPlayKeepOrRestartTheFrame) {
  SmartPointer<Engine::Sprite> s = MakeSprite({Strip({0.1f, 0.1f, 0.1f})});
  s->SetLoop(false);
  s->Play(true);
  s->Update(0.2f);
  s->Update(0.05f);
  s->Pause();
  const float timer = s->GetFrameTimer();
  for (int i = 0; i < 3; ++i) s->Update(1.0f);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 1);
  EXPECT_EQ(s->GetFrameTimer(), timer);
  EXPECT_TRUE(s->IsPaused());
  s->Play(true);  // resumes where it stood
  EXPECT_EQ(s->GetCurrentFrameIndex(), 1);
  EXPECT_EQ(s->GetFrameTimer(), timer);

  // Run to the end of a non-looping animation: Play restarts it at 0.
  for (int i = 0; i < 4; ++i) s->Update(0.2f);
  ASSERT_TRUE(s->IsEndOfAnimation());
  ASSERT_EQ(s->GetCurrentFrameIndex(), 2);
  s->Play(true);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 0);
  s->Update(0.2f);
  // Play(false) after one step to frame 1 puts the frame back to 0 and leaves the sprite neither
  // playing nor paused; the timer is not checked here.
  s->Play(false);  // stop: frame 0, the timer stays
  EXPECT_EQ(s->GetCurrentFrameIndex(), 0);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_FALSE(s->IsPaused());
}

TEST(SpriteStepping, IndexOperationsRefuseWhatTheListsDoNotHold) {
  // A default-constructed animation has no frames and no texture; it sits at index 2 so the test
  // can select an empty animation.
  SmartPointer<Engine::SpriteAnimation> empty(new ("Sprites_test", __LINE__) Engine::SpriteAnimation());
  SmartPointer<Engine::Sprite> s = MakeSprite({Strip({0.1f, 0.1f, 0.1f}, "walk"), Strip({0.1f}, "jump"), empty});
  s->Play(true);
  // Moves walk to frame 1, so the following refusals can be told apart from a reset to frame 0.
  s->Update(0.2f);
  // 1 << 30 checks a large positive index as well as the negative one and the one just past the
  // end; all three must be ignored.
  for (int32_t bad : {-1, 3, 1 << 30}) s->SetCurrentAnimationIndex(bad, true);
  EXPECT_EQ(s->GetCurrentAnimationIndex(), 0);
  EXPECT_FALSE(s->GetAnimation(-1));
  EXPECT_FALSE(s->GetAnimation(3));
  for (int32_t bad : {-1, 3}) s->SetCurrentFrameIndex(bad, true);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 1);
  // Asking for a frame index past the list returns a frame with zero delay instead of failing.
  EXPECT_EQ(s->GetAnimation(0)->GetFrame(7).delay, 0.0f);

  // By name: an exact match, else animation 0; force false keeps the
  // current one running.
  s->SetCurrentAnimationByName("jump", false);
  EXPECT_EQ(s->GetCurrentAnimationIndex(), 1);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 0);
  // The name match is case-sensitive, so "JUMP" matches nothing and the sprite falls back to
  // animation 0.
  s->SetCurrentAnimationByName("JUMP", false);
  EXPECT_EQ(s->GetCurrentAnimationIndex(), 0);
  // An animation without frames becomes current but leaves the frame, and
  // updates and drawing pass over it.
  s->SetCurrentFrameIndex(2, false);
  s->SetCurrentAnimationIndex(2, false);
  EXPECT_EQ(s->GetCurrentAnimationIndex(), 2);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 2);
  s->Update(1.0f);
  EXPECT_EQ(s->GetCurrentFrame().delay, 0.0f);
  s->GoToLastFrame(true);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 2);
}

// ---- Flips, placement and culling ----

class SpriteSceneTest : public ::testing::Test {
 protected:
  // RecordingRenderer collects submitted items without drawing anything. The viewport count and
  // index are set before the frustum because culling and queueing are per viewport. The camera
  // uses a 45° field of view, a near plane at 0.1 and a far plane at 10000, and is fitted to an
  // 800 × 600 view, so points at z = −500 near the axis fall inside it.
  SpriteSceneTest() : renderer_(new ("Sprites_test", __LINE__) RenderScenes::RecordingRenderer()) {
    scene_ = new ("Sprites_test", __LINE__) Engine::SceneGraph(renderer_.Get());
    scene_->SetViewportCount(1);
    scene_->SetViewportIndex(0);
    // A camera at the origin looking down -z.
    SmartPointer<Engine::Camera> camera(new ("Sprites_test", __LINE__) Engine::Camera(45.0f, 0.1f, 10000.0f));
    Engine::Frustum frustum;
    camera->ComputeFrustum(frustum, 800, 600);
    scene_->SetFrustum(frustum);
  }
  // A group at (x, y, z) holding the sprite, in the scene.
  SmartPointer<Engine::TransformationGroup> Hang(const SmartPointer<Engine::Sprite>& s, float x, float y, float z) {
    SmartPointer<Engine::TransformationGroup> g(new ("Sprites_test", __LINE__) Engine::TransformationGroup());
    g->SetLocalTransform(Math::TranslationMatrix4x4(x, y, z));
    g->AddChild(s.Get());
    scene_->AddChild(g.Get());
    return g;
  }
  // The items SubmitRenderItems and RenderTree leave here stay until Clear is called; the tests
  // clear the queue so each case counts only its own items.
  Engine::RenderQueue& Queue() { return scene_->GetRenderQueue(); }

  SmartPointer<RenderScenes::RecordingRenderer> renderer_;
  SmartPointer<Engine::SceneGraph> scene_;
};

// The sprite's 64 × 32 cell becomes a quad centred on the group at (100, 50): x runs from 100 − 32
// to 100 + 32, giving 68..132, and y from 50 − 16 to 50 + 16, giving 34..66. The flips only change
// the sign of the matrix's diagonal scale, so the bounds must be identical in all four cases.
TEST_F(SpriteSceneTest, FlipsMirrorTheQuadAboutItsCentreAndTheBoundsStay) {
  struct FlipCase {
    bool horizontal, vertical;
    float sx, sy;
  };
  for (const FlipCase& c : {FlipCase{false, false, 64, 32}, FlipCase{true, false, -64, 32},
                            FlipCase{false, true, 64, -32}, FlipCase{true, true, -64, -32}}) {
    // The label is the two flags as digits, for example "10" for a horizontal flip only.
    SCOPED_TRACE(std::to_string(c.horizontal) + std::to_string(c.vertical));
    SmartPointer<Engine::Sprite> s = MakeSprite({Strip({0.1f})});
    Hang(s, 100.0f, 50.0f, -500.0f);
    s->SetFlipHorizontal(c.horizontal);
    s->SetFlipVertical(c.vertical);
    // A zero time step only propagates transforms, so the world bounds below reflect the group
    // translation without moving the animation.
    scene_->UpdateScene(0.0f);
    Math::BoundingBox box;
    s->GetWorldBounds(box);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Math::Vector3D& p : box.corners) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, 68.0f, kEps);
    EXPECT_NEAR(maxX, 132.0f, kEps);
    EXPECT_NEAR(minY, 34.0f, kEps);
    EXPECT_NEAR(maxY, 66.0f, kEps);

    // Submits this one sprite directly, without RenderTree, so the queue holds exactly its item
    // and its world matrix can be inspected.
    s->SubmitRenderItems();
    ASSERT_EQ(Queue().GetTransparentItems().size(), 1u);
    const Math::Matrix4x4& w = Queue().GetTransparentItems()[0].worldMatrix;
    EXPECT_NEAR(w.At(0, 0), c.sx, kEps);
    EXPECT_NEAR(w.At(1, 1), c.sy, kEps);
    EXPECT_NEAR(w.At(0, 3), 100.0f, kEps);
    // Clearing the queue and detaching the group makes the next flip case start with an empty
    // queue and a single sprite in the scene.
    Queue().Clear();
    scene_->RemoveAllChildren();
  }
}

// Frame 2's column 257 does not fit in 8 bits and only comes into play at the end of the test.
TEST_F(SpriteSceneTest, TheTextureMatrixSelectsTheFramesCell) {
  std::vector<SpriteFrame> frames = {{0, 0, 0.1f}, {3, 1, 0.1f}, {257, 0, 0.1f}};
  SmartPointer<Engine::SpriteAnimation> a(new ("Sprites_test", __LINE__) Engine::SpriteAnimation(
      new ("Sprites_test", __LINE__) SizedTexture(256, 128), 64, 64, frames));
  SmartPointer<Engine::Sprite> s = MakeSprite({a});
  // The frame can be selected without playing; the texture matrix follows the current frame at
  // once.
  s->SetCurrentFrameIndex(1, false);
  // u = 64 / 256, v = 64 / 128; cell (3, 1).
  Math::Vector3D corner = Math::TransformPoint3D(s->GetTextureMatrix(), Math::Vector3D(1.0f, 1.0f, 0.0f));
  EXPECT_NEAR(corner.x, 1.0f, kEps);
  EXPECT_NEAR(corner.y, 1.0f, kEps);
  Math::Vector3D origin = Math::TransformPoint3D(s->GetTextureMatrix(), Math::Vector3D());
  EXPECT_NEAR(origin.x, 0.75f, kEps);
  // Worked number: the origin maps to column 3 × u = 3 × 0.25 = 0.75 and row 1 × v = 1 × 0.5 =
  // 0.5.
  EXPECT_NEAR(origin.y, 0.5f, kEps);
  // Column and row select as 8-bit values.
  s->SetCurrentFrameIndex(2, false);
  origin = Math::TransformPoint3D(s->GetTextureMatrix(), Math::Vector3D());
  // 257 taken as 8 bits is 1, so the cell starts at u = 1 × 0.25.
  EXPECT_NEAR(origin.x, 0.25f, kEps);
}

// The texture matrix is written out entry by entry; it keeps the bits of
// the translation-times-scaling product it stands for.
TEST_F(SpriteSceneTest, TheTextureMatrixHasTheBitsOfItsProduct) {
  struct Case {
    int32_t textureWidth, textureHeight, frameWidth, frameHeight;
    SpriteFrame frame;
  };
  // The unusual cases cover a zero frame width, which makes u equal 0, a frame as large as the
  // texture, and a column of −1 with a row of 300. As 8-bit values those last two select column
  // 255 and row 44, matching the uint8_t casts in the expected product.
  const Case cases[] = {
      {256, 128, 64, 64, {3, 1, 0.1f}}, {100, 30, 33, 7, {2, 3, 0.1f}}, {17, 19, 0, 5, {255, 254, 0.1f}},
      {1024, 1024, 1024, 1024, {0, 0, 0.1f}}, {96, 96, 32, 32, {-1, 300, 0.1f}},
  };
  for (const Case& c : cases) {
    SmartPointer<Engine::SpriteAnimation> a(new ("Sprites_test", __LINE__) Engine::SpriteAnimation(
        new ("Sprites_test", __LINE__) SizedTexture(c.textureWidth, c.textureHeight), c.frameWidth, c.frameHeight,
        {c.frame}));
    SmartPointer<Engine::Sprite> s = MakeSprite({a});
    const float u = static_cast<float>(c.frameWidth) / static_cast<float>(c.textureWidth);
    const float v = static_cast<float>(c.frameHeight) / static_cast<float>(c.textureHeight);
    const Math::Matrix4x4 expected =
        Math::TranslationMatrix4x4(u * static_cast<float>(static_cast<uint8_t>(c.frame.column)),
                                   v * static_cast<float>(static_cast<uint8_t>(c.frame.row)), 0.0f) *
        Math::ScalingMatrix4x4(u, v, 1.0f);
    const Math::Matrix4x4 got = s->GetTextureMatrix();
    // memcmp compares raw bits, so even a one-ulp rounding difference or a −0.0 in place of 0.0
    // would fail, which a tolerance check would let through.
    EXPECT_EQ(0, std::memcmp(expected.e, got.e, sizeof got.e)) << c.textureWidth << " x " << c.textureHeight;
  }
}

// At z = −500, half the view's width spans roughly 500 × tan 22.5° × 800/600 ≈ 276 units, so x =
// 5000 lies far outside the frustum. Of the four sprites, only inside reaches the transparent
// list: outside is culled, hidden is invisible, and hud goes to the screen list regardless of
// where it sits.
TEST_F(SpriteSceneTest, WorldSpritesAreCulledHudSpritesNeverAndTheOpacityIsTheAlpha) {
  SmartPointer<Engine::Sprite> inside = MakeSprite({Strip({0.1f})});
  SmartPointer<Engine::Sprite> outside = MakeSprite({Strip({0.1f})});
  SmartPointer<Engine::Sprite> hud = MakeSprite({Strip({0.1f})});
  SmartPointer<Engine::Sprite> hidden = MakeSprite({Strip({0.1f})});
  Hang(inside, 0.0f, 0.0f, -500.0f);
  Hang(outside, 5000.0f, 0.0f, -500.0f);
  Hang(hud, 5000.0f, 0.0f, -500.0f);
  Hang(hidden, 0.0f, 0.0f, -500.0f);
  hud->SetHudObject(true);
  hidden->SetVisible(false, false);
  inside->SetColor(1.0f, 0.0f, 0.0f, 0.0f);  // the tint's alpha is not drawn
  // The opacity, not the tint's alpha, becomes the drawn item's alpha; this is why the expected
  // color below is red with an alpha of 1.
  inside->SetOpacity(1.0f);
  scene_->UpdateScene(0.0f);
  scene_->RenderTree();

  ASSERT_EQ(Queue().GetTransparentItems().size(), 1u);
  const Engine::RenderItem& item = Queue().GetTransparentItems()[0];
  EXPECT_EQ(item.color, Math::Color(1.0f, 0.0f, 0.0f, 1.0f));
  // The sprite is drawn through the shared unit quad, with its size carried in the world matrix as
  // the flip test shows.
  EXPECT_EQ(item.unitQuad, 1);
  EXPECT_EQ(item.texture.Get(), inside->GetCurrentAnimation()->GetTexture().Get());
  EXPECT_EQ(Queue().GetScreenItems().size(), 1u) << "the HUD sprite, far outside the view";
  Queue().Clear();
}

// ---- Saved records ----

TEST(SpriteRecords, ASpriteAndItsAnimationsComeBackFromTheirRecords) {
  // The PNG is 512 × 64, the same size as SizedTexture reports, and it is written under
  // SizedTexture's default file name, so reloading can find a real file in the texture folder.
  TempDir dir;
  WritePng(dir.File("strip.png"), 512, 64);
  // The texture folder is a global setting, so it is restored to empty at the end of the test.
  Engine::SpriteAnimation::SetTextureFolder(dir.Path());
  SmartPointer<Engine::SpriteAnimation> a = Strip({0.1f, 0.2f, 0.3f}, "walk");
  a->SetLoopStartingFrame(1);
  SmartPointer<Engine::Sprite> s = MakeSprite({a, Strip({0.5f}, "jump")});
  s->SetFlipHorizontal(true);
  s->SetAnimationSpeed(2.0f);
  // Frame 2, flip, speed 2 and loop start 1 are each non-default, so every one of them must
  // actually come from the record to pass.
  s->SetCurrentFrameIndex(2, false);
  s->Play(true);

  Core::MemoryFile out;
  out.WriteObject(s.Get());
  ASSERT_FALSE(out.IsFailed());
  // Reads back from the writer's own buffer and size; nothing reaches the disk.
  Core::MemoryFile in(out.GetData(), out.GetSize());
  SmartPointer<Engine::Sprite> copy(in.ReadObjectAs<Engine::Sprite>());
  ASSERT_FALSE(in.IsFailed());
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->GetAnimationsCount(), 2);
  // The same animation objects within one stream.
  EXPECT_EQ(copy->GetCurrentAnimationName(), "walk");
  EXPECT_EQ(copy->GetCurrentFrameIndex(), 2);
  EXPECT_TRUE(copy->GetFlipHorizontal());
  EXPECT_TRUE(copy->IsPlaying());
  EXPECT_EQ(copy->GetAnimationSpeed(), 2.0f);
  EXPECT_EQ(copy->GetAnimation(0)->GetLoopStartingFrame(), 1);
  EXPECT_EQ(copy->GetAnimation(0)->GetFrame(1).delay, 0.2f);
  ASSERT_TRUE(copy->GetAnimation(0)->GetTexture());
  // The reloaded texture is resolved inside the texture folder, so its file name is the full path
  // in dir rather than the bare name that was written.
  EXPECT_EQ(copy->GetAnimation(0)->GetTexture()->GetFileName(), dir.File("strip.png"));
  EXPECT_EQ(copy->GetAnimation(0)->GetTexture()->GetWidth(), 512);

  // Every cut of the record fails the stream, never more.
  for (int32_t size = 0; size < out.GetSize(); size += 7) {
    Core::MemoryFile cut(out.GetData(), size);
    SmartPointer<Core::Object> partial(cut.ReadObject());
    EXPECT_TRUE(cut.IsFailed() || size == 0) << size;
  }
  // Clears the global folder before dir deletes it, so later tests never resolve textures inside a
  // removed folder.
  Engine::SpriteAnimation::SetTextureFolder(std::string());
}

// An animation record written by hand: a texture name and loop and frame
// values as a damaged or hostile file may carry them.
void WriteAnimationRecord(Core::File& f, int32_t frameCount, const std::string& textureName) {
  // The values come in the order the engine's reader consumes them: a leading byte, the class
  // name, an int, the frame count and the frames, the animation name, the texture name, then four
  // trailing ints.
  f.WriteUInt8(1);
  f.WriteString("Engine::SpriteAnimation");
  f.WriteInt32(1);
  f.WriteInt32(frameCount);
  // At most three frame records are written whatever frameCount claims, so a large count promises
  // more data than the stream holds.
  for (int32_t i = 0; i < std::min(frameCount, 3); ++i) {
    f.WriteInt32(i);
    f.WriteInt32(0);
    f.WriteFloat(0.1f);
  }
  f.WriteString("walk");
  f.WriteString(textureName);
  // The four trailing values 0, 2, 64 and 32 are the loop and frame values the header comment
  // mentions.
  for (int32_t v : {0, 2, 64, 32}) f.WriteInt32(v);
}

TEST(SpriteRecords, RecordsNamingPathsOrImpossibleCountsAreRefused) {
  // Each name is a relative parent path, an absolute path, a backslash path, a bare "..", or a
  // name with a folder in it. In every case the record itself still reads with its three frames,
  // but no texture is loaded.
  for (const char* name : {"../../secret.png", "/etc/passwd", "Animations\\walk.png", "..", "a/b.png"}) {
    SCOPED_TRACE(name);
    Core::MemoryFile f;
    WriteAnimationRecord(f, 3, name);
    Core::MemoryFile in(f.GetData(), f.GetSize());
    SmartPointer<Engine::SpriteAnimation> a(in.ReadObjectAs<Engine::SpriteAnimation>());
    ASSERT_FALSE(in.IsFailed());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetFramesCount(), 3);
    EXPECT_FALSE(a->GetTexture()) << "no file outside the texture folder is opened";
  }

  Core::MemoryFile big;
  // 0x7FFFFFFF frames are claimed but only three are present, so reading runs out of data and must
  // fail the stream rather than attempt a huge allocation or loop that long.
  WriteAnimationRecord(big, 0x7FFFFFFF, "walk.png");
  Core::MemoryFile in(big.GetData(), big.GetSize());
  SmartPointer<Core::Object> a(in.ReadObject());
  EXPECT_TRUE(in.IsFailed());

  // A sprite record whose current animation and frame name nothing takes
  // animation 0, frame 0.
  TempDir dir;
  WritePng(dir.File("strip.png"), 512, 64);
  Engine::SpriteAnimation::SetTextureFolder(dir.Path());
  SmartPointer<Engine::Sprite> s = MakeSprite({Strip({0.1f, 0.1f})});
  s->SetCurrentFrameIndex(1, false);
  Core::MemoryFile out;
  out.WriteObject(s.Get());
  // The patch writes with memcpy in host byte order, relying on the record storing these ints the
  // same way.
  std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
  // The two int32 indices sit right before the six flag bytes at the end.
  const size_t at = bytes.size() - 6 - 8;
  // Frame 40 lies past both animations and animation −3 is negative; the test expects the loader
  // to fall back to animation 0, frame 0, instead of keeping either value.
  const int32_t badFrame = 40, badAnimation = -3;
  std::memcpy(&bytes[at], &badFrame, 4);
  std::memcpy(&bytes[at + 4], &badAnimation, 4);
  Core::MemoryFile patched(bytes.data(), static_cast<int32_t>(bytes.size()));
  SmartPointer<Engine::Sprite> loaded(patched.ReadObjectAs<Engine::Sprite>());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetCurrentAnimationIndex(), 0);
  EXPECT_EQ(loaded->GetCurrentFrameIndex(), 0);
  Engine::SpriteAnimation::SetTextureFolder(std::string());
}

// ---- Image strips and the framework sprite ----

TEST(SpriteAnimationStrips, AStripIsCutLeftToRightThenTopToBottom) {
  // 256 × 128 cut into 4 columns and 2 rows gives 64 × 64 frames. Six delays make six frames,
  // numbered row by row: (0,0) through (3,0), then (0,1) and (1,1). The remaining two cells of the
  // grid are unused.
  TempDir dir;
  WritePng(dir.File("grid.png"), 256, 128);
  Core::SmartPointer<Tandrel::SpriteAnimation> a(new ("Sprites_test", __LINE__) Tandrel::SpriteAnimation(
      dir.File("grid.png").c_str(), 4, 2, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.2f}));
  EXPECT_EQ(a->GetFrameWidth(), 64);
  EXPECT_EQ(a->GetFrameHeight(), 64);
  ASSERT_EQ(a->GetFramesCount(), 6);
  const int32_t cells[6][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(a->GetFrames()[static_cast<size_t>(i)].column, cells[i][0]) << i;
    EXPECT_EQ(a->GetFrames()[static_cast<size_t>(i)].row, cells[i][1]) << i;
  }
  // The sixth delay belongs to frame 5; frame 6 does not exist, so its delay reads as 0. The loop
  // end defaults to the last frame, 5.
  EXPECT_EQ(a->GetFrameDelay(5), 0.2f);
  EXPECT_EQ(a->GetFrameDelay(6), 0.0f);
  EXPECT_EQ(a->GetLoopEndingFrame(), 5);
  EXPECT_EQ(a->GetTextureFileName(), dir.File("grid.png").c_str());

  // No columns or no rows: refused, nothing is divided.
  for (auto grid : {std::pair<int, int>{0, 2}, {4, 0}, {-1, 1}}) {
    Core::SmartPointer<Tandrel::SpriteAnimation> refused(new ("Sprites_test", __LINE__) Tandrel::SpriteAnimation(
        dir.File("grid.png").c_str(), grid.first, grid.second, {0.1f}));
    EXPECT_FALSE(refused->GetEngineAnimation());
    EXPECT_EQ(refused->GetFramesCount(), 0);
    EXPECT_EQ(refused->GetFrameWidth(), 0);
  }

  // A refused strip keeps its place in a sprite; renaming after the sprite
  // was built renames what the sprite plays.
  Core::SmartPointer<Tandrel::SpriteAnimation> refused(
      new ("Sprites_test", __LINE__) Tandrel::SpriteAnimation(dir.File("grid.png").c_str(), 0, 0, {0.1f}));
  Core::SmartPointer<Tandrel::Sprite> sprite(
      new ("Sprites_test", __LINE__) Tandrel::Sprite(std::vector<Tandrel::SpriteAnimation*>{refused.Get(), a.Get()}));
  EXPECT_EQ(sprite->GetAnimationsCount(), 2);
  EXPECT_EQ(sprite->GetFramesCount(0), 0);
  EXPECT_EQ(sprite->GetFramesCount(1), 6);
  // The rename happens after the sprite is built; the test expects the sprite to report the new
  // name, so it reads the name from the animation rather than keeping one of its own.
  a->SetName("run");
  sprite->SetCurrentAnimationIndex(1);
  EXPECT_EQ(sprite->GetCurrentAnimationName(), "run");
}

TEST(FrameworkSprite, ForwardsToItsRenderSpriteByItsOwnRules) {
  TempDir dir;
  WritePng(dir.File("strip.png"), 256, 64);
  Core::SmartPointer<Tandrel::SpriteAnimation> walk(new ("Sprites_test", __LINE__) Tandrel::SpriteAnimation(
      dir.File("strip.png").c_str(), 4, 1, {0.1f, 0.1f, 0.1f, 0.1f}));
  Core::SmartPointer<Tandrel::SpriteAnimation> jump(
      new ("Sprites_test", __LINE__) Tandrel::SpriteAnimation(dir.File("strip.png").c_str(), 4, 1, {0.1f, 0.1f}));
  walk->SetName("walk");
  jump->SetName("jump");
  Core::SmartPointer<Tandrel::Sprite> s(
      new ("Sprites_test", __LINE__) Tandrel::Sprite(std::vector<Tandrel::SpriteAnimation*>{walk.Get(), jump.Get()}));
  // The render sprite is a child of the framework object's scene node, and tests step it directly
  // to move frames without a game loop.
  Engine::Sprite* render = s->GetRenderSprite();
  ASSERT_TRUE(render);
  EXPECT_EQ(render->GetParent(), s->GetSceneNode());
  EXPECT_EQ(s->GetCollisionActorIndex(), -1);

  // A negative speed is stored as 0 rather than running the animation backwards.
  s->SetAnimationSpeed(-3.0f);
  EXPECT_EQ(s->GetAnimationSpeed(), 0.0f);
  s->SetAnimationSpeed(1.0f);
  s->Play();
  // A zero step on the framework sprite moves nothing; the frame is advanced by stepping the
  // render sprite directly, where 0.15 exceeds walk's 0.1 delay and yields frame 1.
  s->Update(0.0f);
  render->Update(0.15f);
  ASSERT_EQ(s->GetCurrentFrameIndex(), 1);
  // The current index, even forced, does not restart the animation.
  s->SetCurrentAnimationIndex(0, true);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 1);
  s->SetCurrentAnimationName("walk", true);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 1);
  // Switching to a different animation starts it at frame 0. Animation 1 is 256 / 4 = 64 wide,
  // index 5 does not exist and reports 0 frames, and frame 9 does not exist and reports a delay of
  // 0.
  s->SetCurrentAnimationName("jump");
  EXPECT_EQ(s->GetCurrentAnimationIndex(), 1);
  EXPECT_EQ(s->GetCurrentFrameIndex(), 0);
  EXPECT_EQ(s->GetFrameWidth(1), 64);
  EXPECT_EQ(s->GetFramesCount(5), 0);
  EXPECT_EQ(s->GetFrameDelay(0, 9), 0.0f);

  // Flips and colour reach the render sprite; the step pushes the colour.
  s->SetFlipHorizontal(true);
  s->SetFlipVertical(true);
  s->SetModulationColor(Math::Color(0.2f, 0.4f, 0.6f, 0.8f));
  // The opacity is passed through as its own value; it is not folded into the color's alpha.
  s->SetOpacity(0.5f);
  s->FrameUpdate(0.01f);
  EXPECT_TRUE(render->GetFlipHorizontal());
  EXPECT_TRUE(render->GetFlipVertical());
  EXPECT_EQ(render->GetColor(), Math::Color(0.2f, 0.4f, 0.6f, 0.8f));
  EXPECT_EQ(render->GetOpacity(), 0.5f);
  s->SetHUDObject(true);
  EXPECT_TRUE(render->IsHudObject());

  // A copy shows the same frame and flips, has its own render sprite and
  // no display objects.
  render->Update(0.15f);
  Core::SmartPointer<Tandrel::Sprite> copy(s->Clone());
  ASSERT_TRUE(copy->GetRenderSprite());
  EXPECT_NE(copy->GetRenderSprite(), render);
  EXPECT_EQ(copy->GetRenderSprite()->GetParent(), copy->GetSceneNode());
  EXPECT_EQ(copy->GetCurrentAnimationIndex(), 1);
  EXPECT_EQ(copy->GetCurrentFrameIndex(), 1);
  EXPECT_TRUE(copy->GetFlipHorizontal());
  EXPECT_TRUE(copy->GetFlipVertical());
  EXPECT_TRUE(copy->GetSegmentDisplays().empty());
  // The two render sprites differ, yet both hold the same animation object.
  EXPECT_EQ(copy->GetRenderSprite()->GetAnimation(0).Get(), render->GetAnimation(0).Get()) << "shared";

  // A default sprite has nothing to act on.
  Core::SmartPointer<Tandrel::Sprite> bare(static_cast<Tandrel::Sprite*>(Tandrel::Sprite::Create()));
  bare->Play();
  bare->SetCurrentAnimationIndex(2);
  EXPECT_FALSE(bare->IsPlaying());
  EXPECT_EQ(bare->GetAnimationsCount(), 0);
  EXPECT_FALSE(bare->IsInViewport(nullptr));
}

// ---- Circle and line objects ----

TEST(ShapeObjects, CircleAndLineDrawTheirShapeInTheirOwnSpaceWithTheirColour) {
  Core::SmartPointer<Tandrel::Circle> circle(new ("Sprites_test", __LINE__) Tandrel::Circle(20.0f));
  ASSERT_TRUE(circle->GetCircleNode());
  // A radius of 20 yields 73 segments; the test also expects the first two vertices to be equal.
  EXPECT_EQ(circle->GetCircleNode()->GetSegmentCount(), 73);
  EXPECT_EQ(circle->GetCircleNode()->GetVertices()[0], circle->GetCircleNode()->GetVertices()[1]);
  // Changing the radius rebuilds the vertices, so vertex 1 lies at x = 5 afterwards.
  circle->SetRadius(5.0f);
  EXPECT_NEAR(circle->GetCircleNode()->GetVertices()[1].x, 5.0f, kEps);
  circle->SetModulationColor(Math::Color(0.0f, 1.0f, 0.0f, 0.2f));
  // The step copies the modulation color, alpha included, onto the node's color and leaves its
  // separate opacity at 1.
  circle->FrameUpdate(0.01f);
  EXPECT_EQ(circle->GetCircleNode()->color, Math::Color(0.0f, 1.0f, 0.0f, 0.2f));
  EXPECT_EQ(circle->GetCircleNode()->opacity, 1.0f);

  Core::SmartPointer<Tandrel::Line> line(new ("Sprites_test", __LINE__) Tandrel::Line(Point2D(1, 2), Point2D(3, 4)));
  // Moving the object changes only its scene node's translation, so the stored endpoints keep
  // their own-space values.
  line->SetPosition(Point2D(100.0f, 0.0f));
  // The segment stays in the object's own space; the node moves it.
  EXPECT_EQ(line->GetStartPoint(), Point2D(1, 2));
  EXPECT_EQ(line->GetLinesNode()->GetParent(), line->GetSceneNode());
  EXPECT_NEAR(line->GetSceneNode()->GetLocalTransform().At(0, 3), 100.0f, kEps);

  Core::MemoryFile out;
  out.WriteObject(line.Get());
  // The record ends with the four floats 1, 2, 3, 4.
  ASSERT_GE(out.GetSize(), 16);
  float tail[4];
  std::memcpy(tail, out.GetData() + out.GetSize() - 16, 16);
  EXPECT_EQ(tail[0], 1.0f);
  EXPECT_EQ(tail[3], 4.0f);
  Core::MemoryFile in(out.GetData(), out.GetSize());
  Core::SmartPointer<Tandrel::Line> loaded(in.ReadObjectAs<Tandrel::Line>());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetStartPoint(), Point2D(1, 2));
  EXPECT_EQ(loaded->GetEndPoint(), Point2D(3, 4));
  // The reloaded line rebuilds its lines node under its own scene node instead of depending on the
  // writer's nodes.
  EXPECT_EQ(loaded->GetLinesNode()->GetParent(), loaded->GetSceneNode());

  // The copy keeps radius 5 but gets its own circle node, so changes to one circle's vertices
  // cannot affect the other.
  Core::SmartPointer<Tandrel::Circle> copy(circle->Clone());
  EXPECT_EQ(copy->GetRadius(), 5.0f);
  EXPECT_NE(copy->GetCircleNode(), circle->GetCircleNode());
}

// ---- Bitmap fonts ----

// A glyph file: face name of `faceUnits` units, metrics, and glyph i with
// width 10 + i, advance 12 + i, height 20, spacing `spacing`, offset 2.
std::vector<uint8_t> GlyphFile(uint32_t faceUnits, const int32_t metrics[8], int32_t spacing) {
  // All values are little-endian. The file holds n, then n two-byte face-name units, then 8 metric
  // ints, then 96 glyph records of 34 bytes each: a two-byte code followed by eight 32-bit values.
  // Size: 4 + 2n + 32 + 96 × 34 = 3300 + 2n.
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(faceUnits);
  for (uint32_t i = 0; i < faceUnits; ++i) out.insert(out.end(), {'F', 0});
  for (int i = 0; i < 8; ++i) put32(static_cast<uint32_t>(metrics[i]));
  for (int i = 0; i < 96; ++i) {
    out.push_back(static_cast<uint8_t>(32 + i));
    out.push_back(0);
    // The space, glyph 0, has width 0, advance 7 and height 0; every other glyph i gets width 10 +
    // i, so 'A' (i = 33) has width 43 and advance 45.
    const int32_t space = i == 0;
    // The eight values in order are width, advance, height, two zeros, the float left offset,
    // spacing, and a vertical offset of 2.
    for (int32_t v : {space ? 0 : 10 + i, space ? 7 : 12 + i, space ? 0 : 20, 0, 0}) put32(static_cast<uint32_t>(v));
    float g6 = 2.5f;
    uint32_t bits;
    std::memcpy(&bits, &g6, 4);
    put32(bits);
    put32(static_cast<uint32_t>(spacing));
    put32(2);
  }
  return out;
}

class FontTest : public ::testing::Test {
 protected:
  // A font in the temporary folder, with the default font's picture.
  SmartPointer<Engine::BitmapFont> Font(const std::vector<uint8_t>& fbf, const std::string& name = "Test") {
    // The temporary stream is flushed and closed at the end of this statement, before the font
    // constructor opens the file.
    std::ofstream(dir_.File(name + ".fbf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(fbf.data()), static_cast<std::streamsize>(fbf.size()));
    // Both files share one base name; the font is built from that base without an extension and
    // finds the .fbf and .png beside each other.
    std::filesystem::copy_file(std::string(Engine::BitmapFont::GetDefaultFontName().c_str()) + ".png",
                               dir_.File(name + ".png"), std::filesystem::copy_options::overwrite_existing);
    return SmartPointer<Engine::BitmapFont>(new ("Sprites_test", __LINE__)
                                                Engine::BitmapFont(Core::String(dir_.File(name).c_str())));
  }
  // By the layout checks below, index 3 (24) is the cell size and index 6 (21) the line height;
  // the other values are just what the files carry.
  static constexpr int32_t kMetrics[8] = {18, 5, 22, 24, 10, 17, 21, 96};
  TempDir dir_;
};

TEST_F(FontTest, TheGeneratedDefaultFontReadsAsItsFileSays) {
  // The generated default font is opened at its default name relative to the working folder, and
  // its bytes are parsed here independently of the font loader.
  const std::string path = std::string(Engine::BitmapFont::GetDefaultFontName().c_str()) + ".fbf";
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  uint32_t n;
  std::memcpy(&n, bytes.data(), 4);
  ASSERT_EQ(bytes.size(), 3300u + 2u * n);
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  // Metrics start right after the 4-byte count and the 2n name bytes; glyph c's record begins 32
  // bytes later at 34 × (c − 32). Its width is at +2, its advance at +6 and its vertical offset at
  // +30.
  const size_t metricsAt = 4 + 2 * n;
  auto glyphAt = [&](char c) { return metricsAt + 32 + 34 * static_cast<size_t>(c - 32); };

  SmartPointer<Engine::BitmapFont> font = Engine::GetFont(Core::String());
  ASSERT_TRUE(font->HasMetrics());
  for (int32_t m = 0; m < 8; ++m) EXPECT_EQ(font->GetMetric(m), i32(metricsAt + 4 * static_cast<size_t>(m))) << m;
  EXPECT_EQ(font->GetLineHeight(), static_cast<float>(i32(metricsAt + 24)));
  const Engine::Glyph a = font->GetGlyph('A');
  EXPECT_EQ(a.width, i32(glyphAt('A') + 2));
  EXPECT_EQ(a.advance, i32(glyphAt('A') + 6));
  EXPECT_EQ(a.offsetY, i32(glyphAt('A') + 30));

  // "AB" by the layout rules: B's box starts at g2(A) - g7(A) + g7(B).
  const Engine::Glyph b = font->GetGlyph('B');
  float width = 0, height = 0;
  font->MeasureText("AB", width, height);
  // B's box starts at A's advance minus A's spacing plus B's spacing; the width is the larger of
  // A's right edge and B's right edge.
  const float bStart = static_cast<float>(a.advance - a.spacing + b.spacing);
  EXPECT_FLOAT_EQ(width, std::max(static_cast<float>(a.width), bStart + static_cast<float>(b.width)));
  // Each glyph's top is the cell size minus metrics 5 and 1, plus its own vertical offset; the
  // measured height spans from the highest top to the lowest bottom.
  const float aTop = static_cast<float>(font->GetCellSize() - (font->GetMetric(5) + font->GetMetric(1)) + a.offsetY);
  const float bTop = static_cast<float>(font->GetCellSize() - (font->GetMetric(5) + font->GetMetric(1)) + b.offsetY);
  EXPECT_FLOAT_EQ(height, std::max(aTop + a.height, bTop + b.height) - std::min(aTop, bTop));
  font->MeasureText("", width, height);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(height, 0.0f);

  // Glyph 95 (character 127) sits in column 5 of row 9 of the square
  // picture.
  ASSERT_TRUE(font->GetTexture());
  const float w = static_cast<float>(font->GetTexture()->GetWidth());
  const float s = static_cast<float>(font->GetCellSize());
  // Character 127 is glyph 95; at ten cells per row, 95 falls in column 5 of row 9. Rows count
  // down from the top while v counts up from the bottom, so that cell spans v from (w − 10s)/w to
  // (w − 9s)/w.
  const Engine::GlyphTexCoords t = font->GetGlyphTexCoords(127);
  EXPECT_FLOAT_EQ(t.corners[0].u, 5 * s / w);
  EXPECT_FLOAT_EQ(t.corners[0].v, (w - 10 * s) / w);
  EXPECT_FLOAT_EQ(t.corners[2].u, 6 * s / w);
  EXPECT_FLOAT_EQ(t.corners[2].v, (w - 9 * s) / w);
  // Characters outside 32..127 read the space, both ways.
  for (int32_t c : {-1, 0, 31, 128, 255, 1 << 20}) {
    EXPECT_EQ(font->GetGlyph(c).advance, font->GetGlyph(' ').advance) << c;
    EXPECT_EQ(font->GetGlyphTexCoords(c).corners[2].u, font->GetGlyphTexCoords(' ').corners[2].u) << c;
  }
}

TEST_F(FontTest, TheCacheKeepsOneFontPerName) {
  Engine::FontCache cache;
  // Two lookups with the same empty name return one object and one cache entry, and that font is
  // named by the default name.
  SmartPointer<Engine::BitmapFont> a = cache.GetFont(Core::String());
  SmartPointer<Engine::BitmapFont> b = cache.GetFont(Core::String());
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(cache.GetCount(), 1u);
  EXPECT_EQ(a->GetName(), Engine::BitmapFont::GetDefaultFontName());
  // Looking up the default name itself creates a second entry, because the cache keys by the
  // string it was given, not by the file it loads.
  SmartPointer<Engine::BitmapFont> byPath = cache.GetFont(Engine::BitmapFont::GetDefaultFontName());
  EXPECT_NE(byPath.Get(), a.Get()) << "the empty name is its own key";
  EXPECT_EQ(cache.GetCount(), 2u);
  cache.Clear();
  EXPECT_EQ(cache.GetCount(), 0u);
}

TEST_F(FontTest, LayoutFollowsPenSpacingLineFeedsAndReturns) {
  // With spacing 3 on every glyph: 'A' is width 43 and advance 45, 'B' is width 44; every glyph is
  // 20 high with the same vertical offset.
  SmartPointer<Engine::BitmapFont> font = Font(GlyphFile(3, kMetrics, 3));
  ASSERT_TRUE(font->HasMetrics());
  const Engine::Glyph a = font->GetGlyph('A');  // width 43, advance 45
  ASSERT_EQ(font->GetGlyph('B').width, 44);
  ASSERT_EQ(a.width, 43);
  ASSERT_EQ(a.spacing, 3);
  EXPECT_EQ(a.leftOffset, 2.5f);
  float width = 0, height = 0;

  font->MeasureText("AB", width, height);
  // Worked: A leaves the pen at 45 − 3 = 42, and B starts at 42 + 3 = 45, so the extent is 45 + 44
  // = 89.
  EXPECT_EQ(width, (45 - 3 + 3) + 44);  // B starts at g2(A) - g7(A) + g7(B)
  EXPECT_EQ(height, 20);

  // A line feed puts B one line lower and leaves the pen where A left it.
  font->MeasureText("A\nB", width, height);
  EXPECT_EQ(width, (45 - 3 + 3) + 44);
  // 21 is the line height metric, and B's 20-unit box begins one line down.
  EXPECT_EQ(height, 21 + 20);
  // With a return first, B starts the new line at x = 0.
  font->MeasureText("A\r\nB", width, height);
  // After the return, B's box starts at x = 0 and is 44 wide, which is wider than A's 43.
  EXPECT_EQ(width, 44);
  EXPECT_EQ(height, 21 + 20);

  // Spaces and tabs: boxes one unit high at the baseline.
  font->MeasureText("A A", width, height);
  // The pen is at 42 after A. The space adds its spacing of 3 and its advance of 7, reaching 52,
  // and the second A starts at 52 + 3 = 55, giving an extent of 55 + 43 = 98.
  EXPECT_EQ(width, (45 - 3) + (3 + 7) + 3 + 43);
  font->MeasureText("A\t", width, height);
  // After A's 42 and the tab's spacing of 3, the tab advances by four spaces' advances of 7 each,
  // so the extent is 42 + 3 + 28 = 73.
  EXPECT_EQ(width, (45 - 3) + 3 + 4 * 7);
  // A byte above 127 is laid out with the space's record.
  float asSpace = 0;
  font->MeasureText("A\xC0", width, height);
  // 0x1F lies below 32, so it takes the space's record too; its width must match the width
  // produced by 0xC0.
  font->MeasureText("A\x1F", asSpace, height);
  EXPECT_EQ(width, asSpace);
  EXPECT_EQ(width, (45 - 3) + 3) << "an empty box after the space's spacing";
  // A leading return keeps the origin in the extent.
  font->MeasureText("\rA", width, height);
  // The return at the start brings the pen back to the origin, so the origin stays within the
  // extent and the width is just A's 43.
  EXPECT_EQ(width, 43);
}

TEST_F(FontTest, AGlyphFileOfAnyOtherLengthGivesNoMetrics) {
  // With eleven face-name units the correct size is 3300 + 22 bytes; every other length must be
  // refused.
  std::vector<uint8_t> good = GlyphFile(11, kMetrics, 0);
  ASSERT_EQ(good.size(), 3300u + 22u);
  std::vector<uint8_t> shortFile(good.begin(), good.end() - 1);
  std::vector<uint8_t> longFile = good;
  longFile.push_back(0);
  std::vector<uint8_t> hugeName = good;
  // With n at its largest, an expected size computed in 32 bits would wrap around, so refusing
  // this file shows the length check does not wrap.
  for (int i = 0; i < 4; ++i) hugeName[static_cast<size_t>(i)] = 0xFF;  // n = 2^32 - 1
  std::vector<uint8_t> tiny = {3, 0};
  for (const auto& bad : {shortFile, longFile, hugeName, tiny, std::vector<uint8_t>()}) {
    SmartPointer<Engine::BitmapFont> font = Font(bad);
    EXPECT_FALSE(font->HasMetrics()) << bad.size();
    // A font without metrics reports a zero line height and empty glyphs, yet measuring must still
    // run without failing.
    EXPECT_EQ(font->GetLineHeight(), 0.0f);
    EXPECT_EQ(font->GetGlyph('A').width, 0);
    float width = 1, height = 1;
    font->MeasureText("AB\n", width, height);
    EXPECT_EQ(width, 1.0f) << "only the line feed's box";
  }
  EXPECT_TRUE(Font(good)->HasMetrics());
  // Index 8 is one past the eight metrics and reads as 0.
  EXPECT_EQ(Font(good)->GetMetric(8), 0);
}

// Each case puts one value at a byte offset of a good file; the glyph
// record of character c starts at 36 + 34 (c - 32) with no face name.
TEST_F(FontTest, AGlyphFileWithAValueOutOfBoundsGivesNoMetricsAndSaysWhich) {
  // No face name here, so the metrics sit at offset 4 and glyph c's field f at 36 + 34 (c − 32) +
  // 2 + 4f. Fields 0..7 are width, advance, height, the fourth value, the fifth value, the left
  // offset, spacing and the vertical offset.
  const std::vector<uint8_t> good = GlyphFile(0, kMetrics, 3);
  auto glyphField = [](char c, int field) { return 36 + 34 * static_cast<size_t>(c - 32) + 2 + 4 * field; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* said;  // part of the stderr line
  };
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  const Case cases[] = {
      // The advance minus the spacing once overflowed in the layout.
      {"huge advance", glyphField('A', 1), 0x7FFFFFFFu, "advance of glyph 65 (2147483647)"},
      {"most negative spacing", glyphField('B', 6), 0x80000000u, "spacing of glyph 66"},
      {"negative width", glyphField('~', 0), static_cast<uint32_t>(-1), "width of glyph 126 (-1)"},
      {"negative height", glyphField(' ', 2), static_cast<uint32_t>(-5), "height of glyph 32"},
      {"width past the largest picture", glyphField('A', 0), 16385u, "outside 0..16384"},
      {"vertical offset", glyphField('A', 7), static_cast<uint32_t>(-16385), "vertical offset"},
      {"fourth value", glyphField('A', 3), 1u << 30, "fourth value"},
      {"fifth value", glyphField('A', 4), 1u << 30, "fifth value"},
      {"left offset NaN", glyphField('A', 5), bits(nan), "left offset of glyph 65"},
      {"left offset infinite", glyphField('z', 5), bits(HUGE_VALF), "left offset of glyph 122"},
      {"negative cell size", 4 + 4 * 3, static_cast<uint32_t>(-24), "cell size"},
      {"huge line height", 4 + 4 * 6, 0x7FFFFFFFu, "line height"},
      {"baseline offset", 4 + 4 * 1, 0x80000000u, "baseline offset"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // Overwrites four bytes little-endian, matching how GlyphFile writes its values.
    for (int i = 0; i < 4; ++i) bad[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
    // Stderr is captured across the font's construction only; the message must name the bad field
    // and be exactly one line.
    testing::internal::CaptureStderr();
    SmartPointer<Engine::BitmapFont> font = Font(bad);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(font->HasMetrics()) << c.what;
    EXPECT_EQ(font->GetGlyph('A').advance, 0) << c.what;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    float width = 1, height = 1;
    font->MeasureText("AB~", width, height);
    // A refused font measures zero width for glyph text, in contrast with the one-unit line feed
    // box in the length test.
    EXPECT_EQ(width, 0.0f) << c.what;
  }

  // The extremes that are allowed still load, and measure without
  // overflow: an advance of 16384 after a spacing of -16384.
  std::vector<uint8_t> edge = good;
  auto put = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) edge[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put(glyphField('A', 1), 16384);
  put(glyphField('A', 6), -16384);
  // Each value sits at the largest accepted magnitude, 16384, just inside the 0..16384 range whose
  // edge the 16385 cases reject.
  put(glyphField('A', 0), 16384);
  SmartPointer<Engine::BitmapFont> font = Font(edge);
  ASSERT_TRUE(font->HasMetrics());
  float width = 0, height = 0;
  font->MeasureText("AA", width, height);
  // The second A starts at (16384 + 16384) - 16384 and is 16384 wide.
  EXPECT_EQ(width, 32768.0f);
}

// What the font says about its files goes to stderr unless file reports
// are quiet (as the fuzz targets keep them).
TEST_F(FontTest, QuietFileReportsSilenceTheFontsLines) {
  const std::vector<uint8_t> tiny = {3, 0};
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "reported");
    // The quiet setting is global, so it is turned back off right after capturing and before any
    // expectation can fail.
    PAL::SetFileReportsQuiet(quiet);
    testing::internal::CaptureStderr();
    // The quiet and reported passes use different names so that neither pass reads the other's
    // files.
    EXPECT_FALSE(Font(tiny, quiet ? "Quiet" : "Said")->HasMetrics());
    // This font has no files at all, so the reported pass must also produce the no-such-file line
    // for its .fbf.
    Engine::BitmapFont absent{Core::String(dir_.File(quiet ? "QuietAbsent" : "SaidAbsent").c_str())};
    const std::string said = testing::internal::GetCapturedStderr();
    PAL::SetFileReportsQuiet(false);
    if (quiet) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find("does not load"), std::string::npos) << said;
      EXPECT_NE(said.find("SaidAbsent.fbf\": No such file or directory"), std::string::npos) << said;
    }
  }
}

TEST_F(FontTest, AFontWhoseFilesAreMissingNamesThemOnce) {
  const std::string base = dir_.File("Absent");
  testing::internal::CaptureStderr();
  // Building the same missing font twice must report each missing file only once; find equal to
  // rfind below means the quoted line occurs a single time.
  for (int i = 0; i < 2; ++i) {
    Engine::BitmapFont font{Core::String(base.c_str())};
    EXPECT_FALSE(font.HasMetrics());
  }
  const std::string said = testing::internal::GetCapturedStderr();
  for (const std::string& file : {base + ".png", base + ".fbf"}) {
    const std::string quoted = "\"" + file + "\": No such file or directory";
    EXPECT_NE(said.find(quoted), std::string::npos) << said;
    EXPECT_EQ(said.find(quoted), said.rfind(quoted)) << "said once: " << said;
  }
}

// ---- Contact builder ----

// A game object whose collision handle and body id the test sets.
class Body : public Tandrel::GameObject {
 public:
  // Sets the handle and body id directly, since no game registers this object; they are the fields
  // the contact builder uses to find its collision results and rigid body.
  void Attach(uint32_t handle, int32_t physicsId) {
    collisionHandle_ = handle;
    physicsId_ = physicsId;
  }
};

// One call to the hook, recorded with the material values as they stand after the test's lambda
// has run.
struct HookCall {
  Tandrel::GameObject* object;
  Tandrel::GameObject* other;
  float restitution, friction;
};

class ContactBuilderTest : public ::testing::Test {
 protected:
  ContactBuilderTest() {
    // One layer and one rectangle actor are shared by all three objects: A at the origin and B at
    // x = 50 have rigid bodies, while C at x = −50 has none and keeps id 0.
    layer_ = static_cast<uint8_t>(collision_.AddLayer());
    actor_ = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(10, -10, 10, -10));
    physics_ = new ("Sprites_test", __LINE__) Physics2D::PhysicsEngine();
    a_ = Make(true, Point2D(0, 0));
    b_ = Make(true, Point2D(50, 0));
    c_ = Make(false, Point2D(-50, 0));
  }
  ~ContactBuilderTest() override {
    // The physics engine and the collision objects are released before the actor they were built
    // from is deleted.
    physics_.Reset();
    collision_.Clear();
    Collision2D::DeleteCollisionActor(actor_);
  }
  SmartPointer<Body> Make(bool withBody, const Point2D& position) {
    SmartPointer<Body> o(new ("Sprites_test", __LINE__) Body());
    o->SetPosition(position);
    int32_t id = 0;
    if (withBody) {
      // Mass 1 and inertia 1 with Euler integration; the body's last argument links it back to the
      // game object.
      SmartPointer<Physics2D::RigidBody> body(new ("Sprites_test", __LINE__) Physics2D::RigidBody(
          Physics2D::MassProperties(1.0f, 1.0f, Point2D()), Physics2D::RigidBody::kEuler, nullptr, nullptr, o.Get()));
      id = physics_->AddRigidBody(body.Get());
    }
    Collision2D::DynamicObject* d = CollisionScenes::MakeObject(actor_);
    // The user data lets a record that names this collision object be traced back to its game
    // object.
    d->SetUserData(o.Get());
    o->Attach(CollisionScenes::Place(collision_, layer_, d, position), id);
    return o;
  }
  // The results are filled by hand, so the builder runs over exactly these records without any
  // collision detection taking place.
  Collision2D::CollisionResults& Results(Body& o) { return *collision_.GetCollisionResults(o.GetCollisionId()); }
  // A geometry record of `o` about `other`: one segment record of two
  // points and one circle record of one point.
  void Touch(Body& o, Body* other, const Point2D& position, bool withShapes = true) {
    Collision2D::DGEO_C& g = Results(o).OpenGeometry();
    g.otherUserData = other;
    g.contactPosition = position;
    // Without shapes, only the geometry and its contact position are committed; that position
    // becomes the other object's end of the pair.
    if (withShapes) {
      Collision2D::LNS_C& l = g.OpenLineSegment();
      l.numberOfIntersectedPoints = 2;
      l.contactPoint[0] = Point2D(1, 1);
      l.contactPoint[1] = Point2D(2, 1);
      l.normal[0] = l.normal[1] = Math::Vector2D(0, 1);
      l.penetrationDistance = 0.5f;
      g.CommitLNS_C();
      Collision2D::CIR_C& c = g.OpenCircle();
      c.numberOfIntersectedPoints = 1;
      c.contactPoint[0] = Point2D(3, 3);
      c.normal[0] = Math::Vector2D(1, 0);
      g.CommitCIR_C();
    }
    Results(o).CommitDGEO_C();
  }
  // A static segment record of two points and a static circle record of
  // one.
  void TouchStatic(Body& o) {
    Collision2D::LNS_C& l = Results(o).OpenLineSegment();
    l.numberOfIntersectedPoints = 2;
    l.contactPosition = Point2D(7, 7);
    l.normal[0] = l.normal[1] = Math::Vector2D(0, 1);
    Results(o).CommitLNS_C();
    Collision2D::CIR_C& c = Results(o).OpenCircle();
    c.numberOfIntersectedPoints = 1;
    c.normal[0] = Math::Vector2D(0, 1);
    Results(o).CommitCIR_C();
  }
  void Build(std::function<bool(HookCall&)> hook) {
    // Each build starts a fresh call log. The contact list is left as is, so the last test
    // measures its growth.
    hook_ = std::move(hook);
    calls_.clear();
    Tandrel::BuildContactList(physics_.Get(), &collision_, &ContactBuilderTest::Hook, this);
  }
  // Copies the material into a HookCall that the lambda may change, writes it back through r and
  // f, and logs the result. With no lambda every contact is kept.
  static bool Hook(void* data, Tandrel::GameObject* object, Tandrel::GameObject* other, float* r, float* f) {
    auto* self = static_cast<ContactBuilderTest*>(data);
    HookCall call{object, other, *r, *f};
    const bool keep = self->hook_ ? self->hook_(call) : true;
    *r = call.restitution;
    *f = call.friction;
    self->calls_.push_back(HookCall{object, other, *r, *f});
    return keep;
  }
  const std::vector<SmartPointer<Physics2D::Contact>>& Contacts() const { return physics_->GetContacts(); }
  Physics2D::RigidBody* BodyOf(Body& o) { return physics_->GetRigidBody(o.GetPhysicsId()); }

  Collision2D::CollisionEngine collision_;
  uint8_t layer_ = 0;
  Collision2D::CollisionActor* actor_ = nullptr;
  SmartPointer<Physics2D::PhysicsEngine> physics_;
  SmartPointer<Body> a_, b_, c_;
  std::function<bool(HookCall&)> hook_;
  std::vector<HookCall> calls_;
};

TEST_F(ContactBuilderTest, EveryPointBecomesOneContactWithTheGamesMaterial) {
  // A's record about B holds 2 segment points and 1 circle point, giving 3 pair contacts. B's
  // record about A has no shapes and adds none, only its position. A's static records add 2 + 1
  // more, for 6 in all.
  Touch(*a_, b_.Get(), Point2D(4, 0));
  Touch(*b_, a_.Get(), Point2D(46, 0), false);  // B's record about A
  TouchStatic(*a_);
  int call = 0;
  Build([&](HookCall& c) {
    // The material applies to that one point only.
    EXPECT_EQ(c.restitution, 0.3f);
    EXPECT_EQ(c.friction, 0.5f);
    // Only the first call changes the material, to 0.9 and 0.1; the checks below expect that only
    // contact 0 carries it.
    if (call++ == 0) c.restitution = 0.9f, c.friction = 0.1f;
    return true;
  });
  ASSERT_EQ(Contacts().size(), 6u);
  // Pairs first: segment points, then the circle point.
  for (size_t i = 0; i < 3; ++i) {
    const Physics2D::Contact& k = *Contacts()[i];
    EXPECT_EQ(k.GetKind(), 1);
    EXPECT_EQ(k.GetBody1(), BodyOf(*a_));
    EXPECT_EQ(k.GetBody2(), BodyOf(*b_));
    // Position 1 is A's record position (4, 0), and position 2 is taken from B's own record about
    // A.
    EXPECT_EQ(k.GetPosition1(), Point2D(4, 0));
    EXPECT_EQ(k.GetPosition2(), Point2D(46, 0)) << "the other's record about this one";
    EXPECT_EQ(k.GetRestitution(), i == 0 ? 0.9f : 0.3f);
    EXPECT_EQ(k.GetFriction(), i == 0 ? 0.1f : 0.5f);
  }
  EXPECT_EQ(Contacts()[1]->GetContactPoint(), Point2D(2, 1));
  EXPECT_EQ(Contacts()[2]->GetContactPoint(), Point2D(3, 3));
  // Then the static segment's two points and the static circle's one, all
  // against the world.
  for (size_t i = 3; i < 6; ++i) {
    const Physics2D::Contact& k = *Contacts()[i];
    EXPECT_EQ(k.GetKind(), 0);
    EXPECT_EQ(k.GetBody2(), physics_->GetStaticBody());
    EXPECT_EQ(k.GetPosition2(), Point2D(0, 0));
  }
  EXPECT_EQ(Contacts()[3]->GetPosition1(), Point2D(7, 7));
  ASSERT_EQ(calls_.size(), 6u);
  EXPECT_EQ(calls_[0].other, b_.Get());
  // Calls for static records pass no other object.
  EXPECT_EQ(calls_[3].other, nullptr);
}

TEST_F(ContactBuilderTest, TheHookVetoesOrMakesContactsOneWay) {
  Touch(*a_, b_.Get(), Point2D(4, 0));
  Touch(*b_, a_.Get(), Point2D(46, 0));
  TouchStatic(*a_);

  Build([](HookCall&) { return false; });
  EXPECT_TRUE(Contacts().empty());
  // All nine calls still happen: A's 3 pair points, B's 3 pair points now that its record has
  // shapes, and A's 3 static points. Vetoing every one leaves the list empty.
  EXPECT_EQ(calls_.size(), 9u);

  // One-way for A against B only: A's pair contacts push A alone; B's own
  // pass adds its contacts normally.
  Build([&](HookCall& c) {
    if (c.object == a_.Get() && c.other == b_.Get()) Tandrel::Game::SetOneWayCollision(true);
    return true;
  });
  // The list runs: A's pair contacts 0..2, A's static contacts 3..5, then B's pair contacts 6..8.
  ASSERT_EQ(Contacts().size(), 9u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Contacts()[i]->GetBody1(), BodyOf(*a_));
    EXPECT_EQ(Contacts()[i]->GetBody2(), physics_->GetStaticBody()) << i;
    EXPECT_EQ(Contacts()[i]->GetKind(), 1);
  }
  // B's later pass is ordinary although the hook never clears the flag, so the flag affects only
  // the calls it was set in.
  for (size_t i = 6; i < 9; ++i) {
    EXPECT_EQ(Contacts()[i]->GetBody1(), BodyOf(*b_));
    EXPECT_EQ(Contacts()[i]->GetBody2(), BodyOf(*a_)) << i;
  }
  // The flag is global game state, so it is reset to keep it from leaking into other tests.
  Tandrel::Game::SetOneWayCollision(false);
}

TEST_F(ContactBuilderTest, OthersWithoutARecordOrABodyAndBrokenCounts) {
  // B wrote no record about A: position 2 is B's position.
  Touch(*a_, b_.Get(), Point2D(4, 0));
  // C has no body: it is never visited and its end of A's contacts is the
  // world.
  Touch(*a_, c_.Get(), Point2D(-4, 0));
  // A record of a collision object without an owner stands for the world.
  Touch(*a_, nullptr, Point2D(0, 4));
  TouchStatic(*c_);
  // A's three geometries of 3 points each give 9 contacts. C's static records are skipped because
  // C has no body, and B has no record about A.
  Build(nullptr);
  ASSERT_EQ(Contacts().size(), 9u);
  EXPECT_EQ(Contacts()[0]->GetBody2(), BodyOf(*b_));
  EXPECT_EQ(Contacts()[0]->GetPosition2(), Point2D(50, 0));
  EXPECT_EQ(Contacts()[3]->GetBody2(), physics_->GetStaticBody());
  EXPECT_EQ(Contacts()[6]->GetBody2(), physics_->GetStaticBody());
  // A geometry whose other is null still reaches the hook, with a null other.
  EXPECT_EQ(calls_[6].other, nullptr);

  // Point and record counts past what the records hold are bounded.
  Collision2D::CollisionResults& r = Results(*a_);
  r.geometries[0].lineSegments[0].numberOfIntersectedPoints = 9;
  r.geometries[0].currentCirclesNumber = 1000;
  r.currentGeometriesNumber = 1;
  // The negative static segment count must yield no static contacts instead of being read as a
  // huge count.
  r.currentLineSegmentsNumber = -4;
  const size_t before = Contacts().size();
  Build(nullptr);
  // 4 points of the segment record and the circle record's 1 (the spare
  // slots hold none); no static ones.
  EXPECT_EQ(Contacts().size() - before, 5u);
}

// The three engines wired as a game's frame drives them: a box dropped onto
// the ground lands on it and stays, its collision object starting the next
// frame where the position pass left the body.
TEST(WorldScene, ABoxDroppedOnTheGroundComesToRestOnIt) {
  // Worked: a square of side 2h and mass 1 has inertia (2h)² × 2 / 12 = 4h²/6. Dropped from 3h,
  // after 90 frames its centre should rest about h above the ground, its half-size.
  WorldScenes::BoxPile world(0);
  const float h = WorldScenes::kBoxHalf * WorldScenes::kPixelsPerMetre;
  WorldScenes::Owner* box = world.AddBody(1.0f, 4.0f * h * h / 6.0f, Point2D(0.0f, 3.0f * h), world.actors[0]);
  for (int frame = 0; frame < 90; ++frame) world.Step();
  const Physics2D::RigidBody* body = world.physics->GetRigidBody(box->GetPhysicsId());
  EXPECT_NEAR(body->GetPosition().y, h, 0.1f * h);
  EXPECT_NEAR(body->GetPosition().x, 0.0f, 0.1f * h);
  EXPECT_FALSE(world.physics->GetContacts().empty());
  const Collision2D::DynamicObject* object = world.collision.GetDynamicObject(box->GetCollisionId());
  ASSERT_NE(object, nullptr);
  // The collision object's old position matches the body within 1e-3, showing that each frame's
  // collision starts from where the physics position pass left the body.
  EXPECT_NEAR(object->GetOldPosition().y, body->GetPosition().y, 1e-3f);
}

}  // namespace
