#pragma once
// A duct elbow: legs axis 1 and axis 2, half section vectors, inner shape code (0 radius, 1 square, else sharp) and
// outer shape code (0 radius, else square). Built in code:
// group.AddChildPrimitiveElement<VxmPrimitiveElementDuctElbow>(id, name), then the setters; defaults: zero vectors and
// sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementduct.h"
#include "platform/vxbase/vxmprimitiveelementductelbowdata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementDuctElbow : public VxmPrimitiveElementDuct {
public:
  VxmPrimitiveElementDuctElbow() : VxmPrimitiveElementDuct(PRIMITIVE_DUCT_ELBOW) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementDuctElbowData& GetData() {
    return static_cast<VxmPrimitiveElementDuctElbowData&>(*GetPrimitiveElementData());
  }
  const VxbVector3& GetAxis1() const { return m_axis1; }
  void SetAxis1(const VxbVector3& value) { m_axis1 = value; }
  const VxbVector3& GetAxis2() const { return m_axis2; }
  void SetAxis2(const VxbVector3& value) { m_axis2 = value; }
  const VxbVector3& GetVecW() const { return m_vecW; }
  void SetVecW(const VxbVector3& value) { m_vecW = value; }
  const VxbVector3& GetVecH() const { return m_vecH; }
  void SetVecH(const VxbVector3& value) { m_vecH = value; }
  int32_t GetInnerShape() const { return m_innerShape; }
  void SetInnerShape(int32_t value) { m_innerShape = value; }
  int32_t GetOuterShape() const { return m_outerShape; }
  void SetOuterShape(int32_t value) { m_outerShape = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementDuctElbowData>(*this);
  }

private:
  VxbVector3 m_axis1;
  VxbVector3 m_axis2;
  VxbVector3 m_vecW;
  VxbVector3 m_vecH;
  int32_t m_innerShape = -1;
  int32_t m_outerShape = -1;
};

}  // namespace vxbase
