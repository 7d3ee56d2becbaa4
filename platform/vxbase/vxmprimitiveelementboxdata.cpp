#include "platform/vxbase/vxmprimitiveelementboxdata.h"

#include "platform/vxbase/vxmprimitiveelementbox.h"

namespace vxbase {

VxmPrimitiveElementBoxData::VxmPrimitiveElementBoxData(const VxmPrimitiveElementBox& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
