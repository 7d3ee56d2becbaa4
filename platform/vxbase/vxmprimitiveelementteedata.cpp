#include "platform/vxbase/vxmprimitiveelementteedata.h"

#include "platform/vxbase/vxmprimitiveelementtee.h"

namespace vxbase {

VxmPrimitiveElementTeeData::VxmPrimitiveElementTeeData(const VxmPrimitiveElementTee& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
