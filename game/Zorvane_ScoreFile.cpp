#include "game/Zorvane_ScoreFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/PAL_Files.h"

namespace ScoreFile {

namespace {

// Exactly two integers that fit 16 bits, with whitespace around them.
bool ParseLine(const std::string& line, short& score, short& stars) {
  char rest = 0;
  return std::sscanf(line.c_str(), "%hd %hd %c", &score, &stars, &rest) == 2;
}

}  // namespace

LoadResult Load(const std::string& path, ScoreRecords& records) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return errno == ENOENT ? LoadResult::kMissing : LoadResult::kUnreadable;
  std::string line;
  int c = 0;
  do {
    c = std::fgetc(file);
    if (c != EOF && c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    short score = 0;
    short stars = 0;
    if (ParseLine(line, score, stars)) {
      ScoreRecord record;
      record.score = score;
      record.stars = static_cast<int8_t>(stars & 0xFF);  // the low byte
      records.push_back(record);
    }
    line.clear();
  } while (c != EOF);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? LoadResult::kUnreadable : LoadResult::kLoaded;
}

std::string Format(const ScoreRecords& records) {
  std::string text;
  char line[32];
  for (const ScoreRecord& record : records) {
    std::snprintf(line, sizeof line, "%hd %hd\n", static_cast<short>(record.score), static_cast<short>(record.stars));
    text += line;
  }
  return text;
}

bool Save(const std::string& path, const ScoreRecords& records) {
  std::string error;
  if (PAL::ReplaceFileContents(path, Format(records), &error)) return true;
  std::fprintf(stderr, "Best results not saved, %s kept as it was: %s\n", path.c_str(), error.c_str());
  return false;
}

int16_t ClampTotal(int32_t total) {
  if (total > 32767) return 32767;
  if (total < 0) return 0;
  return static_cast<int16_t>(total);
}

}  // namespace ScoreFile
