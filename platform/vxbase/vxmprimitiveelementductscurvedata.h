/*
 * Binds the shared bend template to the duct S-curve and declares that curve's own recalculation.
 */
#pragma once
// Draw points of a VxmPrimitiveElementDuctScurve: strips (VxmPrimitiveElementDuctBendData).

#include "platform/vxbase/vxmprimitiveelementductbenddata.h"

namespace vxbase {

// A forward declaration suffices for naming the element as the template argument below.
class VxmPrimitiveElementDuctScurve;

using VxmPrimitiveElementDuctScurveData = VxmPrimitiveElementDuctBendData<VxmPrimitiveElementDuctScurve>;
template <>
bool VxmPrimitiveElementDuctScurveData::RecalcDrawPointArray(bool, int divisions, int bendDivisions,
                                                             const VxbVector3& referenceDirection);

}  // namespace vxbase
