// The mesh of every model of an FBX file as fbxdump's full tree shows it (not as our scene objects
// hold it), and the geometric checks that the element tests make on it.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace scenetest {

struct P3 {
  double x = 0.0, y = 0.0, z = 0.0;
};
inline P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline P3 operator*(double f, P3 a) { return {f * a.x, f * a.y, f * a.z}; }
inline double Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline P3 Cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Norm(P3 a) { return std::sqrt(Dot(a, a)); }

struct FileMesh {
  std::vector<double> vertices;      // x, y, z per control point
  std::vector<int> polygonIndex;     // the last corner of each polygon as -(index + 1)
  std::vector<double> normals;       // x, y, z per control point (by control point, direct)
  std::vector<double> uv;            // u, v per entry
  std::vector<int> uvIndex;          // per polygon corner
  size_t Points() const { return vertices.size() / 3; }
  P3 Point(size_t i) const { return {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]}; }
  P3 Normal(size_t i) const { return {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]}; }
  // The polygons as lists of control-point indexes.
  std::vector<std::vector<int>> Polygons() const {
    std::vector<std::vector<int>> polygons(1);
    for (int i : polygonIndex) {
      polygons.back().push_back(i < 0 ? -i - 1 : i);
      if (i < 0) polygons.emplace_back();
    }
    polygons.pop_back();
    return polygons;
  }
};

// The numbers of the array that follows "key: " on the line.
template <typename T>
std::vector<T> ArrayOfLine(const std::string& line) {
  std::vector<T> values;
  const size_t open = line.find('['), close = line.rfind(']');
  if (open == std::string::npos || close == std::string::npos) return values;
  std::string list = line.substr(open + 1, close - open - 1);
  std::replace(list.begin(), list.end(), ',', ' ');
  std::istringstream in(list);
  for (double v; in >> v;) values.push_back(static_cast<T>(v));
  return values;
}

// Model name -> its mesh, from fbxdump --full: Geometry objects with their arrays, joined to their
// models through the "OO" connections.
inline std::map<std::string, FileMesh> MeshesOfDump(const std::string& dump) {
  std::map<long long, std::string> modelNames;
  std::map<long long, FileMesh> geometries;
  std::map<std::string, FileMesh> meshes;
  std::istringstream in(dump);
  FileMesh* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    const size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos) continue;
    const std::string body = line.substr(text);
    auto idOf = [&](const std::string& tag) { return std::stoll(body.substr(tag.size())); };
    if (body.rfind("Model: L:", 0) == 0) {
      const size_t name = body.find("'Model::") + 8;
      modelNames[idOf("Model: L:")] = body.substr(name, body.find('\'', name) - name);
    } else if (body.rfind("Geometry: L:", 0) == 0) {
      current = &geometries[idOf("Geometry: L:")];
    } else if (current != nullptr && body.rfind("Vertices: ", 0) == 0) {
      current->vertices = ArrayOfLine<double>(body);
    } else if (current != nullptr && body.rfind("PolygonVertexIndex: ", 0) == 0) {
      current->polygonIndex = ArrayOfLine<int>(body);
    } else if (current != nullptr && body.rfind("Normals: ", 0) == 0) {
      current->normals = ArrayOfLine<double>(body);
    } else if (current != nullptr && body.rfind("UV: ", 0) == 0) {
      current->uv = ArrayOfLine<double>(body);
    } else if (current != nullptr && body.rfind("UVIndex: ", 0) == 0) {
      current->uvIndex = ArrayOfLine<int>(body);
    } else if (body.rfind("C: S:'OO', L:", 0) == 0) {
      std::string ids = body.substr(13);
      const long long child = std::stoll(ids);
      const long long parent = std::stoll(ids.substr(ids.find("L:") + 2));
      if (geometries.count(child) && modelNames.count(parent)) meshes[modelNames[parent]] = geometries[child];
    }
  }
  return meshes;
}

// Faults of the triangles of a mesh: a normal that is not of unit length, a triangle whose
// geometric normal disagrees with the mean of its corners' normals (a flipped strip triangle, an
// inward cap), a polygon that is not a triangle. Empty when all holds.
inline std::string TriangleFaults(const FileMesh& mesh) {
  std::ostringstream faults;
  for (size_t i = 0; i < mesh.Points(); ++i)
    if (std::fabs(Norm(mesh.Normal(i)) - 1.0) > 1e-5) faults << "normal " << i << " of length " << Norm(mesh.Normal(i)) << "; ";
  const auto polygons = mesh.Polygons();
  for (size_t t = 0; t < polygons.size(); ++t) {
    const std::vector<int>& c = polygons[t];
    if (c.size() != 3) {
      faults << "polygon " << t << " has " << c.size() << " corners; ";
      continue;
    }
    const P3 g = Cross(mesh.Point(c[1]) - mesh.Point(c[0]), mesh.Point(c[2]) - mesh.Point(c[0]));
    const P3 m = mesh.Normal(c[0]) + mesh.Normal(c[1]) + mesh.Normal(c[2]);
    const double agreement = Dot(g, m) / (Norm(g) * Norm(m));
    if (!(agreement > 0.8)) faults << "triangle " << t << " faces away from its normals (" << agreement << "); ";
  }
  return faults.str();
}

struct Box3 {
  P3 min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  P3 max{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
};

inline Box3 BoxOf(const FileMesh& mesh) {
  Box3 box;
  for (size_t i = 0; i < mesh.Points(); ++i) {
    const P3 p = mesh.Point(i);
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
  }
  return box;
}

}  // namespace scenetest
