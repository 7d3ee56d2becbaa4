#pragma once
// Draw points of a VxmPrimitiveElementDuctHopper: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementDuctHopper;

class VxmPrimitiveElementDuctHopperData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementDuctHopperData(const VxmPrimitiveElementDuctHopper& element);

  const VxmPrimitiveElementDuctHopper& GetElement() const { return m_owner; }
  // Recomputes the draw points from the element's parameters (see docs/sceneexport.md).
  virtual bool RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection);

private:
  const VxmPrimitiveElementDuctHopper& m_owner;
};

}  // namespace vxbase
