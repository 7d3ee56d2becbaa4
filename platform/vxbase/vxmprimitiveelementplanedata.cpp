#include "platform/vxbase/vxmprimitiveelementplanedata.h"

#include <cmath>

#include "platform/vxbase/vxmprimitiveelementplane.h"
#include "platform/vxbase/vxudrawgeometry.h"

namespace vxbase {

namespace {

// The polygon's unit normal, or zero when it is degenerate: also when the polygon as its draw
// points hold it (single precision) has no area or faces the other way, as corners on one line
// far from the origin can after rounding. Its points are taken about the first one, for precision.
VxbVector3 st_PolygonNormal(const std::vector<VxbCoord3>& points) {
  std::vector<VxbVector3> polygon, written;
  for (const VxbCoord3& c : points) {
    polygon.emplace_back(c.x, c.y, c.z);
    written.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
  }
  const VxbVector3 n = Unit(CalcNewellNormal(polygon));
  const VxbVector3 first = written.empty() ? VxbVector3() : written.front();
  for (VxbVector3& p : written) p = p - first;
  // points that single precision cannot hold at all are left to the caller's check of them
  const double facing = Dot(CalcNewellNormal(written), n);
  return !std::isfinite(facing) || facing > 0.0 ? n : VxbVector3();
}

}  // namespace

VxmPrimitiveElementPlaneData::VxmPrimitiveElementPlaneData(const VxmPrimitiveElementPlane& element)
    : VxmPrimitiveElementArrayData(element), m_owner(element) {}

int32_t VxmPrimitiveElementPlaneData::GetTextureNumber() const { return m_owner.GetTextureNumber(); }

bool VxmPrimitiveElementPlaneData::RecalcDrawPointArray(bool, bool) {
  VxmFloatArrayList points;
  VxmFloatArrayList normals;
  VxmFloatArrayList texCoords;
  for (const VxmPlanePolygon& polygon : m_owner.GetPolygonArray()) {
    const VxbVector3 n = st_PolygonNormal(polygon.points);
    // a polygon without area (its corners on one line or in one point) shows nothing: no array
    if (n.LengthSQ() == 0.0) continue;
    VxmFloatArray& p = points.emplace_back();
    VxmFloatArray& v = normals.emplace_back();
    for (const VxbCoord3& c : polygon.points) {
      p.insert(p.end(), {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)});
      v.insert(v.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
    }
    texCoords.push_back(polygon.texCoords);
  }
  SetDrawPointArray(std::move(points), std::move(normals));
  m_texCoords = std::move(texCoords);
  return !GetPointArray().empty();
}

}  // namespace vxbase
