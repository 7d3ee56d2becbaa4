#pragma once
// Geometry of the draw-point tessellation, in double precision in the element's own frame: the
// frame across an axis that starts every ring, the circular arc tangent to two legs that bends
// pipes and ducts, and the far-end offset of an eccentric reducer.
//
// The same mathematics shapes the faceted B-reps of bimexport (bimexport/shapedata), which does
// it in single precision with 16-point rings; these functions take the counts as arguments.

#include <optional>
#include <vector>

#include "platform/vxbase/vxbvector3.h"

namespace vxbase {

// Two unit vectors across a unit axis n, with v = n x u: a ring about n runs counter-clockwise
// seen from the tip of n. u is the reference direction with its part along n removed; when the
// reference is (nearly) parallel to n, the axis of n's smallest component (x before y before z)
// takes its place.
struct VxuRingFrame {
  VxbVector3 u;
  VxbVector3 v;
};
VxuRingFrame CalcRingFrame(const VxbVector3& unitAxis, const VxbVector3& reference);

// Point k of a ring of `divisions` points about centre in the frame: centre + (u cos + v sin) r at
// the angle 2 pi k / divisions; k = divisions gives point 0 again exactly.
VxbVector3 CalcRingPoint(const VxbVector3& centre, const VxuRingFrame& frame, double radius, int k, int divisions);
// The unit direction from the centre to ring point k (the ring's outward normal in its plane).
VxbVector3 CalcRingDirection(const VxuRingFrame& frame, int k, int divisions);

// The circular arc that leaves the origin along leg 1, turns in the plane of the two legs and is
// tangent to leg 2 (A1 + A2 is where the two legs end): the centre C = A1 + ((A1 + A2) / 2 - A1) f
// with f = 1 / sin^2(theta / 2), theta the angle between the legs.
struct VxuTangentArc {
  VxbVector3 centre;
  double radius = 0.0;
  double angle = 0.0;  // theta, radians
  VxbVector3 e1;       // unit, from the centre to the start (the origin)
  VxbVector3 e2;       // unit, normal x e1: the start tangent
  VxbVector3 normal;   // unit, A1 x A2 normalised: the normal of the bend plane
  // The point at parameter phi (0 to angle) and the unit directions there.
  VxbVector3 PointAt(double phi) const;
  VxbVector3 RadialAt(double phi) const;
  VxbVector3 TangentAt(double phi) const;
};
// Nothing when the legs give no bend: a zero leg, legs in one line (straight or doubling back),
// or a value that overflows.
std::optional<VxuTangentArc> CalcTangentArc(const VxbVector3& leg1, const VxbVector3& leg2);
// The circular arc that leaves the origin along `tangent` and ends at `end` (the first bend of an
// S-curve, which ends half way): the same arc as CalcTangentArc when the legs are of one length.
// Nothing when the end lies on the tangent's line or a value overflows.
std::optional<VxuTangentArc> CalcArcThrough(const VxbVector3& tangent, const VxbVector3& end);

// The far-end offset of an eccentric reducer: deviation x (radius 1 - radius 2); (0, 0, 0) for a
// concentric one.
VxbVector3 CalcReducerOffset(const VxbVector3& deviation, double radius1, double radius2, bool concentric);

// Newell's normal of a polygon (not normalised; zero for a degenerate one): robust for any point order
// and for polygons that are not convex.
VxbVector3 CalcNewellNormal(const std::vector<VxbVector3>& polygon);

// The vector scaled to length 1; a zero vector stays zero.
VxbVector3 Unit(const VxbVector3& v);

}  // namespace vxbase
