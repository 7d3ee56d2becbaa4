#include "platform/vxbase/vxmprimitiveelementductstraightdata.h"

#include "platform/vxbase/vxmprimitiveelementductstraight.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementDuctStraightData::VxmPrimitiveElementDuctStraightData(const VxmPrimitiveElementDuctStraight& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementDuctStraightData::RecalcDrawPointArray(bool, int divisions,
                                                               const VxbVector3& referenceDirection) {
  SetDrawPointArray({}, {});
  const VxbVector3& axis = m_owner.GetAxis();
  const VxbVector3& w = m_owner.GetVecW();
  const VxbVector3& h = m_owner.GetVecH();
  if (m_owner.IsRectangular()) {
    // The section centred on the reference point: the box spanned by the axis and twice the half
    // vectors from the corner -W -H, as bimexport places it.
    VxuDrawPointBuilder builder(m_owner.GetRefPoint() - (w + h));
    builder.AddBox(axis, 2.0 * w, 2.0 * h);
    if (!builder.IsSound(true)) return false;
    SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
    return true;
  }
  if (!(axis.Length() > 0.0)) return false;
  // Round: the circle of the half width on the axis through the reference point.
  const double r = w.Length();
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  builder.AddClosedTube({}, r, axis, r, Unit(axis), referenceDirection, ClampDivisions(divisions));
  if (!builder.IsSound(true)) return false;
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
