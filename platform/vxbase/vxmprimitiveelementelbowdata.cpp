#include "platform/vxbase/vxmprimitiveelementelbowdata.h"

#include "platform/vxbase/vxmprimitiveelementelbow.h"

namespace vxbase {

VxmPrimitiveElementElbowData::VxmPrimitiveElementElbowData(const VxmPrimitiveElementElbow& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
