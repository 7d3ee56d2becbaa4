#pragma once
// A straight pipe: from the reference point along the axis vector (direction and length), radius in mm; texture number
// for scene export (-1 none). Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(id, name),
// then the setters; defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementcylinderdata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementCylinder : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementCylinder() : VxmPrimitiveElement(PRIMITIVE_CYLINDER) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementCylinderData& GetData() {
    return static_cast<VxmPrimitiveElementCylinderData&>(*GetPrimitiveElementData());
  }
  const VxbVector3& GetAxis() const { return m_axis; }
  void SetAxis(const VxbVector3& value) { m_axis = value; }
  float GetRadius() const { return m_radius; }
  void SetRadius(float value) { m_radius = value; }
  int32_t GetConnection1() const { return m_connection1; }
  void SetConnection1(int32_t value) { m_connection1 = value; }
  int32_t GetConnection2() const { return m_connection2; }
  void SetConnection2(int32_t value) { m_connection2 = value; }
  int32_t GetTextureNumber() const { return m_textureNumber; }
  void SetTextureNumber(int32_t value) { m_textureNumber = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementCylinderData>(*this);
  }

private:
  VxbVector3 m_axis;
  float m_radius = 0.0f;
  int32_t m_connection1 = -1;
  int32_t m_connection2 = -1;
  int32_t m_textureNumber = -1;
};

}  // namespace vxbase
