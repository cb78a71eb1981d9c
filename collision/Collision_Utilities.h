// The collision library's rectangle (KelRect) with its set operations, and
// the uniform broad-phase grid each collision layer owns.
//
// Design note (broad phase). A layer's area is cut into square cells.
// Static circles and segments are entered once, when added, into the cells
// they touch; dynamic objects are entered anew every frame into every cell
// their swept rectangle covers. Pairs are then looked for only among the
// objects that share a cell. Points outside the grid are clamped into its
// border cells, so every object lands somewhere. The id lists hold layer
// slot indices, never pointers, and only grow (by 10), so a steady frame
// allocates nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Forward.h"
#include "core/Core_ScriptHandle.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Vector2D.h"

namespace Collision2D {

using Math::Vector2D;

// Axis-aligned rectangle, y up: top >= bottom and right >= left when well
// formed (nothing enforces it).
class KelRect {
 public:
  KelRect() = default;
  KelRect(float top_, float left_, float right_, float bottom_)
      : top(top_), left(left_), right(right_), bottom(bottom_) {}
  KelRect(const KelRect&) = default;
  KelRect& operator=(const KelRect&) = default;
  virtual ~KelRect() { Core::ForgetScriptObject(this); }

  virtual LuaScript* GetScript() { return nullptr; }
  // Userdata of class "KelRect".
  virtual void PushToScript(lua_State* state);

  float Width() const { return right - left; }
  float Height() const { return top - bottom; }

  bool operator==(const KelRect& o) const {
    return top == o.top && left == o.left && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const KelRect& o) const { return !(*this == o); }

  // top, left, right, bottom; 4 bytes each.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  float top = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// True when the rectangles touch or overlap; shared edges and corners count.
bool RectanglesOverlap(const KelRect& a, const KelRect& b);
// The same test on any two records with top, left, right and bottom (the
// grid's pair search runs it on its compact copies).
template <class A, class B>
inline bool BoundsOverlap(const A& a, const B& b) {
  const bool horizontal = (b.right >= a.left && b.right <= a.right) || (b.left >= a.left && b.left <= a.right) ||
                          (a.left >= b.left && a.right <= b.right);
  if (!horizontal) return false;
  return (b.bottom >= a.bottom && b.bottom <= a.top) || (b.top >= a.bottom && b.top <= a.top) ||
         (a.top <= b.top && a.bottom >= b.bottom);
}
// Writes the intersection into `out` (always) and reports whether it is at
// least one unit wide and high (each extent truncated toward zero).
bool RectangleIntersection(const KelRect& a, const KelRect& b, KelRect& out);
// The smallest rectangle holding both.
void RectangleUnion(const KelRect& a, const KelRect& b, KelRect& out);
// Bounding rectangle of `source` turned by `angle` degrees about the
// origin (skipped for exactly 0 and 360), then moved by (x, y).
void PoseRectangle(const KelRect& source, KelRect& out, float x, float y, float angle);
inline void PoseRectangle(const KelRect& source, KelRect& out, const Vector2D& position, float angle) {
  PoseRectangle(source, out, position.x, position.y, angle);
}

// The names the layer and narrow-phase code also use.
inline bool IntersectRectangles(const KelRect& a, const KelRect& b, KelRect& out) {
  return RectangleIntersection(a, b, out);
}
inline void UniteRectangles(const KelRect& a, const KelRect& b, KelRect& out) { RectangleUnion(a, b, out); }

// Truncation toward zero that saturates instead of overflowing (NaN gives
// 0): cell indices come from arbitrary float positions.
int32_t TruncateToInt(float value);

// A growable list of layer slot indices. Its capacity follows the fixed
// rule (0 at first, + 10 whenever an append finds the list full, never
// shrinking); the storage behind it holds what was appended, so a list read
// from a snapshot takes memory for the ids it really carries.
class GridIdList {
 public:
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetCount() const { return static_cast<int32_t>(ids_.size()); }
  int32_t operator[](int32_t i) const { return ids_[static_cast<std::size_t>(i)]; }
  const int32_t* Data() const { return ids_.data(); }

  // Count 0; capacity and storage stay.
  void Clear() { ids_.clear(); }
  void Append(int32_t id);
  bool Contains(int32_t id) const;
  // Frees the storage: capacity 0, count 0.
  void Release();

  // capacity, count, then `count` ids.
  void Save(Core::File& file) const;
  // Fails the stream on a count outside 0..capacity or a capacity above
  // `maxCapacity`.
  bool Load(Core::File& file, int32_t maxCapacity);

 private:
  std::vector<int32_t> ids_;
  int32_t capacity_ = 0;
};

// One grid cell: its three id lists and its four edges, in coordinates
// relative to the grid origin.
struct GridCell {
  GridIdList dynamicObjects;
  GridIdList staticCircles;
  GridIdList staticLineSegments;
  Math::LineSegment2D topEdge;
  Math::LineSegment2D leftEdge;
  Math::LineSegment2D rightEdge;
  Math::LineSegment2D bottomEdge;

  void SetEdges(int32_t column, int32_t row, float size);
};

class CollisionGrid {
 public:
  // Limits a snapshot may claim: cells per side and entries per id list.
  static constexpr int32_t kMaxCellsPerSide = 65536;
  static constexpr int32_t kMaxListCapacity = 65536 + 10;

  CollisionGrid() = default;
  ~CollisionGrid() { Release(); }
  CollisionGrid(const CollisionGrid&) = delete;
  CollisionGrid& operator=(const CollisionGrid&) = delete;

  // Releases the old cells, stores the values and builds columns x rows
  // empty cells with their edges.
  void Setup(const Vector2D& origin, int32_t width, int32_t height, int32_t rows, int32_t columns,
             float cellSize);
  // Frees every cell; sizes and counts stay.
  void Release();

  bool HasCells() const { return !cells_.empty() && rows_ > 0 && columns_ > 0; }

  // The cell of a world point, clamped into the grid.
  void GetCellIndices(float x, float y, int32_t& column, int32_t& row) const;
  void CellOf(float x, float y, int32_t& column, int32_t& row) const { GetCellIndices(x, y, column, row); }

  void ClearDynamicObjects(int32_t column, int32_t row) { Cell(column, row).dynamicObjects.Clear(); }
  void ClearAllDynamicObjects();
  // No clamping, no duplicate check: the caller passes indices from
  // GetCellIndices and visits each cell once per object.
  void AddDynamicObject(int32_t column, int32_t row, int32_t slot) { Cell(column, row).dynamicObjects.Append(slot); }
  // Clamp the indices into the grid and skip a slot already listed.
  void AddStaticCircle(int32_t column, int32_t row, int32_t slot);
  void AddStaticLineSegment(int32_t column, int32_t row, int32_t slot);

  GridCell& Cell(int32_t column, int32_t row) {
    return cells_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
  }
  const GridCell& Cell(int32_t column, int32_t row) const {
    return cells_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
  }

  const Vector2D& GetOrigin() const { return origin_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetRows() const { return rows_; }
  int32_t GetColumns() const { return columns_; }
  float GetCellSize() const { return cellSize_; }

  // origin, width, height, rows, columns, cell size, then every cell,
  // column by column and row by row.
  void Save(Core::File& file) const;
  // Reads into this grid, which must have no cells. Fails the stream (and
  // leaves no cells) on an impossible size or list.
  bool Load(Core::File& file);

  // True when every listed id lies in 1 .. limit - 1 of its kind.
  bool IdsWithin(int32_t dynamicLimit, int32_t circleLimit, int32_t lineSegmentLimit) const;

 private:
  void ClampIndices(int32_t& column, int32_t& row) const;

  Vector2D origin_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rows_ = 0;
  int32_t columns_ = 0;
  float cellSize_ = 0.0f;
  std::vector<std::vector<GridCell>> cells_;  // [column][row]
};

}  // namespace Collision2D
