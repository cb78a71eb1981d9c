// Renderer pieces that need no OpenGL context: the closest display mode,
// extension-string cutting, state values, passes and techniques.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_AlphaBlendingState.h"
#include "renderer/Renderer_DepthBufferState.h"
#include "renderer/Renderer_FogState.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_MaterialState.h"
#include "renderer/Renderer_Pass.h"
#include "renderer/Renderer_RenderingContext.h"
#include "renderer/Renderer_Technique.h"
#include "renderer/Renderer_TexturingState.h"

namespace {

using Renderer::DisplayModeRecord;
using Renderer::DisplayModes;

DisplayModes Modes(const std::vector<DisplayModeRecord>& list) { return DisplayModes(list); }

TEST(RendererDisplayModes, FindClosestModeFollowsDepthThenResolutionThenRate) {
  // Listed out of order on purpose: the index sorts every level.
  DisplayModes modes = Modes({{1024, 768, 32, 60},
                              {800, 600, 16, 60},
                              {800, 600, 32, 75},
                              {640, 480, 32, 60},
                              {800, 600, 32, 60},
                              {1024, 768, 16, 60}});
  struct Case {
    DisplayModeRecord request;
    DisplayModeRecord expected;
  };
  const Case cases[] = {
      // 24 bits: the first depth at least that is 32; no rate reaches 85,
      // so the highest (75) is taken.
      {{800, 600, 24, 85}, {800, 600, 32, 75}},
      {{800, 600, 16, 60}, {800, 600, 16, 60}},
      // Deeper than anything offered: the largest depth.
      {{800, 600, 64, 60}, {800, 600, 32, 60}},
      // Same width, taller: the next wider resolution.
      {{800, 700, 32, 60}, {1024, 768, 32, 60}},
      // Wider than everything: the largest resolution.
      {{1920, 1080, 32, 60}, {1024, 768, 32, 60}},
      // Narrower than everything: the first wider one.
      {{320, 200, 32, 0}, {640, 480, 32, 60}},
  };
  for (const Case& c : cases) {
    DisplayModeRecord got = modes.FindClosestMode(c.request);
    EXPECT_EQ(got, c.expected) << c.request.width << "x" << c.request.height << "x"
                               << c.request.colorBits << "@" << c.request.refreshRate << " gave "
                               << got.width << "x" << got.height << "x" << got.colorBits << "@"
                               << got.refreshRate;
  }
}

TEST(RendererDisplayModes, IndexListsEveryLevelAscending) {
  DisplayModes modes = Modes({{1024, 768, 32, 75},
                              {800, 600, 32, 60},
                              {1024, 768, 32, 60},
                              {800, 600, 16, 60},
                              {800, 480, 32, 60}});
  EXPECT_EQ(modes.GetColorDepths(), (std::vector<int32_t>{16, 32}));
  EXPECT_EQ(modes.GetResolutions(32),
            (std::vector<DisplayModes::Resolution>{{800, 480}, {800, 600}, {1024, 768}}));
  EXPECT_EQ(modes.GetRefreshRates(32, {1024, 768}), (std::vector<int32_t>{60, 75}));
  EXPECT_TRUE(modes.GetRefreshRates(24, {1024, 768}).empty());
}

TEST(RendererDisplayModes, VirtualDisplayWithOneModeAtRateZero) {
  DisplayModes modes = Modes({{800, 600, 24, 0}});
  EXPECT_EQ(modes.FindClosestMode({800, 600, 32, 85}), (DisplayModeRecord{800, 600, 24, 0}));
  // No modes at all: the request comes back unchanged.
  EXPECT_EQ(Modes({}).FindClosestMode({640, 480, 16, 60}), (DisplayModeRecord{640, 480, 16, 60}));
}

// The renderer's picture in a drawable of another size (full screen on a
// screen whose own mode it could not have): viewports and scissors are
// given in picture pixels and land scaled and centred, bottom-left origin.
TEST(RendererPictureMapping, MapsPictureRectanglesIntoTheCentredScaledPicture) {
  const Renderer::PictureMapping same(800, 600, 800, 600);
  EXPECT_FALSE(same.IsScaled());
  EXPECT_EQ(same.GetScale(), 1.0f);

  // 1280 x 720: the picture is 960 x 720 from x 160, scale 1.2.
  const Renderer::PictureMapping wide(800, 600, 1280, 720);
  ASSERT_TRUE(wide.IsScaled());
  EXPECT_TRUE(wide.GetRect() == (PAL::PictureRect{160, 0, 960, 720}));
  EXPECT_FLOAT_EQ(wide.GetScale(), 1.2f);
  // 1280 x 1024: 1280 x 960, bars of 32 below and above.
  const Renderer::PictureMapping tall(800, 600, 1280, 1024);
  EXPECT_TRUE(tall.GetRect() == (PAL::PictureRect{0, 32, 1280, 960}));

  struct Case {
    const Renderer::PictureMapping* mapping;
    int32_t in[4];
    int32_t out[4];
  } cases[] = {
      {&same, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {&wide, {0, 0, 800, 600}, {160, 0, 960, 720}},
      {&wide, {0, 0, 400, 300}, {160, 0, 480, 360}},
      {&wide, {400, 300, 400, 300}, {640, 360, 480, 360}},  // meets the one above edge to edge
      {&wide, {1, 1, 1, 1}, {161, 1, 1, 1}},                // 1.2 and 2.4 round to 1 and 2
      {&tall, {0, 0, 800, 600}, {0, 32, 1280, 960}},
      {&tall, {100, 50, 200, 100}, {160, 112, 320, 160}},
  };
  for (const Case& c : cases) {
    int32_t mapped[4], back[4];
    c.mapping->MapRect(c.in, mapped);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mapped[i], c.out[i]) << "field " << i << " of " << c.in[0] << "," << c.in[1];
    c.mapping->UnmapRect(mapped, back);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], c.in[i]) << "back, field " << i;
  }
}

// A picture much wider (or taller) than a tiny drawable fits into a place
// of no height (or width): that side maps back to the picture's edge 0,
// the other as usual, never through a division by zero.
TEST(RendererPictureMapping, APlaceOfNoHeightOrWidthMapsBackToThePicturesEdge) {
  struct Case {
    Renderer::PictureMapping mapping;
    PAL::PictureRect place;
    int32_t back[4];  // of the whole drawable, 1 x 1
  } cases[] = {
      {Renderer::PictureMapping(800, 300, 1, 1), {0, 1, 1, 0}, {0, 0, 800, 0}},
      {Renderer::PictureMapping(300, 800, 1, 1), {0, 0, 0, 1}, {0, 0, 0, 800}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.mapping.IsScaled());
    EXPECT_TRUE(c.mapping.GetRect() == c.place);
    const int32_t whole[4] = {0, 0, 1, 1};
    int32_t back[4];
    c.mapping.UnmapRect(whole, back);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], c.back[i]) << "field " << i;
  }
}

TEST(RendererPictureMapping, BarsAndSamplesCoverTheDrawableAroundThePicture) {
  PAL::PictureRect bars[4];
  EXPECT_EQ(Renderer::PictureMapping(800, 600, 800, 600).GetBars(bars), 0);
  EXPECT_EQ(Renderer::PictureMapping(800, 600, 1024, 768).GetBars(bars), 0);  // same aspect

  const Renderer::PictureMapping wide(800, 600, 1280, 720);
  ASSERT_EQ(wide.GetBars(bars), 2);
  EXPECT_TRUE(bars[0] == (PAL::PictureRect{0, 0, 160, 720}));
  EXPECT_TRUE(bars[1] == (PAL::PictureRect{1120, 0, 160, 720}));
  const Renderer::PictureMapping tall(800, 600, 1280, 1024);
  ASSERT_EQ(tall.GetBars(bars), 2);
  EXPECT_TRUE(bars[0] == (PAL::PictureRect{0, 0, 1280, 32}));
  EXPECT_TRUE(bars[1] == (PAL::PictureRect{0, 992, 1280, 32}));

  // Read-backs take each picture pixel from the drawable pixel under its
  // centre: the first and last stay inside the picture.
  EXPECT_EQ(wide.SampleColumn(0), 160);
  EXPECT_EQ(wide.SampleColumn(799), 1119);
  EXPECT_EQ(wide.SampleRow(0), 0);
  EXPECT_EQ(wide.SampleRow(599), 719);
  EXPECT_EQ(tall.SampleRow(0), 32);
  EXPECT_EQ(tall.SampleRow(599), 991);
}

TEST(RendererExtensionStrings, CutAtEverySingleBlank) {
  std::vector<std::string> names{"stale"};
  Renderer::SplitExtensionString("GL_A GL_B  GL_C ", names);
  EXPECT_EQ(names, (std::vector<std::string>{"GL_A", "GL_B", "", "GL_C"}));
  Renderer::SplitExtensionString(nullptr, names);
  EXPECT_TRUE(names.empty());
  Renderer::SplitExtensionString((std::string(300, 'x') + " y").c_str(), names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].size(), 255u);
  EXPECT_EQ(names[1], "y");
}

TEST(RendererStates, ResetKeepsWhatTheKindKeeps) {
  Renderer::TextureUnit3State unit;
  unit.mode = Renderer::kEnvironmentModulate;
  unit.filter = Renderer::kFilterLinear;
  unit.enabled = true;
  unit.textureGeneration = true;
  unit.oneDimensional = true;
  unit.Reset();
  EXPECT_EQ(unit.mode, Renderer::kEnvironmentDecal);
  EXPECT_EQ(unit.filter, Renderer::kFilterNearest);
  EXPECT_FALSE(unit.enabled);
  EXPECT_TRUE(unit.textureGeneration);
  EXPECT_TRUE(unit.oneDimensional);

  Renderer::FogState fog;
  fog.color = Math::Color(1.0f, 0.0f, 0.0f, 1.0f);
  fog.end = 5.0f;
  fog.Reset();
  EXPECT_EQ(fog.color, Math::Color(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(fog.end, 100.0f);

  // The material resets to a black diffuse, not the starting grey.
  Renderer::Material material;
  EXPECT_EQ(material.diffuse, Math::Color(0.8f, 0.8f, 0.8f, 1.0f));
  material.Reset();
  EXPECT_EQ(material.diffuse, Math::Color(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(RendererStates, CloneIsIndependentAndKeepsTheKind) {
  Core::SmartPointer<Renderer::TexturingState> unit(new Renderer::TextureUnit5State());
  unit->wrapS = Renderer::kWrapClampToEdge;
  Core::SmartPointer<Renderer::TexturingState> copy(unit->Clone());
  EXPECT_EQ(copy->GetKind(), Renderer::StateKind::kTextureUnit5);
  EXPECT_EQ(copy->wrapS, Renderer::kWrapClampToEdge);
  copy->wrapS = Renderer::kWrapRepeat;
  EXPECT_EQ(unit->wrapS, Renderer::kWrapClampToEdge);
  EXPECT_EQ(copy->GetRefCount(), 1);
}

TEST(RendererPass, AddStateReplacesTheSameKindInPlace) {
  Core::SmartPointer<Renderer::Pass> pass(new Renderer::Pass());
  Core::SmartPointer<Renderer::AlphaBlendingState> first(new Renderer::AlphaBlendingState());
  Core::SmartPointer<Renderer::AlphaBlendingState> second(new Renderer::AlphaBlendingState());
  Core::SmartPointer<Renderer::DepthBufferState> depth(new Renderer::DepthBufferState());
  EXPECT_EQ(pass->AddState(first.Get()), 0);
  EXPECT_EQ(pass->AddState(depth.Get()), 1);
  EXPECT_EQ(pass->AddState(second.Get()), 0);
  EXPECT_EQ(pass->GetStateCount(), 2);
  EXPECT_EQ(pass->GetState(0).Get(), second.Get());
  EXPECT_EQ(first->GetRefCount(), 1);  // released by the pass
  // Two texture units are two kinds.
  Core::SmartPointer<Renderer::State> unit0(new Renderer::TextureUnit0State());
  Core::SmartPointer<Renderer::State> unit1(new Renderer::TextureUnit1State());
  EXPECT_EQ(pass->AddState(unit0.Get()), 2);
  EXPECT_EQ(pass->AddState(unit1.Get()), 3);
  EXPECT_FALSE(pass->GetState(4));
  EXPECT_EQ(pass->AddState(nullptr), -1);
}

// Two passes using depth and blending, one of them fog as well.
Core::SmartPointer<Renderer::Technique> TwoPassTechnique() {
  Core::SmartPointer<Renderer::Technique> technique(new Renderer::Technique());
  for (int i = 0; i < 2; ++i) {
    Core::SmartPointer<Renderer::Pass> pass(new Renderer::Pass());
    Core::SmartPointer<Renderer::DepthBufferState> depth(new Renderer::DepthBufferState());
    depth->compare = Renderer::kCompareAlways;
    Core::SmartPointer<Renderer::AlphaBlendingState> blend(new Renderer::AlphaBlendingState());
    blend->enabled = true;
    pass->AddState(blend.Get());
    pass->AddState(depth.Get());
    if (i == 1) {
      Core::SmartPointer<Renderer::FogState> fog(new Renderer::FogState());
      fog->enabled = true;
      pass->AddState(fog.Get());
    }
    technique->AddPass(pass.Get());
  }
  technique->BuildRestoreSet();
  return technique;
}

TEST(RendererTechnique, RestoreSetHoldsOneResetStatePerKindInKindOrder) {
  Core::SmartPointer<Renderer::Technique> technique = TwoPassTechnique();
  ASSERT_EQ(technique->GetRestoreStateCount(), 3);
  EXPECT_EQ(technique->GetRestoreState(0)->GetKind(), Renderer::StateKind::kDepthBuffer);
  EXPECT_EQ(technique->GetRestoreState(1)->GetKind(), Renderer::StateKind::kFog);
  EXPECT_EQ(technique->GetRestoreState(2)->GetKind(), Renderer::StateKind::kAlphaBlending);
  // Reset copies, not the passes' own objects.
  auto* depth = static_cast<Renderer::DepthBufferState*>(technique->GetRestoreState(0).Get());
  EXPECT_EQ(depth->compare, Renderer::kCompareLess);
  EXPECT_NE(depth, technique->GetPass(0)->GetState(1).Get());

  Core::SmartPointer<Renderer::Technique> empty(new Renderer::Technique());
  empty->BuildRestoreSet();
  EXPECT_EQ(empty->GetRestoreStateCount(), 0);
  // Without a renderer, saving and restoring do nothing.
  empty->SaveStates();
  empty->RestoreStates();
}

TEST(RendererTechnique, CloneSharesNoPassOrState) {
  Core::SmartPointer<Renderer::Technique> technique = TwoPassTechnique();
  Core::SmartPointer<Renderer::Technique> copy(technique->Clone());
  ASSERT_EQ(copy->GetPassCount(), 2);
  ASSERT_EQ(copy->GetRestoreStateCount(), 3);
  for (int32_t p = 0; p < 2; ++p) {
    auto a = technique->GetPass(p);
    auto b = copy->GetPass(p);
    EXPECT_NE(a.Get(), b.Get());
    ASSERT_EQ(a->GetStateCount(), b->GetStateCount());
    for (int32_t s = 0; s < a->GetStateCount(); ++s) {
      EXPECT_NE(a->GetState(s).Get(), b->GetState(s).Get());
      EXPECT_EQ(a->GetState(s)->GetKind(), b->GetState(s)->GetKind());
    }
  }
  for (int32_t s = 0; s < 3; ++s) {
    EXPECT_NE(technique->GetRestoreState(s).Get(), copy->GetRestoreState(s).Get());
  }
}

}  // namespace
