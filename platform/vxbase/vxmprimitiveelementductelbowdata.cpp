#include "platform/vxbase/vxmprimitiveelementductelbowdata.h"

#include "platform/vxbase/vxmprimitiveelementductelbow.h"

namespace vxbase {

VxmPrimitiveElementDuctElbowData::VxmPrimitiveElementDuctElbowData(const VxmPrimitiveElementDuctElbow& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
