#pragma once
// A duct hopper (transition): end 1 at the reference point, end 2 at +axis +deviation; half section vectors of both
// ends. Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementDuctHopper>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementduct.h"
#include "platform/vxbase/vxmprimitiveelementducthopperdata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementDuctHopper : public VxmPrimitiveElementDuct {
public:
  VxmPrimitiveElementDuctHopper() : VxmPrimitiveElementDuct(PRIMITIVE_DUCT_HOPPER) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementDuctHopperData& GetData() {
    return static_cast<VxmPrimitiveElementDuctHopperData&>(*GetPrimitiveElementData());
  }
  const VxbVector3& GetAxis() const { return m_axis; }
  void SetAxis(const VxbVector3& value) { m_axis = value; }
  const VxbVector3& GetVecDeviation() const { return m_vecDeviation; }
  void SetVecDeviation(const VxbVector3& value) { m_vecDeviation = value; }
  const VxbVector3& GetVecW1() const { return m_vecW1; }
  void SetVecW1(const VxbVector3& value) { m_vecW1 = value; }
  const VxbVector3& GetVecH1() const { return m_vecH1; }
  void SetVecH1(const VxbVector3& value) { m_vecH1 = value; }
  const VxbVector3& GetVecW2() const { return m_vecW2; }
  void SetVecW2(const VxbVector3& value) { m_vecW2 = value; }
  const VxbVector3& GetVecH2() const { return m_vecH2; }
  void SetVecH2(const VxbVector3& value) { m_vecH2 = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementDuctHopperData>(*this);
  }

private:
  VxbVector3 m_axis;
  VxbVector3 m_vecDeviation;
  VxbVector3 m_vecW1;
  VxbVector3 m_vecH1;
  VxbVector3 m_vecW2;
  VxbVector3 m_vecH2;
};

}  // namespace vxbase
