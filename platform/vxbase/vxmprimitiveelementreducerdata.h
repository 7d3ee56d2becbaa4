#pragma once
// Draw points of a VxmPrimitiveElementReducer: one strip.

#include "platform/vxbase/vxmprimitiveelementdata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementReducer;

class VxmPrimitiveElementReducerData : public VxmPrimitiveElementData {
public:
  explicit VxmPrimitiveElementReducerData(const VxmPrimitiveElementReducer& element);

  const VxmPrimitiveElementReducer& GetElement() const { return m_owner; }
  // Recomputes the draw points: the open cone from radius 1 at the reference point to radius 2 at
  // the end of the axis (an eccentric reducer's end moved by deviation x (radius 1 - radius 2)),
  // one strip with the cone's normals. The flags have no effect. False, with empty arrays, when
  // the axis has no length.
  virtual bool RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection, bool);
  // One strip: three floats per draw point, a normal per draw point.
  const VxmFloatArray& GetPointArray() const { return m_points; }
  const VxmFloatArray& GetNormalArray() const { return m_normals; }
  void SetDrawPointArray(VxmFloatArray points, VxmFloatArray normals) {
    m_points = std::move(points);
    m_normals = std::move(normals);
  }
  void ReleaseDrawPointArray() override { SetDrawPointArray({}, {}); }

private:
  const VxmPrimitiveElementReducer& m_owner;
  VxmFloatArray m_points;
  VxmFloatArray m_normals;
};

}  // namespace vxbase
