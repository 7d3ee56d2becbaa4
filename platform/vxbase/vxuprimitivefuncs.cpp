#include "platform/vxbase/vxuprimitivefuncs.h"

#include "platform/vxbase/vxmprimitiveelementcylinder.h"

namespace vxbase {

bool VxuPrimitiveFuncs::CalcFittedCylinderAxis(const VxmPrimitiveElementCylinderData& data, bool, double,
                                               VxbCoord3& start, VxbCoord3& end, bool) {
  const VxmPrimitiveElementCylinder& cylinder = data.GetElement();
  start = cylinder.GetRefPoint();
  end = cylinder.GetRefPoint() + cylinder.GetAxis();
  return cylinder.GetAxis().LengthSQ() > 0.0;
}

}  // namespace vxbase
