#pragma once
// A T section: flange width B, height H, web thickness T1, flange thickness T2.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelTSection>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteelflanged.h"

namespace vxbase {

class VxmPrimitiveElementSteelTSection : public VxmPrimitiveElementSteelFlanged {
public:
  VxmPrimitiveElementSteelTSection() : VxmPrimitiveElementSteelFlanged(PRIMITIVE_STEEL_T_SECTION) {}

  // Distance by which the scene export moves the member's faces against DirU x DirV; 0 by default.
  float GetTSectionShift() const { return m_tSectionShift; }
  void SetTSectionShift(float value) { m_tSectionShift = value; }

private:
  float m_tSectionShift = 0.0f;
};

}  // namespace vxbase
