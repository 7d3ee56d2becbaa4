#include "platform/vxbase/vxmprimitiveelementductscurvedata.h"

#include <algorithm>
#include <cmath>

#include "platform/vxbase/vxmprimitiveelementductscurve.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementDuctScurveData::VxmPrimitiveElementDuctScurveData(const VxmPrimitiveElementDuctScurve& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementDuctScurveData::RecalcDrawPointArray(bool, int divisions, int bendDivisions,
                                                             const VxbVector3&) {
  SetDrawPointArray({}, {});
  const VxbVector3& a1 = m_owner.GetAxis1();
  const VxbVector3& a2 = m_owner.GetAxis2();
  const VxbVector3& w3 = m_owner.GetVecW();
  const VxbVector3& h3 = m_owner.GetVecH();
  const double w = w3.Length();
  const VxbVector3 end = a1 + a2 + m_owner.GetAxis3();
  // The two bends are point-symmetric about end / 2: the first runs from the origin to end / 2.
  const std::optional<VxuTangentArc> arc = CalcTangentArc(a1, a2, 0.25 * end);
  if (!(w >= 1e-12) || !(h3.Length() >= 1e-12) || !arc || arc->radius < w) return false;
  const int bends = ClampDivisions(bendDivisions);
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  // Point k of the centre line offset by `offset` towards the first bend's centre (k = 0 .. 2 bends).
  auto line = [&](double offset) {
    std::vector<VxbVector3> points(2 * bends + 1);
    for (int k = 0; k <= bends; ++k) {
      const VxbVector3 radial = arc->RadialAt(arc->angle * k / bends);
      points[k] = arc->centre + (arc->radius - offset) * radial;
      points[2 * bends - k] = end - (arc->centre + (arc->radius + offset) * radial);
    }
    return points;
  };
  if (!m_owner.IsRectangular()) {
    const std::vector<VxbVector3> centres = line(0.0);
    std::vector<VxbVector3> tangents(centres.size());
    for (int k = 0; k <= bends; ++k) tangents[k] = tangents[2 * bends - k] = arc->TangentAt(arc->angle * k / bends);
    const int around = ClampDivisions(divisions);
    builder.AddSweep(centres, tangents, arc->normal, w, around);
    builder.AddDiscStrip(centres.front(), w, {arc->normal, tangents.front() * arc->normal}, around, -tangents.front());
    builder.AddDiscStrip(centres.back(), w, {arc->normal, tangents.back() * arc->normal}, around, tangents.back());
    SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
    return true;
  }
  std::vector<VxbVector3> plus, minus;  // the +W and the -W side
  std::vector<bool> corners;
  if (m_owner.GetShape() == 0) {
    plus = line(w);
    minus = line(-w);
    corners.assign(plus.size(), false);
  } else {
    const double mitre = w / std::max(std::cos(arc->angle * 0.5), 1e-6);
    const VxbVector3 bisector = Unit(arc->centre - a1);
    const VxbVector3 middle = a1 + a2;
    plus = {w3, a1 + mitre * bisector, middle + mitre * bisector, end + w3};
    minus = {-w3, a1 - mitre * bisector, middle - mitre * bisector, end - w3};
    corners.assign(plus.size(), true);
  }
  builder.AddFloor(minus, plus, -h3, -h3);
  builder.AddFloor(plus, minus, h3, h3);
  builder.AddWall(plus, corners, h3, w3);
  builder.AddWall(minus, corners, h3, -w3);
  builder.AddFlatStrip({-w3 - h3, w3 - h3, w3 + h3, -w3 + h3}, -a1);
  builder.AddFlatStrip({end - w3 - h3, end + w3 - h3, end + w3 + h3, end - w3 + h3}, plus.back() - plus[plus.size() - 2]);
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
