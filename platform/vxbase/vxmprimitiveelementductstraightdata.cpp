#include "platform/vxbase/vxmprimitiveelementductstraightdata.h"

#include "platform/vxbase/vxmprimitiveelementductstraight.h"

namespace vxbase {

VxmPrimitiveElementDuctStraightData::VxmPrimitiveElementDuctStraightData(const VxmPrimitiveElementDuctStraight& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
