// Textures and the scene through the real OpenGL pipeline (Mesa, SDL's
// offscreen driver): the placeholder picture for missing and bad files,
// power-of-two resizing and mip chains, the texture cache, reload and
// release of OpenGL names, and a golden image of a small scene drawn
// through a camera into an 800 × 600 viewport.
//
// The reference picture is tests/golden/SceneGL_scene.png. To make it
// again after a deliberate change, run this test with ZV_UPDATE_GOLDEN=1,
// look at the picture, and keep it only if it is right.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Engine_Camera.h"
#include "engine/Engine_Circle.h"
#include "engine/Engine_Lines.h"
#include "engine/Engine_RenderingApplication.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Engine_TransformationGroup.h"
#include "engine/Engine_Viewport.h"
#include "platform/PAL_Heap.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_MessagePump.h"
#include "renderer/Internal_TextureOGL.h"
#include "renderer/Renderer_Effect.h"
#include "renderer/Renderer_Texture.h"
#include "tests/ImageFiles.h"
#include "tests/RenderScenes.h"

namespace {

using Core::SmartPointer;
using Math::Vector3D;

const Engine::ApplicationSettings kSettings{800, 600, 60, 0, false, false};

class TestApp : public Engine::RenderingApplication {
 public:
  explicit TestApp(const Engine::ApplicationSettings& s) : Engine::RenderingApplication(s) {}
};

using ImageFiles::TempDir;
using ImageFiles::WriteBytes;
using ImageFiles::WritePng;

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  return px;
}

// Level `level` of a texture object: its size and RGBA pixels.
struct Level {
  GLint width = 0;
  GLint height = 0;
  std::vector<uint8_t> pixels;
};

Level ReadLevel(uint32_t name, int level) {
  Level l;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.height);
  if (l.width > 0 && l.height > 0) {
    l.pixels.resize(static_cast<size_t>(l.width * l.height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, l.pixels.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return l;
}

class SceneGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = new ("SceneGL_test", __LINE__) TestApp(kSettings);
    while (!PAL::PumpMessages()) {
    }
  }
  static void TearDownTestSuite() { app_.Reset(); }
  Renderer::IRenderer* Gl() { return app_->GetRenderer().Get(); }

  static SmartPointer<TestApp> app_;
  TempDir dir_{"zv_scenegl_"};
};
SmartPointer<TestApp> SceneGLTest::app_;

// ---- Textures ----

TEST_F(SceneGLTest, MissingCorruptAndShortFilesGiveThePlaceholder) {
  WritePng(dir_.File("good.png"), 8, 8, Solid(8, 8, 1, 2, 3));
  std::ifstream f(dir_.File("good.png"), std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> corrupt = png;
  for (size_t i = 37; i < corrupt.size(); i += 5) corrupt[i] = static_cast<uint8_t>(~corrupt[i]);
  WriteBytes(dir_.File("corrupt.png"), corrupt);
  // A raw surface file announcing 4 × 4 pixels but holding 10 bytes of them.
  std::vector<uint8_t> raw = {0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 16, 0, 0, 0};
  raw.resize(raw.size() + 10, 0x7F);
  WriteBytes(dir_.File("short.raw"), raw);

  for (const std::string& name : {dir_.File("missing.png"), dir_.File("corrupt.png"), dir_.File("short.raw")}) {
    for (bool mipmaps : {false, true}) {
      SCOPED_TRACE(name + (mipmaps ? " with mipmaps" : ""));
      SmartPointer<Renderer::ITexture> t = Renderer::LoadTexture(name, mipmaps);
      ASSERT_TRUE(t);
      EXPECT_EQ(t->GetWidth(), 256);
      EXPECT_EQ(t->GetHeight(), 256);
      EXPECT_EQ(t->HasMipmaps(), mipmaps);
      Level l = ReadLevel(t->GetName(), 0);
      ASSERT_EQ(l.width, 256);
      ASSERT_EQ(l.height, 256);
      const uint8_t* p = &l.pixels[(3 * 256 + 5) * 4];
      EXPECT_EQ(p[0], 6);
      EXPECT_EQ(p[1], 6);
      EXPECT_EQ(p[2], 6);
      EXPECT_EQ(p[3], 255);
      int wrong = 0;
      for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) wrong += l.pixels[(r * 256 + c) * 4 + 1] != (r ^ c);
      EXPECT_EQ(wrong, 0);
      // Drop the cached texture so the other mipmaps setting loads anew.
      t.Reset();
    }
  }
}

TEST_F(SceneGLTest, ImageTexturesKeepTheirSourceSizeAndBuildTheirOwnChain) {
  std::vector<uint8_t> px = Solid(100, 60, 200, 40, 10);
  // One transparent column on the right: its colour bleeds from the left.
  for (int y = 0; y < 60; ++y) {
    uint8_t* p = &px[(y * 100 + 99) * 4];
    p[0] = p[1] = p[2] = p[3] = 0;
  }
  WritePng(dir_.File("wide.png"), 100, 60, px);

  SmartPointer<Renderer::ITexture> plain = Renderer::LoadTexture(dir_.File("wide.png"), false);
  EXPECT_EQ(plain->GetWidth(), 100);
  EXPECT_EQ(plain->GetHeight(), 60);
  EXPECT_FALSE(plain->HasMipmaps());
  Level l0 = ReadLevel(plain->GetName(), 0);
  EXPECT_EQ(l0.width, Renderer::IsGLExtensionSupported("GL_ARB_texture_non_power_of_two") ? 100 : 128);
  ASSERT_FALSE(l0.pixels.empty());
  const uint8_t* edge = &l0.pixels[(10 * l0.width + l0.width - 1) * 4];
  EXPECT_EQ(edge[0], 200) << "colour bleed into the transparent column";
  EXPECT_EQ(edge[3], 0);

  // Without the extension: a 128 × 64 level 0, the texture still 100 × 60.
  auto* texture = static_cast<Renderer::TextureOGL*>(plain.Get());
  ASSERT_TRUE(texture->LoadImage(dir_.File("wide.png"), false, false, 4096));
  Level resized = ReadLevel(texture->GetName(), 0);
  EXPECT_EQ(resized.width, 128);
  EXPECT_EQ(resized.height, 64);
  EXPECT_EQ(texture->GetWidth(), 100);
  EXPECT_EQ(texture->GetHeight(), 60);
  EXPECT_NEAR(resized.pixels[(32 * 128 + 40) * 4 + 0], 200, 2);

  // With mipmaps every level down to 1 × 1 is uploaded and keeps the colour.
  SmartPointer<Renderer::ITexture> mipped = Renderer::LoadTexture(dir_.File("wide.png"), true);
  EXPECT_EQ(mipped, plain) << "a cache hit ignores the mipmaps argument";
  mipped.Reset();
  plain.Reset();
  texture = nullptr;
  mipped = Renderer::LoadTexture(dir_.File("wide.png"), true);
  EXPECT_TRUE(mipped->HasMipmaps());
  const int levels = static_cast<int>(Renderer::TextureOGL::MipLevelSizes(l0.width, l0.height, true).size());
  Level last = ReadLevel(mipped->GetName(), levels - 1);
  EXPECT_EQ(last.width, 1);
  EXPECT_EQ(last.height, 1);
  EXPECT_NEAR(last.pixels[0], 200, 3);
  EXPECT_NEAR(last.pixels[1], 40, 3);
}

TEST_F(SceneGLTest, TheCacheHoldsOneTexturePerNameUntilTheLastRelease) {
  const std::string name = dir_.File("cached.png");
  WritePng(name, 4, 4, Solid(4, 4, 9, 9, 9));
  Renderer::TextureCache* cache = Renderer::GetTextureCache();
  ASSERT_NE(cache, nullptr);
  const size_t before = cache->textures.size();

  SmartPointer<Renderer::ITexture> a = Renderer::LoadTexture(name, true);
  SmartPointer<Renderer::ITexture> b = Renderer::LoadTexture(name, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(cache->textures.size(), before + 1);
  EXPECT_EQ(cache->byName.count(name), 1u);
  a.Reset();
  EXPECT_EQ(cache->byName.count(name), 1u) << "still held by b";
  b.Reset();
  EXPECT_EQ(cache->byName.count(name), 0u);
  EXPECT_EQ(cache->textures.size(), before);

  // After the last release the file is read again.
  WritePng(name, 8, 2, Solid(8, 2, 9, 9, 9));
  SmartPointer<Renderer::ITexture> c = Renderer::LoadTexture(name, false);
  EXPECT_EQ(c->GetWidth(), 8);
  // Names are exact and case-sensitive.
  SmartPointer<Renderer::ITexture> other = Renderer::LoadTexture(dir_.File("CACHED.png"), false);
  EXPECT_NE(other, c);
}

TEST_F(SceneGLTest, ReloadAndReleaseNeverLeaveOrDoubleDeleteOpenGLNames) {
  WritePng(dir_.File("r.png"), 4, 4, Solid(4, 4, 50, 60, 70));
  SmartPointer<Renderer::ITexture> t = Renderer::LoadTexture(dir_.File("r.png"), false);
  const GLuint first = t->GetName();
  ASSERT_NE(first, 0u);
  t->Reload();
  const GLuint second = t->GetName();
  ASSERT_NE(second, 0u);
  Gl()->Present();  // a released name is deleted once the frame is submitted
  if (second != first) {
    EXPECT_FALSE(glIsTexture(first)) << "reload deletes the previous texture";
  }
  EXPECT_TRUE(glIsTexture(second));

  // Release forgets the name; OpenGL may hand it to the next texture, which
  // the released texture's destructor must then leave alone.
  t->Release();
  EXPECT_EQ(t->GetName(), 0u);
  Gl()->Present();
  EXPECT_FALSE(glIsTexture(second));
  WritePng(dir_.File("s.png"), 4, 4, Solid(4, 4, 1, 1, 1));
  SmartPointer<Renderer::ITexture> next = Renderer::LoadTexture(dir_.File("s.png"), false);
  const GLuint nextName = next->GetName();
  t.Reset();
  EXPECT_TRUE(glIsTexture(nextName));
  Level l = ReadLevel(nextName, 0);
  ASSERT_EQ(l.width, 4);
  EXPECT_EQ(l.pixels[0], 1);
}

// Everything OpenGL holds of a texture: its sizes, chain and every level.
struct Uploaded {
  int32_t width = 0, height = 0;
  bool mipmaps = false;
  std::vector<Level> levels;
  bool operator==(const Uploaded& o) const {
    if (width != o.width || height != o.height || mipmaps != o.mipmaps || levels.size() != o.levels.size())
      return false;
    for (size_t i = 0; i < levels.size(); ++i) {
      if (levels[i].width != o.levels[i].width || levels[i].height != o.levels[i].height ||
          levels[i].pixels != o.levels[i].pixels)
        return false;
    }
    return true;
  }
};

Uploaded ReadUploaded(Renderer::ITexture* t) {
  Uploaded u{t->GetWidth(), t->GetHeight(), t->HasMipmaps(), {}};
  for (int level = 0;; ++level) {
    Level l = ReadLevel(t->GetName(), level);
    if (l.width <= 0) break;
    u.levels.push_back(std::move(l));
    if (!t->HasMipmaps()) break;
  }
  return u;
}

TEST_F(SceneGLTest, PrefetchedPicturesBecomeTheTexturesTheirLoadsWouldMake) {
  std::vector<uint8_t> halfClear = Solid(100, 60, 200, 40, 10);
  for (size_t i = 3; i < halfClear.size(); i += 8) halfClear[i] = 0;
  WritePng(dir_.File("a.png"), 100, 60, halfClear);
  WritePng(dir_.File("b.png"), 256, 64, Solid(256, 64, 9, 90, 190));
  WritePng(dir_.File("c.png"), 1, 1, Solid(1, 1, 5, 6, 7));
  WriteBytes(dir_.File("bad.png"), {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  const std::vector<std::string> names = {dir_.File("a.png"), dir_.File("bad.png"), dir_.File("b.png"),
                                          dir_.File("missing.png"), dir_.File("c.png")};
  Renderer::TextureCache* cache = Renderer::GetTextureCache();
  ASSERT_NE(cache, nullptr);

  // Each load as it is made without a prefetch (a bad or missing file
  // gives the placeholder), then the same loads after a prefetch of them
  // all: the same textures, made in the same order.
  for (bool mipmaps : {true, false}) {
    SCOPED_TRACE(mipmaps ? "with mipmaps" : "level 0 alone");
    std::vector<Uploaded> own;
    for (const std::string& name : names) own.push_back(ReadUploaded(Renderer::LoadTexture(name, mipmaps).Get()));

    Renderer::PrefetchTextures(names, mipmaps);
    std::vector<SmartPointer<Renderer::ITexture>> held;
    for (size_t i = 0; i < names.size(); ++i) {
      held.push_back(Renderer::LoadTexture(names[i], mipmaps));
      EXPECT_TRUE(ReadUploaded(held.back().Get()) == own[i]) << names[i];
    }
    Renderer::EndTexturePrefetch();
    auto texture = cache->textures.end();
    std::advance(texture, -static_cast<std::ptrdiff_t>(names.size()));
    for (const std::string& name : names) EXPECT_EQ((*texture++)->GetFileName(), name);
  }
}

TEST_F(SceneGLTest, ATextureReleasedRightAfterItWasDrawnLeavesNoStorageBehind) {
  // 4 MB of level 0 with its chain: Mesa's software driver keeps for good
  // the storage of a texture deleted while the drawing that reads it was
  // never sent on to be rasterised, which SDL's offscreen window does not
  // do at the present. Released names are deleted after the frame is
  // submitted; nothing here forces the drawing on.
  WritePng(dir_.File("big.png"), 1024, 1024, Solid(1024, 1024, 30, 60, 90));
  auto drawAndRelease = [&] {
    SmartPointer<Renderer::ITexture> t = Renderer::LoadTexture(dir_.File("big.png"), true);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, t->GetName());
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
  };
  // Each drawn and released in a frame of its own, as the game does.
  auto frame = [&] {
    drawAndRelease();
    Gl()->Present();
  };
  frame();  // whatever the first draw sets up once
  const size_t before = PAL::HeapBytesInUse();
  for (int i = 0; i < 12; ++i) frame();
  glFinish();  // the last frame's drawing done: what it read is freed
  // Twelve lost chains would be 64 MB.
  EXPECT_LT(PAL::HeapBytesInUse(), before + (16u << 20));
}

// ---- Viewports and particle blending ----

// RGB at (x, y) counted from the bottom-left corner of the window.
std::vector<uint8_t> PixelFromBottom(Renderer::IRenderer* r, int x, int y) {
  std::vector<uint8_t> rgb(800 * 600 * 3);
  r->ReadBackBuffer(rgb.data(), rgb.size());
  const uint8_t* p = &rgb[static_cast<size_t>((y * 800 + x) * 3)];
  return {p[0], p[1], p[2]};
}

TEST_F(SceneGLTest, ViewportBackgroundFillsOnlyItsRectangle) {
  Renderer::IRenderer* r = Gl();
  WritePng(dir_.File("bg.png"), 16, 16, Solid(16, 16, 10, 200, 90));
  SmartPointer<Engine::SceneGraph> scene(new ("SceneGL_test", __LINE__) Engine::SceneGraph(r));
  scene->SetViewportCount(1);
  SmartPointer<Engine::Camera> camera(new ("SceneGL_test", __LINE__) Engine::Camera(45.0f, 0.1f, 1000.0f));
  scene->AddChild(camera);
  SmartPointer<Engine::Viewport> viewport(new ("SceneGL_test", __LINE__) Engine::Viewport(100, 50, 200, 100, 0));
  viewport->SetClearColor(Math::Color(1, 0, 0, 1));
  scene->ClearScreen(Math::Color(0, 0, 0, 1));
  scene->UpdateScene(0.0f);

  scene->Render(camera.Get(), viewport.Get());
  EXPECT_EQ(PixelFromBottom(r, 150, 80), (std::vector<uint8_t>{255, 0, 0})) << "cleared, no background yet";
  EXPECT_EQ(PixelFromBottom(r, 50, 80), (std::vector<uint8_t>{0, 0, 0})) << "outside: scissored";

  viewport->SetBackgroundImage(dir_.File("bg.png"));
  scene->Render(camera.Get(), viewport.Get());
  EXPECT_EQ(PixelFromBottom(r, 150, 80), (std::vector<uint8_t>{10, 200, 90}));
  EXPECT_EQ(PixelFromBottom(r, 299, 149), (std::vector<uint8_t>{10, 200, 90}));
  EXPECT_EQ(PixelFromBottom(r, 300, 80), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(PixelFromBottom(r, 150, 150), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_TRUE(scene->GetRenderQueue().GetBackgroundQuads().empty());
  const Renderer::ViewportRecord after = r->GetViewport();
  EXPECT_EQ(after.width, 800) << "the window's viewport is back";
}

TEST_F(SceneGLTest, EachParticleItemBlendsWithItsOwnFactors) {
  Renderer::IRenderer* r = Gl();
  WritePng(dir_.File("white.png"), 2, 2, Solid(2, 2, 255, 255, 255));
  SmartPointer<Renderer::ITexture> white = Renderer::LoadTexture(dir_.File("white.png"), false);
  SmartPointer<Engine::SceneGraph> scene(new ("SceneGL_test", __LINE__) Engine::SceneGraph(r));
  scene->SetViewportCount(1);
  Engine::RenderQueue& queue = scene->GetRenderQueue();

  const Math::Matrix4x4 savedProjection = r->GetProjectionMatrix();
  const Math::Matrix4x4 savedView = r->GetViewMatrix();
  r->SetProjectionMatrix(Math::OrthographicMatrix4x4(-1, 1, -1, 1));
  r->SetViewMatrix(Math::Matrix4x4());
  r->Clear(Math::Color(0.2f, 0.2f, 0.2f, 1.0f), 1.0f, 0);

  // Back item additive (source alpha, one), front item normal.
  struct Particle {
    float z;
    Math::Color color;
    int32_t source, destination;
  };
  const Particle particles[] = {{-0.5f, {0.4f, 0.0f, 0.0f, 1.0f}, Renderer::kBlendSourceAlpha, Renderer::kBlendOne},
                                {0.5f,
                                 {0.0f, 0.0f, 1.0f, 0.5f},
                                 Renderer::kBlendSourceAlpha,
                                 Renderer::kBlendOneMinusSourceAlpha}};
  for (const Particle& p : particles) {
    Engine::RenderItem item;
    item.worldMatrix = Math::TranslationMatrix4x4(0, 0, p.z) * Math::ScalingMatrix4x4(2, 2, 1);
    item.mesh = queue.GetUnitQuad();
    item.orderNumber = 0;
    item.texture = white;
    item.color = p.color;
    item.particleBlend = 1;
    item.blendSource = p.source;
    item.blendDestination = p.destination;
    queue.AddItem(item);
  }
  queue.Render();
  queue.Clear();
  // Additive: (0.6, 0.2, 0.2); then half blue over it: (0.3, 0.1, 0.6).
  const std::vector<uint8_t> centre = PixelFromBottom(r, 400, 300);
  EXPECT_NEAR(centre[0], 77, 3);
  EXPECT_NEAR(centre[1], 26, 3);
  EXPECT_NEAR(centre[2], 153, 3);
  r->SetProjectionMatrix(savedProjection);
  r->SetViewMatrix(savedView);
}

// ---- The golden scene ----

// A quad drawn through a mesh item with its own opaque effect: the
// texture replaces the colour and the quad is not transparent.
class OpaqueQuad : public Engine::Node {
 public:
  OpaqueQuad(float w, float h, Renderer::ITexture* texture) : w_(w), h_(h) {
    mesh_ = new ("SceneGL_test", __LINE__) Engine::Mesh();
    Engine::PrimitiveGroup group;
    group.first = 0;
    group.last = 5;
    mesh_->AddPrimitiveGroup(group);
    const float c[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    for (int i = 0; i < 6; ++i) {
      mesh_->AddVertex(Vector3D(c[i][0], c[i][1], 0.0f));
      mesh_->AddTexCoord(c[i][0] + 0.5f, c[i][1] + 0.5f);
      mesh_->AddIndex(i);
    }
    effect_ = Renderer::CreateBackgroundEffect();
    effect_->SetTexture(1, texture);
  }
  void Update(float) override {
    world_ = GetParent()->GetStoredWorldTransform() * Math::ScalingMatrix4x4(w_, h_, 1.0f);
  }
  void RenderTree() override { SubmitRenderItems(); }
  void SubmitRenderItems() override {
    Engine::RenderItem item;
    item.worldMatrix = world_;
    item.effect = effect_;
    item.mesh = mesh_;
    item.orderNumber = 0;
    Engine::RenderQueue::Instance()->AddItem(item);
  }

 private:
  float w_, h_;
  SmartPointer<Engine::Mesh> mesh_;
  SmartPointer<Renderer::Effect> effect_;
};

SmartPointer<Engine::TransformationGroup> At(float x, float y, float z) {
  SmartPointer<Engine::TransformationGroup> g(new ("SceneGL_test", __LINE__) Engine::TransformationGroup());
  g->SetLocalTransform(Math::TranslationMatrix4x4(x, y, z));
  return g;
}

// RGB of the window, top row first.
std::vector<uint8_t> ReadWindow(Renderer::IRenderer* r) {
  const int w = 800, h = 600;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(w * h * 3));
  r->ReadBackBuffer(bottomUp.data(), bottomUp.size());
  std::vector<uint8_t> topDown(bottomUp.size());
  for (int y = 0; y < h; ++y)
    std::copy_n(&bottomUp[static_cast<size_t>((h - 1 - y) * w * 3)], w * 3, &topDown[static_cast<size_t>(y * w * 3)]);
  return topDown;
}

const uint8_t* PixelAt(const std::vector<uint8_t>& rgb, int x, int yFromTop) {
  return &rgb[static_cast<size_t>((yFromTop * 800 + x) * 3)];
}

// Sprites drawn as batches give the picture they give drawn one by one:
// 120 overlapping translucent discs of one texture in many tints, scales,
// turns, texture cells and depths, with a HUD run on top. The corners are
// moved on the CPU in a batch and by OpenGL one by one, so an edge pixel
// may round the other way: at most one step in a channel, and rarely.
TEST_F(SceneGLTest, BatchesDrawThePictureOfTheItemsOneByOne) {
  Renderer::IRenderer* r = Gl();
  std::vector<uint8_t> discs(64 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      // Two cells: a soft disc and a hard one.
      const float dx = (x % 32) - 15.5f, dy = y - 15.5f;
      const float d = std::sqrt(dx * dx + dy * dy);
      uint8_t* p = &discs[(y * 64 + x) * 4];
      p[0] = static_cast<uint8_t>(x < 32 ? 255 : 120);
      p[1] = static_cast<uint8_t>(4 * y);
      p[2] = 200;
      p[3] = static_cast<uint8_t>(x < 32 ? std::clamp(255.0f * (15.0f - d) / 5.0f, 0.0f, 255.0f) : (d < 14 ? 255 : 0));
    }
  WritePng(dir_.File("discs.png"), 64, 32, discs);
  SmartPointer<Renderer::ITexture> texture = Renderer::LoadTexture(dir_.File("discs.png"), true);

  SmartPointer<Engine::SceneGraph> scene(new ("SceneGL_test", __LINE__) Engine::SceneGraph(r));
  scene->SetViewportCount(1);
  scene->SetViewportIndex(0);
  const float distance = 600.0f / (2.0f * std::tan(22.5f * 0.017453292f));
  auto eye = At(0, 0, distance);
  SmartPointer<Engine::Camera> camera(new ("SceneGL_test", __LINE__) Engine::Camera(45.0f, 0.1f, 10000.0f));
  scene->AddChild(eye);
  eye->AddChild(camera);
  SmartPointer<Engine::Viewport> viewport(new ("SceneGL_test", __LINE__) Engine::Viewport(0, 0, 800, 600, 0));
  viewport->SetClearColor(Math::Color(0.05f, 0.1f, 0.1f, 1.0f));
  std::vector<SmartPointer<RenderScenes::QuadNode>> quads;
  for (int i = 0; i < 120; ++i) {
    const bool hud = i >= 110;
    SmartPointer<Engine::TransformationGroup> g(new ("SceneGL_test", __LINE__) Engine::TransformationGroup());
    g->SetLocalTransform(Math::TranslationMatrix4x4(std::fmod(i * 137.0f, 700.0f) - 350.0f,
                                                    std::fmod(i * 91.0f, 500.0f) - 250.0f, (i % 7) * 3.0f - 9.0f) *
                         Math::RotationZMatrix4x4(i * 11.0f));
    const float side = 40.0f + (i % 5) * 23.0f;
    SmartPointer<RenderScenes::QuadNode> q(new ("SceneGL_test", __LINE__)
                                               RenderScenes::QuadNode(side, side * 0.8f, texture.Get()));
    q->color = Math::Color(0.3f + (i % 3) * 0.3f, 1.0f - (i % 4) * 0.2f, 0.5f, 0.35f + (i % 5) * 0.15f);
    q->SetHudObject(hud);
    q->textureMatrix = Math::TranslationMatrix4x4(i % 2 ? 0.5f : 0.0f, 0.0f, 0.0f) * Math::ScalingMatrix4x4(0.5f, 1, 1);
    g->AddChild(q);
    scene->AddChild(g);
    quads.push_back(q);
  }
  scene->UpdateScene(0.016f);
  // Then all in one translucent tint: a run of one colour draws with it as
  // the current colour instead of a colour array.
  for (const bool oneTint : {false, true}) {
    SCOPED_TRACE(oneTint ? "one tint" : "many tints");
    if (oneTint)
      for (const auto& q : quads) q->color = Math::Color(0.9f, 0.4f, 0.7f, 0.6f);
    std::vector<uint8_t> shots[2];
    for (int batching = 0; batching < 2; ++batching) {
      scene->GetRenderQueue().SetBatching(batching != 0);
      scene->Render(camera.Get(), viewport.Get());
      shots[batching] = ReadWindow(r);
    }
    int differing = 0, worst = 0;
    for (size_t i = 0; i < shots[0].size(); ++i) {
      const int d = std::abs(int(shots[0][i]) - int(shots[1][i]));
      differing += d != 0;
      worst = std::max(worst, d);
    }
    EXPECT_LE(worst, 1);
    EXPECT_LT(differing, static_cast<int>(shots[0].size() / 10000)) << "channel values that differ";
  }
  int submitted = 0;
  for (const auto& q : quads) submitted += q->submitted;
  EXPECT_GT(submitted, 300);  // most are in view, four times
}

TEST_F(SceneGLTest, GoldenSceneThroughCameraAndViewport) {
  Renderer::IRenderer* r = Gl();

  // Pictures: a checkerboard, and a disc that is transparent outside.
  std::vector<uint8_t> checker(64 * 64 * 4);
  std::vector<uint8_t> disc(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* c = &checker[(y * 64 + x) * 4];
      const bool odd = ((x / 8) + (y / 8)) % 2 != 0;
      c[0] = odd ? 240 : 30;
      c[1] = odd ? 140 : 110;
      c[2] = odd ? 20 : 120;
      c[3] = 255;
      uint8_t* d = &disc[(y * 64 + x) * 4];
      const float dx = x - 31.5f, dy = y - 31.5f;
      const bool inside = dx * dx + dy * dy < 30.0f * 30.0f;
      d[0] = d[1] = d[2] = 255;
      d[3] = inside ? 255 : 0;
    }
  WritePng(dir_.File("checker.png"), 64, 64, checker);
  WritePng(dir_.File("disc.png"), 64, 64, disc);
  SmartPointer<Renderer::ITexture> checkerTexture = Renderer::LoadTexture(dir_.File("checker.png"), true);
  SmartPointer<Renderer::ITexture> discTexture = Renderer::LoadTexture(dir_.File("disc.png"), true);
  SmartPointer<Renderer::ITexture> placeholder = Renderer::LoadTexture(dir_.File("none.png"), true);

  SmartPointer<Engine::SceneGraph> scene(new ("SceneGL_test", __LINE__) Engine::SceneGraph(r));
  scene->SetViewportCount(1);
  scene->SetViewportIndex(0);

  // The camera sits where one unit at z = 0 is one pixel.
  const float distance = 600.0f / (2.0f * std::tan(22.5f * 0.017453292f));
  auto eye = At(0, 0, distance);
  SmartPointer<Engine::Camera> camera(new ("SceneGL_test", __LINE__) Engine::Camera(45.0f, 0.1f, 10000.0f));
  scene->AddChild(eye);
  eye->AddChild(camera);
  SmartPointer<Engine::Viewport> viewport(new ("SceneGL_test", __LINE__) Engine::Viewport(0, 0, 800, 600, 0));
  viewport->SetClearColor(Math::Color(0.08f, 0.08f, 0.15f, 1.0f));

  // Opaque quads behind everything.
  auto addOpaque = [&](float x, float y, float z, float w, float h, Renderer::ITexture* t) {
    auto g = At(x, y, z);
    g->AddChild(SmartPointer<Engine::Node>(new ("SceneGL_test", __LINE__) OpaqueQuad(w, h, t)));
    scene->AddChild(g);
  };
  addOpaque(-230, 130, -50, 220, 160, checkerTexture.Get());
  addOpaque(240, 140, -100, 180, 180, placeholder.Get());

  // Three translucent discs overlapping, added front first: the queue must
  // still draw them back to front.
  struct Disc {
    float x, z;
    Math::Color tint;
  };
  const Disc discs[] = {{60, 20, {0.2f, 0.4f, 1.0f, 0.7f}},
                        {0, 0, {0.2f, 1.0f, 0.3f, 0.7f}},
                        {-60, -20, {1.0f, 0.2f, 0.2f, 0.7f}}};
  std::vector<SmartPointer<RenderScenes::QuadNode>> discNodes;
  for (const Disc& d : discs) {
    auto g = At(d.x, -90, d.z);
    SmartPointer<RenderScenes::QuadNode> q(new ("SceneGL_test", __LINE__)
                                               RenderScenes::QuadNode(160, 160, discTexture.Get()));
    q->color = d.tint;
    g->AddChild(q);
    scene->AddChild(g);
    discNodes.push_back(q);
  }
  // Far outside the view: culled, never submitted.
  auto farGroup = At(5000, 0, 0);
  SmartPointer<RenderScenes::QuadNode> outside(new ("SceneGL_test", __LINE__)
                                                   RenderScenes::QuadNode(50, 50, discTexture.Get()));
  farGroup->AddChild(outside);
  scene->AddChild(farGroup);

  // A HUD item in the top-left corner of the window (screen pass: origin
  // at the centre, one unit per pixel).
  auto hudGroup = At(-320, 240, 0);
  SmartPointer<RenderScenes::QuadNode> hud(new ("SceneGL_test", __LINE__)
                                               RenderScenes::QuadNode(120, 80, checkerTexture.Get()));
  hud->SetHudObject(true);
  hudGroup->AddChild(hud);
  scene->AddChild(hudGroup);

  // A line list framing the picture and a circle around the discs.
  SmartPointer<Engine::Lines> lines(new ("SceneGL_test", __LINE__) Engine::Lines());
  const Vector3D frame[] = {{-380, -280, 0}, {380, -280, 0}, {380, 280, 0}, {-380, 280, 0}};
  for (int i = 0; i < 4; ++i) lines->AddLine(frame[i], frame[(i + 1) % 4]);
  lines->AddLine(Vector3D(-380, -280, 0), Vector3D(380, 280, 0));
  lines->color = Math::Color(1.0f, 0.9f, 0.2f, 0.0f);  // the alpha is not used: the opacity is
  scene->AddChild(lines);
  auto circleGroup = At(0, -90, 10);
  SmartPointer<Engine::Circle> circle(new ("SceneGL_test", __LINE__) Engine::Circle(150.0f, 5));
  circle->color = Math::Color(0.3f, 0.9f, 1.0f, 1.0f);
  circleGroup->AddChild(circle);
  scene->AddChild(circleGroup);

  scene->UpdateScene(0.016f);
  scene->Render(camera.Get(), viewport.Get());
  const std::vector<uint8_t> shot = ReadWindow(r);

  EXPECT_EQ(outside->submitted, 0) << "outside the frustum";
  EXPECT_EQ(hud->submitted, 1);
  for (const auto& q : discNodes) EXPECT_EQ(q->submitted, 1);

  // Window coordinates from the top: world (x, y) at z = 0 is (400 + x, 300 - y).
  // Where the red (back) and green (middle) discs overlap, green is on top.
  const uint8_t* overlap = PixelAt(shot, 400 - 30, 300 + 90);
  EXPECT_GT(overlap[1], overlap[0]) << "green drawn over red";
  // Where green and blue overlap, blue (front) is on top.
  const uint8_t* front = PixelAt(shot, 400 + 30, 300 + 90);
  EXPECT_GT(front[2], front[1] / 2) << "blue drawn over green";
  // Outside every disc's circle of 30 texels the quad is transparent: the
  // clear colour shows through the corner of the red disc's quad.
  const uint8_t* corner = PixelAt(shot, 400 - 60 - 75, 300 + 90 + 75);
  EXPECT_NEAR(corner[0], 20, 3);
  EXPECT_NEAR(corner[2], 38, 3);
  // The HUD checker covers the top-left corner.
  const uint8_t* hudPixel = PixelAt(shot, 80 + 4, 60 - 36);
  EXPECT_TRUE(hudPixel[0] == 240 || hudPixel[0] == 30) << int(hudPixel[0]);

  const std::string golden =
      ImageFiles::GoldenPath("SceneGL_scene.png");
  if (std::getenv("ZV_UPDATE_GOLDEN")) {
    ImageFiles::WriteGolden(golden, 800, 600, shot);
    GTEST_SKIP() << "wrote " << golden;
  }
  PAL::DecodedImage reference;
  ASSERT_TRUE(PAL::DecodeImage(golden.c_str(), reference)) << golden;
  ASSERT_EQ(reference.width, 800);
  ASSERT_EQ(reference.height, 600);
  // Rasterisers differ in the last bit of a blend or an edge pixel: allow
  // a small difference per channel, and a few pixels beyond it.
  int64_t totalDifference = 0;
  int outliers = 0;
  for (int i = 0; i < 800 * 600; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(shot[static_cast<size_t>(i * 3 + c)]) - int(reference.pixels[static_cast<size_t>(i * 4 + c)]));
      totalDifference += d;
      worst = std::max(worst, d);
    }
    if (worst > 24) ++outliers;
  }
  EXPECT_LT(outliers, 800 * 600 / 200) << "pixels differing by more than 24 in a channel";
  EXPECT_LT(static_cast<double>(totalDifference) / (800.0 * 600.0 * 3.0), 1.5) << "mean difference per channel";
}

}  // namespace
