// Frame time of N moving sprites: a 1,024 x 768 window, a 32 x 32 disc with
// a soft alpha edge, linear filtering, alpha blending; N sprites at random
// positions, each moving every frame and bouncing off the window's edges.
// 30 frames of warm-up, then 300 timed frames, each ended with glFinish.
// - Engine: the sprites are scene-graph nodes drawn through the camera,
//   the viewport, the render queue and the renderer.
// - PlainGL: the same scene with plain OpenGL 1.x client vertex arrays,
//   every sprite in one draw call.
// N = 1,000, 10,000 and 50,000. Goal: the engine within 10% of the plain
// figure at each N. Runs on SDL's offscreen driver (Mesa's software
// OpenGL) when no display is set.
//
// Both programs hand Mesa megabytes of client arrays per frame, which it
// copies into buffers it allocates and frees every draw. With glibc's
// sliding mmap and trim thresholds, whichever program ran first moved the
// thresholds for the other: blocks of that size came from fresh mmaps (and
// page faults) in one and from the heap in the other, a difference larger
// than the engine's own cost. The thresholds are fixed for the whole run
// (the game's heap policy, set by the benchmarks' main), the same for both
// programs.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/BenchSetup.h"
#include "core/Core_Initializer.h"
#include "engine/Engine_Camera.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Engine_Sprite.h"
#include "engine/Engine_TransformationGroup.h"
#include "engine/Engine_Viewport.h"
#include "platform/PAL_Window.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_Texture.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSide = 32;
constexpr int kWarmUpFrames = 30;
constexpr int kTimedFrames = 300;

// The disc: white, opaque inside radius 12, fading to transparent at 16.
std::vector<uint8_t> DiscPixels() {
  std::vector<uint8_t> rgba(kSide * kSide * 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float r = std::hypot(x + 0.5f - kSide / 2.0f, y + 0.5f - kSide / 2.0f);
      const float alpha = r <= 12.0f ? 1.0f : (r >= 16.0f ? 0.0f : (16.0f - r) / 4.0f);
      uint8_t* p = &rgba[static_cast<std::size_t>((y * kSide + x) * 4)];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(alpha * 255.0f));
    }
  return rgba;
}

// The window, the renderer and the disc texture, made once for the run.
struct Context : BenchSetup::OffscreenRenderer {
  Context() : OffscreenRenderer(kWidth, kHeight) {
    // The texture is read from a raw surface file (format, width, height,
    // pitch, then the rows bottom first; the disc is symmetric).
    const std::string file = (std::filesystem::temp_directory_path() / "zv_sprites_bench_disc.raw").string();
    {
      std::ofstream out(file, std::ios::binary);
      const int32_t header[4] = {0, kSide, kSide, kSide * 4};
      out.write(reinterpret_cast<const char*>(header), sizeof header);
      const std::vector<uint8_t> pixels = DiscPixels();
      out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    disc = Renderer::LoadTexture(file, false);
    std::filesystem::remove(file);
  }
  ~Context() {
    disc.Reset();
  }
  Core::SmartPointer<Renderer::ITexture> disc;
};

Context& GetContext() {
  static Context context;
  return context;
}

// Positions and velocities (pixels, pixels per frame) of the sprite
// centres, the same for both programs; x from the left, y from the bottom.
struct Motion {
  std::vector<float> x, y, dx, dy;

  explicit Motion(int count) {
    uint32_t state = 2463534242u;
    auto next = [&state](float a, float b) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return a + (b - a) * static_cast<float>(state % 100000u) / 100000.0f;
    };
    for (int i = 0; i < count; ++i) {
      x.push_back(next(kSide / 2.0f, kWidth - kSide / 2.0f));
      y.push_back(next(kSide / 2.0f, kHeight - kSide / 2.0f));
      dx.push_back(next(-3.0f, 3.0f));
      dy.push_back(next(-3.0f, 3.0f));
    }
  }

  // One frame of motion, bouncing off the window's edges.
  void Step() {
    const float half = kSide / 2.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] += dx[i];
      y[i] += dy[i];
      if (x[i] < half || x[i] > kWidth - half) {
        dx[i] = -dx[i];
        x[i] += 2.0f * dx[i];
      }
      if (y[i] < half || y[i] > kHeight - half) {
        dy[i] = -dy[i];
        y[i] += 2.0f * dy[i];
      }
    }
  }
};

// ---- Through the engine ----

struct EngineScene {
  Core::SmartPointer<Engine::SceneGraph> scene;
  Core::SmartPointer<Engine::Camera> camera;
  Core::SmartPointer<Engine::Viewport> viewport;
  std::vector<Core::SmartPointer<Engine::TransformationGroup>> groups;
  Motion motion;

  EngineScene(Context& c, int count) : motion(count) {
    scene = new ("Sprites_bench", __LINE__) Engine::SceneGraph(c.renderer.Get());
    scene->SetViewportCount(1);
    scene->SetViewportIndex(0);
    // The camera sits where one unit at z = 0 is one pixel, the origin at
    // the window's centre.
    Core::SmartPointer<Engine::TransformationGroup> eye(new ("Sprites_bench", __LINE__)
                                                            Engine::TransformationGroup());
    const float distance = kHeight / (2.0f * std::tan(22.5f * 0.017453292f));
    eye->SetLocalTransform(Math::TranslationMatrix4x4(0.0f, 0.0f, distance));
    camera = new ("Sprites_bench", __LINE__) Engine::Camera(45.0f, 1.0f, 10000.0f);
    scene->AddChild(eye);
    eye->AddChild(camera);
    viewport = new ("Sprites_bench", __LINE__) Engine::Viewport(0, 0, kWidth, kHeight, 0);
    viewport->SetClearColor(Math::Color(0.1f, 0.1f, 0.2f, 1.0f));
    Core::SmartPointer<Engine::SpriteAnimation> animation(new ("Sprites_bench", __LINE__) Engine::SpriteAnimation(
        c.disc, kSide, kSide, {Engine::SpriteFrame{0, 0, 1.0f}}));
    for (int i = 0; i < count; ++i) {
      Core::SmartPointer<Engine::TransformationGroup> group(new ("Sprites_bench", __LINE__)
                                                                Engine::TransformationGroup());
      Core::SmartPointer<Engine::Sprite> sprite(new ("Sprites_bench", __LINE__) Engine::Sprite({animation}));
      group->AddChild(sprite);
      scene->AddChild(group);
      groups.push_back(group);
    }
  }

  void Frame() {
    motion.Step();
    for (std::size_t i = 0; i < groups.size(); ++i)
      groups[i]->SetLocalTransform(
          Math::TranslationMatrix4x4(motion.x[i] - kWidth / 2.0f, motion.y[i] - kHeight / 2.0f, 0.0f));
    scene->UpdateScene(1.0f / 60.0f);
    scene->Render(camera.Get(), viewport.Get());
    glFinish();
  }
};

void BM_SpritesEngine(benchmark::State& state) {
  EngineScene s(GetContext(), static_cast<int>(state.range(0)));
  for (int i = 0; i < kWarmUpFrames; ++i) s.Frame();
  for (auto _ : state) s.Frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- Plain OpenGL 1.x ----

struct PlainScene {
  GLuint texture = 0;
  Motion motion;
  std::vector<float> positions;   // 2 per vertex
  std::vector<float> texCoords;   // 2 per vertex
  std::vector<uint8_t> colours;   // 4 per vertex

  explicit PlainScene(int count) : motion(count) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, kWidth, 0.0, kHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> pixels = DiscPixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);

    const std::size_t vertices = 6 * static_cast<std::size_t>(count);
    positions.resize(2 * vertices);
    texCoords.resize(2 * vertices);
    colours.assign(4 * vertices, 255);
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    for (std::size_t v = 0; v < vertices; ++v) {
      texCoords[2 * v] = corners[v % 6][0];
      texCoords[2 * v + 1] = corners[v % 6][1];
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
  }
  ~PlainScene() {
    glDeleteTextures(1, &texture);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
  }
  PlainScene(const PlainScene&) = delete;
  PlainScene& operator=(const PlainScene&) = delete;

  void Frame() {
    motion.Step();
    const float half = kSide / 2.0f;
    const float corners[6][2] = {{-half, -half}, {half, -half}, {half, half}, {half, half}, {-half, half}, {-half, -half}};
    float* p = positions.data();
    for (std::size_t i = 0; i < motion.x.size(); ++i)
      for (const auto& corner : corners) {
        *p++ = motion.x[i] + corner[0];
        *p++ = motion.y[i] + corner[1];
      }
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(positions.size() / 2));
    glFinish();
  }
};

void BM_SpritesPlainGL(benchmark::State& state) {
  GetContext();
  PlainScene s(static_cast<int>(state.range(0)));
  for (int i = 0; i < kWarmUpFrames; ++i) s.Frame();
  for (auto _ : state) s.Frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SpritesEngine)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesPlainGL)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond);

const int kRatios = [] {
  for (const char* n : {"1000", "10000", "50000"}) {
    const std::string suffix = std::string("/") + n + "/iterations:" + std::to_string(kTimedFrames);
    BenchRatios::Add(std::string("engine / plain GL, ") + n + " sprites", "BM_SpritesEngine" + suffix,
                     "BM_SpritesPlainGL" + suffix, "at most 1.10");
  }
  return 0;
}();

}  // namespace
