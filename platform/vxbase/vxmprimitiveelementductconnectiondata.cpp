/*
 * Makes the draw points of a duct connection from its reference point and three axes alone; wall
 * thickness and the rectangular flag play no part.
 */
#include "platform/vxbase/vxmprimitiveelementductconnectiondata.h"

#include "platform/vxbase/vxmprimitiveelementductconnection.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementDuctConnectionData::VxmPrimitiveElementDuctConnectionData(
    const VxmPrimitiveElementDuctConnection& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementDuctConnectionData::RecalcDrawPointArray(bool) {
  SetDrawPointArray({}, {});
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  builder.AddBox(m_owner.GetAxis1(), m_owner.GetAxis2(), m_owner.GetAxis3());
  // The check comes before the moves because they hand the builder's arrays over; on failure the
  // lists stay empty.
  if (!builder.IsSound(true)) return false;
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
