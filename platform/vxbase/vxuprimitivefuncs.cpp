#include "platform/vxbase/vxuprimitivefuncs.h"

#include <cmath>

#include "platform/vxbase/vxmprimitiveelementcylinder.h"

namespace vxbase {

bool VxuPrimitiveFuncs::CalcFittedCylinderAxis(const VxmPrimitiveElementCylinderData& data, bool, double,
                                               VxbCoord3& start, VxbCoord3& end, bool) {
  const VxmPrimitiveElementCylinder& cylinder = data.GetElement();
  start = cylinder.GetRefPoint();
  end = cylinder.GetRefPoint() + cylinder.GetAxis();
  return cylinder.GetAxis().LengthSQ() > 0.0;
}

VxuHopperSides VxuPrimitiveFuncs::CalcHopperSides(const VxbVector3& w1, const VxbVector3& h1,
                                                  const VxbVector3& farCentre, const VxbVector3& w2,
                                                  const VxbVector3& h2) {
  const VxbVector3 near[4] = {w1 + h1, -w1 + h1, -w1 - h1, w1 - h1};
  const VxbVector3 far[4] = {w2 + h2, -w2 + h2, -w2 - h2, w2 - h2};
  VxuHopperSides sides;
  double best = 0.0;
  for (int mirror = 0; mirror < 2; ++mirror)
    for (int turn = 0; turn < 4; ++turn) {
      const int step = mirror ? 3 : 1;  // far corner of near corner m: turn + m, or turn - m
      double alike = 0.0;
      for (int m = 0; m < 4; ++m) alike += Dot(near[m], far[(turn + step * m) % 4]);
      if (mirror + turn > 0 && !(alike > best)) continue;
      best = alike;
      for (int m = 0; m < 4; ++m) sides.far[m] = (turn + step * m) % 4;
    }
  // The side loops (near m, near m + 1, far m + 1, far m) run outwards about their normals when
  // the far section lies on the side of the near one that W1 x H1 points to.
  const double outwards = Dot(farCentre, w1 * h1) < 0.0 ? -1.0 : 1.0;
  sides.loopSign = outwards;
  for (int m = 0; m < 4; ++m) {
    const VxbVector3& a = near[m];
    const VxbVector3& b = near[(m + 1) % 4];
    const VxbVector3 c = farCentre + far[sides.far[(m + 1) % 4]];
    const VxbVector3 d = farCentre + far[sides.far[m]];
    // d below the plane of (a, b, c): the cut from a to c folds outwards (convex)
    const double above = outwards * Dot((b - a) * (c - a), d - a);
    const double size = (b - a).Length() * (c - a).Length() * (d - a).Length();
    if (std::fabs(above) <= 1e-9 * size) continue;
    sides.cut[m] = above < 0.0 ? 1 : -1;
  }
  return sides;
}

}  // namespace vxbase
