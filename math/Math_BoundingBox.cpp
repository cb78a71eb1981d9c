/*
 * Builds axis-aligned boxes either from a minimum and maximum corner or as the hull of the corners
 * of other boxes. Both paths end in Build, which fills the centre, the eight corners and the six
 * face planes. MergeBoundingBoxes copies its two boxes into the shared two-element scratch list
 * when CreateScratchList has made it, and into a local array otherwise; either way it gets the
 * same box. ReleaseScratchList deletes the list and clears the pointer, so later merges take the
 * local path.
 */
#include "math/Math_BoundingBox.h"

#include "core/Core_Memory.h"

namespace Math {

namespace {
// Created and released by Engine::Main; lives for the whole run.
std::vector<BoundingBox>* g_scratchList = nullptr;
}  // namespace

BoundingBox::BoundingBox(const BoundingBox* boxes, int count, float margin) {
  // A null pointer or a count of zero or less leaves every member default-constructed.
  if (!boxes || count <= 0) return;

  Vector3D lo = boxes[0].corners[0];
  Vector3D hi = lo;
  for (int i = 0; i < count; ++i) {
    for (const Vector3D& p : boxes[i].corners) {
      // The else-if is enough because lo never exceeds hi: a value above hi cannot also be below
      // lo. For example, from lo.x = hi.x = 1, the values 3 and then 0 give hi.x = 3 and lo.x = 0.
      if (p.x > hi.x) hi.x = p.x; else if (p.x < lo.x) lo.x = p.x;
      if (p.y > hi.y) hi.y = p.y; else if (p.y < lo.y) lo.y = p.y;
      if (p.z > hi.z) hi.z = p.z; else if (p.z < lo.z) lo.z = p.z;
    }
  }
  Build(lo, hi, margin);
}

BoundingBox::BoundingBox(const std::vector<BoundingBox>& boxes, float margin)
    : BoundingBox(boxes.data(), static_cast<int>(boxes.size()), margin) {}

BoundingBox::BoundingBox(const Vector3D& minimum, const Vector3D& maximum) {
  Build(minimum, maximum, 0.0f);
}

void BoundingBox::Build(const Vector3D& lo, const Vector3D& hi, float margin) {
  // A negative margin is treated as 0, so the box can never shrink below the input.
  if (margin < 0.0f) margin = 0.0f;
  // The margin grows the corners only; the centre stays where it was.
  centre = Vector3D((lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, (lo.z + hi.z) / 2.0f);

  const float X = hi.x + margin, Y = hi.y + margin, Z = hi.z + margin;
  const float x = lo.x - margin, y = lo.y - margin, z = lo.z - margin;
  corners[0] = Vector3D(X, Y, Z);
  corners[1] = Vector3D(x, Y, Z);
  corners[2] = Vector3D(x, Y, z);
  corners[3] = Vector3D(X, Y, z);
  corners[4] = Vector3D(X, y, Z);
  corners[5] = Vector3D(x, y, Z);
  corners[6] = Vector3D(x, y, z);
  corners[7] = Vector3D(X, y, z);

  const Vector3D* k = corners;
  // Each normal is the cross product of two edges from one corner, so its length is the face area.
  // For the top face, k3 - k0 = (0, 0, -dz) and k1 - k0 = (-dx, 0, 0), which gives (0, dx·dz, 0),
  // pointing along +y.
  faces[FACE_TOP].Set(k[0], CrossProduct(k[3] - k[0], k[1] - k[0]));
  faces[FACE_BOTTOM].Set(k[4], CrossProduct(k[5] - k[4], k[7] - k[4]));
  faces[FACE_FRONT].Set(k[4], CrossProduct(k[0] - k[4], k[5] - k[4]));
  faces[FACE_BACK].Set(k[6], CrossProduct(k[2] - k[6], k[7] - k[6]));
  faces[FACE_RIGHT].Set(k[4], CrossProduct(k[7] - k[4], k[0] - k[4]));
  faces[FACE_LEFT].Set(k[5], CrossProduct(k[1] - k[5], k[6] - k[5]));
}

BoundingBox MergeBoundingBoxes(const BoundingBox& a, const BoundingBox& b, float margin) {
  if (!g_scratchList) {
    // Outside Engine::Main (tools, tests): same result from a local pair.
    const BoundingBox pair[2] = {a, b};
    return BoundingBox(pair, 2, margin);
  }
  (*g_scratchList)[0] = a;
  (*g_scratchList)[1] = b;
  return BoundingBox(*g_scratchList, margin);
}

void CreateScratchList() {
  // Only creates the list when none exists, so a repeated call keeps the current list instead of
  // replacing it.
  if (!g_scratchList) {
    g_scratchList = new ("Math_BoundingBox", __LINE__) std::vector<BoundingBox>(2);
  }
}

void ReleaseScratchList() {
  // Deleting a null pointer does nothing, so releasing twice is harmless; the reset pointer makes
  // HasScratchList false.
  delete g_scratchList;
  g_scratchList = nullptr;
}

bool HasScratchList() { return g_scratchList != nullptr; }

}  // namespace Math
