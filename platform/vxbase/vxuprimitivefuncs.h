#pragma once
// Geometry helpers on primitive element data.

#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxbvector3.h"

namespace vxbase {

class VxmPrimitiveElementCylinderData;

// How the four sides of a rectangular hopper join its two sections. Corner m (0 to 3) of a section
// with half vectors W, H is +W+H, -W+H, -W-H, +W-H; side m runs from near corners m and m + 1 to
// far corners far[m] and far[m + 1]. far maps each near corner to the far corner it faces: of the
// four turns and four mirror images of the far section's corner order, the one that lays the
// corners' offsets from their centres most alike (the given order first, so a hopper whose
// sections are not turned keeps it). A side whose far edge is not parallel to its near edge is not
// flat; cut[m] tells along which diagonal its two triangles meet, the one that keeps the solid
// convex there: +1 from near corner m to far[m + 1], -1 from near corner m + 1 to far[m], 0 for a
// flat side (either, the same solid).
struct VxuHopperSides {
  int far[4] = {0, 1, 2, 3};
  int cut[4] = {0, 0, 0, 0};
  // +1 when the side loops (near m, near m + 1, far[m + 1], far[m]) run outwards about their
  // normals, -1 when they run inwards
  double loopSign = 1.0;
};

class VxuPrimitiveFuncs {
public:
  // The sides of the hopper of near section w1, h1 about the origin and far section w2, h2 about
  // farCentre (axis + deviation).
  static VxuHopperSides CalcHopperSides(const VxbVector3& w1, const VxbVector3& h1, const VxbVector3& farCentre,
                                        const VxbVector3& w2, const VxbVector3& h2);

  // The end points of the cylinder's axis: its reference point and the reference point plus its
  // axis vector (the model's cylinders are exact, so no fit within the tolerance is needed).
  // False for a zero axis; the points are set in any case.
  static bool CalcFittedCylinderAxis(const VxmPrimitiveElementCylinderData& data, bool, double tolerance,
                                     VxbCoord3& start, VxbCoord3& end, bool);
};

}  // namespace vxbase
