// The narrow phase's shared helpers (sub-step poses, the record writers) and
// the swept contact geometry of one moving shape against a shape that holds
// still, used by the contacts with a partner that holds still
// (Collision_StillPartner.cpp) and, for a circle against a segment's end
// points, by the sweeps of two moving objects (Collision_Sweeps.cpp).
//
// Design note. A moving object's frame motion is cut into n sub-steps; in
// sub-step k its shapes go from their places at t0 = (k - 1)/n (the old-pose
// shapes in sub-step 1) to their places at t1 = k/n, while the partner's
// shapes stay put. Each sweep below asks, for one own shape and one partner
// shape, at which fraction of the sub-step they first touch:
// - a point that moves is followed along its path (or a partner point along
//   its path relative to the object, Retreat), and a ray cast from it finds
//   where it meets the other shape; fraction = distance met / path length;
// - a feature that already lies inside the partner at t0 gives fraction 0,
//   taken only when it is shallower than the call's running minimum overlap
//   (which starts at the object's collision thickness), so a deep overlap
//   cannot hold a contact on for ever;
// - the depth is how far the feature would be inside the partner at the
//   end of the frame's motion, along the contact normal, never negative;
// - normals point from the partner towards the tested object.
// The earliest fraction wins: later candidates are dropped, equal ones are
// kept together. A path of no length never divides by zero: its fraction is
// 0 (Narrow::Fraction), and a direction of no length has no line to stand on
// (Narrow::FootOnLine).
#include "collision/Collision_NarrowPhase.h"

#include <algorithm>
#include <cmath>

#include "collision/Collision_Shapes.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_Ray2D.h"

namespace Collision2D {
namespace Narrow {

using Math::Circle2D;
using Math::LineSegment2D;
using Math::Ray2D;

// ---- Helpers ----

Vector2D FootOnLine(const Vector2D& q, const Vector2D& p, const Vector2D& v) {
  const float lengthSq = Dot(v, v);
  if (lengthSq == 0.0f) return q;
  return p + v * (Dot(v, q - p) / lengthSq);
}

float DistanceToLine(const Vector2D& q, const Vector2D& p, const Vector2D& v) {
  return Distance(q, FootOnLine(q, p, v));
}

int RayAtSegment(const Vector2D& origin, const Vector2D& direction, const LineSegment2D& segment, Vector2D& point) {
  return Math::ClassifySegmentToRay(segment.A, segment.B, origin, direction, point, nullptr);
}

int RayAtCircle(const Vector2D& origin, const Vector2D& direction, const Vector2D& centre, float radius,
                Vector2D* points) {
  return Ray2D(origin, direction).ClassifyToCircle(Circle2D(centre, radius), points);
}

std::size_t SegmentCount(const DynamicObject& o) {
  if (!o.currentFrame) return 0;
  return std::min(
      {o.currentFrame->lineSegments.size(), o.sourceSegments.size(), o.oldSegments.size(), o.subStepSegments.size()});
}

std::size_t CircleCount(const DynamicObject& o) {
  if (!o.currentFrame) return 0;
  return std::min(
      {o.currentFrame->circles.size(), o.sourceCircles.size(), o.oldCircles.size(), o.subStepCircles.size()});
}

int32_t SegmentUserId(const DynamicObject& o, std::size_t i) {
  const DynamicCollisionLineSegment* s = o.currentFrame->lineSegments[i];
  return s ? s->userId : 0;
}

int32_t CircleUserId(const DynamicObject& o, std::size_t i) {
  const DynamicCollisionCircle* c = o.currentFrame->circles[i];
  return c ? c->userId : 0;
}

bool PoseSegment(DynamicObject& o, std::size_t i, const SubStep& s, LineSegment2D& start, LineSegment2D& end) {
  const LineSegment2D* source = o.sourceSegments[i];
  if (!source) return false;
  if (s.first) {
    start = o.oldSegments[i];
  } else {
    start = LineSegment2D(o.GetPoseAtFraction(source->A, s.t0), o.GetPoseAtFraction(source->B, s.t0));
  }
  end = LineSegment2D(o.GetPoseAtFraction(source->A, s.t1), o.GetPoseAtFraction(source->B, s.t1));
  o.subStepSegments[i] = end;
  return true;
}

bool PoseCircle(DynamicObject& o, std::size_t i, const SubStep& s, Vector2D& c0, Vector2D& c1, float& radius) {
  const Circle2D* source = o.sourceCircles[i];
  if (!source) return false;
  c0 = s.first ? o.oldCircles[i].centre : o.GetPoseAtFraction(source->centre, s.t0);
  c1 = o.GetPoseAtFraction(source->centre, s.t1);
  radius = source->radius;
  o.subStepCircles[i] = Circle2D(c1, radius);
  return true;
}

// ---- Records ----

void FillEntry(ShapeContact_C& e, int32_t points, const Vector2D* contactPoints, const Vector2D* normals, float depth,
               int32_t partnerShapeUserId, bool ownCircle, int32_t ownShapeUserId) {
  e.numberOfIntersectedPoints = points;
  for (int32_t k = 0; k < points; ++k) {
    e.contactPoint[k] = contactPoints[k];
    e.normal[k] = normals[k];
  }
  e.penetrationDistance = NotNegative(depth);
  e.userId = partnerShapeUserId;
  if (ownCircle) {
    e.myCircleUserId[0] = ownShapeUserId;
  } else {
    e.myLineSegmentUserId[0] = ownShapeUserId;
  }
}

ShapeContact_C& EntryWriter::InHand() const {
  DGEO_C& record = Record();
  if (partnerCircle_) return record.OpenCircle();
  return record.OpenLineSegment();
}

void EntryWriter::DropAll() {
  Record().DropContacts();
  pending_ = false;
}

ShapeContact_C* EntryWriter::Ordinary(float tc) {
  if (tc < time_) {
    time_ = tc;
    DropAll();
    return &InHand();
  }
  if (tc == time_) {
    Commit();
    return &InHand();
  }
  return nullptr;
}

ShapeContact_C* EntryWriter::EndOfSubStep() {
  if (time_ > 1.0f) {
    time_ = 1.0f;
    DropAll();
    return &InHand();
  }
  Commit();
  return &InHand();
}

void EntryWriter::Commit() {
  if (!pending_) return;
  if (partnerCircle_) {
    Record().AddCircleContact();
  } else {
    Record().AddLineSegmentContact();
  }
  pending_ = false;
}

void EntryWriter::MirrorFrom(const EntryWriter& from) {
  if (!from.pending_) return;
  const ShapeContact_C& x = from.InHand();
  ShapeContact_C& y = InHand();
  const int32_t points = std::clamp(x.numberOfIntersectedPoints, 0, 4);
  y.numberOfIntersectedPoints = points;
  for (int32_t k = 0; k < points; ++k) {
    y.contactPoint[k] = x.contactPoint[k];
    y.normal[k] = -x.normal[k];
  }
  y.penetrationDistance = x.penetrationDistance;
  const int32_t fromShape = from.ownCircle_ ? x.myCircleUserId[0] : x.myLineSegmentUserId[0];
  const int32_t fromPartner = x.userId;
  y.userId = fromShape;
  if (ownCircle_) {
    y.myCircleUserId[0] = fromPartner;
  } else {
    y.myLineSegmentUserId[0] = fromPartner;
  }
  pending_ = true;
}

void CloseMovingPair(EntryWriter& a, EntryWriter& b, bool& hitA, bool& hitB, bool approachA, bool approachB) {
  // A partner that never approached was hit at the end of the sub-step at
  // the latest; a contact time it already holds stays.
  if (hitA && !approachB && !hitB) {
    b.Time() = std::min(b.Time(), 1.0f);
    hitB = true;
    b.MirrorFrom(a);
  }
  if (hitB) {
    if (!approachA && !hitA) {
      a.Time() = std::min(a.Time(), 1.0f);
      hitA = true;
      a.MirrorFrom(b);
    }
    if (!hitA) {
      a.MirrorFrom(b);
      a.Commit();
    }
    b.Commit();
  }
  if (hitA) {
    if (!hitB) {
      b.MirrorFrom(a);
      b.Commit();
    }
    a.Commit();
  }
}

int32_t StaticRecordWriter::Reserve(float f, int32_t points) {
  int32_t& count = record_.numberOfIntersectedPoints;
  if (f < best_) {
    best_ = f;
    count = points;
  } else if (f == best_) {
    count = std::min(count + points, 4);
  } else {
    return -1;
  }
  return count - points;
}

void StaticRecordWriter::Put(int32_t index, const Vector2D& point, const Vector2D& normal, bool ownCircle,
                             int32_t ownUserId) {
  record_.contactPoint[index] = point;
  record_.normal[index] = normal;
  if (ownCircle) {
    record_.myCircleUserId[index] = ownUserId;
  } else {
    record_.myLineSegmentUserId[index] = ownUserId;
  }
}

void StaticRecordWriter::Add(float f, const Vector2D& point, const Vector2D& normal, float depth, bool ownCircle,
                             int32_t ownUserId) {
  const int32_t index = Reserve(f, 1);
  if (index < 0) return;
  Put(index, point, normal, ownCircle, ownUserId);
  record_.penetrationDistance = NotNegative(depth);
}

void StaticRecordWriter::AddDouble(float f, const Vector2D& p0, const Vector2D& p1, const Vector2D& normal, float depth,
                                   bool ownCircle, int32_t ownUserId) {
  const int32_t index = Reserve(f, 2);
  if (index < 0) return;
  Put(index, p0, normal, ownCircle, ownUserId);
  Put(index + 1, p1, normal, ownCircle, ownUserId);
  record_.penetrationDistance = NotNegative(depth);
}

void StaticRecordWriter::Slide(const Vector2D& point, const Vector2D& normal, float depth, int32_t ownUserId) {
  int32_t& count = record_.numberOfIntersectedPoints;
  if (best_ > 1.0f) {
    best_ = 1.0f;
    count = 1;
  } else {
    count = std::min(count + 1, 4);
  }
  Put(count - 1, point, normal, false, ownUserId);
  record_.penetrationDistance = NotNegative(depth);
}

// ---- Swept geometry ----

void SweepSegmentAgainstCircle(const SweepFrame& frame, const Vector2D& a1, const Vector2D& b1, const Vector2D& centre,
                               float radius, Candidates& out) {
  const DynamicObject& o = frame.object;
  const SubStep& s = frame.step;
  const Vector2D& p1 = frame.p1;
  const float rest = (static_cast<float>(s.n) - s.k) * s.l;  // from t1 to the end of the frame
  const Vector2D d = Unit(b1 - a1);
  const Vector2D m = LeftNormal(d);
  const Vector2D g = FootOnLine(centre, a1, d);
  const float dist = Distance(centre, g);
  // The way back of a segment point over the sub-step.
  auto wayBack = [&](const Vector2D& v) { return o.RetreatPoint(v, s.l) - v; };
  auto toFrameEnd = [&](const Vector2D& v) { return o.AdvancePoint(v, rest) + p1; };

  if (radius > dist && Dot(a1 - g, b1 - g) < 0.0f) {
    // The foot of the centre lies inside the segment: it leads.
    const Vector2D v = g - p1;
    const Vector2D w = wayBack(v);
    const float length = w.Length();
    const Vector2D back = Unit(w);
    if (Dot(m, back) > 0.0f) return;
    Vector2D points[2];
    if (RayAtCircle(g, back, centre, radius, points) != Math::CLASSIFY_ONE_POINT) return;
    const Vector2D x = points[0];
    const float out_ = Distance(g, x);
    const Vector2D normal = Unit(x - centre);
    const float depth = Dot(x - toFrameEnd(v), normal);
    if (length >= out_) {
      out.Add(Fraction(length - out_, length), x, normal, depth);
    } else {
      const float depth0 = NotNegative(Dot(x - g, normal));
      if (depth0 < frame.thick) {
        frame.thick = depth0;
        out.Add(0.0f, x, normal, depth);
      }
    }
    return;
  }

  if (radius > dist) {
    // The end points: the one that met the circle first.
    struct End {
      float d = kNoDistance;
      float length = 0.0f;
      Vector2D x;
      Vector2D e1;
    } ends[2];
    const Vector2D e1s[2] = {a1, b1};
    const Circle2D circle(centre, radius);
    for (int k = 0; k < 2; ++k) {
      End& end = ends[k];
      end.e1 = e1s[k];
      const int where = end.e1.ClassifyToCircle(circle);
      if (where != Math::CLASSIFY_INSIDE && where != Math::CLASSIFY_CROSS) continue;
      const Vector2D v = end.e1 - p1;
      const Vector2D w = wayBack(v);
      end.length = w.Length();
      const Vector2D back = Unit(w);
      if (Dot(m, back) > 0.0f) continue;
      if (where == Math::CLASSIFY_INSIDE) {
        Vector2D points[2];
        if (RayAtCircle(end.e1, back, centre, radius, points) == Math::CLASSIFY_ONE_POINT) {
          end.d = Distance(p1 + o.RetreatPoint(v, s.l), points[0]);
          end.x = points[0];
        }
      } else {
        end.d = end.length;
        end.x = end.e1;
      }
    }
    const End& e = ends[1].d > ends[0].d ? ends[0] : ends[1];
    if (e.d == kNoDistance) return;
    const Vector2D normal = Unit(e.x - centre);
    const float depth = Dot(e.x - toFrameEnd(e.e1 - p1), normal);
    if (e.d <= e.length) {
      out.Add(Fraction(e.d, e.length), e.x, normal, depth);
    } else {
      const float depth0 = Dot(e.x - e.e1, normal);
      if (depth0 < frame.thick) {
        frame.thick = depth0;
        out.Add(0.0f, e.x, normal, depth);
      }
    }
    return;
  }

  if (radius == dist && Dot(a1 - g, b1 - g) <= 0.0f) {
    // The segment's line touches the circle.
    const Vector2D v = g - p1;
    if (Dot(m, Unit(wayBack(v))) > 0.0f) return;
    const Vector2D normal = Unit(g - centre);
    out.Add(1.0f, g, normal, Dot(g - toFrameEnd(v), normal));
  }
}

void SweepCircleAgainstSegment(const SweepFrame& frame, const Vector2D& sourceCentre, const Vector2D& c0,
                               const Vector2D& c1, float r, const Vector2D& sa, const Vector2D& sb, Candidates& out) {
  const DynamicObject& o = frame.object;
  const SubStep& s = frame.step;
  const LineSegment2D segment(sa, sb);
  const Vector2D dS = Unit(sb - sa);
  const Vector2D nS = LeftNormal(dS);
  const Vector2D lead = c0 - nS * r;  // the circle's point facing the segment's left side
  const Vector2D u = c1 - c0;
  const float length = u.Length();
  const Vector2D along = Unit(u);
  const Vector2D g = o.GetInterpolatedPoint(sourceCentre, 1.0f);
  const Vector2D frameEndLead = g - nS * r;

  if (Dot(nS, along) <= 0.0f) {
    Vector2D x;
    const int result = RayAtSegment(lead, along, segment, x);
    if (result == Math::CLASSIFY_CROSS) {
      const float d = Distance(x, lead);
      if (length >= d) out.Add(Fraction(d, length), x, nS, Dot(x - frameEndLead, nS));
      return;
    }
    if (result == Math::CLASSIFY_COLLINEAR) {
      const float d = std::min(Distance(sa, lead), Distance(sb, lead));
      if (d <= length) out.Add(Fraction(d, length), lead, Unit(c0 - lead), 0.0f);
      return;
    }
    // The lead point may already lie behind the segment's left side.
    Vector2D behind;
    if (RayAtSegment(lead, nS, segment, behind) == Math::CLASSIFY_CROSS) {
      const float depth0 = Distance(lead, behind);
      if (depth0 < frame.thick) {
        frame.thick = depth0;
        out.Add(0.0f, lead, nS, DistanceToLine(frameEndLead, sa, dS));
      }
    }
    if (result != Math::CLASSIFY_NONE) return;
  }

  // The segment's end points moving relative to the circle.
  bool approach = false;
  Candidate c;
  if (SweepCircleAgainstSegmentEnds(o, frame.p1, s.l, sa, sb, nS, c0, c1, r, g, frame.thick, approach, c))
    out.Add(c.fraction, c.point, c.normal, c.depth);
}

bool SweepCircleAgainstSegmentEnds(const DynamicObject& mover, const Vector2D& pivot, float l, const Vector2D& a,
                                   const Vector2D& b, const Vector2D& side, const Vector2D& c0, const Vector2D& c1,
                                   float r, const Vector2D& frameEndCentre, float& bound, bool& approach,
                                   Candidate& out) {
  struct End {
    float d = kNoDistance;
    float length = 0.0f;
    Vector2D path;
    Vector2D x;
  } ends[2];
  const Vector2D xs[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    End& end = ends[k];
    end.x = xs[k];
    const Vector2D v = end.x - pivot;
    const Vector2D w = mover.RetreatPoint(v, l) - v;
    end.length = w.Length();
    end.path = Unit(w);
    if (Dot(side, end.path) < 0.0f) continue;
    approach = true;
    Vector2D points[2];
    if (RayAtCircle(end.x, end.path, c0, r, points) != Math::CLASSIFY_NONE) end.d = Distance(end.x, points[0]);
  }
  const End& e = ends[1].d > ends[0].d ? ends[0] : ends[1];
  if (e.d != kNoDistance && e.d <= e.length) {
    const float f = Fraction(e.d, e.length);
    const Vector2D normal = Unit(c0 + (c1 - c0) * f - e.x);
    out = Candidate{f, e.x, normal, Dot(e.x - (frameEndCentre - normal * r), normal)};
    return true;
  }
  if (!(Dot(side, e.path) >= 0.0f)) return false;
  Vector2D points[2];
  if (RayAtCircle(e.x, -e.path, c0, r, points) != Math::CLASSIFY_ONE_POINT) return false;
  const float depth = Distance(points[0], e.x);
  if (!(depth < bound)) return false;
  bound = depth;
  const Vector2D normal = Unit(c0 - e.x);
  out = Candidate{0.0f, e.x, normal, Dot(e.x - (frameEndCentre - normal * r), normal)};
  return true;
}

void SweepCircleAgainstCircle(const SweepFrame& frame, const Vector2D& sourceCentre, const Vector2D& oldCentre,
                              const Vector2D& c0, const Vector2D& c1, float r, const Vector2D& centre, float radius,
                              Candidates& out) {
  const Vector2D between = centre - c0;
  const float dc = between.Length();
  const Vector2D u = c1 - c0;
  const float length = u.Length();
  const Vector2D along = Unit(u);
  if (Dot(Unit(between), along) < 0.0f) return;
  // The point of the path nearest the partner's centre; a circle that does
  // not move is its own nearest point, and then only an overlap can count.
  const Vector2D h = FootOnLine(c0, centre, LeftNormal(along));
  const float s = Distance(h, c0);
  const float e = Distance(centre, h);
  const float sum = radius + r;
  if (sum < e) return;
  const float m = std::sqrt(std::max(0.0f, sum * sum - e * e));
  const float f = s - m;
  const Vector2D touching = h - along * m;
  const Vector2D normal = Unit(touching - centre);
  const Vector2D x = centre + normal * radius;
  if (f >= 0.0f) {
    if (f <= length) {
      const Vector2D farthest = frame.object.GetInterpolatedPoint(sourceCentre, 1.0f) - normal * r;
      out.Add(Fraction(f, length), x, normal, Dot(x - farthest, normal));
    }
    return;
  }
  const float depth0 = sum - dc;
  if (depth0 < frame.thick) {
    frame.thick = depth0;
    out.Add(0.0f, x, normal, Dot(x - (oldCentre - normal * r), normal));
  }
}

// The segment-against-segment sweep against a static segment: the moving
// segment's end points crossing it, its end points crossing the moving
// segment, sliding along it, or already lying behind it. Returns whether
// anything was found (written or not).
bool SweepSegmentAgainstStaticSegment(const DynamicObject& o, const SubStep& s, const Vector2D& p0, const Vector2D& p1,
                                      float& thick, const LineSegment2D& source, const LineSegment2D& start,
                                      const LineSegment2D& end, const LineSegment2D& still, StaticRecordWriter& record,
                                      int32_t userId) {
  const Vector2D& sa = still.A;
  const Vector2D& sb = still.B;
  const Vector2D dS = Unit(sb - sa);
  const Vector2D nS = LeftNormal(dS);
  const Vector2D nM = LeftNormal(Unit(start.B - start.A));
  const Vector2D aEnd = o.GetInterpolatedPoint(source.A, 1.0f);
  const Vector2D bEnd = o.GetInterpolatedPoint(source.B, 1.0f);
  const float rest = (static_cast<float>(s.n) - s.k + 1.0f) * s.l;  // from t0 to the end of the frame
  auto atStepEnd = [&](const Vector2D& x) { return o.AdvancePoint(x - p0, s.l) + p0; };
  auto atFrameEnd = [&](const Vector2D& x) { return o.AdvancePoint(x - p0, rest) + p0; };
  bool found = false;

  struct Crossing {
    bool set = false;
    Vector2D x;  // where the moving end point meets the static segment, or
                 // the static end point meets the moving segment
    float d = 0.0f;
    float length = 0.0f;
  } a, b, sA, sB;

  auto movingEnd = [&](const Vector2D& e0, const Vector2D& e1, const Vector2D& eEnd, const Vector2D& anchor,
                       Crossing& c) {
    const Vector2D u = e1 - e0;
    const float length = u.Length();
    const Vector2D path = Unit(u);
    if (!(Dot(nS, path) <= 0.0f && Dot(nM, path) >= 0.0f)) return;
    Vector2D x;
    const int result = RayAtSegment(e0, path, still, x);
    if (result == Math::CLASSIFY_CROSS) {
      const float d = Distance(x, e0);
      if (length >= d) {
        c = Crossing{true, x, d, length};
        found = true;
      }
    } else if (result == Math::CLASSIFY_COLLINEAR) {
      if (Dot(sa - e0, sb - e0) < 0.0f) {
        found = true;
        record.Slide(e1, nS, Dot(anchor - eEnd, nS), userId);
      }
    } else {
      Vector2D behind;
      if (RayAtSegment(e0, nS, still, behind) == Math::CLASSIFY_CROSS) {
        const float depth0 = Distance(e0, behind);
        if (depth0 <= thick) {
          thick = depth0;
          found = true;
          record.Add(0.0f, behind, nS, Dot(behind - eEnd, nS), false, userId);
        }
      }
    }
  };

  auto staticEnd = [&](const Vector2D& e, bool behindSide, Crossing& c) {
    const Vector2D v = e - p1;
    const Vector2D w = o.RetreatPoint(v, s.l) - v;
    const float length = w.Length();
    const Vector2D path = Unit(w);
    if (Dot(nS, path) >= 0.0f && Dot(nM, path) <= 0.0f) {
      Vector2D x;
      if (RayAtSegment(e, path, start, x) == Math::CLASSIFY_CROSS) {
        const float d = Distance(x, e);
        if (length >= d) {
          found = true;
          const float along = Dot(path, dS);
          if (along != 1.0f && along != -1.0f) {
            c = Crossing{true, x, d, length};
            return;
          }
          record.Slide(atStepEnd(x), -nM, Dot(e - atFrameEnd(x), nM), userId);
        }
      }
    }
    if (!behindSide) return;
    Vector2D x;
    if (RayAtSegment(e, nM, start, x) == Math::CLASSIFY_CROSS) {
      const float depth0 = Distance(x, e);
      if (depth0 <= thick) {
        thick = depth0;
        found = true;
        record.Add(0.0f, e, -nM, Dot(atFrameEnd(x) - e, nM), false, userId);
      }
    }
  };

  movingEnd(start.A, end.A, aEnd, sa, a);
  movingEnd(start.B, end.B, bEnd, sb, b);
  if (!a.set) staticEnd(sb, Dot(dS, start.B - sb) < 0.0f, sB);
  if (!b.set) staticEnd(sa, Dot(dS, start.A - sa) > 0.0f, sA);

  auto together = [](const Crossing& x, const Crossing& y) { return Math::IsInRange(x.d, y.d, kSimultaneous); };
  auto movingAlone = [&](const Crossing& c, const Vector2D& eEnd) {
    record.Add(Fraction(c.d, c.length), c.x, nS, Dot(c.x - eEnd, nS), false, userId);
  };
  auto staticAlone = [&](const Crossing& c, const Vector2D& e) {
    record.Add(Fraction(c.d, c.length), e, -nM, Dot(atFrameEnd(c.x) - e, nM), false, userId);
  };
  if (a.set && b.set) {
    if (together(a, b)) {
      record.AddDouble(Fraction(a.d, a.length), a.x, b.x, nS, Dot(a.x - aEnd, nS), false, userId);
    } else if (a.d >= b.d) {
      movingAlone(b, bEnd);
    } else {
      movingAlone(a, aEnd);
    }
  } else if (a.set) {
    if (!sA.set) {
      movingAlone(a, aEnd);
    } else if (together(a, sA)) {
      record.AddDouble(Fraction(a.d, a.length), a.x, sa, nS, Dot(a.x - aEnd, nS), false, userId);
    } else if (sA.d > a.d) {
      movingAlone(a, aEnd);
    } else {
      staticAlone(sA, sa);
    }
  } else if (b.set) {
    if (!sB.set) {
      movingAlone(b, bEnd);
    } else if (together(b, sB)) {
      record.AddDouble(Fraction(b.d, b.length), b.x, sb, nS, Dot(b.x - bEnd, nS), false, userId);
    } else if (b.d < sB.d) {
      movingAlone(b, bEnd);
    } else {
      staticAlone(sB, sb);
    }
  } else if (sA.set) {
    if (!sB.set) {
      staticAlone(sA, sa);
    } else if (together(sA, sB)) {
      record.AddDouble(Fraction(sA.d, sA.length), sa, sb, nS, Dot(sa - atFrameEnd(sA.x), nS), false, userId);
    } else if (sB.d > sA.d) {
      staticAlone(sA, sa);
    } else {
      staticAlone(sB, sb);
    }
  } else if (sB.set) {
    staticAlone(sB, sb);
  }
  return found;
}

}  // namespace Narrow

}  // namespace Collision2D
