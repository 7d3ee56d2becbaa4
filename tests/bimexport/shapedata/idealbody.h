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

inline const double kPi = std::acos(-1.0);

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

// Points of the arc about c from direction e1 towards e2 through `angle`, of the radius.
inline std::vector<V3> Arc(V3 c, V3 e1, V3 e2, double radius, double angle) {
  std::vector<V3> points;
  for (int k = 0; k <= 64; ++k) {
    const double phi = angle * k / 64.0;
    points.push_back(c + radius * std::cos(phi) * e1 + radius * std::sin(phi) * e2);
  }
  return points;
}

// A flat outline in the plane z = 0 swept from -h to +h along z.
inline std::vector<V3> Prism(const std::vector<V3>& outline, double h) {
  std::vector<V3> points;
  for (const V3& p : outline) {
    points.push_back(p + V3{0, 0, -h});
    points.push_back(p + V3{0, 0, h});
  }
  return points;
}

inline void Append(std::vector<V3>& to, const std::vector<V3>& more) { to.insert(to.end(), more.begin(), more.end()); }

// A 90-degree duct elbow of legs 1000, section 200 x 100: bend centre (0,1000,0), inner arc
// radius 900 from W = (0,100,0), outer arc radius 1100 from -W; inner corner (900,100,0), outer
// corner (1100,-100,0); the end section from (900,1000,0) to (1100,1000,0).
inline Body DuctElbowBody(int inner, int outer) {
  const V3 c{0, 1000, 0}, e1{0, -1, 0}, e2{1, 0, 0};
  std::vector<V3> outline;
  if (inner == 0) Append(outline, Arc(c, e1, e2, 900, kPi / 2));
  if (inner == 1) Append(outline, {{0, 100, 0}, {900, 100, 0}, {900, 1000, 0}});
  if (inner == 2) Append(outline, {{0, 100, 0}, {900, 1000, 0}});
  if (outer == 1) {
    Append(outline, {{0, -100, 0}, {1100, -100, 0}, {1100, 1000, 0}});
  } else if (inner == 1) {  // the outer wall turns about the inner corner with radius 2w
    Append(outline, {{0, -100, 0}, {1100, 1000, 0}});
    Append(outline, Arc({900, 100, 0}, e1, e2, 200, kPi / 2));
  } else {
    Append(outline, Arc(c, e1, e2, 1100, kPi / 2));
  }
  return {{}, Prism(outline, 50)};
}

inline const double kDiagonal = 2000.0 * std::sqrt(0.5);

// Two bends of 45 degrees, legs 1000, 2000 and 1000, section 200 x 100: the first bend about
// (0, 1000 / tan(22.5 degrees), 0), the second point-symmetric about the middle of the run.
inline Body ScurveBody(int shape) {
  const V3 a1{1000, 0, 0}, corner2{1000 + kDiagonal, kDiagonal, 0}, end{2000 + kDiagonal, kDiagonal, 0};
  const V3 centre{0, 1000.0 / std::tan(kPi / 8), 0};
  std::vector<V3> outline;
  if (shape == 0) {
    const double radius = centre.y;
    for (const double r : {radius - 100, radius + 100}) {
      for (const V3& p : Arc(centre, {0, -1, 0}, {1, 0, 0}, r, kPi / 4)) {
        outline.push_back(p);
        outline.push_back(end - p);
      }
    }
  } else {
    const V3 mitre = (100.0 / std::cos(kPi / 8)) * readerbox::Unit(centre - a1);
    Append(outline, {{0, 100, 0},
                     {0, -100, 0},
                     a1 + mitre,
                     a1 - mitre,
                     corner2 + mitre,
                     corner2 - mitre,
                     end + V3{0, 100, 0},
                     end - V3{0, 100, 0}});
  }
  return {{}, Prism(outline, 50)};
}

// A pipe bend of the pipe radius whose centre line leaves the origin along x and turns towards y
// about (0, bend, 0) through `angle` radians: discs along the centre line.
inline Body BendBody(double bend, double radius, double angle) {
  Body body;
  for (int k = 0; k <= 64; ++k) {
    const double phi = angle * k / 64.0;
    body.discs.push_back(
        {{bend * std::sin(phi), bend - bend * std::cos(phi), 0}, {std::cos(phi), std::sin(phi), 0}, radius});
  }
  return body;
}

}  // namespace idealbody
