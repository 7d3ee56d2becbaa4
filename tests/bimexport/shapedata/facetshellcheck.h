#pragma once
// Checks of faceted shells used by the shape tests, written apart from the converter's own
// closing step: a closed shell has faces of at least 3 distinct points and uses every directed
// edge once and its reverse once; its faces point outwards.

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bimexport/shapedata/cvifcfacetshell.h"

namespace facettest {

using Key = std::tuple<float, float, float>;
inline Key KeyOf(const CVIfcFloat3& p) { return {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}; }  // -0 is 0

// Empty when the shell is closed and consistently oriented, else what is wrong.
inline std::string ClosedShellProblem(const CVIfcFacetShell& shell) {
  std::map<std::pair<Key, Key>, int> directed;
  for (size_t f = 0; f < shell.faces.size(); ++f) {
    const CVIfcFloatList& face = shell.faces[f];
    std::set<Key> distinct;
    for (const CVIfcFloat3& p : face) distinct.insert(KeyOf(p));
    if (distinct.size() < 3 || distinct.size() != face.size())
      return "face " + std::to_string(f) + " has repeated or too few points";
    for (size_t i = 0; i < face.size(); ++i) ++directed[{KeyOf(face[i]), KeyOf(face[(i + 1) % face.size()])}];
  }
  for (const auto& [edge, count] : directed) {
    if (count != 1) return "an edge runs the same way in " + std::to_string(count) + " faces";
    if (!directed.count({edge.second, edge.first})) return "an edge is used by one face only";
  }
  return "";
}

inline size_t VertexCount(const CVIfcFacetShell& shell) {
  std::set<Key> points;
  for (const auto& face : shell.faces)
    for (const auto& p : face) points.insert(KeyOf(p));
  return points.size();
}

// Six times the enclosed volume: positive when the faces point outwards.
inline double Volume6(const CVIfcFacetShell& shell) {
  double volume = 0.0;
  for (const auto& face : shell.faces)
    for (size_t i = 1; i + 1 < face.size(); ++i) {
      const CVIfcFloat3 a = face[0], b = face[i], c = face[i + 1];
      volume += Dot(a, Cross(b, c));
    }
  return volume;
}

struct Box {
  std::array<double, 3> min{1e300, 1e300, 1e300};
  std::array<double, 3> max{-1e300, -1e300, -1e300};
  void Add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], p[i]);
      max[i] = std::max(max[i], p[i]);
    }
  }
  double LargestSide() const { return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]}); }
};

inline Box BoxOf(const std::vector<CVIfcFacetShell>& shells) {
  Box box;
  for (const auto& shell : shells)
    for (const auto& face : shell.faces)
      for (const auto& p : face) box.Add(p.x, p.y, p.z);
  return box;
}

// The faces with the given number of points.
inline std::vector<CVIfcFloatList> FacesOfSize(const CVIfcFacetShell& shell, size_t size) {
  std::vector<CVIfcFloatList> faces;
  for (const auto& face : shell.faces)
    if (face.size() == size) faces.push_back(face);
  return faces;
}

inline CVIfcFloat3 Centroid(const CVIfcFloatList& face) {
  CVIfcFloat3 sum;
  for (const auto& p : face) sum = sum + p;
  return sum * (1.0f / static_cast<float>(face.size()));
}

inline bool HasPointNear(const CVIfcFacetShell& shell, const CVIfcFloat3& q, float tolerance) {
  for (const auto& face : shell.faces)
    for (const auto& p : face)
      if (Length(p - q) <= tolerance) return true;
  return false;
}

}  // namespace facettest
