#pragma once
// An element of unknown kind: only the common data.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementUnknown>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementUnknown : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementUnknown() : VxmPrimitiveElement(PRIMITIVE_UNKNOWN) {}
};

}  // namespace vxbase
