#include "game/Zorvane_LevelFiles.h"

#include <cctype>
#include <cstdio>

#include "platform/PAL_Files.h"

namespace LevelFiles {

namespace {

// An open text file, closed on every way out; only a regular file opens.
class TextFile {
 public:
  TextFile(const std::string& path, std::string* why) {
    PAL::FileOpenError error;
    file_ = PAL::OpenFileForReading(path.c_str(), &error);
    if (!file_ && why) *why = error.reason;
  }
  ~TextFile() {
    if (file_) std::fclose(file_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  bool AtEnd() const { return std::feof(file_) != 0; }

  // The next whitespace-separated word. At the end of the file `word`
  // keeps its previous content (see the design note). A word longer than
  // `limit` comes back empty: no format has an empty word, so it is
  // unknown.
  void ReadWord(std::string& word, size_t limit) {
    int c = std::fgetc(file_);
    while (c != EOF && std::isspace(c)) c = std::fgetc(file_);
    if (c == EOF) return;
    std::string next;
    bool tooLong = false;
    while (c != EOF && !std::isspace(c)) {
      if (next.size() < limit) {
        next.push_back(static_cast<char>(c));
      } else {
        tooLong = true;
      }
      c = std::fgetc(file_);
    }
    if (c != EOF) std::ungetc(c, file_);
    word = tooLong ? std::string() : next;
  }

  // One conversion each; a value that does not convert stays as it was.
  void Read(int16_t& value) {
    short v = 0;
    if (std::fscanf(file_, "%hi", &v) == 1) value = v;
  }
  void Read(float& value) {
    float v = 0.0f;
    if (std::fscanf(file_, "%f", &v) == 1) value = v;
  }

 private:
  std::FILE* file_;
};

// Inserts at the back, then moves the entry towards the front past every
// entry whose time is not greater than its own.
void InsertTimeEntry(TimeSpeedEntries& entries, const TimeSpeedEntry& entry) {
  entries.push_back(entry);
  size_t i = entries.size() - 1;
  while (i > 0 && entries[i - 1].time <= entry.time) {
    entries[i] = entries[i - 1];
    --i;
  }
  entries[i] = entry;
}

}  // namespace

bool ReadLevelFile(const std::string& path, PlatformRecordQueue& records, TimeSpeedEntries& entries, uint8_t& style,
                   std::string* why) {
  TextFile file(path, why);
  if (!file.IsOpen()) return false;

  PlatformSpawnRecord working;  // reused by every "lvl" entry
  TimeSpeedEntry time;
  int16_t background = 0;
  std::string word;
  while (!file.AtEnd()) {
    file.ReadWord(word, kLevelWordLimit);
    if (word == "lvl") {
      file.Read(working.type);
      file.Read(working.position);
      file.Read(working.positionY);
      file.Read(working.speed);
      file.Read(working.verticalSpeed);
      file.Read(working.reversePeriod);
      file.Read(working.item);
      records.push_back(working);
    } else if (word == "time") {
      file.Read(time.time);
      file.Read(time.approachSpeed);
      InsertTimeEntry(entries, time);
    } else if (word == "bkgd") {
      file.Read(background);
      // The style is the value's low byte; above 1 is the sliding style.
      // A negative byte is no style of the format: it is the rotating one.
      const int8_t low = static_cast<int8_t>(background & 0xFF);
      style = low > 1 ? 1 : (low < 0 ? 0 : static_cast<uint8_t>(low));
    }
  }
  if (!records.empty()) records.back().final = true;
  return true;
}

bool ReadPlatformTypes(const std::string& path, PlatformTypes& types, std::string* why) {
  TextFile file(path, why);
  if (!file.IsOpen()) return false;

  int16_t index = 0;
  int16_t animation = 0;
  float value = 0.0f;
  Math::Vector2D point;
  std::string word;
  // The index comes first; the values are read only for a type that
  // exists, otherwise they are met later as words and skipped.
  auto indexed = [&]() -> PlatformType* {
    file.Read(index);
    return index >= 0 && static_cast<size_t>(index) < types.size() ? &types[static_cast<size_t>(index)] : nullptr;
  };
  while (!file.AtEnd()) {
    file.ReadWord(word, kPlatformWordLimit);
    if (word == "addplatform") {
      types.emplace_back();
    } else if (word == "setanimation") {
      if (PlatformType* type = indexed()) {
        file.Read(animation);
        type->animation = animation;
      }
    } else if (word == "setanimrot") {
      if (PlatformType* type = indexed()) {
        file.Read(value);
        type->animationRotation = value;
      }
    } else if (word == "setstarttime") {
      if (PlatformType* type = indexed()) {
        file.Read(value);
        type->startTime = value;
      }
    } else if (word == "settimeinterval") {
      if (PlatformType* type = indexed()) {
        file.Read(value);
        type->timeInterval = value;
      }
    } else if (word == "setspawnpoint") {
      if (PlatformType* type = indexed()) {
        file.Read(point.x);
        file.Read(point.y);
        type->spawnPoint = point;
      }
    } else if (word == "addcolpoint") {
      if (PlatformType* type = indexed()) {
        file.Read(point.x);
        file.Read(point.y);
        type->collisionPoints.push_back(point);
      }
    }
  }
  return true;
}

const PlatformType* PlatformTypeFor(const PlatformTypes& types, int32_t index) {
  if (types.empty()) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= types.size()) index = 0;
  return &types[static_cast<size_t>(index)];
}

}  // namespace LevelFiles
