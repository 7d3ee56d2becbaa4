#include "bimexport/shapedata/cvifcfacetshell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <bit>
#include <unordered_map>
#include <numbers>
#include <utility>

CVIfcFloat3 operator+(const CVIfcFloat3& a, const CVIfcFloat3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVIfcFloat3 operator-(const CVIfcFloat3& a, const CVIfcFloat3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVIfcFloat3 operator-(const CVIfcFloat3& a) { return {-a.x, -a.y, -a.z}; }
CVIfcFloat3 operator*(const CVIfcFloat3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float Dot(const CVIfcFloat3& a, const CVIfcFloat3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVIfcFloat3 Cross(const CVIfcFloat3& a, const CVIfcFloat3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const CVIfcFloat3& a) { return std::sqrt(Dot(a, a)); }
CVIfcFloat3 Normalized(const CVIfcFloat3& a) {
  const float length = Length(a);
  return length == 0.0f ? a : a * (1.0f / length);
}

namespace {

struct UnitCircle {
  std::array<float, 17> cos{};
  std::array<float, 17> sin{};
  UnitCircle() {
    const float pi = std::numbers::pi_v<float>;
    for (int k = 0; k <= 16; ++k) {
      const float angle = static_cast<float>(k) * pi / 8.0f;
      cos[k] = std::cos(angle);
      sin[k] = std::sin(angle);
    }
  }
};

const UnitCircle& Circle() {
  static const UnitCircle circle;
  return circle;
}

void AppendStripTriangles(const CVIfcFloatList& strip, bool dropDegenerate, std::vector<CVIfcFloatList>& faces) {
  for (size_t i = 1; i + 1 < strip.size(); ++i) {
    const CVIfcFloat3& a = strip[i - 1];
    const CVIfcFloat3& b = strip[i];
    const CVIfcFloat3& c = strip[i + 1];
    if (dropDegenerate && (a == b || b == c || c == a)) continue;
    faces.push_back({a, b, c});
  }
}

// A cap becomes a face when, after leaving out repeated neighbours, 3 points remain; a ring of
// radius 0 thus gives no face instead of a loop that repeats one point.
void AppendCap(const CVIfcFloatList& cap, std::vector<CVIfcFloatList>& faces) {
  CVIfcFloatList loop;
  for (const CVIfcFloat3& p : cap)
    if (loop.empty() || !(loop.back() == p)) loop.push_back(p);
  while (loop.size() > 1 && loop.back() == loop.front()) loop.pop_back();
  if (loop.size() >= 3) faces.push_back(std::move(loop));
}

// Mixes a 64-bit value into a hash.
std::size_t Mix(std::size_t hash, std::uint64_t value) {
  value *= 0x9e3779b97f4a7c15ull;
  return (hash ^ (value ^ (value >> 29))) * 0xbf58476d1ce4e5b9ull;
}

// Hash of a point for exact equality (operator==): -0.0 and 0.0 are equal, so both hash as 0.0.
struct PointHash {
  std::size_t operator()(const CVIfcFloat3& p) const {
    std::size_t hash = 0;
    for (const float c : {p.x, p.y, p.z}) hash = Mix(hash, std::bit_cast<std::uint32_t>(c + 0.0f));
    return hash;
  }
};

bool IsFinite(const CVIfcFloat3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The face without its repeated points (the first of equal points kept, in order).
CVIfcFloatList WithoutRepeats(const CVIfcFloatList& face) {
  CVIfcFloatList loop;
  loop.reserve(face.size());
  for (const CVIfcFloat3& p : face)
    if (std::find(loop.begin(), loop.end(), p) == loop.end()) loop.push_back(p);
  return loop;
}

// Merges the points of a shell that lie within the tolerance of a point met before (compared
// per coordinate), so that near-equal corners of neighbouring faces become one point. Points
// are sorted into cubic cells of the tolerance's size; a point looks for its match in its own
// cell and the 26 around it.
class PointWelder {
public:
  explicit PointWelder(const CVIfcFacetShell& shell) {
    std::array<double, 3> high{};
    bool first = true;
    for (const CVIfcFloatList& face : shell.faces)
      for (const CVIfcFloat3& p : face) {
        const double c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
          m_low[i] = first ? c[i] : std::min(m_low[i], c[i]);
          high[i] = first ? c[i] : std::max(high[i], c[i]);
        }
        first = false;
      }
    const double side = std::max({high[0] - m_low[0], high[1] - m_low[1], high[2] - m_low[2]});
    m_tolerance = side * kFacetWeldTolerance;
  }

  CVIfcFloat3 Weld(const CVIfcFloat3& p) {
    if (!(m_tolerance > 0.0)) return p;
    const Cell cell = CellOf(p);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const auto found = m_cells.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
          if (found == m_cells.end()) continue;
          for (const CVIfcFloat3& q : found->second)
            if (Near(p, q)) return q;
        }
    m_cells[cell].push_back(p);
    return p;
  }

private:
  using Cell = std::array<int64_t, 3>;
  // The cell index is at most 1 / kFacetWeldTolerance: every point lies in the shell's box.
  Cell CellOf(const CVIfcFloat3& p) const {
    const double c[3] = {p.x, p.y, p.z};
    Cell cell{};
    for (int i = 0; i < 3; ++i) cell[i] = static_cast<int64_t>(std::floor((c[i] - m_low[i]) / m_tolerance));
    return cell;
  }
  bool Near(const CVIfcFloat3& a, const CVIfcFloat3& b) const {
    return std::fabs(double(a.x) - b.x) <= m_tolerance && std::fabs(double(a.y) - b.y) <= m_tolerance &&
           std::fabs(double(a.z) - b.z) <= m_tolerance;
  }

  std::array<double, 3> m_low{};
  double m_tolerance = 0.0;
  struct CellHash {
    std::size_t operator()(const Cell& cell) const {
      return Mix(Mix(Mix(0, static_cast<std::uint64_t>(cell[0])), static_cast<std::uint64_t>(cell[1])),
                 static_cast<std::uint64_t>(cell[2]));
    }
  };
  std::unordered_map<Cell, std::vector<CVIfcFloat3>, CellHash> m_cells;
};

// The faces with near-equal points welded; faces left with fewer than 3 points are dropped.
CVIfcFacetShell Welded(const CVIfcFacetShell& shell) {
  PointWelder welder(shell);
  CVIfcFacetShell welded;
  for (const CVIfcFloatList& face : shell.faces) {
    CVIfcFloatList moved;
    moved.reserve(face.size());
    for (const CVIfcFloat3& p : face) moved.push_back(welder.Weld(p));
    moved = WithoutRepeats(moved);
    if (moved.size() >= 3) welded.faces.push_back(std::move(moved));
  }
  return welded;
}

void TurnFace(CVIfcFloatList& face) { std::reverse(face.begin() + 1, face.end()); }

// Six times the signed volume enclosed by the faces (fan triangles about each face's point 0).
double SignedVolume6(const CVIfcFacetShell& shell) {
  double volume = 0.0;
  for (const CVIfcFloatList& face : shell.faces) {
    const CVIfcFloat3& p0 = face[0];
    for (size_t i = 1; i + 1 < face.size(); ++i) {
      const CVIfcFloat3& p1 = face[i];
      const CVIfcFloat3& p2 = face[i + 1];
      volume += double(p0.x) * (double(p1.y) * p2.z - double(p1.z) * p2.y) +
                double(p0.y) * (double(p1.z) * p2.x - double(p1.x) * p2.z) +
                double(p0.z) * (double(p1.x) * p2.y - double(p1.y) * p2.x);
    }
  }
  return volume;
}

}  // namespace

const std::array<float, 17>& FacetCos() { return Circle().cos; }
const std::array<float, 17>& FacetSin() { return Circle().sin; }

CVIfcFloatList CreateRing(const CVIfcFloat3& centre, const CVIfcFloat3& u, const CVIfcFloat3& v, float radius) {
  CVIfcFloatList ring;
  ring.reserve(16);
  for (int k = 0; k < 16; ++k) ring.push_back(centre + (u * FacetCos()[k] + v * FacetSin()[k]) * radius);
  return ring;
}

CVIfcFloatList CreateBandFromRings(const CVIfcFloatList& farRing, const CVIfcFloatList& nearRing) {
  CVIfcFloatList band;
  band.reserve(34);
  for (size_t k = 0; k <= 16; ++k) {
    band.push_back(farRing[k % 16]);
    band.push_back(nearRing[k % 16]);
  }
  return band;
}

CVIfcFacetShell CreateBrepFromStripsAndCaps(const std::vector<CVIfcFloatList>& strips, const CVIfcFloatList& cap1,
                                            const CVIfcFloatList& cap2) {
  CVIfcFacetShell shell;
  for (const CVIfcFloatList& strip : strips) AppendStripTriangles(strip, true, shell.faces);
  AppendCap(cap1, shell.faces);
  AppendCap(cap2, shell.faces);
  return shell;
}

CVIfcFacetShell CreateBrepFromStrips(const std::vector<CVIfcFloatList>& strips) {
  CVIfcFloatList cap1, cap2;
  for (const CVIfcFloatList& strip : strips) {
    if (strip.empty()) continue;
    cap1.push_back(strip.front());
    cap2.push_back(strip.back());
  }
  return CreateBrepFromStripsAndCaps(strips, cap1, cap2);
}

CVIfcFacetShell CreateBrepFromFaces(const std::vector<CVIfcFloatList>& faces) {
  CVIfcFacetShell shell;
  for (const CVIfcFloatList& face : faces) AppendStripTriangles(face, false, shell.faces);
  return shell;
}

CVIfcFacetShell CreateBrepFromBand(const CVIfcFloatList& band) {
  CVIfcFloatList cap1, cap2;
  for (size_t i = 0; i + 2 < band.size(); i += 2) {
    cap1.push_back(band[i]);
    cap2.push_back(band[i + 1]);
  }
  return CreateBrepFromStripsAndCaps({band}, cap1, cap2);
}

CVIfcFacetShell CreateBrepFromCone(const CVIfcFloat3& apex, const CVIfcFloatList& ring) {
  CVIfcFloatList strip;
  strip.reserve(2 * ring.size() + 2);
  for (size_t i = 0; i <= ring.size(); ++i) {
    strip.push_back(ring[i % ring.size()]);
    strip.push_back(apex);
  }
  return CreateBrepFromStripsAndCaps({strip}, ring, {apex});
}

std::vector<CVIfcFloatList> CreateBoxFaces(const CVIfcFloat3& a, const CVIfcFloat3& b, const CVIfcFloat3& c) {
  // Every corner is computed once and shared by the three faces that meet there: sums formed in
  // another order differ in their last bits for any box not along the axes, and the faces would
  // not close.
  const CVIfcFloat3 v[3] = {a, b, c};
  const CVIfcFloat3 pairs[3] = {b + c, c + a, a + b};  // pairs[k]: the two vectors other than v[k]
  const CVIfcFloat3 far = a + b + c;
  std::vector<CVIfcFloatList> faces;
  for (int i = 0; i < 6; ++i) {
    const int k = i / 2;
    const CVIfcFloat3& v1 = v[(k + 1) % 3];
    const CVIfcFloat3& v2 = v[(k + 2) % 3];
    if (i % 2 == 0)
      faces.push_back({CVIfcFloat3{}, v2, v1, pairs[k]});
    else
      faces.push_back({v[k], pairs[(k + 2) % 3], pairs[(k + 1) % 3], far});  // V[k] + V1', V[k] + V2'
  }
  return faces;
}

std::optional<CVIfcFacetShell> CloseFacetShell(CVIfcFacetShell shell) {
  // Only what cannot be written at all gives no shell.
  if (shell.faces.empty()) return std::nullopt;
  for (CVIfcFloatList& face : shell.faces) {
    for (const CVIfcFloat3& p : face)
      if (!IsFinite(p)) return std::nullopt;
    face = WithoutRepeats(face);
    if (face.size() < 3) return std::nullopt;
  }
  shell = Welded(shell);
  if (shell.faces.empty()) return std::nullopt;
  // A shell that does not close is written with its faces as they are.
  auto asBuilt = [&shell] {
    shell.closed = false;
    return std::optional<CVIfcFacetShell>(std::move(shell));
  };

  // Each undirected edge with the faces that use it and whether they run it from the lower index.
  // Vertices are numbered in the order they first appear.
  std::unordered_map<CVIfcFloat3, int, PointHash> vertexIndex;
  auto indexOf = [&](const CVIfcFloat3& p) { return vertexIndex.emplace(p, int(vertexIndex.size())).first->second; };
  struct Use {
    std::pair<int, int> edge;  // lower, higher vertex index
    size_t face;
    bool forward;
  };
  std::vector<Use> uses;
  for (size_t f = 0; f < shell.faces.size(); ++f) {
    const CVIfcFloatList& face = shell.faces[f];
    for (size_t i = 0; i < face.size(); ++i) {
      const int a = indexOf(face[i]);
      const int b = indexOf(face[(i + 1) % face.size()]);
      uses.push_back({{std::min(a, b), std::max(a, b)}, f, a < b});
    }
  }
  // By edge, each edge's uses in face order: the order of a map from edge to its uses.
  std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.edge < b.edge; });

  struct Neighbour {
    size_t face;
    bool sameDirection;
  };
  std::vector<std::vector<Neighbour>> neighbours(shell.faces.size());
  for (size_t i = 0; i < uses.size();) {
    size_t end = i + 1;
    while (end < uses.size() && uses[end].edge == uses[i].edge) ++end;
    if (end - i != 2 || uses[i].face == uses[i + 1].face) return asBuilt();
    const bool same = uses[i].forward == uses[i + 1].forward;
    neighbours[uses[i].face].push_back({uses[i + 1].face, same});
    neighbours[uses[i + 1].face].push_back({uses[i].face, same});
    i = end;
  }

  // Walk the faces from face 0: a neighbour that runs a shared edge the same way is turned.
  enum class Turn { unknown, keep, turn };
  std::vector<Turn> turns(shell.faces.size(), Turn::unknown);
  std::vector<size_t> pending{0};
  turns[0] = Turn::keep;
  while (!pending.empty()) {
    const size_t f = pending.back();
    pending.pop_back();
    for (const Neighbour& n : neighbours[f]) {
      const Turn wanted = (turns[f] == Turn::turn) != n.sameDirection ? Turn::turn : Turn::keep;
      if (turns[n.face] == Turn::unknown) {
        turns[n.face] = wanted;
        pending.push_back(n.face);
      } else if (turns[n.face] != wanted) {
        return asBuilt();  // not orientable
      }
    }
  }
  if (std::find(turns.begin(), turns.end(), Turn::unknown) != turns.end()) return asBuilt();  // several pieces
  for (size_t f = 0; f < shell.faces.size(); ++f)
    if (turns[f] == Turn::turn) TurnFace(shell.faces[f]);
  if (SignedVolume6(shell) < 0.0)
    for (CVIfcFloatList& face : shell.faces) TurnFace(face);
  return shell;
}
