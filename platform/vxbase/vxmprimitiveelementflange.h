#pragma once
// A pipe flange: axis vector from end 1 to end 2, outer radius, disc width; connection -1 means open.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementFlange>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementflangedata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementFlange : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementFlange() : VxmPrimitiveElement(PRIMITIVE_FLANGE) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementFlangeData& GetData() {
    return static_cast<VxmPrimitiveElementFlangeData&>(*GetPrimitiveElementData());
  }
  const VxbVector3& GetAxis() const { return m_axis; }
  void SetAxis(const VxbVector3& value) { m_axis = value; }
  float GetRadius() const { return m_radius; }
  void SetRadius(float value) { m_radius = value; }
  float GetWidth() const { return m_width; }
  void SetWidth(float value) { m_width = value; }
  int32_t GetConnection1() const { return m_connection1; }
  void SetConnection1(int32_t value) { m_connection1 = value; }
  int32_t GetConnection2() const { return m_connection2; }
  void SetConnection2(int32_t value) { m_connection2 = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementFlangeData>(*this);
  }

private:
  VxbVector3 m_axis;
  float m_radius = 0.0f;
  float m_width = 0.0f;
  int32_t m_connection1 = -1;
  int32_t m_connection2 = -1;
};

}  // namespace vxbase
