// The game's sprites in small levels of the test's own, played in-process
// with a fixed clock and injected keys: the player's fall, steering and
// time slow; a platform's approach, turning, landing window, misses and
// fading; items and the HUD stars; the remnants.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_SpriteAnimation.h"
#include "framework/Tandrel_Viewport.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "platform/PAL_Files.h"
#include "tests/GameHarness.h"

namespace {

using GameHarness::kFrameTime;
using GameHarness::Session;

// A play level that runs nothing of its own: the test sets its shared
// values and places the objects.
class LabLevel : public CGameLvl {
 public:
  void OnStart() override {
    timeScale_ = 1.0f;
    runScale_ = 1.0f;
    intro_ = false;
  }
  void Update(float) override {}
  void SetStyle(uint8_t style) { platformStyle_ = style; }
  void SetRandom(bool on) { randomMode_ = on; }
  void SetApproach(float speed) { approachSpeed_ = speed; }
  void SetShift(float shift) { depthShift_ = shift; }
};

// Every index is a lab level with the three layers of the game's levels.
class LabFactory : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 10; }
  Tandrel::Level* CreateLevel(uint32_t) override {
    auto* level = new ("GameSpritesGL_test", __LINE__) LabLevel();
    for (int i = 0; i < 3; ++i) level->AddLayer(new ("GameSpritesGL_test", __LINE__) Tandrel::Layer(0.0f));
    auto* camera = new ("GameSpritesGL_test", __LINE__) Tandrel::Camera(45.0f);
    level->GetLayer(2)->AddGameObject(camera);
    auto* viewport = new ("GameSpritesGL_test", __LINE__) Tandrel::Viewport(0, 0, 800, 600);
    viewport->SetCamera(camera);
    level->AddViewport(viewport);
    return level;
  }
  void ResetLevelData() override {}
  bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }
};

// An animation of `frames` frames of the picture (a real strip of the
// game's, so that frame counts hold).
Core::SmartPointer<Tandrel::SpriteAnimation> Strip(const char* picture, int32_t columns, int32_t rows,
                                                   int32_t frames, float delay) {
  return Core::SmartPointer<Tandrel::SpriteAnimation>(new ("GameSpritesGL_test", __LINE__) Tandrel::SpriteAnimation(
      Core::String(PAL::ResourcePath("Animations", picture).c_str()), columns, rows,
      std::vector<float>(static_cast<size_t>(frames), delay)));
}

class SpriteLab : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.Start(0, new ("GameSpritesGL_test", __LINE__) LabFactory());
    level_ = session_.Level<LabLevel>();
    ASSERT_NE(level_, nullptr);
  }

  template <class T>
  T* Add(int32_t layer, T* object, const char* name) {
    object->SetName(name);
    level_->GetLayer(layer)->AddGameObject(object);
    return object;
  }

  // The player, started (its OnStart runs at the next layer pass).
  CPlayer* AddPlayer() {
    auto* player = Add(1, new ("GameSpritesGL_test", __LINE__) CPlayer(), "Player");
    player->SetTimeScaleReference(&level_->TimeScale());
    player->SetRunScaleReference(&level_->RunScale());
    session_.Frames(1);
    return player;
  }

  // A platform of `type` at `depth` with its item, wired to the level.
  CPlatform* AddPlatform(const PlatformType& type, float depth, int32_t itemKind = 0, bool final = false) {
    auto* platform = Add(1, new ("GameSpritesGL_test", __LINE__) CPlatform(), "Plat0");
    auto* item = Add(1, new ("GameSpritesGL_test", __LINE__) CItem(), "Item0");
    platform->SetItem(item);
    platform->SetApproachSpeedReference(&level_->ApproachSpeed());
    platform->SetDepthShiftReference(&level_->DepthShift());
    platform->SetTimeScaleReference(&level_->TimeScale());
    platform->SetRunScaleReference(&level_->RunScale());
    platform->SetStyle(level_->GetPlatformStyle());
    platform->SetDepth(depth);
    platform->SetHasItem(itemKind > 0);
    item->SetKind(itemKind);
    platform->SetFinal(final);
    platform->SetType(&type);
    return platform;
  }

  Session session_;
  LabLevel* level_ = nullptr;
};

PlatformType OnePointType(float x, float y) {
  PlatformType type;
  type.animation = CPlatform::kPlatform;
  type.collisionPoints.push_back(Math::Vector2D(x, y));
  type.spawnPoint = Math::Vector2D(x, y);
  return type;
}

// ---- The player ----

TEST_F(SpriteLab, TheFallAcceleratesAndIsCappedAtTwoSeconds) {
  CPlayer* player = AddPlayer();
  // The frame that started the player also ran its first step.
  float fallTime = kFrameTime;
  float depth = 1.1f + fallTime * 9.8f * kFrameTime;
  EXPECT_NEAR(player->GetDepth(), depth, 1e-4f);
  for (int i = 0; i < 180; ++i) {
    session_.Frames(1);
    fallTime = std::min(fallTime + kFrameTime, 2.0f);
    depth += fallTime * 9.8f * kFrameTime;
  }
  EXPECT_NEAR(player->GetFallTime(), 2.0f, 1e-4f);
  EXPECT_NEAR(player->GetDepth(), depth, depth * 1e-4f);
  EXPECT_NEAR(player->GetFallStep(), 2.0f * 9.8f * kFrameTime, 1e-4f);
  // Drawn at 1/depth, at depth 20 - z.
  EXPECT_NEAR(player->GetScaleX(), 1.0f / player->GetDepth(), 1e-5f);
  EXPECT_NEAR(player->GetZOrder(), 20.0f - player->GetDepth(), 1e-4f);

  // Run scale 0 (intro, pause): no fall at all.
  level_->RunScale() = 0.0f;
  const float frozen = player->GetDepth();
  session_.Frames(10);
  EXPECT_EQ(player->GetDepth(), frozen);
}

TEST_F(SpriteLab, SteeringMovesThreeHundredUnitsASecondWithinThePlayArea) {
  CPlayer* player = AddPlayer();
  player->SetPoint(Math::Point2D());
  session_.Hold(Input::kKeyRight);
  session_.Frames(30);
  EXPECT_NEAR(player->GetPoint().x, 150.0f, 0.01f);
  session_.Frames(30);
  // The rotating style's disc: 240 less the player's radius.
  EXPECT_NEAR(player->GetPoint().x, 213.0f, 0.01f);
  session_.Release(Input::kKeyRight);

  // Opposite keys cancel; W and S count like Up and Down.
  session_.Hold(Input::kKeyW);
  session_.Hold(Input::kKeyDown);
  session_.Frames(10);
  EXPECT_NEAR(player->GetPoint().y, 0.0f, 0.01f);
  session_.ReleaseAll();

  // The sliding style's square, each axis on its own; diagonals are not
  // normalised.
  level_->SetStyle(1);
  player->SetPoint(Math::Point2D());
  session_.Frames(1);
  session_.Hold(Input::kKeyD);
  session_.Hold(Input::kKeyS);
  session_.Frames(30);
  EXPECT_NEAR(player->GetPoint().x, 150.0f, 0.01f);
  EXPECT_NEAR(player->GetPoint().y, -150.0f, 0.01f);
  player->SetPoint(Math::Point2D(300.0f, -300.0f));
  session_.Frames(1);
  EXPECT_NEAR(player->GetPoint().x, 280.0f, 0.01f);
  EXPECT_NEAR(player->GetPoint().y, -280.0f, 0.01f);
  session_.ReleaseAll();

  // Time frozen: no steering.
  level_->TimeScale() = 0.0f;
  player->SetPoint(Math::Point2D());
  session_.Hold(Input::kKeyLeft);
  session_.Frames(5);
  EXPECT_EQ(player->GetPoint().x, 0.0f);
}

TEST_F(SpriteLab, TheSlowDrainsPowerInRealTimeAndScalesTimeByPointFour) {
  auto* blank = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "Blank");
  auto* fill = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "PowerFill");
  CPlayer* player = AddPlayer();
  PlatformType type = OnePointType(0.0f, 0.0f);
  level_->SetApproach(2.0f);
  CPlatform* platform = AddPlatform(type, 16.0f);
  platform->SetSpeed(30.0f);
  session_.Frames(1);

  // Without power, Space does nothing.
  session_.Hold(Input::kKeySpace);
  session_.Frames(3);
  EXPECT_EQ(level_->TimeScale(), 1.0f);
  EXPECT_FALSE(player->IsSlowActive());

  player->SetPower(0.5f);
  const float depthBefore = platform->GetDepth();
  const float angleBefore = platform->GetRotationAngle();
  session_.Frames(15);
  EXPECT_TRUE(player->IsSlowActive());
  EXPECT_EQ(level_->TimeScale(), 0.4f);
  EXPECT_NEAR(player->GetPower(), 0.25f, 1e-4f);
  EXPECT_NEAR(fill->GetScaleX(), 0.25f * 0.25f, 1e-4f);
  EXPECT_EQ(blank->GetOpacity(), 0.15f);
  EXPECT_EQ(blank->GetModulationColor(), Math::Color(0.0f, 1.0f, 0.0f, 1.0f));
  // The platform came nearer and turned at 40 % (the player, stepped
  // first, sets the scale before the platform moves).
  const float scaled = 15 * kFrameTime * 0.4f;
  EXPECT_NEAR(depthBefore - platform->GetDepth(), 2.0f * 0.5f * scaled, 1e-3f);
  EXPECT_NEAR(platform->GetRotationAngle() - angleBefore, 30.0f * scaled, 1e-2f);

  // 0.5 s of power is 30 frames of real time, whatever the slow does.
  session_.Frames(15);
  EXPECT_LE(player->GetPower(), 1e-4f);
  session_.Frames(1);
  EXPECT_FALSE(player->IsSlowActive());
  EXPECT_EQ(level_->TimeScale(), 1.0f);
  EXPECT_EQ(blank->GetOpacity(), 0.0f);
}

// ---- Platforms: landing ----

// The player hangs just above a platform that is about to reach it.
class LandingLab : public SpriteLab {
 protected:
  void Prepare(const Math::Point2D& playerPoint, int32_t itemKind = 0, bool final = false) {
    player_ = AddPlayer();
    player_->SetPoint(playerPoint);
    level_->SetApproach(0.0f);
    // The player's depth is fixed by hand each frame below: the platform
    // stays at depth 8, so it is met when the player comes within reach.
    platform_ = AddPlatform(type_, 8.0f, itemKind, final);
  }
  // Holds the player just above the platform, then lets it fall one frame.
  void FallOntoPlatform() {
    player_->SetDepth(platform_->GetDepth() - 0.05f);
    session_.Frames(1);
  }
  PlatformType type_ = OnePointType(100.0f, 0.0f);
  CPlayer* player_ = nullptr;
  CPlatform* platform_ = nullptr;
};

TEST_F(LandingLab, APointWithinReachLandsAndCountsAFrameEach) {
  Prepare(Math::Point2D(100.0f, 26.9f));
  FallOntoPlatform();
  EXPECT_TRUE(player_->IsLanded());
  EXPECT_TRUE(platform_->IsCarrying());
  EXPECT_EQ(player_->GetFallTime(), 0.0f);
  EXPECT_EQ(platform_->GetModulationColor(), Math::Color(0.0f, 1.0f, 0.2f, 1.0f));
  EXPECT_EQ(level_->GetScore(), 1);
  // Standing: carried just above the platform, one point per frame.
  session_.Frames(9);
  EXPECT_EQ(level_->GetScore(), 10);
  EXPECT_NEAR(player_->GetDepth(), platform_->GetDepth() - 0.02f, 1e-5f);
  EXPECT_EQ(player_->GetHealth(), 5);
}

TEST_F(LandingLab, JustOutsideMissesAndChargesOneDamageAtTheNextLanding) {
  auto* meter = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "HealthMeter");
  auto* frame = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "DamagedFrame");
  Prepare(Math::Point2D(100.0f, 27.5f));
  FallOntoPlatform();
  EXPECT_FALSE(player_->IsLanded());
  EXPECT_TRUE(platform_->IsResolved());
  EXPECT_TRUE(platform_->IsFading());
  EXPECT_EQ(player_->GetPendingDamage(), 1);
  EXPECT_EQ(player_->GetHealth(), 5);  // not yet
  // Fading: 0.6 at once, 0.3 after 0.3 s, then held.
  EXPECT_NEAR(platform_->GetOpacity(), 0.6f - kFrameTime, 1e-4f);
  session_.Frames(25);
  EXPECT_NEAR(platform_->GetOpacity(), 0.3f, 1e-4f);
  // A resolved platform is not tested again.
  player_->SetPoint(Math::Point2D(100.0f, 0.0f));
  FallOntoPlatform();
  EXPECT_FALSE(player_->IsLanded());

  // The next platform is met: the miss is charged there.
  platform_->SetType(&type_);
  FallOntoPlatform();
  EXPECT_TRUE(player_->IsLanded());
  EXPECT_EQ(player_->GetHealth(), 4);
  EXPECT_EQ(player_->GetPendingDamage(), 0);
  EXPECT_TRUE(player_->IsDamaged());
  EXPECT_EQ(frame->GetOpacity(), 1.0f);
  // The flash lasts 0.3 s: the frame fades and the meter shakes about
  // its place, then both rest.
  session_.Frames(9);
  EXPECT_NEAR(frame->GetOpacity(), 0.5f, 0.06f);
  EXPECT_LE(std::fabs(meter->GetPositionX() - 365.0f), 5.0f);
  EXPECT_LE(std::fabs(meter->GetPositionY() - 166.0f), 5.0f);
  session_.Frames(10);
  EXPECT_EQ(meter->GetPosition(), Math::Point2D(365.0f, 166.0f));
  EXPECT_FALSE(player_->IsDamaged());
  EXPECT_EQ(frame->GetOpacity(), 0.0f);
}

TEST_F(LandingLab, OutsideTheDepthWindowNothingIsTested) {
  Prepare(Math::Point2D(100.0f, 0.0f));
  // The reach is the player's fall step plus 0.1 here: from 0.5 above the
  // platform nothing happens.
  player_->SetDepth(platform_->GetDepth() - 0.5f);
  level_->RunScale() = 0.0f;  // no fall: the depth stays put
  session_.Frames(1);
  EXPECT_FALSE(player_->IsLanded());
  EXPECT_FALSE(platform_->IsResolved());
}

TEST_F(LandingLab, MissingTheFinalPlatformRestartsAndLandingOnItEnds) {
  Prepare(Math::Point2D(100.0f, 40.0f), 0, true);
  FallOntoPlatform();
  EXPECT_TRUE(level_->IsRestartRequested());
  EXPECT_EQ(level_->TimeScale(), 0.0f);
  EXPECT_FALSE(level_->IsResultsRequested());
}

TEST_F(LandingLab, LandingOnTheFinalPlatformRequestsTheResults) {
  auto* blank = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "Blank");
  Prepare(Math::Point2D(100.0f, 0.0f), 0, true);
  FallOntoPlatform();
  EXPECT_TRUE(level_->IsResultsRequested());
  EXPECT_EQ(level_->TimeScale(), 0.0f);
  EXPECT_EQ(level_->GetScore(), 1);
  EXPECT_EQ(blank->GetOpacity(), 1.0f);
  // Once the results are asked for the score stands still.
  session_.Frames(5);
  EXPECT_EQ(level_->GetScore(), 1);
}

TEST_F(LandingLab, DeathByMissesAndByRidingPastTheViewer) {
  Prepare(Math::Point2D(100.0f, 0.0f));
  player_->SetHealth(2);
  player_->SetPendingDamage(3);
  FallOntoPlatform();
  EXPECT_EQ(player_->GetHealth(), 0);
  EXPECT_TRUE(level_->IsRestartRequested());
  EXPECT_EQ(level_->TimeScale(), 0.0f);

  // In a random run a death leads to the results.
  level_->SetRestartRequested(false);
  level_->TimeScale() = 1.0f;
  level_->SetRandom(true);
  player_->SetHealth(1);
  player_->SetPendingDamage(1);
  platform_->SetType(&type_);
  FallOntoPlatform();
  EXPECT_TRUE(level_->IsResultsRequested());
  EXPECT_FALSE(level_->IsRestartRequested());
}

TEST_F(LandingLab, ItemsWithinFiftyNineUnitsAreTakenAndStarsLightTheirSlot) {
  auto* star0 = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "Star0");
  star0->SetPosition(374.0f, -192.0f);
  star0->SetOpacity(0.2f);
  // The item sits 58 units from where the player stands.
  type_.spawnPoint = Math::Vector2D(100.0f, 58.0f);
  Prepare(Math::Point2D(100.0f, 0.0f), CItem::kStar);
  CItem* item = platform_->GetItem();
  EXPECT_TRUE(item->GetVisible());
  FallOntoPlatform();
  EXPECT_TRUE(player_->IsLanded());
  EXPECT_FALSE(platform_->HasItem());
  EXPECT_FALSE(item->GetVisible());
  EXPECT_EQ(level_->GetStarsCollected(), 1);
  EXPECT_EQ(star0->GetOpacity(), 1.0f);
  EXPECT_TRUE(item->IsFlying());
  EXPECT_EQ(item->GetFlyTarget(), star0->GetPosition());

  // 60 units away: out of reach.
  type_.spawnPoint = Math::Vector2D(100.0f, 60.0f);
  platform_->SetHasItem(true);
  platform_->SetType(&type_);
  FallOntoPlatform();
  EXPECT_TRUE(platform_->HasItem());
  EXPECT_EQ(level_->GetStarsCollected(), 1);
}

TEST_F(SpriteLab, HourglassesFillThePowerBarAndAFourthStarCountsNoMore) {
  CPlayer* player = AddPlayer();
  auto* item = Add(1, new ("GameSpritesGL_test", __LINE__) CItem(), "Item0");
  for (int i = 0; i < 3; ++i) {
    auto* star = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "");
    star->SetName(Core::String("Star") + Core::String::FromInt(i));
    star->SetPosition(100.0f * i, 0.0f);
  }
  session_.Frames(1);

  struct Case {
    float before;
    float after;
    bool notice;
  };
  const Case cases[] = {{3.0f, 4.0f, true}, {4.0f, 4.0f, false}, {1.0f, 3.0f, false}};
  item->SetKind(CItem::kHourglass);
  for (const Case& c : cases) {
    player->OnStart();
    player->SetPower(c.before);
    item->Collect();
    EXPECT_EQ(player->GetPower(), c.after);
    EXPECT_EQ(player->IsNoticeShown(), c.notice);
    EXPECT_EQ(item->GetFlyTarget(), Math::Point2D(300.0f, 28.0f));
  }

  item->SetKind(CItem::kStar);
  for (int i = 0; i < 4; ++i) item->Collect();
  EXPECT_EQ(level_->GetStarsCollected(), 3);
  EXPECT_EQ(item->GetFlyTarget(), Math::Point2D(200.0f, 0.0f));
}

TEST_F(SpriteLab, TheFlySpriteReachesItsTargetInOneSecondTurnedTwice) {
  Add(1, Core::SmartPointer<Tandrel::Sprite>(new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite()).Get(),
      "ItemAnimSprite");
  auto* star1 = Add(0, new ("GameSpritesGL_test", __LINE__) Tandrel::Sprite(), "Star1");
  star1->SetPosition(333.0f, -192.0f);
  auto* item = Add(1, new ("GameSpritesGL_test", __LINE__) CItem(), "Item0");
  session_.Frames(1);
  ASSERT_NE(item->GetFlySprite(), nullptr);
  EXPECT_FALSE(item->GetFlySprite()->GetVisible());
  EXPECT_EQ(item->GetFlySprite()->GetZOrder(), 40.0f);
  level_->SetStarsCollected(1);
  item->SetKind(CItem::kStar);
  item->SetPosition(-50.0f, 20.0f);
  item->Collect();
  EXPECT_TRUE(item->GetFlySprite()->GetVisible());
  session_.Frames(30);
  EXPECT_NEAR(item->GetFlyTimer(), 0.5f, 1e-4f);
  EXPECT_NEAR(item->GetFlySprite()->GetPositionX(), -50.0f + (333.0f + 50.0f) * 0.5f, 0.01f);
  // Sixty frames of 1/60 s sum to a hair under one second in floats.
  session_.Frames(31);
  EXPECT_FALSE(item->IsFlying());
  EXPECT_FALSE(item->GetFlySprite()->GetVisible());
  EXPECT_EQ(item->GetFlySprite()->GetPosition(), star1->GetPosition());
  EXPECT_NEAR(item->GetFlySprite()->GetRotationAngle(), 720.0f, 1e-3f);
}

// ---- Platforms: motion ----

TEST_F(SpriteLab, PlatformsApproachTurnSlideReverseAndTurnRed) {
  PlatformType type = OnePointType(100.0f, 0.0f);
  level_->SetApproach(2.0f);
  CPlatform* platform = AddPlatform(type, 10.0f);
  platform->SetSpeed(30.0f);
  platform->SetReversePeriod(2.0f);
  session_.Frames(60);
  EXPECT_NEAR(platform->GetDepth(), 9.0f, 1e-3f);
  EXPECT_NEAR(platform->GetRotationAngle(), 30.0f, 1e-2f);
  EXPECT_NEAR(platform->GetScale(), 1.0f / 9.0f, 1e-4f);
  EXPECT_NEAR(platform->GetZOrder(), 11.0f, 1e-3f);
  // The points turn with it.
  EXPECT_NEAR(platform->GetPoints()[0].x, 100.0f * std::cos(30.0f * 0.017453292f), 0.01f);
  session_.Frames(61);
  EXPECT_NEAR(platform->GetRotationAngle(), 60.0f, 0.6f);
  EXPECT_LT(platform->GetSpeed(), 0.0f);  // reversed at 2 s
  session_.Frames(60);
  EXPECT_NEAR(platform->GetRotationAngle(), 30.0f, 1.2f);

  // Nearer than 2.5: red until the next pass.
  platform->SetDepth(2.6f);
  session_.Frames(10);
  EXPECT_TRUE(platform->IsTinted());
  EXPECT_EQ(platform->GetModulationColor(), Math::Color(1.0f, 0.25f, 0.25f, 1.0f));
  platform->SetType(&type);
  EXPECT_FALSE(platform->IsTinted());

  // Sliding: the offset moves, the platform is drawn there at its scale.
  level_->SetStyle(1);
  platform->SetStyle(1);
  platform->SetSlideOffset(Math::Vector2D(-100.0f, 0.0f));
  platform->SetSpeed(60.0f);
  platform->SetVerticalSpeed(-30.0f);
  platform->SetReversePeriod(-1.0f);
  platform->SetDepth(10.0f);
  platform->SetType(&type);
  session_.Frames(30);
  EXPECT_NEAR(platform->GetSlideOffset().x, -70.0f, 1e-3f);
  EXPECT_NEAR(platform->GetSlideOffset().y, -15.0f, 1e-3f);
  EXPECT_NEAR(platform->GetPositionX(), -70.0f * platform->GetScale(), 1e-3f);
}

TEST_F(SpriteLab, ATimedTypeTurnsAtTheEndOfItsAnimationAndRepeats) {
  PlatformType type = OnePointType(100.0f, 0.0f);
  type.animation = CPlatform::kLinedPlat;
  type.startTime = 0.5f;
  type.timeInterval = 1.0f;
  type.animationRotation = 90.0f;
  std::vector<Core::SmartPointer<Tandrel::SpriteAnimation>> strips = {Strip("Lined_Plat.png", 1, 1, 1, 1.0f)};
  std::vector<Tandrel::SpriteAnimation*> list = {strips[0].Get()};
  auto* platform = Add(1, new ("GameSpritesGL_test", __LINE__) CPlatform(list), "Plat0");
  platform->SetApproachSpeedReference(&level_->ApproachSpeed());
  platform->SetDepthShiftReference(&level_->DepthShift());
  platform->SetTimeScaleReference(&level_->TimeScale());
  platform->SetRunScaleReference(&level_->RunScale());
  platform->SetDepth(10.0f);
  platform->SetType(&type);
  session_.Frames(29);
  EXPECT_EQ(platform->GetRotationAngle(), 0.0f);
  session_.Frames(2);
  EXPECT_EQ(platform->GetRotationAngle(), 90.0f);
  session_.Frames(60);
  EXPECT_EQ(platform->GetRotationAngle(), 180.0f);

  // A start time of 0: never.
  type.startTime = 0.0f;
  platform->SetRotationAngle(0.0f);
  platform->SetType(&type);
  session_.Frames(120);
  EXPECT_EQ(platform->GetRotationAngle(), 0.0f);
}

// ---- Remnants ----

TEST_F(SpriteLab, ARemnantApproachesGrowsAndGoesBelowDepthZeroOrAtItsAnimationEnd) {
  // Held here too: the layer lets a remnant go once it is destroyed, and
  // the test still reads it then.
  Core::SmartPointer<CDesPlat> remnant = Add(1, new ("GameSpritesGL_test", __LINE__) CDesPlat(), "Destroyed");
  level_->SetApproach(2.0f);
  remnant->SetApproachSpeedReference(&level_->ApproachSpeed());
  remnant->SetDepthShiftReference(&level_->DepthShift());
  remnant->SetTimeScaleReference(&level_->TimeScale());
  remnant->SetRunScaleReference(&level_->RunScale());
  remnant->SetApproachFactor(0.5f);
  remnant->SetDepth(1.0f);
  remnant->SetOffset(Math::Vector2D(40.0f, 0.0f));
  session_.Frames(30);
  EXPECT_NEAR(remnant->GetDepth(), 0.5f, 1e-4f);
  EXPECT_NEAR(remnant->GetScaleX(), 2.0f, 1e-3f);
  EXPECT_NEAR(remnant->GetPositionX(), 80.0f, 0.01f);
  session_.Frames(29);
  EXPECT_FALSE(remnant->IsDestroyRequested());
  session_.Frames(2);
  EXPECT_TRUE(remnant->IsDestroyRequested());

  // Asked to vanish at its animation's end: a 3-frame strip of 0.05 s.
  auto strip = Strip("Player_Disintegrate.png", 4, 3, 3, 0.05f);
  Core::SmartPointer<CDesPlat> vanishing = Add(1, new ("GameSpritesGL_test", __LINE__) CDesPlat({strip.Get()}), "Destroyed");
  EXPECT_FALSE(vanishing->IsPlaying());
  vanishing->SetDepth(1.0f);
  vanishing->SetVanishAtAnimationEnd(true);
  vanishing->SetLoop(false);
  vanishing->Play(true);
  session_.Frames(6);
  EXPECT_FALSE(vanishing->IsDestroyRequested());
  session_.Frames(6);
  EXPECT_TRUE(vanishing->IsDestroyRequested());
}

}  // namespace
