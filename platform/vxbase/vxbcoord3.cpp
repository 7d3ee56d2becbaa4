/*
 * Applies 4x4 matrices to points and keeps points and vectors apart: shifting a point gives a
 * point, while subtracting two points gives a vector.
 */
#include "platform/vxbase/vxbcoord3.h"

namespace vxbase {

VxbCoord3& VxbCoord3::operator*=(const VxbMatrix4& m) {
  const double p[4] = {x, y, z, 1.0};
  double r[4] = {0.0, 0.0, 0.0, 0.0};
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) r[row] += m.GetElement(row, c) * p[c];
  // With w = 2, (2, 4, 6) becomes (1, 2, 3); with w = 0 the coordinates stay undivided.
  if (r[3] != 0.0 && r[3] != 1.0) {
    for (int i = 0; i < 3; ++i) r[i] /= r[3];
  }
  x = r[0];
  y = r[1];
  z = r[2];
  return *this;
}

VxbCoord3 operator+(const VxbCoord3& p, const VxbVector3& v) { return {p.x + v.x, p.y + v.y, p.z + v.z}; }
VxbCoord3 operator-(const VxbCoord3& p, const VxbVector3& v) { return {p.x - v.x, p.y - v.y, p.z - v.z}; }
VxbVector3 operator-(const VxbCoord3& a, const VxbCoord3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace vxbase
