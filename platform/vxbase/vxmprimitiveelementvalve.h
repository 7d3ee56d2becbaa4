#pragma once
// A valve: two legs from the reference point (axis 1, axis 2), a handle (axis and radius), pipe radius; optional IFC
// standard name of three texts. Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementValve>(id, name), then
// the setters; defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementvalvedata.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vxbase {

class VxmPrimitiveElementValve : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementValve() : VxmPrimitiveElement(PRIMITIVE_VALVE) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementValveData& GetData() {
    return static_cast<VxmPrimitiveElementValveData&>(*GetPrimitiveElementData());
  }
  bool IsAngle() const { return m_angle; }
  void SetAngle(bool value) { m_angle = value; }
  const VxbVector3& GetAxis1() const { return m_axis1; }
  void SetAxis1(const VxbVector3& value) { m_axis1 = value; }
  const VxbVector3& GetAxis2() const { return m_axis2; }
  void SetAxis2(const VxbVector3& value) { m_axis2 = value; }
  const VxbVector3& GetAxisHandle() const { return m_axisHandle; }
  void SetAxisHandle(const VxbVector3& value) { m_axisHandle = value; }
  float GetRadius() const { return m_radius; }
  void SetRadius(float value) { m_radius = value; }
  float GetRadiusHandle() const { return m_radiusHandle; }
  void SetRadiusHandle(float value) { m_radiusHandle = value; }
  int32_t GetConnection1() const { return m_connection1; }
  void SetConnection1(int32_t value) { m_connection1 = value; }
  int32_t GetConnection2() const { return m_connection2; }
  void SetConnection2(int32_t value) { m_connection2 = value; }
  // Fills the three texts of the IFC standard name (large, middle, small); false when the valve has none.
  bool GetValveIfcStandardName(std::u16string& large, std::u16string& middle, std::u16string& small) const;
  void SetValveIfcStandardName(std::u16string large, std::u16string middle, std::u16string small);

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementValveData>(*this);
  }

private:
  bool m_angle = false;
  VxbVector3 m_axis1;
  VxbVector3 m_axis2;
  VxbVector3 m_axisHandle;
  float m_radius = 0.0f;
  float m_radiusHandle = 0.0f;
  int32_t m_connection1 = -1;
  int32_t m_connection2 = -1;
  bool m_hasStandardName = false;
  std::u16string m_standardLarge;
  std::u16string m_standardMiddle;
  std::u16string m_standardSmall;
};

}  // namespace vxbase
