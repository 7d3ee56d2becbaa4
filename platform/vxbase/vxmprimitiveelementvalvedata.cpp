/*
 * Builds a valve from two or three cones that meet at the end of axis 1. The stored arrays are
 * emptied first and replaced only when the whole set passes the builder's check, so a false result
 * means no points at all.
 */
#include "platform/vxbase/vxmprimitiveelementvalvedata.h"

#include "platform/vxbase/vxmprimitiveelementvalve.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementValveData::VxmPrimitiveElementValveData(const VxmPrimitiveElementValve& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementValveData::RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection,
                                                        bool) {
  SetDrawPointArray({}, {});
  const VxbVector3& a1 = m_owner.GetAxis1();
  const VxbVector3& a2 = m_owner.GetAxis2();
  const VxbVector3& handle = m_owner.GetAxisHandle();
  if (!(a1.Length() > 0.0) || !(a2.Length() > 0.0)) return false;
  divisions = ClampDivisions(divisions);
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  builder.AddCone(a1, {}, Unit(a1), referenceDirection, m_owner.GetRadius(), divisions);
  builder.AddCone(a1, a1 + a2, Unit(a2), referenceDirection, m_owner.GetRadius(), divisions);
  // The handle is optional: without a length it is left out, and its radius then plays no part in
  // the result.
  if (handle.Length() > 0.0)
    builder.AddCone(a1, a1 + handle, Unit(handle), referenceDirection, m_owner.GetRadiusHandle(), divisions);
  // Each cone brings its own base disc, so the set is checked as a closed surface.
  if (!builder.IsSound(true)) return false;
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
