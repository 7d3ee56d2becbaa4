#pragma once
// Ideal bodies of elements, worked out by the tests from an element's own data: round ends as
// discs, flat sides by their corners, curved walls by points along them; and the world box of
// such a body scaled, turned and placed.

#include <algorithm>
#include <cmath>
#include <vector>

#include "bimexport/shapedata/readerbox.h"

namespace idealbody {

using readerbox::V3;

struct Disc {
  V3 centre, normal;
  double radius;
};

// The ideal body of an element relative to its reference point.
struct Body {
  std::vector<Disc> discs;
  std::vector<V3> points;
};

// A rotation as a matrix.
struct Rotation {
  double m[3][3];
  V3 operator()(V3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
};

// The box of the body scaled, turned and placed at `at`: a disc of unit normal n reaches
// r sqrt(1 - n_i^2) along axis i.
inline readerbox::Box WorldBox(const Body& body, const Rotation& turn, double scale, V3 at) {
  readerbox::Box box;
  for (const Disc& d : body.discs) {
    const V3 c = at + turn(scale * d.centre), n = readerbox::Unit(turn(d.normal));
    const double r = scale * d.radius;
    const V3 reach{r * std::sqrt(std::max(0.0, 1 - n.x * n.x)), r * std::sqrt(std::max(0.0, 1 - n.y * n.y)),
                   r * std::sqrt(std::max(0.0, 1 - n.z * n.z))};
    box.Add(c - reach);
    box.Add(c + reach);
  }
  for (const V3& p : body.points) box.Add(at + turn(scale * p));
  return box;
}

// The corners of the parallelepiped at p spanned by three edges.
inline std::vector<V3> Corners(V3 p, V3 e1, V3 e2, V3 e3) {
  std::vector<V3> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back(p + ((i & 1) ? 1.0 : 0.0) * e1 + ((i & 2) ? 1.0 : 0.0) * e2 + ((i & 4) ? 1.0 : 0.0) * e3);
  return corners;
}

// A pipe bend of the pipe radius whose centre line leaves the origin along x and turns towards y
// about (0, bend, 0) through `angle` radians: discs along the centre line.
inline Body BendBody(double bend, double radius, double angle) {
  Body body;
  for (int k = 0; k <= 64; ++k) {
    const double phi = angle * k / 64.0;
    body.discs.push_back({{bend * std::sin(phi), bend - bend * std::cos(phi), 0}, {std::cos(phi), std::sin(phi), 0}, radius});
  }
  return body;
}

}  // namespace idealbody
