#include "platform/vxbase/vxmprimitiveelementductscurvedata.h"

#include "platform/vxbase/vxmprimitiveelementductscurve.h"

namespace vxbase {

VxmPrimitiveElementDuctScurveData::VxmPrimitiveElementDuctScurveData(const VxmPrimitiveElementDuctScurve& element) : VxmPrimitiveElementArrayData(element), m_owner(element) {}

}  // namespace vxbase
