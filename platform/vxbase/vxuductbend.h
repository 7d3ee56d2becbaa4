#pragma once
// What the draw points of a duct bend (an elbow, an S-curve) are made from: its first two legs, the
// height half vector H, the half width |W|, the arc of its (first) bend and the bend divisions.

#include <optional>

#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxudrawgeometry.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

struct VxuDuctBend {
  VxbVector3 a1;
  VxbVector3 a2;
  VxbVector3 h3;
  double w = 0.0;
  VxuTangentArc arc;
  int bends = 0;
};

// The bend of the element with the arc that makeArc() gives; nothing (no draw points) when |W| or
// |H| is below 1e-12, there is no arc, or the arc is tighter than the half width.
template <class Element, class MakeArc>
std::optional<VxuDuctBend> ReadDuctBend(const Element& element, int bendDivisions, MakeArc&& makeArc) {
  VxuDuctBend bend{element.GetAxis1(), element.GetAxis2(), element.GetVecH(), element.GetVecW().Length(), {},
                   ClampDivisions(bendDivisions)};
  const std::optional<VxuTangentArc> arc = makeArc();
  if (!(bend.w >= 1e-12) || !(bend.h3.Length() >= 1e-12) || !arc || arc->radius < bend.w) return std::nullopt;
  bend.arc = *arc;
  return bend;
}

}  // namespace vxbase
