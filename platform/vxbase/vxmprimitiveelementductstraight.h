#pragma once
// A straight duct along the axis; the section vectors are half the width and half the height (a circular duct uses the
// width vector as its radius). Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementDuctStraight>(id,
// name), then the setters; defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementduct.h"
#include "platform/vxbase/vxmprimitiveelementductstraightdata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementDuctStraight : public VxmPrimitiveElementDuct {
public:
  VxmPrimitiveElementDuctStraight() : VxmPrimitiveElementDuct(PRIMITIVE_DUCT_STRAIGHT) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementDuctStraightData& GetData() {
    return static_cast<VxmPrimitiveElementDuctStraightData&>(*GetPrimitiveElementData());
  }
  const VxbVector3& GetAxis() const { return m_axis; }
  void SetAxis(const VxbVector3& value) { m_axis = value; }
  const VxbVector3& GetVecW() const { return m_vecW; }
  void SetVecW(const VxbVector3& value) { m_vecW = value; }
  const VxbVector3& GetVecH() const { return m_vecH; }
  void SetVecH(const VxbVector3& value) { m_vecH = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementDuctStraightData>(*this);
  }

private:
  VxbVector3 m_axis;
  VxbVector3 m_vecW;
  VxbVector3 m_vecH;
};

}  // namespace vxbase
