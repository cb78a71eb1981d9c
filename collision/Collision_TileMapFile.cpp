// The tile-map text file.
//
// Design note. Layout, line by line (labels are free text of a fixed
// length, skipped, never compared):
//   <3-char label><columns>
//   <3-char label><rows>
//   <5-char label><cell size>
//   <12-char label><number of tile types>
//   (blank line)
//   per tile type:  <heading line>
//                   <5-char label><frame count n>
//                   <11-char label><n durations, blank-separated>
//                   <13-char label><n image numbers>
//                   <4-char label><n ids (low 8 bits kept)>
//                   (blank line)
//   <12-char label><number of cell entries k>
//   k lines: (<column>,<row>,<tile type index>)
// Line ends may be CR LF. Every number ends within 12 characters, its
// terminator included. The reader trusts nothing: a label must lie on its
// line and may not cut into the number after it, every number must be a
// whole number (a decimal one for durations) within its field, counts and
// sizes must be sane, and every cell entry must name a cell and a tile type
// of this map. The first fault stops the reading with one message naming
// its line; the map is changed only by a file that reads whole. The grid
// is limited to kMaxTextCells cells (they are made whether the file names
// them or not); everything else grows only with what the file really holds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "collision/Collision_TileMap.h"
#include "platform/PAL_Files.h"

namespace Collision2D {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest number, its terminator not counted.
constexpr std::size_t kMaxField = 11;

class TileMapTextReader {
 public:
  TileMapTextReader(const char* text, std::size_t size) {
    // Line ends arrive as a single line feed whatever the file stores.
    text_.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') continue;
      text_.push_back(text[i]);
    }
  }

  // Reads everything into the reader's own map parts; false with Error().
  bool Read() {
    int32_t columnCount = 0, rowCount = 0, cellSize = 0, typeCount = 0;
    if (!Label(3, "the number of columns") || !Integer("the number of columns", '\n', columnCount)) return false;
    if (columnCount < 1 || columnCount > TileMap::kMaxCellsPerSide)
      return FailValue("the number of columns must lie within 1 .. " + std::to_string(TileMap::kMaxCellsPerSide));
    if (!Label(3, "the number of rows") || !Integer("the number of rows", '\n', rowCount)) return false;
    if (rowCount < 1 || rowCount > TileMap::kMaxCellsPerSide)
      return FailValue("the number of rows must lie within 1 .. " + std::to_string(TileMap::kMaxCellsPerSide));
    if (static_cast<int64_t>(columnCount) * rowCount > TileMap::kMaxTextCells)
      return FailValue("a map of " + std::to_string(columnCount) + " x " + std::to_string(rowCount) +
                       " cells is larger than " + std::to_string(TileMap::kMaxTextCells) + " cells");
    if (!Label(5, "the cell size") || !Integer("the cell size", '\n', cellSize)) return false;
    if (cellSize < 1) return FailValue("the cell size must be at least 1");
    const int64_t mapWidth = static_cast<int64_t>(cellSize) * columnCount;
    const int64_t mapHeight = static_cast<int64_t>(cellSize) * rowCount;
    if (mapWidth > std::numeric_limits<int32_t>::max() || mapHeight > std::numeric_limits<int32_t>::max())
      return FailValue("the cell size makes the map wider or higher than a map can be");
    if (!Label(12, "the number of tile types") || !Integer("the number of tile types", '\n', typeCount)) return false;
    if (typeCount < 0) return FailValue("the number of tile types cannot be negative");
    if (!LineEnd("a blank line after the header")) return false;

    for (int32_t t = 0; t < typeCount; ++t) {
      tiles.emplace_back();
      if (!ReadTile(t, tiles.back())) return false;
    }

    int32_t entryCount = 0;
    if (!Label(12, "the number of cell entries") || !Integer("the number of cell entries", '\n', entryCount))
      return false;
    if (entryCount < 0) return FailValue("the number of cell entries cannot be negative");
    cells.assign(static_cast<std::size_t>(columnCount), std::vector<Cell>(static_cast<std::size_t>(rowCount)));
    for (int32_t e = 1; e <= entryCount; ++e) {
      const std::string what = "cell entry " + std::to_string(e);
      int32_t column = 0, row = 0, index = 0;
      if (!Expect('(', what + " (its opening parenthesis)") || !Integer(what + " (its column)", ',', column) ||
          !Integer(what + " (its row)", ',', row) || !Integer(what + " (its tile type)", ')', index))
        return false;
      if (column < 0 || column >= columnCount)
        return FailValue(what + " names column " + std::to_string(column) + ", outside the map's " +
                         std::to_string(columnCount) + " columns");
      if (row < 0 || row >= rowCount)
        return FailValue(what + " names row " + std::to_string(row) + ", outside the map's " +
                         std::to_string(rowCount) + " rows");
      if (index < 0 || index >= typeCount)
        return FailValue(what + " names tile type " + std::to_string(index) + ", but the file has " +
                         std::to_string(typeCount));
      Cell& cell = cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
      cell.myTileIndex = index;
      cell.isUsed = 1;
      // The last entry may end the file without a line end.
      if (e == entryCount && AtEnd()) break;
      if (!LineEnd("a line end after " + what)) return false;
    }
    // Whatever follows the last entry is not read.
    columns = columnCount;
    rows = rowCount;
    dimension = cellSize;
    return true;
  }

  const std::string& Error() const { return error_; }

  std::vector<Tile> tiles;
  std::vector<std::vector<Cell>> cells;
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t dimension = 0;

 private:
  bool ReadTile(int32_t t, Tile& tile) {
    const std::string name = "tile type " + std::to_string(t);
    if (!SkipLine("the heading of " + name)) return false;
    int32_t n = 0;
    if (!Label(5, "the frame count of " + name) || !Integer("the frame count of " + name, '\n', n)) return false;
    if (n < 1) return FailValue("the frame count of " + name + " must be at least 1");
    std::vector<float> durations;
    std::vector<int32_t> images;
    std::vector<uint8_t> ids;
    if (!Label(11, "the durations of " + name)) return false;
    for (int32_t i = 0; i < n; ++i) {
      float value = 0.0f;
      if (!Real("duration " + std::to_string(i + 1) + " of " + name, i + 1 < n, value)) return false;
      durations.push_back(value);
    }
    if (!Label(13, "the images of " + name)) return false;
    for (int32_t i = 0; i < n; ++i) {
      int32_t value = 0;
      if (!ListInteger("image " + std::to_string(i + 1) + " of " + name, i + 1 < n, value)) return false;
      images.push_back(value);
    }
    if (!Label(4, "the ids of " + name)) return false;
    for (int32_t i = 0; i < n; ++i) {
      int32_t value = 0;
      if (!ListInteger("id " + std::to_string(i + 1) + " of " + name, i + 1 < n, value)) return false;
      ids.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu));
    }
    tile.Init(n, images.data(), durations.data(), ids.data());
    return LineEnd("a blank line after " + name);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }

  bool Fail(const std::string& message) { return FailAt(line_, message); }
  // A fault of the value read last, reported at its own line.
  bool FailValue(const std::string& message) { return FailAt(valueLine_, message); }
  bool FailAt(int32_t line, const std::string& message) {
    error_ = "line " + std::to_string(line) + ": " + message;
    return false;
  }

  char Next() {
    const char c = text_[pos_++];
    if (c == '\n') ++line_;
    return c;
  }

  // A label of exactly n characters on the current line that does not cut
  // into the number after it.
  bool Label(int n, const std::string& before) {
    char last = 0;
    for (int i = 0; i < n; ++i) {
      if (AtEnd()) return Fail("the file ends before " + before);
      if (text_[pos_] == '\n')
        return Fail("the line of " + before + " is shorter than its " + std::to_string(n) + "-character label");
      last = Next();
    }
    const bool lastInNumber = IsDigit(last) || last == '-' || last == '+' || last == '.';
    if (lastInNumber && !AtEnd() && (IsDigit(text_[pos_]) || text_[pos_] == '.'))
      return Fail("the " + std::to_string(n) + "-character label runs into " + before);
    return true;
  }

  bool Expect(char c, const std::string& what) {
    if (AtEnd()) return Fail("the file ends before " + what);
    if (text_[pos_] != c) return Fail("expected " + what);
    Next();
    return true;
  }

  bool LineEnd(const std::string& what) { return Expect('\n', what); }

  bool SkipLine(const std::string& what) {
    while (!AtEnd()) {
      if (Next() == '\n') return true;
    }
    return Fail("the file ends before " + what);
  }

  // The characters up to the terminator (consumed), at most kMaxField.
  bool Field(const std::string& what, char terminator, std::string& field) {
    field.clear();
    valueLine_ = line_;
    for (;;) {
      if (AtEnd()) return Fail("the file ends within " + what);
      const char c = text_[pos_];
      if (c == terminator) {
        Next();
        return true;
      }
      if (c == '\n') {
        if (terminator == ' ') return Fail("the line ends at " + what + ", before the frame count's last value");
        return Fail(what + " is not followed by '" + std::string(1, terminator) + "' on its line");
      }
      if (field.size() == kMaxField) return Fail(what + " is longer than " + std::to_string(kMaxField) + " characters");
      field.push_back(Next());
    }
  }

  // The field without its surrounding blanks and its sign.
  static bool Unsigned(const std::string& field, std::size_t& begin, std::size_t& end, bool& negative) {
    begin = 0;
    end = field.size();
    while (begin < end && IsBlank(field[begin])) ++begin;
    while (end > begin && IsBlank(field[end - 1])) --end;
    negative = false;
    if (begin < end && (field[begin] == '+' || field[begin] == '-')) negative = field[begin++] == '-';
    return begin < end;
  }

  // A whole number: blanks, an optional sign, digits, blanks.
  static bool ParseInteger(const std::string& field, int32_t& value) {
    std::size_t i = 0, end = 0;
    bool negative = false;
    if (!Unsigned(field, i, end, negative)) return false;
    int64_t v = 0;  // at most 11 digits: no overflow
    for (; i < end; ++i) {
      if (!IsDigit(field[i])) return false;
      v = v * 10 + (field[i] - '0');
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(v);
    return true;
  }

  // A decimal number: blanks, an optional sign, digits with an optional
  // fraction and exponent, blanks; finite as a float.
  static bool ParseReal(const std::string& field, float& value) {
    std::size_t i = 0, end = 0;
    bool negative = false;
    if (!Unsigned(field, i, end, negative)) return false;
    const std::size_t first = i;
    bool digits = false;
    while (i < end && IsDigit(field[i])) {
      ++i;
      digits = true;
    }
    if (i < end && field[i] == '.') {
      ++i;
      while (i < end && IsDigit(field[i])) {
        ++i;
        digits = true;
      }
    }
    if (!digits) return false;
    if (i < end && (field[i] == 'e' || field[i] == 'E')) {
      ++i;
      if (i < end && (field[i] == '-' || field[i] == '+')) ++i;
      if (!(i < end && IsDigit(field[i]))) return false;
      while (i < end && IsDigit(field[i])) ++i;
    }
    if (i != end) return false;
    const double read = std::strtod(field.substr(first, end - first).c_str(), nullptr);
    if (!std::isfinite(read) || read > std::numeric_limits<float>::max()) return false;
    value = static_cast<float>(negative ? -read : read);
    return true;
  }

  bool Integer(const std::string& what, char terminator, int32_t& value) {
    std::string field;
    if (!Field(what, terminator, field)) return false;
    if (!ParseInteger(field, value)) return FailValue(what + " is not a whole number: \"" + field + "\"");
    return true;
  }

  // A value of a blank-separated list: `more` when others follow on the
  // line. The last may be followed by blanks before the line end.
  bool ListField(const std::string& what, bool more, std::string& field) {
    if (more) return Field(what, ' ', field);
    field.clear();
    valueLine_ = line_;
    for (;;) {
      if (AtEnd()) return Fail("the file ends within " + what);
      const char c = text_[pos_];
      if (c == '\n') break;
      if (IsBlank(c)) {
        while (!AtEnd() && IsBlank(text_[pos_])) Next();
        if (AtEnd() || text_[pos_] != '\n') return Fail("more values follow " + what + " than the frame count says");
        break;
      }
      if (field.size() == kMaxField) return Fail(what + " is longer than " + std::to_string(kMaxField) + " characters");
      field.push_back(Next());
    }
    Next();  // the line end
    return true;
  }

  bool ListInteger(const std::string& what, bool more, int32_t& value) {
    std::string field;
    if (!ListField(what, more, field)) return false;
    if (!ParseInteger(field, value)) return FailValue(what + " is not a whole number: \"" + field + "\"");
    return true;
  }

  bool Real(const std::string& what, bool more, float& value) {
    std::string field;
    if (!ListField(what, more, field)) return false;
    if (!ParseReal(field, value)) return FailValue(what + " is not a number: \"" + field + "\"");
    return true;
  }

  std::string text_;
  std::size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t valueLine_ = 1;  // where the value read last began
  std::string error_;
};

}  // namespace

bool TileMap::ReadInformationFromText(const char* text, std::size_t size) {
  if (!text && size > 0) {
    readError_ = "no text";
    return false;
  }
  if (static_cast<uint64_t>(size) > static_cast<uint64_t>(kMaxTextBytes)) {
    readError_ = "is larger than " + std::to_string(kMaxTextBytes) + " bytes";
    return false;
  }
  TileMapTextReader reader(text, size);
  if (!reader.Read()) {
    readError_ = reader.Error();
    return false;
  }
  // A map is read once, right after construction; a second reading
  // replaces the first one's tiles and cells.
  tiles.swap(reader.tiles);
  cells.swap(reader.cells);
  LinkCells();
  columns = reader.columns;
  rows = reader.rows;
  dimension = reader.dimension;
  tileCount = static_cast<int32_t>(tiles.size());
  width = dimension * columns;
  height = dimension * rows;
  readError_.clear();
  return true;
}

bool TileMap::ReadInformation(const char* path) {
  PAL::FileOpenError error;
  std::FILE* file = path ? PAL::OpenFileForReading(path, &error) : nullptr;
  if (!file) {
    // Ignored quietly, as a missing optional file; anything else that
    // stands there (a pipe, a folder) is never opened, and the reason kept.
    readError_ = path && error.kind != PAL::FileOpenError::kMissing ? "cannot be opened (" + error.reason + ")"
                                                                     : "cannot be opened";
    return false;
  }
  std::string bytes;
  char buffer[65536];
  bool tooLarge = false;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    if (static_cast<int64_t>(bytes.size() + n) > kMaxTextBytes) {
      tooLarge = true;
      break;
    }
    bytes.append(buffer, n);
  }
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  bool ok = false;
  if (readFailed) {
    readError_ = "could not be read";
  } else if (tooLarge) {
    readError_ = "is larger than " + std::to_string(kMaxTextBytes) + " bytes";
  } else {
    ok = ReadInformationFromText(bytes.data(), bytes.size());
  }
  if (!ok) std::fprintf(stderr, "Tile-map file \"%s\": %s.\n", path, readError_.c_str());
  return ok;
}

}  // namespace Collision2D
