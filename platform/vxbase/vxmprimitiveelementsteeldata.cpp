#include "platform/vxbase/vxmprimitiveelementsteeldata.h"

#include "platform/vxbase/vxmprimitiveelementsteel.h"

namespace vxbase {

VxmPrimitiveElementSteelData::VxmPrimitiveElementSteelData(const VxmPrimitiveElementSteel& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

const VxbVector3& VxmPrimitiveElementSteelData::GetDirection1() const { return m_owner.GetDirU(); }
const VxbVector3& VxmPrimitiveElementSteelData::GetDirection2() const { return m_owner.GetDirV(); }

}  // namespace vxbase
