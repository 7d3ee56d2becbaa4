#pragma once
// A duct S-curve: three legs axis 1, 2, 3, half section vectors, shape code (0 radius, else square).
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementDuctScurve>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementduct.h"
#include "platform/vxbase/vxmprimitivethreeaxes.h"
#include "platform/vxbase/vxmprimitiveelementductscurvedata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementDuctScurve : public VxmPrimitiveElementDuct, public VxmPrimitiveThreeAxes {
public:
  VxmPrimitiveElementDuctScurve() : VxmPrimitiveElementDuct(PRIMITIVE_DUCT_SCURVE) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementDuctScurveData& GetData() {
    return static_cast<VxmPrimitiveElementDuctScurveData&>(*GetPrimitiveElementData());
  }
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
  VxbVector3 m_vecW;
  VxbVector3 m_vecH;
  int32_t m_shape = -1;
};

}  // namespace vxbase
