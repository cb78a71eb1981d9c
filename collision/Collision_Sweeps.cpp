// The stepped sweeps of two dynamic objects in one sub-step: segments
// against segments (both moving, or against an object held still),
// segments against circles and circles against circles.
//
// Design note. Within sub-step i of n (t0 = (i - 1)/n to t1 = i/n) each
// object's shapes go from their start places (the old-pose shapes in
// sub-step 1) to their end places, written into the object's sub-step
// shapes. A pair of moving shapes is tested one side at a time: first the
// mover A against B held at B's start place, then (only while A has found
// nothing) B against A held at A's end place, so that each side's motion is
// followed along its own path.
// - A segment pass follows the mover's two end points along their paths
//   (rays) until they cross the partner segment, and the partner's two end
//   points along their paths relative to the mover until they cross the
//   mover's start segment. Crossings of two points within 0.0005 of each
//   other along their paths are one contact with two points; otherwise the
//   nearer one wins. An end point that slides along the other segment's
//   line, or crosses it exactly along its normal, touches at the end of the
//   sub-step; a point already behind the other segment, no deeper than the
//   call's thickness bound, touches at its start.
// - Circles are followed by their lead point (the point facing the other
//   shape) and their centre path; segment end points entering a circle by
//   their path relative to the circle's owner.
// - A contact found for one object goes to its own DGEO_C under the
//   contact-time rule; at the end of a call an object that was hit without
//   having approached gets the contact mirrored (normals reversed, user ids
//   swapped) with its contact time at the sub-step's end, and every entry
//   written is committed once.
// Hot spots take no part.
#include <algorithm>
#include <cmath>
#include <vector>

#include "collision/Collision_NarrowPhase.h"
#include "collision/Collision_Shapes.h"
#include "math/Math_ClassifyResult.h"

namespace Collision2D {

using namespace Narrow;
using Math::LineSegment2D;

namespace {

// What a pass reads of its mover segment: its direction and the paths of
// its two end points over the sub-step. They depend on the segment alone,
// so a sub-step works them out once per segment, not once per pair.
struct MoverPaths {
  Vector2D dM;
  Vector2D nM;
  Vector2D v[2];  // end point paths, start to end
  float length[2];
  Vector2D u[2];
};

MoverPaths MoverPathsOf(const LineSegment2D& start, const LineSegment2D& end) {
  MoverPaths m;
  m.dM = Unit(start.B - start.A);
  m.nM = LeftNormal(m.dM);
  const Vector2D starts[2] = {start.A, start.B};
  const Vector2D ends[2] = {end.A, end.B};
  for (int k = 0; k < 2; ++k) {
    m.v[k] = ends[k] - starts[k];
    m.length[k] = m.v[k].Length();
    m.u[k] = Unit(m.v[k]);
  }
  return m;
}

// What a pass reads of its partner segment: its direction and the paths of
// its end points relative to the mover, which depend on the partner segment
// and the mover's motion alone.
struct PartnerPaths {
  Vector2D dP;
  Vector2D nP;
  Vector2D v[2];
  float length[2];
  Vector2D u[2];
};

PartnerPaths PartnerPathsOf(const Vector2D& p1, const Vector2D& p2, const DynamicObject& mover,
                            const Vector2D& moverEnd, float l) {
  PartnerPaths m;
  m.dP = Unit(p2 - p1);
  m.nP = LeftNormal(m.dP);
  const Vector2D ends[2] = {p1, p2};
  for (int k = 0; k < 2; ++k) {
    const Vector2D q = ends[k] - moverEnd;
    m.v[k] = mover.GetReverseMotionAtFraction(q, l) - q;
    m.length[k] = m.v[k].Length();
    m.u[k] = Unit(m.v[k]);
  }
  return m;
}

// One pass of a mover segment M against a partner segment held at one pose.
struct SegmentPass {
  DynamicObject& mover;
  const LineSegment2D& local;  // M's segment in frame coordinates
  const LineSegment2D& start;  // M's segment at the sub-step start
  const LineSegment2D& end;    // and at its end
  const Vector2D& p1;          // the partner's end points
  const Vector2D& p2;
  const Vector2D& moverStart;  // M's position at the sub-step start
  const SubStep& step;
  const MoverPaths& moverPaths;      // of start and end
  const PartnerPaths& partnerPaths;  // of p1 and p2, against moverEnd
  float& thickness;   // M's thickness bound
  EntryWriter& sink;  // M's entries
  bool& hit;
  bool& approach;
  int32_t moverUserId;
  int32_t partnerUserId;

  void Run();

 private:
  bool OutOfReach() const;
  struct Crossing {
    bool set = false;
    Vector2D c;
    float d = 0.0f;
    float length = 0.0f;
  };
  void Write(ShapeContact_C* entry, int32_t points, const Vector2D* contactPoints, const Vector2D* normals,
             float depth) {
    if (!entry) return;
    FillEntry(*entry, points, contactPoints, normals, depth, partnerUserId, false, moverUserId);
    sink.Written();
  }
};

}  // namespace

bool Narrow::SkipSegmentPassesOutOfReach = true;

namespace {

// True when the pass cannot find anything. Every find needs one segment's
// point within a path length or the thickness of the other segment: a
// mover end point whose path (length moverPaths.length[k]) crosses the
// partner, or slides on it (distance 0), or lies behind it within the
// thickness; a partner end point whose path relative to the mover
// (partnerPaths.length[k]) crosses the mover's start segment, or lies
// behind it within the thickness. Every crossing or foot point is computed
// on the other segment, and its distance from the path's origin directly,
// so the distance between the two segments, bounded from below by the gap
// between their boxes, is at most the largest of those lengths plus
// rounding (of the order of 1e-7 of the coordinates; the margin is far
// above it). A NaN or infinite value fails the comparison: no skip then.
bool SegmentPass::OutOfReach() const {
  const float reach = std::max({thickness, moverPaths.length[0], moverPaths.length[1], partnerPaths.length[0],
                                partnerPaths.length[1]});
  const float size = std::max({std::fabs(start.A.x), std::fabs(start.A.y), std::fabs(start.B.x), std::fabs(start.B.y),
                               std::fabs(p1.x), std::fabs(p1.y), std::fabs(p2.x), std::fabs(p2.y)});
  const float gap = std::max({std::min(p1.x, p2.x) - std::max(start.A.x, start.B.x),
                              std::min(start.A.x, start.B.x) - std::max(p1.x, p2.x),
                              std::min(p1.y, p2.y) - std::max(start.A.y, start.B.y),
                              std::min(start.A.y, start.B.y) - std::max(p1.y, p2.y)});
  return gap > reach + (0.01f + 0.0001f * size);
}

void SegmentPass::Run() {
  const DynamicObject& m = mover;
  const SubStep& s = step;
  const Vector2D& nM = moverPaths.nM;
  const Vector2D& dP = partnerPaths.dP;
  const Vector2D& nP = partnerPaths.nP;
  if (SkipSegmentPassesOutOfReach && OutOfReach()) {
    // Only the approach flag is left to set, by the direction tests that
    // the walk below makes before it measures anything.
    for (int k = 0; k < 2; ++k) {
      const Vector2D& u = moverPaths.u[k];
      if (Dot(nP, u) <= 0.0f && Dot(nM, u) >= 0.0f) approach = true;
    }
    for (int k = 1; k >= 0; --k) {
      const Vector2D& u = partnerPaths.u[k];
      if (Dot(nP, u) >= 0.0f && Dot(nM, u) <= 0.0f) approach = true;
    }
    return;
  }
  const LineSegment2D partner(p1, p2);
  const float rest = s.l * (static_cast<float>(s.n) - s.k + 1.0f);  // from t0 to the end of the frame
  auto toFrameEnd = [&](const Vector2D& c) { return m.GetMotionAtFraction(c - moverStart, rest) + moverStart; };
  auto toStepEnd = [&](const Vector2D& c) { return m.GetMotionAtFraction(c - moverStart, s.l) + moverStart; };
  auto moverDepth = [&](const Vector2D& localPoint, const Vector2D& c) {
    return Dot(m.GetPoseAtFraction(localPoint, 1.0f) - c, -nP);
  };

  // Crossings of m1, m2, p1, p2.
  Crossing crossings[4];
  const Vector2D moverStarts[2] = {start.A, start.B};
  const Vector2D moverEnds[2] = {end.A, end.B};
  const Vector2D moverLocals[2] = {local.A, local.B};
  const Vector2D partnerEnds[2] = {p1, p2};

  for (int k = 0; k < 2; ++k) {
    const Vector2D& e = moverStarts[k];
    const float length = moverPaths.length[k];
    const Vector2D& u = moverPaths.u[k];
    if (!(Dot(nP, u) <= 0.0f && Dot(nM, u) >= 0.0f)) continue;
    approach = true;
    Vector2D c;
    const int result = RayAtSegment(e, u, partner, c);
    if (result == Math::CLASSIFY_CROSS) {
      const float d = Distance(c, e);
      if (length >= d) {
        hit = true;
        crossings[k] = Crossing{true, c, d, length};
      }
    } else if (result == Math::CLASSIFY_COLLINEAR) {
      if (Dot(p1 - e, p2 - e) < 0.0f) {
        // Sliding along the partner's line: touching at the sub-step end.
        hit = true;
        Write(sink.EndOfSubStep(), 1, &moverEnds[k], &nP,
              Dot(-nP, m.GetPoseAtFraction(moverLocals[k], 1.0f) - partnerEnds[k]));
      }
    } else {
      Vector2D behind;
      if (RayAtSegment(e, nP, partner, behind) == Math::CLASSIFY_CROSS) {
        const float d = Distance(e, behind);
        if (thickness >= d) {
          thickness = d;
          hit = true;
          Write(sink.Ordinary(0.0f), 1, &behind, &nP, moverDepth(moverLocals[k], behind));
        }
      }
    }
  }

  // The partner's end points, p2 first; each is skipped when the mover end
  // point at its side crossed.
  const LineSegment2D moverSegment(start.A, start.B);
  for (int k = 1; k >= 0; --k) {
    if (crossings[1 - k].set) continue;  // p2 after m1 crossed, p1 after m2 crossed
    const Vector2D& p = partnerEnds[k];
    const float length = partnerPaths.length[k];
    const Vector2D& u = partnerPaths.u[k];
    if (!(Dot(nP, u) >= 0.0f)) continue;
    if (Dot(nM, u) <= 0.0f) {
      approach = true;
      Vector2D c;
      if (RayAtSegment(p, u, moverSegment, c) == Math::CLASSIFY_CROSS) {
        const float d = Distance(c, p);
        if (d <= length) {
          hit = true;
          const float along = Dot(u, nP);
          if (along == 1.0f || along == -1.0f) {
            const Vector2D point = toStepEnd(c);
            const Vector2D normal = -nM;
            Write(sink.EndOfSubStep(), 1, &point, &normal, Dot(-nM, toFrameEnd(c) - p));
          } else {
            crossings[2 + k] = Crossing{true, c, d, length};
            continue;
          }
        }
      }
    }
    const bool side = k == 1 ? Dot(dP, start.B - p2) < 0.0f : Dot(dP, start.A - p1) > 0.0f;
    if (!side) continue;
    Vector2D c;
    if (RayAtSegment(p, nM, moverSegment, c) == Math::CLASSIFY_CROSS) {
      const float d = Distance(c, p);
      if (thickness >= d) {
        thickness = d;
        hit = true;
        const Vector2D normal = -nM;
        Write(sink.Ordinary(0.0f), 1, &p, &normal, Dot(toFrameEnd(c) - p, nM));
      }
    }
  }

  // The crossings: the first set one, paired with at most one other.
  int first = -1;
  for (int k = 0; k < 4 && first < 0; ++k)
    if (crossings[k].set) first = k;
  if (first < 0) return;
  int second = -1;
  if (first == 0) second = crossings[1].set ? 1 : (crossings[2].set ? 2 : -1);
  if (first == 1 || first == 2) second = crossings[3].set ? 3 : -1;
  const Crossing& x = crossings[first];
  const Vector2D normals[2] = {nP, nP};
  if (second >= 0 && Math::IsInRange(x.d, crossings[second].d, kSimultaneous)) {
    const Crossing& y = crossings[second];
    const float tc = Fraction(x.d, x.length);
    Vector2D points[2];
    float depth = 0.0f;
    if (first == 2) {  // p1 with p2
      points[0] = p1;
      points[1] = p2;
      depth = Dot(toFrameEnd(x.c) - p1, -nP);
    } else {  // m1 with m2 or p1, m2 with p2
      points[0] = x.c;
      points[1] = second == 1 ? y.c : partnerEnds[second - 2];
      depth = moverDepth(moverLocals[first], x.c);
    }
    Write(sink.Ordinary(tc), 2, points, normals, depth);
    return;
  }
  const int one = (second >= 0 && crossings[second].d < x.d) ? second : first;
  const Crossing& c = crossings[one];
  const float tc = Fraction(c.d, c.length);
  if (one < 2) {
    Write(sink.Ordinary(tc), 1, &c.c, &nP, moverDepth(moverLocals[one], c.c));
  } else {
    const Vector2D& p = partnerEnds[one - 2];
    const Vector2D normal = -nM;
    Write(sink.Ordinary(tc), 1, &p, &normal, Dot(toFrameEnd(c.c) - p, nM));
  }
}

}  // namespace

bool DynamicObject::SweepSegmentsWithIdleSegments(DynamicObject* other, const uint8_t*, float f, float i, float& time) {
  if (!other) return false;
  const SubStep s = MakeSubStep(f, i, std::max(subStepCount, 1));
  const Vector2D start = GetPoseAtFraction(Vector2D(), s.t0);
  subStepPosition = GetPoseAtFraction(Vector2D(), s.t1);
  float thickness = collisionThickness;
  bool hit = false;
  bool approach = false;
  EntryWriter mine(*this, false, false, time);
  const std::size_t partners = SegmentCount(*other);
  for (std::size_t a = 0; a < SegmentCount(*this); ++a) {
    LineSegment2D from, to;
    if (!PoseSegment(*this, a, s, from, to)) continue;
    const MoverPaths paths = MoverPathsOf(from, to);
    for (std::size_t b = 0; b < partners; ++b) {
      if (!other->sourceSegments[b]) continue;
      const LineSegment2D& held = other->oldSegments[b];
      const PartnerPaths partnerPaths = PartnerPathsOf(held.A, held.B, *this, subStepPosition, s.l);
      SegmentPass{*this,
                  *sourceSegments[a],
                  from,
                  to,
                  held.A,
                  held.B,
                  start,
                  s,
                  paths,
                  partnerPaths,
                  thickness,
                  mine,
                  hit,
                  approach,
                  SegmentUserId(*this, a),
                  SegmentUserId(*other, b)}
          .Run();
    }
  }
  if (hit && mine.HasPending()) {
    float unused = kNoContact;
    EntryWriter theirs(*other, false, false, unused);
    theirs.MirrorFrom(mine);
    theirs.Commit();
    mine.Commit();
  }
  return hit;
}

void DynamicObject::SweepSegmentsWithSegments(DynamicObject* other, const uint8_t*, float f, float i, float& timeThis,
                                              float& timeOther, const int32_t& n, bool& hitThis, bool& hitOther) {
  if (!other) return;
  DynamicObject& a = *this;
  DynamicObject& b = *other;
  const SubStep s = MakeSubStep(f, i, n);
  const Vector2D startA = a.GetPoseAtFraction(Vector2D(), s.t0);
  const Vector2D startB = b.GetPoseAtFraction(Vector2D(), s.t0);
  a.subStepPosition = a.GetPoseAtFraction(Vector2D(), s.t1);
  b.subStepPosition = b.GetPoseAtFraction(Vector2D(), s.t1);
  float thicknessA = a.collisionThickness;
  float thicknessB = b.collisionThickness;
  bool approachA = false;
  bool approachB = false;
  EntryWriter writerA(a, false, false, timeThis);
  EntryWriter writerB(b, false, false, timeOther);
  // Every segment's sub-step places and paths, worked out once: a pair's
  // passes only read them. B's are posed at the first segment of A that has
  // a shape, as the pair walk first reached them.
  struct Posed {
    bool shape = false;
    LineSegment2D from, to;
    MoverPaths asMover;
    PartnerPaths asPartner;  // against the other object's motion
  };
  const std::size_t countA = SegmentCount(a);
  const std::size_t countB = SegmentCount(b);
  // Boxes and most shapes have a handful of segments: those stay on the
  // stack.
  constexpr std::size_t kOnStack = 8;
  Posed onStack[kOnStack];
  std::vector<Posed> onHeap;
  if (countB > kOnStack) onHeap.resize(countB);
  Posed* posedB = countB > kOnStack ? onHeap.data() : onStack;
  bool posedBReady = false;
  for (std::size_t ia = 0; ia < countA; ++ia) {
    Posed pa;
    if (!PoseSegment(a, ia, s, pa.from, pa.to)) continue;
    pa.asMover = MoverPathsOf(pa.from, pa.to);
    pa.asPartner = PartnerPathsOf(pa.to.A, pa.to.B, b, b.subStepPosition, s.l);
    if (!posedBReady) {
      for (std::size_t ib = 0; ib < countB; ++ib) {
        Posed& pb = posedB[ib];
        pb.shape = PoseSegment(b, ib, s, pb.from, pb.to);
        if (!pb.shape) continue;
        pb.asMover = MoverPathsOf(pb.from, pb.to);
        pb.asPartner = PartnerPathsOf(pb.from.A, pb.from.B, a, a.subStepPosition, s.l);
      }
      posedBReady = true;
    }
    const int32_t userA = SegmentUserId(a, ia);
    for (std::size_t ib = 0; ib < countB; ++ib) {
      const Posed& pb = posedB[ib];
      if (!pb.shape) continue;
      const int32_t userB = SegmentUserId(b, ib);
      SegmentPass{a,           *a.sourceSegments[ia],
                  pa.from,     pa.to,
                  pb.from.A,   pb.from.B,
                  startA,      s,
                  pa.asMover,  pb.asPartner,
                  thicknessA,  writerA,
                  hitThis,     approachA,
                  userA,       userB}
          .Run();
      if (hitThis) continue;
      SegmentPass{b,           *b.sourceSegments[ib],
                  pb.from,     pb.to,
                  pa.to.A,     pa.to.B,
                  startB,      s,
                  pb.asMover,  pa.asPartner,
                  thicknessB,  writerB,
                  hitOther,    approachB,
                  userB,       userA}
          .Run();
    }
  }
  CloseMovingPair(writerA, writerB, hitThis, hitOther, approachA, approachB);
}

void DynamicObject::SweepSegmentsWithCircles(DynamicObject* other, const uint8_t*, float f, float i, float& timeThis,
                                             float& timeOther, const int32_t& n, bool& hitThis, bool& hitOther) {
  if (!other) return;
  DynamicObject& seg = *this;    // owns the segments
  DynamicObject& circ = *other;  // owns the circles
  const SubStep s = MakeSubStep(f, i, n);
  seg.subStepPosition = seg.GetPoseAtFraction(Vector2D(), s.t1);
  circ.subStepPosition = circ.GetPoseAtFraction(Vector2D(), s.t1);
  const Vector2D& kS = seg.subStepPosition;
  const Vector2D& kC = circ.subStepPosition;
  const float rest = f * (static_cast<float>(n) - i);  // from t1 to the end of the frame
  float boundS = seg.collisionThickness;
  float boundC = circ.collisionThickness;
  bool approachS = false;
  bool approachC = false;
  EntryWriter writerS(seg, true, false, timeThis);
  EntryWriter writerC(circ, false, true, timeOther);
  if (CircleCount(circ) == 0) {
    // No circle to meet: the segments' sub-step places and the closing
    // step are all the walk below would leave.
    for (std::size_t is = 0; is < SegmentCount(seg); ++is) {
      LineSegment2D from, to;
      PoseSegment(seg, is, s, from, to);
    }
    CloseMovingPair(writerS, writerC, hitThis, hitOther, approachS, approachC);
    return;
  }
  auto segmentWayBack = [&](const Vector2D& x) {
    const Vector2D v = x - kS;
    return seg.GetReverseMotionAtFraction(v, f) - v;
  };
  auto segmentToFrameEnd = [&](const Vector2D& x) { return seg.GetMotionAtFraction(x - kS, rest) + kS; };

  for (std::size_t is = 0; is < SegmentCount(seg); ++is) {
    LineSegment2D from, to;
    if (!PoseSegment(seg, is, s, from, to)) continue;
    const Vector2D& s1 = to.A;
    const Vector2D& s2 = to.B;
    const Vector2D g = LeftNormal(Unit(s2 - s1));
    const int32_t segmentId = SegmentUserId(seg, is);
    for (std::size_t ic = 0; ic < CircleCount(circ); ++ic) {
      Vector2D w0, w1;
      float r = 0.0f;
      if (!PoseCircle(circ, ic, s, w0, w1, r)) continue;
      const int32_t circleId = CircleUserId(circ, ic);
      auto writeS = [&](ShapeContact_C* e, const Vector2D& point, const Vector2D& normal, float depth) {
        if (!e) return;
        FillEntry(*e, 1, &point, &normal, depth, circleId, false, segmentId);
        writerS.Written();
      };
      auto writeC = [&](ShapeContact_C* e, const Vector2D& point, const Vector2D& normal, float depth) {
        if (!e) return;
        FillEntry(*e, 1, &point, &normal, depth, segmentId, true, circleId);
        writerC.Written();
      };
      auto outward = [&](const Vector2D& e) { return Unit(e - w0); };

      // Pass 1: the segment moving against the circle held at its start.
      const Vector2D l = FootOnLine(w0, s1, s2 - s1);
      const float dist = Distance(w0, l);
      if (r > dist && Dot(s1 - l, s2 - l) < 0.0f) {
        const Vector2D v = segmentWayBack(l);
        const float length = v.Length();
        const Vector2D u = Unit(v);
        if (Dot(g, u) <= 0.0f) {
          approachS = true;
          Vector2D points[2];
          if (RayAtCircle(l, u, w0, r, points) == Math::CLASSIFY_ONE_POINT) {
            const Vector2D& e = points[0];
            const float d = Distance(l, e);
            if (length >= d) {
              hitThis = true;
              const Vector2D normal = outward(e);
              writeS(writerS.Ordinary(Fraction(length - d, length)), e, normal, Dot(e - segmentToFrameEnd(l), normal));
            }
          } else {
            // The foot did not move: the circle point nearest to it (the
            // side the segment came from when it lies on the centre).
            const Vector2D away = l - w0;
            const Vector2D e = Dot(away, away) > 0.0f ? w0 + Unit(away) * r : w0 - g * r;
            const Vector2D normal = outward(e);
            const float depth = NotNegative(Dot(e - l, normal));
            if (depth < boundS) {
              boundS = depth;
              hitThis = true;
              writeS(writerS.Ordinary(0.0f), e, normal, Dot(e - segmentToFrameEnd(l), normal));
            }
          }
        }
      } else if (r > dist) {
        struct End {
          float d = kNoDistance;
          float length = 0.0f;
          Vector2D e;
          Vector2D x;
        } ends[2];
        const Vector2D xs[2] = {s1, s2};
        const Math::Circle2D startCircle(w0, r);
        for (int k = 0; k < 2; ++k) {
          End& end = ends[k];
          end.x = xs[k];
          const int where = end.x.ClassifyToCircle(startCircle);
          if (where != Math::CLASSIFY_INSIDE && where != Math::CLASSIFY_CROSS) continue;
          const Vector2D v = segmentWayBack(end.x);
          end.length = v.Length();
          const Vector2D u = Unit(v);
          if (Dot(g, u) > 0.0f) continue;
          approachS = true;
          if (where == Math::CLASSIFY_CROSS) {
            end.d = end.length;
            end.e = end.x;
            continue;
          }
          Vector2D points[2];
          if (RayAtCircle(end.x, u, w0, r, points) == Math::CLASSIFY_ONE_POINT) {
            end.d = Distance(end.x + v, points[0]);
            end.e = points[0];
          }
        }
        const End& e = ends[1].d > ends[0].d ? ends[0] : ends[1];
        if (e.d != kNoDistance) {
          const Vector2D normal = outward(e.e);
          const float depth = Dot(e.e - segmentToFrameEnd(e.x), normal);
          if (e.d <= e.length) {
            hitThis = true;
            writeS(writerS.Ordinary(Fraction(e.d, e.length)), e.e, normal, depth);
          } else {
            const float inside = Dot(e.e - e.x, normal);
            if (inside < boundS) {
              boundS = inside;
              hitThis = true;
              writeS(writerS.Ordinary(0.0f), e.e, normal, depth);
            }
          }
        }
      } else if (r == dist && Dot(s1 - l, s2 - l) <= 0.0f) {
        if (Dot(g, Unit(segmentWayBack(l))) <= 0.0f) {
          hitThis = true;
          approachS = true;
          const Vector2D normal = Unit(l - w0);
          writeS(writerS.Ordinary(1.0f), l, normal, Dot(l - segmentToFrameEnd(l), normal));
        }
      }

      // Pass 2: the circle moving against the segment held at its end.
      if (hitThis) continue;
      const LineSegment2D held(s1, s2);
      const Vector2D lead = w0 - g * r;
      const Vector2D v = w1 - w0;
      const float length = v.Length();
      const Vector2D u = Unit(v);
      const Vector2D frameEndCentre = circ.GetPoseAtFraction(circ.sourceCircles[ic]->centre, 1.0f);
      bool endPoints = true;
      if (Dot(g, u) <= 0.0f) {
        approachC = true;
        Vector2D q;
        const int result = RayAtSegment(lead, u, held, q);
        if (result == Math::CLASSIFY_CROSS) {
          const float d = Distance(q, lead);
          if (length >= d) {
            hitOther = true;
            const Vector2D a = frameEndCentre - g * r;
            writeC(writerC.Ordinary(Fraction(d, length)), q, g, Dot(a - q, -g));
          }
          endPoints = false;
        } else if (result == Math::CLASSIFY_COLLINEAR) {
          const float d = std::min(Distance(s1, lead), Distance(s2, lead));
          if (d <= length) {
            hitOther = true;
            writeC(writerC.Ordinary(Fraction(d, length)), lead, Unit(w0 - lead), 0.0f);
          }
          endPoints = false;
        } else {
          Vector2D behind;
          if (RayAtSegment(lead, g, held, behind) == Math::CLASSIFY_CROSS) {
            const float depth = Distance(lead, behind);
            if (depth < boundC) {
              boundC = depth;
              hitOther = true;
              writeC(writerC.Ordinary(0.0f), lead, g, DistanceToLine(frameEndCentre - g * r, s1, s2 - s1));
            }
          }
          endPoints = result == Math::CLASSIFY_NONE;
        }
      }
      if (!endPoints) continue;
      Candidate c;
      if (SweepCircleAgainstSegmentEnds(circ, kC, f, s1, s2, g, w0, w1, r, frameEndCentre, boundC, approachC, c)) {
        hitOther = true;
        writeC(writerC.Ordinary(c.fraction), c.point, c.normal, c.depth);
      }
    }
  }
  CloseMovingPair(writerS, writerC, hitThis, hitOther, approachS, approachC);
}

namespace {

// One side of a circle pair: the circle of `mover` (from c0 to c1) against
// the other circle held at `held`. Returns a candidate through the writer.
struct CircleSide {
  const Vector2D& c0;
  const Vector2D& c1;
  float moverRadius;
  const Vector2D& held;
  float heldRadius;
  // The mover's centre the depth of an ordinary contact is measured from,
  // and of an overlap.
  const Vector2D& ordinaryCentre;
  const Vector2D& overlapCentre;
  float& bound;
  bool& hit;
  bool& approach;
  EntryWriter& sink;
  int32_t moverUserId;
  int32_t heldUserId;

  void Run() {
    const Vector2D o = held - c0;
    const float dist0 = o.Length();
    const Vector2D u = c1 - c0;
    const float length = u.Length();
    const Vector2D along = Unit(u);
    if (!(Dot(Unit(o), along) >= 0.0f)) return;
    approach = true;
    // Closest approach of the path to the held centre; a centre that does
    // not move is its own closest point (then only an overlap can count).
    const Vector2D f = FootOnLine(c0, held, LeftNormal(along));
    const float alongPath = Distance(c0, f);
    const float lateral = Distance(held, f);
    const float sum = moverRadius + heldRadius;
    if (!(sum >= lateral)) return;
    const float x = static_cast<float>(std::sqrt(static_cast<double>(std::max(0.0f, sum * sum - lateral * lateral))));
    const float y = alongPath - x;
    const Vector2D centreAtContact = f - along * x;
    const Vector2D normal = Unit(centreAtContact - held);
    const Vector2D point = held + normal * heldRadius;
    if (y >= 0.0f && y <= length) {
      hit = true;
      Write(sink.Ordinary(Fraction(y, length)), point, normal,
            Dot(-normal, (ordinaryCentre - normal * moverRadius) - point));
    } else if (y < 0.0f) {
      const float depth = sum - dist0;
      if (bound > depth) {
        bound = depth;
        hit = true;
        Write(sink.Ordinary(0.0f), point, normal, Dot(-normal, (overlapCentre - normal * moverRadius) - point));
      }
    }
  }

 private:
  void Write(ShapeContact_C* e, const Vector2D& point, const Vector2D& normal, float depth) {
    if (!e) return;
    FillEntry(*e, 1, &point, &normal, depth, heldUserId, true, moverUserId);
    sink.Written();
  }
};

}  // namespace

void DynamicObject::SweepCirclesWithCircles(DynamicObject* other, const uint8_t*, float f, float i, float& timeThis,
                                            float& timeOther, bool& hitThis, bool& hitOther) {
  if (!other) return;
  DynamicObject& a = *this;
  DynamicObject& b = *other;
  const SubStep s = MakeSubStep(f, i, 0);
  float boundA = a.collisionThickness;
  float boundB = b.collisionThickness;
  bool approachA = false;
  bool approachB = false;
  EntryWriter writerA(a, true, true, timeThis);
  EntryWriter writerB(b, true, true, timeOther);
  for (std::size_t ia = 0; ia < CircleCount(a); ++ia) {
    Vector2D a0, a1;
    float ra = 0.0f;
    if (!PoseCircle(a, ia, s, a0, a1, ra)) continue;
    const Vector2D aAtStart = a.GetPoseAtFraction(a.sourceCircles[ia]->centre, s.t0);
    const int32_t idA = CircleUserId(a, ia);
    for (std::size_t ib = 0; ib < CircleCount(b); ++ib) {
      Vector2D b0, b1;
      float rb = 0.0f;
      if (!PoseCircle(b, ib, s, b0, b1, rb)) continue;
      const int32_t idB = CircleUserId(b, ib);
      // A moving against b held at its start, then B against a held at its
      // end.
      CircleSide{a0, a1, ra, b0, rb, aAtStart, a.oldCircles[ia].centre, boundA, hitThis, approachA, writerA, idA, idB}
          .Run();
      if (hitThis) continue;
      const Vector2D bAtEnd = b.GetPoseAtFraction(b.sourceCircles[ib]->centre, s.t1);
      CircleSide{b0, b1, rb, a1, ra, bAtEnd, b.oldCircles[ib].centre, boundB, hitOther, approachB, writerB, idB, idA}
          .Run();
    }
  }
  CloseMovingPair(writerA, writerB, hitThis, hitOther, approachA, approachB);
}

}  // namespace Collision2D
