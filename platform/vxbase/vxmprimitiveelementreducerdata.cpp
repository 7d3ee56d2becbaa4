/*
 * Turns a reducer's axis, deviation and radii into a single strip, reading the element afresh on
 * each call, so later setter changes show only after another recalculation.
 */
#include "platform/vxbase/vxmprimitiveelementreducerdata.h"

#include "platform/vxbase/vxmprimitiveelementreducer.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementReducerData::VxmPrimitiveElementReducerData(const VxmPrimitiveElementReducer& element)
    : VxmPrimitiveElementData(element), m_owner(element) {}

bool VxmPrimitiveElementReducerData::RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection,
                                                          bool) {
  // Cleared first, so that both early returns leave empty arrays instead of an earlier call's
  // points.
  SetDrawPointArray({}, {});
  const VxbVector3& axis = m_owner.GetAxis();
  // Written negated so that a NaN length is refused too.
  if (!(axis.Length() > 0.0)) return false;
  // Relative to the reference point: axis (0, 0, 100), deviation (1, 0, 0) and radii 50 and 30,
  // not concentric, give (20, 0, 100).
  const VxbVector3 far = axis + CalcReducerOffset(m_owner.GetDeviation(), m_owner.GetRadius1(), m_owner.GetRadius2(),
                                                  m_owner.IsConcentric());
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  // The tube gets the axis direction, not the slanted line to the shifted end.
  builder.AddTube({}, m_owner.GetRadius1(), far, m_owner.GetRadius2(), Unit(axis), referenceDirection,
                  ClampDivisions(divisions));
  if (!builder.IsSound(false)) return false;
  SetDrawPointArray(std::move(builder.Points().front()), std::move(builder.Normals().front()));
  return true;
}

}  // namespace vxbase
