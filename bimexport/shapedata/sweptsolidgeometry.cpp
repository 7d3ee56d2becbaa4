/*
 * Turns the raw vectors and sizes of elements into placements, depths and radii for the swept
 * solids. The functions are pure: they share no state and can be called in any order. Those that
 * return an optional pass their input through UnitVector and IsPositiveLength, while the tee, duct
 * and flange helpers just assemble a Cylinder, whose values are tested when CylinderFrame turns it
 * into a frame.
 */
#include "bimexport/shapedata/sweptsolidgeometry.h"

#include <cmath>

#include "bimexport/ifcutil.h"

namespace sweptsolid {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Half the tangent of the 5-degree flange slope of a channel.
constexpr double kChannelSlopeFactor = 0.043744331762962003;

bool IsFinite(const VxbVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool IsPositiveLength(double value) { return std::isfinite(value) && value > 0.0; }

std::optional<VxbVector3> UnitVector(const VxbVector3& v) {
  // A length that overflows would scale the vector to zero.
  if (!IsFinite(v) || !IsPositiveLength(v.Length())) return std::nullopt;
  VxbVector3 unit = v;
  if (!unit.Normalize(1.0) || !IsFinite(unit)) return std::nullopt;
  return unit;
}

VxbVector3 SmallestComponentAxis(const VxbVector3& v) {
  const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  if (ax <= ay && ax <= az) return {1.0, 0.0, 0.0};
  if (ay <= az) return {0.0, 1.0, 0.0};
  return {0.0, 0.0, 1.0};
}

std::optional<Frame> CylinderFrame(const Cylinder& cylinder) {
  if (!IsPositiveLength(cylinder.depth) || !IsPositiveLength(cylinder.radius) || !IsFinite(cylinder.position))
    return std::nullopt;
  const auto axis = UnitVector(cylinder.axis);
  if (!axis) return std::nullopt;
  // The smallest component of a unit vector is at most about 0.58, so this cross product stays
  // well away from zero. For the axis (0, 0, 1) the tie picks (1, 0, 0) and x becomes (0, 1, 0).
  const auto ref = UnitVector(*axis * SmallestComponentAxis(*axis));
  if (!ref) return std::nullopt;
  return Frame{cylinder.position, *axis, *ref};
}

std::optional<Box> BoxGeometry(const VxbVector3& a, const VxbVector3& w, const VxbVector3& h) {
  const auto axis = UnitVector(a);
  const auto ref = UnitVector(h);
  // The direction of w is tested but not kept: the rectangle's y side follows from a x h.
  if (!axis || !ref || !UnitVector(w) || !UnitVector(*axis * *ref)) return std::nullopt;
  Box box;
  box.frame = Frame{(w + h) * 0.5, *axis, *ref};
  box.xDim = h.Length();
  box.yDim = w.Length();
  box.depth = a.Length();
  if (!IsPositiveLength(box.xDim) || !IsPositiveLength(box.yDim) || !IsPositiveLength(box.depth) ||
      !IsFinite(box.frame.location))
    return std::nullopt;
  return box;
}

FlangeEnds FlangeDiscEnds(int32_t connection1, int32_t connection2) {
  // Without any connection number both ends get a disc; otherwise only the connected ones, so (5,
  // -1) gives the origin end.
  if (connection1 < 0 && connection2 < 0) return {true, true};
  return {connection1 >= 0, connection2 >= 0};
}

Cylinder FlangeDisc(const VxbVector3& a, double width, double radius, bool farEnd) {
  Cylinder disc{a, width, radius, {}};
  if (farEnd) {
    // For a = (0, 0, 100) and width 20 the disc starts at z = 80 and ends at 100.
    if (const auto unit = UnitVector(a)) disc.position = *unit * (a.Length() - width);
  }
  return disc;
}

double AngleDegrees(const VxbVector3& a, const VxbVector3& b) {
  return static_cast<double>(CalcAngleBetweenVectors(a, b)) * kDegreesPerRadian;
}

std::optional<Elbow> ElbowGeometry(const VxbVector3& axis1, const VxbVector3& axis2) {
  const auto a1 = UnitVector(axis1);
  const auto a2 = UnitVector(axis2);
  if (!a1 || !a2) return std::nullopt;
  const VxbVector3 normal = *a1 * *a2;
  if (!UnitVector(normal)) return std::nullopt;  // parallel axes: no plane to bend in
  Elbow elbow;
  elbow.frame = Frame{{}, *a1, normal};
  elbow.angle = AngleDegrees(*a2, *a1);
  if (!IsPositiveLength(elbow.angle)) return std::nullopt;
  return elbow;
}

Cylinder TeeRun(const VxbVector3& axis1, double ratio, double radius) {
  // For axis1 = (200, 0, 0) and ratio 0.5 the run starts at x = -100 and is 300 deep, ending at x
  // = 200.
  return Cylinder{axis1, (ratio + 1.0) * axis1.Length(), radius, axis1 * -ratio};
}

Cylinder TeeBranch(const VxbVector3& axis3, double radius) { return Cylinder{axis3, axis3.Length(), radius, {}}; }

Cylinder CircularDuct(const VxbVector3& axis, const VxbVector3& vecW, const VxbVector3& vecH) {
  return Cylinder{axis, axis.Length(), vecW.Length(), vecW + vecH};
}

Frame SteelSectionFrame(const VxbVector3& dirU, const VxbVector3& dirV, bool tSection, bool arbitrary) {
  VxbVector3 u = dirU, v = dirV;
  if (tSection && arbitrary) u = -u;
  if (tSection && !arbitrary) v = -v;
  // Reversing one vector also reverses the cross product. With u = (1, 0, 0) and v = (0, 1, 0), a
  // parameterized section gets axis (0, 0, 1) and x (0, -1, 0), a T section axis (0, 0, -1) and x
  // (0, 1, 0).
  return Frame{{}, u * v, arbitrary ? u : -v};
}

bool HasDirections(const Frame& frame) { return UnitVector(frame.axis) && UnitVector(frame.refDirection); }

double ChannelFlangeThickness(double t1, double t2) { return t2 + t1 * kChannelSlopeFactor; }

// The limits are exclusive: 45.9 passes, 46 does not.
bool IsStandardElbowAngle(double degrees) { return std::fabs(degrees - 45.0) < 1.0 || std::fabs(degrees - 90.0) < 1.0; }

bool IsStandardTeeAngle(double degrees) { return std::fabs(degrees - 90.0) < 1.0; }

}  // namespace sweptsolid
