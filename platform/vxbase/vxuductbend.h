#pragma once
// What the draw points of a duct bend (an elbow, an S-curve) are made from: its first two legs, the
// height half vector, the half width, the arc of its (first) bend and the bend divisions. The
// section at the start is +-W +-H as given: of W and H, the one that lies in the bend plane (the
// one less along the plane's normal) gives the half width, laid towards the bend's centre, and the
// other is the height half vector, as given.

#include <cmath>
#include <optional>
#include <utility>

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
  const std::optional<VxuTangentArc> arc = makeArc();
  VxbVector3 width = element.GetVecW(), height = element.GetVecH();
  if (!(width.Length() >= 1e-12) || !(height.Length() >= 1e-12) || !arc) return std::nullopt;
  if (std::fabs(Dot(Unit(width), arc->normal)) > std::fabs(Dot(Unit(height), arc->normal))) std::swap(width, height);
  const VxuDuctBend bend{element.GetAxis1(),           element.GetAxis2(), height, width.Length(), *arc,
                         ClampDivisions(bendDivisions)};
  if (arc->radius < bend.w) return std::nullopt;
  return bend;
}

}  // namespace vxbase
