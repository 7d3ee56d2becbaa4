#pragma once
// The geometry of the swept solids, apart from the IFC instances that carry it: where each
// solid is placed, which way its profile faces, how deep and how wide it is. All lengths in
// millimetres in the element's own frame, angles in degrees.
//
// A function that cannot give a usable solid (a zero or non-finite vector, a radius or size not
// above zero, parallel axes) answers std::nullopt; the converter then writes no shape for the
// element and logs the failure.

#include <cstdint>
#include <optional>

#include "platform/vxbase/vxbvector3.h"

namespace sweptsolid {

using vxbase::VxbVector3;

// The placement of a solid: origin, z axis and x axis (unit vectors).
struct Frame {
  VxbVector3 location;
  VxbVector3 axis;
  VxbVector3 refDirection;
};

// Whether a length, radius or size can be written as a positive length: finite and above zero.
bool IsPositiveLength(double value);

// The unit vector of v, or nullopt when v has no usable direction.
std::optional<VxbVector3> UnitVector(const VxbVector3& v);

// The coordinate axis of v's smallest component; on a tie x before y before z.
VxbVector3 SmallestComponentAxis(const VxbVector3& v);

// A circle of the radius centred on the position, normal to the axis, swept along the axis
// for the depth.
struct Cylinder {
  VxbVector3 axis;
  double depth = 0.0;
  double radius = 0.0;
  VxbVector3 position;
};

// The frame of a cylinder: at the position, z along the axis, x = unit(z x e) with e the
// axis of z's smallest component. Nullopt also when the depth or the radius is not above zero.
std::optional<Frame> CylinderFrame(const Cylinder& cylinder);

// A rectangle extruded along a: XDim |h| along h, YDim |w| along a x h, centred on (w + h) / 2.
// Nullopt also when a size or the depth overflows.
struct Box {
  Frame frame;
  double xDim = 0.0;
  double yDim = 0.0;
  double depth = 0.0;
};
std::optional<Box> BoxGeometry(const VxbVector3& a, const VxbVector3& w, const VxbVector3& h);

// Which ends of a flange get a disc, from its two connection numbers.
struct FlangeEnds {
  bool atOrigin = false;
  bool atFarEnd = false;
};
FlangeEnds FlangeDiscEnds(int32_t connection1, int32_t connection2);

// The discs of a flange along the axis a, each `width` thick; the far one ends flush with a.
Cylinder FlangeDisc(const VxbVector3& a, double width, double radius, bool farEnd);

// The angle between two vectors in degrees, by the single-precision rule of
// CalcAngleBetweenVectors.
double AngleDegrees(const VxbVector3& a, const VxbVector3& b);

// An elbow: the circle starts at the origin normal to a1 and turns about the line through
// (0, -major radius, 0) along the frame's x axis (the normal of the plane of a1 and a2).
struct Elbow {
  Frame frame;
  double angle = 0.0;
};
std::optional<Elbow> ElbowGeometry(const VxbVector3& axis1, const VxbVector3& axis2);

// The run of a tee: from -ratio x a1 to a1.
Cylinder TeeRun(const VxbVector3& axis1, double ratio, double radius);
// The branch of a tee: from the origin along a3.
Cylinder TeeBranch(const VxbVector3& axis3, double radius);

// A circular straight duct: the circle of radius |W| on the duct's axis, which in the element
// frame (placed at the reference point minus W minus H) runs through W + H.
Cylinder CircularDuct(const VxbVector3& axis, const VxbVector3& vecW, const VxbVector3& vecH);

// The placement of a steel section: u x v as the extrusion axis, x along u for an arbitrary
// profile and along -v for a parameterized one; a T section reverses u (arbitrary) or v
// (parameterized) first. Not normalised: the directions are written as the member gives them.
Frame SteelSectionFrame(const VxbVector3& dirU, const VxbVector3& dirV, bool tSection, bool arbitrary);

// Whether both directions of the frame can be written: finite and not zero.
bool HasDirections(const Frame& frame);

// The flange thickness written for a channel of web thickness t1 and flange thickness t2: the
// thickness at the middle of a 5-degree sloped flange.
double ChannelFlangeThickness(double t1, double t2);

// Whether a fitting angle (degrees) is within 1 degree of a standard one.
bool IsStandardElbowAngle(double degrees);
bool IsStandardTeeAngle(double degrees);

}  // namespace sweptsolid
