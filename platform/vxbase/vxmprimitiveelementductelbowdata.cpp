#include "platform/vxbase/vxmprimitiveelementductelbowdata.h"

#include <algorithm>
#include <cmath>

#include "platform/vxbase/vxmprimitiveelementductelbow.h"
#include "platform/vxbase/vxuductbend.h"

namespace vxbase {

namespace {

// count + 1 points from a through the corner (at the middle index) to b.
std::vector<VxbVector3> ThroughCorner(const VxbVector3& a, const VxbVector3& corner, const VxbVector3& b, int count) {
  std::vector<VxbVector3> line;
  const int half = count / 2;
  for (int j = 0; j <= count; ++j) {
    if (j <= half)
      line.push_back(a + (static_cast<double>(j) / half) * (corner - a));
    else
      line.push_back(corner + (static_cast<double>(j - half) / (count - half)) * (b - corner));
  }
  return line;
}

}  // namespace

template <>
bool VxmPrimitiveElementDuctElbowData::RecalcDrawPointArray(bool, int divisions, int bendDivisions, const VxbVector3&) {
  SetDrawPointArray({}, {});
  const std::optional<VxuDuctBend> bend =
      ReadDuctBend(m_owner, bendDivisions, [&] { return CalcTangentArc(m_owner.GetAxis1(), m_owner.GetAxis2()); });
  if (!bend) return false;
  const auto& [a1, a2, h3, w, arc, bends] = *bend;
  // The half widths towards the bend's centre at the start and at the end.
  const VxbVector3 w3 = -w * arc.e1;
  const VxbVector3 d2 = -w * arc.RadialAt(arc.angle);
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  if (!m_owner.IsRectangular()) {
    // a round duct: the pipe of radius |W| along the arc, closed by its two end discs
    std::vector<VxbVector3> centres, tangents;
    for (int j = 0; j <= bends; ++j) {
      centres.push_back(arc.PointAt(arc.angle * j / bends));
      tangents.push_back(arc.TangentAt(arc.angle * j / bends));
    }
    builder.AddClosedSweep(centres, tangents, arc.normal, w, ClampDivisions(divisions));
    return SetSolid(builder);
  }
  // Codes: inner 0 arc, 1 square corner, other a straight chamfer; outer 0 arc, other square corner.
  const int inner = m_owner.GetInnerShape() == 0 ? 0 : (m_owner.GetInnerShape() == 1 ? 1 : 2);
  const int outer = m_owner.GetOuterShape() == 0 ? 0 : 1;
  const VxbVector3 end = a1 + a2;
  const double mitre = w / std::max(std::cos(arc.angle * 0.5), 1e-6);
  const VxbVector3 bisector = Unit(arc.centre - a1);
  const VxbVector3 pin = a1 + mitre * bisector;
  const VxbVector3 pout = a1 - mitre * bisector;
  // Both sides straight: three points each suffice; a side with an arc takes the bend's count.
  const int count = inner != 0 && outer != 0 ? 2 : bends;
  auto arcLine = [&](const VxbVector3& centre, double radius) {
    std::vector<VxbVector3> line;
    for (int j = 0; j <= count; ++j) line.push_back(centre + radius * arc.RadialAt(arc.angle * j / count));
    return line;
  };
  std::vector<VxbVector3> innerLine, outerLine;
  std::vector<bool> innerCorners(count + 1, false), outerCorners(count + 1, false);
  if (inner == 0)
    innerLine = arcLine(arc.centre, arc.radius - w);
  else if (inner == 1)
    innerLine = ThroughCorner(w3, pin, end + d2, count), innerCorners[count / 2] = true;
  else
    innerLine = ThroughCorner(w3, 0.5 * (w3 + end + d2), end + d2, count);
  if (outer == 1) {
    outerLine = ThroughCorner(-w3, pout, end - d2, count), outerCorners[count / 2] = true;
  } else if (inner != 1) {
    outerLine = arcLine(arc.centre, arc.radius + w);
  } else {
    // round outside a square inner corner: the arc of radius 2w about that corner, straight to both ends
    outerLine.push_back(-w3);
    for (int j = 1; j < count; ++j) {
      const double psi = j == 1 ? 0.0 : (j == count - 1 ? arc.angle : arc.angle * j / count);
      outerLine.push_back(pin + 2.0 * w * arc.RadialAt(psi));
    }
    outerLine.push_back(end - d2);
    outerCorners[1] = outerCorners[count - 1] = true;
  }
  builder.AddRectangularBend(innerLine, innerCorners, outerLine, outerCorners, h3, w3, -a1, a2);
  return SetSolid(builder);
}

}  // namespace vxbase
