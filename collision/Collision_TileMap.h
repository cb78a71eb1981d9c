// Tile maps: a layer's grid object of square cells, each empty or showing
// one of the map's (possibly animated) tile types; the id of the frame a
// cell's tile shows is what collisions report.
//
// Grid geometry: column c covers x from origin.x + c d to origin.x +
// (c + 1) d, row r covers y likewise (rows count upward), d = dimension. A
// coordinate becomes an index as (coordinate - origin) / d truncated toward
// zero, so the cell one below or left of the origin maps to index 0 too. A
// map whose dimension is not positive has no cells to find.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collision/Collision_Forward.h"
#include "collision/Collision_Handle.h"
#include "collision/Collision_Utilities.h"
#include "core/Core_ScriptHandle.h"

namespace Collision2D {

class DynamicObject;
class TMAP_C;

class Tile {
 public:
  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~Tile() { Core::ForgetScriptObject(this); }

  // n frames: images, durations and ids copied; frame 0, timer 0, active.
  void Init(int32_t frameCount, const int32_t* images, const float* durations, const uint8_t* ids);
  uint8_t CurrentId() const;
  int32_t CurrentImage() const;
  // One animation step of `frameTime` (at most one frame per call).
  void Update(float frameTime);

  // frameCount; per frame image, duration, id; currentFrame, timer,
  // isActivated.
  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  std::vector<int32_t> images;
  std::vector<float> durations;
  std::vector<uint8_t> ids;
  int32_t frameCount = 0;
  int32_t currentFrame = 0;
  float timer = 0.0f;
  uint8_t isActivated = 0;
};

class Cell {
 public:
  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~Cell() { Core::ForgetScriptObject(this); }

  // The shown frame's id; 255 without a tile.
  uint8_t GetCurrentId() const { return tile ? tile->CurrentId() : 255; }

  Tile* tile = nullptr;  // into the map's tiles; null for an empty cell
  uint8_t isUsed = 0;
  int32_t myTileIndex = -1;
};

class TileMap final : public MainCollisionObject {
 public:
  // Limits a snapshot may claim.
  static constexpr int32_t kMaxCellsPerSide = 65536;
  // Limits of a tile-map text file: its size, and the cells of its grid
  // (the cells are made whether the file names them or not).
  static constexpr int64_t kMaxTextBytes = 64 * 1024 * 1024;
  static constexpr int64_t kMaxTextCells = 1 << 20;

  // Directions of the cell queries: the neighbour above, below, left,
  // right, above right, below right, above left, below left.
  enum Direction : int32_t {
    DIRECTION_UP = 1,
    DIRECTION_DOWN = 2,
    DIRECTION_LEFT = 3,
    DIRECTION_RIGHT = 4,
    DIRECTION_UP_RIGHT = 5,
    DIRECTION_DOWN_RIGHT = 6,
    DIRECTION_UP_LEFT = 7,
    DIRECTION_DOWN_LEFT = 8,
  };

  TileMap();
  ~TileMap() override { Core::ForgetScriptObject(this); }
  TileMap& operator=(const TileMap&) = delete;

  void PushToScript(lua_State* state) override;

  // A pooled copy of the map's settings and sizes with a fresh id and empty
  // tiles and cells.
  TileMap* Clone() const;

  // origin := point - centre.
  void SetPosition(const Vector2D& point) { origin = point - centre; }
  // Keeps origin + centre where it was.
  void SetCenter(const Vector2D& point) {
    origin = origin + centre - point;
    centre = point;
  }
  void SetZCollision(uint8_t value) { z = value; }
  uint8_t GetZCollision() const { return z; }
  void SetBoundingRectangle(float top, float left, float right, float bottom) {
    rect = KelRect(top, left, right, bottom);
  }
  KelRect GetBoundingRectangle() const { return rect; }
  KelRect GetCurrentBoundingRectangle() const { return currentRect; }

  // Tile animations, then currentRect := rect moved by the origin.
  void Update(float frameTime);

  // ---- Cells ----

  bool IsCellInside(int32_t column, int32_t row) const {
    return column >= 0 && column < columns && row >= 0 && row < rows;
  }
  // The cell, or null outside the grid.
  Cell* GetCell(int32_t column, int32_t row);
  const Cell* GetCell(int32_t column, int32_t row) const;
  // The cell's isUsed; false outside the grid.
  bool GetCellUsed(int32_t column, int32_t row) const;
  // Column (row) of a world coordinate by the index rule, not clamped.
  int32_t ColumnOf(float x) const;
  int32_t RowOf(float y) const;
  // The current id of the used cell next to the point's cell in a
  // direction; 255 when that cell is outside, unused, or the direction
  // unknown.
  uint8_t GetCollidedCellId(const Vector2D& point, int32_t direction) const;
  // The ids of the used cells along the edges of the object's current
  // bounding rectangle that face the direction (see the .cpp); `ids` is
  // emptied first.
  void GetCollidedCellsIDWithBoundingRectangle(const DynamicObject& object, int32_t direction,
                                               std::vector<uint8_t>& ids) const;
  // GetCollidedCellId of each current-pose hot spot, 255s left out.
  void GetCollidedCellsIDWithHotSpots(const DynamicObject& object, int32_t direction,
                                      std::vector<uint8_t>& ids) const;

  // ---- Collision test (called by the layer) ----

  // Tests the object by its bounding rectangle or its hot spots (its
  // tile-map checking flag) and commits one TMAP_C record into its results
  // when any entry was found. True when an entry was found.
  bool TestDynamicObject(DynamicObject* object, uint8_t layerIndex);
  // The two tests and their parts; each writes into the object's open
  // TMAP_C and reports whether it added an entry.
  bool TestByRectangle(DynamicObject& object);
  bool TestByHotSpots(DynamicObject& object);
  // Static entries for the used cells along one edge (side 1 right, 2
  // left, 3 top, 6 bottom) of the object's current rectangle.
  bool TestEdge(DynamicObject& object, int32_t side);
  bool TestHotSpotInCell(DynamicObject& object, int32_t hotSpotIndex);

  // ---- Text file ----

  // Fills the map from a tile-map text file (path as given). A file that
  // cannot be opened is ignored quietly; a file that does not read is
  // reported once on stderr. Either way the map is left as it was and the
  // result is false; GetReadError says why.
  bool ReadInformation(const char* path);
  bool ReadInformation(const std::string& path) { return ReadInformation(path.c_str()); }
  // The same from the file's bytes, without the report.
  bool ReadInformationFromText(const char* text, std::size_t size);
  const std::string& GetReadError() const { return readError_; }

  static void ResetIdCounter() { idCounter = 1; }
  static int32_t GetIdCounter() { return idCounter; }
  static void SetIdCounter(int32_t value) { idCounter = value; }

  void Save(Core::File& file) const;
  // Reads into a freshly made map; restores the id counter. False (stream
  // failed) on a wrong type, an impossible size, a tile index outside the
  // tiles, or a short stream.
  bool Load(Core::File& file);

  std::vector<Tile> tiles;
  KelRect currentRect;
  int32_t id = 0;
  KelRect rect;
  Vector2D origin;
  Vector2D centre;
  uint8_t z = 0;
  int32_t dimension = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t tileCount = 0;
  std::vector<std::vector<Cell>> cells;  // [column][row]

 private:
  TileMap(const TileMap& other);
  // Points every cell at its tile (after the tiles vector is final).
  void LinkCells();
  // One new entry of the rectangle test for each used cell of a column
  // (rows from .. to) or a row (columns from .. to).
  bool AddNewEntries(TMAP_C& record, bool column, int32_t line, int32_t from, int32_t to, int32_t side,
                     const Vector2D& normal, const Vector2D& position) const;
  bool AddStaticEntries(TMAP_C& record, bool column, int32_t line, int32_t from, int32_t to, int32_t side) const;

  std::string readError_;
  static int32_t idCounter;
};

}  // namespace Collision2D
