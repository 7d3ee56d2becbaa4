#pragma once
// Draw points of a VxmPrimitiveElementCylinder: one strip with texture coordinates, the texture
// number, and the fitted axis (two end points, valid once the fitted-axis flag is set).

#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxmprimitiveelementdata.h"

#include <cstdint>
#include <utility>

namespace vxbase {

class VxmPrimitiveElementCylinder;

class VxmPrimitiveElementCylinderData : public VxmPrimitiveElementData {
public:
  explicit VxmPrimitiveElementCylinderData(const VxmPrimitiveElementCylinder& element);

  const VxmPrimitiveElementCylinder& GetElement() const { return m_owner; }
  // Recomputes the draw points: the open tube of the axis as one strip of 2 (divisions + 1) points
  // with radial normals and texture coordinates (u around from 0 to 1, v 0 at the reference point
  // and 1 at the end of the axis); each ring starts at the reference direction. The flags have no
  // effect. False, with empty arrays, when the axis has no length.
  virtual bool RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection, bool);

  const VxmFloatArray& GetPointArray() const { return m_points; }
  const VxmFloatArray& GetNormalArray() const { return m_normals; }
  // Two floats u, v per draw point; empty when the cylinder has none.
  const VxmFloatArray& GetTexCoordArray() const { return m_texCoords; }
  void SetDrawPointArray(VxmFloatArray points, VxmFloatArray normals, VxmFloatArray texCoords = {}) {
    m_points = std::move(points);
    m_normals = std::move(normals);
    m_texCoords = std::move(texCoords);
  }
  void ReleaseDrawPointArray() override { SetDrawPointArray({}, {}, {}); }
  // The element's texture number: 0 or more an image, -2 the transparent texture, other negatives none.
  int32_t GetTextureNumber() const;

  bool IsFittedAxis() const { return m_fittedAxis; }
  const VxbCoord3& GetAxisStartPoint() const { return m_axisStart; }
  const VxbCoord3& GetAxisEndPoint() const { return m_axisEnd; }
  // Stores the fitted axis end points and sets the fitted-axis flag.
  void SetAxisEndPoints(const VxbCoord3& start, const VxbCoord3& end);

private:
  const VxmPrimitiveElementCylinder& m_owner;
  VxmFloatArray m_points;
  VxmFloatArray m_normals;
  VxmFloatArray m_texCoords;
  bool m_fittedAxis = false;
  VxbCoord3 m_axisStart;
  VxbCoord3 m_axisEnd;
};

}  // namespace vxbase
