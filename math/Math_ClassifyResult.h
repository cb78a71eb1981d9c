// Result codes shared by the 2D geometry tests, the plane side test and the
// frustum test. The numbers are part of the interface (scripts and saved
// collision results carry them), hence the gaps.
#pragma once

namespace Math {

enum ClassifyResult : int {
  CLASSIFY_CROSS = 0,              // one crossing point; point on a circle; partly inside
  CLASSIFY_NONE = 1,               // no contact
  CLASSIFY_OUTSIDE = 2,            // outside / apart
  CLASSIFY_INSIDE = 3,             // inside
  CLASSIFY_FRONT = 8,              // in front of a plane
  CLASSIFY_BACK = 9,               // behind a plane
  CLASSIFY_TANGENT = 13,           // one touching point
  CLASSIFY_ONE_POINT = 14,         // one crossing point
  CLASSIFY_TWO_POINTS = 15,        // two crossing points
  CLASSIFY_COLLINEAR = 19,         // collinear and overlapping; the same circle
  CLASSIFY_PARALLEL = 20,          // parallel, not on one line
  CLASSIFY_COLLINEAR_APART = 21,   // on one line but apart
  CLASSIFY_RAYS_SEGMENT = 22,      // two rays overlapping in a segment
  CLASSIFY_RAYS_RAY = 23,          // two rays overlapping in a ray
  CLASSIFY_CONTAINS = 26,          // the other circle lies inside this one
  CLASSIFY_TOUCH_INSIDE = 27,      // circles touching from inside
  CLASSIFY_TOUCH_OUTSIDE = 28,     // circles touching from outside
};

}  // namespace Math
