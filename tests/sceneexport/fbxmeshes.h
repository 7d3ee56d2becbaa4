// The mesh of every model of an FBX file as fbxdump's full tree shows it (not as our scene objects
// hold it), and the geometric checks that the element tests make on it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <array>
#include <map>
#include <set>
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
  std::vector<double> vertices;   // x, y, z per control point
  std::vector<int> polygonIndex;  // the last corner of each polygon as -(index + 1)
  std::vector<double> normals;    // x, y, z per control point (by control point, direct)
  std::vector<double> uv;         // u, v per entry
  std::vector<int> uvIndex;       // per polygon corner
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
    if (std::fabs(Norm(mesh.Normal(i)) - 1.0) > 1e-5)
      faults << "normal " << i << " of length " << Norm(mesh.Normal(i)) << "; ";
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

// The primitive XML tags whose draw points close into a solid, as the element operations lay
// their arrays out: the flange (its two discs as fans with the rim strips), the box (six faces), the
// valve (cones, each with its base as a fan), the duct kinds (straight, elbow, hopper, S-curve,
// connection: sides and both end faces) and every steel member (its sides and two end caps).
// Open surfaces: the plane (its polygons), the pipe cylinder and the reducer (one strip, the mantle
// alone), the pipe elbow and the tee (mantle strips), and mesh files (whatever they hold).
inline const std::set<std::string>& ClosedSolidTags() {
  static const std::set<std::string> tags = {"flange",        "box",           "valve",         "ductStraight",
                                             "ductElbow",     "ductHopper",    "ductScurve",    "ductConnection",
                                             "steelCustom",   "steelHSection", "steelISection", "steelTSection",
                                             "steelAngle",    "steelChannel",  "steelFlat",     "steelSquarePipe",
                                             "steelRoundPipe"};
  return tags;
}

// Element name -> its tag, for every element of the primitive XML text (name attribute of a tag).
inline std::map<std::string, std::string> ElementTags(const std::string& xml) {
  std::map<std::string, std::string> tags;
  for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const size_t end = xml.find_first_of(" \t\n/>", at + 1);
    if (end == std::string::npos) break;
    const std::string tag = xml.substr(at + 1, end - at - 1);
    if (tag.empty() || tag == "group" || tag == "model" || tag == "polygon" || tag == "loop" ||
        !std::isalpha(static_cast<unsigned char>(tag[0])))
      continue;
    const size_t close = xml.find('>', at);
    const size_t name = xml.find(" name=\"", at);
    if (name == std::string::npos || name > close) continue;
    const size_t start = name + 7;
    tags[xml.substr(start, xml.find('"', start) - start)] = tag;
  }
  return tags;
}

// The points of a mesh about the middle of its box (`local`), and for each point the id of the first
// point within a millionth of the mesh's size of it (`id`): corners that coincide are one point.
struct Welded {
  P3 middle;
  std::vector<size_t> id;
  std::vector<P3> local;
};

inline Welded Weld(const FileMesh& mesh) {
  Welded w;
  if (mesh.Points() == 0) return w;
  // each point takes the id of an earlier one within `cell`, looked for in the 27 cells about it
  P3 low = mesh.Point(0), high = low;
  for (size_t i = 0; i < mesh.Points(); ++i) {
    const P3 p = mesh.Point(i);
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  w.middle = 0.5 * (low + high);
  const double cell = std::max(Norm(high - low), 1e-30) * 1e-6;
  std::map<std::array<long long, 3>, std::vector<size_t>> cells;
  std::vector<size_t>& id = w.id;
  std::vector<P3>& local = w.local;
  id.resize(mesh.Points());
  local.resize(mesh.Points());
  for (size_t i = 0; i < mesh.Points(); ++i) {
    local[i] = mesh.Point(i) - w.middle;
    const std::array<long long, 3> key = {std::llround(local[i].x / cell), std::llround(local[i].y / cell),
                                          std::llround(local[i].z / cell)};
    id[i] = i;
    for (long long dx = -1; dx <= 1 && id[i] == i; ++dx)
      for (long long dy = -1; dy <= 1 && id[i] == i; ++dy)
        for (long long dz = -1; dz <= 1 && id[i] == i; ++dz) {
          const auto found = cells.find({key[0] + dx, key[1] + dy, key[2] + dz});
          if (found == cells.end()) continue;
          for (size_t j : found->second)
            if (Norm(local[j] - local[i]) <= cell) {
              id[i] = id[j];
              break;
            }
        }
    if (id[i] == i) cells[key].push_back(i);
  }
  return w;
}

// How often each edge (from welded point a to welded point b) runs along the polygons' sides.
inline std::map<std::pair<size_t, size_t>, int> DirectedEdges(const std::vector<std::vector<int>>& polygons,
                                                              const std::vector<size_t>& id) {
  std::map<std::pair<size_t, size_t>, int> edges;
  for (const std::vector<int>& c : polygons)
    for (size_t k = 0; k < c.size(); ++k) {
      const size_t a = id[c[k]], b = id[c[(k + 1) % c.size()]];
      if (a != b) ++edges[{a, b}];
    }
  return edges;
}

// Faults of the shape of one node: a normal neither of unit length nor zero (a mesh may have no
// normals at all), a polygon facing
// against its corners' normals (its Newell normal against their sum), and for a closed solid an
// edge not matched by one running the other way (corners that coincide within a millionth of the
// mesh's size are one point) or an enclosed volume that is not positive. Empty when all holds.
inline std::string ShapeFaults(const FileMesh& mesh, bool closed) {
  std::ostringstream faults;
  size_t badNormals = 0, against = 0;
  for (size_t i = 0; i < mesh.Points() && 3 * i + 2 < mesh.normals.size(); ++i) {
    const double length = Norm(mesh.Normal(i));
    if (!(std::fabs(length - 1.0) <= 1e-5 || length == 0.0)) ++badNormals;
  }
  // a mesh without any normal (a mesh file's node) has none to check
  if (!mesh.normals.empty() && mesh.normals.size() != mesh.vertices.size())
    faults << mesh.normals.size() / 3 << " normals for " << mesh.Points() << " points; ";
  if (badNormals) faults << badNormals << " normals neither of unit length nor zero; ";
  const auto polygons = mesh.Polygons();
  for (const std::vector<int>& c : polygons) {
    P3 newell, sum;
    for (size_t k = 0; k < c.size(); ++k) {
      const P3 a = mesh.Point(c[k]), b = mesh.Point(c[(k + 1) % c.size()]);
      newell = newell + P3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
      if (3 * static_cast<size_t>(c[k]) + 2 < mesh.normals.size()) sum = sum + mesh.Normal(c[k]);
    }
    if (!mesh.normals.empty() && Dot(newell, sum) < 0.0) ++against;
  }
  if (against) faults << against << " of " << polygons.size() << " polygons face against their normals; ";
  if (!closed || mesh.Points() == 0) return faults.str();
  const Welded welded = Weld(mesh);
  const std::vector<size_t>& id = welded.id;
  const std::vector<P3>& local = welded.local;
  const std::map<std::pair<size_t, size_t>, int> edges = DirectedEdges(polygons, id);
  double volume = 0.0;
  for (const std::vector<int>& c : polygons)
    for (size_t k = 1; k + 1 < c.size(); ++k) volume += Dot(local[c[0]], Cross(local[c[k]], local[c[k + 1]])) / 6.0;
  size_t open = 0;
  for (const auto& [edge, count] : edges) {
    const auto reverse = edges.find({edge.second, edge.first});
    if (reverse == edges.end() || reverse->second != count) ++open;
  }
  if (open) faults << open << " edges without their reverse; ";
  if (!(volume > 0.0)) faults << "enclosed volume " << volume << "; ";
  return faults.str();
}

// The shape faults of every node of the file's meshes, named by the element tags: nodes of closed
// kinds must close. One line per node with a fault.
inline std::string ShapeFaultsOfNodes(const std::map<std::string, FileMesh>& meshes,
                                      const std::map<std::string, std::string>& tags) {
  std::string report;
  for (const auto& [name, mesh] : meshes) {
    const auto tag = tags.find(name);
    const bool closed = tag != tags.end() && ClosedSolidTags().count(tag->second) > 0;
    const std::string faults = ShapeFaults(mesh, closed);
    if (!faults.empty()) report += name + (tag != tags.end() ? " (" + tag->second + ")" : "") + ": " + faults + "\n";
  }
  return report;
}

// What a node encloses: its volume (positive when its polygons face outwards), its surface area and
// the centroid of the volume, in the file's coordinates. An open surface (a pipe mantle without its
// end discs) is closed first: every loop of edges without their reverse gets a fan about its mean
// point, so a mantle of planar ends encloses what the solid with flat end faces would.
struct Solid {
  double volume = 0.0, area = 0.0;
  P3 centroid;
};

inline Solid SolidOf(const FileMesh& mesh) {
  Solid solid;
  if (mesh.Points() == 0) return solid;
  const Welded welded = Weld(mesh);
  std::vector<std::array<P3, 3>> triangles;
  const auto polygons = mesh.Polygons();
  for (const std::vector<int>& c : polygons)
    for (size_t k = 1; k + 1 < c.size(); ++k)
      triangles.push_back({welded.local[c[0]], welded.local[c[k]], welded.local[c[k + 1]]});
  // the open edges, as often as they outnumber their reverse, chained into loops
  std::map<size_t, P3> at;
  for (size_t i = 0; i < mesh.Points(); ++i) at.emplace(welded.id[i], welded.local[i]);
  const std::map<std::pair<size_t, size_t>, int> edges = DirectedEdges(polygons, welded.id);
  std::multimap<size_t, size_t> next;
  for (const auto& [edge, count] : edges) {
    const auto reverse = edges.find({edge.second, edge.first});
    for (int n = count - (reverse == edges.end() ? 0 : reverse->second); n > 0; --n)
      next.emplace(edge.first, edge.second);
  }
  while (!next.empty()) {
    const size_t start = next.begin()->first;
    size_t from = start;
    std::vector<size_t> loop;
    for (auto step = next.find(from); step != next.end(); step = next.find(from)) {
      loop.push_back(from);
      from = step->second;
      next.erase(step);
      if (from == start) break;
    }
    if (from != start) loop.push_back(from);  // a chain that does not close: fanned as it is
    P3 mean;
    for (size_t i : loop) mean = mean + at[i];
    mean = (1.0 / static_cast<double>(loop.size())) * mean;
    for (size_t k = 0; k < loop.size(); ++k) triangles.push_back({mean, at[loop[(k + 1) % loop.size()]], at[loop[k]]});
  }
  P3 moment;
  for (const auto& [a, b, c] : triangles) {
    const double volume = Dot(a, Cross(b, c)) / 6.0;
    solid.volume += volume;
    moment = moment + (volume / 4.0) * (a + b + c);
    solid.area += Norm(Cross(b - a, c - a)) / 2.0;
  }
  solid.centroid = welded.middle + (1.0 / solid.volume) * moment;
  return solid;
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
