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
  // Recomputes the draw points from the element's parameters. Tessellation of this kind is not
  // part of this build yet: the arrays are left as they are and the result is false.
  bool RecalcDrawPointArray(bool, int /*divisions*/, const VxbVector3& /*referenceDirection*/, bool) { return false; }
  // One strip: three floats per draw point, a normal per draw point.
  const VxmFloatArray& GetPointArray() const { return m_points; }
  const VxmFloatArray& GetNormalArray() const { return m_normals; }
  void SetDrawPointArray(VxmFloatArray points, VxmFloatArray normals) {
    m_points = std::move(points);
    m_normals = std::move(normals);
  }

private:
  const VxmPrimitiveElementReducer& m_owner;
  VxmFloatArray m_points;
  VxmFloatArray m_normals;
};

}  // namespace vxbase
