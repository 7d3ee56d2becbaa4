/*
 * Answers kind and group colour queries through the element at call time, so a later change of
 * group or colour shows without recalculation.
 */
#include "platform/vxbase/vxmprimitiveelementdata.h"

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitivegroup.h"

namespace vxbase {

VxmPrimitiveElementData::~VxmPrimitiveElementData() = default;

PrimitiveKind VxmPrimitiveElementData::GetPrimitiveKind() const { return m_element.GetElementType(); }

bool VxmPrimitiveElementData::IsSetGroupColor() const {
  // An element outside a group has a null parent and counts as having no group colour.
  const VxmPrimitiveGroup* group = m_element.GetParentPrimitiveGroup();
  return group != nullptr && group->IsSetGroupColor();
}

VxmColor VxmPrimitiveElementData::GetGroupColor() const {
  return IsSetGroupColor() ? m_element.GetParentPrimitiveGroup()->GetGroupColor() : VxmColor{};
}

}  // namespace vxbase
