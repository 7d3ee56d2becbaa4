#pragma once
// A pipe elbow: leg 1 from the reference point to the corner (axis 1), leg 2 from the corner (axis 2); pipe radius and
// bend radius of the centre line. Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(id, name),
// then the setters; defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementelbowdata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementElbow : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementElbow() : VxmPrimitiveElement(PRIMITIVE_ELBOW) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementElbowData& GetData() {
    return static_cast<VxmPrimitiveElementElbowData&>(*GetPrimitiveElementData());
  }
  const VxbVector3& GetAxis1() const { return m_axis1; }
  void SetAxis1(const VxbVector3& value) { m_axis1 = value; }
  const VxbVector3& GetAxis2() const { return m_axis2; }
  void SetAxis2(const VxbVector3& value) { m_axis2 = value; }
  float GetRadius() const { return m_radius; }
  void SetRadius(float value) { m_radius = value; }
  float GetMajorRadius() const { return m_majorRadius; }
  void SetMajorRadius(float value) { m_majorRadius = value; }
  int32_t GetConnection1() const { return m_connection1; }
  void SetConnection1(int32_t value) { m_connection1 = value; }
  int32_t GetConnection2() const { return m_connection2; }
  void SetConnection2(int32_t value) { m_connection2 = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementElbowData>(*this);
  }

private:
  VxbVector3 m_axis1;
  VxbVector3 m_axis2;
  float m_radius = 0.0f;
  float m_majorRadius = 0.0f;
  int32_t m_connection1 = -1;
  int32_t m_connection2 = -1;
};

}  // namespace vxbase
