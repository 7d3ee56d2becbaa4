#pragma once
// A box spanned from the reference point by three axis vectors, with any number of connection numbers.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementBox>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementboxdata.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vxbase {

class VxmPrimitiveElementBox : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementBox() : VxmPrimitiveElement(PRIMITIVE_BOX) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementBoxData& GetData() { return static_cast<VxmPrimitiveElementBoxData&>(*GetPrimitiveElementData()); }
  const VxbVector3& GetAxis1() const { return m_axis1; }
  void SetAxis1(const VxbVector3& value) { m_axis1 = value; }
  const VxbVector3& GetAxis2() const { return m_axis2; }
  void SetAxis2(const VxbVector3& value) { m_axis2 = value; }
  const VxbVector3& GetAxis3() const { return m_axis3; }
  void SetAxis3(const VxbVector3& value) { m_axis3 = value; }
  const std::vector<int32_t>& GetConnectionArray() const { return m_connectionArray; }
  void SetConnectionArray(const std::vector<int32_t>& value) { m_connectionArray = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementBoxData>(*this);
  }

private:
  VxbVector3 m_axis1;
  VxbVector3 m_axis2;
  VxbVector3 m_axis3;
  std::vector<int32_t> m_connectionArray;
};

}  // namespace vxbase
