/*
 * Provides rectangle helpers, a saturating float-to-int conversion, and the uniform grid used for
 * collision lookups. KelRect values use y growing upward, so top is above bottom. Each grid cell
 * holds three id lists (dynamic objects, static circles, static line segments) and four edge
 * segments. CollisionGrid::Save writes a header and then every cell's lists and edges in the order
 * Load reads them back. Load checks the header and the stream size before building any cells, and
 * installs the new cells only after all of them have been read.
 */
#include "collision/Collision_Utilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace Collision2D {

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
// Pose bounds start here: rectangles are expected within this distance of
// their pivot.
constexpr float kPoseBound = 99999.0f;
// Smallest stream size of one grid cell: three empty lists and four edges.
constexpr int64_t kMinCellBytes = 3 * 8 + 4 * 16;
}  // namespace

// ---- KelRect ----

void KelRect::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelRect"); }

// The order top, left, right, bottom must match Load.
void KelRect::Save(Core::File& file) const {
  file.WriteFloat(top);
  file.WriteFloat(left);
  file.WriteFloat(right);
  file.WriteFloat(bottom);
}

// If fewer than four floats can be read, the rectangle is left unchanged.
void KelRect::Load(Core::File& file) {
  float v[4];
  if (!file.ReadFloats(v, 4)) return;
  top = v[0];
  left = v[1];
  right = v[2];
  bottom = v[3];
}

// ---- Rectangle operations ----

bool RectanglesOverlap(const KelRect& a, const KelRect& b) { return BoundsOverlap(a, b); }

// Overlap is measured in whole units, e.g. lefts 0 and 8 with rights 10 and 20 give width 2 and
// true, while a width of 0.9 truncates to 0 and gives false. The out rectangle is written even
// when the result is false.
bool RectangleIntersection(const KelRect& a, const KelRect& b, KelRect& out) {
  out.right = std::min(a.right, b.right);
  out.bottom = std::max(a.bottom, b.bottom);
  out.left = std::max(a.left, b.left);
  out.top = std::min(a.top, b.top);
  if (TruncateToInt(out.right - out.left) <= 0) return false;
  if (TruncateToInt(out.top - out.bottom) <= 0) return false;
  return true;
}

void RectangleUnion(const KelRect& a, const KelRect& b, KelRect& out) {
  out.top = std::max(a.top, b.top);
  out.bottom = std::min(a.bottom, b.bottom);
  out.left = std::min(a.left, b.left);
  out.right = std::max(a.right, b.right);
}

// Rotates the four corners about the pivot (0,0), takes their axis-aligned bounds, then moves them
// by (x,y). For example, left -1, right 1, bottom -2, top 2 at 90 degrees becomes x -2..2 and y
// -1..1 before the shift.
void PoseRectangle(const KelRect& source, KelRect& out, float x, float y, float angle) {
  if (angle == 0.0f || angle == 360.0f) {
    out.top = source.top;
    out.left = source.left;
    out.right = source.right;
    out.bottom = source.bottom;
  } else {
    const float radians = angle * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float corners[4][2] = {{source.right, source.top},
                                 {source.left, source.top},
                                 {source.left, source.bottom},
                                 {source.right, source.bottom}};
    float minX = kPoseBound, minY = kPoseBound, maxX = -kPoseBound, maxY = -kPoseBound;
    for (const auto& p : corners) {
      const float rx = p[0] * c - p[1] * s;
      const float ry = p[0] * s + p[1] * c;
      minX = std::min(minX, rx);
      maxX = std::max(maxX, rx);
      minY = std::min(minY, ry);
      maxY = std::max(maxY, ry);
    }
    out.top = maxY;
    out.left = minX;
    out.right = maxX;
    out.bottom = minY;
  }
  out.top += y;
  out.bottom += y;
  out.left += x;
  out.right += x;
}

int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// ---- GridIdList ----

void GridIdList::Append(int32_t id) {
  // capacity_ grows in steps of 10, apart from the vector's own capacity, so the 11th id raises it
  // from 10 to 20. It is saved with the list and bounded on load.
  if (GetCount() >= capacity_) {
    capacity_ += 10;
    ids_.reserve(static_cast<std::size_t>(capacity_));
  }
  ids_.push_back(id);
}

bool GridIdList::Contains(int32_t id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }

void GridIdList::Release() {
  std::vector<int32_t>().swap(ids_);
  capacity_ = 0;
}

void GridIdList::Save(Core::File& file) const {
  file.WriteInt32(capacity_);
  file.WriteInt32(GetCount());
  for (int32_t id : ids_) file.WriteInt32(id);
}

// Reads into locals and replaces the list only after every id has been read, so on failure the
// list keeps its old contents.
bool GridIdList::Load(Core::File& file, int32_t maxCapacity) {
  int32_t capacity = 0;
  int32_t count = 0;
  if (!file.ReadInt32(capacity) || capacity < 0 || capacity > maxCapacity) {
    file.SetFailed();
    return false;
  }
  if (!file.ReadCount(count, 4, capacity)) {
    file.SetFailed();
    return false;
  }
  std::vector<int32_t> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    if (!file.ReadInt32(id)) return false;
    ids.push_back(id);
  }
  ids_.swap(ids);
  capacity_ = capacity;
  return true;
}

// ---- GridCell ----

void GridCell::SetEdges(int32_t column, int32_t row, float s) {
  // Edges are in grid-local coordinates and wind clockwise with y up: top runs left to right,
  // right runs top to bottom, bottom runs right to left, and left runs bottom to top. Column 2,
  // row 1 with s 10 spans x 20..30 and y 10..20.
  const float x0 = static_cast<float>(column) * s;
  const float x1 = static_cast<float>(column + 1) * s;
  const float y0 = static_cast<float>(row) * s;
  const float y1 = static_cast<float>(row + 1) * s;
  topEdge = Math::LineSegment2D(Vector2D(x0, y1), Vector2D(x1, y1));
  leftEdge = Math::LineSegment2D(Vector2D(x0, y0), Vector2D(x0, y1));
  rightEdge = Math::LineSegment2D(Vector2D(x1, y1), Vector2D(x1, y0));
  bottomEdge = Math::LineSegment2D(Vector2D(x1, y0), Vector2D(x0, y0));
}

// ---- CollisionGrid ----

void CollisionGrid::Setup(const Vector2D& origin, int32_t width, int32_t height, int32_t rows, int32_t columns,
                          float cellSize) {
  // The header is stored even when rows or columns are not positive; the grid then simply has no
  // cells. cells_ is indexed [column][row].
  Release();
  origin_ = origin;
  width_ = width;
  height_ = height;
  rows_ = rows;
  columns_ = columns;
  cellSize_ = cellSize;
  if (rows <= 0 || columns <= 0) return;
  cells_.resize(static_cast<std::size_t>(columns));
  for (int32_t c = 0; c < columns; ++c) {
    std::vector<GridCell>& column = cells_[static_cast<std::size_t>(c)];
    column.resize(static_cast<std::size_t>(rows));
    for (int32_t r = 0; r < rows; ++r) column[static_cast<std::size_t>(r)].SetEdges(c, r, cellSize);
  }
}

void CollisionGrid::Release() { std::vector<std::vector<GridCell>>().swap(cells_); }

// Indices are taken relative to origin_ and clamped, so with origin 0 and cell size 10, x 35 gives
// column 3 and x 500 on a 20-column grid gives 19.
void CollisionGrid::GetCellIndices(float x, float y, int32_t& column, int32_t& row) const {
  column = TruncateToInt((x - origin_.x) / cellSize_);
  row = TruncateToInt((y - origin_.y) / cellSize_);
  if (column < 0) column = 0;
  if (row < 0) row = 0;
  if (column >= columns_) column = columns_ - 1;
  if (row >= rows_) row = rows_ - 1;
  // A grid without cells has nothing to clamp into.
  if (column < 0) column = 0;
  if (row < 0) row = 0;
}

void CollisionGrid::ClearAllDynamicObjects() {
  for (auto& column : cells_)
    for (GridCell& cell : column) cell.dynamicObjects.Clear();
}

// std::clamp needs at least one column and one row, which is why the callers below check HasCells
// first.
void CollisionGrid::ClampIndices(int32_t& column, int32_t& row) const {
  column = std::clamp(column, 0, columns_ - 1);
  row = std::clamp(row, 0, rows_ - 1);
}

// Indices outside the grid land in the nearest edge cell, and a slot already in the list is not
// added again.
void CollisionGrid::AddStaticCircle(int32_t column, int32_t row, int32_t slot) {
  if (!HasCells()) return;
  ClampIndices(column, row);
  GridIdList& list = Cell(column, row).staticCircles;
  if (!list.Contains(slot)) list.Append(slot);
}

void CollisionGrid::AddStaticLineSegment(int32_t column, int32_t row, int32_t slot) {
  if (!HasCells()) return;
  ClampIndices(column, row);
  GridIdList& list = Cell(column, row).staticLineSegments;
  if (!list.Contains(slot)) list.Append(slot);
}

// With no cells only the header is written, matching the cellCount of 0 that Load computes.
void CollisionGrid::Save(Core::File& file) const {
  origin_.Save(file);
  file.WriteInt32(width_);
  file.WriteInt32(height_);
  file.WriteInt32(rows_);
  file.WriteInt32(columns_);
  file.WriteFloat(cellSize_);
  if (!HasCells()) return;
  for (int32_t c = 0; c < columns_; ++c) {
    for (int32_t r = 0; r < rows_; ++r) {
      const GridCell& cell = Cell(c, r);
      cell.dynamicObjects.Save(file);
      cell.staticCircles.Save(file);
      cell.staticLineSegments.Save(file);
      cell.topEdge.Save(file);
      cell.leftEdge.Save(file);
      cell.rightEdge.Save(file);
      cell.bottomEdge.Save(file);
    }
  }
}

// Existing cells are released first. Origin, sizes and cells are assigned only after every cell
// has been read.
bool CollisionGrid::Load(Core::File& file) {
  Release();
  Vector2D origin;
  int32_t head[4] = {0, 0, 0, 0};  // width, height, rows, columns
  float cellSize = 0.0f;
  origin.Load(file);
  for (int32_t& v : head) file.ReadInt32(v);
  file.ReadFloat(cellSize);
  if (file.IsFailed()) return false;
  const int32_t rows = head[2];
  const int32_t columns = head[3];
  if (rows < 0 || columns < 0 || rows > kMaxCellsPerSide || columns > kMaxCellsPerSide) {
    file.SetFailed();
    return false;
  }
  // The count is 0 when either side is 0, so Load then expects no cell data.
  const int64_t cellCount = (rows > 0 && columns > 0) ? static_cast<int64_t>(rows) * columns : 0;
  const int64_t remaining = file.GetRemaining();
  // Each cell takes at least kMinCellBytes, so a header claiming more cells than the remaining
  // bytes can hold is rejected before allocation. A negative remaining size skips this check.
  if (remaining >= 0 && cellCount * kMinCellBytes > remaining) {
    file.SetFailed();
    return false;
  }
  std::vector<std::vector<GridCell>> cells;
  if (cellCount > 0) {
    cells.resize(static_cast<std::size_t>(columns));
    for (int32_t c = 0; c < columns; ++c) {
      std::vector<GridCell>& column = cells[static_cast<std::size_t>(c)];
      // Cell by cell: memory follows the bytes actually read.
      for (int32_t r = 0; r < rows; ++r) {
        column.emplace_back();
        GridCell& cell = column.back();
        if (!cell.dynamicObjects.Load(file, kMaxListCapacity) || !cell.staticCircles.Load(file, kMaxListCapacity) ||
            !cell.staticLineSegments.Load(file, kMaxListCapacity))
          return false;
        cell.topEdge.Load(file);
        cell.leftEdge.Load(file);
        cell.rightEdge.Load(file);
        cell.bottomEdge.Load(file);
        if (file.IsFailed()) return false;
      }
    }
  }
  origin_ = origin;
  width_ = head[0];
  height_ = head[1];
  rows_ = rows;
  columns_ = columns;
  cellSize_ = cellSize;
  cells_.swap(cells);
  return true;
}

// Accepts ids from 1 to limit - 1, so a limit of 5 allows 1..4 and id 0 always fails.
bool CollisionGrid::IdsWithin(int32_t dynamicLimit, int32_t circleLimit, int32_t lineSegmentLimit) const {
  auto within = [](const GridIdList& list, int32_t limit) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
      if (list[i] < 1 || list[i] >= limit) return false;
    return true;
  };
  for (const auto& column : cells_) {
    for (const GridCell& cell : column) {
      if (!within(cell.dynamicObjects, dynamicLimit) || !within(cell.staticCircles, circleLimit) ||
          !within(cell.staticLineSegments, lineSegmentLimit))
        return false;
    }
  }
  return true;
}

}  // namespace Collision2D
