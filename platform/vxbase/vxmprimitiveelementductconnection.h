#pragma once
// A duct connection box spanned by three axis vectors, with any number of connection numbers.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementDuctConnection>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementduct.h"
#include "platform/vxbase/vxmprimitiveelementductconnectiondata.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vxbase {

class VxmPrimitiveElementDuctConnection : public VxmPrimitiveElementDuct {
public:
  VxmPrimitiveElementDuctConnection() : VxmPrimitiveElementDuct(PRIMITIVE_DUCT_CONNECTION) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementDuctConnectionData& GetData() { return static_cast<VxmPrimitiveElementDuctConnectionData&>(*GetPrimitiveElementData()); }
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
    return std::make_unique<VxmPrimitiveElementDuctConnectionData>(*this);
  }

private:
  VxbVector3 m_axis1;
  VxbVector3 m_axis2;
  VxbVector3 m_axis3;
  std::vector<int32_t> m_connectionArray;
};

}  // namespace vxbase
