#pragma once
// A pipe tee: the reference point is the branch point; run end 1 at +axis 1, run end 2 at -axis 1 x axis ratio, branch
// end at +axis 3; run radius 1, branch radius 3. Built in code:
// group.AddChildPrimitiveElement<VxmPrimitiveElementTee>(id, name), then the setters; defaults: zero vectors and sizes,
// connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementteedata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementTee : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementTee() : VxmPrimitiveElement(PRIMITIVE_TEE) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementTeeData& GetData() { return static_cast<VxmPrimitiveElementTeeData&>(*GetPrimitiveElementData()); }
  const VxbVector3& GetAxis1() const { return m_axis1; }
  void SetAxis1(const VxbVector3& value) { m_axis1 = value; }
  const VxbVector3& GetAxis3() const { return m_axis3; }
  void SetAxis3(const VxbVector3& value) { m_axis3 = value; }
  float GetAxisRatio() const { return m_axisRatio; }
  void SetAxisRatio(float value) { m_axisRatio = value; }
  float GetRadius1() const { return m_radius1; }
  void SetRadius1(float value) { m_radius1 = value; }
  float GetRadius3() const { return m_radius3; }
  void SetRadius3(float value) { m_radius3 = value; }
  int32_t GetConnection1() const { return m_connection1; }
  void SetConnection1(int32_t value) { m_connection1 = value; }
  int32_t GetConnection2() const { return m_connection2; }
  void SetConnection2(int32_t value) { m_connection2 = value; }
  int32_t GetConnection3() const { return m_connection3; }
  void SetConnection3(int32_t value) { m_connection3 = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementTeeData>(*this);
  }

private:
  VxbVector3 m_axis1;
  VxbVector3 m_axis3;
  float m_axisRatio = 0.0f;
  float m_radius1 = 0.0f;
  float m_radius3 = 0.0f;
  int32_t m_connection1 = -1;
  int32_t m_connection2 = -1;
  int32_t m_connection3 = -1;
};

}  // namespace vxbase
