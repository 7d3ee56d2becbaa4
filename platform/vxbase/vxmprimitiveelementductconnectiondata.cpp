#include "platform/vxbase/vxmprimitiveelementductconnectiondata.h"

#include "platform/vxbase/vxmprimitiveelementductconnection.h"

namespace vxbase {

VxmPrimitiveElementDuctConnectionData::VxmPrimitiveElementDuctConnectionData(const VxmPrimitiveElementDuctConnection& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
