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
  // Recomputes the draw points from the element's parameters. Tessellation of this kind is not
  // part of this build yet: the arrays are left as they are and the result is false.
  virtual bool RecalcDrawPointArray(bool, int /*divisions*/, const VxbVector3& /*referenceDirection*/) { return false; }

private:
  const VxmPrimitiveElementDuctHopper& m_owner;
};

}  // namespace vxbase
