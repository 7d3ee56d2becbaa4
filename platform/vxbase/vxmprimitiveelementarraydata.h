#pragma once
// Draw-point data held as a list of arrays (one strip, fan, face or polygon each) with a
// parallel list of normal arrays.

#include "platform/vxbase/vxmprimitiveelementdata.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementArrayData : public VxmPrimitiveElementData {
public:
  using VxmPrimitiveElementData::VxmPrimitiveElementData;

  const VxmFloatArrayList& GetPointArray() const { return m_points; }
  const VxmFloatArrayList& GetNormalArray() const { return m_normals; }
  void SetDrawPointArray(VxmFloatArrayList points, VxmFloatArrayList normals) {
    m_points = std::move(points);
    m_normals = std::move(normals);
  }
  void ReleaseDrawPointArray() override { SetDrawPointArray({}, {}); }

private:
  VxmFloatArrayList m_points;
  VxmFloatArrayList m_normals;
};

}  // namespace vxbase
