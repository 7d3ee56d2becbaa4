/*
 * Turns tubes, sweeps, cones, discs, boxes and rectangular bends into arrays of float points and
 * normals, each array a triangle strip or a fan. Shapes are worked out in double precision
 * relative to the reference point, and the origin is added only when a point is written. Larger
 * shapes are put together from a few writing methods, which append one entry to each of the
 * parallel lists for points, normals, texture coordinates and fan flags. Those lists must stay in
 * step, since an index in one is used in the others. A bad radius only raises a flag while
 * building goes on, so the soundness check belongs after the last shape and before the arrays are
 * used.
 */
#include "platform/vxbase/vxudrawpointbuilder.h"

#include <algorithm>
#include <cmath>

namespace vxbase {

namespace {

// How well the triangles of a strip agree with the normals of their corners: the sum over the
// triangles of (geometric normal . summed corner normals); negative when they face the other side.
double StripAgreement(const std::vector<const VxbVector3*>& points, const std::vector<const VxbVector3*>& normals) {
  double agreement = 0.0;
  for (size_t k = 0; k + 2 < points.size(); ++k) {
    // Every second triangle of a strip runs the other way round, so its last two corners are
    // exchanged to give all triangles one sense.
    const size_t i1 = k % 2 == 0 ? k + 1 : k + 2;
    const size_t i2 = k % 2 == 0 ? k + 2 : k + 1;
    // The cross product is twice the triangle's area long, so large triangles weigh more and
    // slivers hardly count.
    const VxbVector3 g = (*points[i1] - *points[k]) * (*points[i2] - *points[k]);
    agreement += Dot(g, *normals[k] + *normals[i1] + *normals[i2]);
  }
  return agreement;
}

// Draw point j of a float array, moved and held as a float again.
VxbVector3 At(const VxmFloatArray& values, size_t j, const VxbVector3& move) {
  return {static_cast<float>(values[3 * j] + move.x), static_cast<float>(values[3 * j + 1] + move.y),
          static_cast<float>(values[3 * j + 2] + move.z)};
}

bool AllFinite(const VxmFloatArray& values, const VxbVector3& move) {
  for (size_t j = 0; j < values.size() / 3; ++j) {
    const VxbVector3 p = At(values, j, move);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

// Whether single precision holds the vector as one of some length.
bool HeldAsFloat(const VxbVector3& v) {
  const float x = static_cast<float>(v.x), y = static_cast<float>(v.y), z = static_cast<float>(v.z);
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && (x != 0.0f || y != 0.0f || z != 0.0f);
}

}  // namespace

// For finite values, checks that the lengths match, the normals are unit vectors, and each
// triangle has an area and faces the way its corner normals point. A closed surface must also
// enclose a positive volume, which fails when it is inside out.
bool VxuIsSoundSurface(const std::vector<VxuDrawArrayView>& arrays, bool closed, const VxbVector3& move) {
  for (const VxuDrawArrayView& array : arrays)
    if (!AllFinite(*array.points, move) || !AllFinite(*array.normals, {})) return true;
  bool first = true;
  VxbVector3 reference;  // the volume is summed about the first point, for its precision
  double volume = 0.0;
  for (const VxuDrawArrayView& array : arrays) {
    const VxmFloatArray& points = *array.points;
    const VxmFloatArray& normals = *array.normals;
    if (points.size() != normals.size() || points.size() % 3 != 0) return false;
    const size_t n = points.size() / 3;
    for (size_t j = 0; j < n; ++j)
      if (!(std::fabs(At(normals, j, {}).Length() - 1.0) <= 1e-5)) return false;
    for (size_t k = 0; k + 2 < n; ++k) {
      // Fan triangles are (0, k+1, k+2). Strip triangles are (k, k+1, k+2) for even k and (k, k+2,
      // k+1) for odd k, which is the winding the strips are built with.
      const size_t a = array.fan ? 0 : k;
      const size_t b = array.fan ? k + 1 : (k % 2 == 0 ? k + 1 : k + 2);
      const size_t c = array.fan ? k + 2 : (k % 2 == 0 ? k + 2 : k + 1);
      if (first) reference = At(points, a, move), first = false;
      const VxbVector3 pa = At(points, a, move) - reference, pb = At(points, b, move) - reference,
                       pc = At(points, c, move) - reference;
      const VxbVector3 g = (pb - pa) * (pc - pa);
      // The negated comparison also rejects a NaN.
      if (!HeldAsFloat(g) || !(Dot(g, At(normals, a, {}) + At(normals, b, {}) + At(normals, c, {})) > 0.0))
        return false;
      // Six times the signed volume of the tetrahedron between the reference point and the
      // triangle; over a closed surface the outside parts cancel. Only the sign is used, so the
      // factor stays.
      volume += Dot(pa, pb * pc);
    }
  }
  // If no triangle was met, first is still true and the surface is refused.
  return !first && (!closed || volume > 0.0);
}

// Judges several builders as one surface, so a closed body may be spread over them: the volume is
// summed over all their arrays. One part with a bad radius fails the whole set.
bool VxuDrawPointBuilder::AreSound(std::initializer_list<const VxuDrawPointBuilder*> parts, bool closed) {
  std::vector<VxuDrawArrayView> arrays;
  for (const VxuDrawPointBuilder* part : parts) {
    if (part->m_degenerate) return false;
    for (size_t i = 0; i < part->m_points.size(); ++i)
      arrays.push_back({&part->m_points[i], &part->m_normals[i], part->m_fans[i]});
  }
  return VxuIsSoundSurface(arrays, closed);
}

// Three points are the fewest that enclose an area, and the upper bound limits the size of the
// arrays: 2 becomes 3 and 5000 becomes 1024.
int ClampDivisions(int divisions) { return std::clamp(divisions, 3, 1024); }

// Only the point is moved by the origin; a normal is a direction and is written as it is.
void VxuDrawPointBuilder::Append(VxmFloatArray& points, VxmFloatArray& normals, const VxbVector3& p,
                                 const VxbVector3& n) const {
  points.insert(points.end(), {static_cast<float>(m_origin.x + p.x), static_cast<float>(m_origin.y + p.y),
                               static_cast<float>(m_origin.z + p.z)});
  normals.insert(normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
}

// Joins two lines into one strip in the order a0, b0, a1, b1 and so on. The longer line is cut to
// the length of the shorter.
void VxuDrawPointBuilder::AddLineStrip(const VxuDrawLine& a, const VxuDrawLine& b) {
  const size_t n = std::min(a.points.size(), b.points.size());
  std::vector<const VxbVector3*> points;
  std::vector<const VxbVector3*> normals;
  for (size_t j = 0; j < n; ++j) {
    points.insert(points.end(), {&a.points[j], &b.points[j]});
    normals.insert(normals.end(), {&a.normals[j], &b.normals[j]});
  }
  // Starting with the other line reverses every triangle, so callers may pass the lines in either
  // order as long as the normals point outward.
  const bool swap = StripAgreement(points, normals) < 0.0;
  const VxuDrawLine& first = swap ? b : a;
  const VxuDrawLine& second = swap ? a : b;
  VxmFloatArray& p = m_points.emplace_back();
  VxmFloatArray& v = m_normals.emplace_back();
  // An entry is added even without texture coordinates, to keep the index the same in all lists.
  VxmFloatArray& t = m_texCoords.emplace_back();
  m_fans.push_back(false);
  p.reserve(6 * n);
  v.reserve(6 * n);
  const bool uv = first.texCoords.size() >= n && second.texCoords.size() >= n;
  for (size_t j = 0; j < n; ++j) {
    Append(p, v, first.points[j], first.normals[j]);
    Append(p, v, second.points[j], second.normals[j]);
    if (uv)
      t.insert(t.end(), {first.texCoords[j][0], first.texCoords[j][1], second.texCoords[j][0], second.texCoords[j][1]});
  }
}

// Writes a flat face with one normal for all its points. The caller's outward vector only has to
// lie on the right side: it picks the sense, while the direction comes from the polygon itself.
void VxuDrawPointBuilder::AddFlat(std::vector<VxbVector3> polygon, const VxbVector3& outward, bool fan) {
  VxbVector3 normal = CalcNewellNormal(polygon);
  if (Dot(normal, outward) < 0.0) {
    // Normal and point order are turned together, or the triangles would face against their
    // normal. An empty polygon has a zero normal and does not get here.
    std::reverse(polygon.begin() + 1, polygon.end());  // the first point stays first
    normal = -normal;
  }
  normal = Unit(normal);
  std::vector<const VxbVector3*> order;
  if (fan) {
    for (const VxbVector3& p : polygon) order.push_back(&p);
  } else {
    // (p0, p1, pn-1, p2, pn-2, ...): every triangle runs the polygon's way round
    if (!polygon.empty()) order.push_back(&polygon[0]);
    // Takes points from both ends in turn. Five points give 0, 1, 4, 2, 3, and so the triangles
    // (0,1,4), (1,2,4) and (4,2,3). The check on hi keeps polygons of fewer than two points out of
    // the loop.
    for (size_t lo = 1, hi = polygon.size() < 2 ? 0 : polygon.size() - 1; lo <= hi && hi > 0;) {
      order.push_back(&polygon[lo++]);
      if (lo <= hi) order.push_back(&polygon[hi--]);
    }
  }
  VxmFloatArray& p = m_points.emplace_back();
  VxmFloatArray& v = m_normals.emplace_back();
  m_texCoords.emplace_back();
  m_fans.push_back(fan);
  for (const VxbVector3* point : order) Append(p, v, *point, normal);
}

void VxuDrawPointBuilder::AddFlatStrip(const std::vector<VxbVector3>& polygon, const VxbVector3& outward) {
  AddFlat(polygon, outward, false);
}

void VxuDrawPointBuilder::AddFlatFan(const std::vector<VxbVector3>& polygon, const VxbVector3& outward) {
  AddFlat(polygon, outward, true);
}

// Expects three points and three normals. When the triangle faces against the sum of its normals,
// the last two corners change places together with their normals.
void VxuDrawPointBuilder::AddTriangleFan(const VxuDrawLine& triangle) {
  const VxbVector3 g = (triangle.points[1] - triangle.points[0]) * (triangle.points[2] - triangle.points[0]);
  const bool swap = Dot(g, triangle.normals[0] + triangle.normals[1] + triangle.normals[2]) < 0.0;
  VxmFloatArray& p = m_points.emplace_back();
  VxmFloatArray& v = m_normals.emplace_back();
  m_texCoords.emplace_back();
  m_fans.push_back(true);
  for (size_t i : {size_t{0}, size_t{swap ? 2u : 1u}, size_t{swap ? 1u : 2u}})
    Append(p, v, triangle.points[i], triangle.normals[i]);
}

void VxuDrawPointBuilder::NoteRadius(double radius) {
  // Written as a negation so that NaN is caught as well as zero and negative radii.
  if (!(radius > 0.0)) m_degenerate = true;
}

// Returns one point more than divisions, the last equal to the first, so a strip along the ring
// closes without a gap. The normals are purely radial; a tapered tube has to replace them.
VxuDrawLine VxuDrawPointBuilder::Ring(const VxbVector3& centre, const VxuRingFrame& frame, double radius,
                                      int divisions) {
  VxuDrawLine ring;
  for (int k = 0; k <= divisions; ++k) {
    const VxbVector3 direction = CalcRingDirection(frame, k, divisions);
    ring.points.push_back(centre + radius * direction);
    ring.normals.push_back(direction);
  }
  return ring;
}

void VxuDrawPointBuilder::AddTube(const VxbVector3& nearCentre, double nearRadius, const VxbVector3& farCentre,
                                  double farRadius, const VxbVector3& unitAxis, const VxbVector3& reference,
                                  int divisions, bool texCoords) {
  NoteRadius(nearRadius);
  NoteRadius(farRadius);
  // Both rings share this frame, so points with the same k lie opposite each other and the strip
  // does not twist.
  const VxuRingFrame frame = CalcRingFrame(unitAxis, reference);
  VxuDrawLine nearRing = Ring(nearCentre, frame, nearRadius, divisions);
  VxuDrawLine farRing = Ring(farCentre, frame, farRadius, divisions);
  for (int k = 0; k <= divisions; ++k) {
    // The surface normal of the cone through both rings: across the generatrix and the ring's tangent.
    const VxbVector3 tangent = unitAxis * nearRing.normals[k];
    const VxbVector3 generatrix = farRing.points[k] - nearRing.points[k];
    // On the axis (0,0,1), with near radius 2, far radius 1 and length 1, the tangent at k = 0 for
    // u = (1,0,0) is (0,1,0) and the generatrix (-1,0,1). The normal is then (1,0,1) scaled to
    // length 1, tilted towards the narrow end.
    VxbVector3 normal = Unit(tangent * generatrix);
    // Rings that coincide at this point leave no generatrix, so the radial direction stands in.
    if (normal.LengthSQ() == 0.0) normal = nearRing.normals[k];
    nearRing.normals[k] = farRing.normals[k] = normal;
    if (texCoords) {
      // The closing point gets u = 1 although it lies on the first point with u = 0; sharing one
      // value would run the texture backwards across the last segment.
      const float u = static_cast<float>(k) / static_cast<float>(divisions);
      nearRing.texCoords.push_back({u, 0.0f});
      farRing.texCoords.push_back({u, 1.0f});
    }
  }
  AddLineStrip(farRing, nearRing);
}

// The given normal must be a unit vector across every tangent, as the normal of a bend plane is.
// Using it as the start of each ring keeps the rings aligned, and each pair of neighbours becomes
// one strip: 9 centres give 8 strips.
void VxuDrawPointBuilder::AddSweep(const std::vector<VxbVector3>& centres, const std::vector<VxbVector3>& tangents,
                                   const VxbVector3& normal, double radius, int divisions) {
  NoteRadius(radius);
  std::vector<VxuDrawLine> rings;
  for (size_t j = 0; j < centres.size() && j < tangents.size(); ++j)
    rings.push_back(Ring(centres[j], {normal, tangents[j] * normal}, radius, divisions));
  for (size_t j = 0; j + 1 < rings.size(); ++j) AddLineStrip(rings[j + 1], rings[j]);
}

void VxuDrawPointBuilder::AddClosedTube(const VxbVector3& nearCentre, double nearRadius, const VxbVector3& farCentre,
                                        double farRadius, const VxbVector3& unitAxis, const VxbVector3& reference,
                                        int divisions) {
  AddTube(nearCentre, nearRadius, farCentre, farRadius, unitAxis, reference, divisions);
  // The same inputs give the same frame as inside AddTube, so the rims of the discs meet the
  // tube's end rings exactly.
  const VxuRingFrame frame = CalcRingFrame(unitAxis, reference);
  AddDiscStrip(nearCentre, nearRadius, frame, divisions, -unitAxis);
  AddDiscStrip(farCentre, farRadius, frame, divisions, unitAxis);
}

void VxuDrawPointBuilder::AddClosedSweep(const std::vector<VxbVector3>& centres,
                                         const std::vector<VxbVector3>& tangents, const VxbVector3& normal,
                                         double radius, int divisions) {
  // The end discs read the first and last entries, which an empty list does not have, and the last
  // tangent must belong to the last centre. Otherwise nothing is added.
  if (centres.empty() || centres.size() != tangents.size()) return;
  AddSweep(centres, tangents, normal, radius, divisions);
  AddDiscStrip(centres.front(), radius, {normal, tangents.front() * normal}, divisions, -tangents.front());
  AddDiscStrip(centres.back(), radius, {normal, tangents.back() * normal}, divisions, tangents.back());
}

// Adds one fan of a single triangle per ring segment and one for the base, so 16 divisions give 17
// arrays.
void VxuDrawPointBuilder::AddCone(const VxbVector3& apex, const VxbVector3& baseCentre, const VxbVector3& unitAxis,
                                  const VxbVector3& reference, double radius, int divisions) {
  NoteRadius(radius);
  const VxuRingFrame frame = CalcRingFrame(unitAxis, reference);
  const VxuDrawLine ring = Ring(baseCentre, frame, radius, divisions);
  std::vector<VxbVector3> normals;
  for (int k = 0; k <= divisions; ++k) {
    // across the ring's tangent and the generatrix, on the outer side of the axis
    VxbVector3 normal = Unit((unitAxis * ring.normals[k]) * (apex - ring.points[k]));
    // The axis may point to the apex or away from it, and in the second case the cross product
    // comes out inward.
    if (Dot(normal, ring.normals[k]) < 0.0) normal = -normal;
    normals.push_back(normal.LengthSQ() > 0.0 ? normal : ring.normals[k]);
  }
  for (int k = 0; k < divisions; ++k) {
    VxuDrawLine triangle;
    triangle.points = {apex, ring.points[k], ring.points[k + 1]};
    // The apex has no normal of its own, so each triangle uses the mean of its two ring normals
    // there.
    triangle.normals = {Unit(normals[k] + normals[k + 1]), normals[k], normals[k + 1]};
    AddTriangleFan(triangle);
  }
  // The vector from apex to base centre points out of the cone through its base.
  AddDiscFan(baseCentre, radius, frame, divisions, baseCentre - apex);
}

void VxuDrawPointBuilder::AddDiscFan(const VxbVector3& centre, double radius, const VxuRingFrame& frame, int divisions,
                                     const VxbVector3& outward) {
  NoteRadius(radius);
  // As v is the axis crossed with u, u x v is the axis again. If that points inward, the normal is
  // negated and the rim is walked backwards to match.
  const bool reversed = Dot(frame.u * frame.v, outward) < 0.0;
  const VxbVector3 normal = reversed ? -(frame.u * frame.v) : frame.u * frame.v;
  VxmFloatArray& p = m_points.emplace_back();
  VxmFloatArray& v = m_normals.emplace_back();
  m_texCoords.emplace_back();
  m_fans.push_back(true);
  Append(p, v, centre, normal);
  // The rim's first point is repeated to close the fan: 16 divisions write 18 points, counting the
  // centre.
  for (int k = 0; k <= divisions; ++k)
    Append(p, v, CalcRingPoint(centre, frame, radius, reversed ? divisions - k : k, divisions), normal);
}

void VxuDrawPointBuilder::AddDiscStrip(const VxbVector3& centre, double radius, const VxuRingFrame& frame,
                                       int divisions, const VxbVector3& outward) {
  NoteRadius(radius);
  std::vector<VxbVector3> polygon;
  // The rim is not closed here, as a repeated point would give the strip a triangle without area.
  for (int k = 0; k < divisions; ++k) polygon.push_back(CalcRingPoint(centre, frame, radius, k, divisions));
  AddFlatStrip(polygon, Dot(frame.u * frame.v, outward) < 0.0 ? -(frame.u * frame.v) : frame.u * frame.v);
}

// Spans the box from the origin by its three edges. Each pass writes the two faces parallel to the
// other two edges.
void VxuDrawPointBuilder::AddBox(const VxbVector3& a, const VxbVector3& b, const VxbVector3& c) {
  const VxbVector3 centre = 0.5 * (a + b + c);
  const VxbVector3 edges[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    const VxbVector3& e1 = edges[(k + 1) % 3];
    const VxbVector3& e2 = edges[(k + 2) % 3];
    for (const VxbVector3& base : {VxbVector3(), edges[k]}) {
      const VxbVector3 middle = base + 0.5 * (e1 + e2);
      // The vector from the box centre to the face centre is minus or plus half of edge k, so the
      // faces point outward whichever handedness the edges have.
      AddFlatStrip({base, base + e1, base + e1 + e2, base + e2}, middle - centre);
    }
  }
}

// Raises a wall of height 2 x half along the line. It is split at the marked corners so that each
// side of a sharp edge keeps its own normal, while the points between are shaded smoothly.
void VxuDrawPointBuilder::AddWall(const std::vector<VxbVector3>& line, const std::vector<bool>& corners,
                                  const VxbVector3& half, const VxbVector3& side) {
  if (line.size() < 2) return;
  const VxbVector3 h = Unit(half);
  // The side is decided once, on the first segment, and holds for the whole wall.
  const double sign = Dot((line[1] - line[0]) * h, side) < 0.0 ? -1.0 : 1.0;
  size_t start = 0;
  for (size_t end = 1; end < line.size(); ++end) {
    // The last point ends a run without a mark, and points beyond the end of corners count as
    // smooth. Five points with a mark at index 2 give the runs 0 to 2 and 2 to 4.
    if (end + 1 < line.size() && !(end < corners.size() && corners[end])) continue;
    // one run of the wall, from start to end: normals across the local tangent and the height
    VxuDrawLine low, high;
    for (size_t j = start; j <= end; ++j) {
      // Inside a run the tangent goes from the previous to the next point; at the ends it uses
      // only the run's own segment, so no normal is blended across a corner.
      const VxbVector3 tangent = line[j == end ? end : j + 1] - line[j == start ? start : j - 1];
      const VxbVector3 normal = sign * Unit(tangent * h);
      low.points.push_back(line[j] - half);
      high.points.push_back(line[j] + half);
      low.normals.push_back(normal);
      high.normals.push_back(normal);
    }
    AddLineStrip(low, high);
    start = end;
  }
}

// Fills the band between two lines with a single normal. Points are paired by index and surplus
// points of the longer line are dropped.
void VxuDrawPointBuilder::AddFloor(const std::vector<VxbVector3>& a, const std::vector<VxbVector3>& b,
                                   const VxbVector3& offset, const VxbVector3& outward) {
  const VxbVector3 normal = Unit(outward);
  VxuDrawLine la, lb;
  for (size_t j = 0; j < a.size() && j < b.size(); ++j) {
    la.points.push_back(a[j] + offset);
    lb.points.push_back(b[j] + offset);
    la.normals.push_back(normal);
    lb.normals.push_back(normal);
  }
  AddLineStrip(la, lb);
}

// Closes a bent duct from a floor at -half, a top at +half, two walls and two end faces. Both
// lines need at least one point, as their first and last points form the end faces.
void VxuDrawPointBuilder::AddRectangularBend(const std::vector<VxbVector3>& inner,
                                             const std::vector<bool>& innerCorners,
                                             const std::vector<VxbVector3>& outer,
                                             const std::vector<bool>& outerCorners, const VxbVector3& half,
                                             const VxbVector3& side, const VxbVector3& startOutward,
                                             const VxbVector3& endOutward) {
  AddFloor(outer, inner, -half, -half);
  AddFloor(inner, outer, half, half);
  AddWall(inner, innerCorners, half, side);
  // The outer wall faces away from the inner one, hence the opposite side.
  AddWall(outer, outerCorners, half, -side);
  // The corners go round the rectangle in order; a crossed order would spoil the face's normal.
  AddFlatStrip({outer.front() - half, inner.front() - half, inner.front() + half, outer.front() + half}, startOutward);
  AddFlatStrip({outer.back() - half, inner.back() - half, inner.back() + half, outer.back() + half}, endOutward);
}

}  // namespace vxbase
