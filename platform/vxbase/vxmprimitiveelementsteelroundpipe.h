#pragma once
// A round steel pipe: its section is only the loops.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelRoundPipe>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteel.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementSteelRoundPipe : public VxmPrimitiveElementSteel {
public:
  VxmPrimitiveElementSteelRoundPipe() : VxmPrimitiveElementSteel(PRIMITIVE_STEEL_ROUND_PIPE) {}
};

}  // namespace vxbase
