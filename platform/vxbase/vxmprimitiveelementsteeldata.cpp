#include "platform/vxbase/vxmprimitiveelementsteeldata.h"

#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxmprimitiveelementsteeltsection.h"

namespace vxbase {

VxmPrimitiveElementSteelData::VxmPrimitiveElementSteelData(const VxmPrimitiveElementSteel& element)
    : VxmPrimitiveElementArrayData(element),
      m_owner(element),
      m_tSectionShift(element.GetElementType() == PRIMITIVE_STEEL_T_SECTION
                          ? static_cast<const VxmPrimitiveElementSteelTSection&>(element).GetTSectionShift()
                          : 0.0f) {}

const VxbVector3& VxmPrimitiveElementSteelData::GetDirection1() const { return m_owner.GetDirU(); }
const VxbVector3& VxmPrimitiveElementSteelData::GetDirection2() const { return m_owner.GetDirV(); }

}  // namespace vxbase
