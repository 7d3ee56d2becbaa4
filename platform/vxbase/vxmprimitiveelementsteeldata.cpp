#include "platform/vxbase/vxmprimitiveelementsteeldata.h"

#include <algorithm>
#include <cmath>

#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxmprimitiveelementsteeltsection.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

namespace {

constexpr size_t kMaxSectionPoints = 2048;
constexpr size_t kMaxRecutPoints = 256;

struct UV {
  double u = 0.0, v = 0.0;
};

double Cross2(const UV& o, const UV& a, const UV& b) { return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u); }

double SignedArea(const std::vector<UV>& loop) {
  double area = 0.0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const UV& a = loop[i];
    const UV& b = loop[(i + 1) % loop.size()];
    area += a.u * b.v - b.u * a.v;
  }
  return 0.5 * area;
}

// Whether p lies inside the triangle (a, b, c) given counter-clockwise or on one of its edges: such
// a point keeps (a, b, c) from being an ear, since the cut from a to c would run through it.
bool InsideOrOnEdge(const UV& p, const UV& a, const UV& b, const UV& c) {
  return Cross2(a, b, p) >= 0.0 && Cross2(b, c, p) >= 0.0 && Cross2(c, a, p) >= 0.0;
}

bool SameUV(const UV& a, const UV& b) { return a.u == b.u && a.v == b.v; }

// Whether the open segments (a, b) and (c, d) cross.
bool Crosses(const UV& a, const UV& b, const UV& c, const UV& d) {
  if (SameUV(a, c) || SameUV(a, d) || SameUV(b, c) || SameUV(b, d)) return false;
  const double d1 = Cross2(a, b, c), d2 = Cross2(a, b, d), d3 = Cross2(c, d, a), d4 = Cross2(c, d, b);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// One polygon from the outline (counter-clockwise) and its holes (clockwise): each hole joined to
// the polygon by a bridge to a vertex that sees it, the bridge walked there and back.
std::vector<UV> BridgeHoles(std::vector<UV> polygon, std::vector<std::vector<UV>> holes) {
  // the holes farthest along u first, so that earlier bridges do not hide later holes
  auto maxU = [](const std::vector<UV>& loop) {
    return std::max_element(loop.begin(), loop.end(), [](const UV& a, const UV& b) { return a.u < b.u; }) -
           loop.begin();
  };
  std::sort(holes.begin(), holes.end(), [&](const auto& a, const auto& b) { return a[maxU(a)].u > b[maxU(b)].u; });
  for (size_t h = 0; h < holes.size(); ++h) {
    const std::vector<UV>& hole = holes[h];
    const size_t m = static_cast<size_t>(maxU(hole));
    // the nearest polygon vertex whose bridge crosses no edge of the polygon or of any hole
    std::vector<size_t> order(polygon.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto distance = [&](size_t i) { return std::hypot(polygon[i].u - hole[m].u, polygon[i].v - hole[m].v); };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distance(a) < distance(b); });
    size_t bridge = order.empty() ? 0 : order[0];
    for (size_t candidate : order) {
      bool clear = true;
      for (size_t i = 0; clear && i < polygon.size(); ++i)
        clear = !Crosses(hole[m], polygon[candidate], polygon[i], polygon[(i + 1) % polygon.size()]);
      for (size_t k = h; clear && k < holes.size(); ++k)
        for (size_t i = 0; clear && i < holes[k].size(); ++i)
          clear = !Crosses(hole[m], polygon[candidate], holes[k][i], holes[k][(i + 1) % holes[k].size()]);
      if (clear) {
        bridge = candidate;
        break;
      }
    }
    std::vector<UV> joined(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(bridge) + 1);
    for (size_t i = 0; i <= hole.size(); ++i) joined.push_back(hole[(m + i) % hole.size()]);
    joined.insert(joined.end(), polygon.begin() + static_cast<std::ptrdiff_t>(bridge), polygon.end());
    polygon = std::move(joined);
  }
  return polygon;
}

// The height of the triangle over its longest side.
double Height(const UV& a, const UV& b, const UV& c) {
  const double longest =
      std::max({std::hypot(b.u - a.u, b.v - a.v), std::hypot(c.u - b.u, c.v - b.v), std::hypot(a.u - c.u, a.v - c.v)});
  return longest > 0.0 ? std::fabs(Cross2(a, b, c)) / longest : 0.0;
}

// Ear clipping of a counter-clockwise polygon (bridges allowed): triangles as index triples. The
// first ear found is cut, or with `fattest` the ear of the greatest height of all (time growing
// with the cube of the points).
std::vector<std::array<size_t, 3>> Triangulate(const std::vector<UV>& polygon, bool fattest = false) {
  std::vector<size_t> left(polygon.size());
  for (size_t i = 0; i < left.size(); ++i) left[i] = i;
  std::vector<std::array<size_t, 3>> triangles;
  size_t from = 0;  // the search goes on where the last ear was cut, so that a cut costs little
  while (left.size() > 3) {
    bool clipped = false;
    size_t chosen = left.size();
    double chosenHeight = -1.0;
    for (size_t step = 0; step < left.size() && !clipped; ++step) {
      const size_t k = (from + step) % left.size();
      const size_t a = left[(k + left.size() - 1) % left.size()], b = left[k], c = left[(k + 1) % left.size()];
      if (Cross2(polygon[a], polygon[b], polygon[c]) <= 0.0) continue;  // reflex or flat: no ear
      bool empty = true;
      for (size_t i : left) {
        if (i == a || i == b || i == c) continue;
        const UV& p = polygon[i];
        if (SameUV(p, polygon[a]) || SameUV(p, polygon[b]) || SameUV(p, polygon[c])) continue;
        if (InsideOrOnEdge(p, polygon[a], polygon[b], polygon[c])) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      if (fattest) {
        const double height = Height(polygon[a], polygon[b], polygon[c]);
        if (height > chosenHeight) chosen = k, chosenHeight = height;
        continue;
      }
      triangles.push_back({a, b, c});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      from = k == 0 ? 0 : k - 1;
      clipped = true;
    }
    if (chosen < left.size()) {
      const size_t k = chosen;
      triangles.push_back({left[(k + left.size() - 1) % left.size()], left[k], left[(k + 1) % left.size()]});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      clipped = true;
    }
    if (!clipped) {
      // only flat corners are left (collinear points, bridges): drop one without a triangle
      size_t flat = 0;
      for (size_t k = 0; k < left.size(); ++k) {
        const size_t a = left[(k + left.size() - 1) % left.size()], b = left[k], c = left[(k + 1) % left.size()];
        if (Cross2(polygon[a], polygon[b], polygon[c]) == 0.0) flat = k;
      }
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(flat));
    }
  }
  if (left.size() == 3 && Cross2(polygon[left[0]], polygon[left[1]], polygon[left[2]]) > 0.0)
    triangles.push_back({left[0], left[1], left[2]});
  return triangles;
}

// The loops with, on each edge, the foot of the perpendicular from every point of every loop that
// falls inside the edge, in order along it.
std::vector<std::vector<UV>> WithFeet(const std::vector<std::vector<UV>>& loops) {
  std::vector<std::vector<UV>> split;
  for (const std::vector<UV>& loop : loops) {
    std::vector<UV>& out = split.emplace_back();
    for (size_t i = 0; i < loop.size(); ++i) {
      const UV& a = loop[i];
      const UV& b = loop[(i + 1) % loop.size()];
      const double du = b.u - a.u, dv = b.v - a.v, squared = du * du + dv * dv;
      std::vector<double> feet;
      for (const std::vector<UV>& other : loops)
        for (const UV& p : other) {
          const double t = squared > 0.0 ? ((p.u - a.u) * du + (p.v - a.v) * dv) / squared : 0.0;
          if (t > 1e-9 && t < 1.0 - 1e-9) feet.push_back(t);
        }
      std::sort(feet.begin(), feet.end());
      out.push_back(a);
      for (size_t k = 0; k < feet.size(); ++k)
        if (k == 0 || feet[k] - feet[k - 1] > 1e-9) out.push_back({a.u + feet[k] * du, a.v + feet[k] * dv});
    }
  }
  return split;
}

}  // namespace

bool VxmLiesOnOneLine(const VxmUVLoop& loop) {
  if (loop.empty()) return true;
  const VxmUV& first = loop.front();
  const auto other = std::find_if(loop.begin(), loop.end(), [&](const VxmUV& p) { return !(p == first); });
  if (other == loop.end()) return true;
  const double du = static_cast<double>(other->u) - first.u, dv = static_cast<double>(other->v) - first.v;
  return std::all_of(loop.begin(), loop.end(), [&](const VxmUV& p) {
    return du * (static_cast<double>(p.v) - first.v) == dv * (static_cast<double>(p.u) - first.u);
  });
}

VxmPrimitiveElementSteelData::VxmPrimitiveElementSteelData(const VxmPrimitiveElementSteel& element)
    : VxmPrimitiveElementArrayData(element),
      m_owner(element),
      m_tSectionShift(element.GetElementType() == PRIMITIVE_STEEL_T_SECTION
                          ? static_cast<const VxmPrimitiveElementSteelTSection&>(element).GetTSectionShift()
                          : 0.0f) {
  RecalcFaces();
}

const VxbVector3& VxmPrimitiveElementSteelData::GetDirection1() const { return m_owner.GetDirU(); }
const VxbVector3& VxmPrimitiveElementSteelData::GetDirection2() const { return m_owner.GetDirV(); }

void VxmPrimitiveElementSteelData::RecalcFaces() {
  SetDrawPointArray({}, {});
  // The section frame as bimexport writes it: u along DirU, the length along DirU x DirV, v across
  // both (DirV itself when it is at right angles to DirU), all of unit length.
  const VxbVector3 du = Unit(m_owner.GetDirU());
  const VxbVector3 normal = Unit(du * m_owner.GetDirV());
  const VxbVector3 dv = normal * du;
  const VxbVector3 along = static_cast<double>(m_owner.GetLength()) * normal;
  if (m_owner.GetUVLoop().empty() || along.LengthSQ() == 0.0) return;
  // limit: cutting the caps takes time growing with the square of the points (and more with many
  // holes); a section of more points than any real outline has is not drawn
  size_t total = 0;
  for (const VxmUVLoop& loop : m_owner.GetUVLoop()) total += loop.size();
  if (total > kMaxSectionPoints) return;
  auto at = [&](const UV& p, double s) { return p.u * du + p.v * dv + s * along; };
  // A T section's outline lies the other way along DirU, as the IFC export maps its arbitrary
  // profile: (u, v) onto (-DirU, DirV).
  const double uSign = m_owner.GetElementType() == PRIMITIVE_STEEL_T_SECTION ? -1.0 : 1.0;
  // Loops in (u, v), the outline counter-clockwise and the holes clockwise, seen along du x dv.
  // A hole whose points lie on one line (or in one point) has no area and is left out, as the
  // IFC export leaves it out.
  std::vector<std::vector<UV>> loops;
  for (const VxmUVLoop& loop : m_owner.GetUVLoop()) {
    if (!loops.empty() && VxmLiesOnOneLine(loop)) continue;
    std::vector<UV> uv;
    for (const VxmUV& p : loop)
      if (uv.empty() || !SameUV(uv.back(), {uSign * p.u, p.v})) uv.push_back({uSign * p.u, p.v});
    if (uv.size() > 1 && SameUV(uv.front(), uv.back())) uv.pop_back();  // a loop that repeats its start
    const bool outline = loops.empty();
    if ((SignedArea(uv) > 0.0) != outline) std::reverse(uv.begin(), uv.end());
    loops.push_back(std::move(uv));
  }
  auto build = [&](const std::vector<std::vector<UV>>& section, bool fattest) {
    VxuDrawPointBuilder builder(m_owner.GetRefPoint());
    // The sides: one rectangle per loop edge; outline and holes both have the solid on their left.
    for (const std::vector<UV>& loop : section) {
      for (size_t i = 0; i < loop.size() && loop.size() >= 2; ++i) {
        const UV& a = loop[i];
        const UV& b = loop[(i + 1) % loop.size()];
        const UV right{b.v - a.v, a.u - b.u};
        builder.AddFlatFan({at(a, 0), at(b, 0), at(b, 1), at(a, 1)}, right.u * du + right.v * dv);
      }
    }
    // The two end caps, cut into triangles (the sections are not convex and may have holes).
    const std::vector<UV> polygon =
        BridgeHoles(section.front(), std::vector<std::vector<UV>>(section.begin() + 1, section.end()));
    for (const auto& t : Triangulate(polygon, fattest)) {
      builder.AddFlatFan({at(polygon[t[0]], 0), at(polygon[t[1]], 0), at(polygon[t[2]], 0)}, -along);
      builder.AddFlatFan({at(polygon[t[0]], 1), at(polygon[t[1]], 1), at(polygon[t[2]], 1)}, along);
    }
    if (!builder.IsSound(true)) return false;
    SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
    return true;
  };
  if (build(loops, false)) return;
  // Far from the origin a cap triangle too thin for single precision there turns over (where a
  // web meets a thin, wide flange: the web's two corners and the flange's far corner). Such a
  // section is cut again with the foot of every point laid onto each edge it faces (the sides
  // split there alike) and the fattest ear cut first, for sections of up to kMaxRecutPoints.
  const std::vector<std::vector<UV>> split = WithFeet(loops);
  size_t points = 0;
  for (const std::vector<UV>& loop : split) points += loop.size();
  if (points <= kMaxRecutPoints) build(split, true);
}

}  // namespace vxbase
