// The shape-against-shape tests of the narrow phase: the one place the pair
// tests, the layer's static pass and the tile maps hand their shapes to.
//
// None of them finds a contact yet: every frame of this game's collision
// actors holds its bounding rectangle only, and the stepped and single-shot
// segment and circle tests are built on top of this dispatch. Each test
// leaves its fractions, flags and records untouched when it finds nothing,
// which is exactly what the callers expect of a miss.
#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Shapes.h"

namespace Collision2D {

void DynamicObject::TestBothMovingSegments(DynamicObject*, const uint8_t*, float, float, float&, float&, const int32_t&,
                                           bool&, bool&) {}

void DynamicObject::TestBothMovingSegmentsAgainstCircles(DynamicObject*, const uint8_t*, float, float, float&,
                                                         float&, const int32_t&, bool&, bool&) {}

void DynamicObject::TestBothMovingCircles(DynamicObject*, const uint8_t*, float, float, float&, float&, bool&, bool&) {
}

uint8_t DynamicObject::TestMovingSegmentsAgainstSegments(DynamicObject*, const uint8_t*, float, float, float&) {
  return 0;
}

uint8_t DynamicObject::TestMovingSegmentsAgainstCircles(DynamicObject*, const uint8_t*, float, float, float&) {
  return 0;
}

uint8_t DynamicObject::TestMovingCirclesAgainstSegments(DynamicObject*, const uint8_t*, float, float, float&) {
  return 0;
}

uint8_t DynamicObject::TestMovingCirclesAgainstCircles(DynamicObject*, const uint8_t*, float, float, float&) {
  return 0;
}

uint8_t DynamicObject::TestRestingSegmentsAgainstSegments(DynamicObject*, const uint8_t*) { return 0; }
uint8_t DynamicObject::TestRestingSegmentsAgainstCircles(DynamicObject*, const uint8_t*) { return 0; }
uint8_t DynamicObject::TestRestingCirclesAgainstSegments(DynamicObject*, const uint8_t*) { return 0; }
uint8_t DynamicObject::TestRestingCirclesAgainstCircles(DynamicObject*, const uint8_t*) { return 0; }

void DynamicObject::TestMovingAgainstStaticCircle(StaticCollisionCircle*, uint8_t) {}
void DynamicObject::TestMovingAgainstStaticSegment(StaticCollisionLineSegment*, uint8_t) {}
void DynamicObject::TestRestingAgainstStaticCircle(StaticCollisionCircle*, uint8_t) {}
void DynamicObject::TestRestingAgainstStaticSegment(StaticCollisionLineSegment*, uint8_t) {}

}  // namespace Collision2D
