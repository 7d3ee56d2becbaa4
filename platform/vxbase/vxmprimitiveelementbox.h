#pragma once
// A box spanned from the reference point by three axis vectors, with any number of connection numbers.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementBox>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveboxframe.h"
#include "platform/vxbase/vxmprimitiveelementboxdata.h"

#include <memory>

namespace vxbase {

class VxmPrimitiveElementBox : public VxmPrimitiveElement, public VxmPrimitiveBoxFrame {
public:
  VxmPrimitiveElementBox() : VxmPrimitiveElement(PRIMITIVE_BOX) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementBoxData& GetData() { return static_cast<VxmPrimitiveElementBoxData&>(*GetPrimitiveElementData()); }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementBoxData>(*this);
  }
};

}  // namespace vxbase
