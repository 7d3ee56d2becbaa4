/*
 * Keeps the three texts of the standard name as one unit. A flag raised by the setter, not the
 * texts, tells whether a name exists, so three empty texts still count; without a name the getter
 * leaves its arguments untouched.
 */
#include "platform/vxbase/vxmprimitiveelementvalve.h"

namespace vxbase {

bool VxmPrimitiveElementValve::GetValveIfcStandardName(std::u16string& large, std::u16string& middle,
                                                       std::u16string& small) const {
  if (!m_hasStandardName) return false;
  large = m_standardLarge;
  middle = m_standardMiddle;
  small = m_standardSmall;
  return true;
}

void VxmPrimitiveElementValve::SetValveIfcStandardName(std::u16string large, std::u16string middle,
                                                       std::u16string small) {
  m_standardLarge = std::move(large);
  m_standardMiddle = std::move(middle);
  m_standardSmall = std::move(small);
  m_hasStandardName = true;
}

}  // namespace vxbase
