#include "bimexport/shapedata/cvifcfacetshell.h"

#include "bimexport/cvifcflattable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <bit>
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
namespace {

// The squared length in single precision when it is exact enough (finite and not below the
// normal range); for longer or much shorter vectors the square overflows or loses its digits.
bool SquareFitsFloat(float square) { return std::isfinite(square) && square >= std::numeric_limits<float>::min(); }

double LengthInDouble(const CVIfcFloat3& a) {
  const double x = a.x, y = a.y, z = a.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

float Length(const CVIfcFloat3& a) {
  const float square = Dot(a, a);
  return SquareFitsFloat(square) ? std::sqrt(square) : static_cast<float>(LengthInDouble(a));
}
CVIfcFloat3 Normalized(const CVIfcFloat3& a) {
  if (SquareFitsFloat(Dot(a, a))) return a * (1.0f / Length(a));
  const double length = LengthInDouble(a);
  if (length == 0.0 || !std::isfinite(length)) return a;
  return {static_cast<float>(a.x / length), static_cast<float>(a.y / length), static_cast<float>(a.z / length)};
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

// Face lists of shells already written, kept for the triangles of the next shells: a shell's
// faces are made and dropped together, hundreds of small lists at a time.
constexpr size_t kSpareFaceLists = 4096;
std::vector<CVIfcFloatList>& SpareFaceLists() {
  thread_local std::vector<CVIfcFloatList> spare;
  return spare;
}

void AppendStripTriangles(const CVIfcFloatList& strip, bool dropDegenerate, std::vector<CVIfcFloatList>& faces) {
  std::vector<CVIfcFloatList>& spare = SpareFaceLists();
  for (size_t i = 1; i + 1 < strip.size(); ++i) {
    const CVIfcFloat3& a = strip[i - 1];
    const CVIfcFloat3& b = strip[i];
    const CVIfcFloat3& c = strip[i + 1];
    if (dropDegenerate && (a == b || b == c || c == a)) continue;
    if (spare.empty()) {
      faces.push_back({a, b, c});
      continue;
    }
    faces.push_back(std::move(spare.back()));
    spare.pop_back();
    faces.back().assign({a, b, c});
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

size_t PointCount(const CVIfcFacetShell& shell) {
  size_t n = 0;
  for (const CVIfcFloatList& face : shell.faces) n += face.size();
  return n;
}

bool IsFinite(const CVIfcFloat3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Leaves out the repeated points of a face (the first of equal points kept, in order).
void RemoveRepeats(CVIfcFloatList& face) {
  size_t kept = 0;
  for (size_t i = 0; i < face.size(); ++i)
    if (std::find(face.begin(), face.begin() + kept, face[i]) == face.begin() + kept) face[kept++] = face[i];
  face.resize(kept);
}

// Merges the points of a shell that lie within the tolerance of a point met before (compared
// per coordinate), so that near-equal corners of neighbouring faces become one point. Points
// are sorted into cubic cells of the tolerance's size; a point looks for its match in its own
// cell and the 26 around it, the cells in a fixed order and each cell's points in the order they
// were kept. The points kept are numbered in that order.
class PointWelder {
public:
  // Starts over for the points of the shell; the memory of earlier shells is used again.
  void Reset(const CVIfcFacetShell& shell) {
    // Tessellated faces share their corners, a point being used by several faces: a quarter
    // of the uses is room enough for most shells (the tables grow for the others).
    const size_t count = PointCount(shell);
    m_cells.Reset(count / 4);
    m_blocks.Reset(count / 4);
    m_exact.Reset(count / 4);
    m_kept.clear();
    m_kept.reserve(count);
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

  // The number of the kept point that p becomes.
  int Weld(const CVIfcFloat3& p) {
    // A point equal to a kept point becomes that point without the search: two kept points are
    // never within the tolerance of each other in neighbouring cells (the later one would have
    // found the earlier), so no other kept point can come before it in the search.
    if (const int* same = m_exact.Find(p)) return *same;
    if (m_tolerance > 0.0) {
      const Cell cell = CellOf(p);
      // Most points have no kept point near them: when no block around the 27 cells holds one,
      // the search would find nothing and the cell has no list yet.
      const bool nearBlocks = AnyBlockAround(cell);
      if (nearBlocks) {
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
              const int* head = m_cells.Find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
              for (int k = head ? *head : -1; k >= 0; k = m_kept[k].next)
                if (Near(p, m_kept[k].point)) return k;
            }
      }
      const int k = Keep(p);
      int* head = nearBlocks ? m_cells.Find(cell) : nullptr;
      if (head) {
        int last = *head;
        while (m_kept[last].next >= 0) last = m_kept[last].next;
        m_kept[last].next = k;
      } else {
        m_cells.Insert(cell, k);
      }
      const Cell block = BlockOf(cell);
      if (!m_blocks.Find(block)) m_blocks.Insert(block, true);
      return k;
    }
    return Keep(p);  // no tolerance: only equal points are one
  }
  const CVIfcFloat3& Point(int k) const { return m_kept[k].point; }
  int KeptCount() const { return static_cast<int>(m_kept.size()); }

private:
  using Cell = std::array<int64_t, 3>;
  struct CellHash {
    std::size_t operator()(const Cell& cell) const {
      return Mix(Mix(Mix(0, static_cast<std::uint64_t>(cell[0])), static_cast<std::uint64_t>(cell[1])),
                 static_cast<std::uint64_t>(cell[2]));
    }
  };
  struct Kept {
    CVIfcFloat3 point;
    int next = -1;  // the next kept point of the same cell
  };
  int Keep(const CVIfcFloat3& p) {
    const int k = static_cast<int>(m_kept.size());
    m_kept.push_back({p, -1});
    m_exact.Insert(p, k);
    return k;
  }
  // The cell index is at most 1 / kFacetWeldTolerance: every point lies in the shell's box.
  // Blocks of 16 x 16 x 16 cells, marked when they hold a kept point.
  static constexpr int kBlockShift = 4;
  static Cell BlockOf(const Cell& cell) {
    return {cell[0] >> kBlockShift, cell[1] >> kBlockShift, cell[2] >> kBlockShift};
  }
  // Whether a block that overlaps the cell and its 26 neighbours holds a kept point.
  bool AnyBlockAround(const Cell& cell) {
    const Cell low = BlockOf({cell[0] - 1, cell[1] - 1, cell[2] - 1});
    const Cell high = BlockOf({cell[0] + 1, cell[1] + 1, cell[2] + 1});
    for (int64_t x = low[0]; x <= high[0]; ++x)
      for (int64_t y = low[1]; y <= high[1]; ++y)
        for (int64_t z = low[2]; z <= high[2]; ++z)
          if (m_blocks.Find({x, y, z})) return true;
    return false;
  }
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
  CVIfcFlatTable<Cell, int, CellHash> m_cells;                // cell -> its first kept point
  CVIfcFlatTable<Cell, bool, CellHash> m_blocks;              // the blocks that hold a kept point
  CVIfcFlatTable<CVIfcFloat3, int, CVIfcFloat3Hash> m_exact;  // kept point -> its number
  std::vector<Kept> m_kept;
};

// A shell as numbered corners: face f is corners[start[f]] to corners[start[f + 1] - 1].
struct NumberedShell {
  std::vector<int> corners;
  std::vector<size_t> start{0};
  size_t FaceCount() const { return start.size() - 1; }
};

// The faces with near-equal points welded, as numbers of the welder's kept points; faces left
// with fewer than 3 points are dropped.
void WeldFaces(const CVIfcFacetShell& shell, PointWelder& welder, NumberedShell& welded) {
  welded.corners.clear();
  welded.start.assign(1, 0);
  welded.corners.reserve(PointCount(shell));
  welded.start.reserve(shell.faces.size() + 1);
  for (const CVIfcFloatList& face : shell.faces) {
    const size_t begin = welded.corners.size();
    for (const CVIfcFloat3& p : face) {
      const int k = welder.Weld(p);
      // Kept points are distinct, so equal numbers are equal points.
      if (std::find(welded.corners.begin() + begin, welded.corners.end(), k) == welded.corners.end())
        welded.corners.push_back(k);
    }
    if (welded.corners.size() - begin >= 3) {
      welded.start.push_back(welded.corners.size());
    } else {
      welded.corners.resize(begin);
    }
  }
}

// One use of an edge by a face: its end points as kept numbers, lower first.
struct EdgeUse {
  int low;
  int high;
  uint32_t face;
  bool forward;  // the face runs the edge from its lower number
};

// The neighbour across one edge of a face, and whether both faces run the edge the same way.
struct Neighbour {
  uint32_t face;
  bool sameDirection;
};

enum class Turn { unknown, keep, turn };

// The working memory of CloseFacetShell, kept from one shell to the next.
struct CloseWorkspace {
  PointWelder welder;
  NumberedShell welded;
  std::vector<EdgeUse> uses;
  std::vector<uint32_t> bucketStart;  // uses of lower point k: byLow[bucketStart[k]] onwards
  std::vector<uint32_t> byLow;
  std::vector<Neighbour> neighbours;
  std::vector<size_t> filled;
  std::vector<Turn> turns;
  std::vector<size_t> pending;
};

// Pairs the faces across every edge into ws.neighbours (face f's from ws.welded.start[f] to
// ws.filled[f]); false when an edge is used by one face, by more than two, or twice by one face.
bool PairFaces(CloseWorkspace& ws) {
  const NumberedShell& welded = ws.welded;
  const size_t faceCount = welded.FaceCount();
  std::vector<EdgeUse>& uses = ws.uses;
  uses.clear();
  for (size_t f = 0; f < faceCount; ++f) {
    const size_t begin = welded.start[f], size = welded.start[f + 1] - begin;
    for (size_t i = 0; i < size; ++i) {
      const int a = welded.corners[begin + i];
      const int b = welded.corners[begin + (i + 1) % size];
      uses.push_back({std::min(a, b), std::max(a, b), uint32_t(f), a < b});
    }
  }
  // The uses by lower point (counting sort, keeping face order), then by higher point within.
  const size_t points = static_cast<size_t>(ws.welder.KeptCount());
  ws.bucketStart.assign(points + 1, 0);
  for (const EdgeUse& use : uses) ++ws.bucketStart[use.low + 1];
  for (size_t k = 0; k < points; ++k) ws.bucketStart[k + 1] += ws.bucketStart[k];
  ws.byLow.resize(uses.size());
  ws.filled.assign(ws.bucketStart.begin(), ws.bucketStart.end() - 1);  // as the next free place
  for (uint32_t u = 0; u < uses.size(); ++u) ws.byLow[ws.filled[uses[u].low]++] = u;

  ws.neighbours.resize(welded.corners.size());
  ws.filled.assign(welded.start.begin(), welded.start.end() - 1);
  for (size_t k = 0; k < points; ++k) {
    const auto first = ws.byLow.begin() + ws.bucketStart[k], last = ws.byLow.begin() + ws.bucketStart[k + 1];
    std::sort(first, last, [&uses](uint32_t a, uint32_t b) {
      return uses[a].high != uses[b].high ? uses[a].high < uses[b].high : a < b;
    });
    for (auto i = first; i != last;) {
      auto end = i + 1;
      while (end != last && uses[*end].high == uses[*i].high) ++end;
      if (end - i != 2) return false;
      const EdgeUse& one = uses[i[0]];
      const EdgeUse& other = uses[i[1]];
      if (one.face == other.face) return false;
      const bool same = one.forward == other.forward;
      ws.neighbours[ws.filled[one.face]++] = {other.face, same};
      ws.neighbours[ws.filled[other.face]++] = {one.face, same};
      i = end;
    }
  }
  return true;
}

// Walks the faces from face 0, turning a neighbour that runs a shared edge the same way; false
// when the faces cannot be turned to agree or are not all connected.
bool TurnFacesToAgree(CloseWorkspace& ws) {
  const size_t faceCount = ws.welded.FaceCount();
  std::vector<Turn>& turns = ws.turns;
  turns.assign(faceCount, Turn::unknown);
  ws.pending.assign(1, 0);
  turns[0] = Turn::keep;
  while (!ws.pending.empty()) {
    const size_t f = ws.pending.back();
    ws.pending.pop_back();
    for (size_t k = ws.welded.start[f]; k < ws.filled[f]; ++k) {
      const Neighbour& n = ws.neighbours[k];
      const Turn wanted = (turns[f] == Turn::turn) != n.sameDirection ? Turn::turn : Turn::keep;
      if (turns[n.face] == Turn::unknown) {
        turns[n.face] = wanted;
        ws.pending.push_back(n.face);
      } else if (turns[n.face] != wanted) {
        return false;  // not orientable
      }
    }
  }
  return std::find(turns.begin(), turns.end(), Turn::unknown) == turns.end();  // else several pieces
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

std::size_t CVIfcFloat3Hash::operator()(const CVIfcFloat3& p) const {
  // Adding 0.0f turns -0.0 into 0.0.
  const std::uint64_t xy =
      (std::uint64_t{std::bit_cast<std::uint32_t>(p.x + 0.0f)} << 32) | std::bit_cast<std::uint32_t>(p.y + 0.0f);
  std::uint64_t hash = xy * 0x9e3779b97f4a7c15ull ^ std::bit_cast<std::uint32_t>(p.z + 0.0f) * 0xbf58476d1ce4e5b9ull;
  hash ^= hash >> 31;
  hash *= 0x94d049bb133111ebull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

void RecycleFacetShell(CVIfcFacetShell&& shell) {
  std::vector<CVIfcFloatList>& spare = SpareFaceLists();
  for (CVIfcFloatList& face : shell.faces) {
    if (spare.size() == kSpareFaceLists) break;
    if (face.capacity() < 3) continue;
    face.clear();
    spare.push_back(std::move(face));
  }
  shell.faces.clear();
}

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
  size_t faces = 2;  // at most: the triangles of every strip and the two caps
  for (const CVIfcFloatList& strip : strips) faces += strip.size() > 2 ? strip.size() - 2 : 0;
  shell.faces.reserve(faces);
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
    RemoveRepeats(face);
    if (face.size() < 3) return std::nullopt;
  }
  // Every face has 3 distinct finite points here, so the weld tolerance is positive.
  thread_local CloseWorkspace ws;
  ws.welder.Reset(shell);
  WeldFaces(shell, ws.welder, ws.welded);
  const NumberedShell& welded = ws.welded;
  const size_t faceCount = welded.FaceCount();
  if (faceCount == 0) return std::nullopt;
  // The welded faces as points, each in the list of a face it came from or one before it (no
  // face grows by welding); a shell that does not close is written with them as they are.
  for (size_t f = 0; f < faceCount; ++f) {
    shell.faces[f].clear();
    for (size_t i = welded.start[f]; i < welded.start[f + 1]; ++i)
      shell.faces[f].push_back(ws.welder.Point(welded.corners[i]));
  }
  shell.faces.resize(faceCount);
  if (!PairFaces(ws) || !TurnFacesToAgree(ws)) {
    shell.closed = false;
    return shell;
  }
  for (size_t f = 0; f < faceCount; ++f)
    if (ws.turns[f] == Turn::turn) TurnFace(shell.faces[f]);
  if (SignedVolume6(shell) < 0.0)
    for (CVIfcFloatList& face : shell.faces) TurnFace(face);
  return shell;
}
