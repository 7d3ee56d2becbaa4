#pragma once
// An angle: leg lengths A (depth) and B (width), thicknesses T1 and T2.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelAngle>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteel.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementSteelAngle : public VxmPrimitiveElementSteel {
public:
  VxmPrimitiveElementSteelAngle() : VxmPrimitiveElementSteel(PRIMITIVE_STEEL_ANGLE) {}

  float GetA() const { return m_a; }
  void SetA(float value) { m_a = value; }
  float GetB() const { return m_b; }
  void SetB(float value) { m_b = value; }
  float GetT1() const { return m_t1; }
  void SetT1(float value) { m_t1 = value; }
  float GetT2() const { return m_t2; }
  void SetT2(float value) { m_t2 = value; }

private:
  float m_a = 0.0f;
  float m_b = 0.0f;
  float m_t1 = 0.0f;
  float m_t2 = 0.0f;
};

}  // namespace vxbase
