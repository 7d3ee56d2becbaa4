#pragma once
// A channel: flange width B, height H, web thickness T1, flange thickness T2.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelChannel>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteelflanged.h"

namespace vxbase {

class VxmPrimitiveElementSteelChannel : public VxmPrimitiveElementSteelFlanged {
public:
  VxmPrimitiveElementSteelChannel() : VxmPrimitiveElementSteelFlanged(PRIMITIVE_STEEL_CHANNEL) {}
};

}  // namespace vxbase
