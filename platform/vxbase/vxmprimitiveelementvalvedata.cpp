#include "platform/vxbase/vxmprimitiveelementvalvedata.h"

#include "platform/vxbase/vxmprimitiveelementvalve.h"

namespace vxbase {

VxmPrimitiveElementValveData::VxmPrimitiveElementValveData(const VxmPrimitiveElementValve& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
