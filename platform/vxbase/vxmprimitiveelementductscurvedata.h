#pragma once
// Draw points of a VxmPrimitiveElementDuctScurve: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementDuctScurve;

class VxmPrimitiveElementDuctScurveData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementDuctScurveData(const VxmPrimitiveElementDuctScurve& element);

  const VxmPrimitiveElementDuctScurve& GetElement() const { return m_owner; }
  // Recomputes the draw points from the element's parameters (see docs/sceneexport.md).
  virtual bool RecalcDrawPointArray(bool, int divisions, int bendDivisions, const VxbVector3& referenceDirection);

private:
  const VxmPrimitiveElementDuctScurve& m_owner;
};

}  // namespace vxbase
