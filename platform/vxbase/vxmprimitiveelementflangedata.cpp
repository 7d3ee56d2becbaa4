#include "platform/vxbase/vxmprimitiveelementflangedata.h"

#include "platform/vxbase/vxmprimitiveelementflange.h"

namespace vxbase {

VxmPrimitiveElementFlangeData::VxmPrimitiveElementFlangeData(const VxmPrimitiveElementFlange& element) : VxmPrimitiveElementData(element), m_owner(element) {}

}  // namespace vxbase
