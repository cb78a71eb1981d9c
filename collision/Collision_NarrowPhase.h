// What the narrow-phase units share (not the library's interface):
// small vector helpers, the sub-step poses of an object's shapes, the
// writers that apply the contact-time rule to the result records, and the
// swept contact geometry of one moving shape against a shape held still.
//
// Design note (records). Two moving-object families write into the pair's
// open DGEO_C of each object: an EntryWriter per object and call keeps the
// object's contact time, knows which list its entries go to (CIR_C when the
// other party's shape is a circle, LNS_C when it is a segment) and whether
// this call holds a written entry not yet committed. Only such an entry is
// ever committed or mirrored: an entry slot that no test wrote this frame
// holds nothing but unset ids or a stale contact, so committing it would
// hand the physics a contact that never happened. Static partners collect
// every contact of one test call in a single record (StaticRecordWriter).
#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/Collision_DynamicObject.h"
#include "math/Math_Circle2D.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Vector2D.h"

namespace Collision2D {
namespace Narrow {

using Math::Vector2D;

// Best fraction before any contact of a sub-step.
constexpr float kNoContact = 2.0f;
// Distance of an end point that found nothing.
constexpr float kNoDistance = 2000000.0f;
// Two crossings this close along their paths count as simultaneous.
constexpr float kSimultaneous = 0.0005f;

// Normalised copy; a vector shorter than 0.0005 stays as it is.
inline Vector2D Unit(Vector2D v) {
  v.Normalize();
  return v;
}
inline Vector2D LeftNormal(const Vector2D& d) { return Vector2D(-d.y, d.x); }
inline float Dot(const Vector2D& a, const Vector2D& b) { return a.x * b.x + a.y * b.y; }
inline float Distance(const Vector2D& a, const Vector2D& b) { return (a - b).Length(); }
inline float NotNegative(float v) { return v < 0.0f ? 0.0f : v; }
// part / whole as a fraction of a path; a path of no length is met at its
// start (0) instead of dividing by zero.
inline float Fraction(float part, float whole) { return whole != 0.0f ? part / whole : 0.0f; }
// Foot of q on the line p + t v. A direction of no length (a segment that
// shrank to a point, a circle that does not move) has no line: q itself.
Vector2D FootOnLine(const Vector2D& q, const Vector2D& p, const Vector2D& v);
// Distance from q to the line p + t v (to p when v has no length).
float DistanceToLine(const Vector2D& q, const Vector2D& p, const Vector2D& v);

// The ray tests the sweeps cast; `point` (and `points`) as the geometry
// classes write them.
int RayAtSegment(const Vector2D& origin, const Vector2D& direction, const Math::LineSegment2D& segment,
                 Vector2D& point);
int RayAtCircle(const Vector2D& origin, const Vector2D& direction, const Vector2D& centre, float radius,
                Vector2D* points);

// ---- Shapes of an object in one sub-step ----

// Shapes of the current frame that have working shapes (a frame may list
// more than the actor's largest frame only if it was changed after binding).
std::size_t SegmentCount(const DynamicObject& o);
std::size_t CircleCount(const DynamicObject& o);
int32_t SegmentUserId(const DynamicObject& o, std::size_t i);
int32_t CircleUserId(const DynamicObject& o, std::size_t i);

struct SubStep {
  float l;     // fraction of the frame per sub-step (1/n)
  float k;     // number of the sub-step, 1..n
  int32_t n;   // sub-steps of the test
  float t0;    // (k - 1) l
  float t1;    // k l
  bool first;  // sub-step 1 starts from the old-pose shapes
};
inline SubStep MakeSubStep(float l, float k, int32_t n) { return SubStep{l, k, n, (k - 1.0f) * l, k * l, k == 1.0f}; }

// Segment i at the sub-step start (the old-pose shape in sub-step 1) and
// end; the end is written into the object's sub-step shape. False for a
// frame entry without a shape.
bool PoseSegment(DynamicObject& o, std::size_t i, const SubStep& s, Math::LineSegment2D& start,
                 Math::LineSegment2D& end);
bool PoseCircle(DynamicObject& o, std::size_t i, const SubStep& s, Vector2D& c0, Vector2D& c1, float& radius);

// ---- Records ----

// Writes one contact of one or two points into an entry.
void FillEntry(ShapeContact_C& e, int32_t points, const Vector2D* contactPoints, const Vector2D* normals, float depth,
               int32_t partnerShapeUserId, bool ownCircle, int32_t ownShapeUserId);

// One object's entries of one call in its open DGEO_C (see the design
// note). `partnerCircle`: entries go to CIR_C, else LNS_C; `ownCircle`: the
// object's own shape is a circle (which per-shape user id is written).
class EntryWriter {
 public:
  EntryWriter(DynamicObject& owner, bool partnerCircle, bool ownCircle, float& time)
      : owner_(owner), partnerCircle_(partnerCircle), ownCircle_(ownCircle), time_(time) {}

  // The contact-time rule for a contact at fraction tc: null when a
  // contact of an earlier time is held, else the entry to fill (after
  // dropping later entries, or committing this call's entry of the same
  // time). Thickness contacts come here with tc = 0.
  ShapeContact_C* Ordinary(float tc);
  // The rule of contacts at the end of the sub-step (tc = 1): written
  // whatever earlier time is held, added to its entries.
  ShapeContact_C* EndOfSubStep();
  // The entry returned above was filled.
  void Written() { pending_ = true; }

  bool HasPending() const { return pending_; }
  // Commits this call's entry, if it holds one.
  void Commit();
  // Copies `from`'s entry in hand into this object's entry in hand,
  // normals reversed and the two user ids swapped over.
  void MirrorFrom(const EntryWriter& from);
  float& Time() { return time_; }

 private:
  DGEO_C& Record() const { return owner_.results.OpenGeometry(); }
  ShapeContact_C& InHand() const;
  void DropAll();

  DynamicObject& owner_;
  bool partnerCircle_;
  bool ownCircle_;
  float& time_;
  bool pending_ = false;
};

// The closing step of a call with two moving objects: mirrors a contact
// into the partner that did not approach, and commits each entry once.
void CloseMovingPair(EntryWriter& a, EntryWriter& b, bool& hitA, bool& hitB, bool approachA, bool approachB);

// The single record of a static partner: every contact of one test call.
class StaticRecordWriter {
 public:
  explicit StaticRecordWriter(ShapeContact_C& record) : record_(record) { record_.numberOfIntersectedPoints = 0; }

  float Best() const { return best_; }
  bool HasPoints() const { return record_.numberOfIntersectedPoints > 0; }
  // A contact at fraction f: written only when f <= best.
  void Add(float f, const Vector2D& point, const Vector2D& normal, float depth, bool ownCircle, int32_t ownUserId);
  // Two points of one contact at fraction f.
  void AddDouble(float f, const Vector2D& p0, const Vector2D& p1, const Vector2D& normal, float depth, bool ownCircle,
                 int32_t ownUserId);
  // An end point sliding along the static segment: fraction 1, added
  // whatever the best fraction.
  void Slide(const Vector2D& point, const Vector2D& normal, float depth, int32_t ownUserId);
  ShapeContact_C& Record() { return record_; }

 private:
  // Reserves `points` indices at fraction f; returns the first, or -1.
  int32_t Reserve(float f, int32_t points);
  void Put(int32_t index, const Vector2D& point, const Vector2D& normal, bool ownCircle, int32_t ownUserId);

  ShapeContact_C& record_;
  float best_ = kNoContact;
};

// ---- Swept geometry of one moving shape against a shape held still ----

struct Candidate {
  float fraction = 0.0f;
  Vector2D point;
  Vector2D normal;
  float depth = 0.0f;
};

// At most two candidates come from one shape pair.
struct Candidates {
  Candidate items[2];
  int count = 0;
  void Add(float fraction, const Vector2D& point, const Vector2D& normal, float depth) {
    if (count < 2) items[count++] = Candidate{fraction, point, normal, depth};
  }
};

// A circle moving from c0 to c1 (radius r) against the end points a and b
// of a segment that holds still. Each end point is followed along its path
// relative to the circle's object (`mover`, whose position at the sub-step
// end is `pivot`, over the sub-step fraction `l`); only a path on the
// segment's `side` (its left normal) counts, and sets `approach`. The end
// point that meets the circle first gives an ordinary contact; failing
// that, an end point already inside the circle at c0 gives an overlap at
// fraction 0 when shallower than `bound` (which it then lowers). Depths are
// measured at `frameEndCentre`. True with the contact in `out`. The one
// test of both the resting sweeps and the moving pairs.
bool SweepCircleAgainstSegmentEnds(const DynamicObject& mover, const Vector2D& pivot, float l, const Vector2D& a,
                                   const Vector2D& b, const Vector2D& side, const Vector2D& c0, const Vector2D& c1,
                                   float r, const Vector2D& frameEndCentre, float& bound, bool& approach,
                                   Candidate& out);

// What a sweep of the tested object needs: the object, the sub-step, its
// position at the sub-step end and the running minimum overlap.
struct SweepFrame {
  const DynamicObject& object;
  SubStep step;
  Vector2D p1;
  float& thick;
};

// An own segment (end points at t1: a1, b1) against a circle.
void SweepSegmentAgainstCircle(const SweepFrame& frame, const Vector2D& a1, const Vector2D& b1, const Vector2D& centre,
                               float radius, Candidates& out);
// An own circle (source centre c, c0 at t0, c1 at t1, radius r) against a
// segment.
void SweepCircleAgainstSegment(const SweepFrame& frame, const Vector2D& sourceCentre, const Vector2D& c0,
                               const Vector2D& c1, float r, const Vector2D& sa, const Vector2D& sb, Candidates& out);
// An own circle against a circle; `oldCentre` is the circle's old-pose
// centre.
void SweepCircleAgainstCircle(const SweepFrame& frame, const Vector2D& sourceCentre, const Vector2D& oldCentre,
                              const Vector2D& c0, const Vector2D& c1, float r, const Vector2D& centre, float radius,
                              Candidates& out);

// Whether a moving object of segments alone skips the sub-step walk against
// a static segment that lies out of its reach (Collision_StillPartner.cpp):
// the walk it skips finds nothing, so this changes no result; the tests
// turn it off to hold every skip against the full walk.
extern bool SkipStaticSegmentsOutOfReach;
// Likewise for one pass of a segment of a moving object against a segment
// of another object (Collision_Sweeps.cpp).
extern bool SkipSegmentPassesOutOfReach;

// A moving own segment (source, start and end places) against a static
// segment: its end points crossing it, the static end points crossing the
// moving segment, sliding along it, or already lying behind it. `p0`, `p1`:
// the object's positions at t0 and t1. True when anything was found
// (written or not).
bool SweepSegmentAgainstStaticSegment(const DynamicObject& o, const SubStep& s, const Vector2D& p0, const Vector2D& p1,
                                      float& thick, const Math::LineSegment2D& source, const Math::LineSegment2D& start,
                                      const Math::LineSegment2D& end, const Math::LineSegment2D& still,
                                      StaticRecordWriter& record, int32_t userId);

}  // namespace Narrow
}  // namespace Collision2D
