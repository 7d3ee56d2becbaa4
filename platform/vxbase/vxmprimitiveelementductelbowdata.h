#pragma once
// Draw points of a VxmPrimitiveElementDuctElbow: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementDuctElbow;

class VxmPrimitiveElementDuctElbowData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementDuctElbowData(const VxmPrimitiveElementDuctElbow& element);

  const VxmPrimitiveElementDuctElbow& GetElement() const { return m_owner; }
  // Recomputes the draw points from the element's parameters (see docs/sceneexport.md).
  virtual bool RecalcDrawPointArray(bool, int divisions, int bendDivisions, const VxbVector3& referenceDirection);

private:
  const VxmPrimitiveElementDuctElbow& m_owner;
};

}  // namespace vxbase
