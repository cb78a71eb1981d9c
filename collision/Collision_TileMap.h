// Tile maps: a layer's grid object of square cells, each empty or showing
// one of the map's (possibly animated) tile types. This unit holds what the
// layer and the engine use: construction, copy, placement, the per-frame
// animation and rectangle update, and the snapshot record. The map's
// collision test, cell queries and text file belong to the tile-map code
// that builds on it.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Handle.h"
#include "collision/Collision_Utilities.h"

struct lua_State;
class LuaScript;

namespace Core {
class File;
}

namespace Collision2D {

class DynamicObject;

class Tile {
 public:
  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~Tile() = default;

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
  virtual ~Cell() = default;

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

  TileMap();
  ~TileMap() override = default;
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
  // The map's collision test of one dynamic object; finds nothing until
  // the tile-map tests are built on this unit.
  bool TestDynamicObject(DynamicObject* object, uint8_t layerIndex);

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
  static int32_t idCounter;
};

}  // namespace Collision2D
