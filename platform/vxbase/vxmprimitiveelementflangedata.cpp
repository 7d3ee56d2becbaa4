/*
 * Builds one or two flange discs, sending the rims to a strip builder and the flat faces to a fan
 * builder. Both work relative to the same reference point, and their results are stored together
 * after a joint soundness check, so a failure leaves all four arrays empty.
 */
#include "platform/vxbase/vxmprimitiveelementflangedata.h"

#include "platform/vxbase/vxmprimitiveelementflange.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementFlangeData::VxmPrimitiveElementFlangeData(const VxmPrimitiveElementFlange& element)
    : VxmPrimitiveElementData(element), m_owner(element) {}

bool VxmPrimitiveElementFlangeData::RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection,
                                                         bool) {
  SetStripArray({}, {});
  SetFanArray({}, {});
  const VxbVector3& axis = m_owner.GetAxis();
  if (!(axis.Length() > 0.0)) return false;
  // Clamped once so that rims and faces get the same number of divisions.
  divisions = ClampDivisions(divisions);
  const VxbVector3 n = Unit(axis);
  const double r = m_owner.GetRadius();
  const VxuRingFrame frame = CalcRingFrame(n, referenceDirection);
  const bool open = m_owner.GetConnection1() < 0 && m_owner.GetConnection2() < 0;
  VxuDrawPointBuilder strips(m_owner.GetRefPoint());
  VxuDrawPointBuilder fans(m_owner.GetRefPoint());
  auto disc = [&](const VxbVector3& from, const VxbVector3& to) {
    strips.AddTube(from, r, to, r, n, referenceDirection, divisions);
    fans.AddDiscFan(from, r, frame, divisions, -n);
    fans.AddDiscFan(to, r, frame, divisions, n);
  };
  if (m_owner.GetConnection1() >= 0 || open) disc({}, m_owner.GetWidth() * n);
  // This disc is measured back from the far end: axis length 100 and width 20 place it from 80 to
  // 100.
  if (m_owner.GetConnection2() >= 0 || open) disc(axis - m_owner.GetWidth() * n, axis);
  if (!VxuDrawPointBuilder::AreSound({&strips, &fans}, true)) return false;
  SetStripArray(std::move(strips.Points()), std::move(strips.Normals()));
  SetFanArray(std::move(fans.Points()), std::move(fans.Normals()));
  return true;
}

}  // namespace vxbase
