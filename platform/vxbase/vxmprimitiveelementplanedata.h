#pragma once
// Draw points of a VxmPrimitiveElementPlane: one array per polygon, with a normal per draw point
// and the polygon's texture coordinates.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementPlane;

class VxmPrimitiveElementPlaneData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementPlaneData(const VxmPrimitiveElementPlane& element);

  const VxmPrimitiveElementPlane& GetElement() const { return m_owner; }
  // Fills one array per polygon of the plane: its points, its Newell normal at every point
  // ((0, 0, 0) for a degenerate polygon) and its texture coordinates (an empty array for a polygon
  // without them). True when the plane has at least one polygon.
  virtual bool RecalcDrawPointArray(bool, bool);
  // Two floats u, v per draw point, one array per polygon.
  const VxmFloatArrayList& GetTexCoordArray() const { return m_texCoords; }
  void SetTexCoordArray(VxmFloatArrayList texCoords) { m_texCoords = std::move(texCoords); }
  void ReleaseDrawPointArray() override {
    VxmPrimitiveElementArrayData::ReleaseDrawPointArray();
    SetTexCoordArray({});
  }
  int32_t GetTextureNumber() const;

private:
  const VxmPrimitiveElementPlane& m_owner;
  VxmFloatArrayList m_texCoords;
};

}  // namespace vxbase
