#pragma once
// A square (rectangular hollow) pipe: height A, width B, wall thickness T.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelSquarePipe>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteel.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementSteelSquarePipe : public VxmPrimitiveElementSteel {
public:
  VxmPrimitiveElementSteelSquarePipe() : VxmPrimitiveElementSteel(PRIMITIVE_STEEL_SQUARE_PIPE) {}

  float GetA() const { return m_a; }
  void SetA(float value) { m_a = value; }
  float GetB() const { return m_b; }
  void SetB(float value) { m_b = value; }
  float GetT() const { return m_t; }
  void SetT(float value) { m_t = value; }

private:
  float m_a = 0.0f;
  float m_b = 0.0f;
  float m_t = 0.0f;
};

}  // namespace vxbase
