#include "platform/vxbase/vxmprimitiveelementplanedata.h"

#include "platform/vxbase/vxmprimitiveelementplane.h"
#include "platform/vxbase/vxudrawgeometry.h"

namespace vxbase {

namespace {

// The polygon's unit normal, or zero when it is degenerate.
VxbVector3 st_PolygonNormal(const std::vector<VxbCoord3>& points) {
  std::vector<VxbVector3> polygon;
  for (const VxbCoord3& c : points) polygon.emplace_back(c.x, c.y, c.z);
  return Unit(CalcNewellNormal(polygon));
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
