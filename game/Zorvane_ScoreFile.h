// The best result per level and platform style, and the two text files
// that keep them between runs ("ScoreC.txt" for the rotating style,
// "ScoreS.txt" for the sliding one, in Resources/Platforms/).
//
// Format: one record per line, line i for level number i (0 the random
// mode of that style, 1 to 5 the levels): the score and the stars as
// decimal integers separated by a space ("%hd %hd\n" when written).
//
// Design note: a player's results are never lost.
// - Reading goes line by line (a line ends at "\n", "\r" or "\r\n"). A
//   line that is not exactly two integers keeps its level's place as {0, 0}
//   (written back as "0 0"), so every record after it stays at its level;
//   a blank line is whitespace and takes no place, and junk after the last
//   record adds nothing. A number is never wrapped: a total outside 0..32767 is
//   clamped into it; the stars, a 16-bit number in the file (clamped to
//   that range), keep their low byte (258 reads as 2).
// - A file is rewritten only when it was read at start: a file that exists
//   but could not be read stays as it is. The two files are independent.
//   Only a regular file is read or replaced: a pipe would hold the start
//   for ever, and a device (the null device, say) is the system's, not a
//   place for results.
// - A save writes a temporary file in the same folder, checks every write,
//   flushes it to disk and renames it over the old one, with the old one's
//   permission bits; on any failure the old file stays whole and the fault
//   is said on stderr. A file the player could not write (made read-only)
//   is such a failure. A score file that is a symbolic link stays one: the
//   file it leads to is replaced.
// - A total above what the record holds (32767) is stored as 32767.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScoreRecord {
  int16_t score = 0;  // the best total (0 when none)
  int8_t stars = 0;   // the stars of the run that reached it
};

using ScoreRecords = std::vector<ScoreRecord>;

namespace ScoreFile {

enum class LoadResult {
  kLoaded,      // read to its end (possibly empty)
  kMissing,     // no such file
  kFolder,      // a folder stands where the file should be
  kNotRegular,  // a pipe, a device or a socket stands there: never opened
  kUnreadable,  // exists but could not be opened or read
};

// Appends the file's records to `records`.
LoadResult Load(const std::string& path, ScoreRecords& records);

// Replaces the file with the records (see the design note). False, with a
// line on stderr and the reason in `error` (when given), when the old file
// had to be kept.
bool Save(const std::string& path, const ScoreRecords& records, std::string* error = nullptr);

// The text Save writes for the records.
std::string Format(const ScoreRecords& records);

// A total as the record stores it: clamped to 0..32767.
int16_t ClampTotal(int32_t total);

}  // namespace ScoreFile
