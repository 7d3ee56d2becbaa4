#pragma once
// Bounding boxes of swept solids as the web-ifc reader of ifc-dump builds them, computed from
// an element's own data (reference point, axes, radii, section sizes), never from our output.
//
// The reader turns a circle into 15 straight segments whose first vertex lies on the profile's
// x axis (ifc-dump asks for 16 circle points, the last closing the ring), so a round solid's box
// is the box of those polygon rings; polygonal solids are exact.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace readerbox {

struct V3 {
  double x = 0.0, y = 0.0, z = 0.0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(double f, V3 a) { return {f * a.x, f * a.y, f * a.z}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Norm(V3 a) { return std::sqrt(Dot(a, a)); }
inline V3 Unit(V3 a) { return (1.0 / Norm(a)) * a; }

struct Box {
  V3 min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  V3 max{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
  void Add(V3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  void Add(const Box& b) {
    Add(b.min);
    Add(b.max);
  }
};

constexpr int kCircleSegments = 15;

// The ring of a circle of radius r centred on c in the plane normal to `normal`, its first
// vertex along xdir (made perpendicular to the normal).
inline void AddRing(Box& box, V3 c, V3 normal, V3 xdir, double r) {
  const V3 n = Unit(normal);
  const V3 x = Unit(xdir - Dot(xdir, n) * n);
  const V3 y = Cross(n, x);
  const double pi = std::acos(-1.0);
  for (int k = 0; k < kCircleSegments; ++k) {
    const double t = 2.0 * pi * k / kCircleSegments;
    box.Add(c + r * std::cos(t) * x + r * std::sin(t) * y);
  }
}

// The x axis that a circle swept along n takes: n x e, e the axis of n's smallest component
// (x before y before z on a tie).
inline V3 CircleXAxis(V3 n) {
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const V3 e = (ax <= ay && ax <= az) ? V3{1, 0, 0} : (ay <= az ? V3{0, 1, 0} : V3{0, 0, 1});
  return Cross(n, e);
}

// A round bar of radius r from `from` to `to`.
inline void AddBar(Box& box, V3 from, V3 to, double r) {
  const V3 n = to - from;
  AddRing(box, from, n, CircleXAxis(Unit(n)), r);
  AddRing(box, to, n, CircleXAxis(Unit(n)), r);
}

// A parallelepiped from corner p spanned by three edges.
inline void AddParallelepiped(Box& box, V3 p, V3 e1, V3 e2, V3 e3) {
  for (int i = 0; i < 8; ++i)
    box.Add(p + ((i & 1) ? 1.0 : 0.0) * e1 + ((i & 2) ? 1.0 : 0.0) * e2 + ((i & 4) ? 1.0 : 0.0) * e3);
}

// An elbow of pipe radius r and bend radius R that leaves p along a1 and, turning in the plane of
// a1 and a2, ends along a2 (turn of at most 90 degrees, so the two end rings bound it).
inline void AddElbow(Box& box, V3 p, V3 a1, V3 a2, double r, double bend) {
  const V3 t1 = Unit(a1);
  const V3 side = Unit(a2 - Dot(a2, t1) * t1);
  const V3 normal = Cross(a1, a2);
  const double angle = std::acos(std::clamp(Dot(t1, Unit(a2)), -1.0, 1.0));
  const V3 end = p + bend * std::sin(angle) * t1 + bend * (1.0 - std::cos(angle)) * side;
  const V3 endTangent = std::cos(angle) * t1 + std::sin(angle) * side;
  AddRing(box, p, t1, normal, r);
  AddRing(box, end, endTangent, normal, r);
}

}  // namespace readerbox
