/*
 * Sweeps a circle of the pipe radius along the arc tangent to both legs and stores the result as
 * strips. Centres and tangents are sampled in parallel, one pair per ring, and handed to the
 * builder together.
 */
#include "platform/vxbase/vxmprimitiveelementelbowdata.h"

#include "platform/vxbase/vxmprimitiveelementelbow.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementElbowData::VxmPrimitiveElementElbowData(const VxmPrimitiveElementElbow& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementElbowData::RecalcDrawPointArray(bool, int divisions, int bendDivisions, const VxbVector3&,
                                                        bool) {
  SetDrawPointArray({}, {});
  const std::optional<VxuTangentArc> arc = CalcTangentArc(m_owner.GetAxis1(), m_owner.GetAxis2());
  if (!arc) return false;
  // Clamped before the loop because it is both the loop bound and the divisor.
  bendDivisions = ClampDivisions(bendDivisions);
  std::vector<VxbVector3> centres;
  std::vector<VxbVector3> tangents;
  // The inclusive bound puts rings on both ends: 4 divisions of a 90 degree bend give 0, 22.5, 45,
  // 67.5 and 90.
  for (int j = 0; j <= bendDivisions; ++j) {
    const double phi = arc->angle * j / bendDivisions;
    centres.push_back(arc->PointAt(phi));
    tangents.push_back(arc->TangentAt(phi));
  }
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  builder.AddSweep(centres, tangents, arc->normal, m_owner.GetRadius(), ClampDivisions(divisions));
  if (!builder.IsSound(false)) return false;
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
