#pragma once
// A flat bar: width W, thickness T.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelFlat>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteel.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementSteelFlat : public VxmPrimitiveElementSteel {
public:
  VxmPrimitiveElementSteelFlat() : VxmPrimitiveElementSteel(PRIMITIVE_STEEL_FLAT) {}

  float GetW() const { return m_w; }
  void SetW(float value) { m_w = value; }
  float GetT() const { return m_t; }
  void SetT(float value) { m_t = value; }

private:
  float m_w = 0.0f;
  float m_t = 0.0f;
};

}  // namespace vxbase
