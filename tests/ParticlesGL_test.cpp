// One particle system through the real OpenGL pipeline (Mesa, SDL's
// offscreen driver): a fountain of the game's particle texture, warmed up
// from a fixed seed, drawn by the scene graph through a camera into an
// 800 × 600 viewport, and compared with a golden picture.
//
// The reference picture is tests/golden/Particles_fountain.png. To make it
// again after a deliberate change, run this test with ZV_UPDATE_GOLDEN=1,
// look at the picture, and keep it only if it is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Core_Random.h"
#include "engine/Engine_Camera.h"
#include "engine/Engine_RenderingApplication.h"
#include "engine/Engine_SceneGraph.h"
#include "engine/Engine_TransformationGroup.h"
#include "engine/Engine_Viewport.h"
#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_MessagePump.h"
#include "tests/ImageFiles.h"
#include "tests/TestSupport.h"

namespace {

using Core::SmartPointer;
using Math::Point2D;
using Math::Vector2D;

const Engine::ApplicationSettings kSettings{800, 600, 60, 0, false, false};
constexpr int kWidth = 800;
constexpr int kHeight = 600;

class TestApp : public Engine::RenderingApplication {
 public:
  explicit TestApp(const Engine::ApplicationSettings& s) : Engine::RenderingApplication(s) {}
};

// RGB of the window, top row first.
std::vector<uint8_t> ReadWindow(Renderer::IRenderer* r) {
  std::vector<uint8_t> bottomUp(static_cast<size_t>(kWidth * kHeight * 3));
  r->ReadBackBuffer(bottomUp.data(), bottomUp.size());
  std::vector<uint8_t> topDown(bottomUp.size());
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(&bottomUp[static_cast<size_t>((kHeight - 1 - y) * kWidth * 3)], kWidth * 3,
                &topDown[static_cast<size_t>(y * kWidth * 3)]);
  return topDown;
}

const uint8_t* PixelAt(const std::vector<uint8_t>& rgb, int x, int yFromTop) {
  return &rgb[static_cast<size_t>((yFromTop * kWidth + x) * 3)];
}

TEST(ParticlesGL, GoldenFountainThroughCameraAndViewport) {
  SmartPointer<TestApp> app(new ("ParticlesGL_test", __LINE__) TestApp(kSettings));
  while (!PAL::PumpMessages()) {
  }
  Renderer::IRenderer* r = app->GetRenderer().Get();
  ASSERT_NE(r, nullptr);

  SmartPointer<Engine::SceneGraph> scene(new ("ParticlesGL_test", __LINE__) Engine::SceneGraph(r));
  scene->SetViewportCount(1);
  scene->SetViewportIndex(0);

  // The camera sits where one unit at z = 0 is one pixel.
  const float distance = 600.0f / (2.0f * std::tan(22.5f * 0.017453292f));
  SmartPointer<Engine::TransformationGroup> eye(new ("ParticlesGL_test", __LINE__) Engine::TransformationGroup());
  eye->SetLocalTransform(Math::TranslationMatrix4x4(0.0f, 0.0f, distance));
  SmartPointer<Engine::Camera> camera(new ("ParticlesGL_test", __LINE__) Engine::Camera(45.0f, 0.1f, 10000.0f));
  scene->AddChild(eye);
  eye->AddChild(camera);
  SmartPointer<Engine::Viewport> viewport(new ("ParticlesGL_test", __LINE__) Engine::Viewport(0, 0, 800, 600, 0));
  viewport->SetClearColor(Math::Color(0.05f, 0.05f, 0.12f, 1.0f));

  // A fountain: upward in a 60-degree fan, falling back under gravity,
  // from warm yellow to a fading violet, shrinking as it goes.
  const std::string texture = ZvTest::ExecutableDir() + "/Resources/ParticleSystems/Particle_Texture.png";
  SmartPointer<Tandrel::ParticleSystem> fountain(new ("ParticlesGL_test", __LINE__)
                                                     Tandrel::ParticleSystem(texture, 96, 800.0f, Vector2D(0, -150)));
  fountain->SetEmitter(new ("ParticlesGL_test", __LINE__) Tandrel::PointEmitter(Point2D(0, 0), 60.0f, 120.0f));
  fountain->SetEmissionRate(60, 60);
  fountain->SetParticleLifeTime(1.2f, 1.8f);
  fountain->SetParticleSpeed(180, 260);
  fountain->SetParticleStartingColor(Math::Color(1.0f, 0.9f, 0.3f, 1.0f), Math::Color(1.0f, 0.45f, 0.1f, 1.0f));
  fountain->SetParticleEndingColor(Math::Color(0.8f, 0.1f, 0.7f, 0.0f), Math::Color(0.3f, 0.3f, 1.0f, 0.0f));
  fountain->SetParticleStartingScale(Vector2D(0.5f, 0.5f), Vector2D(0.8f, 0.8f));
  fountain->SetParticleEndingScale(Vector2D(0.15f, 0.15f), Vector2D(0.25f, 0.25f));
  fountain->SetPosition(Point2D(0, -200));
  Core::SeedRandom(4242);
  fountain->WarmUp(2.0f);
  scene->AddChild(fountain->GetSceneNode());

  scene->UpdateScene(0.016f);
  scene->Render(camera.Get(), viewport.Get());
  const std::vector<uint8_t> shot = ReadWindow(r);

  // Window coordinates from the top: world (x, y) at z = 0 is (400 + x, 300 - y).
  // The emitter's spot is covered by fresh, nearly opaque yellow particles.
  const uint8_t* source = PixelAt(shot, 400, 300 + 200 - 8);
  EXPECT_GT(source[0], 150);
  EXPECT_GT(source[1], 60);
  // Far from the fountain the clear colour shows.
  const uint8_t* corner = PixelAt(shot, 10, 10);
  EXPECT_NEAR(corner[0], 13, 3);
  EXPECT_NEAR(corner[2], 31, 3);

  const std::string golden =
      ImageFiles::GoldenPath("Particles_fountain.png");
  if (std::getenv("ZV_UPDATE_GOLDEN")) {
    ImageFiles::WriteGolden(golden, kWidth, kHeight, shot);
    GTEST_SKIP() << "wrote " << golden;
  }
  PAL::DecodedImage reference;
  ASSERT_TRUE(PAL::DecodeImage(golden.c_str(), reference)) << golden;
  ASSERT_EQ(reference.width, kWidth);
  ASSERT_EQ(reference.height, kHeight);
  // Rasterisers differ in the last bit of a blend or an edge pixel: allow
  // a small difference per channel, and a few pixels beyond it.
  int64_t totalDifference = 0;
  int outliers = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d =
          std::abs(int(shot[static_cast<size_t>(i * 3 + c)]) - int(reference.pixels[static_cast<size_t>(i * 4 + c)]));
      totalDifference += d;
      worst = std::max(worst, d);
    }
    if (worst > 24) ++outliers;
  }
  EXPECT_LT(outliers, kWidth * kHeight / 200) << "pixels differing by more than 24 in a channel";
  EXPECT_LT(static_cast<double>(totalDifference) / (kWidth * kHeight * 3.0), 1.5) << "mean difference per channel";
}

}  // namespace
