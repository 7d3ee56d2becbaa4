#pragma once
// A duct connection box spanned by three axis vectors, with any number of connection numbers.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementDuctConnection>(id, name), then the setters;
// defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelementduct.h"
#include "platform/vxbase/vxmprimitiveboxframe.h"
#include "platform/vxbase/vxmprimitiveelementductconnectiondata.h"

#include <memory>

namespace vxbase {

class VxmPrimitiveElementDuctConnection : public VxmPrimitiveElementDuct, public VxmPrimitiveBoxFrame {
public:
  VxmPrimitiveElementDuctConnection() : VxmPrimitiveElementDuct(PRIMITIVE_DUCT_CONNECTION) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementDuctConnectionData& GetData() {
    return static_cast<VxmPrimitiveElementDuctConnectionData&>(*GetPrimitiveElementData());
  }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementDuctConnectionData>(*this);
  }
};

}  // namespace vxbase
