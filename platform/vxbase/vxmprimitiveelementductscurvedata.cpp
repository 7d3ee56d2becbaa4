#include "platform/vxbase/vxmprimitiveelementductscurvedata.h"

#include <algorithm>
#include <cmath>

#include "platform/vxbase/vxmprimitiveelementductscurve.h"
#include "platform/vxbase/vxuductbend.h"

namespace vxbase {

template <>
bool VxmPrimitiveElementDuctScurveData::RecalcDrawPointArray(bool, int divisions, int bendDivisions,
                                                             const VxbVector3&) {
  SetDrawPointArray({}, {});
  const VxbVector3 end = m_owner.GetAxis1() + m_owner.GetAxis2() + m_owner.GetAxis3();
  // The two bends are point-symmetric about end / 2: the first leaves the origin along axis 1 and
  // ends there (when axis 2 is twice axis 1 and axis 3 is axis 1, the arc tangent to the legs).
  const std::optional<VxuDuctBend> bend =
      ReadDuctBend(m_owner, bendDivisions, [&] { return CalcArcThrough(m_owner.GetAxis1(), 0.5 * end); });
  if (!bend) return false;
  const auto& [a1, a2, h3, w, arc, bends] = *bend;
  const VxbVector3 w3 = -w * arc.e1;  // the half width towards the first bend's centre
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  // Point k of the centre line offset by `offset` towards the first bend's centre (k = 0 .. 2 bends).
  auto line = [&](double offset) {
    std::vector<VxbVector3> points(2 * bends + 1);
    for (int k = 0; k <= bends; ++k) {
      const VxbVector3 radial = arc.RadialAt(arc.angle * k / bends);
      points[k] = arc.centre + (arc.radius - offset) * radial;
      points[2 * bends - k] = end - (arc.centre + (arc.radius + offset) * radial);
    }
    return points;
  };
  if (!m_owner.IsRectangular()) {
    const std::vector<VxbVector3> centres = line(0.0);
    std::vector<VxbVector3> tangents(centres.size());
    for (int k = 0; k <= bends; ++k) tangents[k] = tangents[2 * bends - k] = arc.TangentAt(arc.angle * k / bends);
    builder.AddClosedSweep(centres, tangents, arc.normal, w, ClampDivisions(divisions));
    return SetSolid(builder);
  }
  std::vector<VxbVector3> plus, minus;  // the +W and the -W side
  std::vector<bool> corners;
  if (m_owner.GetShape() == 0) {
    plus = line(w);
    minus = line(-w);
    corners.assign(plus.size(), false);
  } else {
    // square corners at the mitre points of both corners (the second bend turns back)
    const double theta = std::acos(std::clamp(Dot(Unit(a1), Unit(a2)), -1.0, 1.0));
    const double mitre = w / std::max(std::cos(theta * 0.5), 1e-6);
    const VxbVector3 bisector = Unit(Unit(a2) - Unit(a1));
    const VxbVector3 middle = a1 + a2;
    plus = {w3, a1 + mitre * bisector, middle + mitre * bisector, end + w3};
    minus = {-w3, a1 - mitre * bisector, middle - mitre * bisector, end - w3};
    corners.assign(plus.size(), true);
  }
  builder.AddRectangularBend(plus, corners, minus, corners, h3, w3, -a1, plus.back() - plus[plus.size() - 2]);
  return SetSolid(builder);
}

}  // namespace vxbase
