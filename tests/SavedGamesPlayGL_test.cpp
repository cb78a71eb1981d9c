// Saved games and replays on the real game: Level1c, the play level with
// its turning platforms, items and the falling player, played in-process
// by the autopilot (fixed 1/60 s frames, fixed seed and clock, injected
// keys). A replay of a run, and a saved game loaded into a fresh game,
// must go on exactly as the run they came from, bit for bit.
//
// "The world" is what a run plays on: the collision engine, the level
// with every object, the physics engine, the random generator and the
// game's choices. It is compared through a 64-bit hash per frame, the last
// frame's bytes in full. Sound objects and the level's jukebox appear only
// by class name: whether a sound is still audible is the audio device's
// wall clock, not the game's, and a loaded jukebox keeps a fresh "Default"
// playlist before the saved ones (each load adds one that plays no part).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Sound.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "physics/Physics_Engine.h"
#include "platform/PAL_Files.h"
#include "tests/GameAutopilot.h"
#include "tests/GameHarness.h"

namespace {

using Bytes = std::vector<uint8_t>;
using GameHarness::Autopilot;
using GameHarness::Session;

// Frames played before a recording or a save: past the three-second
// intro, with platforms on their way.
constexpr int kWarmUpFrames = 300;
// The longest run the autopilot is given to reach the final platform.
constexpr int kMaxRunFrames = 60 * 300;
// Runs compare their outcome every frame and their whole world every this
// many frames and at the end (a world takes long to write out).
constexpr size_t kWorldEvery = 20;

uint64_t Hash(const Bytes& bytes) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

Bytes Record(const Core::MemoryFile& file) { return Bytes(file.GetData(), file.GetData() + file.GetSize()); }

// The stream of the world: sounds and jukeboxes only by class name.
class WorldFile : public Core::MemoryFile {
 public:
  void WriteObject(Core::Object* object) override {
    if (dynamic_cast<Tandrel::Sound*>(object) || dynamic_cast<Tandrel::JukeBox*>(object)) {
      WriteString(object->GetClassName());
      return;
    }
    Core::MemoryFile::WriteObject(object);
  }
};

Bytes World(MyGame& game) {
  WorldFile file;
  game.GetCollisionEngine()->Save(file);
  file.WriteObject(game.GetCurrentLevel());
  file.WriteObject(game.GetPhysicsEngine());
  file.WriteUInt32(Core::GetRandomState());
  file.WriteInt8(game.levelNumber);
  file.WriteBool(game.randomMode);
  file.WriteInt32(game.lastScore);
  EXPECT_TRUE(file.Good());
  return Record(file);
}

// What the run is judged by: score, stars and where the player and the
// ring's platforms are.
struct Outcome {
  int32_t score = 0;
  int32_t stars = 0;
  std::vector<float> places;
  bool operator==(const Outcome& o) const { return score == o.score && stars == o.stars && places == o.places; }
};

Outcome OutcomeOf(CGameLvl& level) {
  Outcome outcome;
  outcome.score = level.GetScore();
  outcome.stars = level.GetStarsCollected();
  const CPlayer* player = level.GetPlayer();
  outcome.places = {player->GetPoint().x, player->GetPoint().y, player->GetDepth(), player->GetFallTime()};
  for (int32_t i = 0; i < CGameLvl::kRingSize; ++i) {
    const CPlatform* p = level.GetRingPlatform(i);
    outcome.places.insert(outcome.places.end(), {p->GetDepth(), p->GetRotationAngle(), p->GetSlideOffset().x,
                                                 p->GetSlideOffset().y, p->GetPositionX(), p->GetPositionY()});
  }
  return outcome;
}

class SavedGamesPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saves_ = PAL::SaveFolder();
    std::filesystem::remove_all(saves_);
  }
  void TearDown() override { std::filesystem::remove_all(saves_); }

  // A game on Level1c, state only (no drawing), its pictures kept loaded.
  static void EnterLevel1c(Session& session) {
    session.Start();
    session.SetDrawing(false);
    session.KeepTexturesLoaded();
    session.Game()->randomMode = false;
    session.Game()->levelNumber = 1;
    session.Game()->platformStyle = 0;
    session.GoTo(MyGame::kGameLevel);
    ASSERT_NE(session.Level<CGameLvl>(), nullptr);
    ASSERT_FALSE(session.Level<CGameLvl>()->IsInert());
  }
  // One frame with the keys the autopilot holds; they are returned.
  static std::set<int32_t> Fly(Session& session, Autopilot& pilot) {
    std::set<int32_t> keys = pilot.Keys(session.Level<CGameLvl>());
    session.HoldOnly(keys);
    session.Frames(1);
    return keys;
  }
  bool Exists(const char* name) const { return std::filesystem::exists(saves_ + "/" + name); }

  std::string saves_;
};

// The autopilot plays Level1c to its final platform while a replay is
// recorded; the replay, started from the results screen, plays the same
// run again frame by frame and ends on the same score, stars and places.
TEST_F(SavedGamesPlayTest, ReplayOfAnAutopilotRunOnLevel1cEndsTheSame) {
  Session session;
  ASSERT_NO_FATAL_FAILURE(EnterLevel1c(session));
  MyGame& game = *session.Game();
  Autopilot pilot;
  for (int i = 0; i < kWarmUpFrames; ++i) Fly(session, pilot);
  CGameLvl* level = session.Level<CGameLvl>();
  ASSERT_NE(level, nullptr);
  ASSERT_FALSE(level->IsIntro());

  game.ReplayRecordingStart("level1c");
  std::vector<Outcome> outcomes;
  std::vector<uint64_t> worlds;
  while (!level->IsResultsRequested() && outcomes.size() < static_cast<size_t>(kMaxRunFrames)) {
    Fly(session, pilot);
    ASSERT_EQ(session.Level<CGameLvl>(), level) << "the run died or left the level at frame " << outcomes.size();
    if (outcomes.size() % kWorldEvery == 0) worlds.push_back(Hash(World(game)));
    outcomes.push_back(OutcomeOf(*level));
  }
  ASSERT_TRUE(level->IsResultsRequested()) << "the autopilot did not reach the final platform";
  const Outcome reached = OutcomeOf(*level);
  const Bytes finalWorld = World(game);
  EXPECT_GT(reached.score, 0);
  // The frame that asks to stop is recorded but not written.
  Fly(session, pilot);
  game.ReplayRecordingStop();
  session.ReleaseAll();
  session.Frames(1);
  ASSERT_TRUE(Exists("level1c_gameSaved"));
  ASSERT_TRUE(Exists("level1c_replayData"));

  // On to the results screen; the replay starts from there.
  ASSERT_TRUE(session.RunUntil([&] { return session.LevelIndex() != MyGame::kGameLevel; }, 120));
  const uint32_t resultsScreen = session.LevelIndex();
  EXPECT_EQ(game.lastScore, reached.score);
  EXPECT_EQ(game.lastStars, reached.stars);
  game.ReplayStart("level1c");
  for (size_t j = 0; j < outcomes.size(); ++j) {
    ASSERT_TRUE(game.IsPlaying()) << "replayed frame " << j;
    session.Frames(1);
    CGameLvl* now = session.Level<CGameLvl>();
    ASSERT_NE(now, nullptr) << "replayed frame " << j;
    ASSERT_TRUE(OutcomeOf(*now) == outcomes[j]) << "replayed frame " << j << " of " << outcomes.size();
    if (j % kWorldEvery == 0) {
      ASSERT_EQ(Hash(World(game)), worlds[j / kWorldEvery]) << "replayed frame " << j << " of " << outcomes.size();
    }
  }
  EXPECT_FALSE(game.IsPlaying());
  CGameLvl* replayed = session.Level<CGameLvl>();
  ASSERT_NE(replayed, nullptr);
  EXPECT_TRUE(replayed->IsResultsRequested());
  EXPECT_TRUE(OutcomeOf(*replayed) == reached);
  EXPECT_EQ(World(game), finalWorld);

  // The replay's end brings back the game it interrupted.
  session.Frames(1);
  EXPECT_EQ(session.LevelIndex(), resultsScreen);
}

// A game saved mid-level on Level1c and loaded into a fresh game (which
// was on its splash screen): fed the same keys, both run the same 600
// frames bit for bit.
TEST_F(SavedGamesPlayTest, SavedMidLevelAndLoadedIntoAFreshGameBothRunTheSame600Frames) {
  constexpr int kFrames = 600;
  std::vector<std::set<int32_t>> keys;
  std::vector<Outcome> outcomes;
  std::vector<uint64_t> worlds;
  Bytes lastWorld;
  {
    Session session;
    ASSERT_NO_FATAL_FAILURE(EnterLevel1c(session));
    Autopilot pilot;
    for (int i = 0; i < kWarmUpFrames; ++i) Fly(session, pilot);
    // No key is held around the save: a load starts with all keys up.
    session.ReleaseAll();
    session.Frames(2);
    ASSERT_FALSE(session.Level<CGameLvl>()->IsIntro());
    session.Game()->RequestSave("middle");
    for (size_t f = 0; f < kFrames; ++f) {
      keys.push_back(Fly(session, pilot));
      ASSERT_NE(session.Level<CGameLvl>(), nullptr) << "the run left the level at frame " << f;
      outcomes.push_back(OutcomeOf(*session.Level<CGameLvl>()));
      if (f % kWorldEvery == 0) worlds.push_back(Hash(World(*session.Game())));
    }
    lastWorld = World(*session.Game());
    ASSERT_TRUE(Exists("middle"));
  }

  Session fresh;
  fresh.Start();
  fresh.SetDrawing(false);
  ASSERT_NE(fresh.LevelIndex(), MyGame::kGameLevel);
  EXPECT_NE(Hash(World(*fresh.Game())), worlds.front());
  fresh.Game()->RequestLoad("middle");
  for (size_t f = 0; f < kFrames; ++f) {
    fresh.HoldOnly(keys[f]);
    fresh.Frames(1);
    CGameLvl* level = fresh.Level<CGameLvl>();
    ASSERT_NE(level, nullptr) << "frame " << f;
    ASSERT_TRUE(OutcomeOf(*level) == outcomes[f]) << "frame " << f;
    if (f % kWorldEvery == 0) {
      ASSERT_EQ(Hash(World(*fresh.Game())), worlds[f / kWorldEvery]) << "frame " << f;
    }
  }
  EXPECT_EQ(World(*fresh.Game()), lastWorld);
  EXPECT_EQ(fresh.Game()->levelNumber, 1);
  EXPECT_FALSE(fresh.Game()->randomMode);
}

}  // namespace
