#pragma once
// A steel member of free section: its section is only the loops.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelCustom>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementsteel.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementSteelCustom : public VxmPrimitiveElementSteel {
public:
  VxmPrimitiveElementSteelCustom() : VxmPrimitiveElementSteel(PRIMITIVE_STEEL_CUSTOM) {}
};

}  // namespace vxbase
