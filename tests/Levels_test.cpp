// The level content as data: the 61 collision-actor templates (counts, the
// rectangle rule and its odd extents, the mirrored variants), and every row
// of every layer table against the files under Resources/ and against the
// actor it names, so that a typo in a name, a grid or an actor is a failing
// test and not a grey square or a wrong rectangle in the game.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "collision/Collision_Actor.h"
#include "levels/Zorvane_CollisionActors.h"
#include "levels/Zorvane_LevelContent.h"
#include "tests/TestSupport.h"

namespace {

using Collision2D::CollisionActor;
using Collision2D::KelRect;
using LevelContent::ObjectClass;
using LevelContent::ObjectRow;

// The pictures the content tool draws: grid and cell size by path.
struct ImageLine {
  int columns, rows, cellWidth, cellHeight, frames;
};
#define ZV_IMAGE(p, c, r, w, h, f) {p, ImageLine{c, r, w, h, f}},
#define ZV_WAV(...)
#define ZV_FONT(...)
#define ZV_SKIN(...)
#define ZV_ICON(...)
const std::map<std::string, ImageLine> kImages = {
#include "tools/Content_Manifest.inc"
};
#undef ZV_IMAGE
#undef ZV_WAV
#undef ZV_FONT
#undef ZV_SKIN
#undef ZV_ICON

std::string Resources() { return ZvTest::ExecutableDir() + "/Resources/"; }

std::vector<uint8_t> ReadBytes(const std::string& path, size_t count) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes(count);
  if (!f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count))) bytes.clear();
  return bytes;
}

// Width and height from a PNG's header; false when it is not a PNG.
bool PngSize(const std::string& path, int* width, int* height) {
  const std::vector<uint8_t> b = ReadBytes(path, 24);
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 24 || std::memcmp(b.data(), kSig, 8) != 0 || std::memcmp(&b[12], "IHDR", 4) != 0) return false;
  auto be32 = [&](size_t at) { return int(b[at]) << 24 | int(b[at + 1]) << 16 | int(b[at + 2]) << 8 | int(b[at + 3]); };
  *width = be32(16);
  *height = be32(20);
  return true;
}

bool IsWave(const std::string& path) {
  const std::vector<uint8_t> b = ReadBytes(path, 12);
  return b.size() == 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(&b[8], "WAVE", 4) == 0;
}

struct ActorDeleter {
  void operator()(CollisionActor* a) const { Collision2D::DeleteCollisionActor(a); }
};
using ActorPtr = std::unique_ptr<CollisionActor, ActorDeleter>;

std::string Where(uint32_t level, uint32_t layer, const ObjectRow& row) {
  return "level " + std::to_string(level) + " layer " + std::to_string(layer) + " \"" + row.name + "\"";
}

// ---- Collision-actor templates ----

TEST(CollisionActors, SixtyOneActorsOfSeventyAnimationsAndThreeHundredThreeFrames) {
  int32_t animations = 0, frames = 0;
  for (int32_t k = 0; k < LevelContent::kCollisionActorCount; ++k) {
    ActorPtr actor(LevelContent::BuildCollisionActor(k));
    ASSERT_NE(actor, nullptr) << k;
    ASSERT_GT(actor->GetAnimationCount(), 0) << k;
    animations += actor->GetAnimationCount();
    for (int32_t a = 0; a < actor->GetAnimationCount(); ++a) {
      frames += actor->GetAnimation(a)->GetFrameCount();
      for (int32_t f = 0; f < actor->GetAnimation(a)->GetFrameCount(); ++f) {
        const Collision2D::CollisionFrame* frame = actor->GetFrame(a, f);
        // The rectangle is the only shape of every frame.
        EXPECT_TRUE(frame->GetLineSegments().empty() && frame->GetCircles().empty() && frame->GetHotSpots().empty())
            << "actor " << k;
      }
    }
  }
  EXPECT_EQ(animations, 70);
  EXPECT_EQ(frames, 303);
  EXPECT_EQ(LevelContent::BuildCollisionActor(-1), nullptr);
  EXPECT_EQ(LevelContent::BuildCollisionActor(61), nullptr);
}

TEST(CollisionActors, RectanglesPutAnOddUnitRightAndDown) {
  struct Case {
    int32_t w, h;
    float top, left, right, bottom;
  };
  const Case cases[] = {
      {134, 600, 300, -67, 67, -300}, {454, 49, 24, -227, 227, -25}, {307, 60, 30, -153, 154, -30},
      {2, 2, 1, -1, 1, -1},           {282, 445, 222, -141, 141, -223},
  };
  for (const Case& c : cases) {
    const KelRect r = LevelContent::FrameRectangle(c.w, c.h);
    EXPECT_EQ(r, KelRect(c.top, c.left, c.right, c.bottom)) << c.w << " x " << c.h;
  }
}

// Actor, animation, frame and the no-flip rectangle it must hold.
TEST(CollisionActors, FramesOfUnequalSizeAreKeptAsDesigned) {
  struct Case {
    int32_t actor, animation, frame;
    KelRect rect;
  };
  const Case cases[] = {
      {25, 0, 0, {222, -141, 141, -222}},  {25, 0, 1, {222, -141, 141, -223}}, {25, 0, 22, {222, -141, 141, -223}},
      {29, 0, 0, {30, -153, 153, -30}},    {29, 0, 1, {30, -153, 154, -30}},   {30, 0, 0, {31, -109, 109, -31}},
      {30, 0, 1, {31, -109, 110, -31}},    {53, 0, 0, {28, -187, 187, -28}},   {53, 0, 1, {28, -187, 188, -28}},
      {47, 0, 0, {24, -227, 227, -25}},    {26, 4, 11, {256, -256, 256, -256}}, {26, 5, 5, {300, -300, 300, -300}},
      {18, 1, 10, {64, -64, 64, -64}},     {49, 0, 11, {32, -32, 32, -32}},    {10, 0, 0, {1, -1, 1, -1}},
  };
  for (const Case& c : cases) {
    ActorPtr actor(LevelContent::BuildCollisionActor(c.actor));
    const Collision2D::CollisionFrame* frame = actor->GetFrame(c.animation, c.frame);
    ASSERT_NE(frame, nullptr) << c.actor << "/" << c.animation << "/" << c.frame;
    EXPECT_EQ(frame->GetBoundingRectangle(Collision2D::FLIP_NONE), c.rect)
        << "actor " << c.actor << " animation " << c.animation << " frame " << c.frame;
  }
  // Past the last frame or animation there is none.
  ActorPtr platforms(LevelContent::BuildCollisionActor(26));
  EXPECT_EQ(platforms->GetAnimationCount(), 6);
  EXPECT_EQ(platforms->GetFrame(4, 12), nullptr);
  EXPECT_EQ(platforms->GetFrame(6, 0), nullptr);
}

TEST(CollisionActors, FlipVariantsMirrorAboutTheOrigin) {
  ActorPtr actor(LevelContent::BuildCollisionActor(47));  // 454 x 49
  const Collision2D::CollisionFrame* f = actor->GetFrame(0, 0);
  EXPECT_EQ(f->GetBoundingRectangle(Collision2D::FLIP_NONE), KelRect(24, -227, 227, -25));
  EXPECT_EQ(f->GetBoundingRectangle(Collision2D::FLIP_BOTH), KelRect(25, -227, 227, -24));
  EXPECT_EQ(f->GetBoundingRectangle(Collision2D::FLIP_HORIZONTAL), KelRect(24, -227, 227, -25));
  EXPECT_EQ(f->GetBoundingRectangle(Collision2D::FLIP_VERTICAL), KelRect(25, -227, 227, -24));
  ActorPtr credits(LevelContent::BuildCollisionActor(29));  // frame 1: 307 x 60
  const Collision2D::CollisionFrame* c = credits->GetFrame(0, 1);
  EXPECT_EQ(c->GetBoundingRectangle(Collision2D::FLIP_HORIZONTAL), KelRect(30, -154, 153, -30));
  EXPECT_EQ(c->GetBoundingRectangle(Collision2D::FLIP_BOTH), KelRect(30, -154, 153, -30));
  EXPECT_EQ(c->GetBoundingRectangle(Collision2D::FLIP_VERTICAL), KelRect(30, -153, 154, -30));
}

// ---- Layer tables ----

TEST(LevelTables, EachLayerHoldsItsNumberOfObjects) {
  // Level by level, layers 0, 1 and 2.
  const size_t counts[10][3] = {{22, 23, 6}, {1, 6, 0}, {1, 18, 0}, {0, 2, 0}, {1, 19, 0},
                                {22, 30, 0}, {1, 7, 0}, {1, 1, 0},  {0, 4, 0}, {0, 0, 0}};
  size_t total = 0;
  for (uint32_t n = 0; n < 10; ++n) {
    for (uint32_t m = 0; m < 3; ++m) {
      EXPECT_EQ(LevelContent::GetLayerTable(n, m).size(), counts[n][m]) << "level " << n << " layer " << m;
      total += LevelContent::GetLayerTable(n, m).size();
    }
  }
  EXPECT_EQ(total, 165u);
  EXPECT_TRUE(LevelContent::GetLayerTable(10, 0).empty());
  EXPECT_TRUE(LevelContent::GetLayerTable(0, 3).empty());
}

// Every picture, sound and particle texture a row names is under Resources/
// with the grid the row gives; every sprite's actor has its animations and
// frame counts, frames the size of the picture's cells, and the same
// animation names.
// The HUD pieces on the side bar, the ability notice and the tutorial
// pages: drawn smaller than their collision rectangles so that they stay
// inside the window (or, for the notice, wholly above it while hidden).
const std::set<std::string> kCutToFit = {
    "Animations/AbilityNotification.png", "Animations/Blue_Digits.png", "Animations/HealthFrame.png",
    "Animations/HealthMeter.png",         "Animations/ScoreTitle.png",  "Animations/StarSprite.png",
    "Animations/Tutorial1.png",           "Animations/Tutorial2.png",
};

TEST(LevelTables, EveryRowMatchesItsFilesAndItsActor) {
  int32_t actorRows = 0;
  const LevelContent::ActorAnimation* actors = LevelContent::GetActorAnimations(&actorRows);
  for (uint32_t n = 0; n < 10; ++n) {
    for (uint32_t m = 0; m < 3; ++m) {
      std::set<std::string> names;
      for (const ObjectRow& row : LevelContent::GetLayerTable(n, m)) {
        const std::string where = Where(n, m, row);
        EXPECT_TRUE(names.insert(row.name).second) << where << " appears twice in its layer";
        if (row.objectClass == ObjectClass::kSound) {
          EXPECT_TRUE(IsWave(Resources() + "Sounds/" + row.soundFile)) << where << ": " << row.soundFile;
          continue;
        }
        if (row.objectClass == ObjectClass::kParticles) {
          ASSERT_NE(row.particles, nullptr) << where;
          int w = 0, h = 0;
          EXPECT_TRUE(PngSize(Resources() + "ParticleSystems/" + row.particles->texture, &w, &h)) << where;
          continue;
        }
        // The rows of the actor, in order.
        std::vector<const LevelContent::ActorAnimation*> actor;
        for (int32_t i = 0; i < actorRows; ++i) {
          if (actors[i].actor == row.actor) actor.push_back(&actors[i]);
        }
        ASSERT_EQ(actor.size(), row.animations.size()) << where << ": actor " << row.actor;
        for (size_t a = 0; a < row.animations.size(); ++a) {
          const LevelContent::Animation& anim = row.animations[a];
          const std::string file = "Animations/" + anim.image;
          EXPECT_EQ(anim.Name(), actor[a]->strip) << where;
          EXPECT_EQ(anim.frames, actor[a]->frames) << where << ": " << file;
          EXPECT_GT(anim.delay, 0.0f) << where;
          int w = 0, h = 0;
          ASSERT_TRUE(PngSize(Resources() + file, &w, &h)) << where << ": " << file;
          auto line = kImages.find(file);
          ASSERT_NE(line, kImages.end()) << where << ": " << file << " is not drawn by the content tool";
          EXPECT_EQ(anim.columns, line->second.columns) << where << ": " << file;
          EXPECT_EQ(anim.rows, line->second.rows) << where << ": " << file;
          EXPECT_LE(anim.frames, line->second.frames) << where << ": " << file;
          EXPECT_EQ(w % anim.columns, 0) << file;
          EXPECT_EQ(h % anim.rows, 0) << file;
          // Cells are the largest frame of the actor's animation, except
          // the pictures cut to fit the screen where the content puts them
          // (the content tool's manifest says which), which are no larger.
          if (kCutToFit.count(file)) {
            EXPECT_LE(w / anim.columns, actor[a]->width) << where << ": " << file;
            EXPECT_LE(h / anim.rows, actor[a]->height) << where << ": " << file;
          } else {
            EXPECT_EQ(w / anim.columns, actor[a]->width) << where << ": " << file;
            EXPECT_EQ(h / anim.rows, actor[a]->height) << where << ": " << file;
          }
        }
        EXPECT_LT(row.animation, static_cast<int32_t>(row.animations.size())) << where;
        EXPECT_LT(row.frame, row.animations[static_cast<size_t>(row.animation)].frames) << where;
      }
    }
  }
}

// Every actor is used by a sprite of some layer, and each sprite row of a
// class that collides by geometry has the player's or the platforms' actor.
TEST(LevelTables, EveryActorIsUsedAndGeometryRowsAreThePlayersAndPlatforms) {
  std::set<int32_t> used;
  for (uint32_t n = 0; n < 10; ++n) {
    for (uint32_t m = 0; m < 3; ++m) {
      for (const ObjectRow& row : LevelContent::GetLayerTable(n, m)) {
        if (!row.IsSprite()) continue;
        used.insert(row.actor);
        const bool player = row.objectClass == ObjectClass::kPlayer;
        const bool platform = row.objectClass == ObjectClass::kPlatform;
        EXPECT_EQ(row.collisionType, player || platform ? 1 : 0) << Where(n, m, row);
        EXPECT_EQ(row.collisionThickness, player ? 1.0f : platform ? 10.0f : 4.0f) << Where(n, m, row);
        EXPECT_EQ(row.updateOnIdle, player || platform) << Where(n, m, row);
      }
    }
  }
  EXPECT_EQ(used.size(), 61u);
  EXPECT_EQ(*used.begin(), 0);
  EXPECT_EQ(*used.rbegin(), 60);
}

TEST(LevelTables, SoundsAndParticleSystemsOfTheScreens) {
  // Only the results jingle loops.
  for (uint32_t n = 0; n < 10; ++n) {
    for (uint32_t m = 0; m < 3; ++m) {
      for (const ObjectRow& row : LevelContent::GetLayerTable(n, m)) {
        if (row.objectClass == ObjectClass::kSound) {
          EXPECT_EQ(row.looping, row.name == "Win_Sound") << row.name;
        }
      }
    }
  }
  const ObjectRow& fireworks = LevelContent::GetLayerTable(4, 1).back();
  ASSERT_EQ(fireworks.name, "FireworksPS");
  ASSERT_NE(fireworks.particles, nullptr);
  EXPECT_EQ(fireworks.particles->gravity, Math::Vector2D(0.0f, -9.8f));
  EXPECT_EQ(fireworks.particles->position, Math::Point2D(-600.0f, 0.0f));
  EXPECT_EQ(fireworks.particles->speed[0], 50.0f);
  EXPECT_EQ(fireworks.particles->speed[1], 30.0f);
  EXPECT_EQ(fireworks.particles->startScale[1], Math::Vector2D(0.4f, 0.4f));
  const ObjectRow& items = LevelContent::GetLayerTable(5, 1).back();
  ASSERT_EQ(items.name, "ItemsPS");
  EXPECT_EQ(items.particles, LevelContent::GetLayerTable(0, 1).back().particles);
}

}  // namespace
