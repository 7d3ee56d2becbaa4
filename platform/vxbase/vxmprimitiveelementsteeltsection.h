#pragma once
// A T section: flange width B, height H, web thickness T1, flange thickness T2.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelTSection>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteel.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementSteelTSection : public VxmPrimitiveElementSteel {
public:
  VxmPrimitiveElementSteelTSection() : VxmPrimitiveElementSteel(PRIMITIVE_STEEL_T_SECTION) {}

  float GetB() const { return m_b; }
  void SetB(float value) { m_b = value; }
  float GetH() const { return m_h; }
  void SetH(float value) { m_h = value; }
  float GetT1() const { return m_t1; }
  void SetT1(float value) { m_t1 = value; }
  float GetT2() const { return m_t2; }
  void SetT2(float value) { m_t2 = value; }
  // Distance by which the scene export moves the member's faces against DirU x DirV; 0 by default.
  float GetTSectionShift() const { return m_tSectionShift; }
  void SetTSectionShift(float value) { m_tSectionShift = value; }

private:
  float m_b = 0.0f;
  float m_h = 0.0f;
  float m_t1 = 0.0f;
  float m_t2 = 0.0f;
  float m_tSectionShift = 0.0f;
};

}  // namespace vxbase
