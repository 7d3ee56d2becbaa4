#pragma once
// A duct S-curve: three legs axis 1, 2, 3, half section vectors, shape code (0 radius, else square).
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementDuctScurve>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementduct.h"
#include "platform/vxbase/vxmprimitiveelementductscurvedata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementDuctScurve : public VxmPrimitiveElementDuct {
public:
  VxmPrimitiveElementDuctScurve() : VxmPrimitiveElementDuct(PRIMITIVE_DUCT_SCURVE) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementDuctScurveData& GetData() { return static_cast<VxmPrimitiveElementDuctScurveData&>(*GetPrimitiveElementData()); }
  const VxbVector3& GetAxis1() const { return m_axis1; }
  void SetAxis1(const VxbVector3& value) { m_axis1 = value; }
  const VxbVector3& GetAxis2() const { return m_axis2; }
  void SetAxis2(const VxbVector3& value) { m_axis2 = value; }
  const VxbVector3& GetAxis3() const { return m_axis3; }
  void SetAxis3(const VxbVector3& value) { m_axis3 = value; }
  const VxbVector3& GetVecW() const { return m_vecW; }
  void SetVecW(const VxbVector3& value) { m_vecW = value; }
  const VxbVector3& GetVecH() const { return m_vecH; }
  void SetVecH(const VxbVector3& value) { m_vecH = value; }
  int32_t GetShape() const { return m_shape; }
  void SetShape(int32_t value) { m_shape = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementDuctScurveData>(*this);
  }

private:
  VxbVector3 m_axis1;
  VxbVector3 m_axis2;
  VxbVector3 m_axis3;
  VxbVector3 m_vecW;
  VxbVector3 m_vecH;
  int32_t m_shape = -1;
};

}  // namespace vxbase
