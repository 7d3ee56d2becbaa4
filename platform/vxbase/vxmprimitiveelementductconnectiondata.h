#pragma once
// Draw points of a VxmPrimitiveElementDuctConnection: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementDuctConnection;

class VxmPrimitiveElementDuctConnectionData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementDuctConnectionData(const VxmPrimitiveElementDuctConnection& element);

  const VxmPrimitiveElementDuctConnection& GetElement() const { return m_owner; }
  // Recomputes the draw points from the element's parameters (see docs/sceneexport.md).
  virtual bool RecalcDrawPointArray(bool);

private:
  const VxmPrimitiveElementDuctConnection& m_owner;
};

}  // namespace vxbase
