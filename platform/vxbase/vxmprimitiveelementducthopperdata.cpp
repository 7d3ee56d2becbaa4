/*
 * Builds a hopper's draw points relative to its reference point: a rectangular one from four sides
 * and two end faces, a round one as a closed tube between two radii. The stored arrays are emptied
 * first and refilled after the builder's soundness check, so a false return leaves them empty.
 */
#include "platform/vxbase/vxmprimitiveelementducthopperdata.h"

#include "platform/vxbase/vxmprimitiveelementducthopper.h"
#include "platform/vxbase/vxudrawpointbuilder.h"
#include "platform/vxbase/vxuprimitivefuncs.h"

namespace vxbase {

VxmPrimitiveElementDuctHopperData::VxmPrimitiveElementDuctHopperData(const VxmPrimitiveElementDuctHopper& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

bool VxmPrimitiveElementDuctHopperData::RecalcDrawPointArray(bool, int divisions,
                                                             const VxbVector3& referenceDirection) {
  SetDrawPointArray({}, {});
  const VxbVector3& axis = m_owner.GetAxis();
  // Written as a negated comparison so that a NaN length is rejected along with zero.
  if (!(axis.Length() > 0.0)) return false;
  const VxbVector3 far = axis + m_owner.GetVecDeviation();
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  if (m_owner.IsRectangular()) {
    // corner m of a section: +W+H, -W+H, -W-H, +W-H
    auto corners = [](const VxbVector3& centre, const VxbVector3& w, const VxbVector3& h) {
      return std::vector<VxbVector3>{centre + w + h, centre - w + h, centre - w - h, centre + w - h};
    };
    const std::vector<VxbVector3> c1 = corners({}, m_owner.GetVecW1(), m_owner.GetVecH1());
    const std::vector<VxbVector3> c2 = corners(far, m_owner.GetVecW2(), m_owner.GetVecH2());
    const VxuHopperSides sides = VxuPrimitiveFuncs::CalcHopperSides(m_owner.GetVecW1(), m_owner.GetVecH1(), far,
                                                                    m_owner.GetVecW2(), m_owner.GetVecH2());
    const VxbVector3 middle = 0.5 * far;
    for (int m = 0; m < 4; ++m) {
      const int next = (m + 1) % 4;
      // The side starting at corner m of end 1 runs to the end 2 corner that sides.far pairs with
      // it, which need not be m.
      const VxbVector3& f = c2[sides.far[m]];
      const VxbVector3& fNext = c2[sides.far[next]];
      if (sides.cut[m] == 0) {
        // The side's centroid minus the middle of the centre line gives a direction pointing out
        // of the body.
        builder.AddFlatStrip({c1[m], c1[next], fNext, f}, 0.25 * (c1[m] + c1[next] + fNext + f) - middle);
        continue;
      }
      // a side that is not flat: its two triangles, each with its own normal, in the order of the
      // side loop and meeting on the diagonal of the cut
      const VxbVector3* loop[4] = {&c1[m], &c1[next], &fNext, &f};
      // Indices into loop: a positive cut splits along the diagonal 0-2, a negative one along 1-3.
      const int corners[2][2][3] = {{{0, 1, 3}, {1, 2, 3}}, {{0, 1, 2}, {0, 2, 3}}};
      for (const auto& t : corners[sides.cut[m] > 0 ? 1 : 0]) {
        const VxbVector3 &a = *loop[t[0]], &b = *loop[t[1]], &c = *loop[t[2]];
        builder.AddFlatStrip({a, b, c}, sides.loopSign * ((b - a) * (c - a)));
      }
    }
    builder.AddFlatStrip(c1, -axis);
    builder.AddFlatStrip(c2, axis);
  } else {
    // A round hopper takes its radii from the lengths of the W vectors; the H vectors play no
    // part.
    const double r1 = m_owner.GetVecW1().Length();
    const double r2 = m_owner.GetVecW2().Length();
    builder.AddClosedTube({}, r1, far, r2, Unit(axis), referenceDirection, ClampDivisions(divisions));
  }
  if (!builder.IsSound(true)) return false;
  SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
  return true;
}

}  // namespace vxbase
