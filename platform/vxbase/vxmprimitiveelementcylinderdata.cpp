#include "platform/vxbase/vxmprimitiveelementcylinderdata.h"

#include "platform/vxbase/vxmprimitiveelementcylinder.h"

namespace vxbase {

VxmPrimitiveElementCylinderData::VxmPrimitiveElementCylinderData(const VxmPrimitiveElementCylinder& element)
    : VxmPrimitiveElementData(element), m_owner(element) {}

int32_t VxmPrimitiveElementCylinderData::GetTextureNumber() const { return m_owner.GetTextureNumber(); }

void VxmPrimitiveElementCylinderData::SetAxisEndPoints(const VxbCoord3& start, const VxbCoord3& end) {
  m_axisStart = start;
  m_axisEnd = end;
  m_fittedAxis = true;
}

}  // namespace vxbase
