// Collision library: handles, rectangles and the grid, flip variants,
// result pools, dynamic objects and their sub-steps, the layer pipeline,
// the engine, snapshots (round trip and damaged) and the script tables.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "tests/CollisionScenes.h"

namespace {

using namespace Collision2D;
using CollisionScenes::MakeObject;
using CollisionScenes::MakeRectangleActor;
using CollisionScenes::Place;
using Math::Vector2D;
using Bytes = std::vector<uint8_t>;

// Copies the file's whole content into a byte vector, so two saves can be compared with == and a
// copy can be patched or cut before it is loaded again.
Bytes BytesOf(const Core::MemoryFile& f) { return Bytes(f.GetData(), f.GetData() + f.GetSize()); }

// Compares each edge with a float tolerance. The arguments follow KelRect's constructor order of
// top, left, right and bottom, so KelRect(10, 0, 20, -5) spans x 0..20 and y -5..10.
void ExpectRect(const KelRect& r, float top, float left, float right, float bottom) {
  EXPECT_FLOAT_EQ(r.top, top);
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
}

// Every test starts from the library's start-up values and leaves them so.
class CollisionTest : public ::testing::Test {
 protected:
  // Resetting before and after each test keeps tests independent of their order, since the engine
  // state, the running ids and the interpolation cap are shared by every test.
  void SetUp() override { ResetLibrary(); }
  void TearDown() override { ResetLibrary(); }
  // Clear is called on a temporary engine for its effect on the shared counters. As
  // ClearRestartsLayersAndRunningIds checks, it restarts the layer index counter and the running
  // ids of circles, segments and tile maps.
  static void ResetLibrary() {
    CollisionEngine().Clear();
    // The cap on sub-steps per frame is a global. SubStepCountsFollowMotionAndTurn and the
    // snapshot scene change it, and every other expectation assumes 20.
    MaximumInterpolationValue = 20;
  }
};

// ---- Handles ----

TEST_F(CollisionTest, HandlesPackAndSplit) {
  // The local id fills the low 16 bits, the depth (the third argument) bits 16 to 23, and the
  // layer (the second argument) bits 24 to 31.
  EXPECT_EQ(MakeCollisionHandle(9536, 0, 7), 9536u | (7u << 16));
  EXPECT_EQ(MakeCollisionHandle(536, 2, 0), 536u | (2u << 24));
  uint32_t localId = 0;
  uint8_t layer = 0, z = 0;
  // Splitting is the inverse of packing and returns the three parts through the references.
  SplitCollisionHandle(MakeCollisionHandle(9600, 3, 7), localId, layer, z);
  EXPECT_EQ(localId, 9600u);
  EXPECT_EQ(layer, 3);
  EXPECT_EQ(z, 7);
}

TEST_F(CollisionTest, HandleRangesNameKindsAndSlots) {
  struct Case {
    uint32_t localId;
    HandleKind kind;
    int32_t slot;
  };
  // Each kind owns a range of local ids, and the slot is the offset from the value just below that
  // range: 3534 - 535 = 2999, 9534 - 8535 = 999 and 65535 - 9535 = 56000. The value just below
  // each range, and the gap from 6535 to 8535, decode as None.
  const Case cases[] = {
      {0, HandleKind::None, 0},
      {534, HandleKind::None, 0},
      {535, HandleKind::None, 0},  // the static circles' none value
      {536, HandleKind::StaticCircle, 1},
      {3534, HandleKind::StaticCircle, 2999},
      {3535, HandleKind::None, 0},
      {3536, HandleKind::StaticLineSegment, 1},
      {6534, HandleKind::StaticLineSegment, 2999},
      {6535, HandleKind::None, 0},  // reserved
      {7000, HandleKind::None, 0},
      {8534, HandleKind::None, 0},
      {8535, HandleKind::None, 0},
      {8536, HandleKind::TileMap, 1},
      {9534, HandleKind::TileMap, 999},
      {9535, HandleKind::None, 0},
      {9536, HandleKind::DynamicObject, 1},
      {65535, HandleKind::DynamicObject, 56000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localId);
    // Layer 4 and depth 9 are packed into every case. They are checked only for a known kind,
    // since a None decode makes no promise about them.
    const DecodedHandle d = DecodeCollisionHandle(MakeCollisionHandle(c.localId, 4, 9));
    EXPECT_EQ(d.kind, c.kind);
    if (c.kind != HandleKind::None) {
      EXPECT_EQ(d.slot, c.slot);
      EXPECT_EQ(d.layerIndex, 4);
      EXPECT_EQ(d.z, 9);
    }
  }
}

// ---- Rectangles ----

TEST_F(CollisionTest, RectanglesOverlapIncludingEdgesAndContainment) {
  struct Case {
    KelRect a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{10, 0, 10, 0}, {10, 10, 20, 0}, true},     // shared edge
      {{10, 0, 10, 0}, {20, 10, 20, 10}, true},    // shared corner
      {{5, 2, 4, 3}, {10, 0, 10, 0}, true},        // a inside b
      {{10, 0, 10, 0}, {5, 2, 4, 3}, true},        // b inside a
      {{10, 0, 10, 0}, {10, 10.5f, 20, 0}, false},  // apart in x
      {{10, 0, 10, 0}, {30, 0, 10, 10.5f}, false},  // apart in y
  };
  // Touching edges and corners count as overlap, so the comparison works on closed ranges, and a
  // gap of 0.5 on either axis is enough to separate two rectangles. For example, {10, 0, 10, 0}
  // spans 0..10 on both axes and {10, 10, 20, 0} starts exactly at x 10.
  for (const Case& c : cases) EXPECT_EQ(RectanglesOverlap(c.a, c.b), c.overlap);
}

// The shared strip is 0.5 wide in the first call and 1 wide in the second. An intersection
// therefore counts only from a width of one unit, and out holds the strip in both cases.
TEST_F(CollisionTest, IntersectionNeedsAFullUnitButIsAlwaysWritten) {
  KelRect out;
  EXPECT_FALSE(RectangleIntersection(KelRect(10, 0, 10, 0), KelRect(10, 9.5f, 20, 0), out));
  ExpectRect(out, 10, 9.5f, 10, 0);
  EXPECT_TRUE(RectangleIntersection(KelRect(10, 0, 10, 0), KelRect(10, 9, 20, 0), out));
  ExpectRect(out, 10, 9, 10, 0);
  // The union takes the outer edge on each side: top max(10, 30) = 30, left min(0, 5) = 0, right
  // max(10, 40) = 40 and bottom min(0, -5) = -5.
  RectangleUnion(KelRect(10, 0, 10, 0), KelRect(30, 5, 40, -5), out);
  ExpectRect(out, 30, 0, 40, -5);
}

TEST_F(CollisionTest, PoseRectangleTurnsAboutTheOriginThenMoves) {
  const KelRect source(10, 0, 20, -5);
  KelRect out;
  // Angles are in degrees. At 0 and at 360 only the move applies: top 10 + 50 = 60, left 0 + 100 =
  // 100, right 20 + 100 = 120 and bottom -5 + 50 = 45.
  PoseRectangle(source, out, 100, 50, 0);
  ExpectRect(out, 60, 100, 120, 45);
  PoseRectangle(source, out, 100, 50, 360);
  ExpectRect(out, 60, 100, 120, 45);
  // 90 degrees: (x, y) -> (-y, x).
  PoseRectangle(source, out, 0, 0, 90);
  // At 90 degrees, x in 0..20 becomes y in 0..20, and y in -5..10 becomes x in -10..5. The checks
  // allow a tolerance because the cosine of 90 degrees is not exactly zero in float.
  EXPECT_NEAR(out.top, 20, 1e-4);
  EXPECT_NEAR(out.left, -10, 1e-4);
  EXPECT_NEAR(out.right, 5, 1e-4);
  EXPECT_NEAR(out.bottom, 0, 1e-4);
}

// ---- Grid ----

TEST_F(CollisionTest, LayerGridRaisesTheCellSizeAndCountsCells) {
  struct Case {
    int32_t width, height, cell;
    float usedCell;
    int32_t columns, rows;
  };
  // A requested cell of 30 is raised to 50, while 50 and 100 are kept. The counts are the whole
  // cells plus one: 800 / 50 = 16 gives 17 columns, 640 / 50 = 12.8 gives 13, and 480 / 50 = 9.6
  // gives 10 rows.
  const Case cases[] = {{800, 600, 30, 50, 17, 13}, {800, 600, 100, 100, 9, 7}, {640, 480, 50, 50, 13, 10}};
  for (const Case& c : cases) {
    // A fresh engine for each case, so each grid is set up on an empty layer 0.
    CollisionEngine engine;
    engine.AddLayer();
    engine.SetLayerGrid(0, Vector2D(), c.width, c.height, c.cell);
    engine.SetLayerGrid(5, Vector2D(), 10, 10, 10);  // no such layer: ignored
    const CollisionGrid& grid = engine.GetLayer(0)->GetGrid();
    EXPECT_FLOAT_EQ(grid.GetCellSize(), c.usedCell);
    EXPECT_EQ(grid.GetColumns(), c.columns);
    EXPECT_EQ(grid.GetRows(), c.rows);
  }
}

TEST_F(CollisionTest, PointsMapToCellsClampedIntoTheBorder) {
  CollisionGrid grid;
  // Setup takes the rows before the columns, after the origin and the grid's width and height.
  grid.Setup(Vector2D(100, 100), 640, 480, 4, 6, 100.0f);  // 6 columns, 4 rows
  struct Case {
    float x, y;
    int32_t column, row;
  };
  // A point's cell is (point - origin) / cell size, truncated and then clamped into the grid. For
  // example, (350, 250) gives (250 / 100, 150 / 100) = (2, 1), and 699.9 gives 5.999, so column 5.
  // Points left of or below the origin clamp to 0.
  const Case cases[] = {
      {150, 150, 0, 0},   {90, 150, 0, 0},     // 10 left of the origin
      {-500, -500, 0, 0}, {350, 250, 2, 1},    //
      {699.9f, 499.9f, 5, 3}, {5000, 5000, 5, 3},  // beyond the far corner
      {1e30f, -1e30f, 5, 0},                   // far beyond: still a border cell
  };
  for (const Case& c : cases) {
    int32_t column = -1, row = -1;
    grid.GetCellIndices(c.x, c.y, column, row);
    EXPECT_EQ(column, c.column) << c.x;
    EXPECT_EQ(row, c.row) << c.y;
  }
  // Edges are local to the grid (the origin is not added).
  ExpectRect(KelRect(grid.Cell(1, 2).topEdge.A.y, grid.Cell(1, 2).leftEdge.A.x, grid.Cell(1, 2).rightEdge.A.x,
                     grid.Cell(1, 2).bottomEdge.A.y),
             300, 100, 200, 200);
}

TEST_F(CollisionTest, IdListsGrowByTenAndStaticListsSkipRepeats) {
  CollisionGrid grid;
  grid.Setup(Vector2D(), 640, 480, 4, 6, 100.0f);
  // Eleven ids overflow the starting capacity of ten. The capacity grows by ten to 20, and the ids
  // keep their insertion order.
  for (int32_t i = 1; i <= 11; ++i) grid.AddDynamicObject(0, 0, i);
  const GridIdList& list = grid.Cell(0, 0).dynamicObjects;
  EXPECT_EQ(list.GetCapacity(), 20);
  ASSERT_EQ(list.GetCount(), 11);
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(list[i], i + 1);
  // Clearing resets only the count; the capacity stays for later ids.
  grid.ClearDynamicObjects(0, 0);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 20);

  // Column 9 clamps to 5 and row -3 clamps to 0. The second call therefore adds the same id to the
  // same cell, and a static list keeps it only once.
  grid.AddStaticCircle(9, -3, 4);  // clamped into (5, 0)
  grid.AddStaticCircle(5, 0, 4);
  EXPECT_EQ(grid.Cell(5, 0).staticCircles.GetCount(), 1);
  EXPECT_EQ(grid.Cell(5, 0).staticCircles.GetCapacity(), 10);
}

TEST_F(CollisionTest, GridSaveLoadKeepsListsAndEdges) {
  CollisionGrid grid;
  grid.Setup(Vector2D(5, -5), 300, 200, 3, 4, 100.0f);
  for (int32_t i = 1; i <= 12; ++i) grid.AddStaticLineSegment(1, 2, i);
  grid.AddStaticCircle(3, 0, 7);
  grid.AddDynamicObject(2, 1, 3);
  Core::MemoryFile out;
  grid.Save(out);
  // Loading the saved bytes and saving again must give identical bytes, so every list, capacity
  // and edge the grid writes is read back. Twelve segments in one cell need a capacity of 20.
  Core::MemoryFile in(out.GetData(), out.GetSize());
  CollisionGrid loaded;
  ASSERT_TRUE(loaded.Load(in));
  Core::MemoryFile again;
  loaded.Save(again);
  EXPECT_EQ(BytesOf(again), BytesOf(out));
  EXPECT_EQ(loaded.Cell(1, 2).staticLineSegments.GetCapacity(), 20);
  EXPECT_EQ(loaded.Cell(1, 2).staticLineSegments.GetCount(), 12);
  EXPECT_EQ(loaded.Cell(2, 1).dynamicObjects[0], 3);
}

// ---- Collision actors and flip variants ----

TEST_F(CollisionTest, FrameRectanglesMirrorInTheFourVariantOrder) {
  struct Case {
    KelRect r;
    bool mirror;
    KelRect both, horizontal, vertical;
  };
  // With mirroring on, each variant negates the flipped axis and swaps the two edges on it, so
  // that top stays above bottom. Horizontal turns x 0..20 into -20..0, vertical turns y -5..10
  // into -10..5, and both does both. The square centred at the origin maps onto itself, and
  // without mirroring all four variants equal the source.
  const Case cases[] = {
      {{10, 0, 20, -5}, true, {5, -20, 0, -10}, {10, -20, 0, -5}, {5, 0, 20, -10}},
      {{300, -67, 67, -300}, true, {300, -67, 67, -300}, {300, -67, 67, -300}, {300, -67, 67, -300}},
      {{10, 0, 20, -5}, false, {10, 0, 20, -5}, {10, 0, 20, -5}, {10, 0, 20, -5}},
  };
  for (const Case& c : cases) {
    CollisionFrame frame;
    frame.SetBoundingRectangle(c.r, c.mirror);
    EXPECT_EQ(frame.GetBoundingRectangle(FLIP_NONE), c.r);
    EXPECT_EQ(frame.GetBoundingRectangle(FLIP_BOTH), c.both);
    EXPECT_EQ(frame.GetBoundingRectangle(FLIP_HORIZONTAL), c.horizontal);
    EXPECT_EQ(frame.GetBoundingRectangle(FLIP_VERTICAL), c.vertical);
  }
}

TEST_F(CollisionTest, MirroredShapesNegateAndSegmentsSwapEnds) {
  CollisionFrame frame;
  frame.AddLineSegment(Vector2D(1, 2), Vector2D(3, 4), 17, true);
  frame.AddCircle(Vector2D(5, 6), 2.0f, 18, true);
  frame.AddHotSpot(Vector2D(7, 8), true);
  // Added without mirroring, so all four variants keep the original points, as the loop checks for
  // the second segment.
  frame.AddLineSegment(Vector2D(1, 2), Vector2D(3, 4), 19, false);
  const DynamicCollisionLineSegment& s = *frame.lineSegments[0];
  // The rows are in variant index order 0 to 3: unchanged, both axes negated, x negated, y
  // negated. Each mirrored segment also swaps its ends, so (1, 2)-(3, 4) flipped in x gives A =
  // (-3, 4) and B = (-1, 2).
  const Vector2D expected[4][2] = {{{1, 2}, {3, 4}}, {{-3, -4}, {-1, -2}}, {{-3, 4}, {-1, 2}}, {{3, -4}, {1, -2}}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(s.segments[v].A, expected[v][0]) << v;
    EXPECT_EQ(s.segments[v].B, expected[v][1]) << v;
    EXPECT_EQ(frame.lineSegments[1]->segments[v].A, Vector2D(1, 2));
  }
  EXPECT_EQ(s.userId, 17);
  EXPECT_EQ(frame.circles[0]->circles[FLIP_HORIZONTAL].centre, Vector2D(-5, 6));
  EXPECT_FLOAT_EQ(frame.circles[0]->circles[FLIP_BOTH].radius, 2.0f);
  EXPECT_EQ(frame.hotSpots[0]->points[FLIP_VERTICAL], Vector2D(7, -8));
}

TEST_F(CollisionTest, ObjectUsesTheVariantOfItsMirrorFlags) {
  CollisionActor* actor = MakeRectangleActor(KelRect(10, 0, 20, -5));
  DynamicObject object;
  object.AddCollisionData(actor, 0, 0);
  struct Case {
    uint8_t h, v;
    KelRect expected;
  };
  // The flags are (horizontal, vertical). (1, 1) picks the rectangle mirrored on both axes, (1, 0)
  // the x-mirrored one, and (0, 1) the y-mirrored one.
  const Case cases[] = {{0, 0, {10, 0, 20, -5}}, {1, 1, {5, -20, 0, -10}}, {1, 0, {10, -20, 0, -5}},
                        {0, 1, {5, 0, 20, -10}}};
  for (const Case& c : cases) {
    object.SetCurrentCollisionFrame(0, 0, c.h, c.v);
    // UpdateShapes takes the chosen variant into the object, so the frame rectangle reflects new
    // flags only after it runs.
    object.UpdateShapes();
    EXPECT_EQ(object.GetFrameRectangle(), c.expected);
  }
  // The object's working shapes are released before the actor they were taken from is deleted.
  object.ReleaseShapes();
  DeleteCollisionActor(actor);
}

TEST_F(CollisionTest, ActorStreamsAndRejectsImpossibleCounts) {
  CollisionActor* actor = MakeRectangleActor(KelRect(1, 2, 3, 4), 2, 3);
  // The actor starts with two animations of three frames each. Removing two frames from the second
  // animation leaves three and one.
  for (int i = 0; i < 2; ++i) {  // animations of 3 and 1 frames
    delete actor->animations[1]->frames.back();
    actor->animations[1]->frames.pop_back();
  }
  Core::MemoryFile out;
  actor->Save(out);
  const Bytes bytes = BytesOf(out);
  int32_t head[3];
  std::memcpy(head, bytes.data(), 8);
  EXPECT_EQ(head[0], 2);
  EXPECT_EQ(head[1], 3);
  // The stream is the animation count, then for each animation its frame count followed by 76
  // bytes per frame: 4 + (4 + 3 * 76) + (4 + 1 * 76).
  EXPECT_EQ(bytes.size(), 4u + 4 + 3 * 76 + 4 + 1 * 76);

  CollisionActor loaded;
  Core::MemoryFile in(bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(loaded.Load(in));
  Core::MemoryFile again;
  loaded.Save(again);
  EXPECT_EQ(BytesOf(again), bytes);

  // A damaged count fails the load and leaves the actor as it was.
  for (std::size_t offset : {std::size_t(0), std::size_t(4)}) {
    for (int32_t value : {-1, 1 << 30}) {
      Bytes bad = bytes;
      std::memcpy(bad.data() + offset, &value, 4);
      Core::MemoryFile badIn(bad.data(), static_cast<int32_t>(bad.size()));
      CollisionActor target;
      EXPECT_FALSE(target.Load(badIn));
      EXPECT_EQ(target.GetAnimationCount(), 0);
    }
  }
  // The loaded actor's animations and frames are deleted here by hand, and the vector is emptied,
  // before the actor leaves scope.
  for (CollisionAnimation* a : loaded.animations) {
    for (CollisionFrame* f : a->frames) delete f;
    delete a;
  }
  loaded.animations.clear();
  DeleteCollisionActor(actor);
}

// ---- Result records and pools ----

TEST_F(CollisionTest, ResultPoolsStartPreallocatedAndGrowByFive) {
  CollisionResults r;
  // The pools start with five entries, and twenty for tile maps. The buffer_ fields track these
  // sizes.
  EXPECT_EQ(r.boundingRectangles.size(), 5u);
  EXPECT_EQ(r.geometries.size(), 5u);
  EXPECT_EQ(r.circles.size(), 5u);
  EXPECT_EQ(r.lineSegments.size(), 5u);
  EXPECT_EQ(r.tileMaps.size(), 20u);
  for (int i = 0; i < 4; ++i) r.AddBoundingRectangleContact();
  EXPECT_EQ(r.buffer_BoundingRectangles, 5);
  // Committing the fifth record brings the count up to the pool size, so the pool grows by five at
  // once. An open entry therefore always exists past the last committed one.
  r.AddBoundingRectangleContact();  // the fifth
  EXPECT_EQ(r.boundingRectangles.size(), 10u);
  EXPECT_EQ(r.buffer_BoundingRectangles, 10);
  r.AddBoundingRectangleContact();  // the sixth goes into an existing entry
  EXPECT_EQ(r.boundingRectangles.size(), 10u);

  // OpenGeometry returns the open geometry record. Its nested line segment pool follows the same
  // grow-when-full rule, from 5 to 10.
  DGEO_C& d = r.OpenGeometry();
  for (int i = 0; i < 5; ++i) d.AddLineSegmentContact();
  EXPECT_EQ(d.lineSegments.size(), 10u);
  EXPECT_EQ(d.buffer_LineSegments, 10);

  CollisionResults copy;
  // Assignment copies every pool, including nested pools and counters: six committed rectangles
  // and the nested pool of ten.
  copy = r;
  EXPECT_EQ(copy.boundingRectangles.size(), 10u);
  EXPECT_EQ(copy.geometries[0].lineSegments.size(), 10u);
  EXPECT_EQ(copy.currentBoundingRectanglesNumber, 6);
}

TEST_F(CollisionTest, ResetClearsCountsAndUnsetsPerPointIds) {
  CollisionResults r;
  // An Open call returns the same uncommitted record until the matching Add commits it, so both
  // writes here land in circles[0].
  r.OpenCircle().numberOfIntersectedPoints = 2;
  r.OpenCircle().myCircleUserId[3] = 4;
  r.AddCircleContact();
  r.OpenLineSegment().myLineSegmentUserId[1] = 9;
  r.AddLineSegmentContact();
  DGEO_C& d = r.OpenGeometry();
  d.OpenCircle().myCircleUserId[0] = 1;
  d.OpenCircle().myCircleUserId[1] = 1;
  d.AddCircleContact();
  r.AddGeometryContact();
  r.OpenTileMap().AddStaticEntry(3, 1, 2, 6, 0);
  r.AddTileMapContact();
  r.AddBoundingRectangleContact();
  EXPECT_TRUE(r.HasAny());

  // Reset zeroes every count and point count. In the top-level records it sets the per-point ids
  // back to kNoShapeUserId. In records nested inside a geometry, the check of index 1 shows that
  // only index 0 is set back.
  r.Reset();
  EXPECT_FALSE(r.HasAny());
  EXPECT_EQ(r.circles[0].numberOfIntersectedPoints, 0);
  EXPECT_EQ(r.circles[0].myCircleUserId[3], kNoShapeUserId);
  EXPECT_EQ(r.lineSegments[0].myLineSegmentUserId[1], kNoShapeUserId);
  EXPECT_EQ(r.geometries[0].currentCirclesNumber, 0);
  EXPECT_EQ(r.geometries[0].circles[0].myCircleUserId[0], kNoShapeUserId);
  EXPECT_EQ(r.geometries[0].circles[0].myCircleUserId[1], 1);  // nested: first element only
  EXPECT_EQ(r.tileMaps[0].currentStaticIdsNumber, 0);
}

// Each record writes a fixed number of bytes whatever its content. The snapshot offsets further
// down depend on these widths, so a change to a record's fields shows up here first.
TEST_F(CollisionTest, RecordsStreamWithTheirFixedWidths) {
  struct Case {
    const char* name;
    std::function<void(Core::File&)> save;
    int32_t bytes;
  };
  TMAP_DATA data;
  TMAP_DATA_BASE base;
  CIR_C circle;
  BRECT_C rect;
  DynamicCollisionHotSpot hotSpot;
  DynamicCollisionCircle dynamicCircle;
  DynamicCollisionLineSegment dynamicSegment;
  StaticCollisionCircle staticCircle;
  // The static circle is given a circle before it is saved, and its 30-byte record includes that
  // circle.
  staticCircle.SetCircle(new Math::Circle2D(Vector2D(1, 2), 3));
  const Case cases[] = {
      {"TMAP_DATA", [&](Core::File& f) { data.Save(f); }, 37},
      {"TMAP_DATA_BASE", [&](Core::File& f) { base.Save(f); }, 17},
      {"CIR_C", [&](Core::File& f) { circle.Save(f); }, 124},
      {"BRECT_C", [&](Core::File& f) { rect.Save(f); }, 32},
      {"hot spot", [&](Core::File& f) { hotSpot.Save(f); }, 32},
      {"dynamic circle", [&](Core::File& f) { dynamicCircle.Save(f); }, 52},
      {"dynamic segment", [&](Core::File& f) { dynamicSegment.Save(f); }, 68},
      {"static circle", [&](Core::File& f) { staticCircle.Save(f); }, 30},
  };
  for (const Case& c : cases) {
    Core::MemoryFile f;
    c.save(f);
    EXPECT_EQ(f.GetSize(), c.bytes) << c.name;
  }
}

TEST_F(CollisionTest, ResultSetRoundTripKeepsCountsAndClearsUserData) {
  CollisionResults r;
  int owner = 0;
  // Three committed circles with user ids 10 to 12 and a partner pointer, plus one geometry
  // holding two circle contacts.
  for (int i = 0; i < 3; ++i) {
    r.OpenCircle().otherUserData = &owner;
    r.OpenCircle().userId = 10 + i;
    r.AddCircleContact();
  }
  DGEO_C& d = r.OpenGeometry();
  d.OpenCircle().numberOfIntersectedPoints = 1;
  d.AddCircleContact();
  d.AddCircleContact();
  r.AddGeometryContact();
  Core::MemoryFile out;
  r.Save(out);
  Core::MemoryFile in(out.GetData(), out.GetSize());
  CollisionResults loaded;
  ASSERT_TRUE(loaded.Load(in));
  // Counts, pool sizes and plain fields come back after loading. The partner's user-data pointer
  // is not restored and comes back as null, and per-point ids come back unset.
  EXPECT_EQ(loaded.currentCirclesNumber, 3);
  EXPECT_EQ(loaded.buffer_Circles, r.buffer_Circles);
  EXPECT_EQ(loaded.circles[2].userId, 12);
  EXPECT_EQ(loaded.circles[0].otherUserData, nullptr);
  EXPECT_EQ(loaded.circles[0].myCircleUserId[2], kNoShapeUserId);
  EXPECT_EQ(loaded.geometries[0].currentCirclesNumber, 2);
  EXPECT_EQ(loaded.geometries[0].circles[0].numberOfIntersectedPoints, 1);
  // The open entry exists, so a test can fill and commit it at once.
  loaded.OpenCircle().userId = 99;
  loaded.AddCircleContact();
  EXPECT_EQ(loaded.circles[3].userId, 99);
}

TEST_F(CollisionTest, DamagedRecordsFailToLoad) {
  // Each case saves a record, overwrites one int32 and expects Load to fail.
  struct Case {
    const char* name;
    std::function<void(Core::File&)> save;
    int32_t offset;
    int32_t value;
    std::function<bool(Core::File&)> load;
  };
  DGEO_C dgeo;
  dgeo.AddLineSegmentContact();
  TMAP_C tmap;
  tmap.AddStaticEntry(1, 2, 3, 1, 0);
  CollisionResults results;
  // Offsets follow the record widths above. In CIR_C and LNS_C, offset 116 holds
  // numberOfIntersectedPoints, and 5 and -1 lie outside the accepted range. In DGEO_C, 20 and 24
  // hold a nested pool's buffer and current count, and the loader refuses a count equal to the
  // buffer, a buffer of 0, and a growth step of 0.
  const Case cases[] = {
      {"intersected points 5", [](Core::File& f) { CIR_C().Save(f); }, 116, 5,
       [](Core::File& f) { return CIR_C().Load(f); }},
      {"intersected points -1", [](Core::File& f) { LNS_C().Save(f); }, 116, -1,
       [](Core::File& f) { return LNS_C().Load(f); }},
      {"nested current at buffer", [&](Core::File& f) { dgeo.Save(f); }, 24, 5,
       [](Core::File& f) { return DGEO_C().Load(f); }},
      {"nested buffer 0", [&](Core::File& f) { dgeo.Save(f); }, 20, 0, [](Core::File& f) { return DGEO_C().Load(f); }},
      {"growth step 0", [&](Core::File& f) { dgeo.Save(f); }, 20 + 8 + 124 + 8, 0,
       [](Core::File& f) { return DGEO_C().Load(f); }},
      {"tile entries above buffer", [&](Core::File& f) { tmap.Save(f); }, 28, 40,
       [](Core::File& f) { return TMAP_C().Load(f); }},
      {"tile entries huge", [&](Core::File& f) { tmap.Save(f); }, 24, 1 << 30,
       [](Core::File& f) { return TMAP_C().Load(f); }},
      {"pool current negative", [&](Core::File& f) { results.Save(f); }, 4, -1,
       [](Core::File& f) { return CollisionResults().Load(f); }},
      {"pool buffer huge", [&](Core::File& f) { results.Save(f); }, 8, 1 << 30,
       [](Core::File& f) { return CollisionResults().Load(f); }},
  };
  for (const Case& c : cases) {
    Core::MemoryFile out;
    c.save(out);
    Bytes bytes = BytesOf(out);
    // The patched int32 must lie within the saved bytes; otherwise the case would patch nothing.
    ASSERT_LE(static_cast<std::size_t>(c.offset) + 4, bytes.size()) << c.name;
    {
      // The unmodified bytes must load, so a later failure comes from the patched value alone.
      Core::MemoryFile good(bytes.data(), static_cast<int32_t>(bytes.size()));
      EXPECT_TRUE(c.load(good)) << c.name;
    }
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    Core::MemoryFile bad(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(c.load(bad)) << c.name;
    // A refused record also leaves the file marked as failed.
    EXPECT_TRUE(bad.IsFailed()) << c.name;
  }
}

// ---- Dynamic object ----

TEST_F(CollisionTest, SettersKeepTheWorldPlacement) {
  DynamicObject o;
  o.SetCenter(Vector2D(10, 10));
  // SetPosition takes the world placement of the centre and stores it minus the centre: (100, 50)
  // - (10, 10) = (90, 40).
  o.SetPosition(Vector2D(100, 50));
  EXPECT_EQ(o.GetPosition(), Vector2D(90, 40));
  DynamicObject p;
  p.SetCenter(Vector2D(10, 0));
  p.position = Vector2D(5, 5);
  // SetCenter keeps the world point still. That point is (5, 5) + (10, 0) = (15, 5), so with
  // centre (20, 0) the stored position becomes (-5, 5), which SetCenter returns.
  EXPECT_EQ(p.SetCenter(Vector2D(20, 0)), Vector2D(-5, 5));
  EXPECT_EQ(p.GetPosition() + p.GetCenter(), Vector2D(15, 5));

  struct ZCase {
    uint8_t in, stored;
  };
  // Depth 255 is stored as 254; 254 and below are kept as given.
  for (const ZCase c : {ZCase{255, 254}, ZCase{254, 254}, ZCase{0, 0}}) {
    o.SetZCollision(c.in);
    EXPECT_EQ(o.GetZCollision(), c.stored);
  }
  // Depth 255 has no flag: nothing is written past the table.
  EXPECT_EQ(o.SetCanCollid(255, true), 255u);
  EXPECT_FALSE(o.GetCanCollid(255));
  // SetCanCollid returns the index it used. 256 + 3 is reduced to 3, and only that depth's flag is
  // set.
  EXPECT_EQ(o.SetCanCollid(256 + 3, true), 3u);
  EXPECT_TRUE(o.GetCanCollid(3));
  EXPECT_FALSE(o.GetCanCollid(4));
  // With no actor there are no hot spots, and asking for one gives the zero vector.
  EXPECT_EQ(o.GetCurrentHotSpot(0), Vector2D());
}

TEST_F(CollisionTest, SubStepCountsFollowMotionAndTurn) {
  CollisionActor* actor = MakeRectangleActor(KelRect(5, -5, 5, -5));
  struct Case {
    Vector2D motion;
    float turn;
    int32_t maximum;
    int32_t steps;
  };
  // The count is the larger of the motion length and the turn in degrees, cut to whole steps, at
  // least 1 and at most MaximumInterpolationValue. For example, (3, 4) has length 5, and 3.4 gives
  // 3. A turn of -30 gives 30 under a cap of 40 but 20 under a cap of 20, and an enormous length
  // is also capped at 20.
  const Case cases[] = {
      {{3, 4}, 0, 20, 5},  {{3.4f, 0}, 0, 20, 3},  {{0, 0}, 12, 20, 12}, {{500, 0}, 0, 20, 20},
      {{0, 0}, -30, 40, 30}, {{0, 0}, -30, 20, 20}, {{0, 0}, 0, 20, 1},   {{1e30f, 0}, 0, 20, 20},
  };
  for (const Case& c : cases) {
    MaximumInterpolationValue = c.maximum;
    DynamicObject o;
    o.AddCollisionData(actor, 0, 0);
    o.SetOldPosition(Vector2D(10, 10));
    // The old and the new position define this frame's motion, from which UpdateShapes derives the
    // sub-steps.
    o.SetPosition(Vector2D(10, 10) + c.motion);
    o.SetOrientation(c.turn);
    o.UpdateShapes();
    EXPECT_EQ(o.GetSubStepCount(), c.steps);
    EXPECT_EQ(o.HasMoved(), c.motion != Vector2D() || c.turn != 0);
  }
  MaximumInterpolationValue = 20;
  DynamicObject o;
  o.AddCollisionData(actor, 0, 0);
  o.SetPosition(Vector2D(3, 4));
  o.UpdateShapes();
  // stepMotion is the frame's motion divided by the sub-step count: (3, 4) / 5 = (0.6, 0.8).
  EXPECT_FLOAT_EQ(o.stepMotion.x, 0.6f);
  EXPECT_FLOAT_EQ(o.stepMotion.y, 0.8f);
  // Poses at the ends of the frame's motion.
  o.SetOrientation(0.0f);
  // GetPoseAtFraction adds that fraction of the frame's motion: (1, 1) + 1 * (3, 4) = (4, 5). At
  // equal fractions, the motion and the reverse motion cancel out.
  EXPECT_EQ(o.GetPoseAtFraction(Vector2D(1, 1), 0.0f), Vector2D(1, 1));
  EXPECT_EQ(o.GetPoseAtFraction(Vector2D(1, 1), 1.0f), Vector2D(4, 5));
  EXPECT_EQ(o.GetReverseMotionAtFraction(o.GetMotionAtFraction(Vector2D(2, 0), 0.5f), 0.5f), Vector2D(2, 0));
  // After ResetMotion the next update sees no motion.
  o.EndFrame();
  o.SetPosition(Vector2D(50, 50));
  // ResetMotion makes the next update treat the new position as both the old and the current one.
  o.ResetMotion();
  o.UpdateShapes();
  EXPECT_FALSE(o.HasMoved());
  EXPECT_EQ(o.GetSubStepCount(), 1);
  o.ReleaseShapes();
  DeleteCollisionActor(actor);
}

TEST_F(CollisionTest, WorkingShapesFitTheActorsLargestFrame) {
  CollisionActor* actor = MakeRectangleActor(KelRect(1, -1, 1, -1), 1, 3);
  const int counts[3] = {2, 5, 3};
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < counts[f]; ++i)
      actor->animations[0]->frames[static_cast<std::size_t>(f)]->AddLineSegment(Vector2D(0, 0), Vector2D(1, i), i, true);
  actor->animations[0]->frames[2]->AddHotSpot(Vector2D(2, 0), true);
  DynamicObject o;
  o.AddCollisionData(actor, 0, 0);
  // The object sizes its working segment arrays to the actor's largest frame, 5 of the counts 2, 5
  // and 3, so any frame fits. Hot spots are sized the same way, here to 1.
  EXPECT_EQ(o.oldSegments.size(), 5u);
  EXPECT_EQ(o.currentSegments.size(), 5u);
  EXPECT_EQ(o.subStepSegments.size(), 5u);
  EXPECT_EQ(o.currentHotSpots.size(), 1u);
  // Frame 2 shown at (10, 0) turned 90 degrees about the centre (1, 0).
  o.SetCenter(Vector2D(1, 0));
  // SetPosition stores (11, 0) - (1, 0) = (10, 0). The hot spot (2, 0) lies (1, 0) from the centre
  // and turns to (0, 1). Adding back the centre and the position gives (0, 1) + (1, 0) + (10, 0) =
  // (11, 1).
  o.SetPosition(Vector2D(11, 0));
  o.SetOldPosition(Vector2D(11, 0));
  o.SetOrientation(90.0f);
  o.SetOldOrientation(90.0f);
  o.SetCurrentCollisionFrame(0, 2, 0, 0);
  o.UpdateShapes();
  EXPECT_NEAR(o.GetCurrentHotSpot(0).x, 11.0f, 1e-4);
  EXPECT_NEAR(o.GetCurrentHotSpot(0).y, 1.0f, 1e-4);
  // Index 1 is past the frame's only hot spot, so the result is the zero vector.
  EXPECT_EQ(o.GetCurrentHotSpot(1), Vector2D());

  // Candidates skip repeats. After five distinct entries, the capacity stands at 10.
  o.AddCandidate(4);
  o.AddCandidate(4);
  EXPECT_EQ(o.GetCandidates().size(), 1u);
  for (int32_t s = 5; s <= 8; ++s) o.AddCandidate(s);
  EXPECT_EQ(o.GetCandidates().size(), 5u);
  EXPECT_EQ(o.GetCandidateCapacity(), 10);
  o.ReleaseShapes();
  DeleteCollisionActor(actor);
}

TEST_F(CollisionTest, OutOfRangeFrameIndicesMeanNoFrame) {
  // Two animations of two frames each, so only indices 0 and 1 select a frame.
  CollisionActor* actor = MakeRectangleActor(KelRect(10, -10, 10, -10), 2, 2);
  CollisionEngine engine;
  engine.AddLayer();
  DynamicObject* a = MakeObject(actor);
  DynamicObject* b = MakeObject(actor);
  Place(engine, 0, a, Vector2D(0, 0));
  Place(engine, 0, b, Vector2D(5, 0));
  // Moves a to (3, 0), where its square overlaps b's, so any case with a valid frame yields a
  // contact.
  engine.SetObjectPosition(9536, Vector2D(3, 0));
  struct Case {
    int32_t animation, frame;
    bool hasFrame;
  };
  for (const Case c : {Case{1, 1, true}, Case{2, 0, false}, Case{0, 2, false}, Case{-1, 0, false}, Case{0, -7, false}}) {
    a->SetCurrentCollisionFrame(c.animation, c.frame, 0, 0);
    // Resetting the old position each round gives every case the same motion, from (0, 0) to (3,
    // 0).
    a->SetOldPosition(Vector2D(0, 0));
    engine.Update(1.0f / 60);
    EXPECT_EQ(a->GetCurrentFrame() != nullptr, c.hasFrame);
    // Without a frame the object sits the frame out: no contact, no close.
    EXPECT_EQ(a->results.currentBoundingRectanglesNumber, c.hasFrame ? 1 : 0);
    EXPECT_EQ(a->GetOldPosition(), c.hasFrame ? Vector2D(3, 0) : Vector2D(0, 0));
    // The results are reset so each case counts only its own contacts.
    a->results.Reset();
  }
  engine.Clear();
  DeleteCollisionActor(actor);
}

// ---- Pair tests: sub-steps and first contact ----

struct PairScene {
  CollisionEngine engine;
  // Members are initialised in declaration order, so the actor exists before the two objects made
  // from it. Each object is a 20 by 20 square about its position.
  CollisionActor* actor = MakeRectangleActor(KelRect(10, -10, 10, -10));
  DynamicObject* a = MakeObject(actor);
  DynamicObject* b = MakeObject(actor);
  int ownerA = 0, ownerB = 0;

  PairScene(Vector2D fromA, Vector2D toA, Vector2D fromB, Vector2D toB) {
    engine.AddLayer();
    // Placing the pair in layer 1 makes its handles carry a nonzero layer part.
    engine.AddLayer();  // the pair lives in layer 1
    a->SetUserData(&ownerA);
    b->SetUserData(&ownerB);
    Place(engine, 1, a, fromA);
    Place(engine, 1, b, fromB);
    // The positions set after Place are where each object ends the frame, which gives it its
    // motion for the update.
    a->SetPosition(toA);
    b->SetPosition(toB);
  }
  ~PairScene() {
    // The engine is cleared before the actor its objects were made from is deleted.
    engine.Clear();
    DeleteCollisionActor(actor);
  }
};

TEST_F(CollisionTest, RectanglesMeetAtTheFirstSubStepWithAFullUnit) {
  // 5 sub-steps each; the gap of 5 closes by 2 per sub-step: -1 at the
  // second, +1 at the third.
  PairScene s(Vector2D(0, 0), Vector2D(5, 0), Vector2D(25, 0), Vector2D(20, 0));
  // Each object takes 5 sub-steps of 1. At the third, a is at 3 and b at 22, so a's right edge at
  // 13 passes b's left edge at 12 by one full unit.
  s.engine.Update(1.0f / 60);
  ASSERT_EQ(s.a->results.currentBoundingRectanglesNumber, 1);
  ASSERT_EQ(s.b->results.currentBoundingRectanglesNumber, 1);
  const BRECT_C& ra = s.a->results.boundingRectangles[0];
  const BRECT_C& rb = s.b->results.boundingRectangles[0];
  EXPECT_NEAR(ra.contactPosition.x, 3.0f, 1e-5);
  EXPECT_NEAR(rb.contactPosition.x, 22.0f, 1e-5);
  EXPECT_EQ(ra.contactPosition.y, 0.0f);
  ExpectRect(ra.rectangleIntersection, 10, 12, 13, -10);
  // Each record names the partner. a's record holds b's handle (slot 2, id 9537, layer 1), and its
  // otherUserData is the partner's user data.
  EXPECT_EQ(static_cast<uint32_t>(ra.id), MakeCollisionHandle(9537, 1, 0));
  EXPECT_EQ(static_cast<uint32_t>(rb.id), MakeCollisionHandle(9536, 1, 0));
  EXPECT_EQ(ra.otherUserData, &s.ownerB);
  EXPECT_EQ(rb.otherUserData, &s.ownerA);
  // Only a, the lower slot, keeps its partner's slot as a candidate.
  EXPECT_EQ(s.a->GetCandidates(), std::vector<int32_t>{2});
  EXPECT_TRUE(s.b->GetCandidates().empty());
  EXPECT_TRUE(s.engine.ObjectInCollision(MakeCollisionHandle(9536, 1, 0)));
  // The frame closed: next frame's motion starts from here.
  EXPECT_EQ(s.a->GetOldPosition(), Vector2D(5, 0));
}

TEST_F(CollisionTest, PairIsWalkedInTheLargerSubStepCount) {
  // Counts 3 and 7: seven sub-steps; A's rectangle moves by its own step
  // (1) each time, so the rectangles meet at the sixth while A's recorded
  // position follows 6/7 of its motion.
  PairScene s(Vector2D(0, 0), Vector2D(3, 0), Vector2D(30, 0), Vector2D(23, 0));
  // The starting gap of 20 - 10 = 10 closes by 2 per sub-step. It is 0 at the fifth sub-step,
  // which is only touching, and -2 at the sixth; b is then at 30 - 6 = 24.
  s.engine.Update(1.0f / 60);
  ASSERT_EQ(s.a->results.currentBoundingRectanglesNumber, 1);
  EXPECT_NEAR(s.a->results.boundingRectangles[0].contactPosition.x, 3.0f * 6 / 7, 1e-5);
  EXPECT_NEAR(s.b->results.boundingRectangles[0].contactPosition.x, 24.0f, 1e-5);
}

TEST_F(CollisionTest, PairingRulesDecideWhoTests) {
  struct Case {
    const char* name;
    Vector2D fromA, toA, fromB, toB;
    bool idleA, idleB;
    int zB;
    bool aAcceptsB;
    uint8_t typeA, typeB;
    int contacts;  // records in each object
  };
  // In "touching only", a's right edge 15 meets b's left edge 15 without a full unit of overlap.
  // Two resting objects are tested only when either has its idle flag set. The lower slot's depth
  // flags decide, so a refusing depth 1 blocks the pair. Type 1 against type 0, in either order,
  // still yields a rectangle contact; type 2 yields none.
  const Case cases[] = {
      {"touching only", {0, 0}, {5, 0}, {30, 0}, {25, 0}, false, false, 0, true, 0, 0, 0},
      {"two resting, no idle flag", {0, 0}, {0, 0}, {5, 0}, {5, 0}, false, false, 0, true, 0, 0, 0},
      {"resting, idle flag", {0, 0}, {0, 0}, {5, 0}, {5, 0}, true, false, 0, true, 0, 0, 1},
      {"resting, partner's idle flag", {0, 0}, {0, 0}, {5, 0}, {5, 0}, false, true, 0, true, 0, 0, 1},
      {"lower slot refuses the depth", {0, 0}, {5, 0}, {25, 0}, {20, 0}, false, false, 1, false, 0, 0, 0},
      {"geometry against rectangle", {0, 0}, {5, 0}, {25, 0}, {20, 0}, false, false, 0, true, 1, 0, 1},
      {"rectangle against geometry", {0, 0}, {5, 0}, {25, 0}, {20, 0}, false, false, 0, true, 0, 1, 1},
      {"unknown type tests nothing", {0, 0}, {5, 0}, {25, 0}, {20, 0}, false, false, 0, true, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PairScene s(c.fromA, c.toA, c.fromB, c.toB);
    s.a->SetUpdateOnIdle(c.idleA);
    s.b->SetUpdateOnIdle(c.idleB);
    s.b->SetZCollision(static_cast<uint8_t>(c.zB));
    // b accepts a's depth 0 in every case, so only a's flag for b's depth varies.
    s.b->SetCanCollid(0, true);
    s.a->SetCanCollid(static_cast<uint32_t>(c.zB), c.aAcceptsB);
    s.a->SetCollisionType(c.typeA);
    s.b->SetCollisionType(c.typeB);
    s.engine.Update(1.0f / 60);
    EXPECT_EQ(s.a->results.currentBoundingRectanglesNumber, c.contacts);
    EXPECT_EQ(s.b->results.currentBoundingRectanglesNumber, c.contacts);
    // A resting pair reports its start positions as the contact positions.
    if (c.contacts && c.fromA == c.toA) {
      EXPECT_EQ(s.a->results.boundingRectangles[0].contactPosition, c.fromA);
      EXPECT_EQ(s.b->results.boundingRectangles[0].contactPosition, c.fromB);
    }
  }
}

TEST_F(CollisionTest, RestingLowerSlotIsTakenByTheMovingOne) {
  // a rests while b moves from 30 to 15, ending with its left edge at 5, inside a's square. The
  // moving object records the other's slot as its candidate, even though the resting one has the
  // lower slot.
  PairScene s(Vector2D(0, 0), Vector2D(0, 0), Vector2D(30, 0), Vector2D(15, 0));
  s.engine.Update(1.0f / 60);
  EXPECT_TRUE(s.a->GetCandidates().empty());
  EXPECT_EQ(s.b->GetCandidates(), std::vector<int32_t>{1});
}

// ---- Layer: statics in the grid, slots ----

TEST_F(CollisionTest, StaticShapesEnterTheCellsTheyTouch) {
  CollisionEngine engine;
  engine.AddLayer();  // default grid: 6 x 4 cells of 100
  auto* segment = new ("Collision_test", __LINE__) StaticCollisionLineSegment();
  // The segment runs from x -50 to 30 at y 20. It clamps into column 0, row 0 only.
  segment->SetLineSegment(new Math::LineSegment2D(Vector2D(-50, 20), Vector2D(30, 20)));
  // The first segment and the first circle each get the first id of their kind, and the circle's
  // depth 3 is packed into its handle.
  EXPECT_EQ(engine.AddObject(segment, 0, Vector2D()), MakeCollisionHandle(3536, 0, 0));
  auto* circle = new ("Collision_test", __LINE__) StaticCollisionCircle();
  circle->SetCircle(new Math::Circle2D(Vector2D(100, 100), 30));
  circle->SetZCollision(3);
  EXPECT_EQ(engine.AddObject(circle, 0, Vector2D()), MakeCollisionHandle(536, 0, 3));

  const CollisionGrid& grid = engine.GetLayer(0)->GetGrid();
  for (int32_t c = 0; c < grid.GetColumns(); ++c) {
    for (int32_t r = 0; r < grid.GetRows(); ++r) {
      EXPECT_EQ(grid.Cell(c, r).staticLineSegments.GetCount(), (c == 0 && r == 0) ? 1 : 0) << c << "," << r;
      // The circle spans 70..130 on both axes, so it touches columns 0 and 1 and rows 0 and 1.
      EXPECT_EQ(grid.Cell(c, r).staticCircles.GetCount(), (c <= 1 && r <= 1) ? 1 : 0) << c << "," << r;
    }
  }
  // A new grid leaves the statics out.
  engine.SetLayerGrid(0, Vector2D(), 640, 480, 100);
  EXPECT_EQ(engine.GetLayer(0)->GetGrid().Cell(0, 0).staticCircles.GetCount(), 0);
}

TEST_F(CollisionTest, FreedDynamicSlotsAreReusedFirstInFirstOut) {
  CollisionActor* actor = MakeRectangleActor(KelRect(1, -1, 1, -1));
  CollisionEngine engine;
  engine.AddLayer();
  std::vector<CollisionHandle> h;
  // Four objects take slots 1 to 4, which are ids 9536 to 9539.
  for (int i = 0; i < 4; ++i) h.push_back(engine.AddObject(MakeObject(actor), 0, Vector2D()));
  EXPECT_EQ(h[0], 9536u);
  engine.RemoveObject(h[2]);
  engine.RemoveObject(h[2]);  // an empty slot is not freed twice
  engine.RemoveObject(h[1]);
  // Freed slots are listed in the order they were freed: 3, then 2.
  EXPECT_EQ(engine.GetLayer(0)->GetFreeDynamicSlots(), (std::vector<int32_t>{3, 2}));
  DynamicObject* reused = MakeObject(actor);
  reused->SetZCollision(5);
  // The oldest freed slot, 3, is taken first, with the new object's depth 5 in its handle. Slot 2
  // comes next, and only then the next new slot, 5, which is id 9540.
  EXPECT_EQ(engine.AddObject(reused, 0, Vector2D()), MakeCollisionHandle(9538, 0, 5));
  EXPECT_EQ(engine.AddObject(MakeObject(actor), 0, Vector2D()), 9537u);
  EXPECT_EQ(engine.AddObject(MakeObject(actor), 0, Vector2D()), 9540u);
  engine.Clear();
  DeleteCollisionActor(actor);
}

TEST_F(CollisionTest, KindsOutOfSlotsRefuseNewObjects) {
  CollisionEngine engine;
  engine.AddLayer();
  engine.SetLayerGrid(0, Vector2D(), 100, 100, 100);
  // The 100 by 100 grid puts every circle in one cell. The ids run from 536 up to 535 +
  // kMaxStaticCircleSlot.
  for (int i = 1; i <= kMaxStaticCircleSlot; ++i) {
    auto* c = new ("Collision_test", __LINE__) StaticCollisionCircle();
    c->SetCircle(new Math::Circle2D(Vector2D(10, 10), 1));
    ASSERT_EQ(engine.AddObject(c, 0, Vector2D()), static_cast<uint32_t>(535 + i));
  }
  auto* extra = new ("Collision_test", __LINE__) StaticCollisionCircle();
  extra->SetCircle(new Math::Circle2D(Vector2D(10, 10), 1));
  EXPECT_EQ(engine.AddObject(extra, 0, Vector2D()), 0u);  // 3535 would be a segment's id
  // An object whose handle came back as 0 is deleted here by the test.
  delete extra;
  for (int i = 1; i <= kMaxTileMapSlot; ++i)
    ASSERT_EQ(engine.AddObject(new ("Collision_test", __LINE__) TileMap(), 0, Vector2D()),
              static_cast<uint32_t>(8535 + i));
  auto* map = new ("Collision_test", __LINE__) TileMap();
  EXPECT_EQ(engine.AddObject(map, 0, Vector2D()), 0u);  // 9535 would be a dynamic id
  delete map;
  map = new ("Collision_test", __LINE__) TileMap();
  EXPECT_EQ(engine.AddObject(map, 3, Vector2D()), 0u) << "no layer 3";
  delete map;
}

// ---- Engine ----

TEST_F(CollisionTest, ClearRestartsLayersAndRunningIds) {
  CollisionEngine engine;
  engine.AddLayer();
  engine.AddLayer();
  StaticCollisionCircle c1, c2;
  StaticCollisionLineSegment s1;
  // Two AddLayer calls leave the shared layer counter at 2.
  EXPECT_EQ(LayerIndexCounter, 2);
  engine.Clear();
  EXPECT_EQ(engine.GetLayerCount(), 0);
  EXPECT_EQ(engine.AddLayer(), 0);
  EXPECT_EQ(engine.GetLayer(0)->GetLayerIndex(), 0);
  // After Clear, each kind counts its own ids from 1. The first circle and the first segment both
  // get 1, the second circle gets 2, and a tile map gets 1.
  StaticCollisionCircle first;
  StaticCollisionLineSegment firstSegment, secondSegment;
  StaticCollisionCircle second;
  EXPECT_EQ(first.GetId(), 1u);
  EXPECT_EQ(firstSegment.GetId(), 1u);
  EXPECT_EQ(second.GetId(), 2u);
  EXPECT_EQ(TileMap().id, 1);

  // Clones take fresh ids and shapes of their own.
  first.SetUserId(42);
  first.SetCircle(new Math::Circle2D(Vector2D(1, 1), 2));
  // The clone takes the next circle id, 3, copies the user id, and gets a circle object of its
  // own.
  StaticCollisionCircle* clone = first.Clone();
  EXPECT_EQ(clone->GetId(), 3u);
  EXPECT_EQ(clone->GetUserId(), 42);
  EXPECT_NE(clone->GetCircle(), first.GetCircle());
  delete clone;
}

TEST_F(CollisionTest, NoneValuesAndOtherKindsDoNothing) {
  CollisionActor* actor = MakeRectangleActor(KelRect(1, -1, 1, -1));
  CollisionEngine engine;
  engine.AddLayer();
  const CollisionHandle dynamicHandle = engine.AddObject(MakeObject(actor), 0, Vector2D());
  auto* circle = new ("Collision_test", __LINE__) StaticCollisionCircle();
  circle->SetCircle(new Math::Circle2D(Vector2D(1, 1), 2));
  const CollisionHandle circleHandle = engine.AddObject(circle, 0, Vector2D());
  // 9535 lies below the dynamic range, 534 below the circles, 7000 in the reserved range, and
  // layer 9 does not exist. Every call ignores them, and SetObjectZCollision returns 0.
  for (CollisionHandle none : {CollisionHandle(9535), MakeCollisionHandle(9535, 0, 3), CollisionHandle(534),
                               CollisionHandle(7000), MakeCollisionHandle(9536, 9, 0)}) {
    engine.RemoveObject(none);
    EXPECT_EQ(engine.GetCollisionResults(none), nullptr);
    EXPECT_EQ(engine.GetObject(none), nullptr);
    EXPECT_EQ(engine.SetObjectZCollision(none, 3), 0u);
  }
  // A static circle has no result set and is never reported as in collision.
  EXPECT_EQ(engine.GetCollisionResults(circleHandle), nullptr);
  EXPECT_FALSE(engine.ObjectInCollision(circleHandle));
  ASSERT_NE(engine.GetCollisionResults(dynamicHandle), nullptr);
  EXPECT_EQ(engine.GetObject(dynamicHandle)->GetInfo()->GetType(), COLLISION_TYPE_DYNAMIC);

  int owner = 0;
  // The copy takes the next dynamic slot, the given position and the given user data. Copying the
  // static circle gives the next circle id, 537.
  const CollisionHandle copy = engine.AddObjectCopy(dynamicHandle, Vector2D(4, 4), &owner);
  EXPECT_EQ(copy, 9537u);
  EXPECT_EQ(engine.GetObject(copy)->GetUserData(), &owner);
  EXPECT_EQ(engine.GetDynamicObject(copy)->GetPosition(), Vector2D(4, 4));
  EXPECT_EQ(engine.AddObjectCopy(circleHandle, Vector2D(), nullptr), 537u);
  // The engine sets the depth through the object's setter, so 255 is stored as 254.
  engine.SetObjectZCollision(dynamicHandle, 255);
  EXPECT_EQ(engine.GetDynamicObject(dynamicHandle)->GetZCollision(), 254);
  engine.Clear();
  DeleteCollisionActor(actor);
}

// ---- Snapshots ----

// Two layers: dynamic objects (one slot freed), statics, a tile map, a
// grid of its own, one frame run so that results and candidates exist.
struct SnapshotScene {
  CollisionEngine engine;
  CollisionActor* actor = MakeRectangleActor(KelRect(10, -10, 10, -10));

  SnapshotScene() {
    engine.AddLayer();
    engine.AddLayer();
    // Layer 1 gets a grid of 100-unit cells, 400 by 300, from (-100, -100), which gives 5 columns.
    engine.SetLayerGrid(1, Vector2D(-100, -100), 400, 300, 100);
    Place(engine, 0, MakeObject(actor), Vector2D(0, 0));
    Place(engine, 0, MakeObject(actor), Vector2D(100, 100));
    Place(engine, 0, MakeObject(actor), Vector2D(25, 0));
    // Freeing slot 2 leaves an entry in the free list, which the snapshot must carry.
    engine.RemoveObject(9537);
    // Object 1 ends at (5, 0) and object 3 at (20, 0). Their squares overlap, so the update
    // records a contact.
    engine.SetObjectPosition(9536, Vector2D(5, 0));
    engine.SetObjectPosition(9538, Vector2D(20, 0));
    auto* circle = new ("Collision_test", __LINE__) StaticCollisionCircle();
    circle->SetCircle(new Math::Circle2D(Vector2D(150, 150), 40));
    circle->SetUserId(7);
    engine.AddObject(circle, 0, Vector2D());
    auto* segment = new ("Collision_test", __LINE__) StaticCollisionLineSegment();
    segment->SetLineSegment(new Math::LineSegment2D(Vector2D(0, 50), Vector2D(250, 60)));
    engine.AddObject(segment, 1, Vector2D());
    // The tile map holds 3 columns of 2 cells, indexed cells[column][row]. Only cell (1, 1) uses
    // the one tile, whose two frames last 0.5 each and carry ids 9 and 11.
    auto* map = new ("Collision_test", __LINE__) TileMap();
    map->rows = 2;
    map->columns = 3;
    map->dimension = 32;
    map->tileCount = 1;
    map->tiles.resize(1);
    const int32_t images[2] = {4, 5};
    const float durations[2] = {0.5f, 0.5f};
    const uint8_t ids[2] = {9, 11};
    map->tiles[0].Init(2, images, durations, ids);
    map->cells.assign(3, std::vector<Cell>(2));
    map->cells[1][1].myTileIndex = 0;
    map->cells[1][1].tile = &map->tiles[0];
    map->cells[1][1].isUsed = 1;
    engine.AddObject(map, 1, Vector2D(10, 10));
    // 33 differs from the default of 20, so a correct load must restore it.
    CollisionEngine::SetMaximumInterpolationValue(33);
    engine.Update(0.5f);  // the tile moves on to its second frame
  }
  ~SnapshotScene() {
    engine.Clear();
    DeleteCollisionActor(actor);
  }
  Bytes Save() const {
    Core::MemoryFile f;
    engine.Save(f);
    return BytesOf(f);
  }
};

TEST_F(CollisionTest, SnapshotRoundTripRestoresEveryCounter) {
  Bytes bytes;
  uint32_t circles = 0, segments = 0;
  int32_t maps = 0;
  {
    SnapshotScene scene;
    ASSERT_EQ(scene.engine.GetDynamicObject(9536)->results.currentBoundingRectanglesNumber, 1);
    StaticCollisionCircle::SetIdCounter(17);  // the counter as it stands when written
    bytes = scene.Save();
    // The counters as they stood after the save, to compare with after loading.
    circles = StaticCollisionCircle::GetIdCounter();
    segments = StaticCollisionLineSegment::GetIdCounter();
    maps = TileMap::GetIdCounter();
  }
  ResetLibrary();
  // Different values are set before loading, so the load must overwrite each counter.
  StaticCollisionLineSegment::SetIdCounter(99);
  LayerIndexCounter = 40;

  CollisionEngine loaded;
  Core::MemoryFile in(bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(loaded.Load(in));
  // The load consumes the stream exactly, leaving nothing unread.
  EXPECT_EQ(in.GetRemaining(), 0);
  EXPECT_EQ(MaximumInterpolationValue, 33);
  EXPECT_EQ(StaticCollisionCircle::GetIdCounter(), circles);
  EXPECT_EQ(StaticCollisionCircle::GetIdCounter(), 17u);
  EXPECT_EQ(StaticCollisionLineSegment::GetIdCounter(), segments);
  EXPECT_EQ(TileMap::GetIdCounter(), maps);
  EXPECT_EQ(LayerIndexCounter, 2);
  ASSERT_EQ(loaded.GetLayerCount(), 2);
  EXPECT_EQ(loaded.GetLayer(1)->GetLayerIndex(), 1);
  // The free list comes back with slot 2 still empty.
  EXPECT_EQ(loaded.GetLayer(0)->GetFreeDynamicSlots(), std::vector<int32_t>{2});
  EXPECT_EQ(loaded.GetObject(9537), nullptr);
  const DynamicObject* a = loaded.GetDynamicObject(9536);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->results.currentBoundingRectanglesNumber, 1);
  // The partner pointer in a result is not carried, so it comes back as null.
  EXPECT_EQ(a->results.boundingRectangles[0].otherUserData, nullptr);
  EXPECT_EQ(loaded.GetLayer(1)->GetGrid().GetColumns(), 5);
  // The tile map is the first of its kind in layer 1, at depth 0.
  const TileMap* map = static_cast<const TileMap*>(loaded.GetObject(MakeCollisionHandle(8536, 1, 0)));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->cells[1][1].GetCurrentId(), 11);  // the tile had moved on to its second frame

  // Everything the record carries comes back: writing again gives the same
  // bytes.
  Core::MemoryFile again;
  loaded.Save(again);
  EXPECT_EQ(BytesOf(again), bytes);

  // Loading appends to the layers already there.
  Core::MemoryFile in2(bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(loaded.Load(in2));
  EXPECT_EQ(loaded.GetLayerCount(), 4);
  loaded.Update(1.0f / 60);  // loaded objects have no actor: they sit out
}

// Where things lie in SnapshotScene's stream, from the sizes of its parts.
struct SnapshotLayout {
  int32_t firstDynamic = 32;  // count, free list [2], three empty lists, capacity, counter
  int32_t secondDynamic = 0;
  int32_t firstResults = 0;
  int32_t circleBlock = 0;  // capacity, counter, then the circle record
  int32_t layer1 = 0;
  int32_t layer1Segments = 0;
  int32_t tileMap = 0;
  int32_t layer0Grid = 0;
  int32_t layer1Grid = 0;
};

int32_t SizeOf(const std::function<void(Core::File&)>& save) {
  Core::MemoryFile f;
  save(f);
  return f.GetSize();
}

SnapshotLayout LayoutOf(const SnapshotScene& scene) {
  SnapshotLayout l;
  const CollisionLayer& layer0 = *scene.engine.GetLayer(0);
  const CollisionLayer& layer1 = *scene.engine.GetLayer(1);
  const DynamicObject& a = *layer0.GetDynamicObject(1);
  // The sizes come from saving each part alone, so the offsets follow any change to a record's
  // width.
  const int32_t dynamicSize = SizeOf([&](Core::File& f) { a.Save(f); });
  l.secondDynamic = l.firstDynamic + dynamicSize;
  // The object's result set ends one byte before the end of the object's record.
  l.firstResults = l.firstDynamic + dynamicSize - 1 - SizeOf([&](Core::File& f) { a.results.Save(f); });
  l.circleBlock =
      l.secondDynamic + SizeOf([&](Core::File& f) { layer0.GetDynamicObject(3)->Save(f); });
  const int32_t layer0Size = SizeOf([&](Core::File& f) { layer0.Save(f); });
  // Layer 1 starts after the 4-byte layer count and all of layer 0.
  l.layer1 = 4 + layer0Size;
  // Each layer's grid is the last part of that layer's record.
  l.layer0Grid = l.layer1 - SizeOf([&](Core::File& f) { layer0.GetGrid().Save(f); });
  const int32_t total = l.layer1 + SizeOf([&](Core::File& f) { layer1.Save(f); });
  l.layer1Grid = total - SizeOf([&](Core::File& f) { layer1.GetGrid().Save(f); });
  // Layer 1: empty free lists, empty dynamic and circle kinds, then the
  // segment kind.
  l.layer1Segments = l.layer1 + 16 + 8 + 8;
  // The tile map record ends 26 bytes before layer 1's grid.
  l.tileMap = l.layer1Grid - (2 + 16 + 8) - SizeOf([&](Core::File& f) { layer1.GetTileMap(1)->Save(f); });
  return l;
}

TEST_F(CollisionTest, DamagedSnapshotsFailAndLeaveTheEngineAsItWas) {
  Bytes bytes;
  SnapshotLayout at;
  {
    SnapshotScene scene;
    bytes = scene.Save();
    at = LayoutOf(scene);
  }
  struct Case {
    const char* name;
    int32_t offset;
    int32_t expected;  // the value found there, to check the layout
    int32_t value;
    int width;  // 4, or 1 for a byte field
  };
  // Three list headers of 8 bytes and 64 bytes of edges.
  const int32_t kCellBytes = 3 * 8 + 64;  // an empty grid cell
  // Tile map record: head of 61 bytes, then the tile (count, 2 frames of 9
  // bytes, frame, timer, flag), then 3 x 2 cells of 5 bytes, column-major.
  const int32_t kTile = 61;
  // With two rows in column-major order, cell (1, 1) is index 1 * 2 + 1 = 3. Three 5-byte cells
  // therefore precede it, after the head, the tile's frame count, its two frames, and the 9 bytes
  // of frame, timer and flag.
  const int32_t kCell11 = kTile + 4 + 2 * 9 + 9 + 3 * 5;
  // The expected values confirm the layout: 2 layers, a free list of one entry holding slot 2, a
  // dynamic capacity of 25 and a counter of 4. Each patch puts a count, an index, a type word or a
  // depth outside what the loader accepts.
  const Case cases[] = {
      {"layer count huge", 0, 2, 1 << 30, 4},
      {"free list longer than the stream", 4, 1, 100000, 4},
      {"free slot at the counter", 8, 2, 4, 4},
      {"free slot zero", 8, 2, 0, 4},
      {"dynamic capacity below counter", 24, 25, 3, 4},
      {"dynamic counter zero", 28, 4, 0, 4},
      {"dynamic counter past the records", 28, 4, 6, 4},
      {"wrong type word", at.firstDynamic, 0, 2, 4},
      {"animation index negative", at.firstDynamic + 4, 0, -1, 4},
      {"frame index negative", at.firstDynamic + 8, 0, -3, 4},
      {"interpolation value 0", at.firstDynamic + 12, 33, 0, 4},
      {"slot index elsewhere", at.firstDynamic + 16, 1, 3, 4},
      {"depth 255", at.firstDynamic + 20, 0, 255, 1},
      {"source list huge", at.firstDynamic + 90, 0, 1 << 20, 4},
      {"source list negative", at.firstDynamic + 98, 0, -2, 4},
      {"sub-step count 0", at.firstDynamic + 121, 5, 0, 4},
      {"candidate capacity 0", at.firstDynamic + 396, 5, 0, 4},
      {"candidates as many as capacity", at.firstDynamic + 400, 1, 5, 4},
      {"candidate past the counter", at.firstDynamic + 404, 3, 4, 4},
      {"rectangle pool current at buffer", at.firstResults + 4, 1, 5, 4},
      {"rectangle pool buffer 0", at.firstResults, 5, 0, 4},
      {"second object slot", at.secondDynamic + 16, 3, 1, 4},
      {"circle capacity huge", at.circleBlock, 10, 1 << 20, 4},
      {"circle counter zero", at.circleBlock + 4, 2, 0, 4},
      {"circle type word", at.circleBlock + 8, 2, 3, 4},
      {"grid rows negative", at.layer0Grid + 16, 4, -1, 4},
      {"grid columns huge", at.layer0Grid + 20, 6, 1 << 20, 4},
      {"grid cell count above capacity", at.layer0Grid + 28 + 4, 2, 11, 4},
      {"grid list capacity huge", at.layer0Grid + 28, 10, 1 << 30, 4},
      {"segment counter past the records", at.layer1Segments + 4, 2, 3, 4},
      {"tile map type word", at.tileMap, 6, 0, 4},
      {"tile map rows huge", at.tileMap + 4 + 4 + 4 + 16 + 8 + 1 + 12, 2, 1 << 16, 4},
      {"tile count huge", at.tileMap + 4 + 4 + 4 + 16 + 8 + 1 + 20, 1, 1 << 20, 4},
      {"tile frame past its frames", at.tileMap + kTile + 4 + 2 * 9, 1, 2, 4},
      {"cell tile index past the tiles", at.tileMap + kCell11, 0, 1, 4},
      {"cell tile index below -1", at.tileMap + kCell11, 0, -2, 4},
      {"segment cell slot past the counter", at.layer1Grid + 28 + 5 * kCellBytes + 16 + 8, 1, 2, 4},
  };
  // For each damaged stream, the target must refuse it, mark the file as failed, and save the same
  // bytes as before. Every global that a load restores must also keep its value, so a failed load
  // changes nothing.
  auto expectUnchanged = [](CollisionEngine& engine, const Bytes& data, const char* name) {
    const Bytes before = [&] {
      Core::MemoryFile f;
      engine.Save(f);
      return BytesOf(f);
    }();
    const int32_t mi = MaximumInterpolationValue;
    const uint8_t li = LayerIndexCounter;
    const uint32_t sc = StaticCollisionCircle::GetIdCounter(), ss = StaticCollisionLineSegment::GetIdCounter();
    const int32_t tm = TileMap::GetIdCounter();
    Core::MemoryFile in(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_FALSE(engine.Load(in)) << name;
    EXPECT_TRUE(in.IsFailed()) << name;
    Core::MemoryFile after;
    engine.Save(after);
    EXPECT_EQ(BytesOf(after), before) << name;
    EXPECT_EQ(MaximumInterpolationValue, mi) << name;
    EXPECT_EQ(LayerIndexCounter, li) << name;
    EXPECT_EQ(StaticCollisionCircle::GetIdCounter(), sc) << name;
    EXPECT_EQ(StaticCollisionLineSegment::GetIdCounter(), ss) << name;
    EXPECT_EQ(TileMap::GetIdCounter(), tm) << name;
  };

  CollisionEngine target;  // an engine with a layer of its own, which must survive
  target.AddLayer();
  {
    // The undamaged stream loads, so each failure below comes from its patch alone.
    Core::MemoryFile good(bytes.data(), static_cast<int32_t>(bytes.size()));
    CollisionEngine check;
    ASSERT_TRUE(check.Load(good));
  }
  for (const Case& c : cases) {
    ASSERT_LE(static_cast<std::size_t>(c.offset + c.width), bytes.size()) << c.name;
    int32_t found = 0;
    std::memcpy(&found, bytes.data() + c.offset, static_cast<std::size_t>(c.width));
    // A mismatch here means the layout computed above no longer matches the stream; it says
    // nothing about the loader.
    ASSERT_EQ(found, c.expected) << c.name << " (layout)";
    Bytes bad = bytes;
    std::memcpy(bad.data() + c.offset, &c.value, static_cast<std::size_t>(c.width));
    expectUnchanged(target, bad, c.name);
  }
  // Every truncation fails as well.
  for (std::size_t n = 0; n < bytes.size(); n += (n < 600 ? 1 : 7)) {
    // Every prefix up to 600 bytes is tried, then every seventh length, which keeps the loop short
    // over the larger records.
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    expectUnchanged(target, cut, "truncated");
  }
  // After all these loads, the target still holds only its own layer.
  EXPECT_EQ(target.GetLayerCount(), 1);
}

// ---- Script tables ----

TEST_F(CollisionTest, ResultTablesAreBuiltFromTheScriptConstructors) {
  lua_State* L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  // The Push functions build their tables by calling these global constructors by name, so the
  // script only has to define them. Each constructor tags its table with a className.
  ASSERT_EQ(luaL_dostring(L, R"(
    function CreateBRECT_C() return { className = "BRECT_C" } end
    function CreateCIR_C() return { className = "CIR_C" } end
    function CreateDGEO_C() return { className = "DGEO_C" } end
    function CreatePoint() return { className = "Point2D" } end
    function CreateVector() return { className = "Vector2D" } end
    function CreateArrayTable(a, b, c, d) return { a, b, c, d } end
    function CreateArrayTableVar(...) return { ... } end
  )"), 0);

  // A null record pushes nothing and returns -1.
  EXPECT_EQ(PushBRECT_C(L, nullptr), -1);
  EXPECT_EQ(lua_gettop(L), 0);

  BRECT_C rect;
  rect.id = 9537;
  rect.rectangleIntersection = KelRect(4, 1, 2, 3);
  rect.contactPosition = Vector2D(6, 7);
  // Each push leaves one table on the stack. It is stored as a global so the script can read it,
  // which leaves the stack empty again.
  EXPECT_EQ(PushBRECT_C(L, &rect), 1);
  lua_setglobal(L, "rect");
  CIR_C circle;
  circle.numberOfIntersectedPoints = 2;
  circle.contactPoint[1] = Vector2D(8, 9);
  circle.myLineSegmentUserId[3] = 5;
  EXPECT_EQ(PushCIR_C(L, &circle), 1);
  lua_setglobal(L, "circle");
  DGEO_C geometry;
  EXPECT_EQ(PushDGEO_C(L, &geometry), 1);
  lua_setglobal(L, "geometry");
  EXPECT_EQ(lua_gettop(L), 0);

  // Lua arrays start at 1, so contactPoint[1] and myLineSegmentUserId[3] in C++ appear as
  // contactPoint[2] and myLineSegmentUserId[4]. Points and vectors are built with their own
  // constructors, and the geometry carries its pools of five entries.
  ASSERT_EQ(luaL_dostring(L, R"(
    return rect.className == "BRECT_C" and rect.id == 9537 and rect.rectangleIntersection.left == 1
       and rect.contactPosition.className == "Point2D" and rect.contactPosition.Y == 7
       and circle.numberOfIntersectedPoints == 2 and circle.contactPoint[2].X == 8
       and circle.normal[1].className == "Vector2D" and circle.myLineSegmentUserId[4] == 5
       and circle.myCircleUserId[1] == 192038273
       and #geometry.lineSegments == 5 and geometry.circles[5].className == "CIR_C"
       and geometry.buffer_Circles == 5
  )"), 0);
  // The chunk returns a single boolean that combines every check.
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_close(L);
}

}  // namespace
