#pragma once
// A plane: a list of polygons in model coordinates, each optionally with texture coordinates,
// and one texture number for the plane (0 or more an image, -2 transparent, other negatives none).
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementPlane>(id, name), then
// AddPolygon and SetTextureNumber.

#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementplanedata.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vxbase {

struct VxmPlanePolygon {
  std::vector<VxbCoord3> points;
  // Two floats u, v per point, or empty.
  std::vector<float> texCoords;
};

class VxmPrimitiveElementPlane : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementPlane() : VxmPrimitiveElement(PRIMITIVE_PLANE) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementPlaneData& GetData() {
    return static_cast<VxmPrimitiveElementPlaneData&>(*GetPrimitiveElementData());
  }
  const std::vector<VxmPlanePolygon>& GetPolygonArray() const { return m_polygons; }
  void AddPolygon(VxmPlanePolygon polygon) { m_polygons.push_back(std::move(polygon)); }
  int32_t GetTextureNumber() const { return m_textureNumber; }
  void SetTextureNumber(int32_t number) { m_textureNumber = number; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementPlaneData>(*this);
  }

private:
  std::vector<VxmPlanePolygon> m_polygons;
  int32_t m_textureNumber = -1;
};

}  // namespace vxbase
