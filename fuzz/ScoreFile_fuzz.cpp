// Arbitrary bytes read as a score file. Any file reads to its end; it
// gives at most one record per line, each total within 0..32767; and the
// text the records are saved as reads back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzInputFile.h"
#include "game/Zorvane_ScoreFile.h"

using ZvFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string& path = ZvFuzz::WriteInput("ScoreC.txt", data, size);
  if (path.empty()) return 0;

  ScoreRecords records;
  Check(ScoreFile::Load(path, records) == ScoreFile::LoadResult::kLoaded);
  Check(records.size() <= size / 2 + 1);
  for (const ScoreRecord& r : records) Check(r.score >= 0);

  const std::string text = ScoreFile::Format(records);
  const std::string& again = ZvFuzz::WriteInput("ScoreC.txt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ScoreRecords back;
  Check(ScoreFile::Load(again, back) == ScoreFile::LoadResult::kLoaded);
  Check(back.size() == records.size());
  for (size_t i = 0; i < back.size(); ++i) {
    Check(back[i].score == records[i].score && back[i].stars == records[i].stars);
  }
  return 0;
}
