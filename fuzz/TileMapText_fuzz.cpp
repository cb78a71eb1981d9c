// Arbitrary bytes read as a tile-map text file. A read either succeeds, and
// then the map is whole (columns x rows cells, every used cell on one of its
// tile types, every tile with its frames), animates, answers cell queries
// and writes a snapshot that reads back to the same bytes; or it fails with
// a reason naming a line and leaves the map exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "collision/Collision_TileMap.h"
#include "core/Core_File.h"

namespace {

using Collision2D::Cell;
using Collision2D::Tile;
using Collision2D::TileMap;
using Bytes = std::vector<uint8_t>;

Bytes Snapshot(const TileMap& map) {
  Core::MemoryFile f;
  map.Save(f);
  return Bytes(f.GetData(), f.GetData() + f.GetSize());
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// A small map the input is read over, so that a failed read has something
// to leave alone.
const char kStart[] =
    "Cx:2\nCy:3\nSize:8\nTilesNumber:1\n\nTile\nSize:2\nDurations: 1 2\nImagesIndex: 4 5\nIds:6 7\n\n"
    "CellsNumber:1\n(1,2,0)\n";

void CheckWhole(const TileMap& map) {
  Check(map.columns >= 1 && map.rows >= 1 && map.dimension >= 1);
  Check(static_cast<int64_t>(map.columns) * map.rows <= TileMap::kMaxTextCells);
  Check(map.width == map.dimension * map.columns && map.height == map.dimension * map.rows);
  Check(map.tileCount == static_cast<int32_t>(map.tiles.size()));
  for (const Tile& t : map.tiles) {
    Check(t.frameCount >= 1 && t.currentFrame == 0 && t.isActivated == 1);
    Check(t.images.size() == static_cast<std::size_t>(t.frameCount));
    Check(t.durations.size() == t.images.size() && t.ids.size() == t.images.size());
  }
  Check(map.cells.size() == static_cast<std::size_t>(map.columns));
  for (const std::vector<Cell>& column : map.cells) {
    Check(column.size() == static_cast<std::size_t>(map.rows));
    for (const Cell& cell : column) {
      if (cell.isUsed) {
        Check(cell.myTileIndex >= 0 && cell.myTileIndex < map.tileCount);
        Check(cell.tile == &map.tiles[static_cast<std::size_t>(cell.myTileIndex)]);
      } else {
        Check(cell.myTileIndex == -1 && cell.tile == nullptr);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TileMap::ResetIdCounter();
  TileMap map;
  Check(map.ReadInformationFromText(kStart, sizeof kStart - 1));
  const Bytes before = Snapshot(map);

  if (map.ReadInformationFromText(reinterpret_cast<const char*>(data), size)) {
    Check(map.GetReadError().empty());
    CheckWhole(map);
    for (int i = 0; i < 3; ++i) map.Update(0.75f);
    const float d = static_cast<float>(map.dimension);
    for (int direction = 0; direction <= 9; ++direction) {
      map.GetCollidedCellId(Math::Vector2D(0.5f * d, 0.5f * d), direction);
      map.GetCollidedCellId(Math::Vector2D(static_cast<float>(map.width) - 1.0f, -d), direction);
    }
    const Bytes written = Snapshot(map);
    TileMap copy;
    Core::MemoryFile in(written.data(), static_cast<int32_t>(written.size()));
    Check(copy.Load(in));
    Check(Snapshot(copy) == written);
  } else {
    const std::string& why = map.GetReadError();
    Check(why.rfind("line ", 0) == 0);
    Check(Snapshot(map) == before);
  }
  TileMap::ResetIdCounter();
  return 0;
}
