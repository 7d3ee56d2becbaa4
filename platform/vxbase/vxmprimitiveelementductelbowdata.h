/*
 * Binds the shared bend template to the duct elbow and declares that elbow's own recalculation.
 */
#pragma once
// Draw points of a VxmPrimitiveElementDuctElbow: strips (VxmPrimitiveElementDuctBendData).

#include "platform/vxbase/vxmprimitiveelementductbenddata.h"

namespace vxbase {

class VxmPrimitiveElementDuctElbow;

using VxmPrimitiveElementDuctElbowData = VxmPrimitiveElementDuctBendData<VxmPrimitiveElementDuctElbow>;
// Must be declared before any use that would instantiate the member implicitly.
template <>
bool VxmPrimitiveElementDuctElbowData::RecalcDrawPointArray(bool, int divisions, int bendDivisions,
                                                            const VxbVector3& referenceDirection);

}  // namespace vxbase
