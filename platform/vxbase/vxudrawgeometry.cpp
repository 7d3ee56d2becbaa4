/*
 * Supplies the vector geometry on which rings and bends are built. A ring starts from a frame
 * across its axis, and its points are then found by angle; a bend is described by a centre, a
 * radius and two unit directions that are evaluated at an angle from 0 to the full turn. Input
 * that gives no bend yields an empty optional, which callers must test before use.
 */
#include "platform/vxbase/vxudrawgeometry.h"

#include <cmath>

namespace vxbase {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kParallel = 1e-9;  // squared length below which a direction is taken as none

bool IsFinite(const VxbVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The component of the reference across the axis, normalised; zero when there is none.
VxbVector3 Across(const VxbVector3& unitAxis, const VxbVector3& reference) {
  const VxbVector3 across = reference - Dot(reference, unitAxis) * unitAxis;
  return across.LengthSQ() > kParallel ? Unit(across) : VxbVector3();
}

}  // namespace

// Sums one term per edge, the last edge closing the polygon. The length is twice the area and the
// direction follows the order of the points: the unit square (0,0), (1,0), (1,1), (0,1) gives (0,
// 0, 2).
VxbVector3 CalcNewellNormal(const std::vector<VxbVector3>& polygon) {
  VxbVector3 n;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const VxbVector3& a = polygon[i];
    const VxbVector3& b = polygon[(i + 1) % polygon.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

VxbVector3 Unit(const VxbVector3& v) {
  VxbVector3 u = v;
  u.Normalize();
  return u;
}

VxuRingFrame CalcRingFrame(const VxbVector3& unitAxis, const VxbVector3& reference) {
  VxbVector3 u = Across(unitAxis, Unit(reference));
  if (u.LengthSQ() == 0.0) {
    const double ax = std::fabs(unitAxis.x), ay = std::fabs(unitAxis.y), az = std::fabs(unitAxis.z);
    const VxbVector3 e =
        (ax <= ay && ax <= az) ? VxbVector3(1, 0, 0) : (ay <= az ? VxbVector3(0, 1, 0) : VxbVector3(0, 0, 1));
    u = Across(unitAxis, e);
  }
  return {u, unitAxis * u};
}

VxbVector3 CalcRingDirection(const VxuRingFrame& frame, int k, int divisions) {
  if (k % divisions == 0) return frame.u;  // the closing point is the first one, bit for bit
  const double t = kTwoPi * k / divisions;
  return std::cos(t) * frame.u + std::sin(t) * frame.v;
}

VxbVector3 CalcRingPoint(const VxbVector3& centre, const VxuRingFrame& frame, double radius, int k, int divisions) {
  return centre + radius * CalcRingDirection(frame, k, divisions);
}

VxbVector3 VxuTangentArc::RadialAt(double phi) const { return std::cos(phi) * e1 + std::sin(phi) * e2; }
VxbVector3 VxuTangentArc::TangentAt(double phi) const { return std::cos(phi) * e2 - std::sin(phi) * e1; }
VxbVector3 VxuTangentArc::PointAt(double phi) const { return centre + radius * RadialAt(phi); }

std::optional<VxuTangentArc> CalcTangentArc(const VxbVector3& leg1, const VxbVector3& leg2) {
  const double lengths = leg1.Length() * leg2.Length();
  if (!(lengths > 0.0) || !std::isfinite(lengths)) return std::nullopt;
  const double cosine = Dot(leg1, leg2) / lengths;
  // Rounding can push the cosine just past 1 or -1, where acos would give NaN.
  const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
  const double half = std::sin(theta * 0.5);
  // The first test drops legs that run straight on, the second legs that double back.
  if (!(half * half > 1e-12) || std::cos(theta * 0.5) < 1e-12) return std::nullopt;
  VxuTangentArc arc;
  arc.angle = theta;
  // For legs (1,0,0) and (0,1,0), theta is 90 degrees and the factor is 2, so the centre is
  // (0,1,0) and the radius 1; the arc ends at (1,1,0).
  arc.centre = leg1 + (1.0 / (half * half)) * (0.5 * (leg1 + leg2) - leg1);
  arc.radius = arc.centre.Length();
  arc.normal = Unit(leg1 * leg2);
  if (!(arc.radius > 0.0) || arc.normal.LengthSQ() == 0.0 || !IsFinite(arc.centre) || !std::isfinite(arc.radius))
    return std::nullopt;
  arc.e1 = -(1.0 / arc.radius) * arc.centre;
  arc.e2 = arc.normal * arc.e1;
  return arc;
}

std::optional<VxuTangentArc> CalcArcThrough(const VxbVector3& tangent, const VxbVector3& end) {
  const VxbVector3 t = Unit(tangent);
  const double along = Dot(end, t);
  const VxbVector3 across = end - along * t;
  const double side = across.Length();
  // an end on the tangent's line (or none) gives no bend; a side below 1e-9 of the chord neither
  if (t.LengthSQ() == 0.0 || !(side > 1e-9 * end.Length()) || !IsFinite(end)) return std::nullopt;
  VxuTangentArc arc;
  arc.e2 = t;
  arc.e1 = -(1.0 / side) * across;
  arc.radius = end.LengthSQ() / (2.0 * side);
  arc.centre = -arc.radius * arc.e1;
  // The chord leaves the tangent at half the turning angle. For tangent (1,0,0) and end (1,1,0),
  // side and along are both 1, so the angle is 90 degrees and the radius 2 / 2 = 1.
  arc.angle = 2.0 * std::atan2(side, along);
  arc.normal = Unit(arc.e1 * arc.e2);
  if (!std::isfinite(arc.radius) || !IsFinite(arc.centre) || arc.normal.LengthSQ() == 0.0) return std::nullopt;
  return arc;
}

VxbVector3 CalcReducerOffset(const VxbVector3& deviation, double radius1, double radius2, bool concentric) {
  return concentric ? VxbVector3() : (radius1 - radius2) * deviation;
}

}  // namespace vxbase
