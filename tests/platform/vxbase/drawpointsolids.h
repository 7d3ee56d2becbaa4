// The draw-point arrays of one element read as the scene converter triangulates them (strips:
// (k, k+1, k+2) for even k, (k, k+2, k+1) for odd k; fans: (0, t+1, t+2)), and the solid they
// bound: its signed volume, how far it is from closed, and the triangles that face away from the
// normals of their corners. Element XML made from a base shape turned, scaled and moved.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxmprimitiveelementdata.h"

namespace drawtest {

using vxbase::VxbVector3;

struct Triangle {
  VxbVector3 p[3];
  VxbVector3 n[3];
};

inline std::vector<Triangle> TrianglesOf(const vxbase::VxmFloatArrayList& points,
                                         const vxbase::VxmFloatArrayList& normals, bool fan, const VxbVector3& origin) {
  std::vector<Triangle> triangles;
  for (size_t a = 0; a < points.size() && a < normals.size(); ++a) {
    const vxbase::VxmFloatArray& p = points[a];
    const vxbase::VxmFloatArray& n = normals[a];
    auto point = [&](size_t i) {
      return VxbVector3(double(p[3 * i]) - origin.x, double(p[3 * i + 1]) - origin.y, double(p[3 * i + 2]) - origin.z);
    };
    auto normal = [&](size_t i) {
      return 3 * i + 2 < n.size() ? VxbVector3(n[3 * i], n[3 * i + 1], n[3 * i + 2]) : VxbVector3();
    };
    const size_t count = p.size() / 3;
    for (size_t k = 0; k + 2 < count; ++k) {
      const size_t i0 = fan ? 0 : k;
      const size_t i1 = fan ? k + 1 : (k % 2 == 0 ? k + 1 : k + 2);
      const size_t i2 = fan ? k + 2 : (k % 2 == 0 ? k + 2 : k + 1);
      triangles.push_back({{point(i0), point(i1), point(i2)}, {normal(i0), normal(i1), normal(i2)}});
    }
  }
  return triangles;
}

struct Solid {
  double volume = 0.0;    // signed: positive when the triangles face outwards
  double area = 0.0;      // summed triangle area
  double openness = 0.0;  // |sum of the area vectors| / area: 0 for a closed surface
  int unitNormalFaults = 0;
  int inwardTriangles = 0;  // geometric normal against the mean of its corners' normals
};

inline Solid SolidOf(const std::vector<Triangle>& triangles) {
  Solid s;
  VxbVector3 areaVector;
  for (const Triangle& t : triangles) {
    const VxbVector3 g = (t.p[1] - t.p[0]) * (t.p[2] - t.p[0]);
    s.volume += Dot(t.p[0], t.p[1] * t.p[2]) / 6.0;
    s.area += 0.5 * g.Length();
    areaVector += 0.5 * g;
    for (const VxbVector3& n : t.n)
      if (std::fabs(n.Length() - 1.0) > 1e-5) ++s.unitNormalFaults;
    const VxbVector3 m = t.n[0] + t.n[1] + t.n[2];
    if (g.Length() > 0.0 && !(Dot(g, m) > 0.8 * g.Length() * m.Length())) ++s.inwardTriangles;
  }
  s.openness = s.area > 0.0 ? areaVector.Length() / s.area : 1.0;
  return s;
}

// A turn about a unit axis by an angle, a scale and a position: a base shape made at the origin
// becomes position + scale R(v) for every vector v of it.
struct Placement {
  const char* name;
  VxbVector3 axis;  // of the turn (any length)
  double degrees;
  double scale;
  VxbVector3 position;

  VxbVector3 Turn(const VxbVector3& v) const {
    const double len = axis.Length();
    if (len == 0.0 || degrees == 0.0) return v;
    const VxbVector3 k = (1.0 / len) * axis;
    const double a = degrees * M_PI / 180.0;
    return std::cos(a) * v + std::sin(a) * (k * v) + (1.0 - std::cos(a)) * Dot(k, v) * k;
  }
  VxbVector3 Vector(const VxbVector3& v) const { return scale * Turn(v); }
};

inline const std::vector<Placement>& Placements() {
  static const std::vector<Placement> placements = {
      {"as built at the origin", {0, 0, 1}, 0.0, 1.0, {0, 0, 0}},
      {"turned, 2.5 times, 1e5 mm away", {1, 2, 3}, 40.0, 2.5, {1e5, -1e5, 1e5}},
      {"turned about another axis, halved, 1e5 mm away", {-2, 1, 0.5}, 200.0, 0.5, {-1e5, 3e4, 1e5}},
  };
  return placements;
}

inline std::string Text(const VxbVector3& v) {
  std::ostringstream s;
  s.precision(17);
  s << v.x << ' ' << v.y << ' ' << v.z;
  return s.str();
}

// One element line: the tag, refPoint at the placement's position, every vector attribute
// turned and scaled, every other attribute as given.
inline std::string ElementXml(const std::string& tag, const std::map<std::string, VxbVector3>& vectors,
                              const std::map<std::string, std::string>& others, const Placement& at,
                              const std::string& children = "") {
  std::string xml = "<" + tag + " id=\"1\" name=\"E\" refPoint=\"" + Text(at.position) + "\"";
  for (const auto& [key, v] : vectors) xml += " " + key + "=\"" + Text(at.Vector(v)) + "\"";
  for (const auto& [key, value] : others) xml += " " + key + "=\"" + value + "\"";
  return xml + (children.empty() ? "/>" : ">" + children + "</" + tag + ">");
}

inline std::string ModelXml(int modelKind, const std::string& element) {
  return "<primitiveFile formatVersion=\"1\"><model kind=\"" + std::to_string(modelKind) + "\"><group number=\"1\">" +
         element + "</group></model></primitiveFile>";
}

// Area of a polygon in the plane given by (x, y); positive counter-clockwise.
inline double PolygonArea(const std::vector<std::array<double, 2>>& polygon) {
  double area = 0.0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const auto& a = polygon[i];
    const auto& b = polygon[(i + 1) % polygon.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  return 0.5 * area;
}

}  // namespace drawtest
