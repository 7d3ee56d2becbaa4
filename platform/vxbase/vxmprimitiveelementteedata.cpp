/*
 * Turns a tee's axes and radii into two open triangle strips. The stored arrays are emptied first
 * and filled only after both tubes pass the builder's check, so a false result never leaves old
 * points behind.
 */
#include "platform/vxbase/vxmprimitiveelementteedata.h"

#include "platform/vxbase/vxmprimitiveelementtee.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementTeeData::VxmPrimitiveElementTeeData(const VxmPrimitiveElementTee& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementTeeData::RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection, bool) {
  SetDrawPointArray({}, {});
  const VxbVector3& a1 = m_owner.GetAxis1();
  const VxbVector3& a3 = m_owner.GetAxis3();
  // Unit keeps a zero vector at zero, so an axis without length would give the rings no direction
  // to stand across.
  if (!(a1.Length() > 0.0) || !(a3.Length() > 0.0)) return false;
  divisions = ClampDivisions(divisions);
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  builder.AddTube({}, m_owner.GetRadius3(), a3, m_owner.GetRadius3(), Unit(a3), referenceDirection, divisions);
  // With axis 1 = (100, 0, 0) and a ratio of 0.5 the run goes from x = -50 to x = 100.
  builder.AddTube(-(static_cast<double>(m_owner.GetAxisRatio()) * a1), m_owner.GetRadius1(), a1, m_owner.GetRadius1(),
                  Unit(a1), referenceDirection, divisions);
  if (!builder.IsSound(false)) return false;
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
