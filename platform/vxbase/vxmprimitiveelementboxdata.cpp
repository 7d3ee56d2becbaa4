/*
 * Turns a box's reference point and axes into face strips through a builder, reading the element's
 * current values at each recalculation.
 */
#include "platform/vxbase/vxmprimitiveelementboxdata.h"

#include "platform/vxbase/vxmprimitiveelementbox.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementBoxData::VxmPrimitiveElementBoxData(const VxmPrimitiveElementBox& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementBoxData::RecalcDrawPointArray(bool, bool) {
  // Clearing first means a failed soundness check leaves empty lists, not points from an earlier
  // shape.
  SetDrawPointArray({}, {});
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  builder.AddBox(m_owner.GetAxis1(), m_owner.GetAxis2(), m_owner.GetAxis3());
  if (!builder.IsSound(true)) return false;
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
