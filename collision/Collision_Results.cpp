/*
 * Keeps the collision result records and their growable pools, writes them to and reads them from
 * a binary file, and builds script tables from them. Each pool keeps a current count and a buffer
 * count, and the entry at index current is the open one being filled. The Add methods commit that
 * entry through CommitPool, which grows the pool by the delta whenever current reaches the buffer.
 * Loads check counts and delta against fixed limits and the bytes left in the file, reading into a
 * separate copy before touching the target. The Push functions build tables through script globals
 * such as CreateCIR_C and return the new table's stack index, or -1.
 */
#include "collision/Collision_Results.h"

#include <lua.hpp>

#include <algorithm>

#include "core/Core_File.h"

namespace Collision2D {

namespace {

// Callers clamp with std::max(..., 0) or pass counts that are never negative, because a negative
// int32 would wrap to a huge size_t here.
std::size_t Index(int32_t i) { return static_cast<std::size_t>(i); }

// How many entries of a pool Reset visits: entries 0 .. opened, the highest
// one opened since the last Reset, within the buffer count and what the
// pool holds (see the design note).
std::size_t Touched(std::size_t size, int32_t buffer, int32_t opened) {
  // The +1 takes in the open entry at index opened. Example: size 5, buffer 5, opened 2 gives
  // min(5, 5, 3) = 3, so entries 0..2 are visited. An opened count of -1 is clamped and gives 1.
  return std::min({size, Index(std::max(buffer, 0)), Index(std::max(opened, 0)) + 1});
}

// Commit with growth, the one rule of every pool: the open entry becomes a
// record; when current reaches the buffer count, `delta` entries are added.
// A pool read from a snapshot may hold fewer entries than its buffer count,
// so the open entry is made here when it is missing.
template <class T>
void CommitPool(std::vector<T>& pool, int32_t& current, int32_t& buffer, int32_t delta) {
  ++current;
  // With a delta of 0 or less the buffer never grows, and only the size check below keeps the open
  // entry in the pool. Example: buffer 5, delta 5, current going from 4 to 5 grows the pool by 5
  // and sets buffer to 10.
  if (current >= buffer && delta > 0) {
    pool.resize(pool.size() + Index(delta));
    buffer += delta;
  }
  if (pool.size() <= Index(current)) pool.resize(Index(current) + 1);
}

// Buffer count, then current count; checks 0 <= current < buffer and that
// `current` records of at least `minBytes` each can still follow.
bool ReadPoolCounts(Core::File& file, int32_t& buffer, int32_t& current, int32_t minBytes) {
  int32_t b = 0;
  int32_t c = 0;
  if (!file.ReadInt32(b) || !file.ReadInt32(c)) return false;
  // current must be below buffer, since the open entry at index current has to fit inside the
  // buffer. The buffer is capped by kMaxRecordBuffer.
  if (b < 1 || b > kMaxRecordBuffer || c < 0 || c >= b) {
    file.SetFailed();
    return false;
  }
  // A negative remaining count means the file cannot tell, and the size check is skipped.
  const int64_t remaining = file.GetRemaining();
  // The product is taken in 64 bits so a large count cannot overflow. Example: current 3 with
  // minBytes 124 needs at least 372 bytes still in the file.
  if (remaining >= 0 && static_cast<int64_t>(c) * minBytes > remaining) {
    file.SetFailed();
    return false;
  }
  // The outputs are written only after every check passed.
  buffer = b;
  current = c;
  return true;
}

// Reads a pool written as buffer, current, records. The new pool holds the
// records and the open entry.
template <class T>
bool LoadPool(Core::File& file, std::vector<T>& pool, int32_t& buffer, int32_t& current, int32_t minBytes) {
  int32_t b = 0;
  int32_t c = 0;
  if (!ReadPoolCounts(file, b, c, minBytes)) return false;
  // Holds c records plus a default-built open entry at index c. The pool may end up smaller than
  // its buffer count, and CommitPool later makes up the open entry.
  std::vector<T> read(Index(c) + 1);
  for (int32_t i = 0; i < c; ++i)
    if (!read[Index(i)].Load(file)) return false;
  // pool, buffer and current change only once every record has loaded. A failure leaves them as
  // they were, though the file has already been read past.
  pool.swap(read);
  buffer = b;
  current = c;
  return true;
}

// Writes buffer, current, then the committed records 0 .. current-1, capped at the pool size. The
// open entry is never written.
template <class T>
void SavePool(Core::File& file, const std::vector<T>& pool, int32_t buffer, int32_t current) {
  file.WriteInt32(buffer);
  file.WriteInt32(current);
  const int32_t n = std::min<int32_t>(current, static_cast<int32_t>(pool.size()));
  for (int32_t i = 0; i < n; ++i) pool[Index(i)].Save(file);
}

bool ReadDelta(Core::File& file, int32_t& delta) {
  int32_t d = 0;
  if (!file.ReadInt32(d)) return false;
  // A delta of at least 1 means every pool read from a file grows when a commit reaches its
  // buffer.
  if (d < 1 || d > kMaxRecordDelta) {
    file.SetFailed();
    return false;
  }
  delta = d;
  return true;
}

}  // namespace

// ---- COLLISION_C ----

void COLLISION_C::Save(Core::File& file) const {
  // The field order here must match COLLISION_C::Load.
  file.WriteInt32(id);
  contactPosition.Save(file);
  file.WriteFloat(contactOrientation);
  file.WriteFloat(penetrationDistance);
}

// The separate reads are not checked. Failure is tested once at the end through file.Good().
bool COLLISION_C::Load(Core::File& file) {
  file.ReadInt32(id);
  contactPosition.Load(file);
  file.ReadFloat(contactOrientation);
  file.ReadFloat(penetrationDistance);
  return file.Good();
}

// ---- CIR_C / LNS_C ----

ShapeContact_C::ShapeContact_C() {
  // Every one of the four slots starts with no circle and no segment user id.
  for (int k = 0; k < 4; ++k) {
    myCircleUserId[k] = kNoShapeUserId;
    myLineSegmentUserId[k] = kNoShapeUserId;
  }
}

// Contact points and normals keep their old values, and a point count of 0 marks them unused.
void ShapeContact_C::ClearPoints() {
  for (int k = 0; k < 4; ++k) {
    myCircleUserId[k] = kNoShapeUserId;
    myLineSegmentUserId[k] = kNoShapeUserId;
  }
  numberOfIntersectedPoints = 0;
}

// The four slots are written interleaved: point, normal, circle user id, segment user id. The
// point count and userId follow after them.
void ShapeContact_C::Save(Core::File& file) const {
  COLLISION_C::Save(file);
  for (int k = 0; k < 4; ++k) {
    contactPoint[k].Save(file);
    normal[k].Save(file);
    file.WriteInt32(myCircleUserId[k]);
    file.WriteInt32(myLineSegmentUserId[k]);
  }
  file.WriteInt32(numberOfIntersectedPoints);
  file.WriteInt32(userId);
}

bool ShapeContact_C::Load(Core::File& file) {
  if (!COLLISION_C::Load(file)) return false;
  for (int k = 0; k < 4; ++k) {
    contactPoint[k].Load(file);
    normal[k].Load(file);
    file.ReadInt32(myCircleUserId[k]);
    file.ReadInt32(myLineSegmentUserId[k]);
  }
  int32_t points = 0;
  file.ReadInt32(points);
  file.ReadInt32(userId);
  if (file.IsFailed()) return false;
  // The count indexes the four slots, so anything outside 0..4 fails the load.
  if (points < 0 || points > 4) {
    file.SetFailed();
    return false;
  }
  numberOfIntersectedPoints = points;
  // Pointers are not stored in the file, so a loaded record carries no partner data.
  otherUserData = nullptr;
  return true;
}

// ---- BRECT_C ----

void BRECT_C::Save(Core::File& file) const {
  file.WriteInt32(id);
  rectangleIntersection.Save(file);
  contactPosition.Save(file);
  file.WriteFloat(contactOrientation);
}

// The rectangle record stores id, intersection rectangle, position and orientation, with no
// penetration distance. Its order must match BRECT_C::Save.
bool BRECT_C::Load(Core::File& file) {
  file.ReadInt32(id);
  rectangleIntersection.Load(file);
  contactPosition.Load(file);
  file.ReadFloat(contactOrientation);
  otherUserData = nullptr;
  return file.Good();
}

// ---- DGEO_C ----

DGEO_C::DGEO_C() : lineSegments(5), circles(5) {}

// Commits the open line-segment entry of this geometry record with the record's own deltaBuffer.
void DGEO_C::AddLineSegmentContact() {
  CommitPool(lineSegments, currentLineSegmentsNumber, buffer_LineSegments, deltaBuffer);
}

void DGEO_C::AddCircleContact() { CommitPool(circles, currentCirclesNumber, buffer_Circles, deltaBuffer); }

// Counts drop to zero, but the high-water marks remember how far entries were written. Example:
// after 3 committed segments and a drop, currentLineSegmentsNumber is 0 and openedLineSegments_ is
// 3, so ResetNested still visits entries 0..3.
void DGEO_C::DropContacts() {
  openedLineSegments_ = std::max(openedLineSegments_, currentLineSegmentsNumber);
  openedCircles_ = std::max(openedCircles_, currentCirclesNumber);
  currentLineSegmentsNumber = 0;
  currentCirclesNumber = 0;
}

// Only the first user-id slot of each touched entry is reset. Counts and high-water marks all
// return to zero.
void DGEO_C::ResetNested() {
  const std::size_t nCircles = Touched(circles.size(), buffer_Circles, std::max(openedCircles_, currentCirclesNumber));
  for (std::size_t i = 0; i < nCircles; ++i) {
    circles[i].myCircleUserId[0] = kNoShapeUserId;
    circles[i].myLineSegmentUserId[0] = kNoShapeUserId;
  }
  const std::size_t nLines =
      Touched(lineSegments.size(), buffer_LineSegments, std::max(openedLineSegments_, currentLineSegmentsNumber));
  for (std::size_t i = 0; i < nLines; ++i) {
    lineSegments[i].myCircleUserId[0] = kNoShapeUserId;
    lineSegments[i].myLineSegmentUserId[0] = kNoShapeUserId;
  }
  currentLineSegmentsNumber = 0;
  currentCirclesNumber = 0;
  openedLineSegments_ = 0;
  openedCircles_ = 0;
}

// The pool order (line segments, circles, then delta) must match DGEO_C::Load.
void DGEO_C::Save(Core::File& file) const {
  COLLISION_C::Save(file);
  SavePool(file, lineSegments, buffer_LineSegments, currentLineSegmentsNumber);
  SavePool(file, circles, buffer_Circles, currentCirclesNumber);
  file.WriteInt32(deltaBuffer);
}

bool DGEO_C::Load(Core::File& file) {
  if (!COLLISION_C::Load(file)) return false;
  // Both pools hold ShapeContact_C records, so they share the per-record minimum of 124 bytes.
  if (!LoadPool(file, lineSegments, buffer_LineSegments, currentLineSegmentsNumber, 124)) return false;
  if (!LoadPool(file, circles, buffer_Circles, currentCirclesNumber, 124)) return false;
  if (!ReadDelta(file, deltaBuffer)) return false;
  otherUserData = nullptr;
  return true;
}

// ---- TMAP_DATA_BASE / TMAP_DATA ----

void TMAP_DATA_BASE::Save(Core::File& file) const {
  // One byte of id, then four int32 values. That makes the 17 bytes per static entry that
  // TMAP_C::Load expects.
  file.WriteUInt8(id);
  file.WriteInt32(cellX);
  file.WriteInt32(cellY);
  file.WriteInt32(collisionSide);
  file.WriteInt32(hotSpotIndex);
}

bool TMAP_DATA_BASE::Load(Core::File& file) {
  file.ReadUInt8(id);
  file.ReadInt32(cellX);
  file.ReadInt32(cellY);
  file.ReadInt32(collisionSide);
  file.ReadInt32(hotSpotIndex);
  return file.Good();
}

void TMAP_DATA::Save(Core::File& file) const {
  TMAP_DATA_BASE::Save(file);
  position.Save(file);
  normal.Save(file);
  file.WriteFloat(zAngle);
}

// The base Load result is not checked on its own. file.Good() at the end covers every read.
bool TMAP_DATA::Load(Core::File& file) {
  TMAP_DATA_BASE::Load(file);
  position.Load(file);
  normal.Load(file);
  file.ReadFloat(zAngle);
  return file.Good();
}

// ---- TMAP_C ----

TMAP_C::TMAP_C() : newEntries(20), staticEntries(20) {}

// There is no open entry here: the new count's last index, current-1, receives the entry. Example:
// buffer 20, delta 20, count going from 19 to 20 grows the vector to 40 and writes index 19.
void TMAP_C::AddNewEntry(const TMAP_DATA& entry) {
  ++currentNewIdsNumber;
  if (currentNewIdsNumber >= buffer_NewIds && deltaBuffer > 0) {
    newEntries.resize(newEntries.size() + Index(deltaBuffer));
    buffer_NewIds += deltaBuffer;
  }
  // Makes sure index current-1 exists when growth was skipped or the vector is shorter than its
  // buffer.
  if (newEntries.size() < Index(currentNewIdsNumber)) newEntries.resize(Index(currentNewIdsNumber));
  newEntries[Index(currentNewIdsNumber - 1)] = entry;
}

void TMAP_C::AddStaticEntry(uint8_t entryId, int32_t cellX, int32_t cellY, int32_t collisionSide,
                            int32_t hotSpotIndex) {
  ++currentStaticIdsNumber;
  if (currentStaticIdsNumber >= buffer_StaticIds && deltaBuffer > 0) {
    staticEntries.resize(staticEntries.size() + Index(deltaBuffer));
    buffer_StaticIds += deltaBuffer;
  }
  if (staticEntries.size() < Index(currentStaticIdsNumber)) staticEntries.resize(Index(currentStaticIdsNumber));
  TMAP_DATA_BASE& e = staticEntries[Index(currentStaticIdsNumber - 1)];
  e.id = entryId;
  e.cellX = cellX;
  e.cellY = cellY;
  e.collisionSide = collisionSide;
  e.hotSpotIndex = hotSpotIndex;
}

// The order is delta, the two counts, the two buffers, then the entries. This differs from the
// layout of the other pools, and TMAP_C::Load reads in the same order.
void TMAP_C::Save(Core::File& file) const {
  COLLISION_C::Save(file);
  file.WriteInt32(deltaBuffer);
  file.WriteInt32(currentNewIdsNumber);
  file.WriteInt32(currentStaticIdsNumber);
  file.WriteInt32(buffer_NewIds);
  file.WriteInt32(buffer_StaticIds);
  const int32_t nNew = std::min<int32_t>(currentNewIdsNumber, static_cast<int32_t>(newEntries.size()));
  const int32_t nStatic = std::min<int32_t>(currentStaticIdsNumber, static_cast<int32_t>(staticEntries.size()));
  for (int32_t i = 0; i < nNew; ++i) newEntries[Index(i)].Save(file);
  for (int32_t i = 0; i < nStatic; ++i) staticEntries[Index(i)].Save(file);
}

bool TMAP_C::Load(Core::File& file) {
  if (!COLLISION_C::Load(file)) return false;
  int32_t delta = 0, nNew = 0, nStatic = 0, bNew = 0, bStatic = 0;
  if (!ReadDelta(file, delta)) return false;
  file.ReadInt32(nNew);
  file.ReadInt32(nStatic);
  file.ReadInt32(bNew);
  file.ReadInt32(bStatic);
  if (file.IsFailed()) return false;
  // Counts must stay below their buffers, and buffers are capped by kMaxRecordBuffer.
  if (bNew < 1 || bNew > kMaxRecordBuffer || bStatic < 1 || bStatic > kMaxRecordBuffer || nNew < 0 ||
      nNew >= bNew || nStatic < 0 || nStatic >= bStatic) {
    file.SetFailed();
    return false;
  }
  const int64_t remaining = file.GetRemaining();
  // These are the minimum bytes per new entry (37) and per static entry (17). The check refuses
  // counts the file cannot hold before anything is allocated.
  if (remaining >= 0 && static_cast<int64_t>(nNew) * 37 + static_cast<int64_t>(nStatic) * 17 > remaining) {
    file.SetFailed();
    return false;
  }
  // Entries are read into separate vectors, so a failed entry leaves the stored ones untouched.
  std::vector<TMAP_DATA> newRead(Index(nNew));
  std::vector<TMAP_DATA_BASE> staticRead(Index(nStatic));
  for (TMAP_DATA& e : newRead)
    if (!e.Load(file)) return false;
  for (TMAP_DATA_BASE& e : staticRead)
    if (!e.Load(file)) return false;
  // Entries behind the stored ones keep what they held.
  if (newEntries.size() < newRead.size()) newEntries.resize(newRead.size());
  if (staticEntries.size() < staticRead.size()) staticEntries.resize(staticRead.size());
  // The read entries overwrite the front of each vector.
  std::copy(newRead.begin(), newRead.end(), newEntries.begin());
  std::copy(staticRead.begin(), staticRead.end(), staticEntries.begin());
  deltaBuffer = delta;
  currentNewIdsNumber = nNew;
  currentStaticIdsNumber = nStatic;
  buffer_NewIds = bNew;
  buffer_StaticIds = bStatic;
  otherUserData = nullptr;
  return true;
}

// ---- CollisionResults ----

CollisionResults::CollisionResults()
    : boundingRectangles(5), geometries(5), circles(5), lineSegments(5), tileMaps(20) {}

// Reset clears the touched entries before the pools are freed.
CollisionResults::~CollisionResults() { Reset(); }

// Copies every pool and counter member by member. Self-assignment returns at once.
CollisionResults& CollisionResults::operator=(const CollisionResults& other) {
  if (this == &other) return *this;
  boundingRectangles = other.boundingRectangles;
  geometries = other.geometries;
  circles = other.circles;
  lineSegments = other.lineSegments;
  tileMaps = other.tileMaps;
  buffer_BoundingRectangles = other.buffer_BoundingRectangles;
  buffer_Geometries = other.buffer_Geometries;
  buffer_Circles = other.buffer_Circles;
  buffer_LineSegments = other.buffer_LineSegments;
  buffer_TileMaps = other.buffer_TileMaps;
  currentBoundingRectanglesNumber = other.currentBoundingRectanglesNumber;
  currentGeometriesNumber = other.currentGeometriesNumber;
  currentCirclesNumber = other.currentCirclesNumber;
  currentLineSegmentsNumber = other.currentLineSegmentsNumber;
  currentTileMapsNumber = other.currentTileMapsNumber;
  deltaBuffer = other.deltaBuffer;
  reserved = other.reserved;
  return *this;
}

// Bounding-rectangle entries keep their contents, and only their count is cleared. Geometry
// records clear their nested pools through ResetNested, and circle and segment records clear their
// user ids and point counts.
void CollisionResults::Reset() {
  currentBoundingRectanglesNumber = 0;
  const std::size_t nGeometries = Touched(geometries.size(), buffer_Geometries, currentGeometriesNumber);
  for (std::size_t g = 0; g < nGeometries; ++g) geometries[g].ResetNested();
  currentGeometriesNumber = 0;
  const std::size_t nCircles = Touched(circles.size(), buffer_Circles, currentCirclesNumber);
  for (std::size_t i = 0; i < nCircles; ++i) circles[i].ClearPoints();
  currentCirclesNumber = 0;
  const std::size_t nLines = Touched(lineSegments.size(), buffer_LineSegments, currentLineSegmentsNumber);
  for (std::size_t i = 0; i < nLines; ++i) lineSegments[i].ClearPoints();
  currentLineSegmentsNumber = 0;
  // Every tile-map record the pool holds (not only the buffered ones), as
  // far as one was opened.
  const std::size_t nTileMaps = std::min(tileMaps.size(), Index(std::max(currentTileMapsNumber, 0)) + 1);
  // Tile-map records only get their two entry counts zeroed. Their entries stay in the vectors.
  for (std::size_t t = 0; t < nTileMaps; ++t) {
    tileMaps[t].currentNewIdsNumber = 0;
    tileMaps[t].currentStaticIdsNumber = 0;
  }
  currentTileMapsNumber = 0;
}

void CollisionResults::AddBoundingRectangleContact() {
  CommitPool(boundingRectangles, currentBoundingRectanglesNumber, buffer_BoundingRectangles, deltaBuffer);
}
// Commits the open DGEO_C, the record the narrow phase fills through OpenGeometry.
void CollisionResults::AddGeometryContact() {
  CommitPool(geometries, currentGeometriesNumber, buffer_Geometries, deltaBuffer);
}
void CollisionResults::AddCircleContact() { CommitPool(circles, currentCirclesNumber, buffer_Circles, deltaBuffer); }
void CollisionResults::AddLineSegmentContact() {
  CommitPool(lineSegments, currentLineSegmentsNumber, buffer_LineSegments, deltaBuffer);
}
void CollisionResults::AddTileMapContact() {
  CommitPool(tileMaps, currentTileMapsNumber, buffer_TileMaps, deltaBuffer);
}

// True when any of the five pools holds a committed record.
bool CollisionResults::HasAny() const {
  return currentCirclesNumber > 0 || currentLineSegmentsNumber > 0 || currentTileMapsNumber > 0 ||
         currentBoundingRectanglesNumber > 0 || currentGeometriesNumber > 0;
}

// The pool order, then delta and reserved, must match CollisionResults::Load.
void CollisionResults::Save(Core::File& file) const {
  SavePool(file, boundingRectangles, buffer_BoundingRectangles, currentBoundingRectanglesNumber);
  SavePool(file, geometries, buffer_Geometries, currentGeometriesNumber);
  SavePool(file, circles, buffer_Circles, currentCirclesNumber);
  SavePool(file, lineSegments, buffer_LineSegments, currentLineSegmentsNumber);
  SavePool(file, tileMaps, buffer_TileMaps, currentTileMapsNumber);
  file.WriteInt32(deltaBuffer);
  file.WriteInt32(reserved);
}

bool CollisionResults::Load(Core::File& file) {
  // Read aside, so that a failed load leaves this set as it was.
  CollisionResults read;
  // Pools are read in Save's order, each with its own per-record minimum: 32, 40, 124, 124 and 40
  // bytes. A failure anywhere returns before the copy into this set.
  if (!LoadPool(file, read.boundingRectangles, read.buffer_BoundingRectangles, read.currentBoundingRectanglesNumber,
                32) ||
      !LoadPool(file, read.geometries, read.buffer_Geometries, read.currentGeometriesNumber, 40) ||
      !LoadPool(file, read.circles, read.buffer_Circles, read.currentCirclesNumber, 124) ||
      !LoadPool(file, read.lineSegments, read.buffer_LineSegments, read.currentLineSegmentsNumber, 124) ||
      !LoadPool(file, read.tileMaps, read.buffer_TileMaps, read.currentTileMapsNumber, 40) ||
      !ReadDelta(file, read.deltaBuffer) || !file.ReadInt32(read.reserved))
    return false;
  *this = read;
  // Reached only after every pool, the delta and reserved were read.
  return true;
}

// ---- Script tables ----

namespace {

// Calls the script global `name` with the `nargs` values on top of the
// stack and leaves its one result. When the global is missing, a plain
// table (holding the values as an array) stands in; when it fails or does
// not return a table, an empty one: a builder never leaves the stack
// unbalanced.
void CallTableGlobal(lua_State* L, const char* name, int nargs) {
  // lua_getglobal pushes the global, or nil, above the nargs values.
  lua_getglobal(L, name);
  if (!lua_isfunction(L, -1)) {
    // Without the global the values still end up in an array table.
    lua_pop(L, 1);
    // The table is moved below the values. lua_rawseti then pops from the top into indices nargs
    // .. 1, so the first value pushed ends at [1]. Example: with v1 v2 v3 pushed, v3 goes to [3],
    // v2 to [2] and v1 to [1].
    lua_createtable(L, nargs, 0);
    lua_insert(L, -(nargs + 1));
    const int table = lua_gettop(L) - nargs;
    for (int i = nargs; i >= 1; --i) lua_rawseti(L, table, i);
    return;
  }
  // The function goes below its arguments, as lua_pcall requires.
  lua_insert(L, -(nargs + 1));
  // On error lua_pcall leaves the error message as its one value. That value, or a non-table
  // result, is popped and replaced, so exactly one table is left.
  if (lua_pcall(L, nargs, 1, 0) != 0 || !lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
}

// Expects the target table just below the pushed value, at -2.
void SetNumber(lua_State* L, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

// A point or vector table from "CreatePoint" / "CreateVector" with X and Y.
void PushXY(lua_State* L, const char* constructor, const Vector2D& v) {
  // Leaves the new table on the stack with X and Y set.
  CallTableGlobal(L, constructor, 0);
  SetNumber(L, "X", v.x);
  SetNumber(L, "Y", v.y);
}

void SetXY(lua_State* L, const char* key, const char* constructor, const Vector2D& v) {
  PushXY(L, constructor, v);
  lua_setfield(L, -2, key);
}

// The rectangle is a plain table, built without a script constructor.
void SetRectangle(lua_State* L, const char* key, const KelRect& r) {
  lua_newtable(L);
  SetNumber(L, "top", r.top);
  SetNumber(L, "left", r.left);
  SetNumber(L, "right", r.right);
  SetNumber(L, "bottom", r.bottom);
  lua_setfield(L, -2, key);
}

// Expects the record's table on top of the stack.
void SetHead(lua_State* L, const COLLISION_C& r) {
  SetNumber(L, "id", r.id);
  SetXY(L, "contactPosition", "CreatePoint", r.contactPosition);
  SetNumber(L, "contactOrientation", r.contactOrientation);
  SetNumber(L, "penetrationDistance", r.penetrationDistance);
}

// An array table of the `count` values on top of the stack, built by the
// script global "CreateArrayTableVar" (or "CreateArrayTable" for four).
void MakeArray(lua_State* L, const char* constructor, int count) { CallTableGlobal(L, constructor, count); }

int PushShapeContact(lua_State* L, const ShapeContact_C& r, const char* constructor) {
  // This is the only failure, and it returns before anything is pushed. Later steps hold at most
  // the record table plus four values and a call.
  if (!lua_checkstack(L, 8)) return -1;
  CallTableGlobal(L, constructor, 0);
  SetHead(L, r);
  for (int k = 0; k < 4; ++k) PushXY(L, "CreatePoint", r.contactPoint[k]);
  // Gathers the four point tables just pushed into one array. That array replaces them and is
  // stored in the record table.
  MakeArray(L, "CreateArrayTable", 4);
  lua_setfield(L, -2, "contactPoint");
  for (int k = 0; k < 4; ++k) PushXY(L, "CreateVector", r.normal[k]);
  MakeArray(L, "CreateArrayTable", 4);
  lua_setfield(L, -2, "normal");
  SetNumber(L, "numberOfIntersectedPoints", r.numberOfIntersectedPoints);
  SetNumber(L, "userId", r.userId);
  // Line-segment user ids go in before circle user ids, the reverse of the save order.
  for (int k = 0; k < 4; ++k) lua_pushnumber(L, r.myLineSegmentUserId[k]);
  MakeArray(L, "CreateArrayTable", 4);
  lua_setfield(L, -2, "myLineSegmentUserId");
  for (int k = 0; k < 4; ++k) lua_pushnumber(L, r.myCircleUserId[k]);
  MakeArray(L, "CreateArrayTable", 4);
  lua_setfield(L, -2, "myCircleUserId");
  return lua_gettop(L);
}

// Pushes one table per entry with `push`, then gathers them into an array.
template <class T, class Push>
bool SetArrayOf(lua_State* L, const char* key, const std::vector<T>& entries, Push push) {
  // Every entry of the vector is pushed, including those past the current count. The count fields
  // in the table tell which entries are committed.
  const int n = static_cast<int>(entries.size());
  if (!lua_checkstack(L, n + 8)) return false;
  for (const T& e : entries)
    if (push(L, &e) < 0) return false;
  MakeArray(L, "CreateArrayTableVar", n);
  lua_setfield(L, -2, key);
  return true;
}

void SetTileEntryBase(lua_State* L, const TMAP_DATA_BASE& r) {
  SetNumber(L, "id", r.id);
  SetNumber(L, "cellX", r.cellX);
  SetNumber(L, "cellY", r.cellY);
  SetNumber(L, "collisionSide", r.collisionSide);
  SetNumber(L, "hotSpotIndex", r.hotSpotIndex);
}

}  // namespace

// Bounding rectangles carry no penetration distance, so SetHead is not used.
int PushBRECT_C(lua_State* L, const BRECT_C* r) {
  if (!L || !r || !lua_checkstack(L, 4)) return -1;
  CallTableGlobal(L, "CreateBRECT_C", 0);
  SetNumber(L, "id", r->id);
  SetRectangle(L, "rectangleIntersection", r->rectangleIntersection);
  SetXY(L, "contactPosition", "CreatePoint", r->contactPosition);
  SetNumber(L, "contactOrientation", r->contactOrientation);
  return lua_gettop(L);
}

int PushCIR_C(lua_State* L, const CIR_C* r) {
  if (!L || !r) return -1;
  return PushShapeContact(L, *r, "CreateCIR_C");
}

int PushLNS_C(lua_State* L, const LNS_C* r) {
  if (!L || !r) return -1;
  return PushShapeContact(L, *r, "CreateLNS_C");
}

int PushDGEO_C(lua_State* L, const DGEO_C* r) {
  if (!L || !r || !lua_checkstack(L, 4)) return -1;
  // The saved top lets a failed array restore the stack, removing the half-built record table.
  const int top = lua_gettop(L);
  CallTableGlobal(L, "CreateDGEO_C", 0);
  SetHead(L, *r);
  if (!SetArrayOf(L, "lineSegments", r->lineSegments, PushLNS_C) ||
      !SetArrayOf(L, "circles", r->circles, PushCIR_C)) {
    lua_settop(L, top);
    return -1;
  }
  // The counts and buffers are set after the arrays, so a script can tell committed entries from
  // the rest of each pool.
  SetNumber(L, "currentLineSegmentsNumber", r->currentLineSegmentsNumber);
  SetNumber(L, "currentCirclesNumber", r->currentCirclesNumber);
  SetNumber(L, "deltaBuffer", r->deltaBuffer);
  SetNumber(L, "buffer_LineSegments", r->buffer_LineSegments);
  SetNumber(L, "buffer_Circles", r->buffer_Circles);
  return lua_gettop(L);
}

int PushTMAP_DATA_BASE(lua_State* L, const TMAP_DATA_BASE* r) {
  if (!L || !r || !lua_checkstack(L, 4)) return -1;
  CallTableGlobal(L, "CreateTMAP_DATA_BASE", 0);
  SetTileEntryBase(L, *r);
  return lua_gettop(L);
}

int PushTMAP_DATA(lua_State* L, const TMAP_DATA* r) {
  if (!L || !r || !lua_checkstack(L, 4)) return -1;
  CallTableGlobal(L, "CreateTMAP_DATA", 0);
  SetTileEntryBase(L, *r);
  SetXY(L, "position", "CreatePoint", r->position);
  SetXY(L, "normal", "CreateVector", r->normal);
  SetNumber(L, "zAngle", r->zAngle);
  return lua_gettop(L);
}

// The tile-map table carries both entry arrays, new entries as TMAP_DATA and static ones as
// TMAP_DATA_BASE. A failure restores the stack to its saved top.
int PushTMAP_C(lua_State* L, const TMAP_C* r) {
  if (!L || !r || !lua_checkstack(L, 4)) return -1;
  const int top = lua_gettop(L);
  CallTableGlobal(L, "CreateTMAP_C", 0);
  SetHead(L, *r);
  SetNumber(L, "deltaBuffer", r->deltaBuffer);
  SetNumber(L, "currentNewIdsNumber", r->currentNewIdsNumber);
  SetNumber(L, "currentStaticIdsNumber", r->currentStaticIdsNumber);
  SetNumber(L, "buffer_NewIds", r->buffer_NewIds);
  SetNumber(L, "buffer_StaticIds", r->buffer_StaticIds);
  if (!SetArrayOf(L, "newEntries", r->newEntries, PushTMAP_DATA) ||
      !SetArrayOf(L, "staticEntries", r->staticEntries, PushTMAP_DATA_BASE)) {
    lua_settop(L, top);
    return -1;
  }
  return lua_gettop(L);
}

}  // namespace Collision2D
