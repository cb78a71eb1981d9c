#include "game/Zorvane_ScoreFile.h"

#include <cstdio>

#include "platform/PAL_Files.h"

namespace ScoreFile {

namespace {

// Whitespace as the C library's isspace sees it in the "C" locale: the
// line breaks never reach a line (they end it).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool IsBlankLine(const std::string& line) {
  for (char c : line) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

void SkipBlanks(const std::string& line, size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
}

// A decimal integer with an optional sign, however long: a value beyond
// the 16 bits the format holds saturates at the nearer end (a number that
// wrapped would turn a great score into a negative one).
bool ReadNumber(const std::string& line, size_t& at, int32_t& value) {
  bool negative = false;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
  const size_t digits = at;
  int32_t magnitude = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    if (magnitude <= 32768) magnitude = magnitude * 10 + (line[at] - '0');
  }
  if (at == digits) return false;
  if (magnitude > 32768) magnitude = 32768;
  value = negative ? -magnitude : (magnitude > 32767 ? 32767 : magnitude);
  return true;
}

// A record line: two integers separated by blanks, blanks around them and
// nothing else. The total is clamped to 0..32767; the stars keep the low
// byte of their 16-bit value (258 reads as 2).
bool ParseLine(const std::string& line, ScoreRecord& record) {
  size_t at = 0;
  int32_t score = 0;
  int32_t stars = 0;
  SkipBlanks(line, at);
  if (!ReadNumber(line, at, score)) return false;
  const size_t gap = at;
  SkipBlanks(line, at);
  if (at == gap || !ReadNumber(line, at, stars)) return false;
  SkipBlanks(line, at);
  if (at != line.size()) return false;
  record.score = ClampTotal(score);
  record.stars = static_cast<int8_t>(static_cast<uint8_t>(stars & 0xFF));
  return true;
}

}  // namespace

LoadResult Load(const std::string& path, ScoreRecords& records) {
  PAL::FileOpenError error;
  std::FILE* file = PAL::OpenFileForReading(path.c_str(), &error);
  if (!file) {
    switch (error.kind) {
      case PAL::FileOpenError::kMissing: return LoadResult::kMissing;
      case PAL::FileOpenError::kFolder: return LoadResult::kFolder;
      case PAL::FileOpenError::kNotRegularFile: return LoadResult::kNotRegular;
      default: return LoadResult::kUnreadable;
    }
  }
  // A line ends at "\n", at "\r" or at "\r\n": a file whose lines end in
  // "\r" alone is as many lines as it shows, not one line of junk.
  // Line i is level i: a line that is not a record holds that level's
  // place as "no result", so the records after it stay at their levels.
  // Such places count only once a record follows (a last line of junk
  // adds nothing); blank lines are whitespace between records and hold
  // no place.
  std::string line;
  size_t holes = 0;
  int c = 0;
  do {
    c = std::fgetc(file);
    if (c != EOF && c != '\n' && c != '\r') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    if (c == '\r') {
      const int next = std::fgetc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
    }
    ScoreRecord record;
    if (ParseLine(line, record)) {
      records.insert(records.end(), holes, ScoreRecord());
      records.push_back(record);
      holes = 0;
    } else if (!IsBlankLine(line)) {
      ++holes;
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

bool Save(const std::string& path, const ScoreRecords& records, std::string* error) {
  std::string why;
  if (PAL::ReplaceFileContents(path, Format(records), &why)) return true;
  std::fprintf(stderr, "Best results not saved, %s kept as it was: %s\n", path.c_str(), why.c_str());
  if (error) *error = why;
  return false;
}

int16_t ClampTotal(int32_t total) {
  if (total > 32767) return 32767;
  if (total < 0) return 0;
  return static_cast<int16_t>(total);
}

}  // namespace ScoreFile
