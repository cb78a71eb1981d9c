// A tile map's cell queries and its per-frame test of a dynamic object.
//
// Design note. The test answers which cells an object's bounding rectangle
// (or each hot spot) newly entered this frame and which used cells it lies
// in, into one TMAP_C record of the object. Movement is classified per axis
// by cell indices, never by distance: the horizontal part is 1 (moved right
// into a new column) or 2 (left), the vertical part 3 (up into a new row) or
// 6 (down), and their sum names the case (4, 5, 7, 8 diagonal). Only the
// cells along the object's edges are visited, each walk clipped to the grid
// first, so a huge or far-away rectangle costs no more than the grid's side.
// Entries report the cell, its tile's current id, the side, and for newly
// entered cells where the object stood when it touched the crossed face.
#include <algorithm>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Results.h"
#include "collision/Collision_TileMap.h"

namespace Collision2D {

namespace {

constexpr uint8_t kNoId = 255;

// The normal of a side: the face of the cell the object came through.
Vector2D SideNormal(int32_t side) {
  switch (side) {
    case 1:
      return Vector2D(-1.0f, 0.0f);
    case 2:
      return Vector2D(1.0f, 0.0f);
    case 3:
      return Vector2D(0.0f, -1.0f);
    case 6:
      return Vector2D(0.0f, 1.0f);
    case 4:
      return Vector2D(-1.0f, -1.0f);
    case 5:
      return Vector2D(1.0f, -1.0f);
    case 7:
      return Vector2D(-1.0f, 1.0f);
    case 8:
      return Vector2D(1.0f, 1.0f);
    default:
      return Vector2D();
  }
}

// Horizontal part plus vertical part of a movement between cells.
int32_t MovementCase(int32_t oldLeft, int32_t newLeft, int32_t oldRight, int32_t newRight, int32_t oldBottom,
                     int32_t newBottom, int32_t oldTop, int32_t newTop) {
  const int32_t horizontal = oldRight < newRight ? 1 : (oldLeft > newLeft ? 2 : 0);
  const int32_t vertical = oldTop < newTop ? 3 : (oldBottom > newBottom ? 6 : 0);
  return horizontal + vertical;
}

}  // namespace

// ---- Cells ----

void TileMap::LinkCells() {
  for (std::vector<Cell>& column : cells) {
    for (Cell& cell : column) {
      const bool known = cell.myTileIndex >= 0 && cell.myTileIndex < static_cast<int32_t>(tiles.size());
      cell.tile = known ? &tiles[static_cast<std::size_t>(cell.myTileIndex)] : nullptr;
    }
  }
}

Cell* TileMap::GetCell(int32_t column, int32_t row) {
  return const_cast<Cell*>(static_cast<const TileMap*>(this)->GetCell(column, row));
}

const Cell* TileMap::GetCell(int32_t column, int32_t row) const {
  if (!IsCellInside(column, row) || static_cast<std::size_t>(column) >= cells.size()) return nullptr;
  const std::vector<Cell>& line = cells[static_cast<std::size_t>(column)];
  if (static_cast<std::size_t>(row) >= line.size()) return nullptr;
  return &line[static_cast<std::size_t>(row)];
}

bool TileMap::GetCellUsed(int32_t column, int32_t row) const {
  const Cell* cell = GetCell(column, row);
  return cell && cell->isUsed;
}

int32_t TileMap::ColumnOf(float x) const {
  if (dimension <= 0) return -1;
  return TruncateToInt((x - origin.x) / static_cast<float>(dimension));
}

int32_t TileMap::RowOf(float y) const {
  if (dimension <= 0) return -1;
  return TruncateToInt((y - origin.y) / static_cast<float>(dimension));
}

uint8_t TileMap::GetCollidedCellId(const Vector2D& point, int32_t direction) const {
  if (dimension <= 0) return kNoId;
  int64_t column = ColumnOf(point.x);
  int64_t row = RowOf(point.y);
  switch (direction) {
    case DIRECTION_UP:
      ++row;
      break;
    case DIRECTION_DOWN:
      --row;
      break;
    case DIRECTION_LEFT:
      --column;
      break;
    case DIRECTION_RIGHT:
      ++column;
      break;
    case DIRECTION_UP_RIGHT:
      ++column;
      ++row;
      break;
    case DIRECTION_DOWN_RIGHT:
      ++column;
      --row;
      break;
    case DIRECTION_UP_LEFT:
      --column;
      ++row;
      break;
    case DIRECTION_DOWN_LEFT:
      --column;
      --row;
      break;
    default:
      return kNoId;
  }
  if (column < 0 || row < 0 || column >= columns || row >= rows) return kNoId;
  const Cell* cell = GetCell(static_cast<int32_t>(column), static_cast<int32_t>(row));
  return cell && cell->isUsed ? cell->GetCurrentId() : kNoId;
}

void TileMap::GetCollidedCellsIDWithHotSpots(const DynamicObject& object, int32_t direction,
                                             std::vector<uint8_t>& ids) const {
  ids.clear();
  // The working list is as long as the actor's largest frame: only the
  // current frame's hot spots count.
  const std::size_t count = std::min(object.GetHotSpots().size(), object.GetCurrentHotSpots().size());
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t found = GetCollidedCellId(object.GetCurrentHotSpots()[i], direction);
    if (found != kNoId) ids.push_back(found);
  }
}

// Direction 1 top edge (row of the top, columns left .. right); 2 bottom
// edge; 3 left edge (column of the left, rows bottom .. top); 4 right edge;
// 5 top, right, then the top right cell once more; 6 bottom, right, bottom
// right cell; 7 top, left, top left cell; 8 bottom, left, bottom left cell.
void TileMap::GetCollidedCellsIDWithBoundingRectangle(const DynamicObject& object, int32_t direction,
                                                      std::vector<uint8_t>& ids) const {
  ids.clear();
  if (dimension <= 0) return;
  const KelRect r = object.GetCurrentBoundingRectangle();
  const int32_t left = ColumnOf(r.left), right = ColumnOf(r.right);
  const int32_t bottom = RowOf(r.bottom), top = RowOf(r.top);
  auto cellAt = [&](int32_t column, int32_t row) {
    const Cell* cell = GetCell(column, row);
    if (cell && cell->isUsed) ids.push_back(cell->GetCurrentId());
  };
  auto rowWalk = [&](int32_t row) {
    for (int32_t c = std::max(left, 0); c <= std::min(right, columns - 1); ++c) cellAt(c, row);
  };
  auto columnWalk = [&](int32_t column) {
    for (int32_t w = std::max(bottom, 0); w <= std::min(top, rows - 1); ++w) cellAt(column, w);
  };
  // A diagonal direction: the row's edge, the column's edge, then the
  // corner cell they share once more.
  auto cornerWalk = [&](int32_t row, int32_t column) {
    rowWalk(row);
    columnWalk(column);
    cellAt(column, row);
  };
  switch (direction) {
    case 1:
      rowWalk(top);
      break;
    case 2:
      rowWalk(bottom);
      break;
    case 3:
      columnWalk(left);
      break;
    case 4:
      columnWalk(right);
      break;
    case 5:
      cornerWalk(top, right);
      break;
    case 6:
      cornerWalk(bottom, right);
      break;
    case 7:
      cornerWalk(top, left);
      break;
    case 8:
      cornerWalk(bottom, left);
      break;
    default:
      break;
  }
}

// ---- The collision test ----

bool TileMap::TestDynamicObject(DynamicObject* object, uint8_t layerIndex) {
  if (!object) return false;
  TMAP_C& record = object->results.OpenTileMap();
  // The open record holds nothing of this frame yet.
  record.currentNewIdsNumber = 0;
  record.currentStaticIdsNumber = 0;
  record.otherUserData = info.userData;
  const bool added = object->GetBoundingRectangleCheckingTileMap() ? TestByRectangle(*object) : TestByHotSpots(*object);
  if (!added) return false;
  // Re-read: the tests only add entries, the pool itself is unchanged.
  TMAP_C& done = object->results.OpenTileMap();
  done.id =
      static_cast<int32_t>(MakeCollisionHandle((static_cast<uint32_t>(id) + kTileMapBase) & 0xFFFFu, layerIndex, z));
  object->results.AddTileMapContact();
  return true;
}

bool TileMap::AddNewEntries(TMAP_C& record, bool column, int32_t line, int32_t from, int32_t to, int32_t side,
                            const Vector2D& normal, const Vector2D& position) const {
  bool added = false;
  const int32_t last = column ? rows - 1 : columns - 1;
  for (int32_t i = std::max(from, 0); i <= std::min(to, last); ++i) {
    const int32_t c = column ? line : i;
    const int32_t r = column ? i : line;
    const Cell* cell = GetCell(c, r);
    if (!cell || !cell->isUsed) continue;
    TMAP_DATA entry;
    entry.id = cell->GetCurrentId();
    entry.cellX = c;
    entry.cellY = r;
    entry.collisionSide = side;
    entry.hotSpotIndex = 0;
    entry.position = position;
    entry.normal = normal;
    entry.zAngle = 0.0f;
    record.AddNewEntry(entry);
    added = true;
  }
  return added;
}

bool TileMap::AddStaticEntries(TMAP_C& record, bool column, int32_t line, int32_t from, int32_t to,
                               int32_t side) const {
  bool added = false;
  const int32_t last = column ? rows - 1 : columns - 1;
  for (int32_t i = std::max(from, 0); i <= std::min(to, last); ++i) {
    const int32_t c = column ? line : i;
    const int32_t r = column ? i : line;
    const Cell* cell = GetCell(c, r);
    if (!cell || !cell->isUsed) continue;
    record.AddStaticEntry(cell->GetCurrentId(), c, r, side, 0);
    added = true;
  }
  return added;
}

bool TileMap::TestEdge(DynamicObject& object, int32_t side) {
  if (dimension <= 0) return false;
  TMAP_C& record = object.results.OpenTileMap();
  const KelRect n = object.GetCurrentBoundingRectangle();
  const int32_t nL = ColumnOf(n.left), nR = ColumnOf(n.right), nB = RowOf(n.bottom), nT = RowOf(n.top);
  switch (side) {
    case 1:
      return AddStaticEntries(record, true, nR, nB, nT, 1);
    case 2:
      return AddStaticEntries(record, true, nL, nB, nT, 2);
    case 3:
      return AddStaticEntries(record, false, nT, nL, nR, 3);
    case 6:
      return AddStaticEntries(record, false, nB, nL, nR, 6);
    default:
      return false;
  }
}

bool TileMap::TestByRectangle(DynamicObject& object) {
  if (dimension <= 0) return false;
  TMAP_C& record = object.results.OpenTileMap();
  const float d = static_cast<float>(dimension);
  const KelRect o = object.oldBoundingRectangle;
  const KelRect n = object.GetCurrentBoundingRectangle();
  const float x = object.GetPosition().x;
  const float y = object.GetPosition().y;
  const int32_t oL = ColumnOf(o.left), oR = ColumnOf(o.right), oB = RowOf(o.bottom), oT = RowOf(o.top);
  const int32_t nL = ColumnOf(n.left), nR = ColumnOf(n.right), nB = RowOf(n.bottom), nT = RowOf(n.top);
  const int32_t movement = MovementCase(oL, nL, oR, nR, oB, nB, oT, nT);

  // Where the object stood when its edge met the crossed face.
  const Vector2D right(x - (n.right - (origin.x + static_cast<float>(nR) * d)), y);
  const Vector2D left(x + (origin.x + static_cast<float>(nL + 1) * d - n.left), y);
  const Vector2D up(x, y - (n.top - (origin.y + static_cast<float>(nT) * d)));
  const Vector2D down(x, y + (origin.y + static_cast<float>(nB + 1) * d - n.bottom));

  bool added = false;
  // New entries: the new column over the rows (old rows when diagonal),
  // the new row over the columns (old columns when diagonal). A column is
  // crossed at its right (side 1) or left (2) face, a row at its top (3) or
  // bottom (6).
  auto newColumn = [&](int32_t side, int32_t fromRow, int32_t toRow) {
    return AddNewEntries(record, true, side == 1 ? nR : nL, fromRow, toRow, side, SideNormal(side),
                         side == 1 ? right : left);
  };
  auto newRow = [&](int32_t side, int32_t fromColumn, int32_t toColumn) {
    return AddNewEntries(record, false, side == 3 ? nT : nB, fromColumn, toColumn, side, SideNormal(side),
                         side == 3 ? up : down);
  };
  switch (movement) {
    case 1:
    case 2:
      added = newColumn(movement, nB, nT);
      break;
    case 3:
    case 6:
      added = newRow(movement, nL, nR);
      break;
    case 4:
    case 5:
    case 7:
    case 8:
      // Diagonal: right (4, 7) or left (5, 8), then up (4, 5) or down (7, 8).
      added = newColumn(movement == 4 || movement == 7 ? 1 : 2, oB, oT);
      added = newRow(movement == 4 || movement == 5 ? 3 : 6, oL, oR) || added;
      break;
    default:
      break;
  }

  // Static entries for the edges that crossed nothing.
  static const int32_t kStaticSides[9][4] = {
      {6, 3, 2, 1},  // 0
      {3, 2, 6, 0},  // 1
      {3, 1, 6, 0},  // 2
      {1, 2, 6, 0},  // 3
      {2, 6, 0, 0},  // 4
      {1, 6, 0, 0},  // 5
      {3, 2, 1, 0},  // 6
      {3, 2, 0, 0},  // 7
      {3, 1, 0, 0},  // 8
  };
  for (int32_t side : kStaticSides[movement]) {
    if (side == 0) break;
    added = TestEdge(object, side) || added;
  }
  return added;
}

bool TileMap::TestHotSpotInCell(DynamicObject& object, int32_t i) {
  const std::size_t count =
      std::min({object.GetHotSpots().size(), object.oldHotSpots.size(), object.currentHotSpots.size()});
  if (dimension <= 0 || columns <= 0 || rows <= 0 || i < 0 || static_cast<std::size_t>(i) >= count) return false;
  TMAP_C& record = object.results.OpenTileMap();
  const float d = static_cast<float>(dimension);
  const Vector2D p0 = object.oldHotSpots[static_cast<std::size_t>(i)];
  const Vector2D p1 = object.currentHotSpots[static_cast<std::size_t>(i)];
  const Vector2D position = object.GetPosition();
  const Vector2D oldPosition = object.GetOldPosition();
  const Vector2D off = p1 - position;
  const int32_t oc = std::clamp(ColumnOf(p0.x), 0, columns - 1);
  const int32_t nc = std::clamp(ColumnOf(p1.x), 0, columns - 1);
  const int32_t orow = std::clamp(RowOf(p0.y), 0, rows - 1);
  const int32_t nr = std::clamp(RowOf(p1.y), 0, rows - 1);
  const int32_t movement = MovementCase(oc, nc, oc, nc, orow, nr, orow, nr);

  auto usedCell = [&](int32_t c, int32_t r) -> const Cell* {
    const Cell* cell = GetCell(c, r);
    return cell && cell->isUsed ? cell : nullptr;
  };
  if (movement == 0) {
    const Cell* cell = usedCell(nc, nr);
    if (!cell) return false;
    record.AddStaticEntry(cell->GetCurrentId(), nc, nr, 0, i);
    return true;
  }

  // The object's place when the hot spot met a face (the step-2 rule).
  auto facePosition = [&](int32_t side) {
    switch (side) {
      case 1:
        return Vector2D(origin.x + static_cast<float>(nc) * d - off.x, position.y);
      case 2:
        return Vector2D(origin.x + static_cast<float>(nc + 1) * d - off.x, position.y);
      case 3:
        return Vector2D(position.x, origin.y + static_cast<float>(nr) * d - off.y);
      default:
        return Vector2D(position.x, origin.y + static_cast<float>(nr + 1) * d - off.y);
    }
  };
  bool added = false;
  auto add = [&](int32_t c, int32_t r, int32_t side, const Vector2D& at) {
    const Cell* cell = usedCell(c, r);
    if (!cell) return;
    TMAP_DATA entry;
    entry.id = cell->GetCurrentId();
    entry.cellX = c;
    entry.cellY = r;
    entry.collisionSide = side;
    entry.hotSpotIndex = i;
    entry.position = at;
    entry.normal = SideNormal(side);
    entry.zAngle = object.GetOldOrientation();
    record.AddNewEntry(entry);
    added = true;
  };
  if (movement == 1 || movement == 2 || movement == 3 || movement == 6) {
    add(nc, nr, movement, facePosition(movement));
    return added;
  }

  // Diagonal: which side of the new cell's near corner the hot spot's path
  // passes decides the face it came through (both on the corner itself).
  const float kx = static_cast<float>(movement == 5 || movement == 8 ? nc + 1 : nc) * d;
  const float ky = static_cast<float>(movement == 7 || movement == 8 ? nr + 1 : nr) * d;
  const Vector2D corner(origin.x + kx, origin.y + ky);
  const Vector2D path = p1 - p0;
  const float s = (corner.x - p0.x) * path.y - (corner.y - p0.y) * path.x;
  // Positions along the object's own straight movement; a movement with no
  // part along the needed axis keeps the face rule's coordinate.
  const Vector2D moved = position - oldPosition;
  auto alongX = [&](int32_t side) {  // side 1 or 2: x from the face, y on the path
    Vector2D at = facePosition(side);
    if (moved.x != 0.0f) at.y = oldPosition.y + (at.x - oldPosition.x) * moved.y / moved.x;
    return at;
  };
  auto alongY = [&](int32_t side) {  // side 3 or 6: y from the face, x on the path
    Vector2D at = facePosition(side);
    if (moved.y != 0.0f) at.x = oldPosition.x + (at.y - oldPosition.y) * moved.x / moved.y;
    return at;
  };
  const int32_t sideX = (movement == 4 || movement == 7) ? 1 : 2;
  const int32_t sideY = (movement == 4 || movement == 5) ? 3 : 6;
  if (s == 0.0f) {
    add(nc, nr, movement, Vector2D(corner.x - off.x, corner.y - off.y));
    return added;
  }
  // Whether the path first crosses the new column's face (then the new
  // row's) or the new row's face first.
  const bool columnFirst = (movement == 4 || movement == 8) ? s < 0.0f : s > 0.0f;
  if (columnFirst) {
    add(nc, orow, sideX, alongX(sideX));
    add(nc, nr, sideY, alongY(sideY));
  } else {
    add(oc, nr, sideY, alongY(sideY));
    add(nc, nr, sideX, alongX(sideX));
  }
  return added;
}

bool TileMap::TestByHotSpots(DynamicObject& object) {
  const std::size_t count =
      std::min({object.GetHotSpots().size(), object.oldHotSpots.size(), object.currentHotSpots.size()});
  bool added = false;
  for (std::size_t i = 0; i < count; ++i) added = TestHotSpotInCell(object, static_cast<int32_t>(i)) || added;
  return added;
}

}  // namespace Collision2D
