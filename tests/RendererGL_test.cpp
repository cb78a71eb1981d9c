// The OpenGL renderer against Mesa's real OpenGL (SDL's offscreen driver):
// clearing and reading back, the 26 state kinds and what each sends,
// textures, lights, matrices, techniques, draw calls and queued surfaces.
// OpenGL's own values are read back with glGet here, in the tests only:
// the renderer itself never asks.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Core_Initializer.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_Window.h"
#include "renderer/Internal_OGLRenderer.h"
#include "renderer/Internal_TextureOGL.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_CurrentColorState.h"
#include "renderer/Renderer_Pass.h"
#include "renderer/Renderer_Surface.h"
#include "renderer/Renderer_Technique.h"
#include "tests/SpecialFiles.h"

namespace {

using Core::SmartPointer;
using Math::Color;
using namespace Renderer;

// An odd width: rows of RGB bytes are then not a multiple of 4.
constexpr int32_t kWidth = 61;
// With 61 columns of RGB bytes, each row is 183 bytes, so a full back-buffer read is 61 x 47 x 3 =
// 8601 bytes.
constexpr int32_t kHeight = 47;

// A 2 x 2 texture of our own, so texture-unit states have something to
// act on.
class TestTexture : public ITexture {
 public:
  // Needs a current OpenGL context, so it is built only after the fixture has made the renderer.
  // Kind 1 makes a 2D texture and any other kind makes a 1D one. That matches GetKind, which the
  // renderer reads to choose the target to bind and enable.
  TestTexture(bool mipmaps, int32_t kind = 1) : mipmaps_(mipmaps), kind_(kind) {
    GLenum target = kind == 1 ? GL_TEXTURE_2D : GL_TEXTURE_1D;
    // Leaves the active unit's binding as the renderer left it.
    GLint previous = 0;
    // The previous name is read back so that creating the texture does not change the active
    // unit's binding. Otherwise the binding the renderer recorded for that unit would no longer
    // match OpenGL.
    glGetIntegerv(kind == 1 ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_1D, &previous);
    glGenTextures(1, &name_);
    glBindTexture(target, name_);
    // Four RGBA texels: red, green, blue, white. The 1D upload reads only the first two (eight
    // bytes).
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    if (kind == 1) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
      glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    // The saved name goes back on the same target, so the renderer's recorded binding matches
    // OpenGL again.
    glBindTexture(target, static_cast<GLuint>(previous));
  }
  // The name is deleted in whatever context is current when the last reference goes, so tests
  // release these before TearDown resets the renderer.
  ~TestTexture() override { glDeleteTextures(1, &name_); }
  int32_t GetWidth() const override { return 2; }
  int32_t GetHeight() const override { return 2; }
  int32_t GetFormat() const override { return 0; }
  // Returns the kind as given, so 0 here marks the 1D texture the renderer binds to GL_TEXTURE_1D.
  int32_t GetKind() const override { return kind_; }
  uint32_t GetName() const override { return name_; }
  void Reload() override {}
  void Release() override {}
  // Only the flag is reported, since no mip levels are uploaded. The unit tests use it to see
  // whether the renderer picks a mipmap minifying filter.
  bool HasMipmaps() const override { return mipmaps_; }
  std::string GetFileName() const override { return "test"; }

 private:
  GLuint name_ = 0;
  bool mipmaps_;
  int32_t kind_;
};

// A 16-bit index buffer that only counts its Bind and Unbind calls. The draw test then checks that
// SetIndexBuffer binds once and that passing nullptr unbinds once.
class TestIndexBuffer : public IIndexBuffer {
 public:
  explicit TestIndexBuffer(std::vector<uint16_t> indices) : indices_(std::move(indices)) {}
  void Bind() override { ++binds; }
  void Unbind() override { ++unbinds; }
  // False makes the renderer read GetData as uint16_t indices.
  bool Is32Bit() const override { return false; }
  const void* GetData() const override { return indices_.data(); }
  int binds = 0;
  int unbinds = 0;

 private:
  std::vector<uint16_t> indices_;
};

// Room for four values, so queries that return two (GL_POLYGON_MODE) or four (GL_SCISSOR_BOX)
// values do not write past the array. Only the first is returned.
GLint GetInt(GLenum what) {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(what, v);
  return v[0];
}
// Sixteen floats leave room for whole matrices such as GL_TEXTURE_MATRIX. Only the first is
// returned.
float GetFloat(GLenum what) {
  GLfloat v[16] = {};
  glGetFloatv(what, v);
  return v[0];
}
// Returns the first four floats, for colours such as GL_FOG_COLOR or GL_CURRENT_COLOR.
std::array<float, 4> GetFloat4(GLenum what) {
  GLfloat v[16] = {};
  glGetFloatv(what, v);
  return {v[0], v[1], v[2], v[3]};
}

// A column-major projection with one unit per pixel, origin bottom left.
Math::Matrix4x4 PixelProjection(float width, float height) {
  // Every element is zeroed first, so only the six entries set below are non-zero.
  Math::Matrix4x4 m;
  for (float& e : m.e) e = 0.0f;
  // e[0] and e[12] map x from 0..width to -1..1. For example, x = 0 gives -1 and x = 61 gives 2/61
  // x 61 - 1 = 1. e[5] and e[13] do the same for y. e[10] = -1 sends z = 0 to the middle of the
  // depth range, which gives the 0.5 depth the surface test relies on.
  m.e[0] = 2.0f / width;
  m.e[5] = 2.0f / height;
  m.e[10] = -1.0f;
  m.e[12] = -1.0f;
  m.e[13] = -1.0f;
  m.e[15] = 1.0f;
  return m;
}

// Starts from a default Math::Matrix4x4, which the texture-matrix test shows is the identity (its
// e[0] reads back as 1). Only the translation column is written.
Math::Matrix4x4 Translation(float x, float y, float z) {
  Math::Matrix4x4 m;
  m.e[12] = x;
  m.e[13] = y;
  m.e[14] = z;
  return m;
}

// Every test gets a new core, adapter reference, window and renderer, so OpenGL state left by one
// test never reaches the next.
class RendererGL : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created in dependency order: the core first, then the adapter the window's pixel format
    // comes from, then the window, then the renderer that draws into it.
    core_ = std::make_unique<Core::Initializer>();
    adapter_ = std::make_unique<AdapterReference>();
    window_ = std::make_unique<PAL::Window>(kWidth, kHeight);
    // A failed ASSERT in SetUp skips the test body, so no test runs without a window.
    ASSERT_NE(window_->GetHandle(), nullptr);
    RendererSettings settings(kWidth, kHeight);
    settings.window = window_.get();
    // CreateRenderer both makes the renderer and, as the later tests show, makes it the one
    // GetRenderer returns and the one whose context is current.
    renderer_ = CreateRenderer(settings);
    ASSERT_TRUE(renderer_);
    // gl_ reaches the OpenGL-only members, such as HasMultitexture, GetTextureUnitCount and
    // GetGLUExtensions, without taking a reference.
    gl_ = static_cast<OGLRenderer*>(renderer_.Get());
  }
  // Torn down in reverse order of creation. gl_ is cleared first because it points into the
  // renderer that is about to go.
  void TearDown() override {
    gl_ = nullptr;
    renderer_.Reset();
    window_.reset();
    adapter_.reset();
    core_.reset();
  }

  // RGBA of one pixel of the back buffer.
  std::array<int, 4> Pixel(int x, int y) {
    // Window coordinates count from the bottom-left pixel, so y = 0 is the lowest row.
    uint8_t p[4] = {0, 0, 0, 0};
    // With an alignment of 1, the four bytes are written with no padding, whatever alignment was
    // set before.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  // Plain flat drawing in window pixels: no depth test, no culling.
  void PrepareFlatDrawing() {
    // DepthBufferState starts with its test on (the "111" row below), so it is switched off here.
    // Flat shapes then draw whatever depth they land on.
    DepthBufferState depth;
    depth.testEnabled = false;
    renderer_->SetDepthBuffer(depth);
    CullingState culling;
    culling.enabled = false;
    renderer_->SetCulling(culling);
    // After this call one unit is one pixel, so vertex positions below are window pixels.
    renderer_->SetProjectionMatrix(PixelProjection(kWidth, kHeight));
    // Black cleared with depth 1, so any pixel found green was drawn by the test.
    renderer_->Clear(Color(0, 0, 0, 1), 1.0f, 0);
    // Green is the colour every flat shape draws in unless per-vertex colours are set.
    renderer_->SetCurrentColor(Color(0, 1, 0, 1));
  }

  std::unique_ptr<Core::Initializer> core_;
  std::unique_ptr<AdapterReference> adapter_;
  std::unique_ptr<PAL::Window> window_;
  // The owning reference. gl_ below only borrows from it.
  SmartPointer<IRenderer> renderer_;
  OGLRenderer* gl_ = nullptr;
};

// Both expected colours have alpha 255, because the clear and the current colour use alpha 1.
const std::array<int, 4> kBlack{0, 0, 0, 255};
const std::array<int, 4> kGreen{0, 255, 0, 255};

TEST_F(RendererGL, ClearedColourReadsBackAfterPresent) {
  // Red is chosen so that every byte in the read-back is either 255 or 0.
  renderer_->Clear(Color(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
  renderer_->Present();
  // The offscreen surface keeps its one buffer across the swap.
  const size_t needed = static_cast<size_t>(kWidth) * kHeight * 3;
  // 64 bytes of 0xAB after the 8601 needed ones act as a guard. If rows were padded to a 4-byte
  // alignment (184 instead of 183 bytes), the read would spill into it.
  std::vector<uint8_t> pixels(needed + 64, 0xAB);
  // The renderer is asked for exactly width x height x 3 RGB bytes, with no alpha.
  renderer_->ReadBackBuffer(pixels.data(), needed);
  for (size_t i = 0; i < needed; i += 3) {
    // The first failing byte stops the loop, so one wrong pixel does not print 8601 failures.
    ASSERT_EQ(pixels[i], 255) << "byte " << i;
    ASSERT_EQ(pixels[i + 1], 0);
    ASSERT_EQ(pixels[i + 2], 0);
  }
  // Rows are packed: nothing lands beyond width x height x 3 bytes.
  for (size_t i = needed; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0xAB) << "byte " << i;

  // A buffer too small for the rectangle is left alone.
  std::vector<uint8_t> small(needed - 1, 0xCD);
  // 8600 bytes is one short of the rectangle, so the expected result is that neither end is
  // touched.
  renderer_->ReadBackBuffer(small.data(), small.size());
  EXPECT_EQ(small.front(), 0xCD);
  EXPECT_EQ(small.back(), 0xCD);
}

// ---- The 26 state kinds ----

// Every field of a state, printed, so rows compare whole objects.
std::string Fields(const State& s) {
  // Bools and enumerations are streamed with no separator between them, so "111" reads as three
  // fields of 1. A State of a kind not listed gives an empty string.
  std::ostringstream o;
  // Prints a colour as (R,G,B,A), using the stream's default float format. That is why 0.2 appears
  // as 0.2 in the expected rows.
  auto c = [&o](const Color& x) {
    o << "(" << x.R << "," << x.G << "," << x.B << "," << x.A << ")";
  };
  // The eight texture-unit kinds print through the TexturingState branch, as seven values such as
  // "1000000".
  if (auto* m = dynamic_cast<const Material*>(&s)) {
    // The comma operator runs the calls left to right, so fields are printed in the order written.
    c(m->ambient), c(m->diffuse), c(m->specular), c(m->emission), o << m->shininess;
  } else if (auto* n = dynamic_cast<const NormalizeNormalsState*>(&s)) {
    o << n->enabled;
  } else if (auto* l = dynamic_cast<const LightingState*>(&s)) {
    c(l->globalAmbient), o << l->localViewer << l->enabled;
  } else if (auto* t = dynamic_cast<const TexturingState*>(&s)) {
    o << t->mode << t->filter << t->wrapS << t->wrapT << t->enabled << t->textureGeneration
      << t->oneDimensional;
  } else if (auto* li = dynamic_cast<const LineState*>(&s)) {
    o << li->width;
  } else if (auto* p = dynamic_cast<const PointState*>(&s)) {
    o << p->size;
  } else if (auto* d = dynamic_cast<const DitheringState*>(&s)) {
    o << d->enabled;
  } else if (auto* to = dynamic_cast<const TriangleOffsetState*>(&s)) {
    // Commas separate fields that can have more than one digit.
    o << to->factor << "," << to->units << "," << to->enabled;
  } else if (auto* st = dynamic_cast<const StencilBufferState*>(&s)) {
    // The comparison and the three operations print with no separators. Compare 7 and three
    // operations of 0 therefore read as "7000", followed by the reference and the two masks.
    o << st->compare << st->failOperation << st->depthFailOperation << st->passOperation << ","
      << st->reference << "," << st->compareMask << "," << st->writeMask << "," << st->enabled;
  } else if (auto* db = dynamic_cast<const DepthBufferState*>(&s)) {
    o << db->compare << db->testEnabled << db->writeEnabled;
  } else if (auto* sh = dynamic_cast<const ShadingState*>(&s)) {
    o << sh->model;
  } else if (auto* f = dynamic_cast<const FillingState*>(&s)) {
    o << f->mode;
  } else if (auto* fo = dynamic_cast<const FogState*>(&s)) {
    // The comma operator keeps the order: mode, then the colour, then the numbers.
    o << fo->mode, c(fo->color),
        o << fo->start << "," << fo->end << "," << fo->density << "," << fo->enabled;
  } else if (auto* cu = dynamic_cast<const CullingState*>(&s)) {
    o << cu->face << cu->enabled;
  } else if (auto* at = dynamic_cast<const AlphaTestingState*>(&s)) {
    o << at->compare << "," << at->reference << "," << at->enabled;
  } else if (auto* ab = dynamic_cast<const AlphaBlendingState*>(&s)) {
    o << ab->source << "," << ab->destination << "," << ab->enabled;
  } else if (auto* sc = dynamic_cast<const ScissorState*>(&s)) {
    o << sc->x << "," << sc->y << "," << sc->width << "," << sc->height << "," << sc->enabled;
  } else if (auto* cm = dynamic_cast<const ColorMaskState*>(&s)) {
    o << cm->red << cm->green << cm->blue << cm->alpha;
  } else if (auto* cc = dynamic_cast<const CurrentColorState*>(&s)) {
    c(cc->color);
  }
  return o.str();
}

// An unchecked cast. Each caller passes an object made by the same case's make, so the kind always
// matches.
template <class T>
T& As(State& s) {
  return static_cast<T&>(s);
}

// One row per state kind, used by the two table-driven tests below. The strings are Fields output
// for the same kind.
struct KindCase {
  const char* name;
  std::function<State*()> make;        // a default-constructed object of the kind
  std::string initial;                 // the renderer's copy right after construction
  std::function<void(State&)> change;  // values other than the defaults
  std::string reset;                   // the changed object after Reset
  std::function<void()> expectOpenGL;  // OpenGL after the changed state was set
};

// Checks of one texture unit after it was set with kUnitChange below.
void ExpectUnitInOpenGL(int unit) {
  // Leaves this unit active, so that the glGet calls below read this unit's texture environment,
  // generation and bound texture.
  glActiveTexture(GL_TEXTURE0 + unit);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint v = 0;
  // Linear gives a plain GL_LINEAR minifying filter here, because the bound TestTexture reports no
  // mipmaps.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
  EXPECT_EQ(v, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
  EXPECT_EQ(v, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
  EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
  EXPECT_EQ(v, GL_CLAMP_TO_BORDER);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
  EXPECT_EQ(v, GL_MODULATE);
  // A 2D unit with generation on enables all four coordinates. The 1D test below expects only S.
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) {
    EXPECT_TRUE(glIsEnabled(gen));
  }
  glGetTexGeniv(GL_Q, GL_TEXTURE_GEN_MODE, &v);
  EXPECT_EQ(v, GL_EYE_LINEAR);
  GLfloat plane[4] = {};
  // With eye-linear generation, T's plane is expected to be (0, 1, 0, 0).
  glGetTexGenfv(GL_T, GL_EYE_PLANE, plane);
  EXPECT_EQ((std::array<float, 4>{plane[0], plane[1], plane[2], plane[3]}),
            (std::array<float, 4>{0, 1, 0, 0}));
}

// The values ExpectUnitInOpenGL checks for. Wrap S and wrap T differ, so a mix-up between the two
// would show.
void UnitChange(State& s) {
  auto& t = As<TexturingState>(s);
  t.mode = kEnvironmentModulate;
  t.filter = kFilterLinear;
  t.wrapS = kWrapClampToEdge;
  t.wrapT = kWrapClampToBorder;
  t.enabled = true;
  t.textureGeneration = true;
}

// One row per texture unit N. The starting copy is "1000000": mode 1 and the other six fields 0.
// After Reset it is "1000010": textureGeneration is 1 while the starting copy has 0.
#define UNIT_CASE(N)                                                                       \
  KindCase {                                                                               \
    "texture unit " #N, [] { return new TextureUnit##N##State(); }, "1000000", UnitChange, \
        "1000010", [] { ExpectUnitInOpenGL(N); }                                           \
  }

// 26 rows: material, normalize normals, lighting, the eight units from 7 down to 0, then line
// through current colour. The first test asserts this count. Rows run in this order against one
// renderer.
std::vector<KindCase> KindCases() {
  return {
      {"material", [] { return new Material(); },
       "(0.2,0.2,0.2,1)(0.8,0.8,0.8,1)(0,0,0,1)(0,0,0,1)0",
       [](State& s) {
         // Each field gets a value unlike its default, so a field that was not sent shows up.
         auto& m = As<Material>(s);
         m.ambient = Color(0.1f, 0.2f, 0.3f, 1);
         m.diffuse = Color(0.5f, 0.5f, 0.5f, 0.5f);
         m.specular = Color(1, 1, 1, 1);
         m.emission = Color(0.25f, 0, 0, 1);
         m.shininess = 32;
       },
       "(0.2,0.2,0.2,1)(0,0,0,1)(0,0,0,1)(0,0,0,1)0",
       [] {
         GLfloat v[4];
         // Ambient and shininess are read from GL_BACK, the others from GL_FRONT. The material is
         // thus expected on both faces.
         glGetMaterialfv(GL_BACK, GL_AMBIENT, v);
         EXPECT_FLOAT_EQ(v[2], 0.3f);
         glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
         EXPECT_FLOAT_EQ(v[3], 0.5f);
         glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
         EXPECT_FLOAT_EQ(v[0], 1.0f);
         glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
         EXPECT_FLOAT_EQ(v[0], 0.25f);
         glGetMaterialfv(GL_BACK, GL_SHININESS, v);
         EXPECT_FLOAT_EQ(v[0], 32.0f);
       }},
      {"normalize normals", [] { return new NormalizeNormalsState(); }, "0",
       [](State& s) { As<NormalizeNormalsState>(s).enabled = true; }, "0",
       [] { EXPECT_TRUE(glIsEnabled(GL_NORMALIZE)); }},
      {"lighting", [] { return new LightingState(); }, "(0.2,0.2,0.2,1)10",
       [](State& s) {
         auto& l = As<LightingState>(s);
         l.globalAmbient = Color(0.5f, 0.25f, 0, 1);
         // Local viewer is turned off, the opposite of its default, so that
         // GL_LIGHT_MODEL_LOCAL_VIEWER reading 0 proves it was sent.
         l.localViewer = false;
         l.enabled = true;
       },
       "(0.2,0.2,0.2,1)10",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
         EXPECT_EQ(GetInt(GL_LIGHT_MODEL_LOCAL_VIEWER), 0);
         EXPECT_EQ(GetFloat4(GL_LIGHT_MODEL_AMBIENT), (std::array<float, 4>{0.5f, 0.25f, 0, 1}));
       }},
      UNIT_CASE(7),
      UNIT_CASE(6),
      UNIT_CASE(5),
      UNIT_CASE(4),
      UNIT_CASE(3),
      UNIT_CASE(2),
      UNIT_CASE(1),
      UNIT_CASE(0),
      {"line", [] { return new LineState(); }, "1", [](State& s) { As<LineState>(s).width = 3; },
       "1", [] { EXPECT_FLOAT_EQ(GetFloat(GL_LINE_WIDTH), 3.0f); }},
      {"point", [] { return new PointState(); }, "1", [](State& s) { As<PointState>(s).size = 4; },
       "1", [] { EXPECT_FLOAT_EQ(GetFloat(GL_POINT_SIZE), 4.0f); }},
      {"dithering", [] { return new DitheringState(); }, "1",
       [](State& s) { As<DitheringState>(s).enabled = false; }, "1",
       [] { EXPECT_FALSE(glIsEnabled(GL_DITHER)); }},
      {"triangle offset", [] { return new TriangleOffsetState(); }, "0,0,0",
       [](State& s) {
         auto& t = As<TriangleOffsetState>(s);
         t.factor = 1.5f;
         t.units = 2;
         t.enabled = true;
       },
       "0,0,0",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
         EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), 1.5f);
         EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 2.0f);
       }},
      {"stencil buffer", [] { return new StencilBufferState(); }, "7000,0,4294967295,4294967295,0",
       [](State& s) {
         auto& t = As<StencilBufferState>(s);
         t.compare = kCompareGreaterEqual;
         t.failOperation = kStencilReplace;
         t.depthFailOperation = kStencilIncrement;
         t.passOperation = kStencilInvert;
         t.reference = 5;
         // The compare and write masks get disjoint bits, so swapping them would fail both checks.
         t.compareMask = 0xF0;
         t.writeMask = 0x0F;
         t.enabled = true;
       },
       "7000,0,4294967295,4294967295,0",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
         EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_GEQUAL);
         EXPECT_EQ(GetInt(GL_STENCIL_FAIL), GL_REPLACE);
         EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR);
         EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_PASS), GL_INVERT);
         EXPECT_EQ(GetInt(GL_STENCIL_REF), 5);
         EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 0xF0);
         EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK), 0x0F);
       }},
      {"depth buffer", [] { return new DepthBufferState(); }, "111",
       [](State& s) {
         auto& d = As<DepthBufferState>(s);
         d.compare = kCompareNotEqual;
         d.testEnabled = true;
         // Writes are turned off so that GL_DEPTH_WRITEMASK reads GL_FALSE.
         d.writeEnabled = false;
       },
       "111",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
         EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_NOTEQUAL);
         EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
       }},
      {"shading", [] { return new ShadingState(); }, "1",
       [](State& s) { As<ShadingState>(s).model = kShadingFlat; }, "1",
       [] { EXPECT_EQ(GetInt(GL_SHADE_MODEL), GL_FLAT); }},
      {"filling", [] { return new FillingState(); }, "2",
       [](State& s) { As<FillingState>(s).mode = kFillLines; }, "2",
       [] {
         // GL_POLYGON_MODE returns the front and back modes, and both are expected to be lines.
         GLint modes[2] = {0, 0};
         glGetIntegerv(GL_POLYGON_MODE, modes);
         EXPECT_EQ(modes[0], GL_LINE);
         EXPECT_EQ(modes[1], GL_LINE);
       }},
      {"fog", [] { return new FogState(); }, "0(1,1,1,1)0,100,0,0",
       [](State& s) {
         auto& f = As<FogState>(s);
         f.mode = kFogExponential;
         f.color = Color(1, 0, 0, 1);
         f.start = 2;
         f.end = 20;
         f.density = 0.5f;
         f.enabled = true;
       },
       "0(1,0,0,1)0,100,0,0",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_FOG));
         EXPECT_EQ(GetInt(GL_FOG_MODE), GL_EXP);
         EXPECT_EQ(GetFloat4(GL_FOG_COLOR), (std::array<float, 4>{1, 0, 0, 1}));
         EXPECT_FLOAT_EQ(GetFloat(GL_FOG_START), 2.0f);
         EXPECT_FLOAT_EQ(GetFloat(GL_FOG_END), 20.0f);
         EXPECT_FLOAT_EQ(GetFloat(GL_FOG_DENSITY), 0.5f);
       }},
      {"culling", [] { return new CullingState(); }, "01",
       [](State& s) { As<CullingState>(s).face = kCullFront; }, "01",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
         EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
       }},
      {"alpha testing", [] { return new AlphaTestingState(); }, "7,0,0",
       [](State& s) {
         auto& a = As<AlphaTestingState>(s);
         a.compare = kCompareGreater;
         a.reference = 0.5f;
         a.enabled = true;
       },
       "7,0,0",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
         EXPECT_EQ(GetInt(GL_ALPHA_TEST_FUNC), GL_GREATER);
         EXPECT_FLOAT_EQ(GetFloat(GL_ALPHA_TEST_REF), 0.5f);
       }},
      {"alpha blending", [] { return new AlphaBlendingState(); }, "6,7,0",
       [](State& s) {
         auto& a = As<AlphaBlendingState>(s);
         a.source = kBlendOne;
         a.destination = kBlendOneMinusDestinationAlpha;
         a.enabled = true;
       },
       "6,7,0",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_BLEND));
         EXPECT_EQ(GetInt(GL_BLEND_SRC), GL_ONE);
         EXPECT_EQ(GetInt(GL_BLEND_DST), GL_ONE_MINUS_DST_ALPHA);
       }},
      {"scissor", [] { return new ScissorState(); }, "0,0,640,480,0",
       [](State& s) {
         auto& c = As<ScissorState>(s);
         c.x = 3;
         c.y = 4;
         c.width = 20;
         c.height = 10;
         c.enabled = true;
       },
       "0,0,640,480,0",
       [] {
         EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
         GLint box[4];
         glGetIntegerv(GL_SCISSOR_BOX, box);
         EXPECT_EQ((std::array<GLint, 4>{box[0], box[1], box[2], box[3]}),
                   (std::array<GLint, 4>{3, 4, 20, 10}));
       }},
      {"colour mask", [] { return new ColorMaskState(); }, "1111",
       [](State& s) {
         As<ColorMaskState>(s).green = false;
         As<ColorMaskState>(s).alpha = false;
       },
       "1111",
       [] {
         GLboolean mask[4];
         glGetBooleanv(GL_COLOR_WRITEMASK, mask);
         EXPECT_EQ((std::array<int, 4>{mask[0], mask[1], mask[2], mask[3]}),
                   (std::array<int, 4>{1, 0, 1, 0}));
       }},
      // The renderer starts with an opaque black current colour, not the
      // kind's white default.
      {"current colour", [] { return new CurrentColorState(); }, "(0,0,0,1)",
       [](State& s) { As<CurrentColorState>(s).color = Color(0.5f, 0.25f, 1, 0.75f); }, "(1,1,1,1)",
       [] {
         EXPECT_EQ(GetFloat4(GL_CURRENT_COLOR), (std::array<float, 4>{0.5f, 0.25f, 1, 0.75f}));
       }},
  };
}

// For each kind, a changed object is first overwritten by Fetch, so a field Fetch missed would
// keep its changed value and fail the compare. The changed object is then applied and checked in
// OpenGL, fetched back into a fresh object, and finally reset.
TEST_F(RendererGL, EveryStateKindSetsGetsResetsAndReachesOpenGL) {
  std::vector<KindCase> cases = KindCases();
  // Guards the table: adding or dropping a kind must update this count.
  ASSERT_EQ(cases.size(), 26u);
  // Texture units act on the texture bound to them.
  std::vector<SmartPointer<ITexture>> textures;
  // A unit state reaches OpenGL only while a texture is bound on that unit (see the no-texture
  // test below). All eight units therefore get one first.
  for (int32_t unit = 0; unit < 8; ++unit) {
    textures.emplace_back(new TestTexture(false));
    renderer_->SetTexture(unit, textures.back().Get());
  }
  for (const KindCase& k : cases) {
    SCOPED_TRACE(k.name);
    // make returns a new object that the SmartPointer takes over.
    SmartPointer<State> fetched(k.make());
    k.change(*fetched);
    // Rows run in order on one renderer, but each kind is fetched before its own Apply. The
    // starting copy is therefore still the renderer's initial one.
    fetched->Fetch(renderer_.Get());
    EXPECT_EQ(Fields(*fetched), k.initial) << "the renderer's starting copy";

    SmartPointer<State> changed(k.make());
    k.change(*changed);
    changed->Apply(renderer_.Get());
    // Each expectOpenGL reads OpenGL directly, so it shows what Apply sent rather than the
    // renderer's copy.
    k.expectOpenGL();
    SmartPointer<State> back(k.make());
    back->Fetch(renderer_.Get());
    // Compared field by field through the printed form, so every field must round-trip, not only
    // the ones OpenGL was checked for.
    EXPECT_EQ(Fields(*back), Fields(*changed)) << "get after set";

    // Reset works on the local object only. The renderer keeps the changed values.
    changed->Reset();
    EXPECT_EQ(Fields(*changed), k.reset) << "reset values";
  }
}

// Apply then Fetch of untouched defaults must give the same fields. This includes current colour,
// whose starting copy is not its default.
TEST_F(RendererGL, DefaultStatesAppliedAndFetchedCompareEqual) {
  for (const KindCase& k : KindCases()) {
    SCOPED_TRACE(k.name);
    SmartPointer<State> state(k.make());
    state->Apply(renderer_.Get());
    SmartPointer<State> back(k.make());
    back->Fetch(renderer_.Get());
    EXPECT_EQ(Fields(*back), Fields(*state));
  }
}

// Enumerated values outside and at the edges of their tables.
TEST_F(RendererGL, EnumerationsMapToTheirOpenGLValues) {
  // Each row sets one enumeration value and reads back the OpenGL value it is expected to become.
  struct MapCase {
    const char* what;
    int32_t value;
    std::function<void(int32_t)> set;
    GLenum query;
    GLint expected;
  };
  // A raw pointer is enough for the lambdas, because the fixture keeps the renderer alive for the
  // whole test.
  IRenderer* r = renderer_.Get();
  // Each setter changes one field of an otherwise default state, so the query reflects that field
  // alone.
  auto depth = [r](int32_t v) {
    DepthBufferState s;
    s.compare = v;
    r->SetDepthBuffer(s);
  };
  auto alpha = [r](int32_t v) {
    AlphaTestingState s;
    s.compare = v;
    r->SetAlphaTesting(s);
  };
  auto blendSource = [r](int32_t v) {
    AlphaBlendingState s;
    s.source = v;
    r->SetAlphaBlending(s);
  };
  auto blendDestination = [r](int32_t v) {
    AlphaBlendingState s;
    s.destination = v;
    r->SetAlphaBlending(s);
  };
  auto stencilPass = [r](int32_t v) {
    StencilBufferState s;
    s.passOperation = v;
    r->SetStencilBuffer(s);
  };
  auto shading = [r](int32_t v) {
    ShadingState s;
    s.model = v;
    r->SetShading(s);
  };
  auto filling = [r](int32_t v) {
    FillingState s;
    s.mode = v;
    r->SetFilling(s);
  };
  auto fog = [r](int32_t v) {
    FogState s;
    s.mode = v;
    r->SetFog(s);
  };
  auto cull = [r](int32_t v) {
    CullingState s;
    s.face = v;
    r->SetCulling(s);
  };
  // Rows run in order on one renderer. Each out-of-range row follows a row that set a different
  // value, so its expected value proves a write took place. For example, "depth unknown" (8)
  // follows GL_ALWAYS and expects GL_NEVER.
  const MapCase cases[] = {
      {"depth never", 0, depth, GL_DEPTH_FUNC, GL_NEVER},
      {"depth less", 1, depth, GL_DEPTH_FUNC, GL_LESS},
      {"depth equal", 2, depth, GL_DEPTH_FUNC, GL_EQUAL},
      {"depth less-equal", 3, depth, GL_DEPTH_FUNC, GL_LEQUAL},
      {"depth greater", 4, depth, GL_DEPTH_FUNC, GL_GREATER},
      {"depth 5 is greater-equal", 5, depth, GL_DEPTH_FUNC, GL_GEQUAL},
      {"depth 6 is not-equal", 6, depth, GL_DEPTH_FUNC, GL_NOTEQUAL},
      {"depth always", 7, depth, GL_DEPTH_FUNC, GL_ALWAYS},
      {"depth unknown", 8, depth, GL_DEPTH_FUNC, GL_NEVER},
      {"alpha unknown", -1, alpha, GL_ALPHA_TEST_FUNC, GL_NEVER},
      {"blend zero", 0, blendSource, GL_BLEND_SRC, GL_ZERO},
      {"blend source colour", 2, blendDestination, GL_BLEND_DST, GL_SRC_COLOR},
      {"blend one minus source colour", 3, blendDestination, GL_BLEND_DST, GL_ONE_MINUS_SRC_COLOR},
      {"blend destination colour", 4, blendSource, GL_BLEND_SRC, GL_DST_COLOR},
      {"blend one minus destination colour", 5, blendSource, GL_BLEND_SRC, GL_ONE_MINUS_DST_COLOR},
      {"blend destination alpha", 8, blendSource, GL_BLEND_SRC, GL_DST_ALPHA},
      {"blend saturate", 10, blendSource, GL_BLEND_SRC, GL_SRC_ALPHA_SATURATE},
      {"blend 11 is zero", 11, blendSource, GL_BLEND_SRC, GL_ZERO},
      {"stencil zero", 1, stencilPass, GL_STENCIL_PASS_DEPTH_PASS, GL_ZERO},
      {"stencil decrement", 4, stencilPass, GL_STENCIL_PASS_DEPTH_PASS, GL_DECR},
      {"stencil 9 keeps", 9, stencilPass, GL_STENCIL_PASS_DEPTH_PASS, GL_KEEP},
      {"shading 2 is flat", 2, shading, GL_SHADE_MODEL, GL_FLAT},
      {"shading smooth", 1, shading, GL_SHADE_MODEL, GL_SMOOTH},
      {"filling points", 0, filling, GL_POLYGON_MODE, GL_POINT},
      {"filling 5 fills", 5, filling, GL_POLYGON_MODE, GL_FILL},
      {"fog linear", 0, fog, GL_FOG_MODE, GL_LINEAR},
      {"fog 7 is exp2", 7, fog, GL_FOG_MODE, GL_EXP2},
      {"cull back", 0, cull, GL_CULL_FACE_MODE, GL_BACK},
      {"cull 3 is front", 3, cull, GL_CULL_FACE_MODE, GL_FRONT},
  };
  // Each set is checked straight away, before the next row overwrites the same OpenGL state.
  for (const MapCase& c : cases) {
    c.set(c.value);
    EXPECT_EQ(GetInt(c.query), c.expected) << c.what;
  }
}

// The minifying filter depends on the bound texture: with mipmaps, filter 0 gives
// GL_NEAREST_MIPMAP_NEAREST and filter 1 gives GL_LINEAR_MIPMAP_LINEAR. Filter 5 is out of range
// and gives plain GL_NEAREST even with mipmaps.
TEST_F(RendererGL, TextureUnitEnumerationsFollowTheBoundTexture) {
  struct UnitCase {
    bool mipmaps;
    int32_t mode, filter, wrap;
    GLint env, mag, min, glWrap;
  };
  const UnitCase cases[] = {
      {false, 0, 0, 0, GL_REPLACE, GL_NEAREST, GL_NEAREST, GL_REPEAT},
      {true, 1, 0, 1, GL_DECAL, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_CLAMP},
      {true, 3, 1, 2, GL_BLEND, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE},
      {true, 9, 5, 8, GL_BLEND, GL_NEAREST, GL_NEAREST, GL_CLAMP},
  };
  for (const UnitCase& c : cases) {
    // A new texture for each row, so each row's filter and wrap values are checked on a texture
    // with no parameters set by earlier rows.
    SmartPointer<ITexture> texture(new TestTexture(c.mipmaps));
    renderer_->SetTexture(2, texture.Get());
    TextureUnit2State unit;
    unit.mode = c.mode;
    unit.filter = c.filter;
    unit.wrapS = c.wrap;
    renderer_->SetTextureUnit2(unit);
    // Selects unit 2 before reading, so the environment and texture parameters come from the unit
    // just set.
    glActiveTexture(GL_TEXTURE2);
    GLint v = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
    EXPECT_EQ(v, c.env) << "mode " << c.mode;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, c.mag) << "filter " << c.filter;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, c.min) << "filter " << c.filter << " mipmaps " << c.mipmaps;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, c.glWrap) << "wrap " << c.wrap;
  }
}

TEST_F(RendererGL, OneDimensionalUnitGeneratesSFromTheZeroObjectPlane) {
  // Kind 0 makes the 1D TestTexture.
  SmartPointer<ITexture> texture(new TestTexture(false, 0));
  renderer_->SetTexture(1, texture.Get());
  glActiveTexture(GL_TEXTURE1);
  GLint bound = 0;
  // Setting a kind-0 texture is expected to bind it to the unit's 1D target.
  glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture->GetName());

  TextureUnit1State unit;
  unit.enabled = true;
  unit.oneDimensional = true;
  unit.textureGeneration = true;
  // Wrap T is set to a non-default value, so that reading GL_REPEAT below shows it was not sent
  // for a 1D unit.
  unit.wrapT = kWrapClampToEdge;
  renderer_->SetTextureUnit1(unit);
  // Reselects unit 1 before the queries, so they read that unit's enables and generation.
  glActiveTexture(GL_TEXTURE1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
  GLint v = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &v);
  EXPECT_EQ(v, GL_OBJECT_LINEAR);
  // Filled with 9s first, so zeros can only come from the query.
  GLfloat plane[4] = {9, 9, 9, 9};
  glGetTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  EXPECT_EQ((std::array<float, 4>{plane[0], plane[1], plane[2], plane[3]}),
            (std::array<float, 4>{0, 0, 0, 0}));
  // One-dimensional units leave wrap T alone.
  glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, &v);
  // GL_REPEAT is OpenGL's initial wrap mode, so any value the renderer sent would show here.
  EXPECT_EQ(v, GL_REPEAT);
}

TEST_F(RendererGL, UnitStateWithoutTextureReachesNothingAndIsNotReplayed) {
  // Clears unit 0's texture, so the unit state below has nothing to act on.
  renderer_->SetTexture(0, nullptr);
  TextureUnit0State unit;
  unit.enabled = true;
  unit.filter = kFilterLinear;
  renderer_->SetTextureUnit0(unit);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  TextureUnit0State back;
  // Fetch reads the renderer's copy, which has taken the new values even though OpenGL did not.
  renderer_->GetTextureUnit0(back);
  EXPECT_TRUE(back.enabled);  // the copy is updated all the same

  SmartPointer<ITexture> texture(new TestTexture(false));
  // Binding a texture afterwards is expected not to replay the stored unit state: the unit stays
  // disabled and the texture keeps OpenGL's defaults.
  renderer_->SetTexture(0, texture.Get());
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
  EXPECT_EQ(v, GL_NEAREST_MIPMAP_LINEAR);  // OpenGL's own default, untouched
}

TEST_F(RendererGL, TexturesBindPerUnitAndOutOfRangeUnitsAreIgnored) {
  // The rest of the test relies on multitexture, so it stops here without it.
  ASSERT_TRUE(gl_->HasMultitexture());
  EXPECT_EQ(gl_->GetTextureUnitCount(), GetInt(GL_MAX_TEXTURE_UNITS));

  SmartPointer<ITexture> texture(new TestTexture(false));
  renderer_->SetTexture(3, texture.Get());
  // SetTexture selects the unit it binds on, both in the renderer's record and in
  // GL_ACTIVE_TEXTURE.
  EXPECT_EQ(gl_->GetCurrentTextureUnit(), 3);
  EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  EXPECT_EQ(static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D)), texture->GetName());
  EXPECT_EQ(renderer_->GetTexture(3).Get(), texture.Get());

  // None unbinds both targets of the unit.
  SmartPointer<ITexture> line(new TestTexture(false, 0));
  renderer_->SetTexture(3, line.Get());
  renderer_->SetTexture(3, nullptr);
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_1D), 0);
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_FALSE(renderer_->GetTexture(3));

  // 32 slots: unit 32 is ignored, holding nothing.
  int32_t before = texture->GetRefCount();
  renderer_->SetTexture(32, texture.Get());
  renderer_->SetTexture(-1, texture.Get());
  EXPECT_EQ(texture->GetRefCount(), before);
  EXPECT_FALSE(renderer_->GetTexture(32));

  // A unit the driver lacks falls back to unit 0 without selecting it.
  renderer_->SetTexture(20, texture.Get());
  EXPECT_EQ(gl_->GetCurrentTextureUnit(), 0);
  EXPECT_EQ(renderer_->GetTexture(20).Get(), texture.Get());
  // Frees slot 20 again, so the extra reference it holds is dropped.
  renderer_->SetTexture(20, nullptr);

  // Eight texture matrices: unit 9 is ignored, OpenGL untouched.
  Math::Matrix4x4 shift = Translation(0.5f, 0, 0);
  renderer_->SetTextureMatrix(2, shift);
  EXPECT_EQ(renderer_->GetTextureMatrix(2), shift);
  // SetTextureMatrix leaves OpenGL in texture-matrix mode. With unit 2 active, the
  // GL_TEXTURE_MATRIX reads below return unit 2's matrix.
  EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_TEXTURE);
  EXPECT_FLOAT_EQ(GetFloat4(GL_TEXTURE_MATRIX)[0], 1.0f);
  GLfloat m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_FLOAT_EQ(m[12], 0.5f);
  // Matrices are kept for units 0 to 7 only. Unit 9's read returns the identity, and OpenGL still
  // holds the 0.5 shift.
  renderer_->SetTextureMatrix(9, Translation(7, 7, 7));
  EXPECT_EQ(renderer_->GetTextureMatrix(9), Math::Matrix4x4());
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_FLOAT_EQ(m[12], 0.5f);
}

// ---- Lights, matrices, viewport, stipple ----

TEST_F(RendererGL, LightsUploadByKindAndEmptySlotsGetTheDisabledDefault) {
  // An empty slot is expected to get the disabled default with a white diffuse.
  renderer_->SetLight(2, nullptr);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
  GLfloat v[4];
  glGetLightfv(GL_LIGHT2, GL_DIFFUSE, v);  // OpenGL's own default here is black
  EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{1, 1, 1, 1}));
  glGetLightfv(GL_LIGHT2, GL_POSITION, v);
  // Position (0, 0, 1, 0) is a directional light along +z.
  EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{0, 0, 1, 0}));

  SmartPointer<SpotLight> spot(new SpotLight());
  spot->enabled = true;
  spot->position = Math::Vector3D(1, 2, 3);
  spot->direction = Math::Vector3D(0, -1, 0);
  spot->cutoff = 30;
  spot->exponent = 2;
  spot->linearAttenuation = 0.5f;
  renderer_->SetLight(3, spot.Get());
  EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
  glGetLightfv(GL_LIGHT3, GL_POSITION, v);
  // A w of 1 marks a positional light at (1, 2, 3).
  EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{1, 2, 3, 1}));
  glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, v);
  EXPECT_FLOAT_EQ(v[0], 30);
  glGetLightfv(GL_LIGHT3, GL_SPOT_EXPONENT, v);
  EXPECT_FLOAT_EQ(v[0], 2);
  glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, v);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  EXPECT_EQ(renderer_->GetLight(3).Get(), spot.Get());

  SmartPointer<PointLight> point(new PointLight());
  point->quadraticAttenuation = 0.25f;
  // A default PointLight is not enabled, so GL_LIGHT3 turns off. Its cutoff is 180, OpenGL's value
  // for no spot cone.
  renderer_->SetLight(3, point.Get());
  EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
  glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, v);
  EXPECT_FLOAT_EQ(v[0], 180);
  glGetLightfv(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, v);
  EXPECT_FLOAT_EQ(v[0], 0.25f);
  // The slot dropped its reference to the spot light, leaving only this test's.
  EXPECT_EQ(spot->GetRefCount(), 1);  // released by the slot

  // Slots 0 to 7 only: slot 8 stores nothing.
  renderer_->SetLight(8, point.Get());
  EXPECT_FALSE(renderer_->GetLight(8));
}

TEST_F(RendererGL, ModelviewIsViewTimesWorldAndProjectUsesTheStoredViewport) {
  // Modelview is expected to be view times world. For two translations the offsets add: (1+10,
  // 2+20, 3+30) = (11, 22, 33).
  renderer_->SetWorldMatrix(Translation(1, 2, 3));
  renderer_->SetViewMatrix(Translation(10, 20, 30));
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_FLOAT_EQ(m[12], 11);
  EXPECT_FLOAT_EQ(m[13], 22);
  EXPECT_FLOAT_EQ(m[14], 33);
  EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);

  // Identity world and view, so Project below depends only on the projection and the viewport.
  renderer_->SetWorldMatrix(Math::Matrix4x4());
  renderer_->SetViewMatrix(Math::Matrix4x4());
  renderer_->SetProjectionMatrix(PixelProjection(kWidth, kHeight));
  // Setting the projection leaves OpenGL in projection mode, unlike the world and view setters.
  EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_PROJECTION);
  ViewportRecord viewport;
  viewport.x = 5;
  viewport.y = 6;
  viewport.width = kWidth;
  viewport.height = kHeight;
  viewport.minimumDepth = 0.25f;
  viewport.maximumDepth = 0.75f;
  renderer_->SetViewport(viewport);
  ViewportRecord got = renderer_->GetViewport();
  EXPECT_EQ(got.x, 5);
  EXPECT_EQ(got.height, kHeight);
  EXPECT_FLOAT_EQ(got.maximumDepth, 0.75f);

  // Other code moving OpenGL's viewport shows in GetViewport, not in Project.
  glViewport(0, 0, 10, 10);
  EXPECT_EQ(renderer_->GetViewport().width, 10);
  Math::Vector3D window;
  // Worked through: x = 10 gives normalised 2 x 10/61 - 1. The stored viewport maps that to 5 + 61
  // x (normalised + 1)/2 = 5 + 10 = 15. y = 20 gives 6 + 20 = 26 in the same way.
  ASSERT_TRUE(renderer_->Project(window, Math::Vector3D(10, 20, 0)));
  EXPECT_NEAR(window.x, 15, 1e-3);
  EXPECT_NEAR(window.y, 26, 1e-3);
  Math::Vector3D object;
  // UnProject inverts the same matrices and viewport, returning the object point (10, 20).
  ASSERT_TRUE(renderer_->UnProject(object, window));
  EXPECT_NEAR(object.x, 10, 1e-3);
  EXPECT_NEAR(object.y, 20, 1e-3);

  // A singular projection cannot be undone: false, output untouched.
  Math::Matrix4x4 flat;
  for (float& e : flat.e) e = 0.0f;
  // An all-zero matrix has no inverse, so UnProject has nothing to invert.
  renderer_->SetProjectionMatrix(flat);
  Math::Vector3D untouched(7, 7, 7);
  EXPECT_FALSE(renderer_->UnProject(untouched, window));
  EXPECT_EQ(untouched, Math::Vector3D(7, 7, 7));
}

TEST_F(RendererGL, LineStippleReachesOpenGL) {
  renderer_->SetLineStipple(true);
  renderer_->SetLineStippleFactor(3);
  // The pattern alternates four bits on and four off, so a wrong bit order or a lost byte would
  // change the value read back.
  renderer_->SetLineStipplePattern(0x0F0F);
  EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE));
  EXPECT_EQ(GetInt(GL_LINE_STIPPLE_PATTERN), 0x0F0F);
  EXPECT_EQ(GetInt(GL_LINE_STIPPLE_REPEAT), 3);
  EXPECT_EQ(renderer_->GetLineStipplePattern(), 0x0F0F);
  renderer_->SetLineStipple(false);
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

TEST_F(RendererGL, ExtensionsAdapterAndVSync) {
  // Names are expected to match as whole entries: "GL_ARB_multi" is only a prefix and must not
  // match.
  EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));
  EXPECT_FALSE(IsGLExtensionSupported("GL_ARB_multi"));
  EXPECT_FALSE(gl_->GetGLUExtensions().empty());
  EXPECT_TRUE(gl_->HasSwapControl());

  // The window got a format the adapter listed, with what was asked.
  SmartPointer<Adapter> adapter = GetAdapter();
  ASSERT_TRUE(adapter);
  // Pixel formats are numbered from 1, so format number n is entry n - 1 of the adapter's list.
  int32_t number = window_->GetPixelFormat();
  ASSERT_GE(number, 1);
  ASSERT_LE(number, static_cast<int32_t>(adapter->GetPixelFormats().size()));
  const PixelFormatRecord& format = adapter->GetPixelFormats()[number - 1];
  EXPECT_GE(format.depthBits, 24);
  EXPECT_GE(format.stencilBits, 8);
  // The context's stencil depth must equal the chosen format's, showing that the window really got
  // that format.
  EXPECT_EQ(GetInt(GL_STENCIL_BITS), format.stencilBits);

  // A second handle shares the adapter; the last one to go ends it.
  {
    // A second reference alongside the fixture's: both see one adapter, and two references are
    // live.
    AdapterReference second;
    EXPECT_EQ(second.Get(), adapter.Get());
    EXPECT_EQ(AdapterReference::LiveCount(), 2);
  }
  // The adapter survives the second reference going, because the fixture's reference is still
  // live.
  EXPECT_EQ(GetAdapter().Get(), adapter.Get());

  // A display that cannot synchronise keeps the flag all the same.
  renderer_->SetVSync(true);
  EXPECT_TRUE(renderer_->GetVSync());
  renderer_->SetVSync(false);
  EXPECT_FALSE(renderer_->GetSettings().vsync);
}

TEST_F(RendererGL, TheRendererIsCurrentUntilDestroyed) {
  EXPECT_EQ(GetRenderer().Get(), renderer_.Get());
  // gl_ is cleared straight after, since it pointed into the renderer just released.
  renderer_.Reset();
  gl_ = nullptr;
  // With no current renderer, both the renderer lookup and the extension query are expected to
  // report nothing.
  EXPECT_FALSE(GetRenderer());
  EXPECT_FALSE(IsGLExtensionSupported("GL_ARB_multitexture"));
}

TEST_F(RendererGL, ATextureThatOutlivesItsRendererLeavesTheNextOnesTexturesAlone) {
  // The counts below are relative to this value.
  const int32_t before = GetLiveTextureCount();
  // Missing files: each becomes the placeholder, one texture each.
  SmartPointer<ITexture> old = LoadTexture("zv_outlives_its_renderer.png", false);
  const GLuint oldName = old->GetName();
  ASSERT_NE(oldName, 0u);
  // The old texture stays alive, and its name stays non-zero, after its context is gone.
  renderer_.Reset();  // its context, and the name with it, goes
  RendererSettings settings(kWidth, kHeight);
  settings.window = window_.get();
  renderer_ = CreateRenderer(settings);
  gl_ = static_cast<OGLRenderer*>(renderer_.Get());
  // The next renderer's textures, until one has the old name in the new
  // context: the case where deleting the old name would delete it.
  std::vector<SmartPointer<ITexture>> fresh;
  // Loads stop as soon as the last one got the old name, or after 64 tries.
  for (int i = 0; i < 64 && (fresh.empty() || fresh.back()->GetName() != oldName); ++i) {
    fresh.push_back(LoadTexture("zv_made_by_the_next_renderer_" + std::to_string(i) + ".png", false));
  }
  // Without a clash of names the test would prove nothing, so it stops here.
  ASSERT_EQ(fresh.back()->GetName(), oldName) << "no texture of the next renderer took the old name";
  ASSERT_TRUE(glIsTexture(oldName));
  const int32_t made = static_cast<int32_t>(fresh.size());
  // The old texture, plus every texture made since the renderer was replaced.
  EXPECT_EQ(GetLiveTextureCount(), before + 1 + made);
  // Let go of, the old texture must not delete its namesake.
  old.Reset();
  // Present is where released names are acted on, so the check comes after it.
  renderer_->Present();
  // The new texture with the same name must survive the old one's release.
  EXPECT_TRUE(glIsTexture(oldName));
  EXPECT_EQ(GetLiveTextureCount(), before + made);
  // Releasing the new textures and presenting deletes their names, the old number among them.
  fresh.clear();
  renderer_->Present();
  EXPECT_FALSE(glIsTexture(oldName));
  EXPECT_EQ(GetLiveTextureCount(), before);
}

TEST_F(RendererGL, LettingGoOfTexturesNeedsNoMemory) {
  // Their destructors hand the names to the frame's delete batch: its room
  // is made as names are made, so that a destructor never allocates (and
  // so can never throw for want of memory).
  std::vector<SmartPointer<ITexture>> textures;
  // Forty textures are made first, so the batch's room grows while they are created.
  for (int i = 0; i < 40; ++i) textures.push_back(LoadTexture("zv_let_go_" + std::to_string(i) + ".png", false));
  // A reference into the cache's list, so the checks below see it change without fetching it
  // again.
  const std::vector<uint32_t>& batch = GetTextureCache()->released;
  const size_t waiting = batch.size();
  const size_t room = batch.capacity();
  // The storage address is kept as well: if it changed, the vector was reallocated.
  const uint32_t* storage = batch.data();
  textures.clear();
  // Each released texture adds one name to the batch.
  EXPECT_EQ(batch.size(), waiting + 40);
  EXPECT_EQ(batch.capacity(), room);
  EXPECT_EQ(batch.data(), storage) << "the batch grew as the textures went";
  renderer_->Present();
  // Present empties the batch.
  EXPECT_TRUE(batch.empty());
}

// ---- Techniques ----

TEST_F(RendererGL, TechniqueRestoresWhatItsPassesChanged) {
  // Present values that are not the kinds' defaults.
  AlphaBlendingState blend;
  // Each value differs from its kind's default, so a restore that sent defaults would fail the
  // checks below.
  blend.enabled = true;
  blend.source = kBlendDestinationColor;
  blend.destination = kBlendZero;
  renderer_->SetAlphaBlending(blend);
  DepthBufferState depth;
  depth.compare = kCompareLessEqual;
  renderer_->SetDepthBuffer(depth);
  Material material;
  material.diffuse = Color(0.3f, 0.6f, 0.9f, 1);
  renderer_->SetMaterial(material);

  SmartPointer<Technique> technique(new Technique());
  SmartPointer<Pass> first(new Pass());
  SmartPointer<AlphaBlendingState> passBlend(new AlphaBlendingState());
  passBlend->enabled = false;
  first->AddState(passBlend.Get());
  SmartPointer<Material> passMaterial(new Material());
  passMaterial->diffuse = Color(1, 0, 0, 1);
  first->AddState(passMaterial.Get());
  SmartPointer<Pass> second(new Pass());
  SmartPointer<DepthBufferState> passDepth(new DepthBufferState());
  passDepth->compare = kCompareAlways;
  passDepth->testEnabled = false;
  second->AddState(passDepth.Get());
  technique->AddPass(first.Get());
  technique->AddPass(second.Get());
  // Built after both passes are added, so the restore set covers blending, material and depth.
  technique->BuildRestoreSet();

  // The current values are copied before any pass changes them.
  technique->SaveStates();
  technique->GetPass(0)->Apply();
  // Each pass is checked in OpenGL right after it is applied, before the restore.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  technique->GetPass(1)->Apply();
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_ALWAYS);
  // Sends the saved copies back, both to the renderer's record and to OpenGL.
  technique->RestoreStates();

  AlphaBlendingState gotBlend;
  renderer_->GetAlphaBlending(gotBlend);
  // The renderer's copies must equal what was set before the technique ran.
  EXPECT_EQ(Fields(gotBlend), Fields(blend));
  DepthBufferState gotDepth;
  renderer_->GetDepthBuffer(gotDepth);
  EXPECT_EQ(Fields(gotDepth), Fields(depth));
  Material gotMaterial;
  renderer_->GetMaterial(gotMaterial);
  EXPECT_EQ(Fields(gotMaterial), Fields(material));
  // OpenGL must also be back to the values from before the technique, not just the renderer's
  // copies.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(GetInt(GL_BLEND_SRC), GL_DST_COLOR);
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLfloat diffuse[4];
  // The front diffuse green of 0.6 is the value set before the technique, not the pass's red.
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[1], 0.6f);

  // Restoring without saving sends the reset values: a black diffuse.
  technique->BuildRestoreSet();
  technique->RestoreStates();
  renderer_->GetMaterial(gotMaterial);
  EXPECT_EQ(gotMaterial.diffuse, Color(0, 0, 0, 1));
  renderer_->GetDepthBuffer(gotDepth);
  // kCompareLess is DepthBufferState's reset value, unlike the kCompareLessEqual saved earlier.
  EXPECT_EQ(gotDepth.compare, kCompareLess);
}

// ---- Draw calls ----

// Ten vertices: 0-3 would cover the left half, 4-9 cover the right half.
const float kHalves[] = {
    0,  0, 0, 30, 0,  0, 0,  47, 0, 30, 47, 0,  // 0-3: left
    31, 0, 0, 61, 0,  0, 61, 47, 0,             // 4-6: right, lower
    31, 0, 0, 61, 47, 0, 31, 47, 0,             // 7-9: right, upper
};

TEST_F(RendererGL, DrawRangeDrawsElementsFirstToLastOfTheStoredType) {
  // Green on black, in pixel coordinates, with no depth test or culling.
  PrepareFlatDrawing();
  renderer_->SetVertexArray(kHalves);
  renderer_->SetPrimitiveType(kPrimitiveTriangles);
  // Elements first to last inclusive: 0 to -1 is a count of 0.
  renderer_->DrawRange(0, -1);  // count 0: nothing
  EXPECT_EQ(Pixel(45, 20), kBlack);
  // Vertices 4 to 9 are two triangles covering x from 31 to 61. Pixel (45, 20) is inside, and (40,
  // 40) is in the upper one.
  renderer_->DrawRange(4, 9);
  EXPECT_EQ(Pixel(45, 20), kGreen);
  EXPECT_EQ(Pixel(40, 40), kGreen);
  EXPECT_EQ(Pixel(10, 20), kBlack);

  // Type 3 and unknown types draw nothing.
  renderer_->Clear(Color(0, 0, 0, 1), 1.0f, 0);
  renderer_->SetPrimitiveType(kPrimitiveNone);
  // Draw uses the stored type, so nothing is expected for kPrimitiveNone or for 9.
  renderer_->Draw(10);
  renderer_->SetPrimitiveType(9);
  renderer_->Draw(10);
  EXPECT_EQ(Pixel(45, 20), kBlack);
  // The unknown type is stored and returned as given.
  EXPECT_EQ(renderer_->GetPrimitiveType(), 9);

  // Without a vertex array nothing is drawn either.
  renderer_->SetPrimitiveType(kPrimitiveTriangles);
  // A null vertex array is expected to leave the client vertex array disabled.
  renderer_->SetVertexArray(nullptr);
  renderer_->Draw(10);
  EXPECT_EQ(Pixel(45, 20), kBlack);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(RendererGL, IndexArraysOfEitherSizeSelectTheVertices) {
  PrepareFlatDrawing();
  // Vertices 0-3 are the left half's, 4-6 and 7-9 the right half's.
  renderer_->SetVertexArray(kHalves);
  // Only positions 4 to 9 are read. They select vertices 0, 1, 2 and 1, 3, 2, the two left-half
  // triangles. The leading 9s would otherwise draw the right half.
  const uint16_t left16[] = {9, 9, 9, 9, 0, 1, 2, 1, 3, 2};
  // Positions 4 to 9 select vertices 4 to 9, the right half. The leading zeros are never read.
  const uint32_t right32[] = {0, 0, 0, 0, 4, 5, 6, 7, 8, 9};
  renderer_->SetIndexArray16(left16);
  renderer_->DrawRange(4, 9);  // indices 4-9 of the 16-bit array
  EXPECT_EQ(Pixel(10, 20), kGreen);
  EXPECT_EQ(Pixel(45, 20), kBlack);

  renderer_->Clear(Color(0, 0, 0, 1), 1.0f, 0);
  renderer_->SetIndexArray16(left16);
  // Only the last array set, and its index width, is used.
  renderer_->SetIndexArray32(right32);  // the later array and its size win
  renderer_->DrawRange(4, 9);
  EXPECT_EQ(Pixel(45, 20), kGreen);
  EXPECT_EQ(Pixel(10, 20), kBlack);
}

TEST_F(RendererGL, PrimitiveCountsMapToVertexCounts) {
  PrepareFlatDrawing();
  // Three-pixel lines, so a segment along y = 30.5 reliably covers row 30.
  SmartPointer<LineState> wide(new LineState());
  wide->width = 3;
  renderer_->SetLine(*wide);
  // A line strip of 3 primitives takes 4 vertices: the last segment is the
  // one along y = 30.5.
  const float strip[] = {5, 10.5f, 0, 20, 10.5f, 0, 20, 30.5f, 0, 50, 30.5f, 0};
  renderer_->SetVertexArray(strip);
  // If the count were a vertex count, only three vertices would draw, ending at (20, 30.5). Pixel
  // (40, 30) on the last segment would then stay black.
  renderer_->DrawArrays(kPrimitiveLineStrip, 0, 3);
  // Only green is checked, since a line's edge pixels may differ in shade.
  EXPECT_GT(Pixel(40, 30)[1], 0);

  // A fan of one primitive through the index buffer, from its third index.
  renderer_->Clear(Color(0, 0, 0, 1), 1.0f, 0);
  renderer_->SetVertexArray(kHalves);
  // Owned by the test. The renderer only binds and unbinds it.
  SmartPointer<TestIndexBuffer> indices(new TestIndexBuffer({0, 1, 4, 5, 6}));
  renderer_->SetIndexBuffer(indices.Get());
  EXPECT_EQ(indices->binds, 1);
  // One fan primitive from index 2 reads indices 4, 5 and 6. That is the triangle (31,0), (61,0),
  // (61,47), which contains pixel (58, 3).
  renderer_->DrawIndexed(kPrimitiveTriangleFan, 2, 1);
  EXPECT_EQ(Pixel(58, 3), kGreen);   // inside triangle 4-5-6
  EXPECT_EQ(Pixel(10, 20), kBlack);  // vertices 0 and 1 unused
  renderer_->SetIndexBuffer(nullptr);
  EXPECT_EQ(indices->unbinds, 1);
  // Nothing may draw, and there must be no crash, since indices->unbinds already shows the buffer
  // is gone.
  renderer_->DrawIndexed(kPrimitiveTriangles, 0, 1);  // no buffer: nothing, no crash

  // Colours per vertex override the current colour.
  renderer_->Clear(Color(0, 0, 0, 1), 1.0f, 0);
  // Ten RGBA entries, one per vertex in kHalves, with red and alpha set to 1.
  std::vector<float> red(10 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 1.0f;
  renderer_->SetColorArray(red.data());
  // Clears the index array, so DrawRange reads vertices 4 to 9 directly.
  renderer_->SetIndexArray16(nullptr);
  renderer_->SetPrimitiveType(kPrimitiveTriangles);
  renderer_->DrawRange(4, 9);
  EXPECT_EQ(Pixel(45, 20), (std::array<int, 4>{255, 0, 0, 255}));
  // Cleared so the current colour applies again below.
  renderer_->SetColorArray(nullptr);

  renderer_->Clear(Color(0, 0, 0, 1), 1.0f, 0);
  renderer_->SetCurrentColor(Color(0, 1, 0, 1));
  renderer_->DrawRect(0, 0, 10, 10);
  EXPECT_EQ(Pixel(5, 5), kGreen);
  EXPECT_EQ(Pixel(15, 5), kBlack);
}

// ---- Queued surfaces ----

// A surface whose columns are coloured red 10, 20, 30 ... per column.
SmartPointer<Surface> ColumnSurface(int32_t width, int32_t height) {
  // RGBA, four bytes per pixel, rows one after another. Red is 10 times the column number counting
  // from 1, and green is the row. The uint8_t cast wraps from column 26 on, but the tests use at
  // most 4 columns.
  SmartPointer<Surface> s(new Surface(width, height, 0));
  uint8_t* p = s->GetPixels();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = p + (y * width + x) * 4;
      px[0] = static_cast<uint8_t>(10 * (x + 1));
      px[1] = static_cast<uint8_t>(y);
      px[2] = 0;
      px[3] = 255;
    }
  }
  return s;
}

// Draws the whole surface at (x, y). Window y grows upward, so row 1 of the surface lands one
// pixel above row 0.
SurfaceDrawRecord Record(SmartPointer<Surface> s, int32_t x, int32_t y, bool flipX = false) {
  SurfaceDrawRecord r;
  r.surface = s;
  r.destinationX = x;
  r.destinationY = y;
  r.width = s->GetWidth();
  r.height = s->GetHeight();
  r.flipHorizontal = flipX;
  return r;
}

TEST_F(RendererGL, SurfacesDrawAtPresentInOrderOverEverything) {
  PrepareFlatDrawing();
  // Depth test on, so the surfaces are drawn at depth 0.5, over the right half drawn at that
  // depth.
  DepthBufferState depth;  // test and writes on, compare less
  renderer_->SetDepthBuffer(depth);
  renderer_->SetVertexArray(kHalves);
  // Uses the triangles type set in PrepareFlatDrawing's wake: the right half is drawn green.
  renderer_->DrawRange(4, 9);  // the right half, at depth 0.5

  SmartPointer<Surface> a = ColumnSurface(4, 2);
  SmartPointer<Surface> b = ColumnSurface(2, 2);
  renderer_->DrawSurface(Record(a, 40, 10));
  // b overlaps a's columns 1 and 2.
  renderer_->DrawSurface(Record(b, 41, 10));  // drawn second: on top
  // The test's reference plus the queue's.
  EXPECT_EQ(a->GetRefCount(), 2);             // held by the queue
  EXPECT_EQ(Pixel(40, 10), kGreen);           // nothing before Present
  renderer_->Present();
  // Present empties the queue and drops its reference.
  EXPECT_EQ(a->GetRefCount(), 1);

  EXPECT_EQ(Pixel(40, 10), (std::array<int, 4>{10, 0, 0, 255}));
  EXPECT_EQ(Pixel(41, 10), (std::array<int, 4>{10, 0, 0, 255}));  // b's first column
  // Column 1 and row 1 of b: red 20, green 1.
  EXPECT_EQ(Pixel(42, 11), (std::array<int, 4>{20, 1, 0, 255}));
  EXPECT_EQ(Pixel(43, 10), (std::array<int, 4>{40, 0, 0, 255}));  // a again
  // One past a's four columns: the green triangle below shows through.
  EXPECT_EQ(Pixel(44, 10), kGreen);

  DepthBufferState after;
  renderer_->GetDepthBuffer(after);
  // Surface drawing changes depth state, matrix mode and the unpack row length. Present is
  // expected to put each back.
  EXPECT_TRUE(after.testEnabled);
  EXPECT_TRUE(after.writeEnabled);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_EQ(GetInt(GL_UNPACK_ROW_LENGTH), 0);
}

TEST_F(RendererGL, SurfaceCutAtTheViewportShowsTheRestAndFlipsAboutIt) {
  PrepareFlatDrawing();
  // One row, so that red alone tells the columns apart.
  SmartPointer<Surface> s = ColumnSurface(4, 1);
  // Two columns left of x = 0: columns 2 and 3 show at x = 0 and 1.
  renderer_->DrawSurface(Record(s, -2, 5));
  // Flipped and cut the same way: the two visible columns swap.
  renderer_->DrawSurface(Record(s, -2, 8, true));
  // Entirely outside: dropped without drawing.
  renderer_->DrawSurface(Record(s, kWidth, 5));
  renderer_->Present();
  // Columns 2 and 3 (red 30 and 40) are at x = 0 and 1. Nothing is drawn at x = 2.
  EXPECT_EQ(Pixel(0, 5)[0], 30);
  EXPECT_EQ(Pixel(1, 5)[0], 40);
  EXPECT_EQ(Pixel(2, 5), kBlack);
  // Flipped, the same two visible columns swap: 40, then 30.
  EXPECT_EQ(Pixel(0, 8)[0], 40);
  EXPECT_EQ(Pixel(1, 8)[0], 30);

  // Source rectangles reaching past the surface, or starting before it,
  // read nothing outside it.
  renderer_->Clear(Color(0, 0, 0, 1), 1.0f, 0);
  // From column 3 with a width of 100: only that one column exists, so only x = 10 is drawn.
  SurfaceDrawRecord wide = Record(s, 10, 5);
  wide.sourceX = 3;
  wide.width = 100;
  renderer_->DrawSurface(wide);
  SurfaceDrawRecord before = Record(s, 20, 5);
  // Starting two columns before the surface: x = 20 is expected to stay black.
  before.sourceX = -2;
  renderer_->DrawSurface(before);
  renderer_->Present();
  EXPECT_EQ(Pixel(10, 5)[0], 40);
  EXPECT_EQ(Pixel(11, 5), kBlack);
  EXPECT_EQ(Pixel(20, 5), kBlack);
}

// ---- Diagnostics ----

TEST(RendererDiagnosticsGL, SwitchOnWritesTheThreeFilesButNoPipeInTheirPlace) {
  // Not a fixture test: it makes and ends its own renderers, within its own core.
  Core::Initializer core;
  std::string dir = PAL::GetExecutableDirectory();
  const char* names[] = {"OpenGL Information.txt", "OpenGLErrors.txt", "DisplayModes.txt"};
  // Old files are removed so that only this run can pass the checks.
  for (const char* n : names) std::remove((dir + "/" + n).c_str());
  // A renderer started and ended with the diagnostic files switched on.
  auto startAndEnd = [] {
    // The files are written while the renderer starts and ends. The scope below ends the renderer,
    // window and adapter before the flag goes back off.
    g_diagnostics = true;
    {
      AdapterReference adapter;
      PAL::Window window(kWidth, kHeight);
      RendererSettings settings(kWidth, kHeight);
      settings.window = &window;
      SmartPointer<IRenderer> renderer = CreateRenderer(settings);
    }
    g_diagnostics = false;
  };
  startAndEnd();
  for (const char* n : names) {
    std::FILE* f = std::fopen((dir + "/" + n).c_str(), "r");
    EXPECT_NE(f, nullptr) << n;
    if (!f) continue;
    // Room for 63 bytes and a terminator, enough for each header checked.
    char text[64] = {};
    size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::string head(text, got);
    if (std::string(n) == "OpenGL Information.txt") {
      // substr on a shorter head gives a shorter string, so a short file fails the comparison
      // rather than throwing.
      EXPECT_EQ(head.substr(0, 14), "Vendor\n------\n");
    }
    if (std::string(n) == "OpenGLErrors.txt") {
      // An empty errors file means no OpenGL errors were recorded.
      EXPECT_EQ(got, 0u);
    }
    if (std::string(n) == "DisplayModes.txt") {
      EXPECT_EQ(head.substr(0, 41), "Color Bits    Resolution    Refresh Rates");
    }
    // Removed after reading, so that the pipes below can take the same names.
    std::remove((dir + "/" + n).c_str());
  }

  // A file's name taken by a pipe holds nothing up: the renderer starts
  // and ends, the pipe is never opened (an open for writing would wait for
  // a reader for ever) and stays a pipe. (In the same test: the files
  // beside the program are one set for every test program.)
  std::vector<std::unique_ptr<SpecialFiles::PipeWatch>> watches;
  for (const char* n : names) {
    // Each name becomes a pipe, and a watch records any opening for writing.
    ASSERT_EQ(SpecialFiles::Make(SpecialFiles::Kind::kPipe, dir + "/" + n), "") << n;
    watches.push_back(std::make_unique<SpecialFiles::PipeWatch>(dir + "/" + n, SpecialFiles::PipeWatch::kWriters));
  }
  startAndEnd();
  std::string skipped;
  for (size_t i = 0; i < watches.size(); ++i) {
    // The watch reports a failure if the pipe was opened. Any text it leaves in skipped turns the
    // test into a skip at the end.
    watches[i]->ExpectUnopened(std::string(names[i]) + " was opened", skipped);
    // The name must still be a pipe, not replaced by a regular file.
    EXPECT_EQ(SpecialFiles::IdentityOf(dir + "/" + names[i]).type, static_cast<mode_t>(S_IFIFO)) << names[i];
  }
  watches.clear();
  for (const char* n : names) std::remove((dir + "/" + n).c_str());
  // Skipped only after the pipes are removed, so no pipe is left beside the program.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
