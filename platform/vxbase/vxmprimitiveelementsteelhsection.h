#pragma once
// An H section: width B, height H, web thickness T1, flange thickness T2.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelHSection>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteelflanged.h"

namespace vxbase {

class VxmPrimitiveElementSteelHSection : public VxmPrimitiveElementSteelFlanged {
public:
  VxmPrimitiveElementSteelHSection() : VxmPrimitiveElementSteelFlanged(PRIMITIVE_STEEL_H_SECTION) {}
};

}  // namespace vxbase
