#pragma once
// Geometry helpers on primitive element data.

#include "platform/vxbase/vxbcoord3.h"

namespace vxbase {

class VxmPrimitiveElementCylinderData;

class VxuPrimitiveFuncs {
public:
  // The end points of the cylinder's axis: its reference point and the reference point plus its
  // axis vector (the model's cylinders are exact, so no fit within the tolerance is needed).
  // False for a zero axis; the points are set in any case.
  static bool CalcFittedCylinderAxis(const VxmPrimitiveElementCylinderData& data, bool, double tolerance,
                                     VxbCoord3& start, VxbCoord3& end, bool);
};

}  // namespace vxbase
