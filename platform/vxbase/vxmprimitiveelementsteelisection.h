#pragma once
// An I section: width B, height H, web thickness T1, flange thickness T2.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelISection>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteelflanged.h"

namespace vxbase {

class VxmPrimitiveElementSteelISection : public VxmPrimitiveElementSteelFlanged {
public:
  VxmPrimitiveElementSteelISection() : VxmPrimitiveElementSteelFlanged(PRIMITIVE_STEEL_I_SECTION) {}
};

}  // namespace vxbase
