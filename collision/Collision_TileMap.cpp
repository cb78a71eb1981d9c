/*
 * Steps tile animations and copies tile maps, and writes and reads tiles and maps as binary
 * records. A map record is a header, then its tiles, then one record per cell, column by column.
 * Each cell record holds a tile index and a used flag. Load reads everything into scratch objects
 * and checks sizes and indices first, so a failed read leaves the object as it was. After a
 * successful read, Load swaps the data in and points the cells at the tiles. The static idCounter
 * gives each new map its id, and map records save and restore it.
 */
#include "collision/Collision_TileMap.h"

#include <algorithm>

#include "collision/Collision_DynamicObject.h"
#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace Collision2D {

// Each constructed map, copies included, takes the current value and advances the counter.
int32_t TileMap::idCounter = 1;

// ---- Tile ----

void Tile::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Tile"); }

// A negative count becomes zero, so all three vectors end up empty; otherwise each source array
// must hold at least n entries.
void Tile::Init(int32_t n, const int32_t* frameImages, const float* frameDurations, const uint8_t* frameIds) {
  if (n < 0) n = 0;
  images.assign(frameImages, frameImages + n);
  durations.assign(frameDurations, frameDurations + n);
  ids.assign(frameIds, frameIds + n);
  frameCount = n;
  currentFrame = 0;
  timer = 0.0f;
  isActivated = 1;
}

uint8_t Tile::CurrentId() const {
  // 255 is the same "no id" value that an empty Cell reports.
  if (currentFrame < 0 || currentFrame >= static_cast<int32_t>(ids.size())) return 255;
  return ids[static_cast<std::size_t>(currentFrame)];
}

int32_t Tile::CurrentImage() const {
  if (currentFrame < 0 || currentFrame >= static_cast<int32_t>(images.size())) return 0;
  return images[static_cast<std::size_t>(currentFrame)];
}

// Inactive tiles and tiles with one frame or none never advance. Example: durations {0.1, 0.2},
// timer 0, frameTime 0.15 gives timer 0.15 ≥ 0.1, so the tile moves to frame 1 and the timer
// resets to 0.
void Tile::Update(float frameTime) {
  if (!isActivated || frameCount <= 1 || currentFrame < 0 || currentFrame >= static_cast<int32_t>(durations.size()))
    return;
  timer += frameTime;
  // The excess over the duration is dropped: at most one frame per update.
  if (durations[static_cast<std::size_t>(currentFrame)] <= timer) {
    timer = 0.0f;
    // After the last frame the tile wraps back to frame 0.
    currentFrame = (currentFrame + 1) % frameCount;
  }
}

void Tile::Save(Core::File& file) const {
  // The frames the three arrays really hold, so that the record always
  // reads back (a tile edited through scripts may disagree with its count).
  const int32_t n = std::max<int32_t>(
      0, std::min({frameCount, static_cast<int32_t>(images.size()), static_cast<int32_t>(durations.size()),
                   static_cast<int32_t>(ids.size())}));
  file.WriteInt32(n);
  for (int32_t i = 0; i < n; ++i) {
    file.WriteInt32(images[static_cast<std::size_t>(i)]);
    file.WriteFloat(durations[static_cast<std::size_t>(i)]);
    file.WriteUInt8(ids[static_cast<std::size_t>(i)]);
  }
  // A current frame outside the written frames is saved as 0, so Load's range check accepts the
  // record.
  file.WriteInt32(currentFrame >= 0 && currentFrame < n ? currentFrame : 0);
  file.WriteFloat(timer);
  file.WriteUInt8(isActivated);
}

bool Tile::Load(Core::File& file) {
  int32_t n = 0;
  // 9 is the byte size of one frame record: int32 image, float duration and uint8 id.
  if (!file.ReadCount(n, 9)) return false;
  std::vector<int32_t> readImages;
  std::vector<float> readDurations;
  std::vector<uint8_t> readIds;
  for (int32_t i = 0; i < n; ++i) {
    int32_t image = 0;
    float duration = 0.0f;
    uint8_t frameId = 0;
    file.ReadInt32(image);
    file.ReadFloat(duration);
    if (!file.ReadUInt8(frameId)) return false;
    readImages.push_back(image);
    readDurations.push_back(duration);
    readIds.push_back(frameId);
  }
  int32_t frame = 0;
  float time = 0.0f;
  uint8_t active = 0;
  file.ReadInt32(frame);
  file.ReadFloat(time);
  file.ReadUInt8(active);
  if (file.IsFailed()) return false;
  // The frame must index a read frame, or be 0 when there are none; with n = 3 only 0 to 2 pass.
  if (frame < 0 || (n > 0 ? frame >= n : frame != 0)) {
    file.SetFailed();
    return false;
  }
  // State changes only after every check has passed, so any failure above leaves the tile
  // untouched.
  images.swap(readImages);
  durations.swap(readDurations);
  ids.swap(readIds);
  frameCount = n;
  currentFrame = frame;
  timer = time;
  isActivated = active;
  return true;
}

// ---- Cell ----

void Cell::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Cell"); }

// ---- TileMap ----

TileMap::TileMap() : id(idCounter++) { info.type = COLLISION_TYPE_TILE_MAP; }

// The copy gets tileCount default tiles with no frames, and columns × rows blank cells with index
// -1 and no tile; it copies no tile data or cell contents.
TileMap::TileMap(const TileMap& o)
    : MainCollisionObject(o),
      tiles(static_cast<std::size_t>(o.tileCount > 0 ? o.tileCount : 0)),
      id(idCounter++),
      rect(o.rect),
      origin(o.origin),
      centre(o.centre),
      z(o.z),
      dimension(o.dimension),
      width(o.width),
      height(o.height),
      rows(o.rows),
      columns(o.columns),
      tileCount(o.tileCount) {
  // Cells are stored as cells[column][row].
  if (rows > 0 && columns > 0)
    cells.assign(static_cast<std::size_t>(columns), std::vector<Cell>(static_cast<std::size_t>(rows)));
}

void TileMap::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "CollisionTileMap"); }

TileMap* TileMap::Clone() const { return new ("Collision_TileMap", __LINE__) TileMap(*this); }

void TileMap::Update(float frameTime) {
  for (Tile& t : tiles) t.Update(frameTime);
  // KelRect takes top, left, right, bottom; currentRect is rect shifted by the origin.
  currentRect = KelRect(rect.top + origin.y, rect.left + origin.x, rect.right + origin.x, rect.bottom + origin.y);
}

void TileMap::Save(Core::File& file) const {
  file.WriteInt32(info.type);
  // The counter is saved so that Load can restore the id sequence.
  file.WriteInt32(idCounter);
  file.WriteInt32(id);
  rect.Save(file);
  origin.Save(file);
  file.WriteUInt8(z);
  file.WriteInt32(dimension);
  file.WriteInt32(width);
  file.WriteInt32(height);
  file.WriteInt32(rows);
  file.WriteInt32(columns);
  // The tile count written is the vector's size, not tileCount.
  file.WriteInt32(static_cast<int32_t>(tiles.size()));
  for (const Tile& t : tiles) t.Save(file);
  // An empty grid writes no cell records, and Load then expects none.
  if (rows <= 0 || columns <= 0) return;
  // Exactly columns x rows cells, each index naming a saved tile (or -1),
  // whatever the vectors hold.
  const int32_t tileTotal = static_cast<int32_t>(tiles.size());
  for (int32_t c = 0; c < columns; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      const Cell* cell = GetCell(c, r);
      // Indices outside the tiles are written as -1, as are missing cells, so the record always
      // passes Load's index check.
      const bool known = cell && cell->myTileIndex >= -1 && cell->myTileIndex < tileTotal;
      file.WriteInt32(known ? cell->myTileIndex : -1);
      file.WriteUInt8(cell ? cell->isUsed : 0);
    }
  }
}

bool TileMap::Load(Core::File& file) {
  int32_t type = 0;
  int32_t counter = 0;
  if (!file.ReadInt32(type)) return false;
  if (type != COLLISION_TYPE_TILE_MAP) {
    file.SetFailed();
    return false;
  }
  // Constructing the scratch map below advances the counter, so the old value is put back at once.
  const int32_t counterBefore = idCounter;
  TileMap read;
  idCounter = counterBefore;  // a scratch map takes no id
  file.ReadInt32(counter);
  file.ReadInt32(read.id);
  read.rect.Load(file);
  read.origin.Load(file);
  file.ReadUInt8(read.z);
  int32_t sizes[5] = {0, 0, 0, 0, 0};  // dimension, width, height, rows, columns
  for (int32_t& v : sizes) file.ReadInt32(v);
  int32_t count = 0;
  // 13 bytes is the smallest tile record: frame count, current frame, timer and active flag.
  if (!file.ReadCount(count, 13)) return false;  // a tile takes at least 13 bytes
  const int32_t mapRows = sizes[3];
  const int32_t mapColumns = sizes[4];
  // Capping each side at 65536 keeps rows × columns within int64 below.
  if (sizes[0] < 0 || mapRows < 0 || mapColumns < 0 || mapRows > kMaxCellsPerSide ||
      mapColumns > kMaxCellsPerSide) {
    file.SetFailed();
    return false;
  }
  read.tiles.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    read.tiles.emplace_back();
    if (!read.tiles.back().Load(file)) return false;
  }
  const int64_t cellCount = (mapRows > 0 && mapColumns > 0) ? static_cast<int64_t>(mapRows) * mapColumns : 0;
  const int64_t remaining = file.GetRemaining();
  // Each cell record is 5 bytes (int32 index plus uint8 flag), so a grid that claims more bytes
  // than remain is rejected before any cells are allocated.
  if (remaining >= 0 && cellCount * 5 > remaining) {
    file.SetFailed();
    return false;
  }
  if (cellCount > 0) {
    read.cells.resize(static_cast<std::size_t>(mapColumns));
    for (std::vector<Cell>& column : read.cells) {
      for (int32_t r = 0; r < mapRows; ++r) {
        column.emplace_back();
        Cell& cell = column.back();
        file.ReadInt32(cell.myTileIndex);
        if (!file.ReadUInt8(cell.isUsed)) return false;
        // -1 marks an empty cell; any other index must name one of the count tiles just read.
        if (cell.myTileIndex < -1 || cell.myTileIndex >= count) {
          file.SetFailed();
          return false;
        }
      }
    }
  }
  // Cells point into the tiles, so they are linked once the tiles sit in
  // their final vector.
  tiles.swap(read.tiles);
  cells.swap(read.cells);
  LinkCells();
  info.type = type;
  info.userData = nullptr;
  id = read.id;
  rect = read.rect;
  origin = read.origin;
  // The centre is not saved, so it resets to zero.
  centre = Vector2D();
  z = read.z;
  dimension = sizes[0];
  width = sizes[1];
  height = sizes[2];
  rows = mapRows;
  columns = mapColumns;
  tileCount = count;
  // The saved counter replaces the current one last, so maps built after this load continue the
  // saved id sequence.
  idCounter = counter;
  return true;
}

}  // namespace Collision2D
