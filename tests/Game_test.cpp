// The game's own classes without a window: the class registrations, the
// level and platform-type files, the best-results files, and the sprites'
// constructors.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_CursorClass.h"
#include "game/Zorvane_LevelFiles.h"
#include "game/Zorvane_ScoreFile.h"
#include "platform/PAL_Files.h"

namespace {

// ---- The registry ----

struct GameClass {
  const char* name;
  bool sprite;  // else a level
};

const GameClass kGameClasses[] = {
    {"CDesPlat", true},        {"CGameLvl", false},          {"CItem", true},
    {"CPlatform", true},       {"CPlayer", true},            {"CreditsClass", false},
    {"CTutorialClass1", false}, {"CursorClass", true},       {"Level_Select_Class", false},
    {"LoadingClass", false},   {"MenuClass", false},         {"OptionClass", false},
    {"SplashClass", false},    {"StallLvl", false},          {"WinLevelClass", false},
};

TEST(GameRegistry, EveryGameClassIsCreatedByItsName) {
  for (const GameClass& c : kGameClasses) {
    SCOPED_TRACE(c.name);
    Core::SmartPointer<Core::Object> object(Core::ClassRegistry::CreateObject(c.name));
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->GetClassName(), c.name);
    if (c.sprite) {
      EXPECT_NE(dynamic_cast<Tandrel::Sprite*>(object.Get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<Tandrel::Level*>(object.Get()), nullptr);
    }
  }
  // MyGame and the level factory are not registered.
  EXPECT_FALSE(Core::ClassRegistry::IsRegistered("MyGame"));
  EXPECT_FALSE(Core::ClassRegistry::IsRegistered("MyLevelFactory"));
}

// The constructors the level builders call, and the copies Clone makes.
TEST(GameSprites, BuiltFromAnimationsAndClonedWithTheirOwnFieldsFresh) {
  const std::vector<Tandrel::SpriteAnimation*> none;
  Core::SmartPointer<CPlayer> player(new ("Game_test", __LINE__) CPlayer(none));
  Core::SmartPointer<CPlatform> platform(new ("Game_test", __LINE__) CPlatform(none));
  Core::SmartPointer<CItem> item(new ("Game_test", __LINE__) CItem(none));
  Core::SmartPointer<CDesPlat> remnant(new ("Game_test", __LINE__) CDesPlat(none));
  Core::SmartPointer<CursorClass> cursor(new ("Game_test", __LINE__) CursorClass(none));

  player->SetPoint(Math::Point2D(3.0f, 4.0f));
  player->SetName("Player");
  Core::SmartPointer<CPlayer> playerCopy(player->Clone());
  EXPECT_EQ(playerCopy->GetName(), "Player");
  EXPECT_EQ(playerCopy->GetPoint(), Math::Point2D());

  platform->SetSlideOffset(Math::Vector2D(5.0f, 6.0f));
  Core::SmartPointer<CPlatform> platformCopy(platform->Clone());
  EXPECT_EQ(platformCopy->GetSlideOffset(), Math::Vector2D());
  EXPECT_TRUE(platformCopy->GetPoints().empty());

  item->SetPoint(Math::Point2D(1.0f, 1.0f));
  Core::SmartPointer<CItem> itemCopy(item->Clone());
  EXPECT_EQ(itemCopy->GetPoint(), Math::Point2D());

  remnant->SetDepth(7.0f);
  remnant->SetApproachFactor(0.5f);
  remnant->SetVanishAtAnimationEnd(true);
  Core::SmartPointer<CDesPlat> remnantCopy(remnant->Clone());
  EXPECT_EQ(remnantCopy->GetDepth(), 1.0f);
  EXPECT_EQ(remnantCopy->GetScale(), 1.0f);
  EXPECT_EQ(remnantCopy->GetApproachFactor(), 0.0f);
  EXPECT_FALSE(remnantCopy->GetVanishAtAnimationEnd());
  EXPECT_STREQ(Core::SmartPointer<CursorClass>(cursor->Clone())->GetClassName(), "CursorClass");
}


// ---- Files in a temporary folder ----

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zv_game_XXXXXX").string();
    path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
    return File(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// ---- Best-results files ----

struct ScoreCase {
  const char* name;
  const char* text;
  std::vector<std::pair<int, int>> records;  // score, stars
};

// Line i is level i: a line that is no record keeps its level's place as
// {0, 0}, so no record after it moves to another level.
const ScoreCase kScoreCases[] = {
    {"empty", "", {}},
    {"three lines", "0 0\n2350 2\n1200 1\n", {{0, 0}, {2350, 2}, {1200, 1}}},
    {"stars keep their low byte", "900 258\n", {{900, 2}}},
    {"a bad line keeps its place", "100 1\nabc def\n200 2\n", {{100, 1}, {0, 0}, {200, 2}}},
    {"a first line of letters keeps level 0", "0 0\nabc\n1200 2\n", {{0, 0}, {0, 0}, {1200, 2}}},
    {"a last line of one number adds nothing", "100 1\n300\n", {{100, 1}}},
    {"junk after the last record adds nothing", "100 1\nabc\n\nxyz\n", {{100, 1}}},
    {"three numbers are no record", "100 1 7\n400 3\n", {{0, 0}, {400, 3}}},
    {"no final line break", "5 1\n6 2", {{5, 1}, {6, 2}}},
    {"blank lines and spaces hold no place", "\n  7   3  \r\n\n \t\n8 1\n", {{7, 3}, {8, 1}}},
    {"a carriage return and line feed end one line", "1 1\r\n\r\n2 2\r\nx\r\n3 3\r\n",
     {{1, 1}, {2, 2}, {0, 0}, {3, 3}}},
    {"a bad token mid-file", "1 1\n2 x\n3 3\n", {{1, 1}, {0, 0}, {3, 3}}},
    {"numbers out of range are clamped, never wrapped", "99999999 300\n-5 1\n500 99999\n-99999999 -99999999\n",
     {{32767, 44}, {0, 1}, {500, -1}, {0, 0}}},
    {"lines ended by a carriage return alone", "abc\r500 1\r600 2", {{0, 0}, {500, 1}, {600, 2}}},
    {"junk of every kind, and the valid lines after it", "--5 1\n5 1x\n\x01\x02\n+12 +3\n\t\v 8\f2 \n500 1\n",
     {{0, 0}, {0, 0}, {0, 0}, {12, 3}, {8, 2}, {500, 1}}},
};

TEST(ScoreFiles, ReadLineByLineWhateverTheLinesHold) {
  TempFolder folder;
  for (const ScoreCase& c : kScoreCases) {
    SCOPED_TRACE(c.name);
    ScoreRecords records;
    ASSERT_EQ(ScoreFile::Load(folder.Write("s.txt", c.text), records), ScoreFile::LoadResult::kLoaded);
    ASSERT_EQ(records.size(), c.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].score, c.records[i].first);
      EXPECT_EQ(records[i].stars, c.records[i].second);
    }
  }
}

TEST(ScoreFiles, MissingAndUnreadableFilesAreToldApart) {
  TempFolder folder;
  ScoreRecords records;
  EXPECT_EQ(ScoreFile::Load(folder.File("none.txt"), records), ScoreFile::LoadResult::kMissing);
  // A folder where a file is expected cannot be read as one, and is told
  // as what it is.
  fs::create_directory(folder.File("dir.txt"));
  EXPECT_EQ(ScoreFile::Load(folder.File("dir.txt"), records), ScoreFile::LoadResult::kFolder);
  EXPECT_TRUE(records.empty());
}

TEST(ScoreFiles, SaveWritesEveryRecordAndReadsBackTheSame) {
  TempFolder folder;
  ScoreRecords records(3);
  records[1].score = 2350;
  records[1].stars = 2;
  records[2].score = ScoreFile::ClampTotal(45000);
  records[2].stars = 3;
  const std::string path = folder.Write("ScoreC.txt", "old\n");
  ASSERT_TRUE(ScoreFile::Save(path, records));
  EXPECT_EQ(folder.Read("ScoreC.txt"), "0 0\n2350 2\n32767 3\n");
  ScoreRecords back;
  ASSERT_EQ(ScoreFile::Load(path, back), ScoreFile::LoadResult::kLoaded);
  EXPECT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].score, 32767);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// A save that fails at any step leaves the old file as it was, says so on
// stderr and leaves no temporary file behind.
void ExpectFailedSaveKeeps(const TempFolder& folder, const std::string& name, const std::string& old) {
  ScoreRecords records(2000);
  records[0].score = 5;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ScoreFile::Save(folder.File(name), records));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(name), std::string::npos);
  if (!old.empty()) {
    EXPECT_EQ(folder.Read(name), old);
  }
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(name + "."), std::string::npos) << entry.path();
  }
}

TEST(ScoreFiles, AFailedSaveKeepsTheOldFileWhole) {
  TempFolder folder;
  folder.Write("ScoreS.txt", "1200 1\n");

  // The rename fails: a non-empty folder stands where the file goes.
  fs::create_directory(folder.File("ScoreC.txt"));
  folder.Write("ScoreC.txt/inside", "x");
  ExpectFailedSaveKeeps(folder, "ScoreC.txt", "");
  EXPECT_TRUE(fs::is_directory(folder.File("ScoreC.txt")));

  // A write fails: the file-size limit cuts it short (this holds for root
  // too, where a write-protected folder would not).
  struct rlimit old = {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit tiny = old;
  tiny.rlim_cur = 1024;
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  ExpectFailedSaveKeeps(folder, "ScoreS.txt", "1200 1\n");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  // A write-protected folder (not for root, whom nothing protects from).
  if (geteuid() != 0) {
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    ExpectFailedSaveKeeps(folder, "ScoreS.txt", "1200 1\n");
    fs::permissions(folder.Path(), fs::perms::owner_all);
  }
}

TEST(ScoreFiles, TotalsAreClampedToWhatTheRecordHolds) {
  EXPECT_EQ(ScoreFile::ClampTotal(0), 0);
  EXPECT_EQ(ScoreFile::ClampTotal(32767), 32767);
  EXPECT_EQ(ScoreFile::ClampTotal(32768), 32767);
  EXPECT_EQ(ScoreFile::ClampTotal(1000000), 32767);
  EXPECT_EQ(ScoreFile::ClampTotal(-5), 0);
}

// ---- Level files ----

struct LevelRead {
  PlatformRecordQueue records;
  TimeSpeedEntries entries;
  uint8_t style = 0;
};

LevelRead ReadLevelText(const TempFolder& folder, const std::string& text) {
  LevelRead read;
  EXPECT_TRUE(LevelFiles::ReadLevelFile(folder.Write("Level.txt", text), read.records, read.entries, read.style));
  return read;
}

TEST(LevelFiles, EachWordAndTheRepeatedLastEntry) {
  TempFolder folder;
  // The example of the format: a final line break repeats the last entry.
  LevelRead read = ReadLevelText(folder, "bkgd 1\ntime 10 3\nlvl 2 -200 50 30 0 -1 1\n");
  EXPECT_EQ(read.style, 1);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].time, 10.0f);
  EXPECT_EQ(read.entries[0].approachSpeed, 3.0f);
  ASSERT_EQ(read.records.size(), 2u);
  for (const PlatformSpawnRecord& r : read.records) {
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.position, -200.0f);
    EXPECT_EQ(r.positionY, 50.0f);
    EXPECT_EQ(r.speed, 30.0f);
    EXPECT_EQ(r.verticalSpeed, 0.0f);
    EXPECT_EQ(r.reversePeriod, -1.0f);
    EXPECT_EQ(r.item, 1);
  }
  EXPECT_FALSE(read.records[0].final);
  EXPECT_TRUE(read.records[1].final);

  // Without the final line break nothing repeats.
  read = ReadLevelText(folder, "lvl 0 1 2 3 4 5 0\nlvl 1 1 2 3 4 5 2");
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].item, 2);
  EXPECT_TRUE(read.records[1].final);

  // A final "time" line gives its entry twice; a final "bkgd" changes
  // nothing more.
  read = ReadLevelText(folder, "time 4 2.5\n");
  EXPECT_EQ(read.entries.size(), 2u);
  read = ReadLevelText(folder, "bkgd 1\n");
  EXPECT_EQ(read.style, 1);
  EXPECT_TRUE(read.records.empty());
}

TEST(LevelFiles, ShortEntriesTakeThePreviousValues) {
  TempFolder folder;
  const LevelRead read = ReadLevelText(folder, "lvl 0 10 20 30 40 5 2 lvl 1 90 lvl 3 7 8 9 10 11 0");
  ASSERT_EQ(read.records.size(), 3u);
  const PlatformSpawnRecord& r = read.records[1];
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.position, 90.0f);
  EXPECT_EQ(r.positionY, 20.0f);
  EXPECT_EQ(r.speed, 30.0f);
  EXPECT_EQ(r.verticalSpeed, 40.0f);
  EXPECT_EQ(r.reversePeriod, 5.0f);
  EXPECT_EQ(r.item, 2);
  EXPECT_EQ(read.records[2].type, 3);
  EXPECT_EQ(read.records[2].reversePeriod, 11.0f);
}

TEST(LevelFiles, TimeEntriesSortLargestFirstLaterEqualTimesInFront) {
  TempFolder folder;
  const LevelRead read = ReadLevelText(folder, "time 5 1 time 20 2 time 10 3 time 10 4");
  ASSERT_EQ(read.entries.size(), 4u);
  const float times[] = {20, 10, 10, 5};
  const float speeds[] = {2, 4, 3, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read.entries[i].time, times[i]);
    EXPECT_EQ(read.entries[i].approachSpeed, speeds[i]);
  }
}

TEST(LevelFiles, StyleWordsUnknownWordsAndEmptyFiles) {
  TempFolder folder;
  struct StyleCase {
    const char* text;
    int style;
  };
  const StyleCase styles[] = {
      {"bkgd 7", 1}, {"bkgd 0", 0}, {"bkgd 1 bkgd 0", 0}, {"bkgd 2", 1}, {"bkgd 258", 1}, {"bkgd -1", 0},
  };
  for (const StyleCase& c : styles) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadLevelText(folder, c.text).style, c.style);
  }
  // A word longer than seven characters is unknown, even one that starts
  // with a known word; so are stray numbers.
  LevelRead read = ReadLevelText(folder, "lvlllllllll 1 2 3 bkgdbkgdbkgd 1 lvl 4 1 1 1 1 1 0");
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0].type, 4);
  EXPECT_EQ(read.style, 0);
  read = ReadLevelText(folder, std::string(100000, 'x') + " lvl 2 0 0 0 0 0 0");
  ASSERT_EQ(read.records.size(), 1u);

  // Empty files, and files with no "lvl" at all, give no record.
  EXPECT_TRUE(ReadLevelText(folder, "").records.empty());
  EXPECT_TRUE(ReadLevelText(folder, "\n\n").records.empty());
  read = ReadLevelText(folder, "time 1 2 bkgd 1");
  EXPECT_TRUE(read.records.empty());
  EXPECT_EQ(read.entries.size(), 1u);

  PlatformRecordQueue records;
  TimeSpeedEntries entries;
  uint8_t style = 0;
  EXPECT_FALSE(LevelFiles::ReadLevelFile(folder.File("missing.txt"), records, entries, style));
}

// ---- The platform-type file ----

TEST(PlatformTypeFile, WordsIndicesAndRepeats) {
  TempFolder folder;
  PlatformTypes types;
  const std::string text =
      "addplatform addplatform\n"
      "setanimation 0 2 setanimation 1 3\n"
      "setanimrot 1 45.5 setstarttime 1 2 settimeinterval 1 4\n"
      "setspawnpoint 0 10 -20\n"
      "setanimation 3 2\n"  // no type 3: the 2 is a word, skipped
      "setanimation -1 5\n"
      "addcolpoint 0 1 2\naddcolpoint 0 3 4\n";
  ASSERT_TRUE(LevelFiles::ReadPlatformTypes(folder.Write("Platforms.txt", text), types));
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].animation, 2);
  EXPECT_EQ(types[1].animation, 3);
  EXPECT_EQ(types[1].animationRotation, 45.5f);
  EXPECT_EQ(types[1].startTime, 2.0f);
  EXPECT_EQ(types[1].timeInterval, 4.0f);
  EXPECT_EQ(types[0].spawnPoint, Math::Vector2D(10.0f, -20.0f));
  // The final line break repeats the last point.
  ASSERT_EQ(types[0].collisionPoints.size(), 3u);
  EXPECT_EQ(types[0].collisionPoints[1], Math::Vector2D(3.0f, 4.0f));
  EXPECT_EQ(types[0].collisionPoints[2], Math::Vector2D(3.0f, 4.0f));
  EXPECT_TRUE(types[1].collisionPoints.empty());

  // A final "addplatform" line appends a second type.
  types.clear();
  ASSERT_TRUE(LevelFiles::ReadPlatformTypes(folder.Write("Platforms.txt", "addplatform\n"), types));
  EXPECT_EQ(types.size(), 2u);
  // An over-long word is unknown.
  types.clear();
  ASSERT_TRUE(LevelFiles::ReadPlatformTypes(
      folder.Write("Platforms.txt", std::string("addplatform") + std::string(30, 'x') + " addplatform"), types));
  EXPECT_EQ(types.size(), 1u);
}

TEST(PlatformTypeFile, ARecordsTypeIsCheckedWhereItIsUsed) {
  PlatformTypes types(3);
  EXPECT_EQ(LevelFiles::PlatformTypeFor(types, 2), &types[2]);
  EXPECT_EQ(LevelFiles::PlatformTypeFor(types, 3), &types[0]);
  EXPECT_EQ(LevelFiles::PlatformTypeFor(types, -1), &types[0]);
  EXPECT_EQ(LevelFiles::PlatformTypeFor(PlatformTypes(), 0), nullptr);
}

// ---- The shipped data files ----

// Lines of a text that begin with `word` and a space.
int32_t LinesStartingWith(const std::string& text, const std::string& word) {
  int32_t count = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, word.size() + 1, word + " ") == 0) ++count;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every level and tutorial stage, as the build copies them beside the
// program: each reads cleanly (every line a record, none repeated by a
// final line break, no comment word taken for an entry), starts the ring,
// ends on a final platform of its style, names types that exist and has at
// most three stars. Every type's landing points lie on its picture.
TEST(ShippedFiles, LevelsAndTutorialStagesHoldWhatTheGameNeeds) {
  PlatformTypes types;
  ASSERT_TRUE(LevelFiles::ReadPlatformTypes(PAL::ResourcePath("Platforms", "Platforms.txt"), types));
  // Types 0 and 1 are the random modes' rotating and sliding ones.
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[0].animation % 2, 0);
  EXPECT_EQ(types[1].animation % 2, 1);
  for (size_t t = 0; t < types.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "platform type " << t);
    const PlatformType& type = types[t];
    ASSERT_GE(type.animation, CPlatform::kLinedPlat);
    ASSERT_LE(type.animation, CPlatform::kFinalSquare);
    EXPECT_FALSE(type.collisionPoints.empty());
    // Round pictures are 512 across with a rim of radius 240; square ones
    // 600 across with an edge at 285.
    const bool square = type.animation % 2 == 1;
    for (const Math::Vector2D& p : type.collisionPoints) {
      if (square) {
        EXPECT_LE(std::max(std::fabs(p.x), std::fabs(p.y)), 285.0f) << p.x << "," << p.y;
      } else {
        EXPECT_LE(p.Length(), 240.0f) << p.x << "," << p.y;
      }
    }
  }

  std::vector<std::string> names = {"Tutorial1.txt", "Tutorial2.txt"};
  for (int level = 1; level <= 5; ++level) {
    for (const char* style : {"c", "s"}) names.push_back("Level" + std::to_string(level) + style + ".txt");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = PAL::ResourcePath("Platforms", name);
    LevelRead read;
    read.style = 9;
    ASSERT_TRUE(LevelFiles::ReadLevelFile(path, read.records, read.entries, read.style));
    const std::string text = FileText(path);
    EXPECT_EQ(static_cast<int32_t>(read.records.size()), LinesStartingWith(text, "lvl"));
    EXPECT_EQ(static_cast<int32_t>(read.entries.size()), LinesStartingWith(text, "time"));
    EXPECT_EQ(LinesStartingWith(text, "bkgd"), 1);
    const bool level = name.compare(0, 5, "Level") == 0;
    if (level) {
      EXPECT_EQ(read.style, name[6] == 's' ? 1 : 0);
    }
    ASSERT_GE(read.records.size(), static_cast<size_t>(CGameLvl::kRingSize));
    int32_t stars = 0;
    for (size_t i = 0; i < read.records.size(); ++i) {
      const PlatformSpawnRecord& r = read.records[i];
      ASSERT_GE(r.type, 0) << "record " << i;
      ASSERT_LT(static_cast<size_t>(r.type), types.size()) << "record " << i;
      const int16_t animation = types[static_cast<size_t>(r.type)].animation;
      // A type of the level's style; a final picture exactly on the last.
      EXPECT_EQ(animation % 2, read.style) << "record " << i;
      EXPECT_EQ(animation >= CPlatform::kFinalCircle, i + 1 == read.records.size()) << "record " << i;
      EXPECT_GE(r.item, 0);
      EXPECT_LE(r.item, CItem::kStar);
      if (r.item == CItem::kStar) ++stars;
    }
    EXPECT_TRUE(read.records.back().final);
    EXPECT_LE(stars, CItem::kStarSlots);
  }
}

// ---- The endless modes' generator ----

// The play level's generator on its own: a style, a difficulty, records.
class GeneratorProbe : public CGameLvl {
 public:
  GeneratorProbe(uint8_t style, float difficulty) {
    platformStyle_ = style;
    difficulty_ = difficulty;
    hourglassCountdown_ = 5;
  }
  PlatformSpawnRecord Next(bool atStart) {
    PlatformSpawnRecord record;
    GenerateInto(record, atStart);
    return record;
  }
  int32_t Countdown() const { return hourglassCountdown_; }
};

// Past the difficulty where the old divisors reached 0 the generator goes
// on: rotating platforms stop reversing once trunc(4 / d) is 1 or 0 (what a
// test "mod 1 == 1" gives), sliding platforms keep their period of 3 / d.
TEST(RandomGenerator, RecordsAtEveryDifficultyPastTheOldDivisors) {
  CGameLvl::SetClockForRandom(1234567);
  Core::SeedRandom(7);
  struct Case {
    uint8_t style;
    float d;
    bool reversals;  // rotating: some records reverse
  };
  const Case cases[] = {
      {0, 1.0f, true},  {0, 2.0f, true},   {0, 2.2f, false}, {0, 4.0f, false}, {0, 4.2f, false},
      {0, 30.0f, false}, {1, 1.0f, false}, {1, 2.6f, false}, {1, 5.2f, false}, {1, 30.0f, false},
  };
  for (const Case& c : cases) {
    for (bool atStart : {true, false}) {
      SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " d " << c.d << (atStart ? " start" : ""));
      Core::SmartPointer<GeneratorProbe> probe(new ("Game_test", __LINE__) GeneratorProbe(c.style, c.d));
      int32_t reversing = 0;
      for (int32_t i = 0; i < 200; ++i) {
        const PlatformSpawnRecord r = probe->Next(atStart);
        ASSERT_EQ(r.type, c.style);
        ASSERT_FALSE(r.final);
        ASSERT_GE(r.speed, -100.0f * c.d);
        ASSERT_LT(r.speed, 100.0f * c.d + 1.0f);
        if (c.style == 1) {
          ASSERT_FLOAT_EQ(r.reversePeriod, 3.0f / c.d);
          ASSERT_GE(r.position, -340.0f);
          ASSERT_LT(r.position, -40.0f);
          ASSERT_GE(r.positionY, -100.0f);
          ASSERT_LT(r.positionY, 100.0f);
          continue;
        }
        ASSERT_GE(r.position, 0.0f);
        ASSERT_LT(r.position, 360.0f);
        if (r.reversePeriod > 0.0f) {
          ++reversing;
          ASSERT_GE(r.reversePeriod, 4.0f / c.d);
          ASSERT_LE(r.reversePeriod, 4.0f / c.d + 2.0f * c.d);
        } else {
          ASSERT_EQ(r.reversePeriod, -1.0f);
        }
      }
      if (c.style == 0) {
        EXPECT_EQ(reversing > 0, c.reversals) << reversing;
      }
    }
  }

  // Hourglasses: every sixth record at d = 1; the countdown holds in its
  // byte however hard the run has become.
  Core::SmartPointer<GeneratorProbe> gentle(new ("Game_test", __LINE__) GeneratorProbe(0, 1.0f));
  for (int32_t i = 1; i <= 18; ++i) EXPECT_EQ(gentle->Next(false).item, i % 6 == 0 ? CItem::kHourglass : 0) << i;
  Core::SmartPointer<GeneratorProbe> hard(new ("Game_test", __LINE__) GeneratorProbe(0, 40.0f));
  for (int32_t i = 0; i < 6; ++i) hard->Next(false);
  EXPECT_EQ(hard->Countdown(), 127);
  EXPECT_EQ(hard->Next(false).item, 0);
  CGameLvl::SetClockForRandom(0);
}

}  // namespace
