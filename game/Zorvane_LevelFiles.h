// The platform records of a play stage and the two text files they come
// from: a level file (the platforms that fly at the player, the changes of
// approach speed, the platform style) and "Platforms.txt" (the kinds of
// platform the records name by index).
//
// Design note: the readers.
// - Both files are whitespace-separated words and numbers. A word is read
//   whole as a string; a word longer than its format allows (7 characters
//   in a level file, 31 in the platform-type file) is an unknown word and
//   skipped, like any other unknown word.
// - Numbers are read with the C conversions. One that does not convert
//   leaves its value as it was; the next read starts where it failed. The
//   values of an entry (the working record of "lvl", the pair of "time",
//   the index and values of the platform-type words) persist from one entry
//   to the next, so a short "lvl" line takes the previous entry's values.
// - The end of the file is tested only before a word. When the last value
//   is followed by whitespace, the next word meets the end of the file and
//   the previous word's entry runs once more with no value read: a final
//   "lvl" line ending with a line break gives its record twice. Level files
//   are written with that in mind; it is kept on purpose.
// - A record's type is checked where it is used (see PlatformTypeFor): the
//   reader keeps the number as written.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "math/Math_Vector2D.h"

// One platform of a level: one "lvl" entry, or a record the random modes
// generate.
struct PlatformSpawnRecord {
  float speed = 0.0f;          // rotating: degrees/s; sliding: units/s in x
  float verticalSpeed = 0.0f;  // sliding: units/s in y
  float position = 0.0f;       // rotating: angle in degrees; sliding: x
  float positionY = 0.0f;      // sliding: y
  float reversePeriod = -1.0f;  // seconds between reversals; <= 0 never
  int16_t type = 0;            // index into the platform types
  int16_t item = 0;            // 0 none, 1 hourglass, 2 star
  bool final = false;          // the level's last platform
};

// An approach speed that takes effect once the game time reaches `time`.
struct TimeSpeedEntry {
  float time = 0.0f;
  float approachSpeed = 0.0f;
};

// One kind of platform.
struct PlatformType {
  int16_t animation = 0;           // the platform sprite's animation index
  float animationRotation = 0.0f;  // degrees added when the timed animation ends
  float startTime = 0.0f;          // s until the timed animation first plays; <= 0 never
  float timeInterval = 0.0f;       // s between later plays
  Math::Vector2D spawnPoint;       // where the item sits, platform coordinates
  std::vector<Math::Vector2D> collisionPoints;  // landing outline, platform coordinates
};

// The record queue of a stage: taken from the front, appended at the back.
using PlatformRecordQueue = std::deque<PlatformSpawnRecord>;
// Largest time first, so the next due entry is the last one.
using TimeSpeedEntries = std::vector<TimeSpeedEntry>;
using PlatformTypes = std::vector<PlatformType>;

namespace LevelFiles {

// The longest word each format knows; longer words are unknown words.
constexpr size_t kLevelWordLimit = 7;
constexpr size_t kPlatformWordLimit = 31;

// Reads a level file: appends the "lvl" records to `records` (the last one
// read is then marked final), inserts the "time" entries into `entries`
// keeping it sorted largest time first (a later entry goes before earlier
// ones of the same time), and sets `style` from "bkgd" (above 1 is 1, a
// negative value 0). False when the file cannot be opened (nothing read),
// with the reason in `why` when given ("it is not a regular file": only a
// regular file is opened).
bool ReadLevelFile(const std::string& path, PlatformRecordQueue& records, TimeSpeedEntries& entries, uint8_t& style,
                   std::string* why = nullptr);

// Reads a platform-type file, appending its types to `types`. False when
// the file cannot be opened, with the reason in `why` as above.
bool ReadPlatformTypes(const std::string& path, PlatformTypes& types, std::string* why = nullptr);

// The type a record names; an index outside the array is type 0. Null only
// when there are no types at all.
const PlatformType* PlatformTypeFor(const PlatformTypes& types, int32_t index);

}  // namespace LevelFiles
