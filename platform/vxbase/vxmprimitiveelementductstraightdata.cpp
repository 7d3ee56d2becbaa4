#include "platform/vxbase/vxmprimitiveelementductstraightdata.h"

#include "platform/vxbase/vxmprimitiveelementductstraight.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementDuctStraightData::VxmPrimitiveElementDuctStraightData(const VxmPrimitiveElementDuctStraight& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementDuctStraightData::RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection) {
  SetDrawPointArray({}, {});
  const VxbVector3& axis = m_owner.GetAxis();
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  if (m_owner.IsRectangular()) {
    builder.AddBox(axis, 2.0 * m_owner.GetVecW(), 2.0 * m_owner.GetVecH());
  } else {
    if (!(axis.Length() > 0.0)) return false;
    const double r = m_owner.GetVecW().Length();
    divisions = ClampDivisions(divisions);
    const VxbVector3 n = Unit(axis);
    builder.AddTube({}, r, axis, r, n, referenceDirection, divisions);
    const VxuRingFrame frame = CalcRingFrame(n, referenceDirection);
    builder.AddDiscStrip({}, r, frame, divisions, -n);
    builder.AddDiscStrip(axis, r, frame, divisions, n);
  }
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
