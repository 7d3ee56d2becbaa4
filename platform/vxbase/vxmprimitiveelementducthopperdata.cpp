#include "platform/vxbase/vxmprimitiveelementducthopperdata.h"

#include "platform/vxbase/vxmprimitiveelementducthopper.h"

namespace vxbase {

VxmPrimitiveElementDuctHopperData::VxmPrimitiveElementDuctHopperData(const VxmPrimitiveElementDuctHopper& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
