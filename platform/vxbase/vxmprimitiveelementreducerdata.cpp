#include "platform/vxbase/vxmprimitiveelementreducerdata.h"

#include "platform/vxbase/vxmprimitiveelementreducer.h"

namespace vxbase {

VxmPrimitiveElementReducerData::VxmPrimitiveElementReducerData(const VxmPrimitiveElementReducer& element) : VxmPrimitiveElementData(element), m_owner(element) {}

}  // namespace vxbase
